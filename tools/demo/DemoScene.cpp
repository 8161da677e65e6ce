#include "tools/demo/DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::demo {
namespace {

// Which way the picture's columns run against the bearings drawn on it, and
// the column the view looks at with pan 0 (a share of the width). Bearings
// grow to the right, as on a compass; the viewer's pan grows to the left, so
// the view at pan p shows bearing -p.
constexpr double kPanDirection = 1.0;
constexpr double kPanZeroAt = 0.25;

// A 5 x 7 bitmap font of the few characters the picture needs.
struct FontGlyph {
  char c;
  const char* rows[7];
};
constexpr FontGlyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

const FontGlyph* FindGlyph(char c) {
  for (const FontGlyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

constexpr uint32_t kGridLine = 0x566676;
constexpr uint32_t kQuarterLine = 0x8C9AA8;
constexpr uint32_t kHorizon = 0xF0F0E8;
constexpr uint32_t kLabel = 0xE8E8E8;

// A B, G, R, A canvas addressed in picture pixels, columns wrapping around.
class Canvas {
 public:
  Canvas(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height)
      : bits_(bgra), pitch_(pitch), width_(width), height_(height) {}

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  void Put(int32_t x, int32_t y, uint32_t rgb) {
    if (y < 0 || y >= height_) return;
    x %= width_;
    if (x < 0) x += width_;
    uint8_t* p = bits_ + static_cast<ptrdiff_t>(y) * pitch_ + static_cast<ptrdiff_t>(x) * 4;
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
    p[3] = 0xFF;
  }
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb) {
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) Put(i, j, rgb);
  }
  // Text centred on (cx, cy), each font pixel a scale x scale block.
  void Text(std::string_view text, int32_t cx, int32_t cy, int32_t scale, uint32_t rgb) {
    const int32_t advance = 6 * scale;
    const int32_t w = static_cast<int32_t>(text.size()) * advance - scale;
    int32_t x = cx - w / 2;
    const int32_t y = cy - 7 * scale / 2;
    for (char c : text) {
      if (const FontGlyph* g = FindGlyph(c))
        for (int32_t r = 0; r < 7; ++r)
          for (int32_t col = 0; col < 5; ++col)
            if (g->rows[r][col] == '#') Fill(x + col * scale, y + r * scale, scale, scale, rgb);
      x += advance;
    }
  }

 private:
  uint8_t* bits_;
  int32_t pitch_;
  int32_t width_, height_;
};

double PixelsPerDegree(int32_t width) { return width / 360.0; }

// Everything that does not move: sky and ground, the grid, the horizon, the
// labels and the compass points.
void PaintBackground(Canvas& c, const PanoramaColours& colours) {
  const int32_t w = c.Width(), h = c.Height();
  const double ppd = PixelsPerDegree(w);
  const int32_t line = std::max(1, w / 1024);
  c.Fill(0, 0, w, h / 2, colours.sky);
  c.Fill(0, h / 2, w, h - h / 2, colours.ground);
  for (int32_t deg = 0; deg < 360; deg += 15) {
    const int32_t x = ColumnForPan(deg, w);
    c.Fill(x - line / 2, 0, line, h, deg % 90 == 0 ? kQuarterLine : kGridLine);
  }
  for (int32_t deg = -75; deg <= 75; deg += 15) {
    if (deg == 0) continue;
    const int32_t y = RowForTilt(deg, h);
    c.Fill(0, y - line / 2, w, line, kGridLine);
  }
  c.Fill(0, h / 2 - line, w, 2 * line + 1, kHorizon);

  const int32_t small = std::max(1, h / 240);
  for (int32_t deg = 0; deg < 360; deg += 30) {
    if (deg % 90 != 0)
      c.Text(std::to_string(deg), ColumnForPan(deg, w), RowForTilt(4.0, h), small, kLabel);
  }
  for (int32_t deg = -60; deg <= 60; deg += 30) {
    if (deg == 0) continue;
    for (int32_t pan = 45; pan < 360; pan += 90)
      c.Text(std::to_string(deg), ColumnForPan(pan, w), RowForTilt(deg + 3.0, h), small, kLabel);
  }

  static constexpr const char* kNames[4] = {"N", "E", "S", "W"};
  const int32_t half = static_cast<int32_t>(std::lround(kPatchHalfAngle * ppd));
  const int32_t big = std::max(1, static_cast<int32_t>(22.0 * ppd / 7.0));
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t x = ColumnForPan(90.0 * k, w), y = RowForTilt(0.0, h);
    c.Fill(x - half, y - half, 2 * half + 1, 2 * half + 1, kCompassColours[k]);
    c.Text(kNames[k], x, RowForTilt(kPatchHalfAngle + 16.0, h), big, kLabel);
  }
}

// The moving parts of frame n: the four markers and the seconds counter.
void PaintMoving(Canvas& c, int32_t frame, int32_t fps) {
  const int32_t w = c.Width(), h = c.Height();
  const double ppd = PixelsPerDegree(w);
  const double t = static_cast<double>(frame) / fps;
  const double radius = 3.0 * ppd;
  const int32_t r = static_cast<int32_t>(std::ceil(radius));
  const int32_t y = RowForTilt(kMarkerTilt, h);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t x = ColumnForPan(std::fmod(360.0 * t / kMarkerPeriod + 90.0 * k, 360.0), w);
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= radius * radius) c.Put(x + dx, y + dy, kMarkerColour);
  }
  const std::string counter = std::to_string(static_cast<int32_t>(t)) + "s";
  const int32_t scale = std::max(1, h / 160);
  for (int32_t k = 0; k < 4; ++k)
    c.Text(counter, ColumnForPan(90.0 * k, w), RowForTilt(-34.0, h), scale, kLabel);
}

}  // namespace

int32_t ColumnForPan(double pan, int32_t width) {
  double u = kPanZeroAt + kPanDirection * pan / 360.0;
  u -= std::floor(u);
  return std::min(width - 1, static_cast<int32_t>(u * width));
}

int32_t RowForTilt(double tilt, int32_t height) {
  const double v = 0.5 - tilt / 180.0;
  return std::clamp(static_cast<int32_t>(v * height), 0, height - 1);
}

void PaintPanoramaStill(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                        const PanoramaColours& colours) {
  Canvas canvas(bgra, pitch, width, height);
  PaintBackground(canvas, colours);
}

void PaintPanoramaMoving(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height, int32_t frame,
                         int32_t fps) {
  Canvas canvas(bgra, pitch, width, height);
  PaintMoving(canvas, frame, fps);
}

}  // namespace kv::demo
