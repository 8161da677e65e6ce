// A minimal allocator-presenter for engine tests: texture surfaces from the
// renderer, and a record of every presented frame (time, size, the colour
// of its first pixel).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/Texture.h"
#include "platform/media/ImagePresenter.h"
#include "platform/media/SurfaceAllocator.h"
#include "platform/media/SurfaceAllocatorNotify.h"
#include "platform/media/VideoSurface.h"

namespace kv::test {

struct PresentedFrame {
  MediaTime start = 0;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  uint32_t firstPixel = 0;   // 0xRRGGBB
  uint32_t middlePixel = 0;  // first pixel of the middle row
  uint32_t lastPixel = 0;    // bottom-right of the surface
};

// One object plays both roles: the allocator half gets surfaces through the notify object, and
// PresentImage samples each frame's texture into frames_. AdviseNotify must come before
// InitializeDevice, which fails without a notify object.
class TestPresenter final : public SurfaceAllocator, public ImagePresenter {
 public:
  static EngineRef<TestPresenter> Create() {
    return EngineRef<TestPresenter>::Adopt(new TestPresenter());
  }

  EngineResult QueryInterface(InterfaceId id, void** out) override {
    if (!out) return EngineResult::NullPointer;
    *out = nullptr;
    // The two bases sit at different addresses, so each id needs its own cast before the pointer
    // becomes void*. Object shares the SurfaceAllocator pointer, which gives one identity.
    if (id == InterfaceId::Object || id == InterfaceId::SurfaceAllocator)
      *out = static_cast<SurfaceAllocator*>(this);
    else if (id == InterfaceId::ImagePresenter)
      *out = static_cast<ImagePresenter*>(this);
    else
      return EngineResult::NoInterface;
    AddRef();
    return EngineResult::Ok;
  }
  uint32_t AddRef() override { return refs_.Add(); }
  uint32_t Release() override {
    // The count is kept in a local because no member may be read after delete this.
    const uint32_t n = refs_.Drop();
    if (n == 0) delete this;
    return n;
  }

  EngineResult InitializeDevice(uintptr_t, AllocationInfo* info, int32_t* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!notify_) return EngineResult::Failed;
    // PresentImage reads pixels through the surface's container texture, so texture surfaces are
    // requested on top of the caller's flags.
    info->flags |= kAllocTextureSurface;
    std::vector<VideoSurface*> raw(static_cast<size_t>(*count), nullptr);
    EngineResult r = notify_->AllocateSurfaceHelper(info, count, raw.data());
    // The previous surfaces are dropped whether or not the helper succeeded; r carries its result
    // to the caller.
    surfaces_.clear();
    for (VideoSurface* s : raw) surfaces_.push_back(EngineRef<VideoSurface>::Adopt(s));
    return r;
  }
  EngineResult TerminateDevice(uintptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    surfaces_.clear();
    terminated_ = true;
    return EngineResult::Ok;
  }
  EngineResult GetSurface(uintptr_t, int32_t index, uint32_t, VideoSurface** out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sign is tested before the cast, which would turn -1 into a huge index. After
    // TerminateDevice the list is empty, so every index fails.
    if (index < 0 || static_cast<size_t>(index) >= surfaces_.size()) return EngineResult::Failed;
    *out = surfaces_[static_cast<size_t>(index)].Get();
    (*out)->AddRef();
    return EngineResult::Ok;
  }
  EngineResult AdviseNotify(SurfaceAllocatorNotify* notify) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notify_ = EngineRef<SurfaceAllocatorNotify>(notify);
    // SetDevice runs with mutex_ held, and std::mutex is not recursive, so it must not call back
    // into a locking method of this class.
    return notify_ ? notify_->SetDevice(device_, 0) : EngineResult::Ok;
  }
  EngineResult StartPresenting(uintptr_t) override { return EngineResult::Ok; }
  EngineResult StopPresenting(uintptr_t) override { return EngineResult::Ok; }
  EngineResult PresentImage(uintptr_t, const PresentationInfo* info) override {
    PresentedFrame f;
    f.start = info->startTime;
    f.surfaceWidth = info->surface->Width();
    f.surfaceHeight = info->surface->Height();
    Texture* texture = nullptr;
    // Without a container or a lock the pixel fields stay 0, and the frame is still recorded.
    if (Succeeded(info->surface->GetContainer(&texture))) {
      LockedRect lr;
      if (texture->Lock(lr, kLockReadOnly)) {
        const auto* p = static_cast<const uint8_t*>(lr.bits);
        // Bytes lie in memory as blue, green, red: 10 20 30 (hex) becomes 0x302010. The fourth
        // byte is ignored.
        f.firstPixel = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        // Rows are pitch bytes apart, which can exceed width * 4. With 4 x 2 pixels and a pitch of
        // 32 the last pixel starts at 1 * 32 + 3 * 4 = 44.
        const uint8_t* q = p + static_cast<size_t>(texture->Height() - 1) * lr.pitch +
                           static_cast<size_t>(texture->Width() - 1) * 4;
        f.lastPixel = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
        const uint8_t* m = p + static_cast<size_t>(texture->Height() / 2) * lr.pitch;
        f.middlePixel = (uint32_t{m[2]} << 16) | (uint32_t{m[1]} << 8) | m[0];
        texture->Unlock();
      }
    }
    // Sleeping before taking the lock lets other threads read the record meanwhile; the frame
    // counts only once the delay is over.
    if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(f);
    return EngineResult::Ok;
  }

  std::vector<PresentedFrame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t FrameCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  void ClearFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
  }
  bool Terminated() {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminated_;
  }
  void SetDevice(GraphicsDevice* device) { device_ = device; }  // before AdviseNotify
  void SetPresentDelay(int ms) { delayMs_ = ms; }

 private:
  TestPresenter() = default;
  ~TestPresenter() override = default;

  RefCount refs_;
  // Guards notify_, surfaces_, frames_ and terminated_.
  std::mutex mutex_;
  EngineRef<SurfaceAllocatorNotify> notify_;
  std::vector<EngineRef<VideoSurface>> surfaces_;
  std::vector<PresentedFrame> frames_;
  bool terminated_ = false;
  GraphicsDevice* device_ = nullptr;
  // Atomic because PresentImage reads it without mutex_.
  std::atomic<int> delayMs_{0};
};

}  // namespace kv::test
