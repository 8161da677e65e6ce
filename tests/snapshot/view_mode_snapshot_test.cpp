// The view modes drawn as the player draws them: a video opened on its own,
// shown as a little planet (looking straight down: the ground in the middle,
// the horizon a circle, the sky outside) and through a fisheye wider than a
// perspective can be. Where each direction lands is asked of the vertex
// stage's formula on the CPU (VertexProjection.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

#include "media/ViewMode.h"
#include "platform/gfx/VertexProjection.h"
#include "support/Colours.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"
#include "tools/snapshot/Snapshot.h"

namespace kv {
namespace {

constexpr uint32_t kFront = 0xE02020, kRight = 0x20E020, kBack = 0x2020E0, kLeft = 0xE0E020;
constexpr uint32_t kSky = 0xE020E0, kGround = 0x20E0E0, kDown = 0xF0F0F0;

// An equirectangular picture: the sky above 20 degrees up, the ground below
// 20 down with its own colour below 80 down, and between them a band of one
// colour per quarter turn, front in the middle.
void PaintWorld(uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double yaw = -180.0 + (x + 0.5) / w * 360.0;
      const double up = 90.0 - (y + 0.5) / h * 180.0;
      const uint32_t sides[4] = {kFront, kRight, kBack, kLeft};
      const uint32_t c = up > 20    ? kSky
                         : up < -80 ? kDown
                         : up < -20 ? kGround
                                    : sides[static_cast<int>(std::floor((yaw + 45.0) / 90.0)) & 3];
      uint8_t* p = bgra + y * pitch + x * 4;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = 0xFF;
    }
}

class ViewModeSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    TestClipOptions clip;
    clip.width = 512;
    clip.height = 256;
    clip.fps = 5;
    clip.seconds = 1.0;
    clip.gop = 5;
    clip.projection = TestClipOptions::Projection::Equirectangular;
    clip.painter = [](int32_t, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
      PaintWorld(bgra, pitch, w, h);
    };
    path_ = folder_.File("world.mp4");
    std::string error;
    ASSERT_TRUE(WriteTestClip(path_, clip, &error)) << error;
  }

  // Draws the window (640 x 480) in `mode` at `heading`.
  void Draw(ViewMode mode, double heading, std::optional<double> fov = std::nullopt) {
    snapshot::Options options;
    options.width = 640;
    options.height = 480;
    options.pan = heading;
    options.tilt = 0.0;
    options.fov = fov;
    options.viewMode = mode;
    if (!snapshot::Render(path_, options, picture_, report_)) {
      if (report_.error.find("headless") != std::string::npos) KV_DEVICE_MISSING(report_.error);
      FAIL() << report_.error;
    }
    kind_ = VertexProjectionOf(mode);
  }

  // The colour drawn for the direction `theta` degrees from the middle of
  // the view, turned `turn` degrees from the right towards the top.
  uint32_t Seen(double theta, double turn) {
    const double t = theta * std::numbers::pi / 180.0, a = turn * std::numbers::pi / 180.0;
    const Vector3 d{static_cast<float>(std::sin(t) * std::cos(a)),
                    static_cast<float>(std::sin(t) * std::sin(a)), static_cast<float>(std::cos(t))};
    const double w = report_.viewRight - report_.viewLeft, h = report_.viewBottom - report_.viewTop;
    const std::optional<ClipPoint> p =
        ProjectDirection(kind_, d, VertexProjectionScale(kind_, report_.fov), w / h);
    EXPECT_TRUE(p && std::fabs(p->x) < 1 && std::fabs(p->y) < 1) << "outside the view";
    if (!p) return 0;
    const auto x = static_cast<int32_t>(report_.viewLeft + (p->x + 1) / 2 * w);
    const auto y = static_cast<int32_t>(report_.viewTop + (1 - p->y) / 2 * h);
    return picture_.Argb(x, y) & 0xFFFFFF;
  }
  uint32_t Corner(int32_t dx, int32_t dy) {
    const int32_t x = dx < 0 ? report_.viewLeft + 3 : report_.viewRight - 4;
    const int32_t y = dy < 0 ? report_.viewTop + 3 : report_.viewBottom - 4;
    return picture_.Argb(x, y) & 0xFFFFFF;
  }

  static void ExpectNear(uint32_t got, uint32_t want, const std::string& what) {
    EXPECT_TRUE(test::ColoursNear(got, want))
        << what << ": got " << std::hex << got << ", want " << want;
  }

  test::TempFolder folder_;
  std::string path_;
  snapshot::Picture picture_;
  snapshot::Report report_;
  VertexProjection kind_ = VertexProjection::Matrices;
};

// The little planet at its first field of view: the patch straight down in
// the middle, the ground round it, the whole horizon circle inside the
// view (ahead at the top, right at the right), the sky in the corners
// (the sky's edge, 20 degrees up, lies just beyond the top and bottom).
TEST_F(ViewModeSnapshot, ALittlePlanetHasTheGroundInTheMiddleAndTheSkyOutside) {
  ASSERT_NO_FATAL_FAILURE(Draw(ViewMode::LittlePlanet, 0.0));
  if (IsSkipped()) return;
  EXPECT_EQ(report_.fov, ViewModeFovOf(ViewMode::LittlePlanet).initial);
  ExpectNear(Seen(0, 0), kDown, "straight down");
  for (double turn : {0.0, 90.0, 180.0, 270.0})
    ExpectNear(Seen(45, turn), kGround, "the ground, turn " + std::to_string(turn));
  ExpectNear(Seen(90, 90), kFront, "the horizon at the top");
  ExpectNear(Seen(90, 0), kRight, "the horizon at the right");
  ExpectNear(Seen(90, 270), kBack, "the horizon at the bottom");
  ExpectNear(Seen(90, 180), kLeft, "the horizon at the left");
  for (int32_t dx : {-1, 1})
    for (int32_t dy : {-1, 1}) ExpectNear(Corner(dx, dy), kSky, "a corner");

  // The heading spins the planet: a quarter turn to the right brings the
  // right to the top.
  ASSERT_NO_FATAL_FAILURE(Draw(ViewMode::LittlePlanet, 90.0));
  ExpectNear(Seen(90, 90), kRight, "heading 90: the horizon at the top");
  ExpectNear(Seen(0, 0), kDown, "heading 90: straight down");
}

// The fisheye at heading 0, wider than half the sphere: ahead in the middle,
// what lies a quarter turn to each side on that side, the sky above and
// the ground below.
TEST_F(ViewModeSnapshot, AFisheyeShowsBothSidesBesideWhatLiesAhead) {
  ASSERT_NO_FATAL_FAILURE(Draw(ViewMode::Fisheye, 0.0, 240.0));
  if (IsSkipped()) return;
  EXPECT_EQ(report_.fov, 240.0);
  ExpectNear(Seen(0, 0), kFront, "ahead");
  ExpectNear(Seen(90, 0), kRight, "a quarter turn right");
  ExpectNear(Seen(90, 180), kLeft, "a quarter turn left");
  ExpectNear(Seen(60, 90), kSky, "above");
  ExpectNear(Seen(60, 270), kGround, "below");
  ExpectNear(Seen(90, 270), kDown, "straight down");
  // Behind, out at the sides of the view.
  const double w = report_.viewRight - report_.viewLeft, h = report_.viewBottom - report_.viewTop;
  if (w / h * 120.0 > 165.0) ExpectNear(Seen(160, 0), kBack, "behind");
}

}  // namespace
}  // namespace kv
