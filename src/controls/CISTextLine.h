// CISTextLine (component type 14): one line of UTF-16 text drawn in one
// colour with a font, its top-left corner at the component's position. No
// alignment, wrapping or clipping: the text starts at (originX + X,
// originY + Y) whatever the component's width and height. Without a font of
// its own the line draws with DefaultFont.
//
// Colour: four floats (red, green, blue, alpha), stored unchanged; each
// becomes a byte when drawing (>= 1: 255, <= 0: 0, else trunc(c x 255 +
// 0.5)). Default opaque white. Neither the font nor the colour is saved: a
// loaded line has no font and is white.
//
// Measuring is an estimate from the font's metrics, not a layout:
// width = (average character width + overhang) x (characters + 3),
// height = the font's line height.
//
// Record: type 1, kind 14, 128-byte header; +120 text size in bytes with its
// terminator (0: none), +124 text offset; then the name, the text and the
// parameter list.
#pragma once

#include <cstdint>
#include <memory>

#include "components/CISComponent.h"
#include "model/OwnedString.h"

namespace kv {

class Font;

// 0xAARRGGBB from four components 0..1 (outside: clamped to 0 or 255).
uint32_t ColourToArgb(float red, float green, float blue, float alpha);

// Draws a terminated text with its top-left at (x, y), unclipped; true when
// the font reports a drawn height. False for a null font or text.
bool DrawTextAt(Font* font, SpriteBatch* sprite, const char16_t* text, int64_t x, int64_t y,
                uint32_t colour);

struct TextColour {
  float Red = 1.0f, Green = 1.0f, Blue = 1.0f, Alpha = 1.0f;
  uint32_t Argb() const { return ColourToArgb(Red, Green, Blue, Alpha); }
};

class CISTextLine : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 128;
  enum Field : int32_t {
    kTextSizeAt = 120,
    kTextOffsetAt = 124,
  };

  explicit CISTextLine(CISComponent* parent = nullptr);
  ~CISTextLine() override;

  // --- CISObject / CISComponent ---
  int32_t GetSavedSize() const override;  // name + parameters + 256 + text
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 14 and a block type of 14; else false and nothing changed.
  // A record without a name keeps the name held.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ReleaseAll() override;  // component release, then the text
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyTextLine
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // False when hidden, without text or without any font; fires kind 12
  // instead when render listeners exist (true). The colour argument is not
  // used: the line's own colour is. True when the font drew the text.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;

  // --- text line ---
  // False for null, self or another type. The text (a line without text
  // makes the copy textless), font and colour, then the component part.
  virtual bool CopyTextLine(const CISTextLine* other);
  virtual bool SetText(const char16_t* text);                     // null: false; stores a copy
  virtual const char16_t* GetText() const { return Text.Get(); }  // may be null
  // Both outputs 0 first; with text and a font: the estimate above.
  virtual void MeasureText(Font* font, int32_t* width, int32_t* height) const;
  virtual Font* GetFont() const { return TextFont; }
  virtual void SetFont(Font* font) { TextFont = font; }  // lent, not owned
  virtual TextColour GetColour() const { return Colour; }
  virtual void SetColour(float red, float green, float blue, float alpha) {
    Colour = {red, green, blue, alpha};
  }
  virtual int32_t GetLength() const { return static_cast<int32_t>(Text.View().size()); }
  virtual char16_t GetCharAt(int32_t index) const;  // 0 out of range
  // Into the text at index when 0 <= index < length; else an empty string.
  virtual const char16_t* GetCharPointer(int32_t index) const;
  virtual void ClearText() { Text.Clear(); }

 private:
  OwnedString Text;
  Font* TextFont = nullptr;  // lent; null: DefaultFont
  TextColour Colour;
};

}  // namespace kv
