/*
 * Converts planar YUV 4:2:0 samples to RGB on the CPU. CopyPlanarAsTexels locks both textures,
 * asks PlanarRgbAt for each pixel and stores the result in the target's byte order.
 */
#include "platform/imagefile/PlanarTexels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/imagefile/Texture.h"

namespace kv {
namespace {

// Strong chroma can push a channel outside 0..1, hence the clamp before rounding; 0.5 gives 128.
uint8_t ToByte(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// The caller keeps the planes locked and x and y inside the picture; nothing is checked here.
uint32_t PlanarRgbAt(const LockedRect& planes, YuvMatrix matrix, int32_t x, int32_t y) {
  // V into R, U into G, V into G, U into B
  static constexpr float k709[4] = {1.5748f, 0.187324f, 0.468124f, 1.8556f};
  static constexpr float k601[4] = {1.402f, 0.344136f, 0.714136f, 1.772f};
  const float* k = matrix == YuvMatrix::Bt709 ? k709 : k601;
  const auto* ys = static_cast<const uint8_t*>(planes.bits);
  const auto* us = static_cast<const uint8_t*>(planes.uBits);
  const auto* vs = static_cast<const uint8_t*>(planes.vBits);
  // Limited range: Y 16 becomes 0.0 and 235 becomes 1.0, so Y 235 with U and V at 128 gives white.
  const float l = (ys[static_cast<size_t>(y) * planes.pitch + x] - 16.0f) / 219.0f;
  // One chroma sample serves a 2x2 block: pixels (4, 6) and (5, 7) both read column 2, row 3.
  const size_t c = static_cast<size_t>(y / 2);
  const float u = (us[c * planes.uPitch + x / 2] - 128.0f) / 224.0f;
  const float v = (vs[c * planes.vPitch + x / 2] - 128.0f) / 224.0f;
  return (uint32_t{ToByte(l + k[0] * v)} << 16) | (uint32_t{ToByte(l - k[1] * u - k[2] * v)} << 8) |
         ToByte(l + k[3] * u);
}

bool CopyPlanarAsTexels(Texture* source, Texture* target) {
  if (source == nullptr || target == nullptr || source == target) return false;
  if (!source->IsPlanar() || target->IsPlanar()) return false;
  if (source->Width() != target->Width() || source->Height() != target->Height()) return false;
  // The remaining texel formats store R first.
  const bool bgr =
      target->Format() == TextureFormat::A8R8G8B8 || target->Format() == TextureFormat::X8R8G8B8;
  const YuvMatrix matrix = source->GetYuvMatrix();
  LockedRect in, out;
  if (!source->Lock(in, kLockReadOnly)) return false;
  if (!target->Lock(out)) {
    // Every exit after the first Lock must release the source, or other threads would wait on it
    // forever.
    source->Unlock();
    return false;
  }
  for (int32_t y = 0; y < source->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(out.bits) + static_cast<size_t>(y) * out.pitch;
    for (int32_t x = 0; x < source->Width(); ++x) {
      const uint32_t rgb = PlanarRgbAt(in, matrix, x, y);
      const auto r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                 b = static_cast<uint8_t>(rgb);
      row[4 * x + 0] = bgr ? b : r;
      row[4 * x + 1] = g;
      row[4 * x + 2] = bgr ? r : b;
      row[4 * x + 3] = 255;
    }
  }
  target->Unlock();
  source->Unlock();
  return true;
}

}  // namespace kv
