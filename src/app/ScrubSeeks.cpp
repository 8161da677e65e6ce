#include "app/ScrubSeeks.h"

namespace kv {

std::optional<int32_t> ScrubSeeks::Due(uint64_t deliveredFrames, Clock::time_point now) {
  if (!Waiting()) return std::nullopt;
  // The last seek has shown nothing yet and still has time to.
  if (Sent.has_value() && deliveredFrames == DeliveredAtSend && now - SentAt < kPatience)
    return std::nullopt;
  Sent = Wanted;
  DeliveredAtSend = deliveredFrames;
  SentAt = now;
  return Sent;
}

}  // namespace kv
