/*
 * Turns layout records into inspector nodes: containers, partitions, their strips and backgrounds
 * of the current layout, and the legacy band, background and container records.
 * DescribeLayoutComponent picks the view by the header's kind, DescribeLegacyLayout by a type
 * number its caller supplies. Both fill the node they are given, pass nested records on to the
 * Walker or the legacy component view, and send what is wrong to Walker::Problem. Offsets stored
 * in the records count from the start of the buffer, not of the record. A legacy record's extent
 * is tested before its fields are read.
 */
#include "inspect/LayoutViews.h"

#include <optional>
#include <string>

#include "controls/CISBackground.h"
#include "controls/CISContainer.h"
#include "controls/CISPartition.h"
#include "inspect/ComponentViews.h"
#include "inspect/ImageViews.h"
#include "model/RecordFormat.h"

namespace kv::inspect {

namespace {

// The nested current-layout record at the offset and size the fields name;
// skipped when the size is 0.
void Nested(Walker& walker, const RecordBuffer& buf, int64_t offset, int32_t offsetAt,
            int32_t sizeAt, const std::string& role, Node& node) {
  // Only the size word decides whether the record is there; its value is not passed on, so Record
  // starts from the offset alone.
  if (buf.I32(offset + sizeAt) == 0) return;
  node.children.push_back(walker.Record(buf.Nested(), buf.I32(offset + offsetAt), role));
}

void DescribeBackground(Walker& walker, const RecordBuffer& buf, int64_t offset,
                        const rec::Header& h, Node& node) {
  // The class fields have fixed places in the header, so a shorter header ends the view before any
  // of them is read.
  if (h.headerSize < CISBackground::kHeaderSize) {
    walker.Problem(offset,
                   "background header of " + std::to_string(h.headerSize) + " bytes is short");
    return;
  }
  const int32_t imageSize = buf.I32(offset + CISBackground::kImageSizeAt);
  // This only reports: an image with a nonzero size is still described below, even when its offset
  // was found too low here.
  if (imageSize == 0 || buf.I32(offset + CISBackground::kImageOffsetAt) < h.headerSize)
    walker.Problem(offset, "background without an image; it would be refused");
  // The image record: either layout, as the image loader reads it.
  if (imageSize != 0)
    node.children.push_back(
        walker.Picture(buf.Nested(), buf.I32(offset + CISBackground::kImageOffsetAt), "image"));
  Nested(walker, buf, offset, CISBackground::kBandListOffsetAt, CISBackground::kBandListSizeAt,
         "bands", node);
  // Nested adds nothing for a size of 0, so the last child may be the image and not the band list;
  // the label tells them apart. This block must run before the child list is added, which would
  // otherwise be the last child. The reference stays valid because node.Add grows the fields, not
  // the children.
  if (!node.children.empty()) {
    const Node& bands = node.children.back();
    if (bands.label == "bands") {
      // The count is read from the band list record, kChildCountAt bytes past the offset this
      // background gives for it.
      node.Add("band count",
               int64_t{buf.I32(int64_t{buf.I32(offset + CISBackground::kBandListOffsetAt)} +
                               rec::kChildCountAt)});
      const std::string wanted = Utf8(kViewArea);
      // The view area is found by name among the band nodes just built, so this depends on their
      // field names "name" and "rect". Each matching band adds a field of its own; one without a
      // rect adds none.
      for (const Node& band : bands.children) {
        for (const auto& [name, value] : band.fields) {
          if (name != "name" || !std::holds_alternative<std::string>(value)) continue;
          if (std::get<std::string>(value) != wanted) continue;
          for (const auto& [field, v] : band.fields)
            if (field == "rect") node.Add("view area", v);
        }
      }
    }
  }
  Nested(walker, buf, offset, CISContainer::kChildListOffsetAt, CISContainer::kChildListSizeAt,
         "children", node);
}

// The caller must have checked that kRecordEnd bytes from `at` are in the buffer, as nothing is
// checked here.
void DescribeLegacyBand(const RecordBuffer& buf, int64_t at, Node& node) {
  namespace f = legacy_band;
  node.label = "band (legacy)";
  const int32_t role = buf.I32(at + f::kRoleAt);
  node.Add("role", int64_t{role});
  // The range test guards the table index. A role outside the table still shows its number but
  // gets no name.
  if (role >= 0 && role < kLegacyBandRoleCount) node.Add("name", Utf8(kLegacyBandRoles[role].name));
  static const char* const kPercents[] = {"left %", "top %", "width %", "height %"};
  // The four floats lie 4 bytes apart, so i = 2 reads the width at kLeftAt + 8.
  for (int i = 0; i < 4; ++i) node.Add(kPercents[i], buf.F32(at + f::kLeftAt + 4 * i));
  node.Add("tile mode", int64_t{buf.I32(at + f::kTileModeAt)});
  node.Add("has arrangement", int64_t{buf.I32(at + f::kHasArrangementAt)});
  node.Add("arrangement", int64_t{buf.I32(at + f::kArrangementAt)});
  node.Add("strip count", int64_t{buf.I32(at + f::kStripCountAt)});
  node.Add("spacing", int64_t{buf.I32(at + f::kSpacingAt)});
}

void DescribeLegacyBackground(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  namespace f = legacy_background;
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  // The word at kResizableAt chooses the label, not the type number the record was reached by.
  node.label = word(f::kResizableAt) != 0 ? "resizable background (legacy)"
                                          : "fixed-size background (legacy)";
  node.Add("x %", buf.F32(offset + f::kXAt));
  node.Add("y %", buf.F32(offset + f::kYAt));
  node.Add("width", int64_t{word(f::kWidthAt)});
  node.Add("height", int64_t{word(f::kHeightAt)});
  node.Add("id", int64_t{word(f::kIdAt)});
  std::optional<std::u16string> name;
  // The second of the two words is the text's offset. True without a text means there is no name
  // to show; only false is a problem.
  if (rec::ReadLegacyString(buf, word(f::kNameAt), word(f::kNameAt + 4), name)) {
    if (name) node.Add("name", Utf8(*name));
  } else {
    walker.Problem(offset, "legacy background name " + OutsideText(buf, word(f::kNameAt + 4)));
  }
  // The image: either layout.
  node.children.push_back(walker.Picture(buf.Nested(), word(f::kImageAt), "image"));
  const int32_t count = word(f::kBandCountAt);
  const int32_t dir = word(f::kBandDirectoryAt);
  node.Add("band count", int64_t{count});
  if (count <= 0) walker.Problem(offset, "legacy background without bands; it would be refused");
  // The directory is two columns of 4-byte words, all types and then all offsets, hence 8 bytes an
  // entry. With 3 entries at 200, the types are at 200, 204 and 208 and the offsets at 212, 216
  // and 220. The size is computed in 64 bits because a large count would overflow 32. A count of 0
  // leaves the directory untested, and the loop then does nothing.
  if (count < 0 || (count > 0 && !buf.Has(dir, int64_t{count} * 8))) {
    walker.Problem(offset,
                   "legacy band directory " +
                       (count < 0 ? std::string("has a negative count") : OutsideText(buf, dir)));
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = buf.I32(int64_t{dir} + int64_t{i} * 4);
    const int32_t at = buf.I32(int64_t{dir} + (int64_t{count} + i) * 4);
    Node band;
    band.offset = at;
    // The type must match in the directory and again in the record; the extent is tested in
    // between, so the record's own type word is read only if the band fits. A failing entry
    // becomes a labelled node, which keeps one child per directory entry.
    if (type != legacy_band::kType || !buf.Has(at, legacy_band::kRecordEnd) ||
        buf.I32(int64_t{at} + legacy_band::kTypeAt) != legacy_band::kType) {
      band.label = "legacy entry of type " + std::to_string(type) + " (skipped)";
    } else {
      DescribeLegacyBand(buf, at, band);
    }
    node.children.push_back(std::move(band));
  }
}

void DescribeLegacyContainer(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.label = "container (legacy)";
  const int32_t count = buf.I32(offset + CISContainer::kLegacyChildCountAt);
  const int32_t dir = buf.I32(offset + CISContainer::kLegacyDirectoryAt);
  node.Add("child count", int64_t{count});
  // Same two-column directory as in the legacy background, types first and then offsets.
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
    child.offset = at;
    // The component view is given only the offset; the directory's type serves just to label a
    // record that view does not take. The offset is set beforehand, so a skipped child still shows
    // where it lies.
    if (!DescribeLegacyComponent(walker, nested, at, child))
      child.label = "legacy record of type " + std::to_string(type) + " (skipped)";
    node.children.push_back(std::move(child));
  }
}

}  // namespace

// True means the kind is handled here, not that the record is sound: a short header or a bad
// directory is reported and still returns true.
bool DescribeLayoutComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                             const rec::Header& h, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  switch (h.kind) {
    case kComponentContainer:
      Nested(walker, buf, offset, CISContainer::kChildListOffsetAt, CISContainer::kChildListSizeAt,
             "children", node);
      return true;
    case kComponentPartition: {
      if (h.headerSize < CISPartition::kHeaderSize) {
        walker.Problem(offset,
                       "partition header of " + std::to_string(h.headerSize) + " bytes is short");
        return true;
      }
      node.Add("tile mode", int64_t{word(CISPartition::kTileModeAt)});
      node.Add("arrange mode", int64_t{word(CISPartition::kArrangeModeAt)});
      node.Add("spacing", int64_t{word(CISPartition::kSpacingAt)});
      const int32_t count = word(rec::kChildCountAt);
      const int32_t dir = word(rec::kDirectoryOffsetAt);
      node.Add("strip count", int64_t{count});
      if (count < 0 || !rec::DirectoryFits(buf, dir, count)) {
        walker.Problem(offset, "strip directory " + (count < 0 ? std::string("has a negative count")
                                                               : OutsideText(buf, dir)));
        return true;
      }
      const RecordBuffer nested = buf.Nested();
      for (int32_t i = 0; i < count; ++i) {
        const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
        // An entry of four zeros is an empty slot and is no problem. The strip count still
        // includes it, so a count of 5 can stand above 4 strips.
        if (e.type == 0 && e.kind == 0 && e.offset == 0 && e.size == 0) continue;
        node.children.push_back(walker.Record(nested, e.offset, ""));
      }
      return true;
    }
    case kComponentPartitionStrip:
      if (h.headerSize < CISPartitionStrip::kHeaderSize) {
        walker.Problem(offset,
                       "strip header of " + std::to_string(h.headerSize) + " bytes is short");
        return true;
      }
      node.Add("orientation", int64_t{word(CISPartitionStrip::kOrientationAt)});
      node.Add("arrange mode", int64_t{word(CISPartitionStrip::kArrangeModeAt)});
      node.Add("spacing 0", int64_t{word(CISPartitionStrip::kSpacing0At)});
      node.Add("spacing 1", int64_t{word(CISPartitionStrip::kSpacing1At)});
      return true;
    case kComponentBackground:
    case kComponentFixedSizeBackground:
    case kComponentResizableBackground:
      DescribeBackground(walker, buf, offset, h, node);
      return true;
    default:
      return false;
  }
}

bool DescribeLegacyLayout(Walker& walker, const RecordBuffer& buf, int64_t offset, int32_t type,
                          Node& node) {
  node.offset = offset;
  // Each branch tests the whole fixed record before its view reads a field. A record that does not
  // fit still gets a label and returns true, because its type was recognised.
  if (type == legacy_band::kType) {
    if (!buf.Has(offset, legacy_band::kRecordEnd)) {
      walker.Problem(offset, "legacy band record (80 bytes) " + OutsideText(buf, offset));
      node.label = "band (legacy)";
      return true;
    }
    DescribeLegacyBand(buf, offset, node);
    return true;
  }
  if (type == legacy_background::kFixedType || type == legacy_background::kType) {
    if (!buf.Has(offset, legacy_background::kRecordEnd)) {
      walker.Problem(offset, "legacy background record (132 bytes) " + OutsideText(buf, offset));
      node.label = "background (legacy)";
      return true;
    }
    DescribeLegacyBackground(walker, buf, offset, node);
    return true;
  }
  if (type == CISContainer::kLegacyType) {
    if (!buf.Has(offset, CISContainer::kLegacyRecordEnd)) {
      walker.Problem(offset, "legacy container record " + OutsideText(buf, offset));
      node.label = "container (legacy)";
      return true;
    }
    DescribeLegacyContainer(walker, buf, offset, node);
    return true;
  }
  return false;
}

}  // namespace kv::inspect
