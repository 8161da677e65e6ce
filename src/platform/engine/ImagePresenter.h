// ImagePresenter: the presentation role of an allocator-presenter. The
// engine's presentation thread calls PresentImage once per frame, at the
// frame's time, in presentation order; StartPresenting before the first
// frame of a run and StopPresenting when playback stops.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class ImagePresenter : public EngineObject {
 public:
  virtual EngineResult StartPresenting(uintptr_t userId) = 0;
  virtual EngineResult StopPresenting(uintptr_t userId) = 0;
  virtual EngineResult PresentImage(uintptr_t userId, const PresentationInfo* info) = 0;
};

}  // namespace kv
