// ImageCodec: one picture file format for ImageFile, which recognises,
// measures, decodes and encodes files only through the table of codecs
// here. Each format lives in a file of its own (ImageCodecPng.cpp,
// ImageCodecJpeg.cpp, ...; BMP and the bare DIB share one); a new format is
// one more such file, its accessor in ImageCodecSupport.h and its place in
// the table (ImageCodec.cpp).
//
// The table's order is the order of recognition: the first codec whose
// Probe accepts the bytes reads them, and a file it then refuses is refused
// (no other codec tries). The formats' signatures do not overlap; the last
// codec is the general reader, which takes the pictures no format claims
// (GIF, PSD, ...) and reports them as ImageFileFormat::Unknown.
//
// Pixels are A8R8G8B8 texels: bytes B, G, R, A. Data are untrusted; a codec
// checks every size it reads against the bytes it has, and ImageFile
// refuses sizes above its limits between ReadSize and Decode.
//
// Codecs are stateless singletons; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/imagefile/ImageFileFormat.h"

namespace kv {

// Where a decoder writes the picture: rows of B, G, R, A bytes, `pitch`
// bytes apart, top row first.
struct PixelRows {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;

  uint8_t* Row(int32_t y) const {
    return bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  }
};

class ImageCodec {
 public:
  // The code ImageInfo reports; Unknown for the general reader.
  virtual ImageFileFormat Format() const = 0;
  // A short name for messages ("PNG", "JPEG", ...).
  virtual const char* Name() const = 0;

  // Whether the bytes start like this format: a look at the signature or
  // the fixed header fields, nothing decoded.
  virtual bool Probe(const uint8_t* data, size_t size) const = 0;
  // The picture's size from the header. False when the header is damaged
  // or claims more than the data hold (where that can be told cheaply).
  virtual bool ReadSize(const uint8_t* data, size_t size, int32_t& width,
                        int32_t& height) const = 0;
  // Decodes the whole picture, of the size ReadSize gave, into `rows`.
  // False when the data are damaged or not supported.
  virtual bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
                      const PixelRows& rows) const = 0;

  // Whether Encode writes this format.
  virtual bool CanEncode() const { return false; }
  // Encodes width x height B, G, R, A pixels (rows without padding) into
  // `out`. False when the format is read-only or encoding fails.
  virtual bool Encode(const uint8_t* /*bgra*/, int32_t /*width*/, int32_t /*height*/,
                      std::vector<uint8_t>& /*out*/) const {
    return false;
  }

 protected:
  ~ImageCodec() = default;
};

// Every codec, in the order of recognition.
// Each format's codec (ImageCodecPng.cpp, ...).
const ImageCodec& PngImageCodec();
const ImageCodec& JpegImageCodec();
const ImageCodec& BmpImageCodec();
const ImageCodec& DibImageCodec();
const ImageCodec& DdsImageCodec();
const ImageCodec& PfmImageCodec();
const ImageCodec& PpmImageCodec();
const ImageCodec& HdrImageCodec();
const ImageCodec& TgaImageCodec();
const ImageCodec& GeneralImageCodec();

std::span<const ImageCodec* const> ImageCodecs();
// The first codec whose Probe accepts the bytes; null when none does.
const ImageCodec* FindImageCodec(const uint8_t* data, size_t size);
// The codec of `format`; null for Unknown or a code without a codec.
const ImageCodec* ImageCodecFor(ImageFileFormat format);

}  // namespace kv
