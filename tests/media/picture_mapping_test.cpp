// The mesh of a picture that carries its own projection: what it refuses,
// and where straight ahead lies for the viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "media/PictureMapping.h"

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

TEST(PictureMapping, PanForYawTurnsTheOtherWayAndWraps) {
  EXPECT_DOUBLE_EQ(PanForYaw(0.0), 270.0);
  EXPECT_DOUBLE_EQ(PanForYaw(90.0), 180.0);  // a growing pan turns left
  EXPECT_DOUBLE_EQ(PanForYaw(-90.0), 0.0);
  EXPECT_DOUBLE_EQ(PanForYaw(270.0), 0.0);
  EXPECT_DOUBLE_EQ(PanForYaw(-450.0), 0.0);
}

}  // namespace
}  // namespace kv
