// MediaEvents: the event queue of a playback graph (end of stream, errors).
// Events are queued on the graph's threads; when a notify target is set, each
// new event also posts (message, 0, param) to that host queue, and the host
// then drains GetEvent with a zero time-out on its own thread.
#pragma once

#include <cstdint>

#include "platform/engine/EngineObject.h"

namespace kv {

class HostEventQueue;

class MediaEvents : public EngineObject {
 public:
  // Null queue: no notifications (events are still queued). When it returns,
  // no notification for the previous target is being posted any more.
  virtual EngineResult SetNotifyTarget(HostEventQueue* queue, uint32_t message, void* param) = 0;
  // Next event; NoMoreEvents when none arrives within timeoutMs (0: no wait).
  virtual EngineResult GetEvent(EngineEvent* code, intptr_t* param1, intptr_t* param2,
                                int32_t timeoutMs) = 0;
  virtual EngineResult FreeEventParams(EngineEvent code, intptr_t param1, intptr_t param2) = 0;
};

}  // namespace kv
