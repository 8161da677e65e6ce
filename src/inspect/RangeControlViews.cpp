/*
 * Turns slider and scrollbar records, current and legacy, into fields and child nodes of the
 * inspector's tree. A current record must first pass a header size check; its words are then read
 * at fixed class offsets, and its parts are followed through (offset, size) pairs handed to the
 * walker. A legacy slider has a fixed-length block instead, with strings, a child directory and a
 * thumb found through positions stored in it. What cannot be read or would be refused is reported
 * to the walker as a problem, and the node keeps what was gathered up to then.
 */
#include "inspect/RangeControlViews.h"

#include <optional>
#include <string>

#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "imaging/CISIcon.h"
#include "inspect/ComponentViews.h"
#include "inspect/ImageViews.h"
#include "model/RecordFormat.h"

namespace kv::inspect {

namespace {

// Reads four consecutive 32-bit ids, 16 bytes from at. It does no bounds check of its own, so
// callers first make sure that the whole record block lies in the buffer.
std::string IdsText(const RecordBuffer& buf, int64_t at) {
  return std::to_string(buf.I32(at)) + ", " + std::to_string(buf.I32(at + 4)) + ", " +
         std::to_string(buf.I32(at + 8)) + ", " + std::to_string(buf.I32(at + 12));
}

// A nested record named by an (offset, size) pair; size 0: absent.
void Nested(Walker& walker, const RecordBuffer& buf, int64_t offset, int32_t offsetField,
            int32_t sizeField, const std::string& role, Node& node) {
  // The stored position goes to the walker as it is, without adding the record's own offset.
  const int32_t at = buf.I32(offset + offsetField);
  const int32_t size = buf.I32(offset + sizeField);
  // The size only tells whether the part is present. With size 0 the stored offset is ignored, and
  // an absent part is listed as "none" rather than reported as a problem.
  if (size == 0) {
    node.Add(role, std::string("none"));
    return;
  }
  node.children.push_back(walker.Record(buf.Nested(), at, role));
}

}  // namespace

void DescribeRangeControl(Walker& walker, const RecordBuffer& buf, int64_t offset,
                          const rec::Header& h, Node& node) {
  // Every kind other than the slider is read with the scrollbar's offsets, so the caller must pass
  // only these two kinds.
  const bool slider = h.kind == kComponentSlider;
  const int32_t headerSize = slider ? CISSlider::kHeaderSize : CISScrollbar::kHeaderSize;
  // Both tests are needed: the header may declare too few bytes, or declare enough while the
  // buffer ends earlier. After this the fixed offsets below are read without further checks.
  if (h.headerSize < headerSize || !buf.Has(offset, headerSize)) {
    walker.Problem(offset, std::string(slider ? "slider" : "scrollbar") + " header of " +
                               std::to_string(h.headerSize) + " bytes is short");
    return;
  }
  const auto word = [&](int32_t at) { return int64_t{buf.I32(offset + at)}; };
  if (slider) {
    node.Add("track icon ids", IdsText(buf, offset + CISSlider::kStateIconIdsAt));
    node.Add("minimum", word(CISSlider::kMinimumAt));
    node.Add("maximum", word(CISSlider::kMaximumAt));
    node.Add("value", word(CISSlider::kValueAt));
    node.Add("orientation", word(CISSlider::kOrientationAt));
    Nested(walker, buf, offset, CISSlider::kThumbOffsetAt, CISSlider::kThumbSizeAt, "thumb", node);
  } else {
    node.Add("track icon ids", IdsText(buf, offset + CISScrollbar::kStateIconIdsAt));
    node.Add("minimum", word(CISScrollbar::kMinimumAt));
    node.Add("maximum", word(CISScrollbar::kMaximumAt));
    node.Add("value", word(CISScrollbar::kValueAt));
    node.Add("small step", word(CISScrollbar::kSmallStepAt));
    node.Add("page step", word(CISScrollbar::kPageStepAt));
    node.Add("orientation", word(CISScrollbar::kOrientationAt));
    Nested(walker, buf, offset, CISScrollbar::kThumbOffsetAt, CISScrollbar::kThumbSizeAt, "thumb",
           node);
    Nested(walker, buf, offset, CISScrollbar::kDecrementOffsetAt, CISScrollbar::kDecrementSizeAt,
           "decrement arrow", node);
    Nested(walker, buf, offset, CISScrollbar::kIncrementOffsetAt, CISScrollbar::kIncrementSizeAt,
           "increment arrow", node);
  }
  const int32_t iconListAt =
      slider ? int32_t{CISSlider::kIconListOffsetAt} : int32_t{CISScrollbar::kIconListOffsetAt};
  // The icon list is an (offset, size) pair too, with the size four bytes after the offset. Unlike
  // the parts above, a size of 0 is a problem here, because a range control needs its icons.
  if (buf.I32(offset + iconListAt + 4) == 0) {
    walker.Problem(offset, "range control without an icon list; it would be refused");
  } else {
    node.children.push_back(walker.Record(buf.Nested(), buf.I32(offset + iconListAt), "icons"));
  }
}

void DescribeLegacySlider(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.label = "slider (legacy)";
  // This one check covers every fixed field up to the record's end. The strings, directory,
  // children and thumb lie elsewhere and are checked on their own.
  if (!buf.Has(offset, CISSlider::kLegacyRecordEnd)) {
    walker.Problem(offset, "legacy slider record (120 bytes) " + OutsideText(buf, offset));
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  node.Add("x %", buf.F32(offset + CISSlider::kLegacyXAt));
  node.Add("y %", buf.F32(offset + CISSlider::kLegacyYAt));
  node.Add("width", int64_t{word(CISSlider::kLegacyWidthAt)});
  node.Add("height", int64_t{word(CISSlider::kLegacyHeightAt)});
  node.Add("orientation", int64_t{word(CISSlider::kLegacyOrientationAt)});
  node.Add("id", int64_t{word(CISSlider::kLegacyIdAt)});
  const struct {
    int32_t field;
    const char* role;
  } strings[] = {{CISSlider::kLegacyNameAt, "name"},
                 {CISSlider::kLegacyTooltipTextAt, "tooltip text"}};
  // Each string takes two words, the second being its position. There are three outcomes: a failed
  // read is a problem, a successful read without a text adds nothing, and a text is added as
  // UTF-8.
  for (const auto& s : strings) {
    std::optional<std::u16string> text;
    if (!rec::ReadLegacyString(buf, word(s.field), word(s.field + 4), text)) {
      walker.Problem(offset, std::string("legacy slider ") + s.role + " " +
                                 OutsideText(buf, word(s.field + 4)));
    } else if (text) {
      node.Add(s.role, Utf8(*text));
    }
  }
  node.Add("track icon ids", IdsText(buf, offset + CISSlider::kLegacyStateIconIdsAt));
  node.Add("tooltip record", int64_t{word(CISSlider::kLegacyTooltipAt)});
  const int32_t count = word(CISSlider::kLegacyChildCountAt);
  const int32_t dir = word(CISSlider::kLegacyDirectoryAt);
  node.Add("child count", int64_t{count});
  const RecordBuffer nested = buf.Nested();
  // The directory takes 8 bytes per child, and its position matters only when there are children.
  // The product is formed in 64 bits because a large count would overflow 32: 536870912 * 8 is
  // already 2^32.
  if (count < 0 || (count > 0 && !buf.Has(dir, int64_t{count} * 8))) {
    walker.Problem(offset,
                   "legacy child directory " +
                       (count < 0 ? std::string("has a negative count") : OutsideText(buf, dir)));
  } else {
    for (int32_t i = 0; i < count; ++i) {
      // All types come first, then all offsets. With a count of 3, child 1 has its type at dir + 4
      // and its offset at dir + (3 + 1) * 4 = dir + 16.
      const int32_t type = buf.I32(int64_t{dir} + int64_t{i} * 4);
      const int32_t at = buf.I32(int64_t{dir} + (int64_t{count} + i) * 4);
      Node child;
      child.offset = at;
      // Only icons are described. Another type still gets a child node, and the "(skipped)" at the
      // end of its label is what makes the summary print it.
      if (type == CISIcon::kLegacyType) {
        DescribeIcon(walker, nested, at, child);
      } else {
        child.label = "legacy record of type " + std::to_string(type) + " (skipped)";
      }
      node.children.push_back(std::move(child));
    }
  }
  Node thumb;
  thumb.offset = word(CISSlider::kLegacyThumbAt);
  // The type is read only once the component has been described successfully, so the order of the
  // two tests matters. A component of another type keeps the fields it was given and only has its
  // label replaced.
  if (!DescribeLegacyComponent(walker, nested, thumb.offset, thumb) ||
      buf.I32(int64_t{thumb.offset} + CISButton::kLegacyTypeAt) != CISButton::kLegacyType) {
    walker.Problem(offset,
                   "the legacy slider's thumb is not a legacy button record; the slider "
                   "would be refused");
    thumb.label = "thumb";
  }
  node.children.push_back(std::move(thumb));
}

}  // namespace kv::inspect
