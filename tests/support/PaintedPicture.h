// Drawing tests compare a read-back frame with a picture the test paints
// itself from the rectangles it expects: a base colour, then each rectangle
// in its colour, in order. Pixels inside `skip` rectangles are not compared
// (e.g. where glyphs are drawn).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "support/HeadlessDevice.h"

namespace kv::test {

struct Paint {
  Rect rect;  // right and bottom exclusive
  uint32_t colour;
};

inline std::vector<uint32_t> PaintPicture(int32_t width, int32_t height, uint32_t base,
                                          const std::vector<Paint>& paints) {
  std::vector<uint32_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height), base);
  for (const Paint& p : paints)
    for (int32_t y = std::max(p.rect.top, 0); y < std::min(p.rect.bottom, height); ++y)
      for (int32_t x = std::max(p.rect.left, 0); x < std::min(p.rect.right, width); ++x)
        picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            p.colour;
  return picture;
}

// Every pixel against the painted picture; reports the first differences.
inline void ExpectPicture(const Frame& frame, uint32_t base, const std::vector<Paint>& paints,
                          const std::vector<Rect>& skip = {}) {
  const std::vector<uint32_t> want = PaintPicture(frame.width, frame.height, base, paints);
  int differences = 0;
  std::ostringstream out;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      if (skipped) continue;
      const uint32_t got = frame.At(x, y).Argb();
      const uint32_t expected =
          want[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
      if (got != expected && differences++ < 8)
        out << " (" << x << ", " << y << "): " << std::hex << got << " want " << expected
            << std::dec;
    }
  EXPECT_EQ(differences, 0) << out.str();
}

}  // namespace kv::test
