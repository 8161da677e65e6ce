#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "platform/window/FramePacer.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// A pacer on a hand-driven clock: sleeping advances the clock.
struct FakeTime {
  Clock::time_point now{};
  std::vector<Clock::duration> sleeps;
  FramePacer Make(int hz) {
    return FramePacer(
        hz, [this] { return now; },
        [this](Clock::duration d) {
          sleeps.push_back(d);
          now += d;
        });
  }
};

TEST(FramePacer, UnknownOrAbsurdRatesMeanSixtyHertz) {
  for (const int hz : {0, -5, 3, 100000}) {
    EXPECT_EQ(FramePacer(hz).Period(), FramePacer(60).Period()) << hz;
  }
  EXPECT_LT(FramePacer(144).Period(), FramePacer(60).Period());
}

TEST(FramePacer, FramesThatTookTheirPeriodAreNotDelayed) {
  // A display with vertical sync: each present returns one period later.
  FakeTime t;
  FramePacer pacer = t.Make(50);  // 20 ms
  for (int i = 0; i < 10; ++i) {
    pacer.FrameShown();
    t.now += 20ms + (i % 2 ? 1ms : 0ms);
  }
  EXPECT_TRUE(t.sleeps.empty());
}

TEST(FramePacer, EarlyFramesSleepTheRestOfThePeriodKeepingTheAverageRate) {
  // No sync: presents return at once; drawing takes 3 ms.
  FakeTime t;
  FramePacer pacer = t.Make(50);
  const Clock::time_point start = t.now;
  for (int i = 0; i < 100; ++i) {
    pacer.FrameShown();
    t.now += 3ms;
  }
  ASSERT_EQ(t.sleeps.size(), 99u);
  for (const auto d : t.sleeps) EXPECT_EQ(d, 17ms);
  EXPECT_EQ(t.now - start, 99 * 20ms + 3ms);
}

TEST(FramePacer, OversleepingIsMadeUpAndFallingBehindCausesNoBurst) {
  FakeTime t;
  FramePacer pacer(
      50, [&] { return t.now; },
      [&](Clock::duration d) {
        t.sleeps.push_back(d);
        t.now += d + 4ms;  // the system wakes us late
      });
  pacer.FrameShown();  // frame 0 at 0
  t.now += 2ms;
  pacer.FrameShown();  // sleeps 18 ms, wakes at 24 ms; frame 1 counts as 20 ms
  t.now += 2ms;        // 26 ms
  pacer.FrameShown();  // due at 40 ms: sleeps 14 ms
  ASSERT_EQ(t.sleeps.size(), 2u);
  EXPECT_EQ(t.sleeps[0], 18ms);
  EXPECT_EQ(t.sleeps[1], 14ms);
  t.now += 100ms;      // a long frame
  pacer.FrameShown();  // late: no sleep
  t.now += 1ms;
  pacer.FrameShown();  // the next one is paced from the late frame, not bunched up
  ASSERT_EQ(t.sleeps.size(), 3u);
  EXPECT_EQ(t.sleeps[2], 19ms);
}

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(FramePacer, AnIdleLoopPacedToTheDisplaySleepsInsteadOfBurningACore) {
  // One second of frames that take no time to draw and present (a display
  // without sync). Spinning would cost about a second of CPU; sleeping costs
  // next to nothing. The bound is generous for loaded machines.
  FramePacer pacer(60);
  const double cpuBefore = ThreadCpuSeconds();
  for (int i = 0; i < 60; ++i) pacer.FrameShown();
  const double cpu = ThreadCpuSeconds() - cpuBefore;
  EXPECT_LT(cpu, 0.15);
}

}  // namespace
}  // namespace kv
