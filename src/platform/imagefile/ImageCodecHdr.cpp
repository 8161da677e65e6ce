// Radiance HDR ("#?" signature): R, G, B mantissas with a shared exponent,
// read here with channels clamped to 0..1 and alpha opaque; written as RGB
// floats by the general writer.
//
// The reader is this file's own, bounded by the bytes it has: each step
// takes at least one byte, and every run and every stretch of plain bytes
// is checked against what is left of the scanline and of the data, so a cut
// or damaged file is refused after at most one pass over its bytes (an
// empty stretch, count 0, is damage too).
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

// Scanlines of this many pixels may be run-length coded; others are always
// plain R, G, B, E quadruples.
constexpr int32_t kMinCodedWidth = 8;
constexpr int32_t kMaxCodedWidth = 0x7FFF;

struct HdrHeader {
  int32_t width = 0;
  int32_t height = 0;
  size_t pixelsAt = 0;  // where the first scanline starts
};

// Reads the line at `at` (without its newline) and moves `at` past it.
// False when the data end before the newline.
bool NextLine(const uint8_t* data, size_t size, size_t& at, std::string_view& line) {
  const void* nl = at < size ? std::memchr(data + at, '\n', size - at) : nullptr;
  if (nl == nullptr) return false;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nl) - data);
  line = std::string_view(reinterpret_cast<const char*>(data + at), end - at);
  at = end + 1;
  return true;
}

// A decimal count of 1 to 2^31 - 1 at the start of `s`, which moves past it.
bool TakeCount(std::string_view& s, int32_t& value) {
  int64_t v = 0;
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
    v = v * 10 + (s[n] - '0');
    if (v > INT32_MAX) return false;
    ++n;
  }
  if (n == 0 || v == 0) return false;
  s.remove_prefix(n);
  value = static_cast<int32_t>(v);
  return true;
}

// The identifier line, the variables up to an empty line (the pixel format
// must be among them), then the resolution, rows from the top: "-Y h +X w".
bool ReadHeader(const uint8_t* data, size_t size, HdrHeader& header) {
  size_t at = 0;
  std::string_view line;
  if (!NextLine(data, size, at, line) || (line != "#?RADIANCE" && line != "#?RGBE")) return false;
  bool rgbe = false;
  for (;;) {
    if (!NextLine(data, size, at, line)) return false;
    if (line.empty()) break;
    if (line == "FORMAT=32-bit_rle_rgbe") rgbe = true;
  }
  if (!rgbe || !NextLine(data, size, at, line)) return false;
  if (!line.starts_with("-Y ")) return false;
  line.remove_prefix(3);
  if (!TakeCount(line, header.height)) return false;
  while (line.starts_with(' ')) line.remove_prefix(1);
  if (!line.starts_with("+X ")) return false;
  line.remove_prefix(3);
  if (!TakeCount(line, header.width) || !line.empty()) return false;
  header.pixelsAt = at;
  return true;
}

bool Coded(int32_t width) { return width >= kMinCodedWidth && width <= kMaxCodedWidth; }

// Whether `bytes` can hold `height` scanlines of `width` pixels, each at
// its shortest: plain, or coded with the longest runs (127 values in two
// bytes per channel).
bool MayHoldScanlines(size_t bytes, int32_t width, int32_t height) {
  const uint64_t plain = uint64_t{4} * static_cast<uint64_t>(width);
  const uint64_t coded = 4 + 8 * ((static_cast<uint64_t>(width) + 126) / 127);
  const uint64_t shortest = Coded(width) && coded < plain ? coded : plain;
  return shortest <= static_cast<uint64_t>(bytes) / static_cast<uint64_t>(height);
}

// One scanline of `width` R, G, B, E quadruples into `out`, from `p` on,
// which moves past it. A coded scanline starts 2, 2 and its width in two
// bytes; then come the four channels one after the other, each as runs
// (count above 128: count - 128 copies of the next byte) and stretches of
// plain bytes (count 1 to 128: that many bytes). Any other scanline is
// plain. False when the data end early or a run does not fit the scanline.
bool ReadScanline(const uint8_t*& p, const uint8_t* end, int32_t width, uint8_t* out) {
  const size_t left = static_cast<size_t>(end - p);
  const size_t plainBytes = static_cast<size_t>(width) * 4u;
  if (!Coded(width) || left < 4 || p[0] != 2 || p[1] != 2 || (p[2] & 0x80) != 0) {
    if (left < plainBytes) return false;
    std::memcpy(out, p, plainBytes);
    p += plainBytes;
    return true;
  }
  if (((p[2] << 8) | p[3]) != width) return false;
  p += 4;
  for (int k = 0; k < 4; ++k) {
    int32_t i = 0;
    while (i < width) {
      if (p == end) return false;
      const int32_t count = *p++;
      if (count > 128) {
        const int32_t run = count - 128;
        if (run > width - i || p == end) return false;
        const uint8_t value = *p++;
        for (int32_t n = 0; n < run; ++n) out[(i++) * 4 + k] = value;
      } else {
        if (count == 0 || count > width - i || end - p < count) return false;
        for (int32_t n = 0; n < count; ++n) out[(i++) * 4 + k] = *p++;
      }
    }
  }
  return true;
}

// R, G, B, E quadruples to B, G, R, A bytes: mantissa x 2^(E - 136),
// clamped to 0..1; E = 0 is black.
void ConvertScanline(const uint8_t* rgbe, int32_t width, uint8_t* bgra) {
  for (int32_t i = 0; i < width; ++i, rgbe += 4, bgra += 4) {
    if (rgbe[3] == 0) {
      bgra[0] = bgra[1] = bgra[2] = 0;
    } else {
      const float scale = std::ldexp(1.0f, rgbe[3] - 136);
      bgra[0] = UnitToByte(rgbe[2] * scale);
      bgra[1] = UnitToByte(rgbe[1] * scale);
      bgra[2] = UnitToByte(rgbe[0] * scale);
    }
    bgra[3] = 255;
  }
}

class HdrCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Hdr; }
  const char* Name() const override { return "HDR"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 2 && data[0] == '#' && data[1] == '?';
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    HdrHeader header;
    if (!ReadHeader(data, size, header) ||
        !MayHoldScanlines(size - header.pixelsAt, header.width, header.height))
      return false;
    width = header.width;
    height = header.height;
    return true;
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    HdrHeader header;
    if (!ReadHeader(data, size, header) || header.width != width || header.height != height)
      return false;
    std::vector<uint8_t> scanline(static_cast<size_t>(width) * 4u);
    const uint8_t* p = data + header.pixelsAt;
    const uint8_t* const end = data + size;
    for (int32_t y = 0; y < height; ++y) {
      if (!ReadScanline(p, end, width, scanline.data())) return false;
      ConvertScanline(scanline.data(), width, rows.Row(y));
    }
    return true;
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> rgb(pixels * 3u);
    for (size_t i = 0, j = 0; i < pixels * 4u; i += 4, j += 3) {
      rgb[j] = bgra[i + 2] / 255.0f;
      rgb[j + 1] = bgra[i + 1] / 255.0f;
      rgb[j + 2] = bgra[i] / 255.0f;
    }
    out.clear();
    return stbi_write_hdr_to_func(AppendToVector, &out, width, height, 3, rgb.data()) != 0;
  }
};

}  // namespace

const ImageCodec& HdrImageCodec() {
  static const HdrCodec codec;
  return codec;
}

}  // namespace kv
