// A one-level 2D texture of 32-bit texels, or of planar YUV 4:2:0 for video
// (TextureFormat::I420: Y, U and V planes of 8-bit samples, drawn as RGB).
//
// The texture keeps its pixels in system memory: Lock hands out that copy
// (rows top to bottom, `pitch` bytes apart), Unlock marks it changed. The
// copy is made at the first Lock or upload that needs it, so a planar
// texture that only ever shows planes lent to it (ShowPlanes) holds no
// pixels of its own. The
// graphics card's copy is made lazily by the device on the drawing thread,
// just before the texture is drawn; a texture that is locked at that moment
// is drawn with its previous contents (the drawing thread does not wait,
// except for the very first upload of a texture, when there is nothing older
// to show).
//
// Threads: a texture may be created, locked, written and destroyed on any
// thread; no graphics context is needed for any of that (the card's object
// is deleted later on the drawing thread). One thread at a time may hold the
// lock; a second Lock from another thread waits until Unlock.
//
//   auto tex = Texture::Create(256, 256);           // A8R8G8B8, transparent black
//   LockedRect lr;
//   if (tex->Lock(lr)) {
//     auto* row = static_cast<uint8_t*>(lr.bits) + y * lr.pitch;  // B, G, R, A
//     ...
//     tex->Unlock();
//   }
//
// A planar texture's copy is the Y plane (pitch Width()) followed by the U
// and V planes (pitch ChromaWidth(), ChromaHeight() rows); Lock gives all
// three. A planar texture may instead show planes that live elsewhere
// (ShowPlanes: a decoder's frame, kept alive by the texture, never copied). StretchRect refuses
// planar textures (CopyPlanarAsTexels in PlanarTexels.h turns one into texels); sprite batches and
// DrawPrimitive draw them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/imagefile/PixelTypes.h"

namespace kv {

class CardGarbage;
class GraphicsDevice;

struct TextureDesc {
  int32_t width = 0;
  int32_t height = 0;
  TextureFormat format = TextureFormat::A8R8G8B8;
};

struct LockedRect {
  void* bits = nullptr;  // first byte of the top row (planar: of the Y plane)
  int32_t pitch = 0;     // bytes from one row to the next
  // Planar textures only (null / 0 otherwise): the U and V planes.
  void* uBits = nullptr;
  int32_t uPitch = 0;
  void* vBits = nullptr;
  int32_t vPitch = 0;
};

// Lock flags (combine with |).
enum LockFlags : uint32_t {
  kLockReadOnly = 0x10,  // the caller only reads: the card's copy is not refreshed
};

class Texture {
 public:
  static constexpr int32_t kMaxSide = 16384;  // largest accepted width or height

  // A texture of width x height texels, every byte 0 (a planar texture:
  // black, Y 16 and U, V 128). Null when a side is not in 1..kMaxSide or the
  // format is unknown. Any thread, no context needed.
  static std::unique_ptr<Texture> Create(int32_t width, int32_t height,
                                         TextureFormat format = TextureFormat::A8R8G8B8);
  ~Texture();  // any thread; the card's object is freed later by its device
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  bool IsPlanar() const { return format_ == TextureFormat::I420; }
  int32_t Pitch() const { return IsPlanar() ? width_ : width_ * 4; }  // of the Y plane when planar
  int32_t ChromaWidth() const { return (width_ + 1) / 2; }
  int32_t ChromaHeight() const { return (height_ + 1) / 2; }
  // Planar textures: how samples become RGB when drawn (any thread; takes
  // effect at the next draw).
  void SetYuvMatrix(YuvMatrix matrix) { yuvMatrix_.store(matrix, std::memory_order_relaxed); }
  YuvMatrix GetYuvMatrix() const { return yuvMatrix_.load(std::memory_order_relaxed); }
  TextureDesc GetDesc() const { return {width_, height_, format_}; }

  // Gives the whole level: false (out untouched) when this thread already
  // holds the lock or the pixels cannot be allocated. Blocks while another
  // thread holds it.
  bool Lock(LockedRect& out, uint32_t flags = 0);
  // Ends the lock taken by this thread; false when it holds none. Unless the
  // lock was read-only, the contents count as changed.
  bool Unlock();

  // Planar textures: shows `planes` (Y, U, V; rows `pitches` bytes apart,
  // sized as this texture's planes) in place of the texture's own copy,
  // without copying them. `owner` keeps them alive; the texture holds it
  // until the next ShowPlanes, a write lock (which first copies the planes
  // into the texture's own copy) or its destruction. A read-only Lock hands
  // out these planes. False (nothing changed) for a texel texture, a null
  // plane or owner, a pitch below the plane's width, or when this thread
  // holds the lock. Any thread; blocks while another thread holds the lock.
  bool ShowPlanes(std::shared_ptr<void> owner, const uint8_t* const planes[3],
                  const int32_t pitches[3]);

  // Bytes of the texture's own copy of its pixels: 0 until a write or an
  // upload needs it (a planar texture that only shows lent planes keeps 0).
  // Not while this thread holds the lock.
  size_t OwnPixelBytes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return pixels_.size();
  }

  // Marks the contents changed (for writers that went through Lock with
  // kLockReadOnly or kept the pointer; rarely needed).
  void MarkDirty() { MarkChanged(); }

 private:
  friend class GraphicsDevice;
  friend class SpriteBatch;
  Texture(int32_t width, int32_t height, TextureFormat format);
  // mutex_ held; false when memory runs out.
  bool EnsurePixelsLocked();      // makes pixels_ (the initial contents) if still empty
  bool AdoptShownPlanesLocked();  // copies shown planes into pixels_
  void MarkChanged() {
    version_.fetch_add(1, std::memory_order_acq_rel);
    dirty_.store(true, std::memory_order_release);
  }

  // fixed after Create
  const uint64_t id_;  // never reused, unlike addresses
  const int32_t width_;
  const int32_t height_;
  const TextureFormat format_;

  // guarded by mutex_ (held between Lock and Unlock)
  std::mutex mutex_;
  std::vector<uint8_t> pixels_;       // empty until first needed
  std::shared_ptr<void> shownOwner_;  // planes shown in place of pixels_ (ShowPlanes)
  const uint8_t* shown_[3] = {nullptr, nullptr, nullptr};
  int32_t shownPitch_[3] = {0, 0, 0};
  std::atomic<bool> dirty_{true};
  std::atomic<uint64_t> version_{1};  // grows with every change of the contents
  std::atomic<bool> lent_{false};     // shownOwner_ is set
  std::atomic<bool> locked_{false};
  std::atomic<bool> lockReadOnly_{false};
  std::atomic<uint64_t> lockOwner_{0};  // hashed id of the locking thread
  std::atomic<YuvMatrix> yuvMatrix_{YuvMatrix::Bt601};

  // drawing thread only (the device that made the card's copy)
  uint32_t glName_ = 0;            // the texture (planar: the Y plane)
  uint32_t glChroma_[2] = {0, 0};  // planar: the U and V planes
  uint64_t glOwner_ = 0;           // serial number of that device (0: none)
  std::shared_ptr<CardGarbage> garbage_;
};

}  // namespace kv
