/*
 * Builds inspector nodes for component records by reading fields from the record buffer and
 * hanging child records below them. Current records enter through DescribeComponent, which shows
 * the shared component block and then hands over to a view chosen by the record kind. Legacy ones
 * enter through DescribeLegacyComponent, which chooses by the type word at +4. Faults are reported
 * to the walker, and rows already added to the node stay. Legacy buttons can hold legacy
 * components as children, so DescribeLegacyButton and DescribeLegacyComponent call each other.
 */
#include "inspect/ComponentViews.h"

#include <string>

#include "components/CISCommand.h"
#include "components/CISState.h"
#include "controls/CISButton.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "inspect/ImageViews.h"
#include "inspect/LayoutViews.h"
#include "inspect/RangeControlViews.h"
#include "inspect/SkinViews.h"
#include "inspect/TextViews.h"
#include "model/CISParameter.h"
#include "model/RecordFormat.h"

namespace kv::inspect {

namespace {

// Every legacy record starts with its size word, then its type.
constexpr int32_t kLegacyTypeAt = 4;

// The component type code is the index, so the names must stay in the order of the codes 0 to 15.
// DescribeComponent passes the record kind, which may lie outside that range and then gets the
// general name.
const char* ComponentTypeName(int32_t type) {
  static const char* const kNames[] = {"component",
                                       "container",
                                       "partition",
                                       "partition strip",
                                       "background",
                                       "fixed-size background",
                                       "resizable background",
                                       "command",
                                       "button",
                                       "composite button",
                                       "scrollbar",
                                       "slider",
                                       "editable text field",
                                       "skin",
                                       "text line",
                                       "tooltip"};
  return type >= 0 && type <= 15 ? kNames[type] : "component";
}

// Joins four consecutive 32-bit words, at +0, +4, +8 and +12, just as they are stored, so an empty
// or inverted rectangle shows up unchanged.
std::string RectText(const RecordBuffer& buf, int64_t at) {
  return std::to_string(buf.I32(at)) + ", " + std::to_string(buf.I32(at + 4)) + ", " +
         std::to_string(buf.I32(at + 8)) + ", " + std::to_string(buf.I32(at + 12));
}

// Child records named by a four-array directory at +44/+48.
void Directory(Walker& walker, const RecordBuffer& buf, int64_t offset, const std::string& role,
               Node& node) {
  const int32_t count = buf.I32(offset + rec::kChildCountAt);
  const int32_t dir = buf.I32(offset + rec::kDirectoryOffsetAt);
  node.Add(role + " count", int64_t{count});
  // A negative count is caught first, so DirectoryFits sees only counts of 0 or more, and the
  // problem text makes the same distinction. No entry is read from a directory that does not fit;
  // the count row added above stays visible.
  if (count < 0 || !rec::DirectoryFits(buf, dir, count)) {
    walker.Problem(offset,
                   role + " directory of " + std::to_string(count) + " entries at " +
                       std::to_string(dir) + " " +
                       (count < 0 ? std::string("has a negative count") : OutsideText(buf, dir)));
    return;
  }
  const RecordBuffer nested = buf.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
    // An entry with all four fields zero names no record. The count shown can therefore exceed the
    // number of child nodes: 3 entries, one of them empty, give 2 children.
    if (e.type == 0 && e.kind == 0 && e.offset == 0 && e.size == 0) continue;
    node.children.push_back(walker.Record(nested, e.offset, ""));
  }
}

// Adds one child node per parameter. The value row depends on the kind: an integer has one, a
// string has one only when its text is present, and other kinds show just name and kind. A missing
// name becomes an empty string, so the name row is there in any case.
void Parameters(const CISObject& object, Node& node) {
  for (int32_t i = 0; i < object.GetParameterCount(); ++i) {
    const CISParameter* p = object.GetParameterAt(i);
    Node pn;
    pn.label = "parameter";
    pn.Add("name", p->GetName() ? Utf8(p->GetName()) : std::string());
    pn.Add("kind", int64_t{p->GetKind()});
    if (p->GetKind() == CISParameter::kKindInteger) {
      pn.Add("value", int64_t{p->AsInteger()});
    } else if (p->GetKind() == CISParameter::kKindString && p->AsString()) {
      pn.Add("value", Utf8(p->AsString()));
    }
    node.children.push_back(std::move(pn));
  }
}

void DescribeLegacyCommand(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.label = "command (legacy)";
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  for (int i = 0; i < 4; ++i) {
    static const char* const kNames[] = {"x %", "y %", "width %", "height %"};
    node.Add(kNames[i], buf.F32(offset + CISCommand::kLegacyRectAt + 4 * i));
  }
  node.Add("has action", int64_t{word(CISCommand::kLegacyHasActionAt)});
  node.Add("legacy action type", int64_t{word(CISCommand::kLegacyActionTypeAt)});
  // CISCommand's own loader reads the record, so the id, command word, states and action below are
  // what loading really yields. The rows above come from the raw record beforehand and thus remain
  // when the loader refuses it.
  CISCommand command;
  // The percentages are shown as stored; a 100 x 100 parent gives the
  // loader's rectangle in percent too.
  if (!command.LoadLegacy(buf, static_cast<int32_t>(offset), 100, 100, nullptr)) {
    walker.Problem(offset,
                   "legacy command record would be refused (a string or its directory "
                   "lies outside the package)");
    return;
  }
  node.Add("id", int64_t{command.GetId()});
  if (command.GetName()) node.Add("command word", Utf8(command.GetName()));
  for (int32_t i = 0; i < command.GetStateCount(); ++i) {
    const CISState* s = command.GetStateAt(i);
    Node sn;
    sn.label = "state (legacy)";
    sn.Add("state kind", int64_t{s->GetStateKind()});
    sn.Add("icon id", int64_t{s->GetIconId()});
    if (s->GetTooltipText()) sn.Add("tooltip text", Utf8(s->GetTooltipText()));
    node.children.push_back(std::move(sn));
  }
  // This node depends on what the loader made, whereas the "has action" row above shows the stored
  // word.
  if (const CISAction* action = command.GetAction()) {
    Node an;
    an.label = "action";
    an.Add("action kind", int64_t{action->GetActionKind()});
    Parameters(*action, an);
    node.children.push_back(std::move(an));
  }
}

void DescribeLegacyButton(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  // A value other than 0 or 1 gets a neutral label and a problem, yet the remaining fields are
  // still described.
  const int32_t which = word(CISButton::kLegacyCompositeAt);
  node.label = which == 1   ? "composite button (legacy)"
               : which == 0 ? "button (legacy)"
                            : "button record (legacy)";
  if (which != 0 && which != 1)
    walker.Problem(offset, "legacy button kind " + std::to_string(which) +
                               " is neither 0 nor 1; no button is made for it");
  node.Add("x %", buf.F32(offset + CISButton::kLegacyXAt));
  node.Add("y %", buf.F32(offset + CISButton::kLegacyYAt));
  node.Add("width", int64_t{word(CISButton::kLegacyWidthAt)});
  node.Add("height", int64_t{word(CISButton::kLegacyHeightAt)});
  node.Add("id", int64_t{word(CISButton::kLegacyIdAt)});
  std::optional<std::u16string> name;
  // The two words at kLegacyNameAt go in as a pair, the second being the string's offset. Success
  // with name still empty means that the button has no name; only a false result is a problem.
  if (rec::ReadLegacyString(buf, word(CISButton::kLegacyNameAt), word(CISButton::kLegacyNameAt + 4),
                            name)) {
    if (name) node.Add("name", Utf8(*name));
  } else {
    walker.Problem(offset,
                   "legacy button name " + OutsideText(buf, word(CISButton::kLegacyNameAt + 4)));
  }
  const int32_t tooltipAt = word(CISButton::kLegacyTooltipAt);
  node.Add("tooltip record", int64_t{tooltipAt});
  // An offset of 0 or less names no tooltip. Eight bytes cover the size and type words that start
  // a legacy record. The tip node is attached only if DescribeLegacyTooltip accepts the record.
  if (tooltipAt > 0 && buf.Has(tooltipAt, 8)) {
    Node tip;
    if (DescribeLegacyTooltip(walker, buf.Nested(), tooltipAt, tip))
      node.children.push_back(std::move(tip));
  }
  const int32_t count = word(CISButton::kLegacyChildCountAt);
  const int32_t dir = word(CISButton::kLegacyDirectoryAt);
  node.Add("child count", int64_t{count});
  // The directory is two arrays of count words, first the types, then the offsets. With count 3
  // and dir 200, the types lie at 200, 204 and 208 and the offsets at 212, 216 and 220, 24 bytes
  // in all. A count of 0 passes whatever dir holds.
  if (count < 0 || (count > 0 && !buf.Has(dir, int64_t{count} * 8))) {
    walker.Problem(offset,
                   "legacy child directory " +
                       (count < 0 ? std::string("has a negative count") : OutsideText(buf, dir)));
    return;
  }
  const RecordBuffer nested = buf.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = buf.I32(int64_t{dir} + int64_t{i} * 4);
    const int32_t at = buf.I32(int64_t{dir} + (int64_t{count} + i) * 4);
    Node child;
    // Set before the type is looked at, so that a skipped child still shows where its record lies.
    child.offset = at;
    // The directory's type word singles out icons. For the others DescribeLegacyComponent reads
    // the type from the record itself, while the label of a skipped child quotes the directory's
    // word.
    if (type == CISIcon::kLegacyType) {
      DescribeIcon(walker, nested, at, child);
    } else if (!DescribeLegacyComponent(walker, nested, at, child)) {
      child.label = "legacy record of type " + std::to_string(type) + " (skipped)";
    }
    node.children.push_back(std::move(child));
  }
}

}  // namespace

bool IsComponentRecord(const RecordBuffer& buf, int64_t offset, const rec::Header& h) {
  // A header that ends before the component block does cannot hold the type word, so such a record
  // is turned down before the word is read.
  if (h.type != rec::kComponent || h.headerSize < CISComponent::kBlockEnd) return false;
  const int32_t type = buf.I32(offset + CISComponent::kComponentTypeAt);
  return type >= 0 && type <= 15;
}

// Shows the block shared by all components first, then the part that belongs to the kind. h must
// be the header found at offset. The record kind, not the component type word, picks the label and
// the view, so a record in which the two differ is described by its kind and also reported.
void DescribeComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                       const rec::Header& h, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t type = word(CISComponent::kComponentTypeAt);
  node.label = ComponentTypeName(h.kind);
  node.Add("component type", int64_t{type});
  if (type != h.kind)
    walker.Problem(offset, "component type " + std::to_string(type) +
                               " differs from the record kind " + std::to_string(h.kind) +
                               "; the record would be refused");
  node.Add("state", int64_t{word(CISComponent::kStateAt)});
  node.Add("design rect", RectText(buf, offset + CISComponent::kDesignRectAt));
  node.Add("rect", RectText(buf, offset + CISComponent::kRectAt));
  node.Add("margins", RectText(buf, offset + CISComponent::kMarginsAt));
  // Zeroed first, because the results of ReadU8 are not checked and the values are printed either
  // way.
  uint8_t anchors[4] = {};
  for (int i = 0; i < 4; ++i) buf.ReadU8(offset + CISComponent::kAnchorsAt + i, anchors[i]);
  node.Add("anchors", std::to_string(anchors[0]) + ", " + std::to_string(anchors[1]) + ", " +
                          std::to_string(anchors[2]) + ", " + std::to_string(anchors[3]));
  uint8_t flag = 0;
  buf.ReadU8(offset + CISComponent::kFlagAt, flag);
  node.Add("flag", int64_t{flag});
  // Layout kinds are tried first; true means that the node is finished and the branches below must
  // not add to it.
  if (DescribeLayoutComponent(walker, buf, offset, h, node)) return;
  if (h.kind == kComponentSkin) {
    DescribeSkin(walker, buf, offset, h, node);
  } else if (h.kind == kComponentCommand) {
    Directory(walker, buf, offset, "state", node);
  } else if (h.kind == kComponentButton || h.kind == kComponentCompositeButton) {
    // A short header ends the view, since the icon-list words read next belong to the full header.
    if (h.headerSize < CISButton::kHeaderSize) {
      walker.Problem(offset,
                     "button header of " + std::to_string(h.headerSize) + " bytes is short");
      return;
    }
    const int32_t listSize = word(CISButton::kIconListSizeAt);
    // A missing icon list is reported, but the commands are still listed after it.
    if (listSize == 0) {
      walker.Problem(offset, "button without an icon list; it would be refused");
    } else {
      node.children.push_back(
          walker.Record(buf.Nested(), word(CISButton::kIconListOffsetAt), "icons"));
    }
    Directory(walker, buf, offset, "command", node);
  } else if (h.kind == kComponentSlider || h.kind == kComponentScrollbar) {
    DescribeRangeControl(walker, buf, offset, h, node);
  } else {
    // Takes the text kinds and also every kind that no branch above has named.
    DescribeTextComponent(walker, buf, offset, h, node);
  }
}

void DescribeState(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  // This one check covers the fixed fields read below. The tooltip text lies elsewhere and goes
  // through walker.String.
  if (!buf.Has(offset, CISState::kHeaderSize)) {
    walker.Problem(offset, "state header (72 bytes) " + OutsideText(buf, offset));
    return;
  }
  node.Add("state kind", int64_t{buf.I32(offset + CISState::kStateKindAt)});
  node.Add("icon id", int64_t{buf.I32(offset + CISState::kIconIdAt)});
  // A size of 0 or less means that there is no text, and the row is left out.
  const int32_t size = buf.I32(offset + CISState::kTooltipSizeAt);
  if (size > 0)
    node.Add("tooltip text", walker.String(buf, buf.I32(offset + CISState::kTooltipOffsetAt), size,
                                           "tooltip text"));
}

bool DescribeLegacyComponent(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  // Eight bytes hold the size and type words. EnterRecord can refuse as well, which lets the
  // recursion through nested buttons end with a plain false.
  if (!buf.Has(offset, 8) || !buf.EnterRecord()) return false;
  // A record that begins with the magic is in the current format, so its second word must not be
  // taken for a legacy type.
  if (buf.U32(offset) == rec::kMagic) return false;
  const int32_t type = buf.I32(offset + kLegacyTypeAt);
  node.offset = offset;
  if (type == CISCommand::kLegacyType) {
    // The whole record is checked here because DescribeLegacyCommand reads its fixed fields
    // without further tests. A cut-off record still returns true: its type is known and the
    // problem is noted, so the caller does not label it as skipped.
    if (!buf.Has(offset, CISCommand::kLegacyRecordEnd)) {
      walker.Problem(offset, "legacy command record (156 bytes) " + OutsideText(buf, offset));
      node.label = "command (legacy)";
      return true;
    }
    DescribeLegacyCommand(walker, buf, offset, node);
    return true;
  }
  if (type == CISButton::kLegacyType) {
    if (!buf.Has(offset, CISButton::kLegacyRecordEnd)) {
      walker.Problem(offset, "legacy button record (92 bytes) " + OutsideText(buf, offset));
      node.label = "button (legacy)";
      return true;
    }
    DescribeLegacyButton(walker, buf, offset, node);
    return true;
  }
  if (type == CISSlider::kLegacyType) {
    DescribeLegacySlider(walker, buf, offset, node);
    return true;
  }
  if (type == CISScrollbar::kLegacyType) {
    // A scrollbar has no legacy layout: the one the factory makes for this
    // record refuses it, and its container drops the child.
    node.label = "scrollbar (legacy)";
    node.Add("legacy type", int64_t{type});
    walker.Problem(offset, "a legacy scrollbar record loads no scrollbar; its container drops it");
    return true;
  }
  // The last two views decide for themselves whether they know the record. False from both tells
  // the caller that it is no legacy component.
  if (DescribeLegacyTooltip(walker, buf, offset, node)) return true;
  return DescribeLegacyLayout(walker, buf, offset, type, node);
}

}  // namespace kv::inspect
