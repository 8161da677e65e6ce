// SampleGrabberCallback: what the sample grabber calls for every sample of
// the stream it is connected to, on the engine's decode thread of that
// stream. `time` is the sample's start in seconds.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class SampleGrabberCallback : public EngineObject {
 public:
  // Sample mode: the sample record (valid during the call only).
  virtual EngineResult SampleCB(double time, const MediaSample* sample) = 0;
  // Buffer mode: the sample's bytes (valid during the call only).
  virtual EngineResult BufferCB(double time, const uint8_t* buffer, int32_t length) = 0;
};

}  // namespace kv
