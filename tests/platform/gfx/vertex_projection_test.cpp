// The vertex stage's own projections: the formula on the CPU, and the
// device drawing each direction where that formula says, wider than a
// perspective can, with nothing drawn around the point straight behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/gfx/VertexProjection.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The direction `theta` degrees from the view axis (+z), turned `turn`
// degrees from the right (+x) towards up (+y).
Vector3 Direction(double theta, double turn) {
  const double t = theta * kDegree, a = turn * kDegree;
  return {static_cast<float>(std::sin(t) * std::cos(a)),
          static_cast<float>(std::sin(t) * std::sin(a)), static_cast<float>(std::cos(t))};
}

TEST(VertexProjection, TheRadiusGrowsWithTheAngleAsEachProjectionSays) {
  const double pi = std::numbers::pi;
  const struct {
    VertexProjection kind;
    double fov, theta, turn, aspect;
    double x, y;  // clip units
  } cases[] = {
      // Straight ahead is the middle in both.
      {VertexProjection::Stereographic, 200, 0, 0, 1, 0, 0},
      {VertexProjection::Equidistant, 270, 0, 0, 2, 0, 0},
      // The field of view's half reaches the top edge.
      {VertexProjection::Stereographic, 180, 90, 90, 1, 0, 1},
      {VertexProjection::Stereographic, 300, 150, 90, 1, 0, 1},
      {VertexProjection::Equidistant, 270, 135, -90, 1, 0, -1},
      // Stereographic: 2 tan(theta / 2); equidistant: theta; sideways
      // divided by the aspect.
      {VertexProjection::Stereographic, 180, 120, 0, 2, 2 * std::tan(pi / 3) / 2 / 2, 0},
      {VertexProjection::Equidistant, 180, 120, 180, 1.5, -(2 * pi / 3) / (pi / 2) / 1.5, 0},
      {VertexProjection::Equidistant, 180, 60, 45, 1, (pi / 3) / (pi / 2) * std::sqrt(0.5),
       (pi / 3) / (pi / 2) * std::sqrt(0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " theta " << c.theta
                                    << " turn " << c.turn);
    const double scale = VertexProjectionScale(c.kind, c.fov);
    Vector3 d = Direction(c.theta, c.turn);
    d = {d.x * 7, d.y * 7, d.z * 7};  // any length
    const std::optional<ClipPoint> p = ProjectDirection(c.kind, d, scale, c.aspect);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, c.x, 1e-5);
    EXPECT_NEAR(p->y, c.y, 1e-5);
  }
}

TEST(VertexProjection, NothingNearStraightBehindOrWithoutADirectionHasAPlace) {
  for (VertexProjection kind : {VertexProjection::Stereographic, VertexProjection::Equidistant}) {
    const double scale = VertexProjectionScale(kind, 180);
    EXPECT_TRUE(ProjectDirection(kind, Direction(kVertexProjectionReach - 1, 30), scale, 1));
    EXPECT_FALSE(ProjectDirection(kind, Direction(kVertexProjectionReach + 1, 30), scale, 1));
    EXPECT_FALSE(ProjectDirection(kind, {0, 0, -1}, scale, 1));
    EXPECT_FALSE(ProjectDirection(kind, {0, 0, 0}, scale, 1));
    EXPECT_FALSE(ProjectDirection(kind, {0, 0, 1}, scale, 0));
    EXPECT_EQ(VertexProjectionScale(kind, 0), 0.0);
    EXPECT_EQ(VertexProjectionScale(kind, 360), 0.0);
    EXPECT_EQ(VertexProjectionScale(kind, std::nan("")), 0.0);
  }
  EXPECT_FALSE(ProjectDirection(VertexProjection::Matrices, {0, 0, 1}, 1, 1));
  EXPECT_EQ(VertexProjectionScale(VertexProjection::Matrices, 90), 0.0);
}

constexpr uint32_t kBlack = 0xFF000000, kMarker = 0xFF00FF00;
constexpr int32_t kWidth = 192, kHeight = 128;

class ProjectedMarkers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    device_ = test::MakeHeadlessDevice(kWidth, kHeight, &reason);
    if (!device_) KV_DEVICE_MISSING(reason);
    // The view turned, which the projection must follow (it measures
    // directions in view space).
    world_ = MatrixRotationY(0.7f);
    device_->SetTransform(TransformState::World, world_);
    device_->SetTransform(TransformState::View, Matrix::Identity());
    device_->SetTransform(TransformState::Projection, MatrixScaling(5, 5, 5));  // not used
    device_->SetZEnable(false);
    device_->SetCullMode(CullMode::None);
  }

  // A triangle `radius` degrees round `direction` (view space), 20 units away,
  // in world coordinates.
  void Marker(const Vector3& direction, double radius) {
    const Vector3 d = Normalize(direction);
    const Vector3 helper = std::fabs(d.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    const Vector3 u = Normalize(Cross(helper, d));
    const Vector3 v = Cross(d, u);
    const float r = static_cast<float>(std::tan(radius * kDegree));
    // The inverse of a rotation is its transpose.
    Matrix back = world_;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) back.m[i][j] = world_.m[j][i];
    std::vector<Vertex> vertices;
    for (int k = 0; k < 3; ++k) {
      const float a = static_cast<float>(k * 2.0 * std::numbers::pi / 3.0);
      const Vector3 p{(d.x + r * (std::cos(a) * u.x + std::sin(a) * v.x)) * 20,
                      (d.y + r * (std::cos(a) * u.y + std::sin(a) * v.y)) * 20,
                      (d.z + r * (std::cos(a) * u.z + std::sin(a) * v.z)) * 20};
      const Vector3 w = TransformCoord(p, back);
      vertices.push_back({w.x, w.y, w.z, kMarker, 0, 0});
    }
    buffer_ = device_->CreateVertexBuffer(vertices.size() * sizeof(Vertex));
    void* bytes = nullptr;
    ASSERT_TRUE(buffer_->Lock(0, 0, &bytes));
    std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(Vertex));
    buffer_->Unlock();
    device_->SetStreamSource(buffer_.get());
  }

  test::Frame Draw(VertexProjection kind, double fov) {
    device_->SetVertexProjection(kind, static_cast<float>(VertexProjectionScale(kind, fov)),
                                 static_cast<float>(kWidth) / kHeight);
    device_->BeginScene();
    device_->Clear(kClearTarget, kBlack, 1.0f, 0);
    EXPECT_TRUE(device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1));
    device_->EndScene();
    return test::ReadFrame(*device_);
  }

  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<VertexBuffer> buffer_;
  Matrix world_;
};

TEST_F(ProjectedMarkers, EachDirectionLandsWhereTheFormulaPutsIt) {
  const struct {
    VertexProjection kind;
    double fov, theta, turn;
  } cases[] = {
      {VertexProjection::Stereographic, 200, 0, 0},
      {VertexProjection::Stereographic, 200, 60, 90},
      {VertexProjection::Stereographic, 270, 120, 0},  // behind the eye
      {VertexProjection::Stereographic, 300, 140, 225},
      {VertexProjection::Equidistant, 180, 80, 180},
      {VertexProjection::Equidistant, 270, 120, 0},
      {VertexProjection::Equidistant, 270, 110, -90},
      {VertexProjection::Equidistant, 270, 100, 135},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " fov " << c.fov
                                    << " theta " << c.theta << " turn " << c.turn);
    const Vector3 d = Direction(c.theta, c.turn);
    Marker(d, 6.0);
    const test::Frame f = Draw(c.kind, c.fov);
    const std::optional<ClipPoint> p = ProjectDirection(
        c.kind, d, VertexProjectionScale(c.kind, c.fov), static_cast<double>(kWidth) / kHeight);
    ASSERT_TRUE(p);
    const auto x = static_cast<int32_t>(std::floor((p->x + 1) / 2 * kWidth));
    const auto y = static_cast<int32_t>(std::floor((1 - p->y) / 2 * kHeight));
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << ", " << y;
    EXPECT_EQ(f.At(x, y).Argb(), kMarker) << "at " << x << ", " << y;
    if (c.theta > 0) {
      EXPECT_EQ(f.At(kWidth / 2, kHeight / 2).Argb(), kBlack);
    }
  }
}

// A triangle of the sphere mesh's size around the point straight behind
// would stretch across the whole screen; it is clipped away.
TEST_F(ProjectedMarkers, NothingIsDrawnAroundThePointStraightBehind) {
  for (VertexProjection kind : {VertexProjection::Stereographic, VertexProjection::Equidistant}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Marker({0, 0, -1}, 6.0);
    const test::Frame f = Draw(kind, 300);
    int lit = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) lit += f.At(x, y).Argb() != kBlack;
    EXPECT_EQ(lit, 0);
    // The same triangle ahead is drawn.
    Marker({0, 0, 1}, 6.0);
    EXPECT_EQ(Draw(kind, 60).At(kWidth / 2, kHeight / 2).Argb(), kMarker);
  }
}

// Sprites are placed on the screen's pixels whatever the vertex stage was
// left doing for the sphere.
TEST_F(ProjectedMarkers, SpritesKeepTheirPlaceWithAProjectionLeftOn) {
  device_->SetVertexProjection(VertexProjection::Equidistant, 0.5f, 1.5f);
  auto texture = Texture::Create(1, 1);
  LockedRect locked;
  ASSERT_TRUE(texture->Lock(locked));
  std::memcpy(locked.bits, &kMarker, 4);
  texture->Unlock();
  SpriteBatch sprites(*device_);
  device_->BeginScene();
  device_->Clear(kClearTarget, kBlack, 1.0f, 0);
  ASSERT_TRUE(sprites.Begin());
  const Vector3 at{5, 7, 0};
  EXPECT_TRUE(sprites.Draw(texture.get(), nullptr, nullptr, &at, 0xFFFFFFFF));
  ASSERT_TRUE(sprites.End());
  device_->EndScene();
  const test::Frame f = test::ReadFrame(*device_);
  EXPECT_EQ(f.At(5, 7).Argb(), kMarker);
  EXPECT_EQ(f.At(6, 7).Argb(), kBlack);
  EXPECT_EQ(f.At(5, 8).Argb(), kBlack);
  EXPECT_EQ(device_->GetVertexProjection(), VertexProjection::Equidistant);  // still set
  device_->SetVertexProjection(VertexProjection::Stereographic, 0.0f);       // not a scale
  EXPECT_EQ(device_->GetVertexProjection(), VertexProjection::Matrices);
}

}  // namespace
}  // namespace kv
