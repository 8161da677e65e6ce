// Test helpers for code that draws: a headless device per test, or the test
// is skipped with the reason when this machine cannot make one.
//
//   TEST(MyDrawing, Works) {
//     KV_HEADLESS_DEVICE(device, 64, 64);   // std::unique_ptr<kv::GraphicsDevice> device
//     ...
//     kv::test::Pixel p = kv::test::PixelAt(*device, 10, 10);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"

namespace kv::test {

// Null (and *reason set) when no headless device can be made.
inline std::unique_ptr<GraphicsDevice> MakeHeadlessDevice(int32_t width, int32_t height,
                                                          std::string* reason) {
  return GraphicsDevice::CreateHeadless(width, height, reason);
}

struct Pixel {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  uint32_t Argb() const {
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  }
};

// The back buffer read back, B, G, R, A bytes, top row first.
struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
  Pixel At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
  }
};

inline Frame ReadFrame(GraphicsDevice& device) {
  Frame f;
  f.width = device.BackBufferWidth();
  f.height = device.BackBufferHeight();
  if (!device.ReadPixels(f.bgra)) f.bgra.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4u, 0);
  return f;
}

inline Pixel PixelAt(GraphicsDevice& device, int32_t x, int32_t y) { return ReadFrame(device).At(x, y); }

}  // namespace kv::test

// Declares `name` as a headless device of width x height, or skips the test.
#define KV_HEADLESS_DEVICE(name, width, height)                                        \
  std::string name##_reason;                                                           \
  std::unique_ptr<kv::GraphicsDevice> name =                                           \
      kv::test::MakeHeadlessDevice((width), (height), &name##_reason);                 \
  if (!name) GTEST_SKIP() << "no headless graphics device: " << name##_reason
