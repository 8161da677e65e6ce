// The demo end to end, as `scripts/run.sh` makes and plays it: kestrava-demo
// writes the video, the skin's pictures and the manifest into a folder,
// kestrava-pack makes the package there, and the real `kestrava` started in
// that folder on a private virtual X display opens its window, shows the
// north point in the middle of the view and plays (the picture keeps
// changing while nobody touches it), and its second scene (the panorama at
// dusk) comes with Page Down or the skin's next-scene button and goes with
// Page Up. Small and short demos keep it quick.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestClips.h"
#include "support/e2e/PlayerFixture.h"
#include "tools/demo/DemoScene.h"
#include "tools/demo/DemoSkin.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = kE2eLimit;

// Runs a tool to its end; the failure names the tool and what it printed.
void RunTool(const std::vector<std::string>& argv) {
  std::string error;
  auto tool = ChildProcess::Start({.argv = argv}, &error);
  ASSERT_TRUE(tool) << error;
  const auto status = tool->WaitForExit(kLimit);
  ASSERT_TRUE(status.has_value()) << argv[0] << " did not end";
  ASSERT_TRUE(status->Succeeded()) << argv[0] << " failed:\n" << tool->Stderr() << tool->Stdout();
}

// The view area on the screen: the skin's frame around it keeps its
// margins when the window is larger than the authored size.
ScreenRect ViewArea(const ScreenRect& window) {
  const int right = demo::kSkinWidth - demo::kSkinView[0] - demo::kSkinView[2];
  const int bottom = demo::kSkinHeight - demo::kSkinView[1] - demo::kSkinView[3];
  return {window.x + demo::kSkinView[0], window.y + demo::kSkinView[1],
          window.width - demo::kSkinView[0] - right, window.height - demo::kSkinView[1] - bottom};
}

// Pixels of `a` and `b` (same size) that differ clearly.
int ChangedPixels(const ScreenImage& a, const ScreenImage& b) {
  int changed = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    if (ColourDistance(a.pixels[i], b.pixels[i]) > 3 * 30 * 30) ++changed;
  return changed;
}

using DemoE2e = PlayerFixture<::testing::TestWithParam<demo::DemoKind>>;
using DemoScenesE2e = PlayerFixture<>;

TEST_P(DemoE2e, TheMadeDemoOpensItsWindowAndPlays) {
  std::vector<std::string> make = {KV_DEMO_TOOL, folder_.File(""), "--seconds", "8"};
  if (GetParam() == demo::DemoKind::Ring) {
    make.insert(make.end(), {"--ring", "--size", "384x384"});
  } else {
    make.insert(make.end(), {"--size", "512x256"});
  }
  ASSERT_NO_FATAL_FAILURE(RunTool(make));
  ASSERT_NO_FATAL_FAILURE(RunTool(
      {KV_PACK_TOOL, folder_.File(demo::kManifestFile), "-o", folder_.File(demo::kPackageFile)}));

  ASSERT_NO_FATAL_FAILURE(StartPlayerInFolder());
  const XWindowId window = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
  ASSERT_NE(window, 0u) << app_->Stderr();
  // The window takes the skin's initial size (the screen is large enough).
  const ScreenRect expected{(x_->ScreenWidth() - demo::kSkinInitialSize[0]) / 2,
                            (x_->ScreenHeight() - demo::kSkinInitialSize[1]) / 2,
                            demo::kSkinInitialSize[0], demo::kSkinInitialSize[1]};
  ASSERT_TRUE(x_->WaitForGeometry(window, expected, kLimit));
  const ScreenRect view = ViewArea(expected);

  // The first view looks north: the north point's patch in the middle.
  const int cx = view.x + view.width / 2, cy = view.y + view.height / 2;
  EXPECT_TRUE(WaitUntil(
      [&] { return ColourDistance(x_->PixelAt(cx, cy), demo::kCompassColours[0]) < 3 * 48 * 48; },
      kLimit))
      << std::hex << x_->PixelAt(cx, cy);

  // Playing: the picture changes, and changes again, untouched (the
  // markers circle, the seconds count).
  auto capture = [&] { return x_->Capture(view).value_or(ScreenImage{}); };
  ScreenImage before = capture();
  ASSERT_FALSE(before.pixels.empty());
  for (int change = 0; change < 2; ++change) {
    ScreenImage now;
    EXPECT_TRUE(WaitUntil(
        [&] {
          now = capture();
          return ChangedPixels(before, now) > 20;
        },
        kLimit))
        << "change " << change;
    before = now;
  }
  EXPECT_TRUE(app_->IsRunning());
}

// The panorama demo's two scenes, told apart by the colour of their sky.
TEST_F(DemoScenesE2e, PageDownAndTheNextSceneButtonShowTheDuskScenePageUpTheDayAgain) {
  ASSERT_NO_FATAL_FAILURE(
      RunTool({KV_DEMO_TOOL, folder_.File(""), "--seconds", "8", "--size", "512x256"}));
  ASSERT_NO_FATAL_FAILURE(RunTool(
      {KV_PACK_TOOL, folder_.File(demo::kManifestFile), "-o", folder_.File(demo::kPackageFile)}));
  ASSERT_NO_FATAL_FAILURE(StartPlayerInFolder());
  const XWindowId window = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
  ASSERT_NE(window, 0u) << app_->Stderr();
  const ScreenRect placed{(x_->ScreenWidth() - demo::kSkinInitialSize[0]) / 2,
                          (x_->ScreenHeight() - demo::kSkinInitialSize[1]) / 2,
                          demo::kSkinInitialSize[0], demo::kSkinInitialSize[1]};
  ASSERT_TRUE(x_->WaitForGeometry(window, placed, kLimit));
  const ScreenRect view = ViewArea(placed);
  // Which sky a row near the top of the view shows: most of its pixels.
  auto sky = [&](uint32_t colour) {
    const auto row = x_->Capture({view.x, view.y + 12, view.width, 1});
    if (!row) return false;
    int near = 0;
    for (uint32_t p : row->pixels)
      if (ColourDistance(p, colour) < 3 * 24 * 24) ++near;
    return near > view.width / 2;
  };
  EXPECT_TRUE(WaitUntil([&] { return sky(demo::kDayColours.sky); }, kLimit));
  x_->TapKey(XK_Page_Down);
  EXPECT_TRUE(WaitUntil([&] { return sky(demo::kDuskColours.sky); }, kLimit));
  x_->TapKey(XK_Page_Up);
  EXPECT_TRUE(WaitUntil([&] { return sky(demo::kDayColours.sky); }, kLimit));
  // The skin's button does what Page Down does.
  for (const demo::DemoButton& b : demo::kDemoButtons)
    if (std::string(b.command) == "NEXT_SCENE")
      x_->Click(placed.x + placed.width - (demo::kSkinWidth - b.x) + b.size / 2,
                placed.y + placed.height - (demo::kSkinHeight - b.y) + b.size / 2);
  EXPECT_TRUE(WaitUntil([&] { return sky(demo::kDuskColours.sky); }, kLimit));
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoE2e,
                         ::testing::Values(demo::DemoKind::Panorama, demo::DemoKind::Ring),
                         [](const ::testing::TestParamInfo<demo::DemoKind>& info) {
                           return info.param == demo::DemoKind::Ring ? "Ring" : "Panorama";
                         });

}  // namespace
}  // namespace kv::test
