/*
 * Reads the steady clock in milliseconds and keeps the low 32 bits, so the count wraps after about
 * 49.7 days.
 */
#include "platform/sys/TickCounter.h"

#include <chrono>

namespace kv {

uint32_t SystemTickCounter::GetTickCount() const {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

TickCounter& SystemTicks() {
  static SystemTickCounter ticks;
  return ticks;
}

}  // namespace kv
