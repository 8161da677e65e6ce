// Pixel reads and writes on an image's texture for tests: one A8R8G8B8
// word per pixel (0xAARRGGBB, bytes B, G, R, A in memory).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imaging/CISImage.h"
#include "platform/imagefile/Texture.h"

namespace kv::test {

// The pixel at (x, y); 0xDEADBEEF when the image has no pixels to lock.
inline uint32_t PixelOf(CISImage& image, int x, int y) {
  const LockedRect px = image.LockPixels();
  if (!px.bits) return 0xDEADBEEF;
  uint32_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(px.bits) + y * px.pitch + 4 * x, 4);
  image.UnlockPixels();
  return v;
}

inline void SetPixel(CISImage& image, int x, int y, uint32_t argb) {
  const LockedRect px = image.LockPixels();
  ASSERT_TRUE(px.bits);
  std::memcpy(static_cast<uint8_t*>(px.bits) + y * px.pitch + 4 * x, &argb, 4);
  image.UnlockPixels();
}

// Every pixel set to f(x, y).
template <typename F>
void Paint(CISImage& image, F f) {
  const LockedRect px = image.LockPixels();
  ASSERT_TRUE(px.bits);
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const uint32_t v = f(x, y);
      std::memcpy(static_cast<uint8_t*>(px.bits) + y * px.pitch + 4 * x, &v, 4);
    }
  image.UnlockPixels();
}

}  // namespace kv::test
