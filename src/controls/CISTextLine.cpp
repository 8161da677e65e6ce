/*
 * Holds one text with a lent font and a colour, and draws, measures, copies and stores it. Render
 * adds the component's position to the origin in 64 bits and hands the sum to DrawTextAt, which
 * narrows it for the font. Render listeners take the place of the line's own drawing. Load checks
 * the whole record before it changes a field, so a refused record leaves the line as it was.
 */
#include "controls/CISTextLine.h"

#include <algorithm>
#include <limits>

#include "controls/DefaultFont.h"
#include "model/RecordFormat.h"
#include "platform/gfx/Font.h"

namespace kv {

namespace {

// The comparisons come before the cast because converting NaN or an out-of-range float to an
// integer is undefined. An input of 0.5 gives 127.5 + 0.5 = 128.
uint32_t Byte(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;  // NaN too
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

// Saturates instead of wrapping, so a position past the 32-bit limit stays at that edge and does
// not reappear on the opposite side.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

uint32_t ColourToArgb(float red, float green, float blue, float alpha) {
  // Alpha takes the top byte: opaque red (1, 0, 0, 1) becomes 0xFFFF0000.
  return Byte(alpha) << 24 | Byte(red) << 16 | Byte(green) << 8 | Byte(blue);
}

bool DrawTextAt(Font* font, SpriteBatch* sprite, const char16_t* text, int64_t x, int64_t y,
                uint32_t colour) {
  if (!font || !text) return false;
  // The rectangle has no size; with kTextNoClip only its corner matters. The length of -1 makes
  // the font read up to the terminator.
  Rect rect{Clamp32(x), Clamp32(y), 0, 0};
  return font->DrawText(sprite, text, -1, &rect, kTextNoClip, colour) != 0;
}

CISTextLine::CISTextLine(CISComponent* parent) : CISComponent(parent) { Type = kComponentTextLine; }

CISTextLine::~CISTextLine() = default;

void CISTextLine::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  // Set again after the base reset, so the line keeps its own type whatever the base stores.
  Type = kComponentTextLine;
  Text.Clear();
  TextFont = nullptr;
  Colour = {};
}

void CISTextLine::ReleaseAll() {
  CISComponent::ReleaseAll();
  ClearText();
}

std::unique_ptr<CISComponent> CISTextLine::CreateInstance() const {
  return std::make_unique<CISTextLine>();
}

bool CISTextLine::CopyFrom(const CISComponent* other) {
  return CopyTextLine(dynamic_cast<const CISTextLine*>(other));
}

bool CISTextLine::CopyTextLine(const CISTextLine* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  // The text goes first because setting it can fail; font and colour are still untouched when it
  // does.
  if (other->GetText()) {
    if (!SetText(other->GetText())) return false;
  } else {
    ClearText();
  }
  // Only the pointer is copied, so both lines use the same lent font, which must outlive them
  // both.
  TextFont = other->TextFont;
  Colour = other->Colour;
  return CISComponent::CopyFrom(other);
}

bool CISTextLine::SetText(const char16_t* text) { return Text.Set(text); }

void CISTextLine::MeasureText(Font* font, int32_t* width, int32_t* height) const {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!Text.IsSet() || !font || (!width && !height)) return;
  const TextMetrics tm = font->GetTextMetrics();
  // With an average width of 7, an overhang of 1 and 10 characters, the estimate is 8 x 13 = 104.
  // The product is formed in 64 bits and then clamped.
  const int64_t w = (int64_t{tm.aveCharWidth} + tm.overhang) * (int64_t{GetLength()} + 3);
  if (width) *width = Clamp32(w);
  if (height) *height = tm.height;
}

char16_t CISTextLine::GetCharAt(int32_t index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return Text.View()[static_cast<size_t>(index)];
}

const char16_t* CISTextLine::GetCharPointer(int32_t index) const {
  if (index < 0 || index >= GetLength()) return u"";
  // Points into the line's own storage, so it must not be kept across a change of the text.
  return Text.Get() + index;
}

bool CISTextLine::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  (void)colour;  // the line's own colour is used
  if (Hidden == 1) return false;
  const int64_t x = int64_t{originX} + Bounds.X, y = int64_t{originY} + Bounds.Y;
  // Tested before font and text, so listeners are called even for a line that has neither.
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, Clamp32(x), Clamp32(y), Bounds.Width, Bounds.Height, 0);
    return true;
  }
  Font* font = TextFont ? TextFont : DefaultFont::Get();
  if (!font || !Text.IsSet()) return false;
  return DrawTextAt(font, sprite, Text.Get(), x, y, Colour.Argb());
}

// ---------------------------------------------------------------------------
// Records

int32_t CISTextLine::GetSavedSize() const {
  return GetNameSavedSize() + GetParametersSavedSize() + 2 * kHeaderSize + Text.SavedSize();
}

int32_t CISTextLine::Save(CISFile* file, int32_t offset, void* context,
                          ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, kComponentTextLine, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.AddString(kTextSizeAt, kTextOffsetAt, Text);
  SaveParameters(writer, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory);
}

bool CISTextLine::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  (void)device;
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentTextLine))
    return false;
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  if (buffer.I32(base + kComponentTypeAt) != kComponentTextLine) return false;
  // The size only tells whether a text is stored; its length comes from the terminator. A size
  // above 0 with an unreadable text refuses the record.
  const int32_t textSize = buffer.I32(base + kTextSizeAt);
  std::optional<std::u16string> text;
  if (textSize > 0) {
    text = buffer.ReadTerminatedString(buffer.I32(base + kTextOffsetAt));
    if (!text) return false;
  }
  // The string read here is thrown away. The test makes an unreadable name fail before any field
  // has changed.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  OwnedString name = Name;
  LoadObjectFields(buffer, header);
  if (header.nameSize <= 0) Name = name;  // a record without a name keeps the name held
  ClearText();
  if (text) Text.Set(std::move(*text));
  LoadComponentBlock(buffer, offset);
  // Set after the component block is loaded, so nothing in the block can leave the line with
  // another type.
  Type = kComponentTextLine;
  return true;
}

}  // namespace kv
