// MediaControl: run, pause and stop a playback graph. The calls return at
// once; the graph's threads follow. Main (window) thread.
#pragma once

#include "platform/engine/EngineObject.h"

namespace kv {

class MediaControl : public EngineObject {
 public:
  virtual EngineResult Run() = 0;    // NotReady before a file is rendered
  virtual EngineResult Pause() = 0;  // the clock stops; the last frame stays shown
  virtual EngineResult Stop() = 0;   // like Pause, and presentation ends (no rewind)
  virtual EngineState GetState() const = 0;
};

}  // namespace kv
