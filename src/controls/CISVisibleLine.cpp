/*
 * Draws a line by stretching single-colour images over rectangles computed in 64-bit arithmetic.
 * CreateImages must have run with a device first, since DrawLine refuses to work without a valid
 * dash image. DrawLine reduces the end points to a start, a length and a fixed coordinate, and
 * Piece maps these back to x and y for either direction.
 */
#include "controls/CISVisibleLine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kv {

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool FillImage(CISImage& image, GraphicsDevice* device, uint8_t r, uint8_t g, uint8_t b,
               uint8_t a) {
  image.SetDevice(device);
  if (!image.CreateBlank(CISVisibleLine::kImageWidth, CISVisibleLine::kImageHeight)) return false;
  return image.Fill(r, g, b, a);
}

}  // namespace

bool CISVisibleLine::CreateImages(GraphicsDevice* device, uint8_t red1, uint8_t green1,
                                  uint8_t blue1, uint8_t alpha1, uint8_t red2, uint8_t green2,
                                  uint8_t blue2, uint8_t alpha2) {
  // Once a device is held the argument is ignored. A null device is not remembered as a first
  // call, so a later call can still set one.
  if (Device) {
    FillImage(DashImage, Device, red1, green1, blue1, alpha1);
    FillImage(GapImage, Device, red2, green2, blue2, alpha2);
    return false;
  }
  Device = device;
  if (!device) return false;
  FillImage(DashImage, device, red1, green1, blue1, alpha1);
  FillImage(GapImage, device, red2, green2, blue2, alpha2);
  return true;
}

bool CISVisibleLine::Piece(SpriteBatch* sprite, const CISImage& image, bool vertical, int64_t along,
                           int64_t length, int64_t fixed, int64_t thickness) const {
  if (vertical)
    return image.DrawSized(sprite, Clamp32(fixed), Clamp32(along), Clamp32(thickness),
                           Clamp32(length), 0xFFFFFFFF);
  return image.DrawSized(sprite, Clamp32(along), Clamp32(fixed), Clamp32(length),
                         Clamp32(thickness), 0xFFFFFFFF);
}

bool CISVisibleLine::DrawLine(SpriteBatch* sprite, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t thickness, int32_t style, int32_t dashLength,
                              int32_t gapLength) {
  if (!sprite || !DashImage.IsValid()) return false;
  if ((style == kTwoColour || style == 3) && !GapImage.IsValid()) return false;
  const int64_t t = std::max(thickness, 1);
  const int64_t dash = std::max(dashLength, 1);
  const int64_t gap = std::max(gapLength, 1);
  // At least 2, because both parts are at least 1; the division below cannot be by zero.
  const int64_t period = dash + gap;

  bool vertical = false;
  if (x1 == x2 && y1 != y2) {
    vertical = true;
  } else if (y1 != y2) {
    return false;  // only axis-parallel lines
  }
  const int64_t a = vertical ? y1 : x1, b = vertical ? y2 : x2;
  // Taking the smaller end makes the order of the end points irrelevant: dashes start at the left
  // or top.
  const int64_t start = std::min(a, b);
  const int64_t length = std::llabs(a - b);
  const int64_t fixed = vertical ? x2 : y2;

  bool drawn = false;
  switch (style) {
    case kSolid:
      return Piece(sprite, DashImage, vertical, start, length, fixed, t);
    case kDashed:
    case kTwoColour: {
      // Whole periods only, but at least one. Length 25 with dash 6 and gap 4 gives 2 dashes, at 0
      // and 10, and leaves 20 to 25 empty; length 5 gives one dash that overruns by 1. The upper
      // limit bounds the loop for extreme coordinates.
      const int64_t k = std::min(std::max<int64_t>(length / period, 1), kMaxPieces);
      for (int64_t i = 0; i < k; ++i) {
        const int64_t at = start + i * period;
        drawn |= Piece(sprite, DashImage, vertical, at, dash, fixed, t);
        if (style == kTwoColour)
          drawn |= Piece(sprite, GapImage, vertical, at + dash, gap, fixed, t);
      }
      return drawn;
    }
    default:
      return false;
  }
}

}  // namespace kv
