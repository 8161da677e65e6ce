// JPEG decoding of stored pictures to 24-bit bottom-up DIBs, with this
// decoder's limits on declared sizes; the library is driven by JpegCodec.
#include <cstring>
#include <utility>

#include "imaging/LegacyImageDecoder.h"
#include "platform/imagefile/JpegCodec.h"

namespace kv {

namespace {

// A JPEG stream can describe far more pixels than it stores (a flat picture
// costs a few bits per 8 x 8 block, less in a progressive stream). Pictures
// beyond this many pixels per input byte are refused before allocating.
constexpr int64_t kMaxJpegPixelsPerByte = 4096;
constexpr int64_t kMinJpegPixelBudget = int64_t{1} << 20;

// Allocates the DIB once the size is known and hands out its rows from the
// bottom up, their padding zeroed.
class DibSink final : public JpegSink {
 public:
  explicit DibSink(int32_t inputSize) : inputSize_(inputSize) {}

  bool Begin(int32_t width, int32_t height) override {
    if (!PackedDib::SizeAllowed(width, height)) return false;
    const int64_t budget = inputSize_ * kMaxJpegPixelsPerByte;
    if (int64_t{width} * height > (budget > kMinJpegPixelBudget ? budget : kMinJpegPixelBudget))
      return false;
    width_ = width;
    height_ = height;
    stride_ = PackedDib::Stride(24, width);
    const int64_t pixelBytes = stride_ * height;
    dib_ = PackedDib::Allocate(static_cast<size_t>(PackedDib::kHeaderSize + pixelBytes));
    if (!dib_) return false;
    dib_.WriteHeader(width, height, 24, static_cast<int32_t>(pixelBytes), 0);
    return true;
  }

  uint8_t* Row(int32_t y) override {
    if (!dib_ || y < 0 || y >= height_) return nullptr;
    uint8_t* row = dib_.data() + PackedDib::kHeaderSize + (height_ - 1 - y) * stride_;
    std::memset(row + 3 * int64_t{width_}, 0, static_cast<size_t>(stride_ - 3 * int64_t{width_}));
    return row;
  }

  PackedDib Take() { return std::move(dib_); }

 private:
  int64_t inputSize_;
  int32_t width_ = 0, height_ = 0;
  int64_t stride_ = 0;
  PackedDib dib_;
};

}  // namespace

PackedDib DecodeJpeg(const uint8_t* data, int32_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return {};
  DibSink sink(size);
  JpegCodec::Request request;
  request.pixels = JpegCodec::Pixels::Bgr;
  request.colourOnly = true;
  if (!JpegCodec::Decode(data, static_cast<size_t>(size), request, sink)) return {};
  return sink.Take();
}

}  // namespace kv
