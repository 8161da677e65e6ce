/*
 * Checks that 32-bit tick counts stay usable across their wrap, and that a recursive lock is freed
 * only when each acquisition has been undone.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/sys/ManualClock.h"
#include "platform/sys/RecursiveLock.h"
#include "platform/sys/TickCounter.h"

namespace kv {
namespace {

TEST(ManualClock, AdvancesOnlyWhenToldAndWrapsLikeTheSystemCounter) {
  ManualClock clock(0xFFFFFFF0u);
  TickCounter& ticks = clock;
  const uint32_t start = ticks.GetTickCount();
  EXPECT_EQ(ticks.GetTickCount(), start);
  clock.Advance(0x20);
  EXPECT_EQ(ticks.GetTickCount(), 0x10u);          // wrapped past 2^32
  EXPECT_EQ(ticks.GetTickCount() - start, 0x20u);  // unsigned difference still right
  clock.Set(5);
  EXPECT_EQ(ticks.GetTickCount(), 5u);
}

TEST(SystemTickCounter, NeverRunsBackwards) {
  TickCounter& ticks = SystemTicks();
  uint32_t previous = ticks.GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    const uint32_t now = ticks.GetTickCount();
    // An equal reading gives 0 and passes; one step back would give 0xFFFFFFFF and fail.
    EXPECT_LT(now - previous, 0x80000000u);  // forward in modular time
    previous = now;
  }
}

TEST(RecursiveLock, HoldingThreadReentersOtherThreadsWaitForTheLastUnlock) {
  RecursiveLock lock;
  lock.Lock();
  {
    RecursiveLockGuard inner(lock);  // re-entry does not deadlock
    // Third hold, after Lock and the guard. The Unlock below and the guard's end bring it back to
    // one.
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
  }
  // The probe needs its own thread, since this one would simply re-enter. Waiting in get()
  // finishes it before the next step.
  auto otherTry = [&lock] {
    return std::async(std::launch::async,
                      [&lock] {
                        const bool got = lock.TryLock();
                        if (got) lock.Unlock();
                        return got;
                      })
        .get();
  };
  EXPECT_FALSE(otherTry());  // still held once
  lock.Unlock();
  EXPECT_TRUE(otherTry());
}

// Passes if constructing and destroying the guard both cope with null.
TEST(RecursiveLock, GuardOfNullHoldsNothing) {
  RecursiveLockGuard guard(static_cast<RecursiveLock*>(nullptr));
  SUCCEED();
}

}  // namespace
}  // namespace kv
