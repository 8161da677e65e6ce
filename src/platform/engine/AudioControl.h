// AudioControl: the volume of a playback graph's audio output.
#pragma once

#include "platform/engine/EngineObject.h"

namespace kv {

class AudioControl : public EngineObject {
 public:
  virtual EngineResult SetVolume(
      float linear) = 0;  // 0 silent .. 1 full; Failed outside that range
  virtual EngineResult GetVolume(float* out) const = 0;
};

}  // namespace kv
