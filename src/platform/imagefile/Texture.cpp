/*
 * Keeps a texture's pixels in system memory and controls who may touch them. Lock takes the mutex
 * and leaves it held until Unlock, handing out either the texture's own copy or, to readers,
 * planes lent through ShowPlanes. Own pixels are allocated on first need, and a write lock first
 * copies lent planes into them. Changes raise a version number and a dirty flag.
 */
#include "platform/imagefile/Texture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "platform/imagefile/CardGarbage.h"

namespace kv {
namespace {

// The low bit is forced on so that a tag is never 0, the value lockOwner_ has while nobody holds
// the lock.
uint64_t ThisThreadTag() {
  return static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) | 1u;
}

std::atomic<uint64_t> gNextTextureId{1};

}  // namespace

Texture::Texture(int32_t width, int32_t height, TextureFormat format)
    : id_(gNextTextureId.fetch_add(1, std::memory_order_relaxed)),
      width_(width),
      height_(height),
      format_(format) {}

std::unique_ptr<Texture> Texture::Create(int32_t width, int32_t height, TextureFormat format) {
  // With both sides at most 16384, the largest texel copy is 1 GiB.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  switch (format) {
    case TextureFormat::A8R8G8B8:
    case TextureFormat::X8R8G8B8:
    case TextureFormat::A8B8G8R8:
    case TextureFormat::X8B8G8R8:
    case TextureFormat::I420:
      break;
    default:
      return nullptr;
  }
  // The constructor is private, which rules out make_unique; the nothrow form yields null when
  // memory runs out.
  std::unique_ptr<Texture> texture(new (std::nothrow) Texture(width, height, format));
  return texture;
}

bool Texture::EnsurePixelsLocked() {
  if (!pixels_.empty()) return true;
  try {
    if (IsPlanar()) {
      const size_t luma = static_cast<size_t>(width_) * static_cast<size_t>(height_);
      const size_t chroma =
          static_cast<size_t>(ChromaWidth()) * static_cast<size_t>(ChromaHeight());
      // A 5x3 picture needs 15 luma bytes and two chroma planes of 3x2, 27 in all. Everything
      // starts at neutral chroma 128, then the luma part is set to 16, which makes black.
      pixels_.assign(luma + 2 * chroma, 128);
      std::fill(pixels_.begin(), pixels_.begin() + static_cast<ptrdiff_t>(luma), uint8_t{16});
    } else {
      pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4u, 0);
    }
  } catch (const std::bad_alloc&) {
    pixels_.clear();
    return false;
  }
  return true;
}

Texture::~Texture() {
  // The destructor may run on a thread without a graphics context, so the names are only handed
  // over for later deletion.
  if (garbage_) {
    garbage_->AddTexture(glName_);
    garbage_->AddTexture(glChroma_[0]);
    garbage_->AddTexture(glChroma_[1]);
  }
}

bool Texture::AdoptShownPlanesLocked() {
  if (!shownOwner_) return true;
  if (!EnsurePixelsLocked()) return false;
  uint8_t* target = pixels_.data();
  for (int p = 0; p < 3; ++p) {
    const int32_t w = p == 0 ? width_ : ChromaWidth();
    const int32_t h = p == 0 ? height_ : ChromaHeight();
    // Copied row by row because lent rows may be padded, while the texture's own planes are packed
    // tightly.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(target + static_cast<size_t>(y) * static_cast<size_t>(w),
                  shown_[p] + static_cast<ptrdiff_t>(y) * shownPitch_[p], static_cast<size_t>(w));
    target += static_cast<size_t>(w) * static_cast<size_t>(h);
  }
  // Only after the copy, since the owner is what keeps the lent planes alive.
  shownOwner_.reset();
  lent_.store(false, std::memory_order_release);
  return true;
}

bool Texture::Lock(LockedRect& out, uint32_t flags) {
  const uint64_t me = ThisThreadTag();
  // Locking a std::mutex twice on one thread is undefined, so a nested Lock is refused before the
  // mutex is touched.
  if (lockOwner_.load(std::memory_order_acquire) == me) return false;
  mutex_.lock();
  lockOwner_.store(me, std::memory_order_release);
  locked_.store(true, std::memory_order_release);
  const bool readOnly = (flags & kLockReadOnly) != 0;
  lockReadOnly_.store(readOnly, std::memory_order_relaxed);
  out = LockedRect{};
  // Readers get the lent planes themselves; the const_cast only fits LockedRect's types, and
  // writing through these pointers is not allowed.
  if (shownOwner_ && readOnly) {
    out.bits = const_cast<uint8_t*>(shown_[0]);
    out.pitch = shownPitch_[0];
    out.uBits = const_cast<uint8_t*>(shown_[1]);
    out.uPitch = shownPitch_[1];
    out.vBits = const_cast<uint8_t*>(shown_[2]);
    out.vPitch = shownPitch_[2];
    return true;
  }
  // A writer gets the texture's own copy (made now if this is the first),
  // with what was shown.
  if (!AdoptShownPlanesLocked() || !EnsurePixelsLocked()) {
    // Undoes the lock as Unlock does, but without marking a change.
    locked_.store(false, std::memory_order_release);
    lockOwner_.store(0, std::memory_order_release);
    mutex_.unlock();
    return false;
  }
  out.bits = pixels_.data();
  out.pitch = Pitch();
  if (IsPlanar()) {
    const size_t luma = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t chroma = static_cast<size_t>(ChromaWidth()) * static_cast<size_t>(ChromaHeight());
    // The chroma planes follow the luma plane directly: for 5x3, U starts at byte 15 and V at byte
    // 21.
    out.uBits = pixels_.data() + luma;
    out.uPitch = ChromaWidth();
    out.vBits = pixels_.data() + luma + chroma;
    out.vPitch = ChromaWidth();
  }
  return true;
}

bool Texture::ShowPlanes(std::shared_ptr<void> owner, const uint8_t* const planes[3],
                         const int32_t pitches[3]) {
  if (!IsPlanar() || !owner || planes == nullptr || pitches == nullptr) return false;
  for (int p = 0; p < 3; ++p)
    if (planes[p] == nullptr || pitches[p] < (p == 0 ? width_ : ChromaWidth())) return false;
  if (lockOwner_.load(std::memory_order_acquire) == ThisThreadTag()) return false;
  // Declared ahead of the guarded block, so dropping the old owner, which may run its deleter,
  // happens once mutex_ is free.
  std::shared_ptr<void> previous;  // let go of outside the lock
  {
    std::lock_guard<std::mutex> guard(mutex_);
    previous = std::move(shownOwner_);
    shownOwner_ = std::move(owner);
    for (int p = 0; p < 3; ++p) {
      shown_[p] = planes[p];
      shownPitch_[p] = pitches[p];
    }
    lent_.store(true, std::memory_order_release);
    MarkChanged();
  }
  return true;
}

bool Texture::Unlock() {
  if (lockOwner_.load(std::memory_order_acquire) != ThisThreadTag()) return false;
  // Done while the mutex is still held, so the next thread to lock finds the change already
  // recorded.
  if (!lockReadOnly_.load(std::memory_order_relaxed)) MarkChanged();
  locked_.store(false, std::memory_order_release);
  // The tag must be cleared before the mutex is released; afterwards it could wipe out the tag of
  // the next holder.
  lockOwner_.store(0, std::memory_order_release);
  mutex_.unlock();
  return true;
}

}  // namespace kv
