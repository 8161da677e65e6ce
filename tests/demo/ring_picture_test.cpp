// The ring demo's picture is made backwards from the player's mapping: at
// every vertex of the player's own sphere mesh for a circular picture, the
// picture point that the vertex's texture coordinates name must show the
// vertex's direction, for each pair of orientation codes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/CSpline.h"
#include "media/SphereMesh.h"
#include "tools/demo/RingPicture.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;

double AngleBetween(double a, double b) {
  double d = std::fmod(a - b, 2.0 * kPi);
  if (d > kPi) d -= 2.0 * kPi;
  if (d < -kPi) d += 2.0 * kPi;
  return std::abs(d);
}

struct Codes {
  int32_t horizontal, vertical;
};

class RingPictureTest : public ::testing::TestWithParam<Codes> {};

TEST_P(RingPictureTest, EveryMeshVertexFindsItsDirectionInThePicture) {
  demo::RingGeometry g = demo::RingGeometryFor(640, 480);
  g.horizontalCode = GetParam().horizontal;
  g.verticalCode = GetParam().vertical;
  const demo::RingLens lens = demo::DemoRingLens();
  demo::RingProjection projection;
  ASSERT_TRUE(projection.Prepare(g, lens, 1280, 640));

  std::vector<float> xs, ys;
  for (const auto& [t, r] : lens.curve) {
    xs.push_back(static_cast<float>(t));
    ys.push_back(static_cast<float>(r));
  }
  CSpline curve;
  ASSERT_TRUE(curve.SetPoints(xs.data(), ys.data(), static_cast<int32_t>(xs.size())));

  SphereMeshLayout layout;
  layout.kind = SphereMeshLayout::kCircular;
  layout.az0 = -kPi;
  layout.az1 = kPi;
  layout.el0 = lens.minAngle * kPi / 180.0;
  layout.el1 = lens.maxAngle * kPi / 180.0;
  layout.horizontalCode = g.horizontalCode;
  layout.verticalCode = g.verticalCode;
  layout.flipV = 1;
  layout.width = g.width;
  layout.height = g.height;
  layout.centerX = g.centerX;
  layout.centerY = g.centerY;
  layout.innerRadius = g.innerRadius;
  layout.outerRadius = g.outerRadius;
  std::vector<Vertex> mesh;
  ASSERT_TRUE(BuildSphereMesh(layout, &curve, mesh));

  constexpr double kTolerance = 0.25 * kPi / 180.0;
  int32_t checked = 0;
  for (const Vertex& v : mesh) {
    const double radius = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
    const double elevation = std::asin(v.y / radius);
    const double azimuth = std::atan2(v.z, v.x);
    // The player mirrors the picture's columns for horizontal code 10.
    const double u = g.horizontalCode == 10 ? 1.0 - v.u : v.u;
    double az = 0.0, el = 0.0;
    ASSERT_TRUE(projection.DirectionAt(u * g.width, v.v * g.height, &az, &el))
        << "vertex at " << v.u << ", " << v.v;
    EXPECT_NEAR(el, elevation, kTolerance) << "vertex at " << v.u << ", " << v.v;
    if (std::cos(elevation) > 1e-3) {
      EXPECT_LT(AngleBetween(az, azimuth), kTolerance) << "vertex at " << v.u << ", " << v.v;
    }
    if (HasFailure()) return;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

INSTANTIATE_TEST_SUITE_P(OrientationCodes, RingPictureTest,
                         ::testing::Values(Codes{10, 13}, Codes{11, 13}, Codes{10, 12},
                                           Codes{11, 12}));

TEST(RingPicture, ALensCurveThatTurnsBackCannotBeUsed) {
  demo::RingLens lens = demo::DemoRingLens();
  lens.curve = {{0.0, 0.0}, {0.25, 0.6}, {0.5, 0.3}, {0.75, 0.7}, {1.0, 1.0}};
  demo::RingProjection projection;
  EXPECT_FALSE(projection.Prepare(demo::RingGeometryFor(256, 256), lens, 512, 256));
  double az = 0.0, el = 0.0;
  EXPECT_FALSE(projection.DirectionAt(128.0, 40.0, &az, &el));
}

}  // namespace
}  // namespace kv
