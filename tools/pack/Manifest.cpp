/*
 * Turns the text of a JSON package manifest into a filled manifest structure plus a list of
 * errors, each naming the place it concerns. ReadManifest loads the file and hands its text and
 * folder to ParseManifest, which parses it while noting repeated keys and then lets ReadRoot walk
 * the tour and the skin. The Read functions share one Reader, which checks single values and
 * collects errors instead of stopping, so one run can report many mistakes. Several steps depend
 * on order: limits come before the view, the background before the size rules, and scene indexes
 * are checked once both halves are read.
 */
#include "tools/pack/Manifest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/PlayerCommands.h"
#include "platform/sys/Utf.h"

namespace kv::pack {

using json = nlohmann::json;

// Built once on the first call and kept for the life of the program, so callers may hold the
// returned reference. ReadButton searches it to accept a button's command and to refuse a link's
// name, and lists it in the error for an unknown word.
const std::vector<std::u16string>& CommandWords() {
  // The player's own table, so that a button made here can carry every word
  // the player acts on; "RESIZE" is the window's grip, acted on by dragging.
  static const std::vector<std::u16string> words = [] {
    std::vector<std::u16string> all;
    for (const PlayerCommand& c : PlayerCommands()) all.emplace_back(c.word);
    all.emplace_back(u"RESIZE");
    return all;
  }();
  return words;
}

namespace {

// Also bounds the scene index a button may give: ReadButton accepts 0 to 999, and ReadRoot then
// compares the index with the real number of scenes.
constexpr size_t kMaxScenes = 1000;
constexpr const char16_t* kSceneWord = u"SCENE";
// Applied to each list separately. Buttons and links are counted apart although both end up in
// skin.buttons.
constexpr size_t kMaxControls = 1000;
constexpr size_t kMaxLensPoints = 1000;
constexpr int32_t kMaxPixels = 65535;  // positions, sizes and radii
constexpr int32_t kMaxWindow = 16384;  // window size rules

// Builds the dotted place used in errors: "tour" and "name" give "tour.name". The root has an
// empty path, so its keys stand alone, as in "id" rather than ".id".
std::string Join(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}
// Gives a list element's place with its index counted from 0: "tour.scenes" and 2 give
// "tour.scenes[2]".
std::string At(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Goes by the value and not by the spelling, so 3 and 3.0 both pass while 3.5 and "3" do not.
// Callers test this before calling get<double>, which throws on a value that is not a number.
bool IsWholeNumber(const json& j) {
  if (j.is_number_integer()) return true;
  if (!j.is_number_float()) return false;
  const double d = j.get<double>();
  return std::isfinite(d) && d == std::trunc(d);
}

// Prints a whole value without a decimal point, so a limit reads as 90. The 1e15 bound keeps the
// cast to int64_t within range; larger or fractional values go through the stream's default
// format.
std::string Number(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  std::ostringstream s;
  s << v;
  return s.str();
}

// Joins the words as UTF-8 with a comma and a space between them; it adds no quote marks.
// ReadButton uses it to list the known command words.
std::string Quoted(const std::vector<std::u16string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + Utf16ToUtf8(w);
  return out;
}

// Checks values and collects "path: what" errors.
class Reader {
 public:
  // Keeps a reference to the caller's error list, which must therefore outlive the Reader.
  // ParseManifest declares its result first for that reason.
  Reader(std::vector<std::string>& errors, std::string folder)
      : Errors(errors), Folder(std::move(folder)) {}

  // Errors beyond kMaxErrors are dropped silently, so a badly broken manifest gives a bounded
  // list. An empty path means the document as a whole and is shown as "manifest".
  void Error(const std::string& path, const std::string& what) {
    if (Errors.size() < kMaxErrors)
      Errors.push_back((path.empty() ? "manifest" : path) + ": " + what);
  }

  // An object with only the known keys; false (one error) when not an object.
  bool Object(const json& j, const std::string& path, std::initializer_list<const char*> known) {
    // Every lookup by key needs a real object, so callers return or skip the block when this is
    // false.
    if (!j.is_object()) {
      Error(path, "must be an object ({...})");
      return false;
    }
    // An unknown key is reported but does not make the result false, so the known keys of the same
    // object are still read and checked in the same run.
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool found = false;
      for (const char* k : known) found = found || it.key() == k;
      if (!found) {
        std::string list;
        for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
        Error(Join(path, it.key().c_str()), "unknown key (known here: " + list + ")");
      }
    }
    return true;
  }

  // The value of `key`, or null when absent (an error when required).
  const json* Get(const json& object, const std::string& path, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
      if (required) Error(Join(path, key), "missing");
      return nullptr;
    }
    return &*it;
  }

  // Returns the text as UTF-16, or nothing after reporting one error. With oneLine false, line
  // breaks are allowed but a NUL is still refused; the package description is read that way.
  std::optional<std::u16string> Text(const json& j, const std::string& path, bool nonEmpty,
                                     bool oneLine = true) {
    if (!j.is_string()) {
      Error(path, "must be a text (\"...\")");
      return std::nullopt;
    }
    const std::string& s = j.get_ref<const std::string&>();
    if (nonEmpty && s.empty()) {
      Error(path, "must not be empty");
      return std::nullopt;
    }
    if (s.find('\0') != std::string::npos ||
        (oneLine && s.find_first_of("\r\n") != std::string::npos)) {
      Error(path, oneLine ? "must be one line of text" : "must not hold a NUL character");
      return std::nullopt;
    }
    return Utf8ToUtf16(s);
  }

  // Compares as double, which holds every int32 value exactly, so no precision is lost at the
  // bounds and a huge integer is refused before the cast. The bounds passed in must themselves fit
  // in int32_t, or the final cast could overflow.
  std::optional<int32_t> Whole(const json& j, const std::string& path, int64_t min, int64_t max) {
    if (!IsWholeNumber(j) || j.get<double>() < static_cast<double>(min) ||
        j.get<double>() > static_cast<double>(max)) {
      Error(path, "must be a whole number between " + std::to_string(min) + " and " +
                      std::to_string(max));
      return std::nullopt;
    }
    return static_cast<int32_t>(j.get<double>());
  }

  // Both bounds are allowed values. The type test comes first because get<double> throws on a
  // value that is not a number.
  std::optional<double> Real(const json& j, const std::string& path, double min, double max) {
    if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < min ||
        j.get<double>() > max) {
      Error(path, "must be a number between " + Number(min) + " and " + Number(max));
      return std::nullopt;
    }
    return j.get<double>();
  }

  std::optional<bool> Flag(const json& j, const std::string& path) {
    if (!j.is_boolean()) {
      Error(path, "must be true or false");
      return std::nullopt;
    }
    return j.get<bool>();
  }

  // [a, b] of whole numbers in [min, max].
  std::optional<std::pair<int32_t, int32_t>> WholePair(const json& j, const std::string& path,
                                                       int64_t min, int64_t max,
                                                       const char* shape) {
    if (!j.is_array() || j.size() != 2) {
      Error(path, std::string("must be ") + shape);
      return std::nullopt;
    }
    // Both elements are checked before the result is decided, so [-1, "x"] yields two errors, one
    // at [0] and one at [1].
    auto a = Whole(j[0], At(path, 0), min, max);
    auto b = Whole(j[1], At(path, 1), min, max);
    if (!a || !b) return std::nullopt;
    return std::make_pair(*a, *b);
  }

  // Both sides must be at least 1, so a size read here is never zero. ReadSkin relies on this when
  // it uses 0 by 0 as the mark for "screen".
  std::optional<Size2> Size(const json& j, const std::string& path, int32_t max = kMaxPixels) {
    auto p = WholePair(j, path, 1, max, "[width, height]");
    if (!p) return std::nullopt;
    return Size2{p->first, p->second};
  }

  // [min, max] with min < max.
  std::optional<std::pair<int32_t, int32_t>> Range(const json& j, const std::string& path,
                                                   int64_t min, int64_t max) {
    auto p = WholePair(j, path, min, max, "[minimum, maximum]");
    // Equal ends are refused as well: [30, 30] is an error, [30, 31] is not. When WholePair has
    // already failed, p is empty and no second error is added.
    if (p && p->first >= p->second) {
      Error(path, "the minimum must be below the maximum");
      return std::nullopt;
    }
    return p;
  }

  // A picture file that exists and is a PNG or JPEG file.
  std::optional<PictureRef> Picture(const json& j, const std::string& path) {
    auto name = Text(j, path, true);
    if (!name) return std::nullopt;
    std::string file = j.get<std::string>();
    // A relative name is taken from the manifest's folder, not from the working directory. Only a
    // leading slash counts as absolute; front() is valid because Text has refused an empty name.
    if (file.front() != '/' && !Folder.empty()) file = Folder + "/" + file;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
      Error(path, "file not found");
      return std::nullopt;
    }
    // Only the leading bytes are examined, so the kind is judged by content and the file's
    // extension plays no part. The count read is tested first, so a file shorter than a signature
    // is refused.
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const bool png = got >= 8 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' &&
                     head[3] == 'G' && head[4] == '\r' && head[5] == '\n';
    const bool jpeg = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    if (!png && !jpeg) {
      Error(path, "not a PNG or JPEG picture");
      return std::nullopt;
    }
    // Carries the manifest path along with the file name, so a later error about the picture can
    // still name its place in the manifest.
    return PictureRef{path, file};
  }

  StatePictures States(const json& j, const std::string& path) {
    StatePictures out;
    out.where = path;
    static const char* const kStates[4] = {"normal", "rollover", "pressed", "disabled"};
    if (!Object(j, path, {"normal", "rollover", "pressed", "disabled"})) return out;
    for (int i = 0; i < 4; ++i) {
      // Only "normal" (index 0) is required. A state that is absent or whose picture is refused
      // keeps its empty entry in out.states, at the same index as its name in kStates.
      if (const json* v = Get(j, path, kStates[i], i == 0)) {
        if (auto p = Picture(*v, Join(path, kStates[i]))) out.states[i] = *p;
      }
    }
    return out;
  }

  std::vector<std::string>& Errors;
  std::string Folder;
};

// ---- tour ----

void ReadLens(Reader& r, const json& j, const std::string& path, PackageScene& scene) {
  if (!r.Object(j, path, {"name", "angles", "points"})) return;
  PackageLens lens;
  if (const json* v = r.Get(j, path, "name", false))
    if (auto t = r.Text(*v, Join(path, "name"), true)) lens.name = *t;
  if (const json* v = r.Get(j, path, "angles", false)) {
    const std::string p = Join(path, "angles");
    if (!v->is_array() || v->size() != 2) {
      r.Error(p, "must be [lowest, highest]");
    } else {
      auto lo = r.Real((*v)[0], At(p, 0), -90, 90);
      auto hi = r.Real((*v)[1], At(p, 1), -90, 90);
      // Equal angles are refused too. Both numbers must have been read for the comparison, so a
      // bad number gives only its own error.
      if (lo && hi && *lo >= *hi) r.Error(p, "the lowest angle must be below the highest");
      if (lo && hi) {
        lens.minAngle = static_cast<float>(*lo);
        lens.maxAngle = static_cast<float>(*hi);
      }
    }
  }
  if (const json* v = r.Get(j, path, "points", true)) {
    const std::string p = Join(path, "points");
    if (!v->is_array() || v->size() < 5 || v->size() > kMaxLensPoints) {
      r.Error(p, "must be a list of 5 to " + std::to_string(kMaxLensPoints) + " points [t, g]");
    } else {
      for (size_t i = 0; i < v->size(); ++i) {
        const json& point = (*v)[i];
        const std::string pp = At(p, i);
        if (!point.is_array() || point.size() != 2) {
          r.Error(pp, "must be a point [t, g]");
          continue;
        }
        auto x = r.Real(point[0], At(pp, 0), 0, 1);
        auto y = r.Real(point[1], At(pp, 1), 0, 1);
        if (!x || !y) continue;
        // Order is tested after narrowing to float, because the stored values are floats: two t
        // values that differ only beyond float precision become equal and are refused.
        const auto fx = static_cast<float>(*x);
        if (!lens.xs.empty() && !(fx > lens.xs.back()))
          r.Error(At(pp, 0), "must be greater than the previous point's t");
        // A point out of order is still stored and becomes the next one's reference. With t values
        // 0.2, 0.5, 0.4, 0.45 only 0.4 is reported, since 0.45 is above it. Pushing to both lists
        // together keeps xs and ys the same length.
        lens.xs.push_back(fx);
        lens.ys.push_back(static_cast<float>(*y));
      }
    }
  }
  scene.lens = std::move(lens);
}

// The manifest's pans are headings, growing to the right as the player
// shows them (media/ViewHeading.h); a scene stores the viewer's pans, which
// grow to the left. Limits [a, b] become [-b, -a], moved a turn up when
// that keeps them within one turn (the whole turn stays [0, 360]).
void StoreHeadingsAsPans(PackageScene& scene) {
  // Negating swaps the ends. Headings [10, 50] with a view of 30 become pans [-50, -10] and -30;
  // the upper end is not above 0, so all three move up a turn to [310, 350] and 330. Headings
  // [-60, 60] straddle 0 and simply become [-60, 60].
  double lo = -scene.panMax, hi = -scene.panMin, pan = -scene.initialPan;
  if (lo < 0.0 && hi + 360.0 <= 360.0) {
    lo += 360.0;
    hi += 360.0;
    pan += 360.0;
  }
  // Handles the start view on the seam of a whole turn. Headings [0, 360] with a view of 0 are
  // first moved to [0, 360] and 360; as 0 is still within the limits, the view is brought back to
  // 0.
  if (pan >= 360.0 && pan - 360.0 >= lo) pan -= 360.0;
  scene.panMin = lo == 0.0 ? 0.0 : lo;  // never a negative zero
  scene.panMax = hi == 0.0 ? 0.0 : hi;
  scene.initialPan = pan == 0.0 ? 0.0 : pan;
}

// Fills the scene with whatever can be read and leaves the other fields at their defaults. The
// picture is read before the lens because its kind decides whether a lens is allowed.
void ReadScene(Reader& r, const json& j, const std::string& path, PackageScene& scene) {
  if (!r.Object(j, path, {"name", "video", "picture", "lens", "orientation", "view", "limits"}))
    return;
  if (const json* v = r.Get(j, path, "name", true))
    if (auto t = r.Text(*v, Join(path, "name"), true)) scene.name = *t;
  if (const json* v = r.Get(j, path, "video", true))
    if (auto t = r.Text(*v, Join(path, "video"), true)) scene.videoFile = *t;

  bool rectangular = false;
  if (const json* pic = r.Get(j, path, "picture", true)) {
    const std::string p = Join(path, "picture");
    if (r.Object(*pic, p, {"kind", "centre", "innerRadius", "outerRadius"})) {
      if (const json* kind = r.Get(*pic, p, "kind", true)) {
        // Comparing the JSON value directly with a text needs no type check: a number or a list is
        // simply unequal and ends in the "must be" error below.
        if (*kind == "rectangular") {
          scene.kind = CIScene::kKindRectangular;
          rectangular = true;
          // Keys that belong to a circular picture are known to Object, so they would pass
          // unnoticed here. Each one present gets its own error.
          for (const char* k : {"centre", "innerRadius", "outerRadius"})
            if (pic->contains(k)) r.Error(Join(p, k), "only a circular picture has it");
        } else if (*kind == "circular") {
          scene.kind = CIScene::kKindCircular;
          if (const json* c = r.Get(*pic, p, "centre", true))
            if (auto xy = r.WholePair(*c, Join(p, "centre"), 0, kMaxPixels, "[x, y]")) {
              scene.circleCenterX = xy->first;
              scene.circleCenterY = xy->second;
            }
          const json* inner = r.Get(*pic, p, "innerRadius", true);
          const json* outer = r.Get(*pic, p, "outerRadius", true);
          // The radii are compared only when both were read, so a missing or bad radius does not
          // cause a misleading second error. Equal radii are refused: the ring between them must
          // have some width.
          std::optional<int32_t> ri, ro;
          if (inner) ri = r.Whole(*inner, Join(p, "innerRadius"), 0, kMaxPixels);
          if (outer) ro = r.Whole(*outer, Join(p, "outerRadius"), 1, kMaxPixels);
          if (ri && ro && *ri >= *ro)
            r.Error(Join(p, "innerRadius"), "must be smaller than outerRadius");
          if (ri) scene.innerRadius = *ri;
          if (ro) scene.outerRadius = *ro;
        } else {
          r.Error(Join(p, "kind"), "must be \"rectangular\" or \"circular\"");
        }
      }
    }
  }
  if (const json* v = r.Get(j, path, "lens", false)) {
    if (rectangular)
      r.Error(Join(path, "lens"), "only a circular picture has a lens");
    else
      ReadLens(r, *v, Join(path, "lens"), scene);
  }
  if (const json* v = r.Get(j, path, "orientation", false)) {
    const std::string p = Join(path, "orientation");
    if (r.Object(*v, p, {"horizontal", "vertical"})) {
      if (const json* h = r.Get(*v, p, "horizontal", false)) {
        // The whole-number test must come first, since get<double> throws on a text. As elsewhere,
        // 10.0 counts as 10.
        if (IsWholeNumber(*h) && (h->get<double>() == 10 || h->get<double>() == 11))
          scene.horizontalOrientation = static_cast<int32_t>(h->get<double>());
        else
          r.Error(Join(p, "horizontal"), "must be 10 or 11");
      }
      if (const json* h = r.Get(*v, p, "vertical", false)) {
        if (IsWholeNumber(*h) && (h->get<double>() == 12 || h->get<double>() == 13))
          scene.verticalOrientation = static_cast<int32_t>(h->get<double>());
        else
          r.Error(Join(p, "vertical"), "must be 12 or 13");
      }
    }
  }
  // Must be read before the view, which is checked against these values. Limits not given keep the
  // scene's defaults, and the view is checked against those instead.
  if (const json* v = r.Get(j, path, "limits", false)) {
    const std::string p = Join(path, "limits");
    if (r.Object(*v, p, {"pan", "tilt", "fov"})) {
      if (const json* x = r.Get(*v, p, "pan", false))
        if (auto range = r.Range(*x, Join(p, "pan"), -360, 360)) {
          scene.panMin = range->first;
          scene.panMax = range->second;
        }
      if (const json* x = r.Get(*v, p, "tilt", false))
        if (auto range = r.Range(*x, Join(p, "tilt"), -90, 90)) {
          scene.tiltMin = range->first;
          scene.tiltMax = range->second;
        }
      if (const json* x = r.Get(*v, p, "fov", false))
        if (auto range = r.Range(*x, Join(p, "fov"), 1, 179)) {
          scene.fovMin = range->first;
          scene.fovMax = range->second;
        }
    }
  }
  if (const json* v = r.Get(j, path, "view", false)) {
    const std::string p = Join(path, "view");
    if (r.Object(*v, p, {"pan", "tilt", "fov"})) {
      // Tests the value first against the range the quantity can have and then against the scene's
      // limits. With pan limits [-60, 60], a pan of 400 fails the first test and is not stored; a
      // pan of 90 passes it and is reported as outside [-60, 60].
      auto check = [&](const char* key, int64_t lo, int64_t hi, double limitLo, double limitHi,
                       double& out) {
        const json* x = r.Get(*v, p, key, false);
        if (!x) return;
        auto value = r.Whole(*x, Join(p, key), lo, hi);
        if (!value) return;
        if (*value < limitLo || *value > limitHi)
          r.Error(Join(p, key),
                  "is outside the limits [" + Number(limitLo) + ", " + Number(limitHi) + "]");
        out = *value;
      };
      check("pan", -360, 360, scene.panMin, scene.panMax, scene.initialPan);
      check("tilt", -90, 90, scene.tiltMin, scene.tiltMax, scene.initialTilt);
      check("fov", 1, 179, scene.fovMin, scene.fovMax, scene.initialFov);
    }
  }
  // Has to stay last. Until here limits and view are all headings and can be compared directly;
  // converting earlier would check a heading against pans.
  StoreHeadingsAsPans(scene);
}

void ReadTour(Reader& r, const json& j, const std::string& path, PackageDesc& desc) {
  if (!r.Object(j, path, {"name", "scenes"})) return;
  if (const json* v = r.Get(j, path, "name", false))
    if (auto t = r.Text(*v, Join(path, "name"), true)) desc.tourName = *t;
  const json* scenes = r.Get(j, path, "scenes", true);
  if (!scenes) return;
  const std::string p = Join(path, "scenes");
  if (!scenes->is_array() || scenes->empty() || scenes->size() > kMaxScenes) {
    r.Error(p, "must be a list of 1 to " + std::to_string(kMaxScenes) + " scenes");
    return;
  }
  for (size_t i = 0; i < scenes->size(); ++i) {
    PackageScene scene;
    ReadScene(r, (*scenes)[i], At(p, i), scene);
    // A scene with errors is added as well, so every scene keeps its index and a button that
    // refers to a later scene is not reported wrongly.
    desc.scenes.push_back(std::move(scene));
  }
}

// ---- skin ----

void ReadPlace(Reader& r, const json& j, const std::string& path, int32_t& x, int32_t& y) {
  if (const json* v = r.Get(j, path, "at", true))
    if (auto xy = r.WholePair(*v, Join(path, "at"), 0, kMaxPixels, "[x, y]")) {
      x = xy->first;
      y = xy->second;
    }
}

// Reads both buttons and links, which share ButtonDesc but accept different keys: a link has url
// and newWindow, a button has command and scene.
void ReadButton(Reader& r, const json& j, const std::string& path, bool link, ButtonDesc& b) {
  // Set before anything can fail, since later checks in ReadSkin and ReadRoot build their error
  // paths from it.
  b.where = path;
  b.link = link;
  const bool ok =
      link ? r.Object(j, path, {"name", "at", "size", "images", "tooltip", "url", "newWindow"})
           : r.Object(j, path, {"name", "at", "size", "images", "command", "scene", "tooltip"});
  if (!ok) return;
  if (const json* v = r.Get(j, path, "name", true))
    if (auto t = r.Text(*v, Join(path, "name"), true)) b.name = *t;
  ReadPlace(r, j, path, b.x, b.y);
  if (const json* v = r.Get(j, path, "size", false)) b.size = r.Size(*v, Join(path, "size"));
  if (const json* v = r.Get(j, path, "images", true))
    b.pictures = r.States(*v, Join(path, "images"));
  if (const json* v = r.Get(j, path, "tooltip", false))
    b.tooltip = r.Text(*v, Join(path, "tooltip"), true);
  const auto& words = CommandWords();
  if (link) {
    // A link has no command key; its name serves as its command. A link named like a command word
    // would be indistinguishable from a button with that command, hence the check below.
    b.command = b.name;
    if (!b.name.empty() && std::find(words.begin(), words.end(), b.name) != words.end())
      r.Error(Join(path, "name"), "a link's name must not be a command word");
    if (const json* v = r.Get(j, path, "url", true)) {
      if (auto t = r.Text(*v, Join(path, "url"), true)) {
        const std::string u = v->get<std::string>();
        if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0 && u.rfind("mailto:", 0) != 0)
          r.Error(Join(path, "url"), "must start with http://, https:// or mailto:");
        else
          b.url = *t;
      }
    }
    if (const json* v = r.Get(j, path, "newWindow", false))
      if (auto f = r.Flag(*v, Join(path, "newWindow"))) b.newWindow = *f;
  } else if (const json* v = r.Get(j, path, "command", true)) {
    if (auto t = r.Text(*v, Join(path, "command"), true)) {
      if (std::find(words.begin(), words.end(), *t) == words.end())
        r.Error(Join(path, "command"), "unknown command word \"" + v->get<std::string>() +
                                           "\" (known: " + Quoted(words) + ")");
      else
        b.command = *t;
    }
  }
  // SCENE carries the index of its scene (checked against the tour in ReadRoot).
  if (link) return;
  const json* scene = r.Get(j, path, "scene", false);
  if (scene) b.scene = r.Whole(*scene, Join(path, "scene"), 0, kMaxScenes - 1);
  // Tests whether the key is present and not whether its value was accepted, so a scene of -1 is
  // reported once as out of range and not also as missing.
  if (b.command == kSceneWord && !scene)
    r.Error(Join(path, "scene"), "missing (the command SCENE needs the scene's index)");
  if (scene && !b.command.empty() && b.command != kSceneWord)
    r.Error(Join(path, "scene"), "only a button with the command SCENE has a scene");
}

// The name is optional here, unlike for buttons and texts. The track pictures and the thumb with
// its own pictures are required.
void ReadSlider(Reader& r, const json& j, const std::string& path, SliderDesc& s) {
  s.where = path;
  if (!r.Object(j, path, {"name", "at", "size", "images", "thumb", "vertical", "range"})) return;
  if (const json* v = r.Get(j, path, "name", false))
    if (auto t = r.Text(*v, Join(path, "name"), true)) s.name = *t;
  ReadPlace(r, j, path, s.x, s.y);
  if (const json* v = r.Get(j, path, "size", false)) s.size = r.Size(*v, Join(path, "size"));
  if (const json* v = r.Get(j, path, "images", true)) s.track = r.States(*v, Join(path, "images"));
  if (const json* v = r.Get(j, path, "thumb", true)) {
    const std::string p = Join(path, "thumb");
    if (r.Object(*v, p, {"size", "images"})) {
      if (const json* x = r.Get(*v, p, "size", false)) s.thumbSize = r.Size(*x, Join(p, "size"));
      if (const json* x = r.Get(*v, p, "images", true)) s.thumb = r.States(*x, Join(p, "images"));
    }
  }
  if (const json* v = r.Get(j, path, "vertical", false))
    if (auto f = r.Flag(*v, Join(path, "vertical"))) s.vertical = *f;
  if (const json* v = r.Get(j, path, "range", false))
    if (auto range = r.Range(*v, Join(path, "range"), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max())) {
      s.minimum = range->first;
      s.maximum = range->second;
    }
}

void ReadText(Reader& r, const json& j, const std::string& path, TextDesc& t) {
  t.where = path;
  if (!r.Object(j, path, {"name", "text", "at", "size"})) return;
  if (const json* v = r.Get(j, path, "name", true))
    if (auto s = r.Text(*v, Join(path, "name"), true)) t.name = *s;
  if (const json* v = r.Get(j, path, "text", true))
    if (auto s = r.Text(*v, Join(path, "text"), false)) t.text = *s;
  ReadPlace(r, j, path, t.x, t.y);
  if (const json* v = r.Get(j, path, "size", false))
    if (auto size = r.Size(*v, Join(path, "size"))) {
      t.width = size->width;
      t.height = size->height;
    }
}

void ReadBackground(Reader& r, const json& j, const std::string& path, SkinDesc& skin) {
  if (!r.Object(j, path, {"kind", "image", "bands"})) return;
  // Read before the bands, which are allowed only on a resizable background; the result also
  // decides in ReadSkin whether size rules are allowed.
  if (const json* v = r.Get(j, path, "kind", true)) {
    if (*v == "resizable")
      skin.resizable = true;
    else if (*v == "fixed")
      skin.resizable = false;
    else
      r.Error(Join(path, "kind"), "must be \"resizable\" or \"fixed\"");
  }
  if (const json* v = r.Get(j, path, "image", true))
    if (auto p = r.Picture(*v, Join(path, "image"))) skin.image = *p;
  const json* bands = r.Get(j, path, "bands", false);
  if (!bands) return;
  const std::string p = Join(path, "bands");
  if (!skin.resizable) {
    r.Error(p, "only a resizable background has bands");
    return;
  }
  if (!r.Object(*bands, p, {"topLeft", "topRight", "bottomLeft", "bottomRight", "edges"})) return;
  // Pointers to the skin's fields in the same order as the names, so one loop fills all four. A
  // corner that is not given stays unset, which remains distinct from a given 0.
  std::optional<int32_t>* corners[4] = {&skin.topLeft, &skin.topRight, &skin.bottomLeft,
                                        &skin.bottomRight};
  const char* names[4] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
  for (int i = 0; i < 4; ++i)
    if (const json* v = r.Get(*bands, p, names[i], false))
      *corners[i] = r.Whole(*v, Join(p, names[i]), 0, kMaxPixels);
  if (const json* v = r.Get(*bands, p, "edges", false)) {
    if (*v == "tile")
      skin.tileEdges = true;
    else if (*v == "stretch")
      skin.tileEdges = false;
    else
      r.Error(Join(p, "edges"), "must be \"tile\" or \"stretch\"");
  }
}

void ReadSkin(Reader& r, const json& j, const std::string& path, SkinDesc& skin) {
  if (!r.Object(j, path,
                {"size", "background", "view", "initialSize", "minimumSize", "maximumSize",
                 "buttons", "slider", "texts", "links"}))
    return;
  if (const json* v = r.Get(j, path, "size", false)) skin.size = r.Size(*v, Join(path, "size"));
  // Must come before the size rules below, which depend on skin.resizable.
  if (const json* v = r.Get(j, path, "background", true))
    ReadBackground(r, *v, Join(path, "background"), skin);
  if (const json* v = r.Get(j, path, "view", true)) {
    const std::string p = Join(path, "view");
    bool ok = v->is_array() && v->size() == 4;
    // Stops at the first bad element and gives one error for the whole rectangle. x and y may be
    // 0, width and height must be at least 1; nothing is stored unless all four pass.
    for (size_t i = 0; ok && i < 4; ++i)
      ok = IsWholeNumber((*v)[i]) && (*v)[i].get<double>() >= (i < 2 ? 0 : 1) &&
           (*v)[i].get<double>() <= kMaxPixels;
    if (!ok)
      r.Error(p, "must be [x, y, width, height] in whole pixels (width and height at least 1)");
    else
      for (size_t i = 0; i < 4; ++i) skin.view[i] = static_cast<int32_t>((*v)[i].get<double>());
  }
  // On a fixed skin each size rule present gets its own error and none is read.
  const bool anySizeRule =
      j.contains("initialSize") || j.contains("minimumSize") || j.contains("maximumSize");
  if (anySizeRule && !skin.resizable) {
    for (const char* k : {"initialSize", "minimumSize", "maximumSize"})
      if (j.contains(k)) r.Error(Join(path, k), "only a resizable skin has it");
  } else {
    if (const json* v = r.Get(j, path, "initialSize", false))
      skin.initialSize = r.Size(*v, Join(path, "initialSize"), kMaxWindow);
    if (const json* v = r.Get(j, path, "minimumSize", false))
      skin.minimumSize = r.Size(*v, Join(path, "minimumSize"), kMaxWindow);
    if (const json* v = r.Get(j, path, "maximumSize", false)) {
      if (*v == "screen")
        skin.maximumSize = Size2{0, 0};
      else if (v->is_array())
        skin.maximumSize = r.Size(*v, Join(path, "maximumSize"), kMaxWindow);
      else
        r.Error(Join(path, "maximumSize"), "must be [width, height] or \"screen\"");
    }
    const std::optional<Size2>& lo = skin.minimumSize;
    const std::optional<Size2>& hi = skin.maximumSize;
    const std::optional<Size2>& at = skin.initialSize;
    // False for "screen" as well as for an absent maximum, so the comparisons with it are skipped.
    // Without this test every minimum would exceed a 0 by 0 maximum.
    const bool hiSet = hi && hi->width > 0;
    // Width and height are judged separately: a minimum of [800, 600] with a maximum of [1024,
    // 500] is an error because of the height alone. Equal sizes are fine.
    if (lo && hiSet && (lo->width > hi->width || lo->height > hi->height))
      r.Error(Join(path, "minimumSize"), "must not exceed maximumSize");
    if (at && lo && (at->width < lo->width || at->height < lo->height))
      r.Error(Join(path, "initialSize"), "must not be below minimumSize");
    if (at && hiSet && (at->width > hi->width || at->height > hi->height))
      r.Error(Join(path, "initialSize"), "must not exceed maximumSize");
  }

  // Runs the given reader on each element with its path. An absent list is the same as an empty
  // one, and a list that is too long is refused whole instead of being cut.
  auto list = [&](const char* key, auto&& each) {
    const json* v = r.Get(j, path, key, false);
    if (!v) return;
    const std::string p = Join(path, key);
    if (!v->is_array() || v->size() > kMaxControls) {
      r.Error(p, "must be a list (at most " + std::to_string(kMaxControls) + ")");
      return;
    }
    for (size_t i = 0; i < v->size(); ++i) each((*v)[i], At(p, i));
  };
  list("buttons", [&](const json& e, const std::string& p) {
    ButtonDesc b;
    ReadButton(r, e, p, false, b);
    skin.buttons.push_back(std::move(b));
  });
  // Links go into the same vector after all buttons, whatever the order of the keys in the
  // manifest; b.link tells them apart.
  list("links", [&](const json& e, const std::string& p) {
    ButtonDesc b;
    ReadButton(r, e, p, true, b);
    skin.buttons.push_back(std::move(b));
  });
  if (const json* v = r.Get(j, path, "slider", false)) {
    SliderDesc s;
    ReadSlider(r, *v, Join(path, "slider"), s);
    skin.slider = std::move(s);
  }
  list("texts", [&](const json& e, const std::string& p) {
    TextDesc t;
    ReadText(r, e, p, t);
    skin.texts.push_back(std::move(t));
  });

  // Control names are unique (the player finds controls by name).
  std::set<std::u16string> names;
  // Compares names exactly and blames the later control in the order buttons, links, slider,
  // texts. Empty names are skipped: they belong to a slider without a name or to a control whose
  // name was already reported.
  auto unique = [&](const std::u16string& name, const std::string& where) {
    if (name.empty()) return;
    if (!names.insert(name).second)
      r.Error(Join(where, "name"),
              "another control is already called \"" + Utf16ToUtf8(name) + "\"");
  };
  for (const ButtonDesc& b : skin.buttons) unique(b.name, b.where);
  if (skin.slider) unique(skin.slider->name, skin.slider->where);
  for (const TextDesc& t : skin.texts) unique(t.name, t.where);
}

void ReadRoot(Reader& r, const json& root, Manifest& m);

// Repeated keys: the parser keeps the last silently, so they are found while
// parsing. Each open object or list keeps its path and what it has seen.
struct Frame {
  bool list = false;
  std::string path;
  size_t index = 0;  // lists: the next element's index
  std::string key;   // objects: the last key
  std::set<std::string> keys;
};

}  // namespace

// Errors in the manifest come back in the result instead of as JSON exceptions. The manifest may
// be partly filled when there are errors, so a caller must look at the error list before using it.
ManifestResult ParseManifest(const std::string& text, const std::string& folder) {
  ManifestResult result;
  Reader r(result.errors, folder);
  std::vector<Frame> stack;
  std::vector<std::string> repeated;
  // Gives the place of the value about to start. For the second entry of the skin's buttons the
  // top frame is the list "skin.buttons" with index 1, so the result is "skin.buttons[1]"; a key
  // given twice in it is reported as "skin.buttons[1].name".
  auto childPath = [&]() -> std::string {
    if (stack.empty()) return "";
    Frame& top = stack.back();
    return top.list ? At(top.path, top.index) : Join(top.path, top.key.c_str());
  };
  auto endValue = [&]() {
    if (!stack.empty() && stack.back().list) ++stack.back().index;
  };
  json root;
  try {
    root = json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start: {
          Frame f;
          f.list = event == json::parse_event_t::array_start;
          // Taken before the push, while the enclosing object or list is still on top of the
          // stack.
          f.path = childPath();
          stack.push_back(std::move(f));
          break;
        }
        case json::parse_event_t::key: {
          Frame& top = stack.back();
          top.key = parsed.get<std::string>();
          // Keys are remembered per open object, so the same key in two different buttons is no
          // repeat. A key given three times is noted twice.
          if (!top.keys.insert(top.key).second) repeated.push_back(Join(top.path, top.key.c_str()));
          break;
        }
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
          // The frame is removed first, so that endValue advances the enclosing list and not the
          // one that just ended. At the end of the root the stack is empty and nothing is counted.
          stack.pop_back();
          endValue();
          break;
        case json::parse_event_t::value:
          endValue();
          break;
      }
      // True keeps the parsed value; false would drop it from the document.
      return true;
    });
  } catch (const json::exception& e) {
    std::string what = e.what();
    // The library's messages begin with a bracketed identifier; the text after the first "] " is
    // what helps the reader. If no such mark is found, the whole message is kept.
    const size_t cut = what.find("] ");
    if (cut != std::string::npos) what = what.substr(cut + 2);
    r.Error("", "not valid JSON: " + what);
    return result;
  }
  // Reported before the values are read, so these errors take the first places under the limit of
  // kMaxErrors.
  for (const std::string& p : repeated) r.Error(p, "given more than once");

  try {
    ReadRoot(r, root, result.manifest);
  } catch (const json::exception& e) {
    // Every value's type is tested before it is taken; this is a safety net.
    r.Error("", std::string("cannot be read: ") + e.what());
  }
  return result;
}

namespace {

// Passes an empty path for the root, so errors name its keys bare, as "id" or "tour". The tour and
// the skin are both required, and one is read even if the other fails.
void ReadRoot(Reader& r, const json& root, Manifest& m) {
  if (!r.Object(root, "", {"name", "description", "id", "tour", "skin"})) return;
  if (const json* v = r.Get(root, "", "name", false))
    if (auto t = r.Text(*v, "name", true)) m.package.name = *t;
  if (const json* v = r.Get(root, "", "description", false))
    if (auto t = r.Text(*v, "description", false, false)) m.package.description = *t;
  if (const json* v = r.Get(root, "", "id", false))
    if (auto id = r.Whole(*v, "id", std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()))
      m.package.id = *id;
  if (const json* v = r.Get(root, "", "tour", true)) ReadTour(r, *v, "tour", m.package);
  if (const json* v = r.Get(root, "", "skin", true)) ReadSkin(r, *v, "skin", m.skin);
  const size_t scenes = m.package.scenes.size();
  if (scenes == 0) return;  // the tour's own error says why
  for (const ButtonDesc& b : m.skin.buttons)
    if (b.scene && static_cast<size_t>(*b.scene) >= scenes)
      r.Error(Join(b.where, "scene"),
              "no such scene (the tour has " + std::to_string(scenes) + ", the first is 0)");
}

}  // namespace

ManifestResult ReadManifest(const std::string& path) {
  // Opened in binary mode so the parser gets the bytes unchanged. An empty file is not caught
  // here; it reaches ParseManifest as empty text and is reported as invalid JSON.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ManifestResult result;
    result.errors.push_back(path + ": cannot be read");
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The folder is where relative picture names start: "a/m.json" gives "a", "/m.json" gives "/",
  // and a bare "m.json" gives an empty folder, which leaves names relative to the working
  // directory.
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  return ParseManifest(text.str(), folder);
}

}  // namespace kv::pack
