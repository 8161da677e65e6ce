// The window context: the OpenGL context of an SDL2 window.
#include <SDL2/SDL.h>

#include "platform/gfx/GlContext.h"

namespace kv {
namespace {

// Owns the OpenGL context but borrows the window, so the window must outlive this object: even the
// destructor still hands it to SDL.
class SdlWindowContext final : public GlContext {
 public:
  SdlWindowContext(SDL_Window* window, SDL_GLContext context)
      : window_(window), context_(context) {}
  ~SdlWindowContext() override {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  bool IsHeadless() const override { return false; }
  void Present() override { SDL_GL_SwapWindow(window_); }
  // The size is in pixels, which on a high-DPI display can exceed the window's size in screen
  // coordinates. Both pointers must be non-null.
  bool DrawableSize(int32_t* width, int32_t* height) const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    *width = w;
    *height = h;
    return true;
  }

 private:
  SDL_Window* window_;  // borrowed
  SDL_GLContext context_;
};

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

// Must run before the window is created, because SDL chooses the window's pixel format from the
// buffer sizes set here.
void PrepareSdlWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

std::unique_ptr<GlContext> CreateSdlWindowContext(SDL_Window* window, std::string* error) {
  if (window == nullptr) {
    SetError(error, "graphics device: no window");
    return nullptr;
  }
  SDL_GLContext made = SDL_GL_CreateContext(window);
  if (made == nullptr) {
    SetError(error, std::string("graphics device: cannot create the window's OpenGL context: ") +
                        SDL_GetError());
    return nullptr;
  }
  // Wrapped before MakeCurrent so that a failure below deletes the context through the destructor.
  // The error text is built first, while SDL still holds that failure's message.
  auto context = std::make_unique<SdlWindowContext>(window, made);
  if (!context->MakeCurrent()) {
    SetError(error, std::string("graphics device: cannot make the window's context current: ") +
                        SDL_GetError());
    return nullptr;
  }
  // The interval applies to the current context, so this has to follow MakeCurrent; 1 ties Present
  // to vertical sync.
  SDL_GL_SetSwapInterval(1);
  return context;
}

}  // namespace kv
