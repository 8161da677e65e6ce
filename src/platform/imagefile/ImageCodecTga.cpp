// TGA: no signature; told by its fixed header fields. Read by the general
// reader; written with all four channels.
#include <stb_image_write.h>

#include <utility>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

constexpr size_t kHeaderSize = 18;

bool PixelBits(uint8_t bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

class TgaCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Tga; }
  const char* Name() const override { return "TGA"; }

  // The header the general reader decodes: a colour map only with
  // colour-mapped pictures (types 1 and 9, 8- or 16-bit indices); otherwise
  // true-colour or grey (2, 3, and 10, 11 run-length coded); both sides
  // at least 1.
  bool Probe(const uint8_t* data, size_t size) const override {
    if (size < kHeaderSize) return false;
    const uint8_t mapType = data[1], imageType = data[2], bits = data[16];
    if (mapType > 1) return false;
    if (mapType == 1) {
      if (imageType != 1 && imageType != 9) return false;
      if (!PixelBits(data[7]) || (bits != 8 && bits != 16)) return false;
    } else if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11) {
      return false;
    }
    return ReadLe16(data + 12) >= 1 && ReadLe16(data + 14) >= 1 && PixelBits(bits);
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return GeneralReadSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    return GeneralDecode(data, size, width, height, rows);
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    std::vector<uint8_t> rgba(bgra, bgra + bytes);
    for (size_t i = 0; i < bytes; i += 4) std::swap(rgba[i], rgba[i + 2]);
    out.clear();
    return stbi_write_tga_to_func(AppendToVector, &out, width, height, 4, rgba.data()) != 0;
  }
};

}  // namespace

const ImageCodec& TgaImageCodec() {
  static const TgaCodec codec;
  return codec;
}

}  // namespace kv
