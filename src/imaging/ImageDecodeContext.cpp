/*
 * Checks a packed DIB's header against the size of its block in 64-bit arithmetic, and only then
 * moves the block into the context and sets the layout fields that the pixel and palette accessors
 * depend on.
 */
#include "imaging/ImageDecodeContext.h"

namespace kv {

bool ImageDecodeContext::AdoptDib(PackedDib dib) {
  if (!dib || dib.size < static_cast<size_t>(PackedDib::kHeaderSize)) return false;
  const int64_t headerSize = dib.I32(PackedDib::kSizeAt);
  const int64_t width = dib.I32(PackedDib::kWidthAt);
  const int64_t height = dib.I32(PackedDib::kHeightAt);
  const int64_t bits = dib.U16(PackedDib::kBitCountAt);
  const int64_t colourUsed = dib.I32(PackedDib::kClrUsedAt);
  if (headerSize < PackedDib::kHeaderSize) return false;
  if (!PackedDib::SizeAllowed(width, height)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (colourUsed < 0) return false;

  // A stored count of zero means a full palette up to 8 bits, such as 16 entries at 4 bits, and no
  // palette at higher depths.
  const int64_t paletteCount = colourUsed != 0 ? colourUsed : (bits <= 8 ? int64_t{1} << bits : 0);
  const int64_t stride = PackedDib::Stride(bits, width);
  const int64_t pixelOffset = headerSize + 4 * paletteCount;
  const int64_t pixelBytes = stride * height;
  const int64_t total = pixelOffset + pixelBytes;
  // The INT32_MAX limit also keeps the narrowing casts of offset and sizes below lossless.
  if (total > static_cast<int64_t>(dib.size) || total > INT32_MAX) return false;

  Dib = std::move(dib);
  Width = static_cast<int32_t>(width);
  Height = static_cast<int32_t>(height);
  BitsPerPixel = static_cast<int32_t>(bits);
  Stride = static_cast<int32_t>(stride);
  PaletteCount = static_cast<int32_t>(paletteCount);
  PaletteBytes = static_cast<int32_t>(paletteCount * 4);
  PixelOffset = static_cast<int32_t>(pixelOffset);
  PixelBytes = static_cast<int32_t>(pixelBytes);
  TotalBytes = static_cast<int32_t>(total);
  return true;
}

}  // namespace kv
