// SurfaceAllocator: the allocation role of an allocator-presenter that the
// engine's video renderer is given (SurfaceAllocatorNotify::AdviseSurfaceAllocator).
// The renderer calls, on its own threads:
//   InitializeDevice when the stream's format is known (surface count and
//   size), GetSurface for the buffer it decodes the next frame into,
//   TerminateDevice when the stream goes away.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class SurfaceAllocatorNotify;
class VideoSurface;

class SurfaceAllocator : public EngineObject {
 public:
  // *bufferCount: how many surfaces the renderer wants (may be changed).
  virtual EngineResult InitializeDevice(uintptr_t userId, AllocationInfo* info,
                                        int32_t* bufferCount) = 0;
  virtual EngineResult TerminateDevice(uintptr_t userId) = 0;
  // Surface `index` with a new reference in *out.
  virtual EngineResult GetSurface(uintptr_t userId, int32_t index, uint32_t flags,
                                  VideoSurface** out) = 0;
  virtual EngineResult AdviseNotify(SurfaceAllocatorNotify* notify) = 0;
};

}  // namespace kv
