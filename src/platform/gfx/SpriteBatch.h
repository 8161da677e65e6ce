// Draws two-dimensional pictures: each Draw is a textured quad in screen
// space (pixels of the current viewport, origin top-left, y down) under the
// batch's affine transform, its texels multiplied by an ARGB colour and
// alpha-blended (source alpha, inverse source alpha) over what is there.
// Quads are collected between Begin and End and sent in as few draw calls as
// texture changes allow (a change of texture or transform-independent state
// flushes; a change of transform does not, it applies per quad).
//
//   SpriteBatch sprites(*device);
//   sprites.Begin();
//   sprites.SetTransform(MatrixTranslation(10, 20, 0));
//   sprites.Draw(texture, nullptr, 0xFFFFFFFF);      // whole texture at (10, 20)
//   sprites.End();
//
// Drawing thread only. The device must outlive the batch.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/VertexBuffer.h"

namespace kv {

class GraphicsDevice;
class Texture;

// Begin flags.
enum SpriteFlags : uint32_t {
  kSpriteAlphaBlend = 0x10,  // always in effect; accepted for clarity
};

class SpriteBatch {
 public:
  explicit SpriteBatch(GraphicsDevice& device);
  ~SpriteBatch();
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;

  bool Begin(uint32_t flags = kSpriteAlphaBlend);  // false when already begun
  bool End();                                      // draws what is collected; false when not begun
  bool Flush();                                    // draws what is collected and stays begun
  bool IsBegun() const { return begun_; }

  // Queues `texture`'s `source` rectangle (null: the whole texture) as a
  // quad of the same size in pixels. Its point `centre` (null: the source
  // rectangle's top-left) is placed at `position` (null: the origin), then
  // the whole quad goes through the transform. Colour 0xAARRGGBB multiplies
  // the texels. False when not begun, texture is null or the rectangle is
  // empty.
  bool Draw(Texture* texture, const Rect* source, const Vector3* centre, const Vector3* position,
            uint32_t colour);
  bool Draw(Texture* texture, const Rect* source, uint32_t colour) {
    return Draw(texture, source, nullptr, nullptr, colour);
  }

  // The affine transform applied to every later quad: a point (x, y) becomes
  // (x, y, 0, 1) * transform (rows 0, 1 and 3 of the matrix are used). Kept
  // across Begin/End; identity at construction.
  void SetTransform(const Matrix& transform) { transform_ = transform; }
  const Matrix& GetTransform() const { return transform_; }

  GraphicsDevice& Device() const { return device_; }

 private:
  GraphicsDevice& device_;
  Matrix transform_ = Matrix::Identity();
  bool begun_ = false;
  Texture* batchTexture_ = nullptr;
  std::vector<Vertex> vertices_;
};

}  // namespace kv
