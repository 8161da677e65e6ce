// Test helpers for code that draws: a headless device per test, or the test
// is skipped with the reason when this machine cannot make one (failed when
// the run requires a device, see DeviceRequirement.h).
//
//   TEST(MyDrawing, Works) {
//     KV_HEADLESS_DEVICE(device, 64, 64);   // std::unique_ptr<kv::GraphicsDevice> device
//     ...
//     kv::test::Pixel p = kv::test::PixelAt(*device, 10, 10);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "support/DeviceRequirement.h"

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
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
  }
};

inline Frame ReadFrame(GraphicsDevice& device) {
  Frame f;
  f.width = device.BackBufferWidth();
  f.height = device.BackBufferHeight();
  if (!device.ReadPixels(f.bgra))
    f.bgra.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4u, 0);
  return f;
}

inline Pixel PixelAt(GraphicsDevice& device, int32_t x, int32_t y) {
  return ReadFrame(device).At(x, y);
}

// A w x h A8R8G8B8 texture holding `words` (0xAARRGGBB, rows top first).
inline std::unique_ptr<Texture> FromWords(int32_t w, int32_t h,
                                          const std::vector<uint32_t>& words) {
  auto tex = Texture::Create(w, h);
  LockedRect lr;
  EXPECT_TRUE(tex->Lock(lr));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, words.data() + y * w,
                static_cast<size_t>(w) * 4);
  tex->Unlock();
  return tex;
}

// A texture's pixels as 0xAARRGGBB words, rows top first.
inline std::vector<uint32_t> Words(Texture& tex) {
  std::vector<uint32_t> out(static_cast<size_t>(tex.Width()) * static_cast<size_t>(tex.Height()));
  LockedRect lr;
  EXPECT_TRUE(tex.Lock(lr, kLockReadOnly));
  for (int32_t y = 0; y < tex.Height(); ++y)
    std::memcpy(out.data() + y * tex.Width(), static_cast<uint8_t*>(lr.bits) + y * lr.pitch,
                static_cast<size_t>(tex.Width()) * 4);
  tex.Unlock();
  return out;
}

}  // namespace kv::test

// Declares `name` as a headless device of width x height, or skips the test
// (fails it when a device is required).
#define KV_HEADLESS_DEVICE(name, width, height)                        \
  std::string name##_reason;                                           \
  std::unique_ptr<kv::GraphicsDevice> name =                           \
      kv::test::MakeHeadlessDevice((width), (height), &name##_reason); \
  if (!name) KV_DEVICE_MISSING("no headless graphics device: " + name##_reason)
