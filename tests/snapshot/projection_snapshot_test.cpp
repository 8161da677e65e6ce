// Video files opened on their own, their projection read from the file:
// clips written with spherical-video and stereo side data (MP4 and
// Matroska) are drawn as the player shows them, and the view shows the
// expected colour where each projection puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/Texture.h"
#include "support/Colours.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"
#include "tools/snapshot/Snapshot.h"

namespace kv {
namespace {

// Colours far apart after lossy coding.
constexpr uint32_t kFront = 0xE02020, kRight = 0x20E020, kBack = 0x2020E0, kLeft = 0xE0E020;
constexpr uint32_t kSky = 0xE020E0, kGround = 0x20E0E0, kOtherEye = 0xF0F0F0;

void Fill(uint8_t* bgra, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          uint32_t rgb) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* p = bgra + y * pitch + x * 4;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 0xFF;
    }
}

// An equirectangular picture of the yaw range yawLeft..yawRight across the
// rectangle: one colour per quarter turn (front, right, back, left), the
// sky above 50 degrees up and the ground below 50 down (for a whole height).
void PaintCompass(uint8_t* bgra, int32_t pitch, int32_t x0, int32_t y0, int32_t w, int32_t h,
                  double yawLeft, double yawRight) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double yaw = yawLeft + (x + 0.5) / w * (yawRight - yawLeft);
      const double up = 90.0 - (y + 0.5) / h * 180.0;
      const int quarter = static_cast<int>(std::floor((yaw + 45.0) / 90.0)) & 3;
      const uint32_t sides[4] = {kFront, kRight, kBack, kLeft};
      const uint32_t c = up > 50 ? kSky : up < -50 ? kGround : sides[quarter];
      Fill(bgra, pitch, x0 + x, y0 + y, x0 + x + 1, y0 + y + 1, c);
    }
}

class ProjectionSnapshot : public ::testing::Test {
 protected:
  // Writes the clip (one second, one colour picture per frame) and returns
  // its path, or "" when it cannot be written.
  std::string Clip(const std::string& name, TestClipOptions clip,
                   std::function<void(uint8_t*, int32_t, int32_t, int32_t)> paint) {
    clip.fps = 5;
    clip.seconds = 1.0;
    clip.gop = 5;
    clip.painter = [paint](int32_t, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
      paint(bgra, pitch, w, h);
    };
    const std::string path = folder_.File(name);
    std::string error;
    if (!WriteTestClip(path, clip, &error)) {
      ADD_FAILURE() << "cannot write " << name << ": " << error;
      return {};
    }
    return path;
  }

  // The colour at the middle of the view, seen at (yaw, pitch) from straight
  // ahead of the world (the heading and tilt the user gives; unset: the
  // first view); "" when drawing failed.
  struct Look {
    std::optional<double> yaw, pitch;
  };
  uint32_t Centre(const std::string& path, Look look = {}) {
    snapshot::Options options;
    if (look.yaw) options.pan = *look.yaw;  // a heading
    if (look.pitch) options.tilt = *look.pitch;
    options.fov = 50.0;
    options.projection = snapshotProjection_;
    options.lensFov = snapshotLensFov_;
    snapshot::Picture picture;
    snapshot::Report report;
    if (!snapshot::Render(path, options, picture, report)) {
      if (report.error.find("headless") != std::string::npos)
        skipped_ = report.error;
      else
        ADD_FAILURE() << report.error;
      return 0xFFFFFFFFu;
    }
    EXPECT_FALSE(report.viewEmpty);
    last_ = picture;
    lastReport_ = report;
    return picture.Argb((report.viewLeft + report.viewRight) / 2,
                        (report.viewTop + report.viewBottom) / 2) &
           0xFFFFFF;
  }
  void ExpectNear(uint32_t got, uint32_t want, const std::string& what) {
    if (!skipped_.empty()) return;
    EXPECT_TRUE(test::ColoursNear(got, want))
        << what << ": got " << std::hex << got << ", want " << want;
  }

  test::TempFolder folder_;
  std::string skipped_;
  ProjectionChoice snapshotProjection_ = ProjectionChoice::Auto;  // what Centre asks for
  double snapshotLensFov_ = 0.0;
  snapshot::Picture last_;
  snapshot::Report lastReport_;
};

// The file's yaw turns the picture on the sphere: what the picture has
// ahead is moved to the right by the yaw, so straight ahead of the world
// shows what lay to its left, and every heading turns with it.
TEST_F(ProjectionSnapshot, AWholeSphereIsTurnedByTheFilesYaw) {
  for (const char* name : {"plain.mp4", "yaw.mp4", "yaw.mkv"}) {
    SCOPED_TRACE(name);
    TestClipOptions clip;
    clip.width = 256;
    clip.height = 128;
    const bool turned = std::string(name) != "plain.mp4";
    if (turned) {
      clip.projection = TestClipOptions::Projection::Equirectangular;
      clip.yaw = 90.0;  // what lay ahead is turned to the right: ahead is the left quarter
    }
    const std::string path = Clip(name, clip, [](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
      PaintCompass(p, pitch, 0, 0, w, h, -180.0, 180.0);
    });
    if (path.empty()) continue;
    ExpectNear(Centre(path), turned ? kLeft : kFront, "first view");
    if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    // Right reads as right: a heading a quarter turn to the right shows the
    // quarter to the right of what heading 0 shows; up is up.
    ExpectNear(Centre(path, {0.0, 0.0}), turned ? kLeft : kFront, "heading 0");
    ExpectNear(Centre(path, {90.0, 0.0}), turned ? kFront : kRight, "heading 90");
    ExpectNear(Centre(path, {-90.0, 0.0}), turned ? kBack : kLeft, "heading -90");
    ExpectNear(Centre(path, {180.0, 0.0}), turned ? kRight : kBack, "heading 180");
    ExpectNear(Centre(path, {0.0, 80.0}), kSky, "up");
    ExpectNear(Centre(path, {0.0, -80.0}), kGround, "down");
  }
}

// A camera held tilted: its picture's horizon is a wave, and the file's
// pitch and roll say how to turn it back. Drawn with the pose, the horizon
// is level wherever the view turns: the sky/ground edge lies on the same
// row at the view's left, middle and right, in the middle of the view.
TEST_F(ProjectionSnapshot, APitchAndRollKeepTheHorizonLevelAllAround) {
  constexpr double kPitch = 30.0, kRoll = 20.0, kDeg = 3.14159265358979323846 / 180.0;
  TestClipOptions clip;
  clip.width = 512;
  clip.height = 256;
  clip.projection = TestClipOptions::Projection::Equirectangular;
  clip.pitch = kPitch;
  clip.roll = kRoll;
  // Each pixel's direction in the picture (ahead x, up y, right r), turned
  // as the pose says (roll about ahead, then pitch about right: the roll
  // leans the top to the right, the pitch lifts what lies ahead), is sky
  // when it points above the world's horizon.
  const std::string path =
      Clip("tilted.mp4", clip, [&](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
        const double cr = std::cos(kRoll * kDeg), sr = std::sin(kRoll * kDeg);
        const double cp = std::cos(kPitch * kDeg), sp = std::sin(kPitch * kDeg);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            const double yaw = (-180.0 + (x + 0.5) / w * 360.0) * kDeg;
            const double up = (90.0 - (y + 0.5) / h * 180.0) * kDeg;
            const double ahead = std::cos(up) * std::cos(yaw), right = std::cos(up) * std::sin(yaw),
                         top = std::sin(up);
            const double rolledUp = -right * sr + top * cr;
            const double worldUp = ahead * sp + rolledUp * cp;
            Fill(p, pitch, x, y, x + 1, y + 1, worldUp > 0 ? kSky : kGround);
          }
      });
  ASSERT_FALSE(path.empty());
  for (double heading : {0.0, 90.0, 180.0, 270.0}) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    Centre(path, {heading, 0.0});
    if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    const int32_t top = lastReport_.viewTop, bottom = lastReport_.viewBottom;
    const int32_t left = lastReport_.viewLeft, width = lastReport_.viewRight - left;
    // The first row from the top that is ground, in a column of the view.
    auto edge = [&](int32_t x) {
      for (int32_t y = top; y < bottom; ++y)
        if (test::ColoursNear(last_.Argb(x, y) & 0xFFFFFF, kGround, 80)) return y;
      return bottom;
    };
    // The picture's horizon steps a whole picture pixel at a time (0.7
    // degrees), a few pixels of the view: allow one such step and a little.
    // Without the roll the edge would climb about 20 degrees across the view,
    // without the pitch the middle would lie 30 degrees off.
    const double viewPerDegree = (bottom - top) / 50.0;
    const double step = 360.0 / clip.width * viewPerDegree + 2.0;
    const int32_t middle = edge(left + width / 2);
    EXPECT_NEAR(middle, (top + bottom) / 2, step) << "the horizon crosses the middle of the view";
    EXPECT_NEAR(edge(left + width / 8), middle, step) << "left side";
    EXPECT_NEAR(edge(left + width * 7 / 8), middle, step) << "right side";
  }
}

// Pictures in the layouts cameras and streaming sites write, made by
// FFmpeg's own v360 filter from an equirectangular picture in which every
// pixel's colour says its direction (red: right, green: up, blue: ahead).
// Played as clips with the matching --projection, the middle of each view
// shows the colour of the direction it looks in.
class LensLayouts : public ProjectionSnapshot {
 protected:
  // Writes the source picture and runs `ffmpeg -vf filter` on it into a
  // clip; "" when ffmpeg is missing (skipped) or fails.
  std::string Convert(
      const std::string& name, const std::string& filter,
      const std::function<uint32_t(double right, double up, double ahead)>& colour) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
      ffmpegMissing_ = true;
      return {};
    }
    std::unique_ptr<Texture> source = Texture::Create(1024, 512);
    LockedRect locked;
    if (!source || !source->Lock(locked)) return {};
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 1024; ++x) {
        const double yaw = (-180.0 + (x + 0.5) / 1024 * 360.0) * kDeg;
        const double up = (90.0 - (y + 0.5) / 512 * 180.0) * kDeg;
        const uint32_t c =
            colour(std::cos(up) * std::sin(yaw), std::sin(up), std::cos(up) * std::cos(yaw));
        Fill(static_cast<uint8_t*>(locked.bits), locked.pitch, x, y, x + 1, y + 1, c);
      }
    source->Unlock();
    const std::string in = folder_.File(name + "-source.png"), out = folder_.File(name + ".png");
    if (!ImageFile::SaveToFile(*source, in, ImageFileFormat::Png)) return {};
    const std::string command =
        "ffmpeg -v error -y -i '" + in + "' -vf '" + filter + "' '" + out + "'";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "ffmpeg failed: " << command;
      return {};
    }
    ImageLoadOptions exact;
    exact.size = ImageSize::Exact;
    ImageInfo info;
    std::shared_ptr<Texture> picture = ImageFile::LoadFromFile(out, exact, &info);
    if (!picture) return {};
    TestClipOptions clip;
    clip.width = info.width;
    clip.height = info.height;
    return Clip(name + ".mp4", clip, [picture](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
      LockedRect from;
      if (!picture->Lock(from)) return;
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(p + y * pitch, static_cast<const uint8_t*>(from.bits) + y * from.pitch,
                    static_cast<size_t>(w) * 4);
      picture->Unlock();
    });
  }

  static uint32_t DirectionColour(double right, double up, double ahead) {
    auto level = [](double v) {
      return static_cast<uint32_t>(std::lround((v + 1.0) / 2.0 * 255.0));
    };
    return (level(right) << 16) | (level(up) << 8) | level(ahead);
  }

  // The colour in the middle of the view at (heading, tilt) against the
  // direction's own colour.
  void ExpectDirection(const std::string& path, double heading, double tilt) {
    const uint32_t got = Centre(path, {heading, tilt});
    if (!skipped_.empty()) return;
    const double h = heading * kDeg, t = tilt * kDeg;
    const uint32_t want =
        DirectionColour(std::cos(t) * std::sin(h), std::sin(t), std::cos(t) * std::cos(h));
    EXPECT_TRUE(test::ColoursNear(got, want, 24))
        << "heading " << heading << " tilt " << tilt << ": got " << std::hex << got << ", want "
        << want;
  }

  static constexpr double kDeg = 3.14159265358979323846 / 180.0;
  bool ffmpegMissing_ = false;
};

TEST_F(LensLayouts, EachLayoutShowsEveryDirectionWhereItLies) {
  const struct {
    const char* name;
    const char* filter;
    ProjectionChoice choice;
    double lensFov;
    bool wholeSphere;
  } cases[] = {
      {"eac", "v360=e:eac:w=768:h=512", ProjectionChoice::Eac, 0, true},
      {"dual-fisheye", "v360=e:dfisheye:w=1024:h=512:h_fov=190:v_fov=190",
       ProjectionChoice::DualFisheye, 190, true},
      {"fisheye", "v360=e:fisheye:w=512:h=512", ProjectionChoice::Fisheye, 180, false},
  };
  const struct {
    double heading, tilt;
    bool behind;  // outside a single fisheye's half of the sphere
  } views[] = {{0, 0, false},    {30, 20, false},  {-50, -30, false}, {0, 60, false},
               {0, -60, false},  {90, 0, true},    {-90, 0, true},    {180, 0, true},
               {135, -20, true}, {-160, 40, true}, {0, 85, false},    {45, -85, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Convert(c.name, c.filter, DirectionColour);
    if (ffmpegMissing_) GTEST_SKIP() << "no ffmpeg (scripts/setup.sh installs it)";
    if (path.empty()) continue;
    snapshotProjection_ = c.choice;
    snapshotLensFov_ = c.lensFov;
    for (const auto& v : views) {
      if (!c.wholeSphere && v.behind) continue;
      ExpectDirection(path, v.heading, v.tilt);
      if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    }
    if (!c.wholeSphere) ExpectNear(Centre(path, {180.0, 0.0}), 0x000000, "behind one lens");
  }
}

// Two lenses back to back, whose pictures are green for 30 degrees each
// side of the plane between them (red further ahead, blue further behind):
// looking across that plane, the middle of the view is all green (no black
// from outside a circle, no seam line) and no pixel of the middle row is
// dark.
TEST_F(LensLayouts, ADualFisheyeShowsNoThirdColourAlongItsSeam) {
  constexpr uint32_t kSeam = 0x20E020;
  const std::string path = Convert("seam", "v360=e:dfisheye:w=1024:h=512:h_fov=190:v_fov=190",
                                   [](double, double, double ahead) {
                                     return ahead > 0.5 ? kFront : ahead < -0.5 ? kBack : kSeam;
                                   });
  if (ffmpegMissing_) GTEST_SKIP() << "no ffmpeg (scripts/setup.sh installs it)";
  ASSERT_FALSE(path.empty());
  snapshotProjection_ = ProjectionChoice::DualFisheye;
  snapshotLensFov_ = 190;
  for (double heading : {90.0, -90.0}) {
    Centre(path, {heading, 0.0});
    if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    const int32_t left = lastReport_.viewLeft, right = lastReport_.viewRight;
    const int32_t width = right - left;
    for (int32_t y : {(lastReport_.viewTop + lastReport_.viewBottom) / 2,
                      lastReport_.viewTop + (lastReport_.viewBottom - lastReport_.viewTop) / 4}) {
      for (int32_t x = left + 2; x < right - 2; ++x) {
        const uint32_t c = last_.Argb(x, y) & 0xFFFFFF;
        const uint32_t brightest = std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF});
        EXPECT_GT(brightest, 0x60u)
            << "heading " << heading << ", " << x << "," << y << ": " << std::hex << c;
        if (x >= left + width / 4 && x < right - width / 4) {
          EXPECT_TRUE(test::ColoursNear(c, kSeam, 60))
              << "heading " << heading << ", " << x << "," << y << ": " << std::hex << c;
        }
      }
    }
  }
}

TEST_F(ProjectionSnapshot, BoundsShowThePartOfTheSphereThePictureCoversAndBlackElsewhere) {
  // A 180 x 180 degree picture: the front half of the sphere.
  TestClipOptions clip;
  clip.width = 128;
  clip.height = 128;
  clip.projection = TestClipOptions::Projection::Equirectangular;
  clip.boundLeft = 0.25;
  clip.boundRight = 0.25;
  const std::string path =
      Clip("half.mp4", clip, [](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
        PaintCompass(p, pitch, 0, 0, w, h, -90.0, 90.0);
      });
  ASSERT_FALSE(path.empty());
  ExpectNear(Centre(path), kFront, "first view");
  if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
  ExpectNear(Centre(path, {70.0, 0.0}), kRight, "yaw 70");
  ExpectNear(Centre(path, {-70.0, 0.0}), kLeft, "yaw -70");
  ExpectNear(Centre(path, {180.0, 0.0}), 0x000000, "behind");
}

TEST_F(ProjectionSnapshot, ACubemapShowsEachFaceWhereItBelongsWithoutSeams) {
  // Faces of 64 x 64 in the 3 x 2 grid: right, left, up / down, front, back.
  TestClipOptions clip;
  clip.width = 192;
  clip.height = 128;
  clip.projection = TestClipOptions::Projection::Cubemap;
  const uint32_t grid[2][3] = {{kRight, kLeft, kSky}, {kGround, kFront, kBack}};
  const std::string path =
      Clip("cube.mp4", clip, [&](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
        for (int row = 0; row < 2; ++row)
          for (int col = 0; col < 3; ++col)
            Fill(p, pitch, col * w / 3, row * h / 2, (col + 1) * w / 3, (row + 1) * h / 2,
                 grid[row][col]);
      });
  ASSERT_FALSE(path.empty());
  ExpectNear(Centre(path), kFront, "first view");
  if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
  const struct {
    double yaw, pitch;
    uint32_t colour;
  } cases[] = {{90, 0, kRight}, {-90, 0, kLeft}, {180, 0, kBack}, {0, 85, kSky}, {0, -85, kGround}};
  for (const auto& c : cases)
    ExpectNear(Centre(path, {c.yaw, c.pitch}), c.colour,
               "yaw " + std::to_string(c.yaw) + " pitch " + std::to_string(c.pitch));

  // Looking at the edge between front and right: along the middle row every
  // pixel is one of the two faces, never a third colour or a dark seam.
  Centre(path, {45.0, 0.0});
  const int32_t y = (lastReport_.viewTop + lastReport_.viewBottom) / 2;
  int32_t front = 0, right = 0;
  for (int32_t x = lastReport_.viewLeft + 2; x < lastReport_.viewRight - 2; ++x) {
    const uint32_t c = last_.Argb(x, y) & 0xFFFFFF;
    const bool isFront = test::ColoursNear(c, kFront, 60),
               isRight = test::ColoursNear(c, kRight, 60);
    front += isFront;
    right += isRight;
    EXPECT_TRUE(isFront || isRight) << "x " << x << ": " << std::hex << c;
  }
  EXPECT_GT(front, 0);
  EXPECT_GT(right, 0);
}

TEST_F(ProjectionSnapshot, AStereoPairShowsOneEyeAtItsOwnShape) {
  const struct {
    const char* name;
    TestClipOptions::Stereo stereo;
  } cases[] = {{"top-bottom.mp4", TestClipOptions::Stereo::TopBottom},
               {"side-by-side.mkv", TestClipOptions::Stereo::SideBySide}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClipOptions clip;
    const bool topBottom = c.stereo == TestClipOptions::Stereo::TopBottom;
    clip.width = topBottom ? 256 : 512;
    clip.height = topBottom ? 256 : 128;
    clip.projection = TestClipOptions::Projection::Equirectangular;
    clip.stereo = c.stereo;
    // The left eye a whole 2:1 sphere, the right eye one plain colour.
    const std::string path =
        Clip(c.name, clip, [topBottom](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
          const int32_t ew = topBottom ? w : w / 2, eh = topBottom ? h / 2 : h;
          PaintCompass(p, pitch, 0, 0, ew, eh, -180.0, 180.0);
          Fill(p, pitch, topBottom ? 0 : ew, topBottom ? eh : 0, w, h, kOtherEye);
        });
    if (path.empty()) continue;
    ExpectNear(Centre(path), kFront, "first view");
    if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    ExpectNear(Centre(path, {90.0, 0.0}), kRight, "yaw 90");
    ExpectNear(Centre(path, {180.0, 0.0}), kBack, "yaw 180");
    ExpectNear(Centre(path, {0.0, 80.0}), kSky, "up");
    ExpectNear(Centre(path, {0.0, -80.0}), kGround, "down");
  }
}

TEST_F(ProjectionSnapshot, TheCommandLineChoiceOverridesTheFile) {
  // A 2:1 clip that declares nothing, drawn as a cubemap on request: the
  // front face is the middle of its lower row.
  TestClipOptions clip;
  clip.width = 192;
  clip.height = 128;
  const std::string path =
      Clip("any.mp4", clip, [](uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
        Fill(p, pitch, 0, 0, w, h, kOtherEye);
        Fill(p, pitch, w / 3, h / 2, 2 * w / 3, h, kFront);
      });
  ASSERT_FALSE(path.empty());
  snapshot::Options options;
  options.projection = ProjectionChoice::Cubemap;
  options.fov = 50.0;
  snapshot::Picture picture;
  snapshot::Report report;
  if (!snapshot::Render(path, options, picture, report)) {
    if (report.error.find("headless") != std::string::npos) KV_DEVICE_MISSING(report.error);
    FAIL() << report.error;
  }
  const uint32_t c = picture.Argb((report.viewLeft + report.viewRight) / 2,
                                  (report.viewTop + report.viewBottom) / 2) &
                     0xFFFFFF;
  EXPECT_TRUE(test::ColoursNear(c, kFront)) << std::hex << c;

  // The same clip as an ordinary video: 90 degrees across, straight ahead,
  // whole in the first view; nothing behind it.
  options = {};
  options.projection = ProjectionChoice::Flat;
  ASSERT_TRUE(snapshot::Render(path, options, picture, report)) << report.error;
  // Half way up the view's upper half: the picture's upper half (white).
  const int32_t cx = (report.viewLeft + report.viewRight) / 2;
  const int32_t cy = report.viewTop + (report.viewBottom - report.viewTop) / 4;
  EXPECT_TRUE(test::ColoursNear(picture.Argb(cx, cy) & 0xFFFFFF, kOtherEye))
      << std::hex << picture.Argb(cx, cy);
  options.pan = 180.0;
  ASSERT_TRUE(snapshot::Render(path, options, picture, report)) << report.error;
  EXPECT_EQ(picture.Argb(cx, cy) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A photo opens as a still scene whatever its file format, and the frame at
// 0 s, paused, reaches the view as the snapshot asks for it. A JPEG larger
// than FFmpeg's first probe read opens with its picture-file reader, whose
// seek back to the picture must bring the picture back; its planes are
// full-range 4:2:0 where a PNG decodes to packed RGB.
TEST_F(ProjectionSnapshot, APanoramicPhotoOpensAsAStillScene) {
  const struct {
    const char* name;
    ImageFileFormat format;
    uintmax_t leastBytes;  // (a JPEG past the probe's first 2 KiB opens with that reader)
  } photos[] = {{"photo.png", ImageFileFormat::Png, 0}, {"photo.jpg", ImageFileFormat::Jpg, 2048}};
  for (const auto& p : photos) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<Texture> photo = Texture::Create(256, 128);
    LockedRect locked;
    ASSERT_TRUE(photo && photo->Lock(locked));
    PaintCompass(static_cast<uint8_t*>(locked.bits), locked.pitch, 0, 0, 256, 128, -180.0, 180.0);
    photo->Unlock();
    const std::string path = folder_.File(p.name);
    ASSERT_TRUE(ImageFile::SaveToFile(*photo, path, p.format));
    ASSERT_GE(std::filesystem::file_size(path), p.leastBytes);
    ExpectNear(Centre(path), kFront, "first view");
    if (!skipped_.empty()) KV_DEVICE_MISSING(skipped_);
    ExpectNear(Centre(path, {90.0, 0.0}), kRight, "yaw 90");
    ExpectNear(Centre(path, {0.0, 80.0}), kSky, "up");
  }
}

}  // namespace
}  // namespace kv
