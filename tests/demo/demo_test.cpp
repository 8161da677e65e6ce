// The demo tool and the package maker make packages that play: seen
// headless, each compass point's colour patch lies in the middle of the view
// at its pan, and the markers move between two moments of playback; for the
// panorama and for the same panorama seen through a ring lens, which the
// player turns back into the same view. The skin carries every button with
// its tooltip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CISkinnableMedia.h"
#include "app/FrameDrawing.h"
#include "controls/CISButton.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/Colours.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/TestClips.h"
#include "tools/demo/DemoScene.h"
#include "tools/demo/DemoSkin.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

constexpr int32_t kSide = 256;

class DemoTest : public ::testing::TestWithParam<demo::DemoKind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(kSide, kSide);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    const bool ring = GetParam() == demo::DemoKind::Ring;
    const std::string folder = folder_.File("");
    const std::string make = std::string("\"") + KV_DEMO_TOOL + "\" \"" + folder +
                             "\" --seconds 4 " +
                             (ring ? "--ring --size 384x384" : "--size 512x256") + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string pack = std::string("\"") + KV_PACK_TOOL + "\" \"" +
                             folder_.File(demo::kManifestFile) + "\" -o \"" +
                             folder_.File(demo::kPackageFile) + "\" >/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.File(""));
    CISComponent::ResetInputState();
  }
  void TearDown() override {
    if (root_) root_->Stop();
    root_.reset();
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }

  void LoadAndPlay() {
    bytes_ = test::ReadFileBytes(demo::kPackageFile);
    ASSERT_FALSE(bytes_.empty());
    root_ = std::make_unique<CISkinnableMedia>();
    root_->SetHostWindow(&host_);
    root_->SetDevice(device_.get());
    ASSERT_TRUE(root_->Load(test::View(bytes_), 0, device_.get()));
    CIVirtualTour* tour = root_->GetTour();
    ASSERT_TRUE(tour->SetCurrentScene(tour->GetSceneAt(0)));
    ASSERT_TRUE(root_->Play());
  }

  void Pump() {
    HostEvent e;
    while (host_.Poll(e))
      if (e.message == CIWindowsMedia::kGraphNotifyMessage)
        static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();
  }

  // The tour's view of (pan, tilt) over the whole back buffer.
  test::Frame Look(double pan, double tilt, double fov) {
    CIVirtualTour* tour = root_->GetTour();
    tour->SetPan(pan);
    tour->SetTilt(tilt);
    tour->SetFov(fov);
    Pump();
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    tour->UpdateView();
    tour->RenderView(Rect{0, 0, kSide, kSide});
    device_->EndScene();
    device_->Present();
    return test::ReadFrame(*device_);
  }

  test::TempFolder folder_;
  std::filesystem::path cwd_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<CISkinnableMedia> root_;
};

TEST_P(DemoTest, EachCompassPointLiesInTheMiddleAtItsPan) {
  LoadAndPlay();
  if (HasFatalFailure()) return;
  static constexpr const char* kNames[4] = {"N", "E", "S", "W"};
  for (int32_t k = 0; k < 4; ++k) {
    test::Frame frame;
    const bool seen = test::WaitFor(
        [&] {
          frame = Look(-90.0 * k, 0.0, 60.0);  // a growing pan turns left: E lies at pan -90
          return test::ColoursNear(frame.At(kSide / 2, kSide / 2).Argb() & 0xFFFFFF,
                                   demo::kCompassColours[k]);
        },
        std::chrono::milliseconds(10000));
    EXPECT_TRUE(seen) << kNames[k] << " at pan " << -90 * k << ": " << std::hex
                      << frame.At(kSide / 2, kSide / 2).Argb();
  }
}

TEST_P(DemoTest, TheNorthPatchSpansItsTrueHeight) {
  LoadAndPlay();
  if (HasFatalFailure()) return;
  // Just inside the patch's half angle above and below the horizon the
  // middle shows its colour; just beyond it no longer (a picture squeezed
  // into a smaller range of elevation would still show it there).
  const uint32_t north = demo::kCompassColours[0];
  const double inside = demo::kPatchHalfAngle - 3.0, beyond = demo::kPatchHalfAngle + 4.0;
  for (double tilt : {inside, -inside}) {
    test::Frame frame;
    EXPECT_TRUE(test::WaitFor(
        [&] {
          frame = Look(0.0, tilt, 60.0);
          return test::ColoursNear(frame.At(kSide / 2, kSide / 2).Argb() & 0xFFFFFF, north);
        },
        std::chrono::milliseconds(10000)))
        << "tilt " << tilt << ": " << std::hex << frame.At(kSide / 2, kSide / 2).Argb();
  }
  for (double tilt : {beyond, -beyond}) {
    const test::Frame frame = Look(0.0, tilt, 60.0);
    EXPECT_FALSE(test::ColoursNear(frame.At(kSide / 2, kSide / 2).Argb() & 0xFFFFFF, north))
        << "tilt " << tilt;
  }
}

TEST_P(DemoTest, MarkersMoveWhilePlaying) {
  LoadAndPlay();
  if (HasFatalFailure()) return;
  // The markers' band below the horizon, looked at straight on.
  auto markerPixels = [&](const test::Frame& f) {
    std::vector<bool> lit(kSide, false);
    int32_t count = 0;
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t y = kSide / 4; y < kSide - kSide / 4; ++y)
        if (test::ColoursNear(f.At(x, y).Argb() & 0xFFFFFF, demo::kMarkerColour, 40)) {
          lit[x] = true;
          ++count;
          break;
        }
    return std::make_pair(lit, count);
  };
  std::pair<std::vector<bool>, int32_t> first;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        first = markerPixels(Look(0.0, demo::kMarkerTilt, 100.0));
        return first.second > 0;
      },
      std::chrono::milliseconds(10000)))
      << "a marker in view";
  std::pair<std::vector<bool>, int32_t> later;
  EXPECT_TRUE(test::WaitFor(
      [&] {
        later = markerPixels(Look(0.0, demo::kMarkerTilt, 100.0));
        if (later.second == 0) return false;
        int32_t moved = 0;
        for (int32_t x = 0; x < kSide; ++x)
          if (later.first[x] != first.first[x]) ++moved;
        return moved > 4;
      },
      std::chrono::milliseconds(10000)))
      << "the markers stay where they were";
}

TEST_P(DemoTest, TheSkinHasEveryButtonWithItsTooltipAndTheViewArea) {
  LoadAndPlay();
  if (HasFatalFailure()) return;
  CISSkin* skin = root_->GetSkin();
  ASSERT_NE(skin, nullptr);
  EXPECT_NE(skin->FindViewArea(), nullptr);
  EXPECT_NE(FindTimeLine(skin), nullptr) << "the skin shows the video's time";
  for (const demo::DemoButton& b : demo::kDemoButtons) {
    const std::u16string word(b.command, b.command + std::strlen(b.command));
    const CISButton* button = skin->FindButtonByCommand(word.c_str());
    ASSERT_NE(button, nullptr) << b.command;
    const char16_t* tooltip = button->GetTooltipText();
    EXPECT_EQ(std::u16string(tooltip ? tooltip : u""),
              std::u16string(b.tooltip, b.tooltip + std::strlen(b.tooltip)))
        << b.command;
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoTest,
                         ::testing::Values(demo::DemoKind::Panorama, demo::DemoKind::Ring),
                         [](const ::testing::TestParamInfo<demo::DemoKind>& info) {
                           return info.param == demo::DemoKind::Ring ? "Ring" : "Panorama";
                         });

}  // namespace
}  // namespace kv
