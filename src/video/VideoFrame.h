// VideoFrame: one presented frame of video on its way from the allocator
// through the video media, the scene and the tour to the viewer, as one
// value handed from sink to sink (VideoFrameSink): the tour is the scene's
// sink, the scene its media's, the media its allocator's.
//
// The texture is borrowed from the video's allocator: valid until the next
// frame replaces it or the video's graph goes away. An empty frame (no
// texture) says that the frames so far are gone: whoever still holds one of
// their textures lets go of it before the call returns.
#pragma once

#include <cstdint>

namespace kv {

class Texture;

struct VideoFrame {
  Texture* texture = nullptr;
  int32_t width = 0;  // frame size in pixels (the texture may be larger)
  int32_t height = 0;
  int32_t format = 0;  // the allocator's format code (32, 24, -32, or the planar I420 code)
  int64_t time = 0;    // where the frame starts in the video, 100 ns

  bool IsEmpty() const { return texture == nullptr; }
};

// Where presented frames go. OnFrame runs on the engine's presentation
// thread inside the allocator's lock and then the media's (scene's) lock;
// an empty frame comes on the window thread as a video's graph goes.
class VideoFrameSink {
 public:
  virtual void OnFrame(const VideoFrame& frame) = 0;

 protected:
  ~VideoFrameSink() = default;
};

}  // namespace kv
