// Radiance HDR ("#?" signature): read by the general reader with channels
// clamped to 0..1, written as RGB floats without alpha.
#include <stb_image_write.h>

#include "platform/gfx/ImageCodecSupport.h"

namespace kv {
namespace {

class HdrCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Hdr; }
  const char* Name() const override { return "HDR"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 2 && data[0] == '#' && data[1] == '?';
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return GeneralReadSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    return GeneralDecode(data, size, width, height, rows, true);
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
