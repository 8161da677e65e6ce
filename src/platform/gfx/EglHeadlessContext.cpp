// The headless context: OpenGL 3.3 core on a surfaceless EGL display.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>
#include <mutex>

#include "platform/gfx/GlContext.h"

namespace kv {
namespace {

// EGL's display set-up and teardown are not safe to run side by side.
std::mutex gEglMutex;

void SetError(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

class EglHeadlessContext final : public GlContext {
 public:
  EglHeadlessContext(EGLDisplay display, EGLContext context)
      : display_(display), context_(context) {}
  ~EglHeadlessContext() override {
    std::lock_guard<std::mutex> guard(gEglMutex);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglReleaseThread();
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  bool IsHeadless() const override { return true; }
  void Present() override { glFlush(); }
  bool DrawableSize(int32_t*, int32_t*) const override { return false; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> CreateEglHeadlessContext(std::string* error) {
  std::lock_guard<std::mutex> guard(gEglMutex);
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (clientExtensions == nullptr ||
      std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr) {
    SetError(error,
             "graphics device: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    return nullptr;
  }
  EGLDisplay display =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    SetError(error, "graphics device: no surfaceless EGL display");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
    SetError(error, "graphics device: eglInitialize failed");
    return nullptr;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    SetError(error, "graphics device: EGL cannot bind the OpenGL API");
    return nullptr;
  }
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(display, configAttribs, &config, 1, &count) != EGL_TRUE || count < 1) {
    config = nullptr;  // fall back to a context without a configuration
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, "graphics device: cannot create an OpenGL 3.3 core context");
    return nullptr;
  }
  return std::make_unique<EglHeadlessContext>(display, context);
}

}  // namespace kv
