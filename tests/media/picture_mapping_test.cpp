// The mesh of a picture that carries its own projection: what it refuses,
// and where the file's pose puts the picture for the viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "media/PictureMapping.h"
#include "media/ViewHeading.h"

namespace kv {
namespace {

PictureMapping Whole() {
  PictureMapping m;
  m.width = 256;
  m.height = 128;
  return m;
}

TEST(PictureMapping, UnusableMappingsBuildNothing) {
  const struct {
    const char* what;
    void (*spoil)(PictureMapping&);
  } cases[] = {
      {"empty span", [](PictureMapping& m) { m.yawRight = m.yawLeft; }},
      {"more than a turn", [](PictureMapping& m) { m.yawLeft = -200.0; }},
      {"past the pole", [](PictureMapping& m) { m.pitchTop = 95.0; }},
      {"upside down", [](PictureMapping& m) { std::swap(m.pitchTop, m.pitchBottom); }},
      {"crop outside", [](PictureMapping& m) { m.crop.right = 1.5; }},
      {"empty crop", [](PictureMapping& m) { m.crop.bottom = m.crop.top; }},
      {"crop not a number",
       [](PictureMapping& m) { m.crop.left = std::numeric_limits<double>::quiet_NaN(); }},
      {"cube without size",
       [](PictureMapping& m) {
         m.shape = PictureMapping::Shape::Cubemap;
         m.width = 0;
       }},
      {"cube all padding",
       [](PictureMapping& m) {
         m.shape = PictureMapping::Shape::Cubemap;
         m.cubePadding = 40;
       }},
  };
  std::vector<Vertex> out(3);
  for (const auto& c : cases) {
    PictureMapping m = Whole();
    c.spoil(m);
    EXPECT_FALSE(BuildMappedMesh(m, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  ASSERT_TRUE(BuildMappedMesh(Whole(), out));
  EXPECT_FALSE(out.empty());
}

TEST(PictureMapping, EveryTextureCoordinateStaysInsideTheCrop) {
  for (const auto shape :
       {PictureMapping::Shape::Equirectangular, PictureMapping::Shape::Cubemap}) {
    PictureMapping m = Whole();
    m.shape = shape;
    m.width = 384;
    m.height = 512;
    m.crop = {0.0, 0.5, 1.0, 1.0};  // the lower eye of a top-bottom pair
    std::vector<Vertex> out;
    ASSERT_TRUE(BuildMappedMesh(m, out));
    for (const Vertex& v : out) {
      EXPECT_GE(v.v, 0.5f + 0.5f / 512);
      EXPECT_LE(v.v, 1.0f - 0.5f / 512);
      EXPECT_GE(v.u, 0.0f);
      EXPECT_LE(v.u, 1.0f);
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 32.0, 32.0 * 0.5);
    }
  }
}

TEST(ViewHeading, AHeadingGrowsToTheRightWhereThePanGrowsToTheLeft) {
  const struct {
    double heading, pan;
  } cases[] = {{0, 0}, {90, 270}, {-90, 90}, {180, 180}, {270, 90}, {-450, 90}, {360, 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(PanFromHeading(c.heading), c.pan) << c.heading;
    EXPECT_FALSE(std::signbit(PanFromHeading(c.heading))) << c.heading;
  }
  for (double pan : {0.0, 10.0, 90.0, 359.0})
    EXPECT_DOUBLE_EQ(PanFromHeading(HeadingFromPan(pan)), pan);
}

// Where the middle of a whole picture (what the camera had ahead) lands in
// the viewer's world (ahead +z, right +x, up +y) for a pose; a pose that is
// not a number builds nothing.
TEST(PictureMapping, ThePoseTurnsThePictureOnTheSphere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double yaw, pitch, roll;
    double x, y, z;  // where the picture's ahead lands (unit)
    const char* what;
  } cases[] = {
      {0, 0, 0, 0, 0, 1, "no pose: ahead stays ahead"},
      {90, 0, 0, 1, 0, 0, "a positive yaw moves what lies ahead to the right"},
      {-90, 0, 0, -1, 0, 0, "a negative yaw to the left"},
      {0, 30, 0, 0, 0.5, 0.866, "a positive pitch lifts it"},
      {0, 0, 40, 0, 0, 1, "a roll leaves it ahead"},
  };
  for (const auto& c : cases) {
    PictureMapping m = Whole();
    m.yaw = c.yaw;
    m.pitch = c.pitch;
    m.roll = c.roll;
    std::vector<Vertex> out;
    ASSERT_TRUE(BuildMappedMesh(m, out, 8)) << c.what;
    // The vertex whose texture coordinate is the picture's middle.
    const Vertex* middle = nullptr;
    for (const Vertex& v : out)
      if (std::fabs(v.u - 0.5f) < 1e-4f && std::fabs(v.v - 0.5f) < 1e-4f) middle = &v;
    ASSERT_NE(middle, nullptr) << c.what;
    EXPECT_NEAR(middle->x / 32.0, c.x, 1e-3) << c.what;
    EXPECT_NEAR(middle->y / 32.0, c.y, 1e-3) << c.what;
    EXPECT_NEAR(middle->z / 32.0, c.z, 1e-3) << c.what;
  }
  // A positive roll leans the picture's top to the viewer's right: the
  // picture's straight up lands right of up.
  PictureMapping m = Whole();
  m.roll = 30.0;
  std::vector<Vertex> out;
  ASSERT_TRUE(BuildMappedMesh(m, out, 8));
  float highest = -1.0f, xAtHighest = 0.0f;
  for (const Vertex& v : out)
    if (v.v < 0.02f && std::fabs(v.u - 0.5f) < 1e-4f && v.y > highest) {
      highest = v.y;
      xAtHighest = v.x;
    }
  EXPECT_GT(xAtHighest, 0.0f);

  for (double* field : {&m.yaw, &m.pitch, &m.roll}) {
    PictureMapping spoilt = Whole();
    m = spoilt;
    *field = nan;
    EXPECT_FALSE(BuildMappedMesh(m, out));
  }
}

}  // namespace
}  // namespace kv
