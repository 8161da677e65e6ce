#include <gtest/gtest.h>

#include <numbers>

#include "platform/gfx/Matrix.h"

namespace kv {
namespace {

constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

void ExpectMatrix(const Matrix& m, const float (&expected)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-6f) << "row " << i << " column " << j;
}

TEST(Matrix, RotationsTurnAxesTheLeftHandedWay) {
  // About Y: +Z turns towards +X, +X towards -Z.
  ExpectNear(TransformCoord({0, 0, 1}, MatrixRotationY(kHalfPi)), 1, 0, 0);
  ExpectNear(TransformCoord({1, 0, 0}, MatrixRotationY(kHalfPi)), 0, 0, -1);
  // About X: +Y turns towards +Z, +Z towards -Y.
  ExpectNear(TransformCoord({0, 1, 0}, MatrixRotationX(kHalfPi)), 0, 0, 1);
  ExpectNear(TransformCoord({0, 0, 1}, MatrixRotationX(kHalfPi)), 0, -1, 0);
}

TEST(Matrix, ProductAppliesTheFirstOperandFirst) {
  const Matrix m = MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixRotationY(kHalfPi));
  ExpectNear(TransformCoord({0, 0, 0}, m), 0, 0, -1);  // moved, then turned
  const Matrix n = MatrixTranslation(1, 0, 0) * MatrixRotationY(kHalfPi);
  EXPECT_TRUE(m == n);
  const Matrix rotateThenMove = MatrixRotationY(kHalfPi) * MatrixTranslation(1, 0, 0);
  ExpectNear(TransformCoord({0, 0, 0}, rotateThenMove), 1, 0, 0);
}

TEST(Matrix, LookAtFromBehindTheCentreIsAShiftAlongZ) {
  // The viewer's camera: eye (0, 0, -1) looking at the origin, Y up.
  const Matrix view = MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
  ExpectMatrix(view, expected);
  // Looking along +X from the origin: +X is ahead (z), -Z is to the right (x).
  const Matrix side = MatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ExpectNear(TransformCoord({5, 0, 0}, side), 0, 0, 5);
  ExpectNear(TransformCoord({0, 0, -1}, side), 1, 0, 0);
}

TEST(Matrix, PerspectiveFovMapsNearAndFarOntoZeroAndOne) {
  const Matrix p = MatrixPerspectiveFovLH(kHalfPi, 2.0f, 1.0f, 2000.0f);
  const float q = 2000.0f / 1999.0f;
  const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}};
  ExpectMatrix(p, expected);
  EXPECT_NEAR(TransformCoord({0, 0, 1}, p).z, 0.0f, 1e-6f);
  EXPECT_NEAR(TransformCoord({0, 0, 2000}, p).z, 1.0f, 1e-6f);
  // A point on the edge of the 90 degree vertical field lands on the top edge.
  ExpectNear(TransformCoord({0, 10, 10}, p), 0, 1, TransformCoord({0, 0, 10}, p).z);
  // Aspect 2: the horizontal edge is twice as far out.
  EXPECT_NEAR(TransformCoord({20, 0, 10}, p).x, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace kv
