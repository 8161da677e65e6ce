// Millisecond tick counter: the clock that timing code (camera motion,
// frame-rate measurement, tooltips) reads. Code takes a TickCounter& so that
// tests can hand it a ManualClock instead of the system clock.
#pragma once

#include <cstdint>

namespace kv {

// A monotonic millisecond counter that wraps around at 2^32 like the
// system's tick count. Compare ticks by unsigned difference (b - a).
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual uint32_t GetTickCount() const = 0;  // milliseconds; any thread
};

// The system clock: milliseconds of a steady clock since an arbitrary start.
class SystemTickCounter final : public TickCounter {
 public:
  uint32_t GetTickCount() const override;
};

// The process-wide system tick counter (never null, lives forever).
TickCounter& SystemTicks();

}  // namespace kv
