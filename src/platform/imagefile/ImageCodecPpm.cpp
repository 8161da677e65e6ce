// PPM/PGM ("P1" to "P6" are recognised; the binary P5 and P6 are read, by
// this file's own reader), written as binary P6 without alpha.
//
// A file is read only when its body holds every sample the header promises;
// samples are scaled from 0..largest value to 0..255.
#include <cstdint>
#include <string>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

struct PnmHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;     // 1 grey, 3 R, G, B
  int32_t maxValue = 0;     // 1 to 65535
  int32_t sampleBytes = 0;  // 2 above 255, high byte first
  uint64_t bodyAt = 0;      // where the samples start
  uint64_t rowBytes = 0;    // how many bytes a row of samples takes
};

bool PnmSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and comments ('#' to the end of the line), then reads
// a decimal number of 1 to 2^31 - 1. False when there is none or the data
// end inside it (a number needs the byte after it).
bool TakeNumber(const uint8_t* data, size_t size, size_t& at, int32_t& value) {
  for (;;) {
    while (at < size && PnmSpace(data[at])) ++at;
    if (at >= size || data[at] != '#') break;
    while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
  }
  int64_t v = 0;
  const size_t start = at;
  while (at < size && data[at] >= '0' && data[at] <= '9') {
    v = v * 10 + (data[at] - '0');
    if (v > INT32_MAX) return false;
    ++at;
  }
  if (at == start || at >= size || v == 0) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// A binary grey (P5) or colour (P6) header: width, height and the largest
// sample value (above 255: two bytes per sample, high byte first), then
// exactly one white space byte before the samples.
bool ReadBinaryHeader(const uint8_t* data, size_t size, PnmHeader& header) {
  if (size < 3 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return false;
  size_t at = 2;
  if (!PnmSpace(data[at]) && data[at] != '#') return false;
  if (!TakeNumber(data, size, at, header.width) || !TakeNumber(data, size, at, header.height) ||
      !TakeNumber(data, size, at, header.maxValue) || header.maxValue > 65535 ||
      !PnmSpace(data[at]))
    return false;
  header.channels = data[1] == '6' ? 3 : 1;
  header.sampleBytes = header.maxValue > 255 ? 2 : 1;
  header.bodyAt = at + 1;
  header.rowBytes = static_cast<uint64_t>(header.width) *
                    static_cast<uint64_t>(header.channels * header.sampleBytes);
  return true;
}

// The binary header, and a body that holds every sample.
bool ReadWholeBinary(const uint8_t* data, size_t size, PnmHeader& header) {
  return ReadBinaryHeader(data, size, header) && header.bodyAt <= size &&
         header.rowBytes <= (size - header.bodyAt) / static_cast<uint64_t>(header.height);
}

class PpmCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Ppm; }
  const char* Name() const override { return "PPM"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    PnmHeader header;
    if (!ReadWholeBinary(data, size, header)) return false;
    width = header.width;
    height = header.height;
    return true;
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    PnmHeader header;
    if (!ReadWholeBinary(data, size, header) || header.width != width || header.height != height)
      return false;
    const uint8_t* p = data + header.bodyAt;
    const uint32_t maxValue = static_cast<uint32_t>(header.maxValue);
    const auto sample = [&]() -> uint8_t {
      uint32_t v = *p++;
      if (header.sampleBytes == 2) v = (v << 8) | *p++;
      if (v >= maxValue) return 255;
      return static_cast<uint8_t>((v * 255u + maxValue / 2) / maxValue);
    };
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* d = rows.Row(y);
      for (int32_t x = 0; x < width; ++x, d += 4) {
        d[2] = sample();
        d[1] = header.channels == 3 ? sample() : d[2];
        d[0] = header.channels == 3 ? sample() : d[2];
        d[3] = 255;
      }
    }
    return true;
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.assign(header.begin(), header.end());
    out.reserve(out.size() + pixels * 3u);
    for (size_t i = 0; i < pixels * 4u; i += 4)
      out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    return true;
  }
};

}  // namespace

const ImageCodec& PpmImageCodec() {
  static const PpmCodec codec;
  return codec;
}

}  // namespace kv
