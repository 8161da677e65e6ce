// CAllocator: the allocator-presenter that the video media plugs into the
// playback engine's video renderer. As allocator it has the renderer make
// its surfaces as textures on the host's graphics device, so that a decoded
// frame is already a drawable texture; as presenter it hands every frame
// (texture, frame size and a pixel-format code: one VideoFrame) to its
// frame sink (the video media). It never draws.
//
// Reference counted: starts at 1; the SurfaceAllocator role (primary) and the
// ImagePresenter role share one count; Release at 0 deletes the object.
//
// Threads and locks: `Lock` guards every field below. PresentImage runs on
// the engine's presentation thread and calls the frame sink inside Lock;
// the sink takes the media's (scene's) lock next. Lock order: allocator,
// then scene; nothing may take them the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/ImagePresenter.h"
#include "platform/engine/SurfaceAllocator.h"
#include "platform/engine/SurfaceAllocatorNotify.h"
#include "platform/engine/VideoSurface.h"
#include "platform/sys/RecursiveLock.h"
#include "video/VideoFrame.h"

namespace kv {

class GraphicsDevice;
class HostEventQueue;
class Texture;

class CAllocator : public SurfaceAllocator, public ImagePresenter {
 public:
  // Texture capability bits of the device (DeviceTextureCaps).
  enum TextureCaps : uint32_t {
    kTextureCapsPowerOfTwo = 1u << 0,  // sides must be powers of two
    kTextureCapsConditionalNonPowerOfTwo = 1u << 1,
  };

  static constexpr const char* kLocalTextureMessage = "Local texture created...";

  // Where the allocator's one user message goes (process-wide; null: stderr).
  using MessageHandler = void (*)(const char* text);
  static void SetMessageHandler(MessageHandler handler);

  // The host window and device are borrowed (either may be null; without a
  // device nothing can be allocated or presented). Reference count 1.
  CAllocator(HostEventQueue* window, GraphicsDevice* device);
  CAllocator(const CAllocator&) = delete;
  CAllocator& operator=(const CAllocator&) = delete;

  // --- roles ---
  EngineResult QueryInterface(InterfaceId id, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // --- SurfaceAllocator ---
  // NullPointer without info or count; Failed without a notify interface.
  // Keeps the requested size as video and frame size; on a power-of-two
  // device raises info's sides to powers of two; asks for texture surfaces,
  // falling back to a private texture (four-character-code formats) and
  // off-screen surfaces. Planar I420 surfaces are textures or nothing (the
  // renderer then asks for another format).
  EngineResult InitializeDevice(uintptr_t userId, AllocationInfo* info,
                                int32_t* bufferCount) override;
  EngineResult TerminateDevice(uintptr_t userId) override;
  // NullPointer for null out; Failed when index is not a surface index or
  // the entry is empty.
  EngineResult GetSurface(uintptr_t userId, int32_t index, uint32_t flags,
                          VideoSurface** out) override;
  // Replaces the notify interface and gives it the device.
  EngineResult AdviseNotify(SurfaceAllocatorNotify* notify) override;

  // --- own operations ---
  void GetVideoSize(int32_t* width, int32_t* height);  // as the renderer asked
  // Where presented frames go (borrowed; null: nowhere). A frame's texture
  // is borrowed: valid until the next frame replaces it or the allocator
  // goes away.
  void SetFrameSink(VideoFrameSink* sink);
  // The last presented frame's texture (kept until the next frame), or null.
  Texture* GetFrameTexture();
  int32_t GetSurfaceCount();
  int32_t GetFormatCode();
  // The device's texture capabilities (TextureCaps). The graphics layer
  // draws textures of any size, so this is 0; a subclass may describe a
  // device with other limits.
  virtual uint32_t DeviceTextureCaps() const { return 0; }

  // --- ImagePresenter ---
  EngineResult StartPresenting(uintptr_t userId) override;  // Failed without a device
  EngineResult StopPresenting(uintptr_t userId) override;
  // NullPointer for null info or surface. A lost device counts as success.
  EngineResult PresentImage(uintptr_t userId, const PresentationInfo* info) override;

  // The format code of a surface format: 24 for R8G8B8, 32 for A8R8G8B8 and
  // X8R8G8B8, -32 for A8B8G8R8 and X8B8G8R8, else the format value itself
  // (planar I420 frames: the I420 value).
  static int32_t FormatCodeOf(uint32_t format);

 protected:
  ~CAllocator() override;

 private:
  void ReleaseSurfacesLocked();
  static void ShowMessage(const char* text);

  RecursiveLock Lock;
  std::atomic<uint32_t> RefCount{1};
  // guarded by Lock
  HostEventQueue* Window = nullptr;
  GraphicsDevice* Device = nullptr;
  EngineRef<SurfaceAllocatorNotify> Notify;
  std::vector<EngineRef<VideoSurface>> Surfaces;
  std::unique_ptr<Texture> PrivateTexture;
  EngineRef<VideoSurface> FrameSurface;  // holds FrameTexture alive
  Texture* FrameTexture = nullptr;
  int32_t VideoWidth = 0;
  int32_t VideoHeight = 0;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int32_t FormatCode = 0;
  VideoFrameSink* Sink = nullptr;
};

}  // namespace kv
