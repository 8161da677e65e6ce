// Colour comparisons for tests that read pictures back: colours are
// 0xRRGGBB (a top byte, such as alpha, is ignored).
#pragma once

#include <cstdint>

namespace kv::test {

// Whether every channel of `a` lies within `tolerance` of `b`'s.
inline bool ColoursNear(uint32_t a, uint32_t b, int tolerance = 48) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Squared distance between two colours.
inline int ColourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

}  // namespace kv::test
