// FrameConverter: turns decoded frames into a surface's pixel layout with
// libswscale, on the calling thread plus helper threads of its own. A frame
// of the output size is cut into horizontal bands converted side by side
// (each band is converted as an image of its own, which is exact for the
// unscaled conversions); a frame of another size (a stream that changed
// size) is scaled on the calling thread.
//
// One thread at a time calls Convert; the helpers are joined by the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace kv {

class VideoSurface;

class FrameConverter {
 public:
  // `bands`: how many bands a frame is cut into (1: no helper threads).
  explicit FrameConverter(int32_t bands);
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts `frame` into the top-left outWidth x outHeight pixels at `dst`
  // (rows `pitch` bytes apart) in `outFormat` (an AVPixelFormat value).
  bool Convert(const AVFrame* frame, uint8_t* dst, int32_t pitch, int32_t outWidth,
               int32_t outHeight, int32_t outFormat);
  // Writes `frame` as limited-range 8-bit YUV 4:2:0 into three planes (Y
  // outWidth x outHeight, U and V half size rounded up; `pitches` bytes per
  // row). A frame that already is that, at the output size, is copied row by
  // row; any other is converted (and scaled) with libswscale.
  bool ConvertToPlanes(const AVFrame* frame, uint8_t* const planes[3], const int32_t pitches[3],
                       int32_t outWidth, int32_t outHeight);
  // Hands `frame`'s planes to `surface` (planar, outWidth x outHeight)
  // without copying them: the surface keeps a new reference to the frame's
  // buffers until it shows another frame. False (surface unchanged) when the
  // frame is not one that ConvertToPlanes would copy as it is, or its
  // buffers are not reference counted.
  static bool LendPlanes(const AVFrame* frame, VideoSurface* surface, int32_t outWidth,
                         int32_t outHeight);
  // True when ConvertToPlanes copies frames of `format` (an AVPixelFormat
  // value) and `range` (an AVColorRange value) as they are.
  static bool CopiesAsPlanes(int32_t format, int32_t range);

 private:
  struct Band {
    SwsContext* context = nullptr;
    int32_t top = 0, rows = 0;  // source and target rows of this band
    int32_t width = 0, inFormat = -1, outFormat = -1;
    bool ok = false;
  };
  bool ConvertBand(Band& band);
  void HelperLoop(size_t index);

  SwsContext* scaler_ = nullptr;  // calling thread only
  AVFrame* scratch_ = nullptr;    // ConvertToPlanes' conversions land here first
  std::vector<std::thread> helpers_;
  std::vector<Band> bands_;  // band i is used by helper i (band 0 by the caller)

  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t generation_ = 0;
  int32_t pending_ = 0;
  bool quit_ = false;
  // the job of the current generation
  const AVFrame* frame_ = nullptr;
  uint8_t* dst_ = nullptr;
  int32_t pitch_ = 0;
};

}  // namespace kv
