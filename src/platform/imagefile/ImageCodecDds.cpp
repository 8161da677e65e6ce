// DDS: uncompressed 24- and 32-bit surfaces with any channel masks read;
// written as 32-bit A8R8G8B8 surfaces.
#include <climits>
#include <cstring>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

constexpr size_t kHeaderSize = 128;  // the signature and the 124-byte header
constexpr uint32_t kPixelRgb = 0x40, kPixelAlpha = 0x1;

// What Decode needs from the header. The masks keep the file's order, so blue is masks[2] although
// it comes first in the output.
struct Layout {
  int32_t w = 0, h = 0;
  uint32_t bits = 0, masks[4] = {};  // red, green, blue, alpha
  bool alpha = false;
};

// Reads the little-endian fields at fixed offsets. The last one ends at byte 108, so the size
// check that comes first covers them all.
bool Parse(const uint8_t* p, size_t size, Layout& out) {
  if (size < kHeaderSize || std::memcmp(p, "DDS ", 4) != 0 || ReadLe32(p + 4) != 124) return false;
  const uint32_t h = ReadLe32(p + 12), w = ReadLe32(p + 16);
  const uint32_t pfFlags = ReadLe32(p + 80), bits = ReadLe32(p + 88);
  if ((pfFlags & kPixelRgb) == 0 || (bits != 32 && bits != 24)) return false;
  // The file stores unsigned sizes; a larger one would turn negative in the casts below.
  if (w > INT32_MAX || h > INT32_MAX) return false;
  out.w = static_cast<int32_t>(w);
  out.h = static_cast<int32_t>(h);
  out.bits = bits;
  for (int i = 0; i < 4; ++i) out.masks[i] = ReadLe32(p + 92 + 4 * i);
  // Alpha counts only when the flag is set and the mask has bits; otherwise Decode writes 255, so
  // the picture is opaque.
  out.alpha = (pfFlags & kPixelAlpha) != 0 && out.masks[3] != 0;
  return true;
}

// The masked field scaled to 0..255.
uint8_t MaskChannel(uint32_t pixel, uint32_t mask) {
  // A channel without a mask reads as 0. The loop below needs at least one set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t max = mask >> shift;
  const uint32_t v = (pixel & mask) >> shift;
  // Adding max / 2 rounds to the nearest value: with a 10-bit mask max is 1023, and v = 512 gives
  // (130560 + 511) / 1023 = 128. Eight-bit fields need no scaling.
  return static_cast<uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
}

class DdsCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Dds; }
  const char* Name() const override { return "DDS"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    Layout l;
    if (!Parse(data, size, l)) return false;
    width = l.w;
    height = l.h;
    return true;
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    Layout l;
    if (!Parse(data, size, l) || l.w < 1 || l.h < 1 || l.w != width || l.h != height) return false;
    const size_t bpp = l.bits / 8;
    const size_t rowBytes = static_cast<size_t>(l.w) * bpp;
    // Dividing avoids the overflow that rowBytes * h could meet. Parse has ensured size is at
    // least kHeaderSize, and w >= 1 keeps the divisor above zero. For 10 pixels of 24 bits a row
    // is 30 bytes, as rows are taken without padding.
    if ((size - kHeaderSize) / rowBytes < static_cast<size_t>(l.h)) return false;  // truncated
    for (int32_t y = 0; y < l.h; ++y) {
      const uint8_t* row = data + kHeaderSize + static_cast<size_t>(y) * rowBytes;
      uint8_t* out = rows.Row(y);
      for (int32_t x = 0; x < l.w; ++x) {
        const uint8_t* s = row + static_cast<size_t>(x) * bpp;
        // Both depths become one little-endian number, first byte lowest, which is what the masks
        // apply to.
        const uint32_t px = bpp == 4
                                ? ReadLe32(s)
                                : (uint32_t{s[0]} | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16));
        out[x * 4 + 0] = MaskChannel(px, l.masks[2]);
        out[x * 4 + 1] = MaskChannel(px, l.masks[1]);
        out[x * 4 + 2] = MaskChannel(px, l.masks[0]);
        out[x * 4 + 3] = l.alpha ? MaskChannel(px, l.masks[3]) : 255;
      }
    }
    return true;
  }

  bool CanEncode() const override { return true; }
  // Writes the four signature bytes and 31 four-byte fields, 128 bytes in all, so the pixels start
  // where Decode looks for them. The field order is the layout Parse reads by offset; adding or
  // dropping one shifts everything after it.
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    out.clear();
    out.reserve(kHeaderSize + pixelBytes);
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    PutLe32(out, 124);
    PutLe32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(width) * 4u);
    PutLe32(out, 0);  // depth
    PutLe32(out, 0);  // levels
    for (int i = 0; i < 11; ++i) PutLe32(out, 0);
    PutLe32(out, 32);  // pixel format size
    PutLe32(out, kPixelRgb | kPixelAlpha);
    PutLe32(out, 0);  // no four-character code
    PutLe32(out, 32);
    // Red, green, blue, alpha. Read as little-endian numbers, B, G, R, A bytes are 0xAARRGGBB, so
    // the pixels can be copied unchanged, top row first.
    PutLe32(out, 0x00FF0000);
    PutLe32(out, 0x0000FF00);
    PutLe32(out, 0x000000FF);
    PutLe32(out, 0xFF000000);
    PutLe32(out, 0x1000);  // a texture
    for (int i = 0; i < 4; ++i) PutLe32(out, 0);
    out.insert(out.end(), bgra, bgra + pixelBytes);
    return true;
  }
};

}  // namespace

const ImageCodec& DdsImageCodec() {
  static const DdsCodec codec;
  return codec;
}

}  // namespace kv
