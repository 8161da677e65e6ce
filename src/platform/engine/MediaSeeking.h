// MediaSeeking: the time line of a playback graph, in 100-nanosecond units
// (MediaTime). Positions count from the start of the file's first stream.
#pragma once

#include "platform/engine/EngineObject.h"

namespace kv {

class MediaSeeking : public EngineObject {
 public:
  virtual EngineResult GetDuration(MediaTime* out) const = 0;         // 0 when unknown
  virtual EngineResult GetCurrentPosition(MediaTime* out) const = 0;  // the playback clock
  // Absolute seek; the stop position never changes. The next frame shown is
  // the one at `position` (decoding starts at the key frame before it and the
  // frames in between are dropped). Values past the end are clamped.
  virtual EngineResult SetPositions(MediaTime position) = 0;
  // Paused or stopped: shows the frame `count` frames after the one shown
  // (before it when negative), exactly, as a seek to that frame's time.
  // NotReady while running or without video; Failed for 0, or a frame
  // before the first or after the last (nothing changes then).
  virtual EngineResult StepFrames(int32_t count) = 0;
};

}  // namespace kv
