// PackedDib: one device-independent bitmap in a single block of memory, the
// common output of the legacy decoders: a 40-byte bitmap information header,
// an optional palette of 4-byte (blue, green, red, 0) entries, then the pixel
// rows, each padded to a multiple of 4 bytes. Rows are stored bottom-up unless
// a decoder says otherwise. All fields are little-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imagefile/ImageFile.h"

namespace kv {

struct PackedDib {
  static constexpr int32_t kHeaderSize = 40;

  // Upper bounds of every legacy decode: no side beyond kMaxSide pixels and no
  // picture beyond kMaxPixels pixels (so a 32-bit copy stays below 1 GiB).
  static constexpr int64_t kMaxSide = 32768;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  // Header field offsets.
  enum Field : int32_t {
    kSizeAt = 0,
    kWidthAt = 4,
    kHeightAt = 8,
    kPlanesAt = 12,    // 16-bit
    kBitCountAt = 14,  // 16-bit
    kCompressionAt = 16,
    kSizeImageAt = 20,
    kXPelsAt = 24,
    kYPelsAt = 28,
    kClrUsedAt = 32,
    kClrImportantAt = 36,
  };

  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;

  explicit operator bool() const { return bytes != nullptr; }
  uint8_t* data() const { return bytes.get(); }

  // Bytes per row of a picture `width` pixels wide at `bitsPerPixel`:
  // ((bits x width + 31) / 8) rounded down to a multiple of 4. Negative for
  // a negative width.
  static int64_t Stride(int64_t bitsPerPixel, int64_t width) {
    return ((bitsPerPixel * width + 31) / 8) & ~int64_t{3};
  }

  // True for a picture size that the decoders accept at all: half of what
  // the image-file loader accepts, so that a decoded picture always fits a
  // power-of-two texture the loader takes (saved and read again).
  static bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= std::min(kMaxPixels, ImageFile::PixelLimit() / 2);
  }

  // A block of `size` bytes whose contents are left undefined (callers fill
  // every byte they later read). Empty on allocation failure.
  static PackedDib Allocate(size_t size);
  // Like Allocate, with every byte zero.
  static PackedDib AllocateZeroed(size_t size);

  // Writes the header the decoders produce: biSize 40, the size, one plane,
  // the bit count, no compression, biSizeImage = pixelBytes, biClrUsed =
  // paletteCount, the rest 0. Needs at least kHeaderSize bytes.
  void WriteHeader(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t pixelBytes,
                   int32_t paletteCount);

  int32_t I32(int32_t at) const;
  uint16_t U16(int32_t at) const;
  void PutI32(int32_t at, int32_t v);
  void PutU16(int32_t at, uint16_t v);
};

}  // namespace kv
