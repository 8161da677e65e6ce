// BMP and DIB (a bare bitmap that starts with its info header, without the
// 14-byte file header). Read by the general reader, a DIB given a file
// header first, bottom-up and top-down alike; written as 32-bit bottom-up
// bitmaps that keep alpha.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

constexpr size_t kFileHeaderSize = 14;
// More than the largest info header (124 bytes) and its colour masks: all
// the general reader looks at to tell a bitmap's size.
constexpr size_t kInfoHeaderBytes = 256;

bool KnownInfoHeaderSize(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// An uncompressed bitmap must hold all its rows (the general reader would
// quietly fill missing ones with zeros). `p` is the start of a file with a
// file header (at least its first 34 bytes); `size` is the whole file's.
bool BmpHoldsItsPixels(const uint8_t* p, size_t size) {
  if (size < 30 || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t offset = ReadLe32(p + 10), headerSize = ReadLe32(p + 14);
  if (headerSize < 40 || size < kFileHeaderSize + 40u)
    return true;  // old-style headers: left to the reader
  const int64_t w = static_cast<int32_t>(ReadLe32(p + 18));
  int64_t h = static_cast<int32_t>(ReadLe32(p + 22));
  const uint32_t bits = ReadLe16(p + 28), compression = ReadLe32(p + 30);
  if (compression != 0 && compression != 3 && compression != 6) return true;  // run-length coded
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || bits == 0 || bits > 32) return false;
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  return uint64_t{offset} + stride * static_cast<uint64_t>(h) <= size;
}

// The picture's size as the general reader tells it from the headers, whose
// height is negative for a bitmap stored top row first; the reader decodes
// either right side up, so the size given on is the height's magnitude.
bool BitmapSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (!GeneralReadSize(data, size, width, height) || height == INT32_MIN) return false;
  if (height < 0) height = -height;
  return true;
}

// A bare bitmap rebuilt with a file header so that the general reader takes
// it: the header, then the first `keep` bytes of the bitmap. The header
// describes the whole bitmap (`size` bytes). False when the info header is
// not one a bitmap starts with.
bool DibAsBmp(const uint8_t* p, size_t size, size_t keep, std::vector<uint8_t>& bmp) {
  if (size < 40) return false;
  const uint32_t headerSize = ReadLe32(p);
  if (!KnownInfoHeaderSize(headerSize)) return false;
  if (ReadLe16(p + 12) != 1) return false;
  const uint16_t bits = ReadLe16(p + 14);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const uint32_t compression = ReadLe32(p + 16);
  uint64_t palette = ReadLe32(p + 32);
  if (palette == 0 && bits <= 8) palette = uint64_t{1} << bits;
  if (palette > 256) return false;
  uint64_t offset = kFileHeaderSize + uint64_t{headerSize} + palette * 4;
  if (headerSize == 40 && (compression == 3 || compression == 6))
    offset += compression == 3 ? 12 : 16;
  if (offset > kFileHeaderSize + size || size > UINT32_MAX - kFileHeaderSize) return false;
  keep = std::min(keep, size);
  bmp.clear();
  bmp.reserve(kFileHeaderSize + keep);
  bmp.push_back('B');
  bmp.push_back('M');
  PutLe32(bmp, static_cast<uint32_t>(size + kFileHeaderSize));
  PutLe32(bmp, 0);
  PutLe32(bmp, static_cast<uint32_t>(offset));
  bmp.insert(bmp.end(), p, p + keep);
  return true;
}

// The info header and the rows, bottom row first; the same for both formats.
void AppendInfoAndRows(const uint8_t* bgra, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  const size_t rowBytes = static_cast<size_t>(w) * 4u;
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(w));
  PutLe32(out, static_cast<uint32_t>(h));  // positive: bottom row first
  PutLe16(out, 1);
  PutLe16(out, 32);
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(rowBytes * static_cast<size_t>(h)));
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* row = bgra + static_cast<size_t>(y) * rowBytes;
    out.insert(out.end(), row, row + rowBytes);
  }
}

class BmpCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Bmp; }
  const char* Name() const override { return "BMP"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return BmpHoldsItsPixels(data, size) && BitmapSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    return GeneralDecode(data, size, width, height, rows);
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    out.clear();
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, static_cast<uint32_t>(kFileHeaderSize + 40 + pixelBytes));
    PutLe32(out, 0);
    PutLe32(out, static_cast<uint32_t>(kFileHeaderSize + 40));
    AppendInfoAndRows(bgra, width, height, out);
    return true;
  }
};

class DibCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Dib; }
  const char* Name() const override { return "DIB"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 40 && KnownInfoHeaderSize(ReadLe32(data)) && ReadLe16(data + 12) == 1;
  }
  // Only the rebuilt headers are needed to tell the size.
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    std::vector<uint8_t> head;
    return DibAsBmp(data, size, kInfoHeaderBytes, head) &&
           BmpHoldsItsPixels(head.data(), kFileHeaderSize + size) &&
           BitmapSize(head.data(), head.size(), width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    std::vector<uint8_t> bmp;
    return DibAsBmp(data, size, size, bmp) &&
           GeneralDecode(bmp.data(), bmp.size(), width, height, rows);
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    out.clear();
    AppendInfoAndRows(bgra, width, height, out);
    return true;
  }
};

}  // namespace

const ImageCodec& BmpImageCodec() {
  static const BmpCodec codec;
  return codec;
}

const ImageCodec& DibImageCodec() {
  static const DibCodec codec;
  return codec;
}

}  // namespace kv
