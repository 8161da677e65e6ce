#include <gtest/gtest.h>

#include <chrono>

#include "platform/window/PointerHiding.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

enum Step { FullScreenOn, FullScreenOff, Activity, Look };

// Full screen, the pointer goes after two seconds without activity and
// comes back with the next; out of full screen it never hides.
TEST(PointerHiding, FullScreenHidesThePointerAfterTwoIdleSecondsUntilItMoves) {
  const PointerHiding::Clock::time_point t0{};
  const struct {
    const char* name;
    Step step;
    std::chrono::milliseconds at;
    bool hidden;
    int32_t msUntilHidden;
  } steps[] = {
      {"windowed: never", Look, 0ms, false, -1},
      {"windowed, long after", Look, 60s, false, -1},
      {"full screen from 60 s", FullScreenOn, 60s, false, 2000},
      {"a moment later", Look, 61'500ms, false, 500},
      {"a move restarts the count", Activity, 61'800ms, false, 2000},
      {"just before", Look, 63'799ms, false, 1},
      {"two idle seconds", Look, 63'800ms, true, -1},
      {"long after", Look, 90s, true, -1},
      {"a move shows it", Activity, 90s, false, 2000},
      {"idle again", Look, 92s, true, -1},
      {"full screen ends", FullScreenOff, 93s, false, -1},
      {"windowed again, long after", Look, 120s, false, -1},
  };
  PointerHiding hiding;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const auto now = t0 + s.at;
    if (s.step == FullScreenOn || s.step == FullScreenOff)
      hiding.SetFullScreen(s.step == FullScreenOn, now);
    if (s.step == Activity) hiding.OnPointerActivity(now);
    EXPECT_EQ(hiding.Hidden(now), s.hidden);
    EXPECT_EQ(hiding.MsUntilHidden(now), s.msUntilHidden);
  }
}

}  // namespace
}  // namespace kv
