#include "platform/gfx/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/Texture.h"
#include "platform/sys/Sanitizers.h"
#include "platform/sys/Utf.h"

namespace kv {
namespace {

constexpr int32_t kAtlasSide = 1024;
constexpr int32_t kMaxPixelSize = 1024;

std::mutex gFontconfigMutex;  // fontconfig's default configuration is shared

// Next code point of UTF-16 text; lone surrogates become U+FFFD.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  char32_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
      ++i;
    } else {
      c = 0xFFFD;
    }
  } else if (c >= 0xDC00 && c <= 0xDFFF) {
    c = 0xFFFD;
  }
  return c;
}

struct Glyph {
  int32_t page = -1;  // atlas page; -1: nothing to draw (space)
  Rect rect;          // in the page
  int32_t left = 0;   // bitmap offset from the pen
  int32_t top = 0;    // bitmap top above the baseline
  int32_t advance = 0;
};

}  // namespace

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string family;
  std::string path;
  TextMetrics metrics;
  bool emboldenedSynthetic = false;
  std::unordered_map<char32_t, Glyph> glyphs;
  std::vector<std::unique_ptr<Texture>> pages;
  int32_t penX = 0, penY = 0, rowHeight = 0;  // packing position in the last page

  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  const Glyph& GetGlyph(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      const FT_Bitmap& bm = slot->bitmap;
      const int32_t w = static_cast<int32_t>(bm.width), h = static_cast<int32_t>(bm.rows);
      if (w > 0 && h > 0 && w + 2 <= kAtlasSide && h + 2 <= kAtlasSide &&
          bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        Place(g, w, h);
        if (g.page >= 0) {
          Texture& page = *pages[static_cast<size_t>(g.page)];
          LockedRect lr;
          if (page.Lock(lr)) {
            for (int32_t y = 0; y < h; ++y) {
              const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
              uint8_t* dst = static_cast<uint8_t*>(lr.bits) +
                             static_cast<size_t>(g.rect.top + y) * static_cast<size_t>(lr.pitch) +
                             static_cast<size_t>(g.rect.left) * 4u;
              for (int32_t x = 0; x < w; ++x) {
                dst[x * 4 + 0] = 255;
                dst[x * 4 + 1] = 255;
                dst[x * 4 + 2] = 255;
                dst[x * 4 + 3] = src[x];
              }
            }
            page.Unlock();
          } else {
            g.page = -1;
          }
        }
      }
    }
    return glyphs.emplace(c, g).first->second;
  }

  // Shelf packing with one texel of space around each glyph.
  void Place(Glyph& g, int32_t w, int32_t h) {
    if (pages.empty() || penX + w + 1 > kAtlasSide) {
      penX = 1;
      penY += rowHeight + 1;
      rowHeight = 0;
    }
    if (pages.empty() || penY + h + 1 > kAtlasSide) {
      auto page = Texture::Create(kAtlasSide, kAtlasSide);
      if (!page) return;
      pages.push_back(std::move(page));
      penX = 1;
      penY = 1;
      rowHeight = 0;
    }
    g.page = static_cast<int32_t>(pages.size()) - 1;
    g.rect = {penX, penY, penX + w, penY + h};
    penX += w + 1;
    rowHeight = std::max(rowHeight, h);
  }

  int32_t LineWidth(std::u16string_view line) {
    int32_t width = 0;
    for (size_t i = 0; i < line.size();) width += GetGlyph(NextCodePoint(line, i)).advance;
    return width;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::Create(const FontDesc& desc, std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
  };
  if (desc.height < -kMaxPixelSize || desc.height > kMaxPixelSize ||
      desc.width > static_cast<uint32_t>(kMaxPixelSize))
    return fail("font: size out of range");
  const std::string faceName =
      desc.faceName.empty() ? std::string("sans-serif") : Utf16ToUtf8(desc.faceName);
  std::string file, family;
  int index = 0;
  {
    std::lock_guard<std::mutex> guard(gFontconfigMutex);
    if (!FcInit()) return fail("font: fontconfig cannot be initialised");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
    const uint32_t weight = std::clamp<uint32_t>(desc.weight == 0 ? 400 : desc.weight, 1, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(static_cast<int>(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, desc.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return fail("font: fontconfig finds no face for \"" + faceName + "\"");
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value != nullptr)
      file = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value != nullptr)
      family = reinterpret_cast<const char*>(value);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
  }
  if (file.empty()) return fail("font: fontconfig returned no file for \"" + faceName + "\"");

  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return fail("font: FreeType cannot be initialised");
  if (FT_New_Face(impl->library, file.c_str(), index, &impl->face) != 0)
    return fail("font: FreeType cannot open " + file);
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face)) return fail("font: " + file + " is not scalable");
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  impl->family = family;
  impl->path = file;

  // Cell height (ascent + descent) comes from the face's OS/2 win metrics
  // where it has them, else from its typographic ones.
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
  double ascentUnits = face->ascender, descentUnits = -face->descender;
  double avgUnits = 0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
    avgUnits = os2->xAvgCharWidth;
  }
  if (ascentUnits + descentUnits <= 0) {
    ascentUnits = upem * 0.8;
    descentUnits = upem * 0.2;
  }
  double emPixels = 16.0;
  if (desc.height > 0) {
    emPixels = desc.height * upem / (ascentUnits + descentUnits);
  } else if (desc.height < 0) {
    emPixels = -desc.height;
  }
  emPixels = std::max(emPixels, 1.0);
  double xEmPixels = emPixels;
  if (desc.width > 0 && avgUnits > 0) xEmPixels = desc.width * upem / avgUnits;
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(xEmPixels * 64.0)),
                       static_cast<FT_F26Dot6>(std::lround(emPixels * 64.0)), 72, 72) != 0)
    return fail("font: FreeType cannot set the size");

  TextMetrics& tm = impl->metrics;
  tm.ascent = static_cast<int32_t>(std::lround(ascentUnits * emPixels / upem));
  tm.descent = static_cast<int32_t>(std::lround(descentUnits * emPixels / upem));
  if (desc.height > 0) tm.descent = desc.height - tm.ascent;  // the cell is exactly as asked
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = std::max(0, tm.height - static_cast<int32_t>(std::lround(emPixels)));
  tm.externalLeading = 0;
  tm.weight = static_cast<int32_t>(desc.weight == 0 ? 400 : desc.weight);
  tm.italic = desc.italic;
  tm.overhang = 0;
  tm.maxCharWidth = static_cast<int32_t>(std::lround(face->max_advance_width * xEmPixels / upem));
  if (avgUnits > 0) {
    tm.aveCharWidth = static_cast<int32_t>(std::lround(avgUnits * xEmPixels / upem));
  } else {
    tm.aveCharWidth = impl->GetGlyph(U'x').advance;
  }
  if (tm.aveCharWidth <= 0) tm.aveCharWidth = std::max(1, tm.maxCharWidth / 2);
  if (tm.maxCharWidth < tm.aveCharWidth) tm.maxCharWidth = tm.aveCharWidth;
  for (char32_t c = 32; c < 127; ++c) impl->GetGlyph(c);  // the common glyphs up front
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

int32_t Font::DrawText(SpriteBatch* sprite, const char16_t* text, int32_t count, Rect* rect,
                       uint32_t format, uint32_t colour) {
  if (text == nullptr || rect == nullptr) return 0;
  size_t length = 0;
  if (count < 0) {
    while (text[length] != 0) ++length;
  } else {
    length = static_cast<size_t>(count);
  }
  if (length == 0) return 0;
  const std::u16string_view all(text, length);
  const bool measureOnly = (format & kTextCalcRect) != 0;
  if (!measureOnly && (sprite == nullptr || !sprite->IsBegun())) return 0;
  const TextMetrics& tm = impl_->metrics;
  int32_t lines = 0, widest = 0;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string_view::npos) end = all.size();
    std::u16string_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (measureOnly) {
      widest = std::max(widest, impl_->LineWidth(line));
    } else {
      int32_t pen = rect->left;
      const int32_t baseline = rect->top + lines * tm.height + tm.ascent;
      for (size_t i = 0; i < line.size();) {
        const Glyph& g = impl_->GetGlyph(NextCodePoint(line, i));
        if (g.page >= 0) {
          const Vector3 position{static_cast<float>(pen + g.left),
                                 static_cast<float>(baseline - g.top), 0.0f};
          sprite->Draw(impl_->pages[static_cast<size_t>(g.page)].get(), &g.rect, nullptr, &position,
                       colour);
        }
        pen += g.advance;
      }
    }
    ++lines;
    if (end == all.size()) break;
    start = end + 1;
  }
  if (measureOnly) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + lines * tm.height;
  }
  return lines * tm.height;
}

int32_t Font::DrawText(SpriteBatch& sprite, std::u16string_view text, int32_t x, int32_t y,
                       uint32_t colour) {
  Rect rect{x, y, 0, 0};
  if (text.size() > static_cast<size_t>(INT32_MAX)) return 0;
  return DrawText(&sprite, text.data(), static_cast<int32_t>(text.size()), &rect, kTextNoClip,
                  colour);
}

TextMetrics Font::GetTextMetrics() const { return impl_->metrics; }

int32_t Font::MeasureText(std::u16string_view text) {
  int32_t widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    widest = std::max(widest, impl_->LineWidth(text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + 1;
  }
  return widest;
}

const std::string& Font::FamilyName() const { return impl_->family; }
const std::string& Font::FilePath() const { return impl_->path; }

}  // namespace kv

// fontconfig loses a few bytes while it parses its configuration files (in
// the library, on first use); every program that draws text would otherwise
// fail the leak check for it.
#if defined(KV_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
