// Text drawn into a sprite batch. A font is made from a face name and pixel
// sizes; the face is found through fontconfig (a face that is not installed
// resolves to the closest installed one), rasterised with FreeType into a
// texture atlas on the CPU, and drawn as one sprite per glyph. Text is UTF-16.
//
//   FontDesc desc;
//   desc.height = 20; desc.weight = 700; desc.faceName = u"Verdana";
//   auto font = Font::Create(desc);
//   font->DrawText(sprites, u"Hello", 10, 10, 0xFFFFFFFF);   // inside Begin/End
//   TextMetrics tm = font->GetTextMetrics();
//   int32_t w = font->MeasureText(u"Hello");
//
// Creating and measuring need no graphics context (any thread, one at a
// time per font); drawing happens on the drawing thread through the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/GfxTypes.h"

namespace kv {

class SpriteBatch;

struct FontDesc {
  // > 0: cell height in pixels (ascent + descent); < 0: character height
  // (the em size) in pixels; 0: a default of 16 pixels.
  int32_t height = 0;
  uint32_t width = 0;     // average character width in pixels; 0: the face's natural width
  uint32_t weight = 400;  // 100..900; 700 and above asks for a bold face
  bool italic = false;
  uint32_t charset = 1;     // accepted and ignored
  std::u16string faceName;  // empty: the system's default sans-serif face
};

// Metrics in pixels of the created size.
struct TextMetrics {
  int32_t height = 0;           // ascent + descent: distance between lines
  int32_t ascent = 0;           // above the baseline
  int32_t descent = 0;          // below the baseline
  int32_t internalLeading = 0;  // height minus the em size
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;  // width of 'x' (or the average advance)
  int32_t maxCharWidth = 0;  // widest advance of the face
  int32_t weight = 0;        // the requested weight
  int32_t overhang = 0;      // extra width of synthesised styles (0: real faces are used)
  bool italic = false;
};

// DrawText format flags (combine with |).
enum TextFormatFlags : uint32_t {
  kTextLeft = 0,
  kTextNoClip = 0x100,    // text is never clipped anyway
  kTextCalcRect = 0x400,  // measure only: rect.right/bottom are set, nothing is drawn
};

class Font {
 public:
  // Null (+ *error) when fontconfig finds no face at all or FreeType cannot
  // open it.
  static std::unique_ptr<Font> Create(const FontDesc& desc, std::string* error = nullptr);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Draws `count` UTF-16 units of `text` (-1: up to the terminating 0) with
  // the top-left of the first line at (rect.left, rect.top); '\n' starts a
  // new line one metrics height lower. Colour 0xAARRGGBB. The sprite batch
  // must be begun. Returns the height of the drawn text in pixels (0 on
  // failure or for empty text). With kTextCalcRect nothing is drawn and
  // `rect` gets the text's extent (no batch needed).
  int32_t DrawText(SpriteBatch* sprite, const char16_t* text, int32_t count, Rect* rect,
                   uint32_t format, uint32_t colour);
  // Convenience form: draws at (x, y), no clipping.
  int32_t DrawText(SpriteBatch& sprite, std::u16string_view text, int32_t x, int32_t y,
                   uint32_t colour);

  TextMetrics GetTextMetrics() const;
  // Advance width in pixels of the widest line of `text`.
  int32_t MeasureText(std::u16string_view text);

  const std::string& FamilyName() const;  // the family actually used (UTF-8)
  const std::string& FilePath() const;    // the font file actually used

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
