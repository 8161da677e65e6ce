// PNG: read and written through libpng's simplified interface, all four
// channels kept.
#include <png.h>

#include <climits>
#include <cstring>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

// Reads and writes PNG pictures, leaving the compression and pixel conversion to libpng. ReadSize
// takes the size from fixed offsets without starting libpng, and Decode later checks that libpng
// sees the same size before it fills the caller's rows. No state is kept between calls.
uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class PngCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Png; }
  const char* Name() const override { return "PNG"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  }

  // The size from the first chunk, which must be the header chunk.
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    // The signature takes 8 bytes and the chunk length 4, so the chunk type is at 12, the width at
    // 16 and the height at 20.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    const uint32_t w = ReadBe32(data + 16), h = ReadBe32(data + 20);
    // A larger value would turn negative in int32_t. Zero passes here; ImageFile refuses it
    // afterwards.
    if (w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
  }

  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    png_image image;
    // libpng expects a zeroed structure with the version set before the first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (static_cast<int32_t>(image.width) != width ||
        static_cast<int32_t>(image.height) != height) {
      // After a successful begin libpng holds its own read state, which must be released when
      // finish is not reached.
      png_image_free(&image);
      return false;
    }
    // Set after the begin call, which fills in the file's own format. libpng then converts grey,
    // palette and 16-bit pictures to 8-bit BGRA.
    image.format = PNG_FORMAT_BGRA;
    const bool ok = png_image_finish_read(&image, nullptr, rows.bits, rows.pitch, nullptr) != 0;
    png_image_free(&image);
    return ok;
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t bytes = 0;
    // With no buffer this call only measures the size; the second call writes. A row stride of 0
    // means rows without padding.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, bgra, 0, nullptr)) return false;
    out.resize(bytes);
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, bgra, 0, nullptr)) return false;
    out.resize(bytes);
    return true;
  }
};

}  // namespace

const ImageCodec& PngImageCodec() {
  static const PngCodec codec;
  return codec;
}

}  // namespace kv
