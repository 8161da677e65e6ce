/*
 * Allocates the memory block of a PackedDib and reads and writes the header fields inside it. A
 * failed allocation gives an empty DIB instead of an exception, so callers test the result before
 * use. The field accessors check each position against size, while WriteHeader clears the header
 * without such a check.
 */
#include "imaging/PackedDib.h"

#include <cstring>
#include <new>

namespace kv {

PackedDib PackedDib::Allocate(size_t size) {
  PackedDib dib;
  if (size == 0) return dib;
  dib.bytes.reset(new (std::nothrow) uint8_t[size]);
  // size stays 0 when the allocation fails, so it never claims bytes that are not there.
  if (dib.bytes) dib.size = size;
  return dib;
}

PackedDib PackedDib::AllocateZeroed(size_t size) {
  PackedDib dib;
  if (size == 0) return dib;
  dib.bytes.reset(new (std::nothrow) uint8_t[size]());
  if (dib.bytes) dib.size = size;
  return dib;
}

void PackedDib::WriteHeader(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t pixelBytes,
                            int32_t paletteCount) {
  std::memset(bytes.get(), 0, kHeaderSize);
  PutI32(kSizeAt, kHeaderSize);
  PutI32(kWidthAt, width);
  PutI32(kHeightAt, height);
  PutU16(kPlanesAt, 1);
  PutU16(kBitCountAt, static_cast<uint16_t>(bitsPerPixel));
  PutI32(kSizeImageAt, pixelBytes);
  PutI32(kClrUsedAt, paletteCount);
}

int32_t PackedDib::I32(int32_t at) const {
  int32_t v = 0;
  // memcpy allows any alignment. In a 40-byte block a read at 36 passes (36 + 4 = 40), while one
  // at 37 returns 0.
  if (bytes && at >= 0 && static_cast<size_t>(at) + 4 <= size) std::memcpy(&v, bytes.get() + at, 4);
  return v;
}

uint16_t PackedDib::U16(int32_t at) const {
  uint16_t v = 0;
  if (bytes && at >= 0 && static_cast<size_t>(at) + 2 <= size) std::memcpy(&v, bytes.get() + at, 2);
  return v;
}

void PackedDib::PutI32(int32_t at, int32_t v) {
  if (bytes && at >= 0 && static_cast<size_t>(at) + 4 <= size) std::memcpy(bytes.get() + at, &v, 4);
}

void PackedDib::PutU16(int32_t at, uint16_t v) {
  if (bytes && at >= 0 && static_cast<size_t>(at) + 2 <= size) std::memcpy(bytes.get() + at, &v, 2);
}

}  // namespace kv
