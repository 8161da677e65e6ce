/*
 * Paces frames by sleeping off the unused part of each refresh period.
 */
#include "platform/window/FramePacer.h"

#include <thread>

namespace kv {

FramePacer::FramePacer(int refreshHz, NowFunction now, SleepFunction sleep)
    : now_(std::move(now)), sleep_(std::move(sleep)) {
  if (refreshHz < 10 || refreshHz > 1000) refreshHz = kDefaultRefreshHz;
  period_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshHz));
  if (!now_) now_ = [] { return Clock::now(); };
  if (!sleep_) sleep_ = [](Clock::duration d) { std::this_thread::sleep_for(d); };
}

void FramePacer::FrameShown() {
  Clock::time_point now = now_();
  if (hasLast_) {
    const Clock::duration gap = now - last_;
    // At 60 Hz a frame 10 ms after the last sleeps about 6.67 ms. A gap of a full period or more
    // skips the sleep, and the next period counts from the present moment.
    if (gap >= Clock::duration::zero() && gap < period_) {
      sleep_(period_ - gap);
      now = last_ + period_;  // the ideal moment: oversleeping is made up next frame
    }
  }
  last_ = now;
  hasLast_ = true;
}

}  // namespace kv
