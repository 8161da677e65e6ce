/*
 * Holds a copied style, the font made from it and the text lines, and turns them into a filled,
 * framed text box. ApplyStyle copies the style in and calls RebuildResources when the font or box
 * colours need remaking, while MeasureTooltip and Render read padding and text colour straight
 * from the copied values. TooltipFont owns the font and the text list only borrows it, so the list
 * is handed the pointer again after a rebuild, after a loaded list is taken over and before the
 * text is drawn. TextLines is null after ReleaseAll; the methods here either check for that or
 * make a new list.
 */
#include "controls/CISTooltip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "controls/DefaultFont.h"
#include "model/RecordFormat.h"
#include "platform/gfx/Font.h"

namespace kv {

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Compares contents, not addresses. Both pointers must be non-null, which is why ApplyStyle tests
// for missing names first.
bool SameText(const char16_t* a, const char16_t* b) {
  return std::u16string_view(a) == std::u16string_view(b);
}

}  // namespace

CISTooltip::CISTooltip(CISComponent* parent)
    : CISComponent(parent), TextLines(std::make_unique<CISTextLineList>()) {
  Type = kComponentTooltip;
  ClearTooltipFontName();
  TooltipFontSize = 0;
}

CISTooltip::~CISTooltip() = default;

void CISTooltip::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentTooltip;
  ClearTooltipFontName();
  TooltipFontSize = 0;
  TooltipBold = TooltipItalic = TooltipUnderline = TooltipStrikeout = 0;
  // A list already held keeps its lines; only a tooltip emptied by ReleaseAll gets a new one.
  if (!TextLines) TextLines = std::make_unique<CISTextLineList>();
}

void CISTooltip::ReleaseAll() {
  CISComponent::ReleaseAll();
  ReleaseFont();
  TextLines.reset();
}

std::unique_ptr<CISComponent> CISTooltip::CreateInstance() const {
  return std::make_unique<CISTooltip>();
}

std::unique_ptr<CISObject> CISTooltip::Clone() const {
  auto copy = std::make_unique<CISTooltip>();
  // A tooltip without a text list, as after ReleaseAll, cannot be copied, so its clone is null.
  if (!copy->CopyTooltip(this)) return nullptr;
  return copy;
}

bool CISTooltip::CopyFrom(const CISComponent* other) {
  // The cast gives null for any other class, and CopyTooltip refuses null.
  return CopyTooltip(dynamic_cast<const CISTooltip*>(other));
}

bool CISTooltip::CopyTooltip(const CISTooltip* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  if (!TextLines) TextLines = std::make_unique<CISTextLineList>();
  const bool copied = TextLines->CopyFrom(other->TextLines.get());
  // The component part follows only a successful text copy, so a source without a list leaves this
  // tooltip's component fields as they were.
  if (copied) CISComponent::CopyFrom(other);
  return copied;
}

bool CISTooltip::SetText(const char16_t* text) { return TextLines && TextLines->SetText(text); }

void CISTooltip::MeasureTooltip(int32_t* width, int32_t* height) const {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!TextLines) return;
  // Measured with the font that draws the lines: the text list falls back on
  // the default font when the tooltip has none of its own.
  Font* font = TooltipFont ? TooltipFont.get() : DefaultFont::Get();
  int32_t w = 0, h = 0;
  TextLines->MeasureLines(font, &w, &h);
  // Widened before doubling so that a huge padding cannot overflow. Text of 50 x 16 with padding 4
  // gives 58 x 24.
  const int64_t pad = 2 * int64_t{TooltipPadding};
  if (width) *width = Clamp32(w + pad);
  if (height) *height = Clamp32(h + pad);
}

int32_t CISTooltip::FontHeightForSize(int32_t size) {
  // Truncation is toward zero: size 12 gives -5.33, cut to -5, so the height is -(21 - 5) = -16;
  // size 16 gives -21 and size 0 gives 0. Doubles hold the product for any 32-bit size, and the
  // test below catches results too large to cast, of either sign.
  const double step = std::trunc((static_cast<double>(size) - 16.0) * 4.0 / 3.0);
  const double height = -(21.0 + step);
  if (!(std::fabs(height) < 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(height);
}

bool CISTooltip::RebuildResources(GraphicsDevice* device) {
  if (!device) return false;
  // Drops the colour's top byte and passes alpha 255, so 0x80FF0000 becomes opaque red. The result
  // of CreateImages is ignored because it is false on each refill after the first.
  const auto recolour = [&](CISVisibleRectangle& r, uint32_t argb) {
    const auto red = static_cast<uint8_t>(argb >> 16), green = static_cast<uint8_t>(argb >> 8),
               blue = static_cast<uint8_t>(argb);
    r.CreateImages(device, red, green, blue, 255, red, green, blue, 255);
  };
  recolour(Background, TooltipBackgroundColour);
  recolour(Frame, TooltipFrameColour);
  FontDesc desc;
  desc.height = FontHeightForSize(TooltipFontSize);
  desc.width = 0;
  desc.weight = TooltipBold ? 700 : 400;
  desc.italic = TooltipItalic != 0;
  desc.charset = 1;
  if (TooltipFontName.IsSet()) desc.faceName = std::u16string(TooltipFontName.View());
  // The old font is released only once its replacement exists.
  if (auto font = Font::Create(desc)) {
    ReleaseFont();
    TooltipFont = std::move(font);
  }
  // The list's borrowed pointer would otherwise still refer to the font just released.
  if (TextLines) TextLines->SetFont(TooltipFont.get());
  return true;
}

bool CISTooltip::ApplyStyle(const TooltipStyle* style, GraphicsDevice* device) {
  if (!style) return false;
  // The comparison must run before the assignments below overwrite the old values. Text, text
  // colour and padding are left out of it because no font or image depends on them.
  bool rebuild = !TooltipFontName.IsSet() || !style->TooltipFontName;
  if (!rebuild) {
    rebuild = !SameText(TooltipFontName.Get(), style->TooltipFontName) ||
              TooltipFontSize != style->TooltipFontSize || TooltipBold != style->TooltipBold ||
              TooltipItalic != style->TooltipItalic ||
              TooltipUnderline != style->TooltipUnderline ||
              TooltipStrikeout != style->TooltipStrikeout ||
              TooltipBackgroundColour != style->TooltipBackgroundColour ||
              TooltipFrameColour != style->TooltipFrameColour;
  }
  // The strings may be this tooltip's own: the setters keep them then.
  if (style->TooltipFontName) SetTooltipFontName(style->TooltipFontName);
  if (style->TooltipText) SetTooltipText(style->TooltipText);
  TooltipFlag1 = style->TooltipFlag1;
  TooltipBackgroundColour = style->TooltipBackgroundColour;
  TooltipTextColour = style->TooltipTextColour;
  TooltipBold = style->TooltipBold;
  TooltipItalic = style->TooltipItalic;
  TooltipUnderline = style->TooltipUnderline;
  TooltipStrikeout = style->TooltipStrikeout;
  TooltipFontSize = style->TooltipFontSize;
  TooltipFlag2 = style->TooltipFlag2;
  TooltipFrameColour = style->TooltipFrameColour;
  TooltipValue2 = style->TooltipValue2;
  TooltipPadding = style->TooltipPadding;
  return rebuild ? RebuildResources(device) : true;
}

bool CISTooltip::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  const int64_t x = int64_t{originX} + Bounds.X, y = int64_t{originY} + Bounds.Y;
  // Listeners replace the whole drawing: they get the position and the placed bounds, and neither
  // the box nor the text is drawn here.
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, Clamp32(x), Clamp32(y), Bounds.Width, Bounds.Height, 0);
    return true;
  }
  if (!TextLines) return false;
  // A null font is passed on as it is; the list then uses the default font, the same choice
  // MeasureTooltip makes, so box and text agree.
  TextLines->SetFont(TooltipFont.get());
  const uint32_t c = TooltipTextColour;
  // Unpacks alpha, red, green and blue from the top byte down and scales each to 0..1: 0x80FF0000
  // gives red 1.0 and alpha 128 / 255, about 0.5.
  TextLines->SetColour(
      static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
      static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f);
  int32_t w = 0, h = 0;
  MeasureTooltip(&w, &h);
  const int32_t p = TooltipPadding;
  // The box starts one padding before the text and is two paddings larger. With x = 100, padding 4
  // and text 50 wide it covers 96 to 154, and the text runs from 100 to 150.
  const int32_t boxX = Clamp32(x - p), boxY = Clamp32(y - p);
  bool drawn = false;
  // Submitted back to front: background, frame, text. The |= form evaluates each call even when an
  // earlier one has already drawn or failed.
  drawn |= Background.Fill(sprite, boxX, boxY, w, h);
  // Padding of 0 or less still gives a frame one pixel thick, since DrawLine raises the thickness
  // to 1.
  drawn |= Frame.DrawOutline(sprite, boxX, boxY, w, h, p, CISVisibleLine::kSolid, 2, 2);
  drawn |= TextLines->DrawLines(sprite, Clamp32(x), Clamp32(y), colour);
  return drawn;
}

// ---------------------------------------------------------------------------
// Records

int32_t CISTooltip::GetSavedSize() const {
  return GetNameSavedSize() + GetParametersSavedSize() + 2 * kHeaderSize +
         (TextLines ? TextLines->GetSavedSize() : 0);
}

int32_t CISTooltip::Save(CISFile* file, int32_t offset, void* context,
                         ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, kComponentTooltip, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  // Without a list the callback returns its start position as the end, meaning that nothing was
  // written.
  writer.SaveNested(kTextLinesOffsetAt, kTextLinesSizeAt, [&](int32_t at) {
    return TextLines ? TextLines->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory);
}

bool CISTooltip::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentTooltip))
    return false;
  const int64_t base = offset;
  // The whole fixed header must be in the buffer before the fields at +120 and +124 are read. The
  // checks up to here run before any member changes, so a refused record leaves the tooltip
  // intact.
  if (!buffer.Has(base, kHeaderSize)) return false;
  if (buffer.I32(base + kComponentTypeAt) != kComponentTooltip) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  // Kept aside because LoadObjectFields may replace Name.
  OwnedString name = Name;
  LoadObjectFields(buffer, header);
  if (header.nameSize <= 0) Name = name;  // a record without a name keeps the name held
  const int32_t listOffset = buffer.I32(base + kTextLinesOffsetAt);
  const int32_t listSize = buffer.I32(base + kTextLinesSizeAt);
  if (listSize > 0 && listOffset >= header.headerSize) {
    // Loaded into a fresh list because a list's Load appends to the lines it holds. If loading
    // fails, the present text stays.
    auto lines = std::make_unique<CISTextLineList>();
    if (lines->Load(buffer.Nested(), listOffset, device)) {
      TextLines = std::move(lines);
      TextLines->SetFont(TooltipFont.get());
    }
  }
  LoadComponentBlock(buffer, offset);
  // Set last, so the type holds whatever the block load stored.
  Type = kComponentTooltip;
  return true;
}

bool CISTooltip::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                            int32_t referenceHeight, GraphicsDevice* device) {
  (void)offset;
  (void)referenceWidth;
  (void)referenceHeight;
  (void)device;
  return buffer.valid();
}

}  // namespace kv
