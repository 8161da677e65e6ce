// The graphics device: everything the program draws goes through one of
// these. It sits on an OpenGL 3.3 core context and offers a small fixed
// pipeline with left-handed, row-vector conventions:
//
//   clip = (x, y, z, 1) * World * View * Projection
//
// clip depth 0..1 (near..far) and screen y down, origin at the top-left of
// the back buffer. Vertices carry a diffuse colour that modulates the
// texture of stage 0 (no lighting is ever computed).
//
// Contexts (GlContext.h: one interface, an EGL and an SDL implementation):
//   - CreateHeadless: an offscreen back buffer on a surfaceless EGL display
//     (Mesa; llvmpipe works). ReadPixels reads the frame back.
//   - CreateForWindow: the OpenGL context of an SDL2 window (made with
//     SDL_WINDOW_OPENGL after PrepareWindowAttributes()).
//   - CreateForContext: any other GlContext (a window layer's own).
// A failed creation returns null and a message in *error; it never aborts.
//
// Threads: the device and every call below that touches OpenGL belong to the
// thread that created it (the drawing thread), except where a comment says
// "any thread". Textures and vertex buffers are plain memory objects that any
// thread may create, fill and destroy (see Texture.h); the device uploads
// them when they are drawn.
//
// A frame:
//   device->BeginScene();
//   device->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
//   sprites.Begin(); sprites.Draw(tex, nullptr, 0xFFFFFFFF); sprites.End();
//   device->EndScene();
//   device->Present();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/gfx/VertexProjection.h"
#include "platform/imagefile/Texture.h"

struct SDL_Window;

namespace kv {

class GlContext;
class SpriteBatch;

class GraphicsDevice {
 public:
  // Offscreen device with a width x height back buffer. Null + *error when no
  // EGL/OpenGL 3.3 context can be made or the size is not in 1..16384.
  static std::unique_ptr<GraphicsDevice> CreateHeadless(int32_t width, int32_t height,
                                                        std::string* error = nullptr);
  // Device drawing into `window`'s default framebuffer; the back-buffer size
  // is the window's drawable size. Null + *error on failure.
  static std::unique_ptr<GraphicsDevice> CreateForWindow(SDL_Window* window,
                                                         std::string* error = nullptr);
  // Sets the SDL OpenGL attributes (3.3 core, double buffer, 24-bit depth,
  // 8-bit stencil). Call after SDL_Init and before creating the window.
  static void PrepareWindowAttributes();
  // Device on a context of the caller's; a headless context gets a
  // width x height offscreen back buffer (1..16384), a window context the
  // size of its drawable. Null + *error on failure (the context is let go).
  static std::unique_ptr<GraphicsDevice> CreateForContext(std::unique_ptr<GlContext> context,
                                                          int32_t width, int32_t height,
                                                          std::string* error = nullptr);

  ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  bool IsHeadless() const;
  int32_t BackBufferWidth() const;
  int32_t BackBufferHeight() const;
  // Makes this device's context current on the calling thread (needed only
  // when the drawing thread is not the one that created the device).
  bool MakeCurrent();

  // --- frame ---
  bool BeginScene();  // false when a scene is already open
  bool EndScene();    // false when no scene is open
  // Fills the current viewport: colour (0xAARRGGBB), depth, stencil, as flags say.
  bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil);
  // Shows the frame: swaps the window's buffers (synchronised to the display
  // where there is one); headless, finishes the frame (the back buffer keeps
  // its contents for ReadPixels).
  bool Present();
  // New back-buffer size (for a window: 0 x 0 means the window's drawable
  // size). Resets the viewport to the whole buffer; textures, vertex buffers,
  // fonts and sprite batches stay valid. InvalidCall for negative sizes or
  // sides above 16384 (and 0 headless): the old buffer stays.
  ResetResult Reset(int32_t width, int32_t height);

  // Reads the back buffer as B, G, R, A bytes, top row first (width x height
  // of the back buffer). Works on every device; used by tests and screenshots.
  bool ReadPixels(std::vector<uint8_t>& bgra);
  // How many sets of plane textures the device keeps for planes lent to
  // planar textures (video frames): as many as distinct such textures one
  // scene drew, at most 4, none once none was drawn for 120 scenes. For
  // diagnostics and tests.
  size_t SharedPlaneSets() const;

  // --- viewport and transforms ---
  Viewport GetViewport() const;
  // False (unchanged) for an empty viewport, one reaching outside the back
  // buffer, or a depth range outside 0 <= minZ <= maxZ <= 1.
  bool SetViewport(const Viewport& viewport);
  // Limits drawing (primitives and sprite batches, not Clear) to `rect`, in
  // back-buffer pixels from the top-left corner; null draws everywhere
  // again [null]. False (unchanged) for an empty rectangle.
  bool SetClipRect(const Rect* rect);
  void SetTransform(TransformState state, const Matrix& matrix);
  Matrix GetTransform(TransformState state) const;
  void SetTextureTransformFlags(TextureTransformFlags flags);  // stage 0; Disabled by default
  // How DrawPrimitive places vertices (VertexProjection.h): the matrices
  // [Matrices], or a projection of their direction in view space that the
  // vertex shader makes, `scale` clip units per unit of its radius up and
  // scale / `aspect` (the viewport's width / height) across. A scale or
  // aspect that is not a positive number gives Matrices. Sprite batches
  // always draw with the matrices' screen mapping.
  void SetVertexProjection(VertexProjection kind, float scale = 1.0f, float aspect = 1.0f);
  VertexProjection GetVertexProjection() const;

  // --- render states (the device defaults in brackets) ---
  void SetCullMode(CullMode mode);        // [CounterClockwise]
  void SetZEnable(bool enable);           // depth test and depth write [on]
  void SetAlphaBlendEnable(bool enable);  // source alpha / inverse source alpha [off]
  void SetLighting(bool enable);          // recorded only: vertex colours are used as given
  CullMode GetCullMode() const;
  bool GetZEnable() const;
  bool GetAlphaBlendEnable() const;

  // --- stage 0 sampling [Point filters, Wrap addressing] ---
  // Textures have one level, so the mip filter has nothing to choose from
  // and is only recorded.
  void SetSamplerFilter(Filter minFilter, Filter magFilter, Filter mipFilter = Filter::None);
  void SetSamplerAddress(TextureAddress u, TextureAddress v);
  // The texture sampled by stage 0; null draws with the vertex colour only.
  // Only stage 0 exists: another stage gives false. The texture is borrowed
  // and must outlive its use by draw calls.
  bool SetTexture(uint32_t stage, Texture* texture);
  Texture* GetTexture() const;

  // --- geometry ---
  // Same as VertexBuffer::Create (any thread).
  std::unique_ptr<VertexBuffer> CreateVertexBuffer(size_t bytes);
  // Stream 0: the buffer (borrowed) and the vertex stride (must be 24).
  bool SetStreamSource(VertexBuffer* buffer, uint32_t stride = sizeof(Vertex));
  // Draws `count` primitives starting at vertex `start` of the stream source
  // with the current transforms, states and texture. False when no stream is
  // set, the vertices would run past the buffer, or no scene is open.
  bool DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count);

  // --- textures ---
  // Same as Texture::Create (any thread).
  std::unique_ptr<Texture> CreateTexture(int32_t width, int32_t height,
                                         TextureFormat format = TextureFormat::A8R8G8B8);
  // Copies the source rectangle of `source` (null: whole texture) into the
  // target rectangle of `target` (null: whole texture), scaling with `filter`
  // (None and Point: nearest texel; Linear: bilinear, edges clamped). False
  // when a texture is null or planar, source and target are the same
  // texture, a rectangle is empty or outside its texture. Works on the texel copies in
  // memory (formats are copied as bytes), so any thread may call it.
  bool StretchRect(Texture* source, const Rect* sourceRect, Texture* target, const Rect* targetRect,
                   Filter filter);

  // Draw calls issued to OpenGL since the device was made (primitives and
  // sprite batches; for measuring a frame's cost).
  uint64_t DrawCallCount() const { return drawCalls_; }

  // Texture contents sent to the card since the device was made: a texture
  // goes up when it is first drawn and again only after its contents
  // changed, however often it is drawn in between. `seconds` is the time
  // spent in those uploads on the drawing thread. Any thread.
  struct UploadStats {
    uint64_t uploads = 0;
    uint64_t bytes = 0;
    double seconds = 0;
  };
  UploadStats GetUploadStats() const;
  // Waits until every command sent so far has been carried out (for
  // timing the stages of a frame; a frame never needs it).
  void Finish();

 private:
  friend class SpriteBatch;
  struct Impl;
  explicit GraphicsDevice(std::unique_ptr<Impl> impl);

  // Sprite batches draw through this: screen-space vertices (x, y in back
  // buffer pixels), triangle list, one texture, alpha blending on.
  void DrawScreenTriangles(const Vertex* vertices, size_t count, Texture* texture);

  std::unique_ptr<Impl> impl_;
  uint64_t drawCalls_ = 0;
};

}  // namespace kv
