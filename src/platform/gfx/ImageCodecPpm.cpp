// PPM/PGM ("P1" to "P6"; the general reader decodes the binary P5 and P6),
// written as binary P6 without alpha.
#include <string>

#include "platform/gfx/ImageCodecSupport.h"

namespace kv {
namespace {

class PpmCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Ppm; }
  const char* Name() const override { return "PPM"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return GeneralReadSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    return GeneralDecode(data, size, width, height, rows, false);
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.assign(header.begin(), header.end());
    out.reserve(out.size() + pixels * 3u);
    for (size_t i = 0; i < pixels * 4u; i += 4) out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    return true;
  }
};

}  // namespace

const ImageCodec& PpmImageCodec() {
  static const PpmCodec codec;
  return codec;
}

}  // namespace kv
