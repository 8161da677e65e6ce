#include "app/ViewOverlays.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "app/PlayerKeys.h"
#include "controls/DefaultFont.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/Utf.h"

namespace kv {

namespace {

constexpr int32_t kMargin = 8;      // from the view's edges
constexpr int32_t kColumnGap = 12;  // between a line's two columns
constexpr int32_t kBlockGap = 24;   // between blocks of lines
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr uint32_t kShadowColour = 0xC0000000;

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

void DrawViewOverlay(SpriteBatch& sprite, const Rect& view, std::u16string_view text) {
  Font* font = DefaultFont::Get();
  if (font == nullptr || text.empty() || view.right <= view.left || view.bottom <= view.top) return;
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
  const int32_t lineHeight = std::max(1, font->GetTextMetrics().height);
  const size_t perBlock =
      static_cast<size_t>(std::max(1, (view.bottom - view.top - 2 * kMargin) / lineHeight));
  auto draw = [&](std::u16string_view s, int32_t x, int32_t y) {
    font->DrawText(sprite, s, x + 1, y + 1, kShadowColour);
    font->DrawText(sprite, s, x, y, kTextColour);
  };
  int32_t x = view.left + kMargin;
  for (size_t first = 0; first < lines.size() && x < view.right; first += perBlock) {
    const size_t last = std::min(lines.size(), first + perBlock);
    int32_t firstWidth = 0;
    for (size_t i = first; i < last; ++i)
      if (!lines[i].second.empty())
        firstWidth = std::max(firstWidth, font->MeasureText(lines[i].first));
    int32_t blockWidth = 0;
    int32_t y = view.top + kMargin;
    for (size_t i = first; i < last; ++i, y += lineHeight) {
      draw(lines[i].first, x, y);
      int32_t width = font->MeasureText(lines[i].first);
      if (!lines[i].second.empty()) {
        draw(lines[i].second, x + firstWidth + kColumnGap, y);
        width = firstWidth + kColumnGap + font->MeasureText(lines[i].second);
      }
      blockWidth = std::max(blockWidth, width);
    }
    x += blockWidth + kBlockGap;
  }
}

}  // namespace kv
