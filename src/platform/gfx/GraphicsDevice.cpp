/*
 * Draws textured triangles with OpenGL for a Direct3D-style set of device calls. Setters record
 * state in Impl, and a draw call turns that state into OpenGL state, uploads changed textures and
 * vertex buffers, and issues the draw. Drawing belongs to one thread, because context, slots and
 * scene counter are unguarded; textures and vertex buffers have mutexes, so other threads may fill
 * them between draws. Card objects carry the serial of the device that made them, and names no
 * longer needed go through a shared garbage list that is emptied at BeginScene and Present.
 * DrawPrimitive needs an open scene, while Clear, DrawScreenTriangles and ReadPixels need only the
 * context.
 */
#include "platform/gfx/GraphicsDevice.h"

// Must come before the GL headers: without it glext.h declares only function pointer types, and
// the calls beyond OpenGL 1.x below would not be declared.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/GlContext.h"
#include "platform/gfx/Shaders.h"
#include "platform/imagefile/CardGarbage.h"
#include "platform/imagefile/TexelStretch.h"

namespace kv {
namespace {

// Limit for each side in creation and Reset. At the limit, ReadPixels needs 16384 * 16384 * 4
// bytes, which is 1 GiB.
constexpr int32_t kMaxBackBufferSide = 16384;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The value does two jobs: it indexes Impl::programs and is written into the fragment shader as
// KIND, so the numbers must agree with the shader body. kProgramKinds is the array size, not a
// program.
enum ProgramKind { kProgramPlain = 0, kProgramTexels = 1, kProgramPlanar = 2, kProgramKinds = 3 };

// Anything but Linear, Filter::None included, becomes nearest sampling.
GLint ToGlFilter(Filter f) { return f == Filter::Linear ? GL_LINEAR : GL_NEAREST; }

GLint ToGlMinFilter(Filter minFilter, Filter mipFilter) {
  (void)mipFilter;  // textures have one level: mip filtering has nothing to choose from
  return ToGlFilter(minFilter);
}

// Wrap and values without a case of their own fall to GL_REPEAT.
GLint ToGlAddress(TextureAddress a) {
  switch (a) {
    case TextureAddress::Mirror:
      return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp:
      return GL_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// Returns 0 on failure, with the compiler's message in `log` and the shader object already
// deleted, so the caller has nothing to free. On success the caller owns the shader.
GLuint CompileShader(GLenum type, const char* source, std::string& log) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled and read with one byte less than its size, so the text always ends in a zero,
    // even when the driver cuts it short or writes nothing.
    char buf[1024] = {};
    glGetShaderInfoLog(shader, sizeof(buf) - 1, nullptr, buf);
    log = buf;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compared with a texture's lockOwner_ to find out whether this thread already holds its lock. The
// low bit is forced on so that the tag is never 0, the value that PrepareTexture reads as not
// locked.
uint64_t ThisThreadTag() {
  return static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) | 1u;
}

// Which device's context is current on this thread.
thread_local uint64_t tCurrentDevice = 0;  // serial number

// Starts at 1 because 0 means "no device" in tCurrentDevice and "no card copy" in glOwner_.
std::atomic<uint64_t> gNextSerial{1};

}  // namespace

struct GraphicsDevice::Impl {
  // Planes lent to textures (a video's frames, each shown by one of a few
  // textures in turn) go up into a small set of plane textures the device
  // shares, not into a copy per texture: a slot keeps the contents of the
  // texture drawn from it last, and a texture whose slot went to another
  // uploads again. A new upload takes a slot no draw of the current scene
  // used, so a video drawn once a scene needs one slot, not one per
  // texture of its rotation.
  struct LentSlot {
    GLuint names[3] = {0, 0, 0};
    int32_t width = 0, height = 0;
    uint64_t textureId = 0;  // whose planes it holds (0: none)
    uint64_t version = 0;    // of that texture's contents
    uint64_t lastScene = 0;  // the scene that last drew from it
  };
  static constexpr size_t kMaxLentSlots = 4;  // beyond: the least recently drawn is reused
  // Counted in steps of Impl::scene, which both BeginScene and Present advance. With one of each
  // per frame, 120 steps are about 60 frames.
  static constexpr uint64_t kLentSlotIdleScenes = 120;  // a slot not drawn from this long is freed

  // fixed after creation
  std::unique_ptr<GlContext> context;
  bool headless = true;  // the context's: the device keeps its own back buffer
  // Shared with each texture and buffer that has a card copy here, so the list stays valid for
  // those that outlive the device.
  std::shared_ptr<CardGarbage> garbage = std::make_shared<CardGarbage>();
  const uint64_t serial = gNextSerial.fetch_add(1);  // never reused, unlike addresses

  // drawing thread only
  int32_t width = 0;
  int32_t height = 0;
  GLuint framebuffer = 0;  // headless back buffer
  GLuint colourBuffer = 0;
  GLuint depthBuffer = 0;
  // Locations start at -1, and OpenGL ignores a uniform set at -1. Draw code can therefore set the
  // same uniforms on each program without asking which of them it has.
  struct Program {
    GLuint name = 0;
    GLint locTransform = -1, locTexTransform = -1, locTexTransformOn = -1, locYuv = -1;
    GLint locProjection = -1, locProjectionScale = -1;
  };
  Program programs[kProgramKinds];
  // The stream's layout is set again for each draw, since the vertex buffer can change, while the
  // sprite layout is recorded once in Initialise.
  GLuint streamVao = 0;
  GLuint spriteVao = 0;
  GLuint spriteVbo = 0;
  GLuint deviceSampler = 0;
  GLuint spriteSampler = 0;
  bool inScene = false;

  Viewport viewport;
  bool clipOn = false;
  Rect clip{};
  Matrix world = Matrix::Identity();
  Matrix view = Matrix::Identity();
  Matrix projection = Matrix::Identity();
  Matrix texture0 = Matrix::Identity();
  TextureTransformFlags texFlags = TextureTransformFlags::Disabled;
  VertexProjection projectionKind = VertexProjection::Matrices;
  float projectionScale = 1.0f, projectionAspect = 1.0f;
  CullMode cull = CullMode::CounterClockwise;
  bool zEnable = true;
  bool alphaBlend = false;
  bool lighting = false;
  Filter minFilter = Filter::Point, magFilter = Filter::Point, mipFilter = Filter::None;
  TextureAddress addressU = TextureAddress::Wrap, addressV = TextureAddress::Wrap;
  // Starts true so that the first draw writes the default filters and addressing into
  // deviceSampler.
  bool samplerDirty = true;
  // The bound texture and stream are borrowed pointers that draws dereference, so the caller must
  // keep both objects alive, or unbind them, for as long as draws may use them.
  Texture* texture = nullptr;
  VertexBuffer* stream = nullptr;
  std::vector<LentSlot> lentSlots;
  // Written by the drawing thread, read by any (GetUploadStats).
  std::atomic<uint64_t> uploadCount{0}, uploadBytes{0}, uploadNs{0};
  // Starts above the 0 of LentSlot::lastScene, so a slot not yet drawn from never looks used by
  // the current scene.
  uint64_t scene = 1;  // counts BeginScene and Present

  // The names can be deleted only while the context is current, so the context goes last. Objects
  // that were never created have name 0, which the glDelete calls for arrays ignore; this lets a
  // half-built device be destroyed too.
  ~Impl() {
    garbage->Close();
    if (MakeCurrent()) {
      for (const LentSlot& slot : lentSlots) glDeleteTextures(3, slot.names);
      GLuint buffers[] = {spriteVbo};
      glDeleteBuffers(1, buffers);
      GLuint vaos[] = {streamVao, spriteVao};
      glDeleteVertexArrays(2, vaos);
      GLuint samplers[] = {deviceSampler, spriteSampler};
      glDeleteSamplers(2, samplers);
      for (const Program& p : programs)
        if (p.name != 0) glDeleteProgram(p.name);
      if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
      GLuint rbs[] = {colourBuffer, depthBuffer};
      glDeleteRenderbuffers(2, rbs);
    }
    // Clears only this thread's mark. A mark left on another thread does no harm, because the
    // serial is never given to a later device.
    if (tCurrentDevice == serial) tCurrentDevice = 0;
    context.reset();
  }

  // Skips the context switch when this thread's mark already names this device. That holds as long
  // as contexts on the thread are switched through this method only. A failed switch leaves the
  // old mark.
  bool MakeCurrent() {
    if (tCurrentDevice == serial) return true;
    const bool ok = context && context->MakeCurrent();
    if (ok) tCurrentDevice = serial;
    return ok;
  }

  // In a window only the size is recorded, as the window system owns the buffers. Headless, the
  // names are made once and their storage is replaced on each call, so Reset reuses them. Width
  // and height change only after the framebuffer is found complete.
  bool AllocateBackBuffer(int32_t w, int32_t h) {
    if (!headless) {
      width = w;
      height = h;
      return true;
    }
    if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
    if (colourBuffer == 0) glGenRenderbuffers(1, &colourBuffer);
    if (depthBuffer == 0) glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    width = w;
    height = h;
    return true;
  }

  // Needs the context current. All kinds share the vertex shader and one fragment body, and differ
  // only in the KIND line put before it. After a failed link the program name stays in `programs`,
  // where ~Impl deletes it.
  bool BuildProgram(ProgramKind kind, std::string* error) {
    std::string log;
    const std::string fragment =
        "#version 330 core\n#define KIND " + std::to_string(kind) + "\n" + kFragmentShaderBody;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, log);
    // Skipped when the vertex shader failed, so that `log` keeps the message of the first failure.
    GLuint fs = vs != 0 ? CompileShader(GL_FRAGMENT_SHADER, fragment.c_str(), log) : 0;
    if (vs == 0 || fs == 0) {
      if (vs != 0) glDeleteShader(vs);
      SetError(error, "graphics device: shader compilation failed: " + log);
      return false;
    }
    Program& p = programs[kind];
    p.name = glCreateProgram();
    glAttachShader(p.name, vs);
    glAttachShader(p.name, fs);
    glLinkProgram(p.name);
    // An attached shader is only marked for deletion here and goes away together with the program,
    // so no handles need to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
      SetError(error, "graphics device: shader link failed");
      return false;
    }
    p.locTransform = glGetUniformLocation(p.name, "uTransform");
    p.locTexTransform = glGetUniformLocation(p.name, "uTexTransform");
    p.locTexTransformOn = glGetUniformLocation(p.name, "uTexTransformOn");
    p.locYuv = glGetUniformLocation(p.name, "uYuv");
    p.locProjection = glGetUniformLocation(p.name, "uProjection");
    p.locProjectionScale = glGetUniformLocation(p.name, "uProjectionScale");
    // Samplers on fixed units: texels or Y on 0, U on 1, V on 2.
    glUseProgram(p.name);
    glUniform1i(glGetUniformLocation(p.name, "uTexture"), 0);
    glUniform1i(glGetUniformLocation(p.name, "uTextureU"), 1);
    glUniform1i(glGetUniformLocation(p.name, "uTextureV"), 2);
    glUseProgram(0);
    return true;
  }

  // Runs once, with the context already current. On false the objects made so far stay in Impl,
  // and its destructor frees them.
  bool Initialise(std::string* error) {
    for (ProgramKind kind : {kProgramPlain, kProgramTexels, kProgramPlanar})
      if (!BuildProgram(kind, error)) return false;
    glGenVertexArrays(1, &streamVao);
    glGenVertexArrays(1, &spriteVao);
    glGenBuffers(1, &spriteVbo);
    // A vertex array object remembers the buffer bound when each attribute pointer is set, so both
    // must be bound before SetVertexLayout. After that DrawScreenTriangles only refills spriteVbo.
    glBindVertexArray(spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    SetVertexLayout(0);
    glBindVertexArray(0);
    glGenSamplers(1, &deviceSampler);
    glGenSamplers(1, &spriteSampler);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Uploads count on a row alignment of 4 as the resting state; UploadPlanes changes it and puts
    // it back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (glGetError() != GL_NO_ERROR) {
      SetError(error, "graphics device: OpenGL set-up failed");
      return false;
    }
    return true;
  }

  // Records the layout for the bound vertex array and buffer: three position floats at byte 0,
  // four colour bytes at 12, two texture coordinates at 16. These offsets and sizeof(Vertex) must
  // change together with Vertex.
  static void SetVertexLayout(size_t baseOffset) {
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(baseOffset));
    // GL_BGRA as the size reads the bytes in memory as blue, green, red, alpha, the order of a
    // little-endian 0xAARRGGBB value. OpenGL allows it only with normalised values, hence GL_TRUE.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(baseOffset + 12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(baseOffset + 16));
  }

  // Deletes the names that textures and buffers gave up. An OpenGL name can be deleted only with
  // its context current, so owners queue names and the drawing thread deletes them here.
  void CollectGarbage() {
    std::vector<uint32_t> textures, buffers;
    garbage->Take(textures, buffers);
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  }

  // Framebuffer 0 is the window's own.
  void BindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, headless ? framebuffer : 0); }

  // Viewport with the origin at the top-left onto OpenGL's bottom-left.
  void ApplyViewport() {
    // For a back buffer 480 high, a viewport with y 10 and height 100 gets y = 480 - 10 - 100 =
    // 370.
    const GLint y = height - viewport.y - viewport.height;
    glViewport(viewport.x, y, viewport.width, viewport.height);
    glDepthRange(viewport.minZ, viewport.maxZ);
  }

  // Makes the card's copy of `tex` current and gives its textures (a planar
  // texture: the Y, U and V planes; others: names[0]); false when it cannot
  // be drawn. Leaves textures bound on unit 0.
  bool PrepareTexture(Texture* tex, GLuint names[3]) {
    // A texture that showed lent planes until a writer took them over keeps
    // drawing from its shared set while the card has no copy of its own.
    if (tex->IsPlanar() && (tex->lent_.load(std::memory_order_acquire) ||
                            (tex->glOwner_ != serial && LentSlotOf(tex) != nullptr)))
      return PrepareLentPlanes(tex, names);
    // The card copy is missing or belongs to another device. The old names go to the garbage list
    // of the device that made them, before garbage_ and glOwner_ are pointed at this one.
    if (tex->glOwner_ != serial) {
      ReleaseOwnNames(tex);
      tex->garbage_ = garbage;
      tex->glOwner_ = serial;
      if (tex->IsPlanar()) {
        GLuint made[3] = {};
        glGenTextures(3, made);
        tex->glName_ = made[0];
        tex->glChroma_[0] = made[1];
        tex->glChroma_[1] = made[2];
        SpecifyPlanes(made, tex->width_, tex->height_);
      } else {
        GLuint name = 0;
        glGenTextures(1, &name);
        tex->glName_ = name;
        glBindTexture(GL_TEXTURE_2D, name);
        // Only level 0 is ever specified; a maximum level of 0 makes the texture complete without
        // mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // The bytes go up unconverted as R, G, B, A; swizzling at sampling puts
        // the channels right (a converting upload costs drivers a pass per texel).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width_, tex->height_, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        const bool bgraOrder =
            tex->format_ == TextureFormat::A8R8G8B8 || tex->format_ == TextureFormat::X8R8G8B8;
        // For A8R8G8B8 the bytes lie in memory as B, G, R, A but are uploaded as R, G, B, A, so
        // blue sits in the red channel. Reading red from GL_BLUE and blue from GL_RED undoes the
        // exchange.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, bgraOrder ? GL_BLUE : GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, bgraOrder ? GL_RED : GL_BLUE);
        const bool opaque =
            tex->format_ == TextureFormat::X8R8G8B8 || tex->format_ == TextureFormat::X8B8G8R8;
        // The X formats carry no alpha, so sampling returns 1 whatever their fourth byte holds.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, opaque ? GL_ONE : GL_ALPHA);
      }
      // The first upload waits for another thread's lock: there is nothing older to show.
      if (tex->lockOwner_.load(std::memory_order_acquire) == ThisThreadTag()) {
        // This thread already holds mutex_, and locking a std::mutex twice on one thread is
        // undefined behaviour.
        Upload(tex);
      } else {
        std::lock_guard<std::mutex> guard(tex->mutex_);
        Upload(tex);
      }
    } else if (tex->dirty_.load(std::memory_order_acquire) &&
               tex->lockOwner_.load(std::memory_order_acquire) == 0) {  // else: old contents
      // Drawing does not wait for a writer: if the lock was taken since the check above, the old
      // card copy is drawn and dirty_ stays set for a later draw.
      std::unique_lock<std::mutex> guard(tex->mutex_, std::try_to_lock);
      if (guard.owns_lock()) Upload(tex);
    }
    names[0] = tex->glName_;
    names[1] = tex->glChroma_[0];
    names[2] = tex->glChroma_[1];
    return true;
  }

  // Hands the card's own copy of `tex` (if any) to the garbage.
  static void ReleaseOwnNames(Texture* tex) {
    // The names go to the list stored with the texture, which may belong to a different device
    // than the one drawing now. No OpenGL call is made here.
    if (tex->garbage_) {
      tex->garbage_->AddTexture(tex->glName_);
      tex->garbage_->AddTexture(tex->glChroma_[0]);
      tex->garbage_->AddTexture(tex->glChroma_[1]);
    }
    tex->glName_ = 0;
    tex->glChroma_[0] = tex->glChroma_[1] = 0;
    tex->glOwner_ = 0;
  }

  // Gives the three plane textures of a width x height planar texture their
  // storage (8-bit samples, chroma at half size).
  static void SpecifyPlanes(const GLuint names[3], int32_t w, int32_t h) {
    for (int i = 0; i < 3; ++i) {
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // Chroma sizes round up so that an odd last column or row keeps its colour: 5 x 3 luma gets
      // 3 x 2 chroma.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, i == 0 ? w : (w + 1) / 2, i == 0 ? h : (h + 1) / 2, 0,
                   GL_RED, GL_UNSIGNED_BYTE, nullptr);
    }
  }

  // Draws `tex` from a shared slot, uploading only when it has no slot or when its version moved
  // on from the one the slot holds. Needs the context current.
  bool PrepareLentPlanes(Texture* tex, GLuint names[3]) {
    if (tex->glOwner_ == serial) ReleaseOwnNames(tex);  // it showed its own pixels before
    LentSlot* slot = LentSlotOf(tex);
    const bool mine = tex->lockOwner_.load(std::memory_order_acquire) == ThisThreadTag();
    if (slot == nullptr || slot->version != tex->version_.load(std::memory_order_acquire)) {
      // A texture locked elsewhere is drawn with the contents its slot
      // still holds; with none, its first upload waits for the lock.
      std::unique_lock<std::mutex> guard(tex->mutex_, std::defer_lock);
      bool locked = mine;
      if (!locked && slot != nullptr) {
        // Only tried, not waited for, since the slot still has an older picture to show. If the
        // lock is busy, the version stays behind and the next draw tries again.
        locked = guard.try_lock();
      } else if (!locked) {
        guard.lock();
        locked = true;
      }
      if (locked) {
        if (slot == nullptr) slot = FreeLentSlot();
        // A new slot has size 0 x 0 and so always gets names and storage here. A reused slot of
        // the same size keeps its storage, so successive frames of one video cost only the upload.
        if (slot->width != tex->width_ || slot->height != tex->height_) {
          if (slot->names[0] == 0) glGenTextures(3, slot->names);
          SpecifyPlanes(slot->names, tex->width_, tex->height_);
          slot->width = tex->width_;
          slot->height = tex->height_;
        }
        const bool uploaded = UploadPlanes(tex, slot->names);
        slot->textureId = uploaded ? tex->id_ : 0;  // a failed upload is tried again
        // Read while the lock is still held, so the number belongs to the planes just uploaded.
        slot->version = tex->version_.load(std::memory_order_acquire);
      }
    }
    if (slot == nullptr) return false;
    // Marks the slot as used in this scene, which steers FreeLentSlot to another slot and restarts
    // the idle count of TrimLentSlots.
    slot->lastScene = scene;
    for (int i = 0; i < 3; ++i) names[i] = slot->names[i];
    return true;
  }

  // The returned pointer lasts only until lentSlots grows or is trimmed, so it must not be kept
  // across FreeLentSlot or TrimLentSlots.
  LentSlot* LentSlotOf(const Texture* tex) {
    for (LentSlot& s : lentSlots)
      if (s.textureId == tex->id_) return &s;
    return nullptr;
  }

  // A slot for new contents: the least recently drawn, unless this scene
  // drew from it and there is room for another.
  LentSlot* FreeLentSlot() {
    LentSlot* best = nullptr;
    for (LentSlot& s : lentSlots)
      if (best == nullptr || s.lastScene < best->lastScene) best = &s;
    // Once kMaxLentSlots exist, even a slot drawn from in this scene is taken over. With five lent
    // textures in one scene, the fifth takes the slot that was drawn from longest ago, or the
    // first of several with the same scene number.
    if (best != nullptr && best->lastScene == scene && lentSlots.size() < kMaxLentSlots)
      best = nullptr;
    if (best == nullptr) best = &lentSlots.emplace_back();
    return best;
  }

  // Frees the slots no scene drew from for a while (a video that stopped).
  void TrimLentSlots() {
    // A slot last drawn in scene 10 is kept through scene 130 and freed at 131. The names must be
    // deleted here, since LentSlot has no destructor that would do it.
    std::erase_if(lentSlots, [&](const LentSlot& s) {
      if (scene - s.lastScene <= kLentSlotIdleScenes) return false;
      glDeleteTextures(3, s.names);
      return true;
    });
  }

  // mutex_ held (or the lock taken by this thread): the texture's contents
  // into its own card copy.
  void Upload(Texture* tex) {
    if (tex->IsPlanar()) {
      const GLuint names[3] = {tex->glName_, tex->glChroma_[0], tex->glChroma_[1]};
      if (!UploadPlanes(tex, names)) return;
    } else {
      // A texture never written still shows its initial contents.
      if (!tex->EnsurePixelsLocked()) return;
      // A row length of 0 means tightly packed rows. Rows of four-byte texels always fit the
      // unpack alignment of 4.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glBindTexture(GL_TEXTURE_2D, tex->glName_);
      const auto start = std::chrono::steady_clock::now();
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex->width_, tex->height_, GL_RGBA, GL_UNSIGNED_BYTE,
                      tex->pixels_.data());
      CountUpload(start, tex->pixels_.size());
    }
    tex->dirty_.store(false, std::memory_order_release);
  }

  // mutex_ held: a planar texture's planes (lent, else its own copy) into
  // `names` (sized for it); false when the texture's memory copy cannot be made.
  bool UploadPlanes(Texture* tex, const GLuint names[3]) {
    // A texture never written still shows its initial contents.
    if (!tex->shownOwner_ && !tex->EnsurePixelsLocked()) return false;
    // Widened to size_t before multiplying, so large sides do not overflow 32 bits. In the
    // texture's own memory Y comes first, then U at `luma`, then V at `luma + chroma`.
    const size_t luma = static_cast<size_t>(tex->width_) * static_cast<size_t>(tex->height_);
    const size_t chroma =
        static_cast<size_t>(tex->ChromaWidth()) * static_cast<size_t>(tex->ChromaHeight());
    const bool shown = static_cast<bool>(tex->shownOwner_);
    // Showing lent planes, the texture holds no pixels of its own.
    const uint8_t* base = shown ? nullptr : tex->pixels_.data();
    const uint8_t* own[3] = {base, base ? base + luma : nullptr,
                             base ? base + luma + chroma : nullptr};
    const auto start = std::chrono::steady_clock::now();
    // With an alignment of 4, OpenGL would step 8 bytes for a row 5 wide and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of single bytes, any width
    for (int i = 0; i < 3; ++i) {
      glBindTexture(GL_TEXTURE_2D, names[i]);
      // Lent planes may have padding after each row. The row length counts texels, which equals
      // the pitch in bytes because a sample is one byte.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, shown ? tex->shownPitch_[i] : 0);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i == 0 ? tex->width_ : tex->ChromaWidth(),
                      i == 0 ? tex->height_ : tex->ChromaHeight(), GL_RED, GL_UNSIGNED_BYTE,
                      shown ? tex->shown_[i] : own[i]);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counts the visible samples without row padding: a 4 x 4 picture is 16 + 2 * 4 = 24 bytes.
    CountUpload(start, luma + 2 * chroma);
    return true;
  }

  // Measures the time spent in the upload calls on this thread; the driver may finish the transfer
  // later. Relaxed order is enough because the counters guard no other data.
  void CountUpload(std::chrono::steady_clock::time_point start, size_t bytes) {
    uploadCount.fetch_add(1, std::memory_order_relaxed);
    uploadBytes.fetch_add(bytes, std::memory_order_relaxed);
    uploadNs.fetch_add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count()),
                       std::memory_order_relaxed);
  }

  // Leaves the buffer bound to GL_ARRAY_BUFFER, which the SetVertexLayout call after it relies on.
  bool PrepareBuffer(VertexBuffer* vb) {
    if (vb->glOwner_ != serial) {
      if (vb->garbage_) vb->garbage_->AddBuffer(vb->glName_);
      GLuint name = 0;
      glGenBuffers(1, &name);
      vb->glName_ = name;
      vb->garbage_ = garbage;
      vb->glOwner_ = serial;
      std::lock_guard<std::mutex> guard(vb->mutex_);
      // A new buffer name has no storage, so the data must go up even if another device had
      // already uploaded it.
      vb->dirty_ = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vb->glName_);
    std::lock_guard<std::mutex> guard(vb->mutex_);
    // While a writer has the buffer locked, the draw uses the card's older contents, and dirty_
    // stays set for a later draw.
    if (vb->dirty_ && !vb->locked_) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vb->data_.size()), vb->data_.data(),
                   GL_STATIC_DRAW);
      vb->dirty_ = false;
    }
    return true;
  }

  // Sampler state lives in sampler objects, not in textures, so one update serves whichever
  // texture is drawn next.
  void ApplySampler() {
    if (!samplerDirty) return;
    glSamplerParameteri(deviceSampler, GL_TEXTURE_MIN_FILTER, ToGlMinFilter(minFilter, mipFilter));
    glSamplerParameteri(deviceSampler, GL_TEXTURE_MAG_FILTER, ToGlFilter(magFilter));
    glSamplerParameteri(deviceSampler, GL_TEXTURE_WRAP_S, ToGlAddress(addressU));
    glSamplerParameteri(deviceSampler, GL_TEXTURE_WRAP_T, ToGlAddress(addressV));
    samplerDirty = false;
  }

  // No transpose is asked for: OpenGL reads the rows in memory as columns, which turns matrices
  // meant for row vectors, with the translation in m[3], into the form for column vectors.
  void UploadMatrix(GLint location, const Matrix& m) {
    glUniformMatrix4fv(location, 1, GL_FALSE, &m.m[0][0]);
  }

  // Binds `tex` (or none) on unit 0 (a planar texture's U and V planes on
  // units 1 and 2, sampled alike) and tells the shader.
  // The clip rectangle as the scissor of the next draw (Clear sets its own).
  void ApplyClip() {
    if (!clipOn) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    glEnable(GL_SCISSOR_TEST);
    // The clip rectangle is in back-buffer pixels, not relative to the viewport. With height 480
    // and bottom 200, the scissor starts at row 280. The 64-bit difference and the clamp cover
    // extreme rectangles; a negative start is valid for glScissor.
    const int64_t y = int64_t{height} - clip.bottom;  // OpenGL counts rows from the bottom
    glScissor(clip.left, static_cast<GLint>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)),
              clip.Width(), clip.Height());
  }

  // Binds `tex` (null: none) with `sampler` and makes the program that
  // draws it current; returns that program.
  const Program& UseProgramFor(Texture* tex, GLuint sampler) {
    // PrepareTexture binds on the active unit while it creates and uploads, so unit 0 must be
    // selected first.
    glActiveTexture(GL_TEXTURE0);
    bool textured = false;
    GLuint names[3] = {0, 0, 0};
    if (tex != nullptr) textured = PrepareTexture(tex, names);
    const bool planar = textured && tex->IsPlanar();
    // Binds again because uploading can leave another plane bound. A texture that cannot be
    // prepared is drawn as if there were none, with the plain program.
    glBindTexture(GL_TEXTURE_2D, textured ? names[0] : 0);
    glBindSampler(0, sampler);
    if (planar) {
      for (GLuint i = 0; i < 2; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, names[1 + i]);
        glBindSampler(1 + i, sampler);
      }
      // Back to unit 0, so that later texture calls do not land on the unit of the V plane.
      glActiveTexture(GL_TEXTURE0);
    }
    const Program& p = programs[planar     ? kProgramPlanar
                                : textured ? kProgramTexels
                                           : kProgramPlain];
    glUseProgram(p.name);
    if (planar) {
      // (V into R, U into G, V into G, U into B) of the stream's matrix
      if (tex->GetYuvMatrix() == YuvMatrix::Bt709)
        glUniform4f(p.locYuv, 1.5748f, 0.187324f, 0.468124f, 1.8556f);
      else
        glUniform4f(p.locYuv, 1.402f, 0.344136f, 0.714136f, 1.772f);
    }
    return p;
  }
};

GraphicsDevice::GraphicsDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GraphicsDevice::~GraphicsDevice() = default;

std::unique_ptr<GraphicsDevice> GraphicsDevice::CreateHeadless(int32_t width, int32_t height,
                                                               std::string* error) {
  // Checked before a context is made, so a bad size costs nothing; CreateForContext checks again
  // for callers that bring their own context.
  if (width < 1 || height < 1 || width > kMaxBackBufferSide || height > kMaxBackBufferSide) {
    SetError(error, "graphics device: back-buffer size out of range");
    return nullptr;
  }
  std::unique_ptr<GlContext> context = CreateEglHeadlessContext(error);
  if (!context) return nullptr;
  return CreateForContext(std::move(context), width, height, error);
}

void GraphicsDevice::PrepareWindowAttributes() { PrepareSdlWindowAttributes(); }

std::unique_ptr<GraphicsDevice> GraphicsDevice::CreateForWindow(SDL_Window* window,
                                                                std::string* error) {
  std::unique_ptr<GlContext> context = CreateSdlWindowContext(window, error);
  if (!context) return nullptr;
  // The zeros are not used for a window: its size comes from DrawableSize.
  return CreateForContext(std::move(context), 0, 0, error);
}

// Takes ownership of the context, also on failure, when Impl's destructor releases it together
// with whatever was already created. The context has to be current before Initialise makes the
// first OpenGL calls.
std::unique_ptr<GraphicsDevice> GraphicsDevice::CreateForContext(std::unique_ptr<GlContext> context,
                                                                 int32_t width, int32_t height,
                                                                 std::string* error) {
  if (!context) {
    SetError(error, "graphics device: no OpenGL context");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->headless = context->IsHeadless();
  impl->context = std::move(context);
  if (!impl->MakeCurrent()) {
    SetError(error, impl->headless
                        ? "graphics device: cannot make the OpenGL context current (surfaceless)"
                        : "graphics device: cannot make the window's context current");
    return nullptr;
  }
  if (!impl->Initialise(error)) return nullptr;
  if (impl->headless) {
    if (width < 1 || height < 1 || width > kMaxBackBufferSide || height > kMaxBackBufferSide) {
      SetError(error, "graphics device: back-buffer size out of range");
      return nullptr;
    }
    if (!impl->AllocateBackBuffer(width, height)) {
      SetError(error, "graphics device: cannot allocate the offscreen back buffer");
      return nullptr;
    }
  } else {
    int32_t w = 0, h = 0;
    impl->context->DrawableSize(&w, &h);
    // A window may report a size of 0; at least 1 keeps later divisions by the viewport size
    // valid.
    impl->AllocateBackBuffer(std::max(w, 1), std::max(h, 1));
  }
  impl->viewport = {0, 0, impl->width, impl->height, 0.0f, 1.0f};
  return std::unique_ptr<GraphicsDevice>(new GraphicsDevice(std::move(impl)));
}

bool GraphicsDevice::IsHeadless() const { return impl_->headless; }
int32_t GraphicsDevice::BackBufferWidth() const { return impl_->width; }
int32_t GraphicsDevice::BackBufferHeight() const { return impl_->height; }
bool GraphicsDevice::MakeCurrent() { return impl_->MakeCurrent(); }

// Fails when a scene is already open. Garbage and idle slots are dealt with here, before the
// draws, while the context is known to be current.
bool GraphicsDevice::BeginScene() {
  if (impl_->inScene || !impl_->MakeCurrent()) return false;
  impl_->CollectGarbage();
  ++impl_->scene;
  impl_->TrimLentSlots();
  impl_->inScene = true;
  return true;
}

// Only closes the bracket that DrawPrimitive checks; it does no OpenGL work and does not advance
// the scene counter.
bool GraphicsDevice::EndScene() {
  if (!impl_->inScene) return false;
  impl_->inScene = false;
  return true;
}

bool GraphicsDevice::SetClipRect(const Rect* rect) {
  if (rect == nullptr) {
    impl_->clipOn = false;
    return true;
  }
  // An empty or inverted rectangle is refused and the clip set before stays in force. Null
  // switches clipping off.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return false;
  impl_->clipOn = true;
  impl_->clip = *rect;
  return true;
}

// Clears the viewport's area only and ignores the clip rectangle. With no known flag set it clears
// nothing.
bool GraphicsDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (!impl_->MakeCurrent()) return false;
  impl_->BindTarget();
  const Viewport& vp = impl_->viewport;
  glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor, so the scissor is what limits the clear.
  glScissor(vp.x, impl_->height - vp.y - vp.height, vp.width, vp.height);
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    // glClear also obeys the write masks, so each buffer's mask is opened before it is cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour is 0xAARRGGBB: 0xFF204060 gives red 32, green 64, blue 96 and alpha 255, each
    // divided by 255.
    glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                 (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearZBuffer) {
    glDepthMask(GL_TRUE);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    glStencilMask(0xFF);
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask != 0) glClear(mask);
  glDisable(GL_SCISSOR_TEST);
  return glGetError() == GL_NO_ERROR;
}

// May be called from any thread. The three counters are read one after another, so during an
// upload they can be from slightly different moments.
GraphicsDevice::UploadStats GraphicsDevice::GetUploadStats() const {
  UploadStats stats;
  stats.uploads = impl_->uploadCount.load(std::memory_order_relaxed);
  stats.bytes = impl_->uploadBytes.load(std::memory_order_relaxed);
  stats.seconds = static_cast<double>(impl_->uploadNs.load(std::memory_order_relaxed)) / 1e9;
  return stats;
}

// Blocks until the card has completed all commands given so far.
void GraphicsDevice::Finish() {
  if (impl_->MakeCurrent()) glFinish();
}

// Advances the scene counter, so lent slots drawn from before this call count as free for new
// contents afterwards. It does not open or close a scene.
bool GraphicsDevice::Present() {
  if (!impl_->MakeCurrent()) return false;
  impl_->CollectGarbage();
  ++impl_->scene;
  impl_->context->Present();
  return true;
}

// For a window, a 0 in either side takes both from the drawable size; headless, a 0 is an invalid
// call. On success the viewport covers the whole buffer again, while other state, the clip
// rectangle included, stays as it was.
ResetResult GraphicsDevice::Reset(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || width > kMaxBackBufferSide || height > kMaxBackBufferSide)
    return ResetResult::InvalidCall;
  if (!impl_->headless && (width == 0 || height == 0)) {
    int32_t w = 0, h = 0;
    impl_->context->DrawableSize(&w, &h);
    width = std::max(w, 1);
    height = std::max(h, 1);
  }
  if (width == 0 || height == 0) return ResetResult::InvalidCall;
  if (!impl_->MakeCurrent()) return ResetResult::Failed;
  if (!impl_->AllocateBackBuffer(width, height)) return ResetResult::Failed;
  impl_->viewport = {0, 0, width, height, 0.0f, 1.0f};
  if (!impl_->headless) {
    // Software drivers on X learn a window's new size from a change of the
    // viewport; a viewport equal to the last one would leave them drawing
    // into a buffer of the old size.
    glViewport(0, 0, 1, 1);
    glViewport(0, 0, width, height);
  }
  return ResetResult::Ok;
}

// Gives the back buffer as tightly packed B, G, R, A rows, top row first. `bgra` is left untouched
// on failure. In a window call it before Present, since a swap leaves the back buffer's contents
// undefined.
bool GraphicsDevice::ReadPixels(std::vector<uint8_t>& bgra) {
  if (!impl_->MakeCurrent()) return false;
  const int32_t w = impl_->width, h = impl_->height;
  const size_t rowBytes = static_cast<size_t>(w) * 4u;
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(h));
  impl_->BindTarget();
  if (impl_->headless) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    glReadBuffer(GL_BACK);
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, raw.data());
  if (glGetError() != GL_NO_ERROR) return false;
  bgra.resize(raw.size());
  // OpenGL delivers the bottom row first. With h = 3, output rows 0, 1 and 2 come from raw rows 2,
  // 1 and 0.
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(bgra.data() + static_cast<size_t>(y) * rowBytes,
                raw.data() + static_cast<size_t>(h - 1 - y) * rowBytes, rowBytes);
  }
  return true;
}

size_t GraphicsDevice::SharedPlaneSets() const { return impl_->lentSlots.size(); }

Viewport GraphicsDevice::GetViewport() const { return impl_->viewport; }

bool GraphicsDevice::SetViewport(const Viewport& viewport) {
  if (viewport.width <= 0 || viewport.height <= 0 || viewport.x < 0 || viewport.y < 0) return false;
  // Compared by subtraction, since x + width could overflow. x and y are already known not to be
  // negative, so the subtraction itself cannot.
  if (viewport.width > impl_->width - viewport.x || viewport.height > impl_->height - viewport.y)
    return false;  // outside the back buffer
  // Written as a negated test so that a NaN depth fails too.
  if (!(viewport.minZ >= 0.0f && viewport.maxZ <= 1.0f && viewport.minZ <= viewport.maxZ))
    return false;
  impl_->viewport = viewport;
  return true;
}

void GraphicsDevice::SetTransform(TransformState state, const Matrix& matrix) {
  switch (state) {
    case TransformState::World:
      impl_->world = matrix;
      break;
    case TransformState::View:
      impl_->view = matrix;
      break;
    case TransformState::Projection:
      impl_->projection = matrix;
      break;
    case TransformState::Texture0:
      impl_->texture0 = matrix;
      break;
  }
}

Matrix GraphicsDevice::GetTransform(TransformState state) const {
  switch (state) {
    case TransformState::World:
      return impl_->world;
    case TransformState::View:
      return impl_->view;
    case TransformState::Projection:
      return impl_->projection;
    case TransformState::Texture0:
      return impl_->texture0;
  }
  // Reached only for a value outside the cases above.
  return Matrix::Identity();
}

void GraphicsDevice::SetTextureTransformFlags(TextureTransformFlags flags) {
  impl_->texFlags = flags;
}
void GraphicsDevice::SetVertexProjection(VertexProjection kind, float scale, float aspect) {
  // A scale or aspect that is zero, negative, infinite or NaN would break the division in
  // DrawPrimitive, so it switches back to plain matrices.
  const bool usable =
      std::isfinite(scale) && scale > 0.0f && std::isfinite(aspect) && aspect > 0.0f;
  impl_->projectionKind = usable ? kind : VertexProjection::Matrices;
  impl_->projectionScale = usable ? scale : 1.0f;
  impl_->projectionAspect = usable ? aspect : 1.0f;
}
VertexProjection GraphicsDevice::GetVertexProjection() const { return impl_->projectionKind; }
void GraphicsDevice::SetCullMode(CullMode mode) { impl_->cull = mode; }
void GraphicsDevice::SetZEnable(bool enable) { impl_->zEnable = enable; }
void GraphicsDevice::SetAlphaBlendEnable(bool enable) { impl_->alphaBlend = enable; }
void GraphicsDevice::SetLighting(bool enable) { impl_->lighting = enable; }
CullMode GraphicsDevice::GetCullMode() const { return impl_->cull; }
bool GraphicsDevice::GetZEnable() const { return impl_->zEnable; }
bool GraphicsDevice::GetAlphaBlendEnable() const { return impl_->alphaBlend; }

void GraphicsDevice::SetSamplerFilter(Filter minFilter, Filter magFilter, Filter mipFilter) {
  impl_->minFilter = minFilter;
  impl_->magFilter = magFilter;
  impl_->mipFilter = mipFilter;
  // The change reaches OpenGL only at the next DrawPrimitive, so this needs no current context.
  impl_->samplerDirty = true;
}

void GraphicsDevice::SetSamplerAddress(TextureAddress u, TextureAddress v) {
  impl_->addressU = u;
  impl_->addressV = v;
  impl_->samplerDirty = true;
}

bool GraphicsDevice::SetTexture(uint32_t stage, Texture* texture) {
  // Only stage 0 exists. The pointer is borrowed, and null unbinds.
  if (stage != 0) return false;
  impl_->texture = texture;
  return true;
}

Texture* GraphicsDevice::GetTexture() const { return impl_->texture; }

std::unique_ptr<VertexBuffer> GraphicsDevice::CreateVertexBuffer(size_t bytes) {
  return VertexBuffer::Create(bytes);
}

bool GraphicsDevice::SetStreamSource(VertexBuffer* buffer, uint32_t stride) {
  // SetVertexLayout knows only the layout of Vertex, so another stride is refused. For a null
  // buffer the stride does not matter.
  if (buffer != nullptr && stride != sizeof(Vertex)) return false;
  impl_->stream = buffer;
  return true;
}

// Draws `count` triangles from the bound stream with all recorded state. It sets each piece of
// state it depends on, because DrawScreenTriangles leaves its own blend, depth and cull settings
// behind.
bool GraphicsDevice::DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count) {
  Impl& d = *impl_;
  if (!d.inScene || d.stream == nullptr || count == 0) return false;
  uint64_t vertices = 0;
  GLenum mode = GL_TRIANGLE_STRIP;
  if (type == PrimitiveType::TriangleStrip) {
    // Two triangles need 4 vertices as a strip and 6 as a list. The 64-bit sums cannot wrap, so
    // the check against the buffer's size holds for any start and count.
    vertices = uint64_t{count} + 2;
  } else if (type == PrimitiveType::TriangleList) {
    vertices = uint64_t{count} * 3;
    mode = GL_TRIANGLES;
  } else {
    return false;
  }
  const uint64_t available = d.stream->Size() / sizeof(Vertex);
  if (uint64_t{start} + vertices > available) return false;
  if (!d.MakeCurrent()) return false;
  d.BindTarget();
  d.ApplyViewport();
  d.ApplySampler();
  const Impl::Program& program = d.UseProgramFor(d.texture, d.deviceSampler);
  if (d.projectionKind == VertexProjection::Matrices) {
    // The product is applied to row vectors, so world comes first and projection last.
    d.UploadMatrix(program.locTransform, d.world * d.view * d.projection);
    glUniform1i(program.locProjection, 0);
    glDisable(GL_CLIP_DISTANCE0);
  } else {
    // The shader projects from view space itself.
    d.UploadMatrix(program.locTransform, d.world * d.view);
    glUniform1i(program.locProjection, static_cast<GLint>(d.projectionKind));
    // x is also divided by the aspect ratio, so at scale 1 and aspect 2 the factors are 0.5 and 1.
    // The third value is the cosine of the reach, converted from degrees.
    glUniform3f(program.locProjectionScale, d.projectionScale / d.projectionAspect,
                d.projectionScale,
                static_cast<float>(std::cos(kVertexProjectionReach * std::numbers::pi / 180.0)));
    // The clip distance must be enabled for this kind of projection only, so the other paths
    // switch it off.
    glEnable(GL_CLIP_DISTANCE0);
  }
  d.UploadMatrix(program.locTexTransform, d.texture0);
  glUniform1i(program.locTexTransformOn, d.texFlags == TextureTransformFlags::Count2 ? 1 : 0);
  if (d.cull == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // With counter-clockwise as the front, the back faces are the clockwise ones, which
    // CullMode::Clockwise drops; the remaining mode drops the front faces.
    glCullFace(d.cull == CullMode::Clockwise ? GL_BACK : GL_FRONT);
  }
  if (d.zEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
  } else {
    // Without the depth test OpenGL also writes no depth, so the depth mask needs no change.
    glDisable(GL_DEPTH_TEST);
  }
  if (d.alphaBlend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  // The order matters: attribute pointers are stored in the bound vertex array and refer to the
  // buffer bound at that moment, so PrepareBuffer has to come between the two.
  glBindVertexArray(d.streamVao);
  d.PrepareBuffer(d.stream);
  Impl::SetVertexLayout(0);
  d.ApplyClip();
  glDrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(vertices));
  // The scissor is on for the draw alone and does not leak into later operations.
  glDisable(GL_SCISSOR_TEST);
  ++drawCalls_;
  glBindVertexArray(0);
  return glGetError() == GL_NO_ERROR;
}

// Draws a triangle list, so each three vertices make one triangle, in pixels of the viewport. It
// needs no open scene and ignores the recorded transforms, culling, depth and blend settings, but
// keeps to the clip rectangle.
void GraphicsDevice::DrawScreenTriangles(const Vertex* vertices, size_t count, Texture* texture) {
  Impl& d = *impl_;
  if (count == 0 || !d.MakeCurrent()) return;
  d.BindTarget();
  d.ApplyViewport();
  const Impl::Program& program = d.UseProgramFor(texture, d.spriteSampler);
  // Pixel coordinates of the viewport (origin top-left, y down) onto clip space.
  Matrix ortho;
  // In a viewport 640 wide, x = 320 gives 320 * 2 / 640 - 1 = 0, the middle. The negative y factor
  // puts y = 0 at +1, the top edge.
  ortho.m[0][0] = 2.0f / static_cast<float>(d.viewport.width);
  ortho.m[1][1] = -2.0f / static_cast<float>(d.viewport.height);
  ortho.m[2][2] = 1.0f;
  ortho.m[3][0] = -1.0f;
  ortho.m[3][1] = 1.0f;
  ortho.m[3][3] = 1.0f;
  d.UploadMatrix(program.locTransform, ortho);
  glUniform1i(program.locTexTransformOn, 0);
  glUniform1i(program.locProjection, 0);  // sprites never take the vertex projection
  glDisable(GL_CLIP_DISTANCE0);
  // Negating y turns the winding round, and sprites may be mirrored, so no side is culled.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(d.spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
  // New storage on each call lets the driver keep the previous data for draws still under way
  // instead of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex)), vertices,
               GL_STREAM_DRAW);
  d.ApplyClip();
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  glDisable(GL_SCISSOR_TEST);
  ++drawCalls_;
  glBindVertexArray(0);
}

std::unique_ptr<Texture> GraphicsDevice::CreateTexture(int32_t width, int32_t height,
                                                       TextureFormat format) {
  return Texture::Create(width, height, format);
}

// Works on the textures through StretchTexels without touching the device's state or making its
// context current.
bool GraphicsDevice::StretchRect(Texture* source, const Rect* sourceRect, Texture* target,
                                 const Rect* targetRect, Filter filter) {
  return StretchTexels(source, sourceRect, target, targetRect, filter);
}

}  // namespace kv
