// Small value types of pixels shared by the picture files and the graphics
// layer: rectangles, texel layouts, filters.
#pragma once

#include <cstdint>

namespace kv {

// Integer rectangle, right and bottom exclusive (a 10x10 rectangle at the
// origin is {0, 0, 10, 10}).
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // Held within int32_t: a stored rectangle may span more than it can say.
  int32_t Width() const { return Span(left, right); }
  int32_t Height() const { return Span(top, bottom); }
  static int32_t Span(int32_t from, int32_t to) {
    const int64_t span = int64_t{to} - from;
    return span > INT32_MAX ? INT32_MAX : span < INT32_MIN ? INT32_MIN : static_cast<int32_t>(span);
  }
};

// Texel layouts, named by the 32-bit word read little-endian: A8R8G8B8 is
// bytes B, G, R, A in memory. The X variants ignore the fourth byte (drawn as
// opaque). A8B8G8R8 is bytes R, G, B, A.
enum class TextureFormat : uint32_t {
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  A8B8G8R8 = 32,
  X8B8G8R8 = 33,
  // Planar 8-bit YUV 4:2:0 for video: a width x height Y plane, then U and V
  // planes of ceil(width/2) x ceil(height/2). Drawn as RGB (opaque) by the
  // device's shader with the texture's YuvMatrix. The value is the
  // four-character code 'I','4','2','0' read little-endian.
  I420 = 0x30323449,
};

// How a planar texture's samples become RGB (both limited range: Y 16..235,
// U and V 16..240).
enum class YuvMatrix : uint32_t {
  Bt601 = 0,  // the default
  Bt709 = 1,
};

// Texture filters (sampling, StretchRect, image loading).
enum class Filter : uint32_t {
  None = 0,    // no filtering (StretchRect: same as Point; image load: no scaling)
  Point = 1,   // nearest texel
  Linear = 2,  // bilinear
};

}  // namespace kv
