// VideoFrame: one presented frame of video on its way from the video media
// through the scene and the tour to the viewer. Only the allocator's own
// callback keeps the long argument list of the renderer's interface; past
// the video media a frame travels as this value.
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
  int32_t width = 0;   // frame size in pixels (the texture may be larger)
  int32_t height = 0;
  int32_t format = 0;  // the allocator's format code (32, 24, -32, or the planar I420 code)

  bool IsEmpty() const { return texture == nullptr; }
};

}  // namespace kv
