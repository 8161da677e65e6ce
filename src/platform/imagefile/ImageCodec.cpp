#include "platform/imagefile/ImageCodec.h"

#include <array>

namespace kv {
namespace {

// The order of recognition. The signatures of the formats up to TGA do not
// overlap; TGA, which has none, is told by its header fields and comes
// after them; the general reader takes what is left.
const std::array<const ImageCodec*, 10>& Table() {
  static const std::array<const ImageCodec*, 10> table = {
      &PngImageCodec(), &JpegImageCodec(), &BmpImageCodec(), &DdsImageCodec(), &PfmImageCodec(),
      &PpmImageCodec(), &HdrImageCodec(),  &DibImageCodec(), &TgaImageCodec(), &GeneralImageCodec(),
  };
  return table;
}

}  // namespace

std::span<const ImageCodec* const> ImageCodecs() { return Table(); }

const ImageCodec* FindImageCodec(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  for (const ImageCodec* codec : Table())
    if (codec->Probe(data, size)) return codec;
  return nullptr;
}

const ImageCodec* ImageCodecFor(ImageFileFormat format) {
  if (format == ImageFileFormat::Unknown) return nullptr;
  for (const ImageCodec* codec : Table())
    if (codec->Format() == format) return codec;
  return nullptr;
}

}  // namespace kv
