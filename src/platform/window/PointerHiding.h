// PointerHiding: when the pointer hides over a full-screen window: after
// kIdle without pointer activity (a move, a press or release, the wheel) it
// goes, and the next activity brings it back at once, as does the end of
// full screen. A plain rule over the times the caller gives, so that it is
// tested without a clock or a display; PlatformWindow applies it (with
// SDL_ShowCursor) once a turn of its loop and wakes the loop when it is due.
//
//   hiding.SetFullScreen(true, now);
//   hiding.OnPointerActivity(now);           // from the event loop
//   if (hiding.Hidden(now)) ...              // once a turn
//   wait = hiding.MsUntilHidden(now);        // -1: nothing to wait for
#pragma once

#include <chrono>
#include <cstdint>

namespace kv {

class PointerHiding {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kIdle{2000};

  // Full screen on: the pointer is counted idle from `now`; off: shown.
  void SetFullScreen(bool on, Clock::time_point now);
  void OnPointerActivity(Clock::time_point now);
  // Whether the pointer is to be hidden at `now`.
  bool Hidden(Clock::time_point now) const;
  // Milliseconds until it is to hide (rounded up), or -1 when it is not
  // going to (not full screen, or hidden already).
  int32_t MsUntilHidden(Clock::time_point now) const;

 private:
  bool fullScreen_ = false;
  Clock::time_point lastActivity_{};
};

}  // namespace kv
