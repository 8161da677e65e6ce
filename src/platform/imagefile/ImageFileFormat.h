// The picture file formats by their stored codes (ImageFile.h reads and
// writes them; ImageCodec.h has one codec for each).
#pragma once

#include <cstdint>

namespace kv {

// File format codes (the numbers are the stored codes callers pass through).
enum class ImageFileFormat : uint32_t {
  Bmp = 0,
  Jpg = 1,
  Tga = 2,
  Png = 3,
  Dds = 4,
  Ppm = 5,
  Dib = 6,
  Hdr = 7,
  Pfm = 8,
  Unknown = 0xFFFFFFFF,
};

}  // namespace kv
