// The general reader: decodes BMP and TGA for their codecs, and on its own
// the pictures no format codec claims (GIF, PSD, ...), which ImageInfo
// reports as Unknown. Read-only.
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

// stb_image takes the length as an int, so a larger size must be refused before the cast.
bool Fits(size_t size) { return size <= static_cast<size_t>(INT_MAX); }

// Being last in the codec table, it is reached through FindImageCodec only after the other probes
// decline. ImageCodecFor never returns it, because it turns Unknown away first.
class GeneralCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Unknown; }
  const char* Name() const override { return "general"; }
  bool Probe(const uint8_t* data, size_t size) const override {
    int32_t w = 0, h = 0;
    return GeneralReadSize(data, size, w, h);
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return GeneralReadSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    return GeneralDecode(data, size, width, height, rows);
  }
};

}  // namespace

bool GeneralReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (!Fits(size)) return false;
  int x = 0, y = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &x, &y, &comp)) return false;
  width = x;
  height = y;
  return true;
}

bool GeneralDecode(const uint8_t* data, size_t size, int32_t width, int32_t height,
                   const PixelRows& rows) {
  if (!Fits(size)) return false;
  int x = 0, y = 0, comp = 0;
  // The final 4 asks for R, G, B, A whatever the file holds; comp only reports the file's own
  // channel count.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &x, &y, &comp, 4);
  if (pixels == nullptr) return false;
  // The caller's rows were sized from width and height, so another size could write outside them.
  // Failures all return before the first write, leaving rows untouched.
  if (x != width || y != height) {
    stbi_image_free(pixels);
    return false;
  }
  for (int32_t row = 0; row < height; ++row) {
    const stbi_uc* s = pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4u;
    uint8_t* d = rows.Row(row);
    for (int32_t i = 0; i < width; ++i) {
      // stb_image gives R, G, B, A and the texels are B, G, R, A, so red and blue change places.
      d[i * 4 + 0] = s[i * 4 + 2];
      d[i * 4 + 1] = s[i * 4 + 1];
      d[i * 4 + 2] = s[i * 4 + 0];
      d[i * 4 + 3] = s[i * 4 + 3];
    }
  }
  stbi_image_free(pixels);
  return true;
}

// Write callback for stb_image_write, whose context pointer must be a std::vector<uint8_t>. The
// writer may call it many times for one picture, so it appends, and the caller clears the vector
// beforehand, as HdrCodec::Encode does.
void AppendToVector(void* vector, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(vector);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

const ImageCodec& GeneralImageCodec() {
  static const GeneralCodec codec;
  return codec;
}

}  // namespace kv
