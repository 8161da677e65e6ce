#include "platform/engine/FrameConverter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/engine/VideoSurface.h"
#include "platform/sys/ThreadName.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kv {

namespace {
constexpr int32_t kMinBandRows = 64;
}

FrameConverter::FrameConverter(int32_t bands) {
  bands_.resize(static_cast<size_t>(std::clamp(bands, 1, 8)));
  for (size_t i = 1; i < bands_.size(); ++i) helpers_.emplace_back([this, i] { HelperLoop(i); });
}

FrameConverter::~FrameConverter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  for (auto& t : helpers_) t.join();
  for (auto& b : bands_) sws_freeContext(b.context);
  sws_freeContext(scaler_);
  av_frame_free(&scratch_);
}

bool FrameConverter::ConvertBand(Band& band) {
  const AVFrame* f = frame_;
  const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  if (desc == nullptr) return false;
  // (Convert drops the context when the band's rows or output format change.)
  if (!band.context || band.width != f->width || band.inFormat != f->format) {
    sws_freeContext(band.context);
    band.context = sws_getContext(f->width, band.rows, static_cast<AVPixelFormat>(f->format),
                                  f->width, band.rows, static_cast<AVPixelFormat>(band.outFormat),
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    band.width = f->width;
    band.inFormat = f->format;
  }
  if (!band.context) return false;
  const uint8_t* src[4] = {};
  int srcStride[4] = {};
  for (int p = 0; p < 4 && f->data[p]; ++p) {
    const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    const int y = chroma ? (band.top >> desc->log2_chroma_h) : band.top;
    src[p] = f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p];
    srcStride[p] = f->linesize[p];
  }
  uint8_t* dst[4] = {dst_ + static_cast<ptrdiff_t>(band.top) * pitch_, nullptr, nullptr, nullptr};
  const int dstStride[4] = {pitch_, 0, 0, 0};
  return sws_scale(band.context, src, srcStride, 0, band.rows, dst, dstStride) > 0;
}

void FrameConverter::HelperLoop(size_t index) {
  SetThreadName("kv-convert");
  uint64_t seen = 0;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    Band& band = bands_[index];
    band.ok = band.rows <= 0 || ConvertBand(band);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --pending_;
    }
    cv_.notify_all();
  }
}

bool FrameConverter::Convert(const AVFrame* frame, uint8_t* dst, int32_t pitch, int32_t outWidth,
                             int32_t outHeight, int32_t outFormat) {
  const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const bool sameSize = frame->width == outWidth && frame->height == outHeight;
  const int32_t n = static_cast<int32_t>(bands_.size());
  if (!sameSize || n == 1 || desc == nullptr || outHeight < n * kMinBandRows) {
    scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), outWidth, outHeight,
                                   static_cast<AVPixelFormat>(outFormat), SWS_FAST_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    return sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
  }
  // Band boundaries on whole chroma rows (and 16-row steps).
  const int32_t align = std::max(16, 1 << desc->log2_chroma_h);
  const int32_t step = (outHeight / n + align - 1) / align * align;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = frame;
    dst_ = dst;
    pitch_ = pitch;
    for (int32_t i = 0; i < n; ++i) {
      Band& b = bands_[static_cast<size_t>(i)];
      const int32_t top = std::min(i * step, outHeight);
      const int32_t rows = std::min(step, outHeight - top);
      if (b.rows != rows || b.outFormat != outFormat) {
        sws_freeContext(b.context);
        b.context = nullptr;
      }
      b.top = top;
      b.rows = rows;
      b.outFormat = outFormat;
    }
    pending_ = n - 1;
    ++generation_;
  }
  cv_.notify_all();
  bool ok = ConvertBand(bands_[0]);
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return pending_ == 0; });
  for (size_t i = 1; i < bands_.size(); ++i) ok = ok && bands_[i].ok;
  return ok;
}

bool FrameConverter::CopiesAsPlanes(int32_t format, int32_t range) {
  return format == AV_PIX_FMT_YUV420P && range != AVCOL_RANGE_JPEG;
}

bool FrameConverter::LendPlanes(const AVFrame* frame, VideoSurface* surface, int32_t outWidth,
                                int32_t outHeight) {
  if (!CopiesAsPlanes(frame->format, frame->color_range) || frame->width != outWidth ||
      frame->height != outHeight || frame->buf[0] == nullptr)
    return false;
  AVFrame* reference = av_frame_clone(frame);
  if (reference == nullptr) return false;
  std::shared_ptr<void> owner(reference, [](void* p) {
    auto* f = static_cast<AVFrame*>(p);
    av_frame_free(&f);
  });
  const uint8_t* const planes[3] = {reference->data[0], reference->data[1], reference->data[2]};
  const int32_t pitches[3] = {reference->linesize[0], reference->linesize[1],
                              reference->linesize[2]};
  return surface->ShowPlanes(std::move(owner), planes, pitches);
}

bool FrameConverter::ConvertToPlanes(const AVFrame* frame, uint8_t* const planes[3],
                                     const int32_t pitches[3], int32_t outWidth,
                                     int32_t outHeight) {
  const int32_t chromaWidth = (outWidth + 1) / 2;
  for (int p = 0; p < 3; ++p)
    if (pitches[p] < (p == 0 ? outWidth : chromaWidth)) return false;
  // Rows stored bottom-up (negative line sizes) go through libswscale.
  const bool rowsDown = frame->linesize[0] >= outWidth && frame->linesize[1] >= chromaWidth &&
                        frame->linesize[2] >= chromaWidth;
  if (CopiesAsPlanes(frame->format, frame->color_range) && frame->width == outWidth &&
      frame->height == outHeight && rowsDown) {
    for (int p = 0; p < 3; ++p) {
      if (frame->data[p] == nullptr) return false;
      const int32_t w = p == 0 ? outWidth : chromaWidth;
      const int32_t h = p == 0 ? outHeight : (outHeight + 1) / 2;
      const uint8_t* src = frame->data[p];
      uint8_t* dst = planes[p];
      if (frame->linesize[p] == pitches[p]) {
        std::memcpy(
            dst, src,
            static_cast<size_t>(pitches[p]) * static_cast<size_t>(h - 1) + static_cast<size_t>(w));
        continue;
      }
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * pitches[p],
                    src + static_cast<ptrdiff_t>(y) * frame->linesize[p], static_cast<size_t>(w));
    }
    return true;
  }
  // libswscale may write past the end of rows whose pitch is not a multiple
  // of its vector width: it writes into a padded frame of its own, copied out.
  if (scratch_ == nullptr || scratch_->width != outWidth || scratch_->height != outHeight) {
    av_frame_free(&scratch_);
    scratch_ = av_frame_alloc();
    if (scratch_ == nullptr) return false;
    scratch_->width = outWidth;
    scratch_->height = outHeight;
    scratch_->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(scratch_, 0) < 0) {
      av_frame_free(&scratch_);
      return false;
    }
  }
  scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), outWidth, outHeight,
                                 AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  if (sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, scratch_->data,
                scratch_->linesize) <= 0)
    return false;
  for (int p = 0; p < 3; ++p) {
    const int32_t w = p == 0 ? outWidth : chromaWidth;
    const int32_t h = p == 0 ? outHeight : (outHeight + 1) / 2;
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(planes[p] + static_cast<ptrdiff_t>(y) * pitches[p],
                  scratch_->data[p] + static_cast<ptrdiff_t>(y) * scratch_->linesize[p],
                  static_cast<size_t>(w));
  }
  return true;
}

}  // namespace kv
