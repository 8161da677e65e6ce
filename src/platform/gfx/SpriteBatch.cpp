/*
 * Collects textured quads as plain triangles and hands them to the device in runs that share one
 * texture. Draw applies the transform on the CPU while queuing, so later transform changes leave
 * queued quads alone. A run goes out when the texture changes, on Flush or at End. Textures are
 * held by bare pointer, so each must stay alive until its run is sent.
 */
#include "platform/gfx/SpriteBatch.h"

#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/Texture.h"

namespace kv {

SpriteBatch::SpriteBatch(GraphicsDevice& device) : device_(device) { vertices_.reserve(6 * 256); }

SpriteBatch::~SpriteBatch() = default;

bool SpriteBatch::Begin(uint32_t /*flags*/) {
  if (begun_) return false;
  begun_ = true;
  vertices_.clear();
  batchTexture_ = nullptr;
  return true;
}

bool SpriteBatch::Flush() {
  if (!begun_) return false;
  if (!vertices_.empty())
    device_.DrawScreenTriangles(vertices_.data(), vertices_.size(), batchTexture_);
  // Clearing keeps the vector's capacity, and batchTexture_ stays set so that further quads can
  // continue with the same texture.
  vertices_.clear();
  return true;
}

bool SpriteBatch::End() {
  if (!begun_) return false;
  Flush();
  begun_ = false;
  batchTexture_ = nullptr;
  return true;
}

bool SpriteBatch::Draw(Texture* texture, const Rect* source, const Vector3* centre,
                       const Vector3* position, uint32_t colour) {
  if (!begun_ || texture == nullptr) return false;
  const Rect r = source ? *source : Rect{0, 0, texture->Width(), texture->Height()};
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // The flush must come before the switch, since queued vertices belong to the old texture. On the
  // first Draw nothing is queued and nothing is sent.
  if (texture != batchTexture_) {
    Flush();
    batchTexture_ = texture;
  }
  const float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f;
  const float px = position ? position->x : 0.0f, py = position ? position->y : 0.0f;
  const float x0 = px - cx, y0 = py - cy;
  const float x1 = x0 + static_cast<float>(r.Width()), y1 = y0 + static_cast<float>(r.Height());
  const float tw = static_cast<float>(texture->Width()), th = static_cast<float>(texture->Height());
  // A source spanning 16 to 32 across a texture 64 wide gives u from 0.25 to 0.5.
  const float u0 = static_cast<float>(r.left) / tw, u1 = static_cast<float>(r.right) / tw;
  const float v0 = static_cast<float>(r.top) / th, v1 = static_cast<float>(r.bottom) / th;
  const Matrix& m = transform_;
  auto corner = [&](float x, float y, float u, float v) {
    Vertex out;
    out.x = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    out.y = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
    out.z = 0.0f;
    out.diffuse = colour;
    out.u = u;
    out.v = v;
    return out;
  };
  const Vertex a = corner(x0, y0, u0, v0), b = corner(x1, y0, u1, v0);
  const Vertex c = corner(x0, y1, u0, v1), d = corner(x1, y1, u1, v1);
  // Two triangles share the edge b-c and wind the same way.
  vertices_.insert(vertices_.end(), {a, b, c, b, d, c});
  return true;
}

}  // namespace kv
