#include "video/CAllocator.h"

#include <cstdio>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/Texture.h"

namespace kv {

namespace {
std::atomic<CAllocator::MessageHandler> g_messageHandler{nullptr};

int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}
}  // namespace

void CAllocator::SetMessageHandler(MessageHandler handler) { g_messageHandler.store(handler); }

void CAllocator::ShowMessage(const char* text) {
  if (MessageHandler h = g_messageHandler.load())
    h(text);
  else
    std::fprintf(stderr, "%s\n", text);
}

int32_t CAllocator::FormatCodeOf(uint32_t format) {
  switch (format) {
    case surface_format::R8G8B8:
      return 24;
    case surface_format::A8R8G8B8:
    case surface_format::X8R8G8B8:
      return 32;
    case surface_format::A8B8G8R8:
    case surface_format::X8B8G8R8:
      return -32;
    default:
      return static_cast<int32_t>(format);
  }
}

CAllocator::CAllocator(HostEventQueue* window, GraphicsDevice* device) {
  RecursiveLockGuard guard(Lock);
  Window = window;
  Device = device;
}

CAllocator::~CAllocator() {
  RecursiveLockGuard guard(Lock);
  ReleaseSurfacesLocked();
  FrameSurface = nullptr;
  FrameTexture = nullptr;
  Notify = nullptr;
  Device = nullptr;
}

EngineResult CAllocator::QueryInterface(InterfaceId id, void** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  if (id == InterfaceId::Object || id == InterfaceId::SurfaceAllocator) {
    *out = static_cast<SurfaceAllocator*>(this);
  } else if (id == InterfaceId::ImagePresenter) {
    *out = static_cast<ImagePresenter*>(this);
  } else {
    return EngineResult::NoInterface;
  }
  AddRef();
  return EngineResult::Ok;
}

uint32_t CAllocator::AddRef() { return RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CAllocator::Release() {
  const uint32_t n = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

void CAllocator::ReleaseSurfacesLocked() {
  PrivateTexture.reset();
  for (auto& s : Surfaces) s = nullptr;
}

EngineResult CAllocator::AdviseNotify(SurfaceAllocatorNotify* notify) {
  RecursiveLockGuard guard(Lock);
  Notify = EngineRef<SurfaceAllocatorNotify>(notify);
  if (!Notify) return EngineResult::Ok;
  return Notify->SetDevice(Device, 0);
}

EngineResult CAllocator::InitializeDevice(uintptr_t, AllocationInfo* info, int32_t* bufferCount) {
  if (bufferCount == nullptr || info == nullptr) return EngineResult::NullPointer;
  RecursiveLockGuard guard(Lock);
  if (!Notify) return EngineResult::Failed;
  if (*bufferCount <= 0 || info->width <= 0 || info->height <= 0) return EngineResult::Failed;
  VideoWidth = FrameWidth = info->width;
  VideoHeight = FrameHeight = info->height;
  FormatCode = FormatCodeOf(info->format);

  if (DeviceTextureCaps() & kTextureCapsPowerOfTwo) {
    info->width = NextPowerOfTwo(info->width);
    info->height = NextPowerOfTwo(info->height);
  }

  info->flags |= kAllocTextureSurface;
  ReleaseSurfacesLocked();
  Surfaces.clear();
  Surfaces.resize(static_cast<size_t>(*bufferCount));
  std::vector<VideoSurface*> raw(Surfaces.size(), nullptr);
  EngineResult r = Notify->AllocateSurfaceHelper(info, bufferCount, raw.data());
  auto adopt = [&]() {
    for (size_t i = 0; i < raw.size(); ++i) Surfaces[i] = EngineRef<VideoSurface>::Adopt(raw[i]);
  };
  if (Succeeded(r) || (info->flags & kAllocRenderTarget)) {
    adopt();
    return r;
  }

  if (info->format == surface_format::I420) {  // planar surfaces exist only as textures
    ReleaseSurfacesLocked();
    return r;
  }
  // Texture surfaces refused: formats a texture cannot hold are decoded into
  // off-screen surfaces and copied into a private texture for presentation.
  ReleaseSurfacesLocked();
  if (info->format > surface_format::kFourCCThreshold) {
    if (Device == nullptr) return EngineResult::Failed;
    PrivateTexture = Device->CreateTexture(info->width, info->height, TextureFormat::X8R8G8B8);
    if (!PrivateTexture) return EngineResult::OutOfMemory;
    ShowMessage(kLocalTextureMessage);
  }
  info->flags =
      (info->flags & ~static_cast<uint32_t>(kAllocTextureSurface)) | kAllocOffscreenSurface;
  std::fill(raw.begin(), raw.end(), nullptr);
  r = Notify->AllocateSurfaceHelper(info, bufferCount, raw.data());
  adopt();
  return r;
}

EngineResult CAllocator::TerminateDevice(uintptr_t) {
  RecursiveLockGuard guard(Lock);
  ReleaseSurfacesLocked();
  return EngineResult::Ok;
}

EngineResult CAllocator::GetSurface(uintptr_t, int32_t index, uint32_t, VideoSurface** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  RecursiveLockGuard guard(Lock);
  if (index < 0 || static_cast<size_t>(index) >= Surfaces.size()) return EngineResult::Failed;
  VideoSurface* s = Surfaces[static_cast<size_t>(index)].Get();
  if (s == nullptr) return EngineResult::Failed;
  s->AddRef();
  *out = s;
  return EngineResult::Ok;
}

void CAllocator::GetVideoSize(int32_t* width, int32_t* height) {
  RecursiveLockGuard guard(Lock);
  if (width) *width = VideoWidth;
  if (height) *height = VideoHeight;
}

void CAllocator::SetFrameSink(VideoFrameSink* sink) {
  RecursiveLockGuard guard(Lock);
  Sink = sink;
}

Texture* CAllocator::GetFrameTexture() {
  RecursiveLockGuard guard(Lock);
  return PrivateTexture ? PrivateTexture.get() : FrameTexture;
}

int32_t CAllocator::GetSurfaceCount() {
  RecursiveLockGuard guard(Lock);
  return static_cast<int32_t>(Surfaces.size());
}

int32_t CAllocator::GetFormatCode() {
  RecursiveLockGuard guard(Lock);
  return FormatCode;
}

EngineResult CAllocator::StartPresenting(uintptr_t) {
  RecursiveLockGuard guard(Lock);
  return Device ? EngineResult::Ok : EngineResult::Failed;
}

EngineResult CAllocator::StopPresenting(uintptr_t) { return EngineResult::Ok; }

EngineResult CAllocator::PresentImage(uintptr_t, const PresentationInfo* info) {
  RecursiveLockGuard guard(Lock);
  if (info == nullptr || info->surface == nullptr) return EngineResult::NullPointer;
  EngineResult r = EngineResult::Ok;
  Texture* shown = nullptr;
  if (PrivateTexture) {
    if (info->surface->StretchTo(PrivateTexture.get()))
      shown = PrivateTexture.get();
    else
      r = EngineResult::Failed;
  } else {
    Texture* container = nullptr;
    r = info->surface->GetContainer(&container);
    if (Succeeded(r)) {
      FrameSurface = EngineRef<VideoSurface>(info->surface);
      FrameTexture = container;
      shown = container;
    }
  }
  if (shown != nullptr && Sink != nullptr)
    Sink->OnFrame(VideoFrame{shown, FrameWidth, FrameHeight, FormatCode, info->startTime});
  return r == EngineResult::DeviceLost ? EngineResult::Ok : r;
}

}  // namespace kv
