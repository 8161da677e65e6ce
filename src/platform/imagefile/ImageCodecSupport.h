// What the image codecs share: little-endian fields, the conversion of unit
// floats to bytes, the general reader and writer behind several formats.
// Internal to the codec files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imagefile/ImageCodec.h"
#include "platform/imagefile/ImageFile.h"

namespace kv {

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// 0..1 to 0..255, rounded; below 0 and NaN give 0, 1 and above 255.
inline uint8_t UnitToByte(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(f * 255.0f + 0.5f);
}

// The general reader (BMP, TGA, GIF, PSD, ...): the size of the picture it
// would decode, and the decode itself, refused when the picture is not
// width x height.
bool GeneralReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
bool GeneralDecode(const uint8_t* data, size_t size, int32_t width, int32_t height,
                   const PixelRows& rows);
// The general writer's output callback: appends to a std::vector<uint8_t>.
void AppendToVector(void* vector, void* data, int size);

}  // namespace kv
