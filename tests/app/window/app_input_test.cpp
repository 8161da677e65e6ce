// Input to the player's window in the whole program (SDL's offscreen
// driver, no display), on a video opened on its own in the program's own
// skin: presses end whatever happens between press and release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "app/CKestravaApp.h"
#include "app/CMainWindow.h"
#include "controls/CISButton.h"
#include "controls/CISSlider.h"
#include "media/CIVirtualTour.h"
#include "platform/sys/Utf.h"
#include "platform/window/InputMapping.h"
#include "platform/window/PlatformWindow.h"
#include "skin/CISSkin.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"

namespace kv {
namespace {

// Runs the program on a 2 s clip with `options` (its path set here);
// `atStart` runs on the loop's thread when the loop starts, and the loop ends
// once a frame is drawn. False: no window here.
template <typename AtStart>
bool RunPlayerOnClip(PlayerOptions options, AtStart atStart) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  test::TempFolder folder;
  if (!test::MakeTestClip(folder.File("clip.mp4"), 64, 32, 10, 2.0, false)) return false;
  CKestravaApp app([](const std::string&) {});
  options.path = folder.File("clip.mp4");
  app.SetOptions(options);
  bool started = false;
  std::thread quitter;
  app.SetLoopStartHook([&](CMainWindow& window) {
    started = true;
    atStart(window);
    // The loop ends once it has drawn a frame of its own (a quit asked for
    // before the loop runs would be forgotten when it starts).
    const uint64_t before = window.FrameCount();
    quitter = std::thread([&window, before] {
      test::WaitFor([&] { return window.FrameCount() > before; });
      window.GetPlatformWindow()->RequestQuit();
    });
  });
  const bool ran = app.InitInstance();
  if (quitter.joinable()) quitter.join();
  app.ExitInstance();
  return ran && started;
}

// The middle of a component, in the window's coordinates.
void MiddleOf(const CISComponent& c, int32_t& x, int32_t& y) {
  const Rect r = c.GetRect();
  x = (r.left + r.right) / 2;
  y = (r.top + r.bottom) / 2;
  for (const CISComponent* p = c.GetParent(); p != nullptr; p = p->GetParent()) {
    const Rect at = p->GetRect();
    if (p->GetComponentType() == kComponentSkin) break;
    x += at.left;
    y += at.top;
  }
}

// A slider's thumb held when full screen begins and let go in it: the drag
// ends there, and the video is not scrubbed by later moves.
TEST(PlayerInput, AReleaseInFullScreenEndsAPressTheSkinTookBefore) {
  bool held = false, heldAfter = true, fullScreen = false;
  const bool ran = RunPlayerOnClip({}, [&](CMainWindow& window) {
    CISSlider* slider = window.GetSkin()->FindSliderByName(kPositionSlider);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->GetThumb(), nullptr);
    int32_t x = 0, y = 0;
    MiddleOf(*slider->GetThumb(), x, y);
    window.MouseMove(x, y, 0);
    window.LButtonDown(x, y, kKeyLButton);
    held = slider->IsDragging();
    window.SetFullScreen(true);
    fullScreen = window.IsFullScreen();
    window.LButtonUp(10, 10, 0);
    heldAfter = slider->IsDragging();
    window.SetFullScreen(false);
  });
  if (!ran) KV_DEVICE_MISSING("no offscreen window");
  ASSERT_TRUE(held) << "the press took the thumb";
  ASSERT_TRUE(fullScreen);
  EXPECT_FALSE(heldAfter);
}

// The window's size changes under a still pointer (a maximise without a
// window manager): a tooltip shown or due for where the pointer was goes.
TEST(PlayerInput, ATooltipGoesWhenTheWindowChangesSize) {
  int32_t state = -1;
  const bool ran = RunPlayerOnClip({}, [&](CMainWindow& window) {
    CISSkin* skin = window.GetSkin();
    CISComponent* control = skin->GetChild(1);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(skin->ShowTooltip(control, 10, 10));
    const WindowBounds b = window.GetPlatformWindow()->GetBounds();
    window.OnSize(b.width + 40, b.height + 30, SizeType::Restored);
    state = skin->GetTooltipState();
  });
  if (!ran) KV_DEVICE_MISSING("no offscreen window");
  EXPECT_EQ(state, CISSkin::kTooltipHidden);
}

// A press on a button dragged over the slider and let go there, then the
// pointer moved away: neither the button nor the slider stays highlighted.
TEST(PlayerInput, ADragFromAButtonAcrossTheSliderLeavesNothingHighlighted) {
  int32_t buttonState = -1, sliderState = -1;
  const bool ran = RunPlayerOnClip({}, [&](CMainWindow& window) {
    CISSkin* skin = window.GetSkin();
    CISSlider* slider = skin->FindSliderByName(kPositionSlider);
    CISComponent* navigator = nullptr;
    for (int32_t i = 0; i < skin->GetChildCount(); ++i)
      if (skin->GetChild(i)->GetName() != nullptr &&
          std::u16string_view(skin->GetChild(i)->GetName()) == u"Navigator")
        navigator = skin->GetChild(i);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(navigator, nullptr);
    int32_t bx = 0, by = 0, sx = 0, sy = 0;
    MiddleOf(*navigator, bx, by);
    MiddleOf(*slider, sx, sy);
    window.MouseMove(bx, by, 0);
    window.LButtonDown(bx, by, kKeyLButton);
    for (int i = 1; i <= 4; ++i)
      window.MouseMove(bx + (sx + 20 - bx) * i / 4, by + (sy - by) * i / 4, kKeyLButton);
    window.LButtonUp(sx + 20, sy, 0);
    window.MouseMove(sx + 20, sy - 60, 0);  // away over the view
    window.MouseMove(sx + 20, sy - 61, 0);
    buttonState = navigator->GetState();
    sliderState = slider->GetState();
  });
  if (!ran) KV_DEVICE_MISSING("no offscreen window");
  EXPECT_EQ(buttonState, kStateNormal);
  EXPECT_EQ(sliderState, kStateNormal);
}

// A start past the end of the video is said in the view; the video plays
// from its start.
TEST(PlayerInput, AStartPastTheEndIsSaid) {
  PlayerOptions options;
  options.startSeconds = 100.0;
  std::string notice;
  int32_t position = -1;
  const bool ran = RunPlayerOnClip(options, [&](CMainWindow& window) {
    notice = Utf16ToUtf8(window.GetNotice());
    position = window.GetMedia()->GetPosition();
  });
  if (!ran) KV_DEVICE_MISSING("no offscreen window");
  EXPECT_NE(notice.find("--start 100 s is past the end of the video (0:02)"), std::string::npos)
      << notice;
  EXPECT_LT(position, 1000);
}

}  // namespace
}  // namespace kv
