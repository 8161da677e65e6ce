// ScrubSeeks: while the position slider's thumb is dragged the picture
// follows it, thinned to what the decoder keeps up with. Each move of the
// thumb asks for a place (Want); a seek goes out for the latest place asked
// for once the previous seek has shown a frame (the viewer's delivered
// frames moved on since it went out) or has had kPatience to; places asked
// for meanwhile are dropped for the last. The release ends it (End) and
// seeks exactly. Plain rules over the times and counts given: no clock, no
// media, so that a test drives them.
//
//   scrub.Want(ms);
//   if (auto at = scrub.Due(viewer->GetDeliveredFrames(), now)) media->SeekTo(*at);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kv {

class ScrubSeeks {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPatience{400};

  void Want(int32_t milliseconds) { Wanted = milliseconds; }
  // The seek to send now, if any (from then on it counts as sent).
  std::optional<int32_t> Due(uint64_t deliveredFrames, Clock::time_point now);
  // A place is asked for that no seek has gone out for yet.
  bool Waiting() const { return Wanted.has_value() && Wanted != Sent; }
  void End() { *this = ScrubSeeks(); }

 private:
  std::optional<int32_t> Wanted, Sent;
  uint64_t DeliveredAtSend = 0;
  Clock::time_point SentAt{};
};

}  // namespace kv
