// GlContext: the OpenGL 3.3 core context a GraphicsDevice draws with, and
// what differs between where it draws. Two kinds:
//   - headless (CreateEglHeadlessContext): a context on a surfaceless EGL
//     display (Mesa; llvmpipe works); the device draws into an offscreen
//     back buffer of its own and reads it back;
//   - window (CreateSdlWindowContext): the context of an SDL2 window made
//     with SDL_WINDOW_OPENGL (after PrepareSdlWindowAttributes); the device
//     draws into the window's default framebuffer and swaps it.
// A window layer with another kind of window plugs in here: give
// GraphicsDevice::CreateForContext a context of its own.
//
// A context belongs to the thread that makes it current; the device keeps
// track of which device's context is current on a thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace kv {

class GlContext {
 public:
  virtual ~GlContext() = default;  // lets go of the context (not current afterwards)

  // Makes the context current on the calling thread.
  virtual bool MakeCurrent() = 0;
  // True: the device needs an offscreen back buffer of its own.
  virtual bool IsHeadless() const = 0;
  // Shows the finished frame (a window swaps its buffers; headless flushes).
  virtual void Present() = 0;
  // The drawable's size in pixels; false when the context has no drawable.
  virtual bool DrawableSize(int32_t* width, int32_t* height) const = 0;
};

// Null + *error when EGL has no surfaceless platform or no 3.3 core context.
std::unique_ptr<GlContext> CreateEglHeadlessContext(std::string* error);
// The window's context, made current (with vertical sync where available).
// Null + *error for a null window or when SDL cannot make the context.
std::unique_ptr<GlContext> CreateSdlWindowContext(SDL_Window* window, std::string* error);
// Sets the SDL OpenGL attributes (3.3 core, double buffer, 8-bit colour,
// 24-bit depth, 8-bit stencil) for windows made after the call.
void PrepareSdlWindowAttributes();

}  // namespace kv
