// A tick counter driven by hand, for tests: time stands still until Advance.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sys/TickCounter.h"

namespace kv {

class ManualClock final : public TickCounter {
 public:
  explicit ManualClock(uint32_t start = 0) : now_(start) {}
  uint32_t GetTickCount() const override { return now_.load(std::memory_order_relaxed); }
  void Advance(uint32_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }  // wraps at 2^32
  void Set(uint32_t ms) { now_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> now_;
};

}  // namespace kv
