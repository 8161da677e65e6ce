#include "app/ViewOverlays.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/PlayerKeys.h"
#include "controls/DefaultFont.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/Texture.h"
#include "platform/sys/Utf.h"

namespace kv {

namespace {

constexpr int32_t kMargin = 8;  // from the view's edges
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr uint32_t kShadowColour = 0xC0000000;
constexpr uint32_t kBackdropColour = 0xA0000000;  // dark, the picture still shows through

std::u16string Line(const char* label, const std::string& value) {
  return Utf8ToUtf16(std::string(label) + "\t" + value + "\n");
}

std::string Format(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

struct OverlayLine {
  std::u16string_view first, second;  // second: empty without a tab
};

}  // namespace

std::u16string InformationText(const VideoInformation& info) {
  if (info.file.empty()) return u"No video";
  std::u16string text = Line("File", info.file);
  std::string picture = Format("%d x %d", info.width, info.height);
  if (info.frameRate > 0) picture += Format(", %.4g fps", info.frameRate);
  text += Line("Picture", picture);
  if (!info.decoder.empty())
    text += Line("Decoder", info.decoder + (info.onGpu ? " on the GPU" : " on the CPU"));
  text += Line("Frames", Format("%" PRId64 " shown, %" PRId64 " dropped, %" PRId64 " skipped",
                                info.shown, info.dropped, info.skipped));
  text += Line("A/V offset", info.sound ? Format("%+.0f ms", info.offsetMs) : "no sound");
  if (info.hasView) {
    std::string view =
        Format("heading %.0f, tilt %.0f, fov %.0f", info.heading, info.tilt, info.fov);
    if (info.mode != ViewMode::Normal) {
      std::string name = ViewModeName(info.mode);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      view += ", " + name;
    }
    text += Line("View", view);
  }
  text.pop_back();  // the last line's end
  return text;
}

std::u16string KeysText() {
  std::u16string text;
  std::u16string_view word;
  std::string names, what;
  auto flush = [&] {
    if (!names.empty()) text += Utf8ToUtf16(names + "\t" + what + "\n");
    names.clear();
  };
  for (const PlayerKey& key : PlayerKeys()) {
    if (key.word != word) {
      flush();
      word = key.word;
      what = key.what;
    }
    names += (names.empty() ? "" : ", ") + std::string(key.name);
  }
  flush();
  if (!text.empty()) text.pop_back();
  return text;
}

namespace {

std::vector<OverlayLine> SplitLines(std::u16string_view text) {
  std::vector<OverlayLine> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(u'\n', start), text.size());
    const std::u16string_view line = text.substr(start, end - start);
    const size_t tab = line.find(u'\t');
    lines.push_back(tab == std::u16string_view::npos
                        ? OverlayLine{line, {}}
                        : OverlayLine{line.substr(0, tab), line.substr(tab + 1)});
    start = end + 1;
  }
  return lines;
}

// The layout in one type: blocks of lines side by side.
OverlayLayout LayOutInType(const Rect& view, const std::vector<OverlayLine>& lines, int32_t type,
                           const OverlayMeasure& measure) {
  OverlayLayout layout;
  layout.typeHeight = type;
  const int32_t lineHeight = std::max(1, type);
  const int32_t columnGap = std::max(6, type * 3 / 5);
  const int32_t blockGap = std::max(10, type);
  const int32_t roomHeight = view.bottom - view.top - 2 * kMargin;
  const size_t fitting = static_cast<size_t>(std::max(1, roomHeight / lineHeight));
  const size_t blocks = (lines.size() + fitting - 1) / fitting;
  const size_t perBlock = (lines.size() + blocks - 1) / blocks;  // shared evenly
  bool fits = static_cast<int32_t>(std::min(perBlock, lines.size())) * lineHeight <= roomHeight;
  int32_t x = view.left + kMargin;
  for (size_t first = 0; first < lines.size(); first += perBlock) {
    const size_t last = std::min(lines.size(), first + perBlock);
    int32_t firstWidth = 0;
    for (size_t i = first; i < last; ++i)
      if (!lines[i].second.empty())
        firstWidth = std::max(firstWidth, measure(type, lines[i].first));
    int32_t blockWidth = 0;
    int32_t y = view.top + kMargin;
    for (size_t i = first; i < last; ++i, y += lineHeight) {
      int32_t width = measure(type, lines[i].first);
      layout.texts.push_back({lines[i].first, x, y, width});
      if (!lines[i].second.empty()) {
        const int32_t second = measure(type, lines[i].second);
        layout.texts.push_back({lines[i].second, x + firstWidth + columnGap, y, second});
        width = firstWidth + columnGap + second;
      }
      blockWidth = std::max(blockWidth, width);
    }
    const int32_t pad = kMargin / 2;
    layout.backdrops.push_back(
        {std::max(view.left, x - pad), std::max(view.top, view.top + kMargin - pad),
         std::min(view.right, x + blockWidth + pad), std::min(view.bottom, y + pad)});
    if (x + blockWidth > view.right - kMargin) fits = false;
    x += blockWidth + blockGap;
  }
  layout.fits = fits;
  return layout;
}

// The overlay's font of a type height: the default font at its own height,
// else a bold face of the same family made once.
Font* OverlayFont(int32_t type) {
  Font* base = DefaultFont::Get();
  if (base == nullptr) return nullptr;
  if (type >= base->GetTextMetrics().height) return base;
  static std::vector<std::pair<int32_t, std::unique_ptr<Font>>> made;
  for (const auto& [height, font] : made)
    if (height == type) return font.get();
  FontDesc desc;
  desc.height = type;
  desc.weight = 700;
  desc.faceName = Utf8ToUtf16(base->FamilyName());
  std::unique_ptr<Font> font = Font::Create(desc);
  if (!font) return base;
  made.emplace_back(type, std::move(font));
  return made.back().second.get();
}

}  // namespace

OverlayLayout LayOutViewOverlay(const Rect& view, std::u16string_view text,
                                const OverlayMeasure& measure) {
  if (text.empty() || view.right <= view.left || view.bottom <= view.top) return {};
  const std::vector<OverlayLine> lines = SplitLines(text);
  OverlayLayout layout;
  for (const int32_t type : kOverlayTypeHeights) {
    layout = LayOutInType(view, lines, type, measure);
    if (layout.fits) break;
  }
  return layout;
}

OverlayLayout LayOutViewOverlay(const Rect& view, std::u16string_view text) {
  if (DefaultFont::Get() == nullptr) return {};
  return LayOutViewOverlay(view, text, [](int32_t type, std::u16string_view s) {
    Font* font = OverlayFont(type);
    return font != nullptr ? font->MeasureText(s) : 0;
  });
}

void DrawOverlayBackdrop(SpriteBatch& sprite, const Rect& rect) {
  FillViewRect(sprite, rect, kBackdropColour);
}

void FillViewRect(SpriteBatch& sprite, const Rect& rect, uint32_t argb) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // One white texel stretched over the box and tinted; it lives until the
  // batch has drawn it.
  std::unique_ptr<Texture> texel = Texture::Create(1, 1);
  LockedRect locked;
  if (!texel || !texel->Lock(locked)) return;
  std::memset(locked.bits, 0xFF, 4);
  texel->Unlock();
  const Matrix saved = sprite.GetTransform();
  sprite.SetTransform(
      MatrixScaling(static_cast<float>(rect.right - rect.left),
                    static_cast<float>(rect.bottom - rect.top), 1.0f) *
      MatrixTranslation(static_cast<float>(rect.left), static_cast<float>(rect.top), 0.0f) * saved);
  sprite.Draw(texel.get(), nullptr, argb);
  sprite.SetTransform(saved);
  sprite.Flush();
}

void DrawViewOverlay(SpriteBatch& sprite, const Rect& view, std::u16string_view text) {
  const OverlayLayout layout = LayOutViewOverlay(view, text);
  Font* font = OverlayFont(layout.typeHeight);
  if (font == nullptr || layout.texts.empty()) return;
  for (const Rect& box : layout.backdrops) DrawOverlayBackdrop(sprite, box);
  for (const OverlayText& t : layout.texts) {
    font->DrawText(sprite, t.text, t.x + 1, t.y + 1, kShadowColour);
    font->DrawText(sprite, t.text, t.x, t.y, kTextColour);
  }
}

}  // namespace kv
