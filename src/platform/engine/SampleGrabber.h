// SampleGrabber: reports which stream of the file it is connected to (the
// video stream when there is one, else the audio stream) with its format,
// and hands every sample of that stream to a callback.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class SampleGrabberCallback;

class SampleGrabber : public EngineObject {
 public:
  enum CallbackMode : int32_t { kSampleMode = 0, kBufferMode = 1 };
  // NotReady before a file is rendered.
  virtual EngineResult GetConnectedMediaType(MediaFormat* out) const = 0;
  // Keeps a reference to `callback` (null removes it). When it returns, no
  // call to the previous callback is running or will start.
  virtual EngineResult SetCallback(SampleGrabberCallback* callback, int32_t mode) = 0;
};

}  // namespace kv
