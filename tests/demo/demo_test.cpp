// The demo tool writes a package and a video that play: seen headless, each
// compass point's colour patch lies in the middle of the view at its pan,
// and the markers move between two moments of playback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CISkinnableMedia.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/media/HostEventQueue.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/TestClips.h"
#include "tools/demo/DemoScene.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

constexpr int32_t kSide = 256;

bool Near(uint32_t a, uint32_t b, int tolerance = 48) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(kSide, kSide);
    if (!device_) GTEST_SKIP() << "no headless graphics device";
    const std::string command = std::string("\"") + KV_DEMO_TOOL + "\" \"" + folder_.File("") +
                                "\" --seconds 4 --size 512x256 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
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
    bytes_ = ReadAll(demo::kPackageFile);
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

TEST_F(DemoTest, EachCompassPointLiesInTheMiddleAtItsPan) {
  ASSERT_TRUE(std::filesystem::exists(demo::kVideoFile));
  LoadAndPlay();
  if (HasFatalFailure()) return;
  static constexpr const char* kNames[4] = {"N", "E", "S", "W"};
  for (int32_t k = 0; k < 4; ++k) {
    test::Frame frame;
    const bool seen = test::WaitFor([&] {
      frame = Look(-90.0 * k, 0.0, 60.0);  // a growing pan turns left: E lies at pan -90
      return Near(frame.At(kSide / 2, kSide / 2).Argb() & 0xFFFFFF, demo::kCompassColours[k]);
    }, std::chrono::milliseconds(10000));
    EXPECT_TRUE(seen) << kNames[k] << " at pan " << -90 * k << ": " << std::hex
                      << frame.At(kSide / 2, kSide / 2).Argb();
  }
}

TEST_F(DemoTest, MarkersMoveWhilePlaying) {
  LoadAndPlay();
  if (HasFatalFailure()) return;
  // The markers' band below the horizon, looked at straight on.
  auto markerPixels = [&](const test::Frame& f) {
    std::vector<bool> lit(kSide, false);
    int32_t count = 0;
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t y = kSide / 4; y < kSide - kSide / 4; ++y)
        if (Near(f.At(x, y).Argb() & 0xFFFFFF, demo::kMarkerColour, 40)) {
          lit[x] = true;
          ++count;
          break;
        }
    return std::make_pair(lit, count);
  };
  std::pair<std::vector<bool>, int32_t> first;
  ASSERT_TRUE(test::WaitFor([&] {
    first = markerPixels(Look(0.0, demo::kMarkerTilt, 100.0));
    return first.second > 0;
  }, std::chrono::milliseconds(10000))) << "a marker in view";
  std::pair<std::vector<bool>, int32_t> later;
  EXPECT_TRUE(test::WaitFor([&] {
    later = markerPixels(Look(0.0, demo::kMarkerTilt, 100.0));
    if (later.second == 0) return false;
    int32_t moved = 0;
    for (int32_t x = 0; x < kSide; ++x)
      if (later.first[x] != first.first[x]) ++moved;
    return moved > 4;
  }, std::chrono::milliseconds(10000))) << "the markers stay where they were";
}

}  // namespace
}  // namespace kv
