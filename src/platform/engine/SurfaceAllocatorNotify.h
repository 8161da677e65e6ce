// SurfaceAllocatorNotify: the video renderer's side of surface negotiation.
// An allocator (SurfaceAllocator) receives it through AdviseNotify and uses
// it to have surfaces made on the host's device.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class GraphicsDevice;
class SurfaceAllocator;
class VideoSurface;

class SurfaceAllocatorNotify : public EngineObject {
 public:
  // Plugs `allocator` in for frames of the stream `userId` (a reference is
  // kept until the renderer is torn down). The allocator must also play the
  // ImagePresenter role; NoInterface otherwise.
  virtual EngineResult AdviseSurfaceAllocator(uintptr_t userId, SurfaceAllocator* allocator) = 0;
  // The device surfaces are made for (borrowed; null detaches). `monitor` is
  // the display the frames are shown on (0: the first).
  virtual EngineResult SetDevice(GraphicsDevice* device, int32_t monitor) = 0;
  // Makes *count surfaces as `info` asks (kAllocTextureSurface: levels of
  // textures in a texel format; kAllocOffscreenSurface: memory surfaces) and
  // stores one new reference each in surfaces[0..*count). On failure nothing
  // is stored. NullPointer for a null argument; Failed for a format the kind
  // of surface cannot hold or no device.
  virtual EngineResult AllocateSurfaceHelper(const AllocationInfo* info, int32_t* count,
                                             VideoSurface** surfaces) = 0;
};

}  // namespace kv
