// JPEG: colour and greyscale streams read (CMYK refused), written at quality
// 90 without alpha; libjpeg is driven by JpegCodec.
#include "platform/imagefile/ImageCodecSupport.h"
#include "platform/imagefile/JpegCodec.h"

namespace kv {
namespace {

constexpr int kQuality = 90;

// Decodes straight into the destination rows, for a stream of the size the
// header gave.
class RowsSink final : public JpegSink {
 public:
  RowsSink(const PixelRows& rows, int32_t width, int32_t height)
      : rows_(rows), width_(width), height_(height) {}
  bool Begin(int32_t width, int32_t height) override {
    return width == width_ && height == height_;
  }
  uint8_t* Row(int32_t y) override { return y < height_ ? rows_.Row(y) : nullptr; }

 private:
  PixelRows rows_;
  int32_t width_, height_;
};

class JpegImageFileCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Jpg; }
  const char* Name() const override { return "JPEG"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    return JpegCodec::ReadSize(data, size, width, height);
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    RowsSink sink(rows, width, height);
    return JpegCodec::Decode(data, size, JpegCodec::Request{}, sink);
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    return JpegCodec::Encode(bgra, width, height, kQuality, out);
  }
};

}  // namespace

const ImageCodec& JpegImageCodec() {
  static const JpegImageFileCodec codec;
  return codec;
}

}  // namespace kv
