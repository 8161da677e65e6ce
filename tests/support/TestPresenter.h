// A minimal allocator-presenter for engine tests: texture surfaces from the
// renderer, and a record of every presented frame (time, size, the colour
// of its first pixel).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/ImagePresenter.h"
#include "platform/engine/SurfaceAllocator.h"
#include "platform/engine/SurfaceAllocatorNotify.h"
#include "platform/engine/VideoSurface.h"
#include "platform/imagefile/PlanarTexels.h"
#include "platform/imagefile/Texture.h"

namespace kv::test {

struct PresentedFrame {
  MediaTime start = 0;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  uint32_t firstPixel = 0;   // 0xRRGGBB
  uint32_t middlePixel = 0;  // first pixel of the middle row
  uint32_t lastPixel = 0;    // bottom-right of the surface
  bool planar = false;       // the surface held YUV planes (the colours are their RGB)
};

class TestPresenter final : public SurfaceAllocator, public ImagePresenter {
 public:
  static EngineRef<TestPresenter> Create() {
    return EngineRef<TestPresenter>::Adopt(new TestPresenter());
  }

  EngineResult QueryInterface(InterfaceId id, void** out) override {
    if (!out) return EngineResult::NullPointer;
    *out = nullptr;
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
    const uint32_t n = refs_.Drop();
    if (n == 0) delete this;
    return n;
  }

  EngineResult InitializeDevice(uintptr_t, AllocationInfo* info, int32_t* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!notify_ || info->format == refusedFormat_) return EngineResult::Failed;
    info->flags |= kAllocTextureSurface;
    std::vector<VideoSurface*> raw(static_cast<size_t>(*count), nullptr);
    EngineResult r = notify_->AllocateSurfaceHelper(info, count, raw.data());
    surfaces_.clear();
    for (VideoSurface* s : raw) surfaces_.push_back(EngineRef<VideoSurface>::Adopt(s));
    return r;
  }
  size_t SurfaceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return surfaces_.size();
  }
  EngineResult TerminateDevice(uintptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    surfaces_.clear();
    terminated_ = true;
    return EngineResult::Ok;
  }
  EngineResult GetSurface(uintptr_t, int32_t index, uint32_t, VideoSurface** out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= surfaces_.size()) return EngineResult::Failed;
    *out = surfaces_[static_cast<size_t>(index)].Get();
    (*out)->AddRef();
    return EngineResult::Ok;
  }
  EngineResult AdviseNotify(SurfaceAllocatorNotify* notify) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notify_ = EngineRef<SurfaceAllocatorNotify>(notify);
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
    if (Succeeded(info->surface->GetContainer(&texture))) {
      LockedRect lr;
      if (texture->Lock(lr, kLockReadOnly)) {
        const int32_t w = texture->Width(), h = texture->Height();
        auto rgbAt = [&](int32_t x, int32_t y) -> uint32_t {
          if (texture->IsPlanar()) return PlanarRgbAt(lr, texture->GetYuvMatrix(), x, y);
          const uint8_t* p = static_cast<const uint8_t*>(lr.bits) +
                             static_cast<size_t>(y) * lr.pitch + static_cast<size_t>(x) * 4;
          return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        };
        f.planar = texture->IsPlanar();
        f.firstPixel = rgbAt(0, 0);
        f.lastPixel = rgbAt(w - 1, h - 1);
        f.middlePixel = rgbAt(0, h / 2);
        texture->Unlock();
      }
    }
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
  std::vector<EngineRef<VideoSurface>> Surfaces() {  // the surfaces made for the graph
    std::lock_guard<std::mutex> lock(mutex_);
    return surfaces_;
  }
  bool Terminated() {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminated_;
  }
  void SetDevice(GraphicsDevice* device) { device_ = device; }  // before AdviseNotify
  void SetPresentDelay(int ms) { delayMs_ = ms; }
  void RefuseFormat(uint32_t format) {  // surfaces of this format are refused
    std::lock_guard<std::mutex> lock(mutex_);
    refusedFormat_ = format;
  }

 private:
  TestPresenter() = default;
  ~TestPresenter() override = default;

  RefCount refs_;
  std::mutex mutex_;
  EngineRef<SurfaceAllocatorNotify> notify_;
  std::vector<EngineRef<VideoSurface>> surfaces_;
  std::vector<PresentedFrame> frames_;
  bool terminated_ = false;
  GraphicsDevice* device_ = nullptr;
  uint32_t refusedFormat_ = 0;  // guarded by mutex_
  std::atomic<int> delayMs_{0};
};

}  // namespace kv::test
