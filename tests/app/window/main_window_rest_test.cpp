// The main window draws only when something changed: at rest (no video
// frames coming, a still view, no input) its loop sleeps and draws nothing;
// an event, a moving camera or a message for the view draws again. The window
// is real (SDL's offscreen driver, no display needed) and runs its own loop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "media/CIVirtualTour.h"
#include "support/DeviceRequirement.h"
#include "support/SkinTestKit.h"
#include "support/TestClips.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Looks at `condition` until it holds or `limit` passes.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Counts the turns of the window's loop (each ends in OnIdle).
class CountingWindow : public CMainWindow {
 public:
  void OnIdle() override {
    ++Turns;
    CMainWindow::OnIdle();
  }
  std::atomic<uint64_t> Turns{0};
};

class MainWindowAtRest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!window_.Create(0, 0, 320, 240, "rest", &error))
      KV_DEVICE_MISSING("no offscreen window: " + error);
    view_.SetBackground(test::SolidFrame(window_.GetDevice(), 0xFF336699));
    view_.InitialWidth = 320;
    view_.InitialHeight = 240;
    ASSERT_TRUE(window_.SetSkin(&view_, false));
    window_.SetMedia(&tour_);
    window_.GetPlatformWindow()->Show();
  }

  // Runs the window's loop on this thread while `script` runs on another;
  // the loop ends when the script returns.
  template <typename Script>
  void RunWhile(Script script) {
    PlatformWindow* platform = window_.GetPlatformWindow();
    std::thread driver([&] {
      script();
      platform->RequestQuit();
    });
    platform->Run();
    driver.join();
  }
  // Waits until no frame has been drawn for a while (generous, for loaded
  // machines), then returns the count.
  uint64_t Settled() {
    uint64_t last = window_.FrameCount();
    for (int quiet = 0, looks = 0; quiet < 5 && looks < 300; ++looks) {
      std::this_thread::sleep_for(100ms);
      const uint64_t now = window_.FrameCount();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
    return last;
  }

  CountingWindow window_;
  CMainView view_;
  CIVirtualTour tour_;
};

TEST_F(MainWindowAtRest, DrawsNothingOverASecondAndDrawsAgainWhenSomethingHappens) {
  uint64_t atRest = 0, afterSecond = 0, afterEvent = 0, afterWake = 0, afterFrame = 0;
  RunWhile([&] {
    ASSERT_TRUE(WaitUntil([&] { return window_.FrameCount() > 0; }, 30s));
    atRest = Settled();
    std::this_thread::sleep_for(1s);  // the second over which nothing may be drawn
    afterSecond = window_.FrameCount();
    // A pointer move is an event: one more frame.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(window_.GetPlatformWindow()->SdlWindow());
    move.motion.x = 10;
    move.motion.y = 10;
    SDL_PushEvent(&move);
    WaitUntil([&] { return window_.FrameCount() > afterSecond; }, 30s);
    afterEvent = Settled();
    // A bare wake-up makes the loop look, not draw: several of them, none
    // of which brings news.
    for (int i = 0; i < 5; ++i) {
      PlatformWindow::Wake();
      std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(200ms);
    afterWake = window_.FrameCount();
    // The same wake-up sent for a video frame (here the empty frame a video
    // sends as it lets go of its texture, on the delivery thread's path) draws.
    tour_.OnFrame(VideoFrame{});
    WaitUntil([&] { return window_.FrameCount() > afterWake; }, 30s);
    afterFrame = window_.FrameCount();
  });
  EXPECT_GT(atRest, 0u);
  EXPECT_EQ(afterSecond, atRest) << "frames drawn at rest";
  EXPECT_GT(afterEvent, afterSecond);
  EXPECT_EQ(afterWake, afterEvent) << "frames drawn for bare wake-ups";
  EXPECT_GT(afterFrame, afterWake) << "no frame drawn for a video frame's wake-up";
}

// A hidden (or minimised) window draws nothing, so a notice shown before it
// hid must not keep the loop looking for it once it is due to go.
TEST_F(MainWindowAtRest, AHiddenWindowWithANoticePendingSleeps) {
  window_.ShowNotice(u"Muted", 0.05);
  SDL_HideWindow(window_.GetPlatformWindow()->SdlWindow());
  uint64_t before = 0, after = 0;
  RunWhile([&] {
    std::this_thread::sleep_for(300ms);  // the notice is due to go by now
    before = window_.Turns.load();
    std::this_thread::sleep_for(1s);
    after = window_.Turns.load();
  });
  EXPECT_LT(after - before, 10u) << "turns of the loop over a second";
}

TEST_F(MainWindowAtRest, ATurningCameraDrawsFrameAfterFrameWithoutInput) {
  tour_.PanRight();  // before the loop runs: the tour belongs to the loop's thread
  bool kept = false;
  RunWhile([&] { kept = WaitUntil([&] { return window_.FrameCount() >= 20; }, 30s); });
  EXPECT_TRUE(kept) << window_.FrameCount() << " frames";
}

}  // namespace
}  // namespace kv
