// VideoRenderer: the playback graph's video renderer. It negotiates
// surfaces with the caller's allocator-presenter (the allocator side of the
// SurfaceAllocatorNotify role) and gives the graph's threads the allocator
// and presenter to decode into and present through. Engine-internal.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/engine/EngineObject.h"
#include "platform/engine/ImagePresenter.h"
#include "platform/engine/SurfaceAllocator.h"
#include "platform/engine/SurfaceAllocatorNotify.h"
#include "platform/engine/VideoSurface.h"

namespace kv {

// The video renderer: negotiates surfaces with the allocator and presents
// through it. Its own reference count, so that the allocator's reference on
// it does not keep the graph alive.
class VideoRenderer final : public SurfaceAllocatorNotify {
 public:
  EngineResult QueryInterface(InterfaceId id, void** out) override {
    if (out == nullptr) return EngineResult::NullPointer;
    *out = nullptr;
    if (id != InterfaceId::Object && id != InterfaceId::SurfaceAllocatorNotify)
      return EngineResult::NoInterface;
    AddRef();
    *out = static_cast<SurfaceAllocatorNotify*>(this);
    return EngineResult::Ok;
  }
  uint32_t AddRef() override { return refs_.Add(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Drop();
    if (n == 0) delete this;
    return n;
  }

  EngineResult AdviseSurfaceAllocator(uintptr_t userId, SurfaceAllocator* allocator) override {
    EngineRef<ImagePresenter> presenter;
    if (allocator != nullptr) {
      presenter = QueryRole<ImagePresenter>(allocator, InterfaceId::ImagePresenter);
      if (!presenter) return EngineResult::NoInterface;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (negotiated_) return EngineResult::NotReady;
    allocator_ = EngineRef<SurfaceAllocator>(allocator);
    presenter_ = std::move(presenter);
    userId_ = userId;
    return EngineResult::Ok;
  }
  EngineResult SetDevice(GraphicsDevice* device, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
    return EngineResult::Ok;
  }
  EngineResult AllocateSurfaceHelper(const AllocationInfo* info, int32_t* count,
                                     VideoSurface** surfaces) override {
    if (info == nullptr || count == nullptr || surfaces == nullptr)
      return EngineResult::NullPointer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (device_ == nullptr) return EngineResult::Failed;
    }
    if (*count <= 0 || *count > 64 || info->width <= 0 || info->height <= 0)
      return EngineResult::Failed;
    std::vector<EngineRef<VideoSurface>> made;
    for (int32_t i = 0; i < *count; ++i) {
      EngineRef<VideoSurface> s;
      if (info->flags & kAllocTextureSurface)
        s = VideoSurface::CreateTextureSurface(info->width, info->height, info->format);
      else if (info->flags & kAllocOffscreenSurface)
        s = VideoSurface::CreateOffscreenSurface(info->width, info->height, info->format);
      if (!s) return EngineResult::Failed;
      made.push_back(std::move(s));
    }
    for (int32_t i = 0; i < *count; ++i) surfaces[i] = made[static_cast<size_t>(i)].Detach();
    return EngineResult::Ok;
  }

  // Graph side (the graph's threads). Copies of the references so that no
  // lock is held while the allocator runs.
  EngineRef<SurfaceAllocator> Allocator(uintptr_t* userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (userId) *userId = userId_;
    return allocator_;
  }
  EngineRef<ImagePresenter> Presenter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return presenter_;
  }
  void SetNegotiated() {
    std::lock_guard<std::mutex> lock(mutex_);
    negotiated_ = true;
  }
  // Teardown: the allocator drops its surfaces and is let go.
  void Disconnect() {
    EngineRef<SurfaceAllocator> allocator;
    EngineRef<ImagePresenter> presenter;
    uintptr_t userId = 0;
    bool negotiated = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      allocator = std::move(allocator_);
      presenter = std::move(presenter_);
      userId = userId_;
      negotiated = negotiated_;
      negotiated_ = false;
      device_ = nullptr;
    }
    if (allocator && negotiated) allocator->TerminateDevice(userId);
  }

 private:
  ~VideoRenderer() override = default;
  RefCount refs_;
  std::mutex mutex_;
  // guarded by mutex_
  EngineRef<SurfaceAllocator> allocator_;
  EngineRef<ImagePresenter> presenter_;
  uintptr_t userId_ = 0;
  GraphicsDevice* device_ = nullptr;
  bool negotiated_ = false;
};

}  // namespace kv
