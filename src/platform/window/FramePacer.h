// FramePacer: keeps a drawing loop at the display's rate without spinning.
//
// Presenting waits for the display's vertical sync where there is one; then
// a frame is never shown sooner than one refresh period after the previous
// one and the pacer has nothing to do. Where the display gives no sync (a
// virtual X server, a driver with sync off) presents return at once; the
// pacer then sleeps away the rest of the period, so a loop that draws after
// every poll runs at the refresh rate instead of burning a core.
//
// Time is measured from the ideal moment of the previous frame, so sleeping
// a little too long is made up on the next frame and the average rate stays
// at the period; a loop that falls behind starts afresh (no catch-up burst).
//
//   FramePacer pacer(refreshHz);
//   for (;;) { draw(); device.Present(); pacer.FrameShown(); }
//
// Threads: one drawing thread.
#pragma once

#include <chrono>
#include <functional>

namespace kv {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = std::function<Clock::time_point()>;
  using SleepFunction = std::function<void(Clock::duration)>;

  static constexpr int kDefaultRefreshHz = 60;

  // `refreshHz` <= 0, or outside 10..1000, means 60 Hz. The clock and sleep
  // functions default to the steady clock and the thread's sleep (tests give
  // their own).
  explicit FramePacer(int refreshHz, NowFunction now = {}, SleepFunction sleep = {});

  // Call right after each present; sleeps when the frame came early.
  void FrameShown();
  Clock::duration Period() const { return period_; }
  // Forget the previous frame (after a pause in drawing).
  void Restart() { hasLast_ = false; }

 private:
  Clock::duration period_;
  NowFunction now_;
  SleepFunction sleep_;
  Clock::time_point last_{};
  bool hasLast_ = false;
};

}  // namespace kv
