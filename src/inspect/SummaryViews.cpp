/*
 * Renders a finished report as short indented text, appending to one string while walking the node
 * tree. Nodes are recognised by their labels and values by their field names, so renaming either
 * in a view silently changes the summary. FormatSummary chooses a branch by the root's label;
 * tours go to Tour and Scene, skins to Skin. Controls and Control call each other to descend
 * through nested controls, and Command gathers the tooltip texts and addresses found below a
 * command. The report's problems are listed last, whatever the root was.
 */
#include "inspect/SummaryViews.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "model/CISAction.h"

namespace kv::inspect {

namespace {

// Returns the first field of that name, or null. The pointer leads into node.fields, so it holds
// only while the node is left unchanged.
const Value* Field(const Node& node, std::string_view name) {
  for (const auto& [field, value] : node.fields)
    if (field == name) return &value;
  return nullptr;
}

// A missing field and one that is not a string both give an empty string, which callers treat as
// absent.
std::string Text(const Node& node, std::string_view name) {
  const Value* v = Field(node, name);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
}

// On false, out keeps the value it had. Text and boolean fields count as no number.
bool Number(const Node& node, std::string_view name, double& out) {
  const Value* v = Field(node, name);
  if (!v) return false;
  if (auto* i = std::get_if<int64_t>(v))
    out = static_cast<double>(*i);
  else if (auto* f = std::get_if<float>(v))
    out = *f;
  else if (auto* d = std::get_if<double>(v))
    out = *d;
  else
    return false;
  return true;
}

// Integers are printed exactly and floating values through NumberText; a "?" marks a missing or
// non-numeric field, so the line is still printed.
std::string NumberField(const Node& node, std::string_view name) {
  const Value* v = Field(node, name);
  if (!v) return "?";
  if (auto* i = std::get_if<int64_t>(v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(v)) return NumberText(*f);
  if (auto* d = std::get_if<double>(v)) return NumberText(*d);
  return "?";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A percentage for reading, not for checking: two decimals at most.
std::string Percent(const Node& node, std::string_view name) {
  double v = 0;
  if (!Number(node, name, v)) return "?%";
  char text[32];
  // Trailing zeros go first, then a bare point: 12.50 becomes 12.5, and 100.00 becomes "100." and
  // then 100. The point stops the loop, so the zeros of 100 itself survive.
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 is rounded to "-0.00" and trimmed to "-0", which is shown as
  // 0%.
  return s == "-0" ? "0%" : s + "%";
}

// Looks at direct children only and takes the first match; null when there is none.
const Node* ChildLabelled(const Node& node, std::string_view label) {
  for (const Node& c : node.children)
    if (c.label == label) return &c;
  return nullptr;
}

bool EndsWith(std::string_view s, std::string_view end) {
  // The length test must come first: with a shorter s the subtraction would wrap around and substr
  // would throw.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string Pad(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

bool IsCommand(const Node& n) { return n.label == "command" || n.label == "command (legacy)"; }

bool IsControl(const Node& n) {
  static const char* const kLabels[] = {"component",
                                        "container",
                                        "partition",
                                        "partition strip",
                                        "background",
                                        "fixed-size background",
                                        "resizable background",
                                        "button",
                                        "composite button",
                                        "scrollbar",
                                        "slider",
                                        "editable text field",
                                        "text line",
                                        "tooltip",
                                        "skin"};
  std::string_view label = n.label;
  // The suffix is nine characters with its space, so "slider (legacy)" is looked up as "slider"
  // and one list serves both forms.
  if (EndsWith(label, " (legacy)")) label.remove_suffix(9);
  for (const char* l : kLabels)
    if (label == l) return true;
  return false;
}

// "at 10, 20 size 30 x 40", from a current rectangle or the legacy fields.
std::string Placement(const Node& n) {
  // The result starts with a space so that it can be appended to a label directly, and is empty
  // when there is no place to show.
  const std::string rect = Text(n, "rect");
  if (!rect.empty()) {
    int v[4] = {};
    // All four numbers must parse, or no place is shown. "0, 0, 640, 480" gives " at 0, 0 size 640
    // x 480".
    if (std::sscanf(rect.c_str(), "%d, %d, %d, %d", &v[0], &v[1], &v[2], &v[3]) != 4) return {};
    return " at " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + " size " +
           std::to_string(v[2]) + " x " + std::to_string(v[3]);
  }
  if (!Field(n, "x %")) return {};
  std::string s = " at " + Percent(n, "x %") + ", " + Percent(n, "y %");
  // Legacy sizes come either as percentages or as plain numbers, as DescribeLegacySlider adds
  // them: x 5, y 90, width 200 and height 16 give " at 5%, 90% size 200 x 16".
  if (Field(n, "width %")) {
    // A legacy command over the whole of its button: its place says nothing.
    double x = 1, y = 1, w = 0, h = 0;
    if (Number(n, "x %", x) && Number(n, "y %", y) && Number(n, "width %", w) &&
        Number(n, "height %", h) && x == 0 && y == 0 && w == 100 && h == 100)
      return {};
    return s + " size " + Percent(n, "width %") + " x " + Percent(n, "height %");
  }
  if (Field(n, "width"))
    return s + " size " + NumberField(n, "width") + " x " + NumberField(n, "height");
  return s;
}

// The texts of the tooltips, states and text lines below a node.
void Texts(const Node& n, std::vector<std::string>& out) {
  const std::string tip = Text(n, "tooltip text");
  if (!tip.empty()) out.push_back(tip);
  if (n.label == "text line") {
    const std::string text = Text(n, "text");
    if (!text.empty()) out.push_back(text);
  }
  // Nested controls and commands are not entered, so their texts do not land on this node's line.
  // The node passed in is not tested itself, which lets Command start from a command node.
  for (const Node& c : n.children)
    if (!IsControl(c) && !IsCommand(c)) Texts(c, out);
}

// Web addresses: a "URL" parameter of the command or of its action.
void WebAddresses(const Node& n, std::vector<std::string>& out) {
  if (n.label == "parameter" && Text(n, "name") == Utf8(CISAction::kUrl)) {
    const std::string url = Text(n, "value");
    if (!url.empty()) out.push_back(url);
  }
  // Every child is entered, unlike in Texts, because the parameter may sit below the command's
  // action.
  for (const Node& c : n.children) WebAddresses(c, out);
}

void Command(const Node& n, int depth, std::string& out) {
  std::string word = Text(n, "command word");
  if (word.empty()) word = Text(n, "name");
  out += Pad(depth) + "command " + Quoted(word) + Placement(n);
  std::vector<std::string> texts;
  Texts(n, texts);
  std::string tips;
  for (const std::string& t : texts) {
    // The search includes the quotes, so "Open" is not mistaken for a part of "Open all". Texts
    // "Close", "Close", "Open" give: tooltip "Close", "Open".
    if (tips.find(Quoted(t)) != std::string::npos) continue;  // the same text in several states
    tips += (tips.empty() ? "" : ", ") + Quoted(t);
  }
  if (!tips.empty()) out += ", tooltip " + tips;
  std::vector<std::string> urls;
  WebAddresses(n, urls);
  for (const std::string& u : urls) out += ", opens " + Quoted(u);
  out += "\n";
}

// Declared ahead because Control and Controls call each other.
void Controls(const Node& n, int depth, std::string& out);

void Control(const Node& n, int depth, std::string& out) {
  out += Pad(depth) + n.label;
  const std::string name = Text(n, "name");
  if (!name.empty()) out += " " + Quoted(name);
  out += Placement(n);
  if (n.label == "text line") {
    const std::string text = Text(n, "text");
    if (!text.empty()) out += ", text " + Quoted(text);
  } else if (n.label == "tooltip" || n.label == "slider (legacy)") {
    std::vector<std::string> texts;
    Texts(n, texts);
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : ", tooltip ") + Quoted(texts[i]);
  }
  out += "\n";
  // What the control holds goes one level deeper, after its own line is finished.
  Controls(n, depth + 1, out);
}

// The controls and commands held by n, through the lists that carry them.
void Controls(const Node& n, int depth, std::string& out) {
  // The order of the tests matters: IsControl ignores the legacy suffix, so a legacy tooltip has
  // to be passed over before it is asked. Lists and thumbs are entered at the same depth because
  // they get no line of their own. Other labels are left out, except for skipped records.
  for (const Node& c : n.children) {
    if (IsCommand(c)) {
      Command(c, depth, out);
    } else if (c.label == "tooltip (legacy)") {
      continue;  // a tooltip style; its texts belong to the commands
    } else if (IsControl(c)) {
      Control(c, depth, out);
    } else if (c.label == "children" || c.label == "component list" || c.label == "thumb") {
      Controls(c, depth, out);
    } else if (EndsWith(c.label, "(skipped)")) {
      out += Pad(depth) + c.label + "\n";
    }
  }
}

void Scene(const Node& scene, int depth, std::string& out) {
  out += Pad(depth) + "scene";
  const std::string name = Text(scene, "name");
  if (!name.empty()) out += " " + Quoted(name);
  out += ": " + Text(scene, "picture");
  // The data source is optional; without it, or without a location in it, the scene is shown with
  // "no video".
  const Node* source = ChildLabelled(scene, "data source");
  const std::string video = source ? Text(*source, "location") : std::string();
  out += video.empty() ? ", no video" : ", video " + Quoted(video);
  out += "\n";
}

void Tour(const Node& tour, int depth, std::string& out) {
  out += Pad(depth) + "tour";
  const std::string name = Text(tour, "name");
  if (!name.empty()) out += " " + Quoted(name);
  const Node* list = ChildLabelled(tour, "scene list");
  int scenes = 0;
  if (list)
    for (const Node& c : list->children) scenes += c.label == "scene";
  // The scenes are counted in a pass of their own because the total is printed before them. Other
  // entries of the list are not counted but still get a line, except for the parameters.
  out += ": " + std::to_string(scenes) + (scenes == 1 ? " scene\n" : " scenes\n");
  if (!list) return;
  for (const Node& c : list->children) {
    if (c.label == "scene") {
      Scene(c, depth + 1, out);
    } else if (c.label != "parameters") {
      out += Pad(depth + 1) + c.label + "\n";
    }
  }
}

void Skin(const Node& skin, int depth, std::string& out) {
  out += Pad(depth) + skin.label;
  std::string name = Text(skin, "name");
  if (name.empty()) name = Text(skin, "class name");
  if (!name.empty()) out += " " + Quoted(name);
  const std::string kind = Text(skin, "background kind");
  std::string details;
  if (!kind.empty()) details = kind + " background";
  const std::string design = Text(skin, "design size");
  // The inner parentheses make the right side a std::string first; without them two character
  // pointers would be added, which does not compile.
  if (!design.empty()) details += (details.empty() ? "" : ", ") + ("design size " + design);
  const std::string initial = Text(skin, "initial size");
  if (!initial.empty()) details += (details.empty() ? "" : ", ") + ("initial size " + initial);
  out += details.empty() ? "\n" : ": " + details + "\n";
  Controls(skin, depth + 1, out);
}

}  // namespace

std::string FormatSummary(const Report& report) {
  std::string out;
  const Node& root = report.root;
  if (root.label == "package root") {
    out += "package";
    const std::string name = Text(root, "name");
    if (!name.empty()) out += " " + Quoted(name);
    const std::string description = Text(root, "description");
    if (!description.empty()) out += " (" + description + ")";
    out += "\n";
    // Tours and skins start at depth 0, level with the package line. The test for "skin" is a
    // prefix match, so it also takes "skin (legacy)"; other children get no line.
    for (const Node& c : root.children) {
      if (c.label == "virtual tour")
        Tour(c, 0, out);
      else if (c.label.rfind("skin", 0) == 0)
        Skin(c, 0, out);
    }
  } else if (root.label == "virtual tour") {
    Tour(root, 0, out);
  } else if (root.label.rfind("skin", 0) == 0) {
    // This must be tested before IsControl, which also accepts skins but would print them without
    // their background and size details.
    Skin(root, 0, out);
  } else if (IsControl(root)) {
    Control(root, 0, out);
  } else if (root.label == "lens file") {
    out += "lens file";
    const std::string name = Text(root, "lens name");
    if (!name.empty()) out += " " + Quoted(name);
    out += ": elevation " + NumberField(root, "min angle") + " to " +
           NumberField(root, "max angle") + "\n";
    // Every child of a lens file is taken for a curve; one without a knot count prints "? knots".
    for (const Node& c : root.children)
      out += "  curve: " + NumberField(c, "knot count") + " knots\n";
  } else if (root.label == "curve file") {
    out += "curve file: " + NumberField(root, "knot count") + " knots\n";
  } else {
    out += root.label.empty() ? "not a package\n" : root.label + " (not a package)\n";
  }
  if (report.problems.empty()) {
    out += "no problems\n";
  } else {
    out += std::to_string(report.problems.size()) +
           (report.problems.size() == 1 ? " problem:\n" : " problems:\n");
    for (const auto& p : report.problems) out += "  " + p + "\n";
  }
  return out;
}

}  // namespace kv::inspect
