// Small value types shared by the graphics layer.
#pragma once

#include <cstdint>

#include "platform/imagefile/PixelTypes.h"

namespace kv {

// Drawing area of the back buffer in pixels (origin top-left) and the depth
// range that clip depth 0..1 maps to.
struct Viewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

enum class TransformState : uint32_t {
  World,
  View,
  Projection,
  Texture0,  // texture coordinate transform of stage 0 (see SetTextureTransformFlags)
};

// What the stage-0 texture transform does with the vertex's (u, v).
enum class TextureTransformFlags : uint32_t {
  Disabled = 0,  // coordinates used as given (the default)
  Count2 = 2,    // (u, v, 1, 0) * Texture0 matrix; the first two results are used
};

// Which triangles are dropped. Triangles are classified after projection
// in screen space with y down, as the left-handed pipeline sees them.
enum class CullMode : uint32_t {
  None = 1,              // draw both sides
  Clockwise = 2,         // drop triangles whose vertices appear clockwise on screen
  CounterClockwise = 3,  // drop counter-clockwise ones (the device default)
};

enum class TextureAddress : uint32_t {
  Wrap = 1,  // the default
  Mirror = 2,
  Clamp = 3,
};

enum class PrimitiveType : uint32_t {
  TriangleList = 4,
  TriangleStrip = 5,
};

// Flags of GraphicsDevice::Clear (combine with |).
enum ClearFlags : uint32_t {
  kClearTarget = 1,
  kClearZBuffer = 2,
  kClearStencil = 4,
};

// Result of GraphicsDevice::Reset.
enum class ResetResult {
  Ok,
  InvalidCall,  // the new size is unusable (zero, negative or too large); the old buffer stays
  Failed,       // the context could not make the new buffer
};

}  // namespace kv
