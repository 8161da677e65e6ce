/*
 * Describes text lines, tooltips and text fields of the current format, and legacy tooltips with
 * their style. Each entry point returns whether the record was its kind, not whether it was
 * readable: true also covers a record that was only reported as a problem. Current records are
 * read word by word, while the legacy tooltip is loaded through CISObject and its style then
 * copied into a child node.
 */
#include "inspect/TextViews.h"

#include <cstdio>
#include <string>

#include "controls/CISTextLine.h"
#include "controls/CISTooltip.h"
#include "model/CISObject.h"

namespace kv::inspect {

namespace {

// Pads to eight digits, so 255 becomes 0x000000FF; with the terminator that takes 11 of the 16
// characters.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// True means the header is too short and has already been reported, so the caller must stop before
// reading class fields.
bool ShortHeader(Walker& walker, int64_t offset, const rec::Header& h, int32_t needed,
                 const char* what) {
  if (h.headerSize >= needed) return false;
  walker.Problem(
      offset, std::string(what) + " header of " + std::to_string(h.headerSize) + " bytes is short");
  return true;
}

}  // namespace

bool DescribeTextComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                           const rec::Header& h, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  switch (h.kind) {
    case kComponentTextLine: {
      if (ShortHeader(walker, offset, h, CISTextLine::kHeaderSize, "text line")) return true;
      const int32_t size = word(CISTextLine::kTextSizeAt);
      node.Add("text size", int64_t{size});
      // A size of 0 or less adds no text, but the size field above still shows the stored number.
      if (size > 0)
        node.Add("text", walker.String(buf, word(CISTextLine::kTextOffsetAt), size, "text"));
      return true;
    }
    case kComponentTooltip: {
      if (ShortHeader(walker, offset, h, CISTooltip::kHeaderSize, "tooltip")) return true;
      // A tooltip without text lines is not a problem; it just gets no child.
      if (word(CISTooltip::kTextLinesSizeAt) > 0)
        node.children.push_back(
            walker.Record(buf.Nested(), word(CISTooltip::kTextLinesOffsetAt), "text lines"));
      return true;
    }
    case kComponentEditableTextField:
      walker.Problem(offset, "a text field has no record; this one loads no component");
      return true;
    default:
      return false;
  }
}

bool DescribeLegacyTooltip(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  const int32_t type = buf.I32(offset + 4);
  // Both ends of the range belong to it. Until this test has passed the node is left alone, so the
  // caller can try another view.
  if (type < CISTooltip::kLegacyTypeFirst || type > CISTooltip::kLegacyTypeLast) return false;
  node.offset = offset;
  node.label = "tooltip (legacy)";
  node.Add("legacy type", int64_t{type});
  CISObject style;
  // On failure the node keeps its label and legacy type but gets no style child.
  if (!style.LoadLegacyTooltip(buf, static_cast<int32_t>(offset), 0)) {
    walker.Problem(offset,
                   "legacy tooltip record (212 bytes) or its font name reaches past the "
                   "end of the buffer");
    return true;
  }
  const TooltipStyle* s = style.GetTooltipStyle();
  Node sn;
  sn.offset = offset;
  sn.label = "tooltip style";
  // The font name may be null, in which case the field is left out.
  if (s->TooltipFontName) sn.Add("font name", Utf8(s->TooltipFontName));
  sn.Add("font size", int64_t{s->TooltipFontSize});
  // The comparison turns the stored number into a real bool, so it is added as yes or no and not
  // as an integer.
  sn.Add("bold", bool{s->TooltipBold != 0});
  sn.Add("italic", bool{s->TooltipItalic != 0});
  sn.Add("underline", bool{s->TooltipUnderline != 0});
  sn.Add("background colour", Hex(s->TooltipBackgroundColour));
  sn.Add("text colour", Hex(s->TooltipTextColour));
  sn.Add("frame colour", Hex(s->TooltipFrameColour));
  sn.Add("padding", int64_t{s->TooltipPadding});
  sn.Add("flag 1", int64_t{s->TooltipFlag1});
  sn.Add("flag 2", int64_t{s->TooltipFlag2});
  sn.Add("value 1", int64_t{s->TooltipValue1});
  sn.Add("value 2", int64_t{s->TooltipValue2});
  node.children.push_back(std::move(sn));
  return true;
}

}  // namespace kv::inspect
