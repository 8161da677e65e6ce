#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "media/CIViewer.h"
#include "media/CLens.h"
#include "media/SphereMesh.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/sys/ManualClock.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

// `ticks` clock advances of `ms`, each followed by `updatesPerTick`
// UpdateView calls. Returns how far the pan and the tilt moved, with the
// 360-degree wrap of the pan taken out.
std::pair<double, double> Run(ManualClock& clock, CIViewer& viewer, int ticks, uint32_t ms = 50,
                              int updatesPerTick = 1) {
  double pan = 0, tilt = 0;
  for (int i = 0; i < ticks; ++i) {
    clock.Advance(ms);
    for (int k = 0; k < updatesPerTick; ++k) {
      const double p0 = viewer.GetPan(), t0 = viewer.GetTilt();
      viewer.UpdateView();
      double dp = viewer.GetPan() - p0;
      if (dp > 180) dp -= 360;
      if (dp < -180) dp += 360;
      pan += dp;
      tilt += viewer.GetTilt() - t0;
    }
  }
  return {pan, tilt};
}

// A viewer on a hand-driven clock.
class ViewerMotion : public ::testing::Test {
 protected:
  std::pair<double, double> Run(int ticks, uint32_t ms = 50, int updatesPerTick = 1) {
    return kv::Run(clock_, viewer_, ticks, ms, updatesPerTick);
  }

  // What the zoom velocity left over does once no step drives it: the view
  // keeps narrowing, by less on every update (the first step below
  // `firstStepBelow`), then comes to rest. Returns where it rests.
  double ExpectZoomToDieAway(double firstStepBelow) {
    Run(1);
    double previous = viewer_.GetFov();
    double lastStep = firstStepBelow;
    for (int i = 0; i < 10; ++i) {
      Run(1);
      const double step = previous - viewer_.GetFov();
      EXPECT_GT(step, 0.0) << i;
      EXPECT_LT(step, lastStep) << i;
      previous = viewer_.GetFov();
      lastStep = step;
    }
    Run(200);
    const double settled = viewer_.GetFov();
    Run(20);
    EXPECT_NEAR(viewer_.GetFov(), settled, 1e-6);
    return settled;
  }

  ManualClock clock_{100000};
  CIViewer viewer_{clock_};
};

TEST(ViewerSpeed, CommandsTurnAtSteadySpeedsWhateverTheUpdateRate) {
  const struct {
    const char* what;
    std::function<void(CIViewer&)> command;
    double panPerSecond, tiltPerSecond;
  } cases[] = {
      {"pan left", [](CIViewer& v) { v.PanLeft(); }, 37.5, 0},
      {"pan right", [](CIViewer& v) { v.PanRight(); }, -37.5, 0},
      {"tilt up", [](CIViewer& v) { v.TiltUp(); }, 0, 18.75},
      {"tilt down", [](CIViewer& v) { v.TiltDown(); }, 0, -18.75},
      // free motion runs at DragSpeed: 30 / 4 x 1.5
      {"motion pan", [](CIViewer& v) { v.SetMotion(1, 0, 1); }, 11.25, 0},
      {"motion tilt", [](CIViewer& v) { v.SetMotion(0, 1, 1); }, 0, 11.25},
  };
  const struct {
    uint32_t ms;
    int updatesPerTick;
  } rates[] = {{50, 1}, {50, 2}, {20, 1}, {10, 2}};
  for (const auto& c : cases) {
    for (const auto& r : rates) {
      ManualClock clock(5000);
      CIViewer viewer(clock);
      c.command(viewer);
      // Settle for 3 s, then measure 1 s.
      const int perSecond = static_cast<int>(1000 / r.ms);
      kv::Run(clock, viewer, 3 * perSecond, r.ms, r.updatesPerTick);
      const auto [pan, tilt] = kv::Run(clock, viewer, perSecond, r.ms, r.updatesPerTick);
      EXPECT_NEAR(pan, c.panPerSecond, 0.01)
          << c.what << " at " << r.ms << " ms x" << r.updatesPerTick;
      EXPECT_NEAR(tilt, c.tiltPerSecond, 0.01)
          << c.what << " at " << r.ms << " ms x" << r.updatesPerTick;
    }
  }
}

TEST_F(ViewerMotion, DragSetsVelocityAndReleaseLetsItDecay) {
  viewer_.SetPan(180);
  viewer_.MouseMove(500, 500);  // not dragging: ignored
  EXPECT_EQ(viewer_.GetPanTarget(), 0.0);

  viewer_.MouseDown(200, 100);
  viewer_.MouseMove(210, 100);  // 10 px right of the anchor
  EXPECT_EQ(viewer_.GetPanTarget(), -100.0);
  EXPECT_EQ(viewer_.GetTiltTarget(), 0.0);
  Run(60);
  EXPECT_NEAR(Run(20).first, -37.5, 0.01);  // the view turns right

  // Holding still away from the anchor keeps turning; moving down tilts down.
  viewer_.MouseMove(200, 110);
  EXPECT_EQ(viewer_.GetTiltTarget(), 50.0);
  Run(60);
  EXPECT_NEAR(Run(20).second, -18.75, 0.01);

  viewer_.MouseUp(0, 0);
  Run(100);  // 5 s of inertia
  const auto [pan, tilt] = Run(20);
  EXPECT_LT(std::abs(pan) + std::abs(tilt), 1e-3);
  viewer_.MouseMove(300, 300);  // no longer dragging
  EXPECT_EQ(viewer_.GetPanTarget(), 0.0);
}

// In grab mode the picture stays under the pointer: a drag turns the view
// by the angle between where it started and where it is, as the view's
// perspective sees them (less per pixel away from the centre).
TEST_F(ViewerMotion, AGrabDragKeepsThePictureUnderThePointer) {
  viewer_.SetGrabDrag(true);
  viewer_.SetFov(60.0);
  viewer_.RenderView({0, 0, 640, 480});  // no device: only the view's place is kept
  const double focal = 240.0 / std::tan(30.0 * kPi / 180.0);
  auto angle = [&](double pixels) { return std::atan(pixels / focal) * 180.0 / kPi; };
  const struct {
    int32_t fromX, fromY, toX, toY;
    double pan, tilt;  // the turn, degrees
  } cases[] = {
      {320, 240, 393, 240, angle(73), 0.0},                // right: the view turns left
      {500, 240, 573, 240, angle(253) - angle(180), 0.0},  // the same pixels off centre: less
      {320, 240, 320, 300, 0.0, angle(60)},                // down: the view looks up
      {320, 240, 200, 140, -angle(120), -angle(100)},
  };
  for (const auto& c : cases) {
    viewer_.SetPan(100.0);
    viewer_.SetTilt(0.0);
    viewer_.MouseDown(c.fromX, c.fromY);
    viewer_.MouseMove((c.fromX + c.toX) / 2, (c.fromY + c.toY) / 2);
    viewer_.MouseMove(c.toX, c.toY);
    EXPECT_NEAR(viewer_.GetPan() - 100.0, c.pan, 1e-6) << c.toX << "," << c.toY;
    EXPECT_NEAR(viewer_.GetTilt(), c.tilt, 1e-6) << c.toX << "," << c.toY;
    clock_.Advance(500);  // held still before the release: no glide
    viewer_.MouseUp(c.toX, c.toY);
    const double pan = viewer_.GetPan(), tilt = viewer_.GetTilt();
    Run(10);
    EXPECT_NEAR(viewer_.GetPan(), pan, 1e-6);
    EXPECT_NEAR(viewer_.GetTilt(), tilt, 1e-6);
  }
}

// Let go while moving, the view glides on the way it went, slower and
// slower, and comes to rest.
TEST_F(ViewerMotion, AGrabDragLetGoWhileMovingGlidesOnAndStops) {
  viewer_.SetGrabDrag(true);
  viewer_.RenderView({0, 0, 640, 480});
  viewer_.SetPan(100.0);
  viewer_.MouseDown(320, 240);
  for (int i = 1; i <= 5; ++i) {
    clock_.Advance(10);
    viewer_.MouseMove(320 + 10 * i, 240);
  }
  viewer_.MouseUp(370, 240);
  const double released = viewer_.GetPan();
  double last = released, lastStep = 1e9;
  for (int i = 0; i < 5; ++i) {
    Run(1);
    const double step = viewer_.GetPan() - last;
    EXPECT_GT(step, 0.0) << i;  // on the way the drag went
    EXPECT_LT(step, lastStep) << i;
    lastStep = step;
    last = viewer_.GetPan();
  }
  Run(200);
  EXPECT_FALSE(viewer_.IsMoving());
  EXPECT_GT(viewer_.GetPan(), released + 1.0);
  EXPECT_LT(viewer_.GetPan(), released + 90.0);
}

TEST_F(ViewerMotion, SpeedAccessorsScaleBy500) {
  EXPECT_EQ(viewer_.GetDragSpeed(), 750.0);
  EXPECT_EQ(viewer_.GetButtonSpeed(), 750.0);
  viewer_.SetDragSpeed(1000);   // stored as 2
  viewer_.SetButtonSpeed(250);  // stored as 0.5
  EXPECT_EQ(viewer_.GetDragSpeed(), 1000.0);

  viewer_.MouseDown(0, 0);
  viewer_.MouseMove(10, 0);
  Run(60);
  EXPECT_NEAR(Run(20).first, -50.0, 0.01);  // 25 x 2
  viewer_.MouseUp(0, 0);
  viewer_.PanLeft();
  Run(60);
  EXPECT_NEAR(Run(20).first, 12.5, 0.01);  // 25 x 0.5
}

TEST_F(ViewerMotion, ButtonZoomStepsPerUpdateThenDecays) {
  viewer_.SetFov(70);
  viewer_.ZoomInStart();  // runs one update itself
  EXPECT_DOUBLE_EQ(viewer_.GetFov(), 70 - 0.3125);
  Run(1, 50, 2);  // the main window updates twice per frame
  EXPECT_DOUBLE_EQ(viewer_.GetFov(), 70 - 3 * 0.3125);
  Run(20);
  const double held = viewer_.GetFov();
  EXPECT_DOUBLE_EQ(held, 70 - 23 * 0.3125);

  viewer_.EndZoom();
  EXPECT_LT(viewer_.GetFov(), held);
  const double settled = ExpectZoomToDieAway(1.0);

  // A wheel notch: four fixed steps, then what inertia adds (less than a step).
  viewer_.ZoomOutSteps(4);
  EXPECT_GE(viewer_.GetFov(), settled + 4 * 0.3125);
  EXPECT_LT(viewer_.GetFov(), settled + 5 * 0.3125);

  // The field of view stops at its limit on the next update.
  viewer_.SetFov(10.1);
  viewer_.ZoomInStart();
  viewer_.UpdateView();
  viewer_.EndZoom();
  EXPECT_NEAR(viewer_.GetFov(), 10.0, 0.01);
}

TEST_F(ViewerMotion, MouseDownEndsAHeldZoomButton) {
  viewer_.SetFov(70);
  viewer_.ZoomInStart();
  Run(10);
  const double held = viewer_.GetFov();
  ASSERT_DOUBLE_EQ(held, 70 - 11 * 0.3125);

  viewer_.MouseDown(100, 100);  // a drag starts while the button is still down
  EXPECT_EQ(viewer_.GetZoomTarget(), 0.0);
  // No more fixed steps: only the zoom velocity left over moves the view.
  const double settled = ExpectZoomToDieAway(0.3125);
  EXPECT_GT(settled, held - 3.0) << "a held button would have reached the minimum of 10";
}

TEST_F(ViewerMotion, TimingStartsAfreshAfterAPauseAtRest) {
  Run(20);  // nothing commanded: the camera is at rest
  const double rate = viewer_.GetFrameRate();
  EXPECT_DOUBLE_EQ(rate, 20.0);

  // Nothing is drawn for 5 s, then a button is pressed. The first update
  // moves by one ordinary step (1/20 s at the rate measured before), not by
  // 5 s worth of turning (about 190 degrees).
  clock_.Advance(5000);
  viewer_.PanLeft();
  const double before = viewer_.GetPan();
  viewer_.UpdateView();
  const double moved = viewer_.GetPan() - before;
  EXPECT_GT(moved, 0.0);
  EXPECT_LT(moved, 1.0);
  EXPECT_EQ(viewer_.GetFrameRate(), rate) << "the pause is not measured";

  // From there the measurement runs as usual and the button reaches its speed.
  Run(60);
  EXPECT_NEAR(Run(20).first, 37.5, 0.01);
}

TEST(Viewer, ClampViewWrapsOnceAndHoldsTheLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double pan, panMin, panMax, tilt, fov;
    double wantPan, wantTilt, wantFov;
  } cases[] = {
      {"negative pan wraps", -10, 0, 360, 0, 70, 350, 0, 70},
      {"one wrap only", 725, 0, 360, 0, 70, 365, 0, 70},
      {"one wrap only, negative", -400, 0, 360, 0, 70, -40, 0, 70},
      {"0..360 never limits", 0, 0, 360, 0, 70, 0, 0, 70},
      {"pan minimum", 10, 30, 360, 0, 70, 30, 0, 70},
      {"pan maximum", 350, 0, 300, 0, 70, 300, 0, 70},
      {"wrapped, then limited", -20, 30, 300, 0, 70, 300, 0, 70},
      {"tilt above", 0, 0, 360, 100, 70, 0, 90, 70},
      {"tilt below", 0, 0, 360, -95, 70, 0, -90, 70},
      {"fov below", 0, 0, 360, 0, 5, 0, 0, 10},
      {"fov above", 0, 0, 360, 0, 170, 0, 0, 165},
      {"not a number", nan, 0, 360, nan, nan, 0, 0, 70},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    CIViewer v(clock);
    v.SetPan(c.pan);
    v.SetPanMin(c.panMin);
    v.SetPanMax(c.panMax);
    v.SetTilt(c.tilt);
    v.SetFov(c.fov);
    v.ClampView();
    EXPECT_EQ(v.GetPan(), c.wantPan) << c.what;
    EXPECT_EQ(v.GetTilt(), c.wantTilt) << c.what;
    EXPECT_EQ(v.GetFov(), c.wantFov) << c.what;
  }

  // Limits that cross: the minimum wins.
  ManualClock clock;
  CIViewer v(clock);
  v.SetTiltMin(10);
  v.SetTiltMax(-10);
  v.SetTilt(0);
  v.ClampView();
  EXPECT_EQ(v.GetTilt(), 10.0);
}

TEST(Viewer, DrawingWrapsAndClampsWithoutChangingTheCamera) {
  ManualClock clock;
  CIViewer v(clock);
  v.SetPan(5);
  v.SetTilt(90);
  v.SetFov(90);
  const auto reference = v.ComputeMatrices(640, 480);
  v.SetPan(365);
  v.SetTilt(120);
  const auto wrapped = v.ComputeMatrices(640, 480);
  EXPECT_EQ(wrapped.world, reference.world);
  EXPECT_EQ(v.GetPan(), 365.0);

  // The view direction: the eye looks along +z; pan 90 brings -x there.
  v.SetPan(90);
  v.SetTilt(0);
  const Vector3 seen = TransformCoord({-1, 0, 0}, v.ComputeMatrices(64, 64).world);
  EXPECT_NEAR(seen.z, 1.0f, 1e-6);
  // Aspect ratio and field of view reach the projection.
  const Matrix p = v.ComputeMatrices(200, 100).projection;
  EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6);  // cot(45 degrees)
  EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6);
}

// Each mode keeps a field of view of its own, in its own range: leaving a
// mode puts its field of view aside, coming back takes it up again.
TEST(ViewerModes, EachModeKeepsItsOwnFieldOfViewInItsOwnRange) {
  ManualClock clock;
  CIViewer v(clock);
  EXPECT_EQ(v.GetViewMode(), ViewMode::Normal);
  v.SetFov(90);
  const struct {
    ViewMode mode;
    double shown;  // on arrival
    double set;    // then set and clamped
    double held;
  } steps[] = {
      {ViewMode::LittlePlanet, 200, 400, 300},  // its first field of view, then its range
      {ViewMode::Fisheye, 180, 20, 60},
      {ViewMode::Normal, 90, 170, 165},  // the scene's limits
      {ViewMode::LittlePlanet, 300, 250, 250},
      {ViewMode::Fisheye, 60, std::nan(""), 180},  // not a number: the mode's first one
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(ViewModeWord(s.mode));
    v.SetViewMode(s.mode);
    EXPECT_EQ(v.GetViewMode(), s.mode);
    EXPECT_EQ(v.GetFov(), s.shown);
    v.SetFov(s.set);
    v.ClampView();
    EXPECT_EQ(v.GetFov(), s.held);
  }
  // A scene's first view: the normal mode gets the scene's field of view,
  // the others their first one.
  v.SetViewMode(ViewMode::LittlePlanet);
  v.SetInitialView(30, 10, 75);
  EXPECT_EQ(v.GetPan(), 30);
  EXPECT_EQ(v.GetTilt(), 10);
  EXPECT_EQ(v.GetFov(), 200);
  v.SetViewMode(ViewMode::Fisheye);
  EXPECT_EQ(v.GetFov(), 180);
  v.SetViewMode(ViewMode::Normal);
  EXPECT_EQ(v.GetFov(), 75);
  EXPECT_EQ(NextViewMode(ViewMode::Normal), ViewMode::LittlePlanet);
  EXPECT_EQ(NextViewMode(ViewMode::LittlePlanet), ViewMode::Fisheye);
  EXPECT_EQ(NextViewMode(ViewMode::Fisheye), ViewMode::Normal);
}

// Outside the normal mode the eye sits at the centre and the vertex stage
// projects; the little planet looks straight down whatever the tilt, and
// the pan still turns it.
TEST(ViewerModes, TheWiderModesHandTheProjectionToTheVertexStage) {
  ManualClock clock;
  CIViewer v(clock);
  v.SetPan(90);
  v.SetTilt(20);
  v.SetViewMode(ViewMode::LittlePlanet);
  const CIViewer::ViewMatrices planet = v.ComputeMatrices(200, 100);
  EXPECT_EQ(planet.vertexProjection, VertexProjection::Stereographic);
  EXPECT_FLOAT_EQ(planet.scale,
                  static_cast<float>(VertexProjectionScale(VertexProjection::Stereographic, 200)));
  EXPECT_FLOAT_EQ(planet.aspect, 2.0f);
  EXPECT_EQ(planet.view, Matrix::Identity());
  const Vector3 down = TransformCoord({0, -1, 0}, planet.world);
  EXPECT_NEAR(down.z, 1.0f, 1e-6);  // straight down is ahead
  const Vector3 left = TransformCoord({-1, 0, 0}, planet.world);
  EXPECT_NEAR(left.y, 1.0f, 1e-6);  // pan 90: what lies at -x is at the top

  v.SetViewMode(ViewMode::Fisheye);
  v.SetFov(270);
  const CIViewer::ViewMatrices fisheye = v.ComputeMatrices(200, 100);
  EXPECT_EQ(fisheye.vertexProjection, VertexProjection::Equidistant);
  EXPECT_FLOAT_EQ(fisheye.scale,
                  static_cast<float>(VertexProjectionScale(VertexProjection::Equidistant, 270)));
  v.SetViewMode(ViewMode::Normal);
  const CIViewer::ViewMatrices normal = v.ComputeMatrices(200, 100);
  EXPECT_EQ(normal.vertexProjection, VertexProjection::Matrices);
  EXPECT_EQ(fisheye.world, normal.world);  // the same direction, drawn wider
}

// ------------------------------------------------------------------- mesh

SphereMeshLayout RectangularLayout() {
  SphereMeshLayout s;
  s.kind = 2;
  s.az0 = -kPi;
  s.az1 = kPi;
  s.el0 = -kPi / 4;
  s.el1 = kPi / 4;
  s.radius = 32;
  s.resolution = 128;
  return s;
}

// A 1024 x 512 picture, circle centred at (512, 256), ring 64..256 pixels:
// q = 0.25, Ro / W = 0.25, Ro / H = 0.5.
SphereMeshLayout CircularLayout() {
  SphereMeshLayout s = RectangularLayout();
  s.kind = 3;
  s.width = 1024;
  s.height = 512;
  s.centerX = 512;
  s.centerY = 256;
  s.innerRadius = 64;
  s.outerRadius = 256;
  return s;
}

// Index of the vertex of ring i (i = band or band + 1), column j.
size_t VertexIndex(int band, int j, bool upper) {
  return size_t(band) * 2 * 129 + size_t(j) * 2 + (upper ? 1 : 0);
}

TEST(SphereMesh, RectangularPictureIsAnEquirectangularBand) {
  std::vector<Vertex> mesh;
  ASSERT_TRUE(BuildSphereMesh(RectangularLayout(), nullptr, mesh));
  ASSERT_EQ(mesh.size(), size_t(128 * 129));
  EXPECT_EQ(SphereMeshVertexCount(128.0), 128 * 129);

  // Vertex 0: ring 0 (-45 degrees), azimuth -pi; vertex 1: ring 1.
  const double c = 32 * std::cos(kPi / 4);
  EXPECT_NEAR(mesh[0].x, -c, 1e-5);
  EXPECT_NEAR(mesh[0].y, -c, 1e-5);
  EXPECT_NEAR(mesh[0].z, 0, 1e-5);
  EXPECT_EQ(mesh[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(mesh[0].u, 0.0f);
  EXPECT_EQ(mesh[0].v, 1.0f);  // flipped: ring 0 at the bottom of the picture
  EXPECT_NEAR(mesh[1].y, 32 * std::sin(-kPi / 4 + kPi / 128), 1e-5);
  EXPECT_EQ(mesh[1].u, 0.0f);
  EXPECT_FLOAT_EQ(mesh[1].v, 1.0f - 1.0f / 64);
  EXPECT_FLOAT_EQ(mesh[2].u, 1.0f / 128);
  EXPECT_EQ(mesh[2].v, 1.0f);

  // Column 32 is azimuth -pi/2: the -z direction.
  const Vertex& v = mesh[VertexIndex(0, 32, false)];
  EXPECT_NEAR(v.z, -c, 1e-5);
  EXPECT_EQ(v.u, 0.25f);
  // The last vertex: ring 64 (+45 degrees), azimuth +pi, top of the picture.
  EXPECT_NEAR(mesh.back().y, c, 1e-5);
  EXPECT_EQ(mesh.back().u, 1.0f);
  EXPECT_EQ(mesh.back().v, 0.0f);

  // Bands join on the seam: end of band 0 and start of band 1 coincide.
  const Vertex& end0 = mesh[VertexIndex(0, 128, true)];
  const Vertex& start1 = mesh[VertexIndex(1, 0, false)];
  EXPECT_NEAR(end0.x, start1.x, 1e-4);
  EXPECT_NEAR(end0.y, start1.y, 1e-6);
  EXPECT_NEAR(end0.z, start1.z, 1e-4);

  // The orientation codes do not enter a rectangular mesh.
  SphereMeshLayout other = RectangularLayout();
  other.horizontalCode = 11;
  other.verticalCode = 12;
  std::vector<Vertex> same;
  ASSERT_TRUE(BuildSphereMesh(other, nullptr, same));
  EXPECT_EQ(std::memcmp(same.data(), mesh.data(), mesh.size() * sizeof(Vertex)), 0);
}

TEST(SphereMesh, CircularPictureFollowsTheLensRing) {
  CLens lens;  // identity curve
  const struct {
    const char* what;
    int32_t horizontal, vertical;
    // ring 0 and ring 64 radii; sign of sin(a) at azimuth -pi/2
    double rho0, rho64, sinSign;
  } cases[] = {
      {"codes 10/13", 10, 13, 0.25, 1.0, -1},
      {"reversed azimuth", 11, 13, 0.25, 1.0, +1},
      {"reversed elevation", 10, 12, 1.0, 0.25, -1},
  };
  for (const auto& c : cases) {
    SphereMeshLayout layout = CircularLayout();
    layout.horizontalCode = c.horizontal;
    layout.verticalCode = c.vertical;
    std::vector<Vertex> mesh;
    ASSERT_TRUE(BuildSphereMesh(layout, lens.GetCurve(), mesh)) << c.what;
    ASSERT_EQ(mesh.size(), size_t(128 * 129)) << c.what;

    // Azimuth -pi: cos a = -1, sin a = 0 (both codes).
    EXPECT_NEAR(mesh[0].u, 0.5 - c.rho0 * 0.25, 1e-6) << c.what;
    EXPECT_NEAR(mesh[0].v, 0.5, 1e-6) << c.what;
    // Ring 1: the curve at 1/64.
    const double rho1 = c.vertical == 13 ? 0.25 + 0.75 / 64 : 1 - 0.75 / 64;
    EXPECT_NEAR(mesh[1].u, 0.5 - rho1 * 0.25, 1e-6) << c.what;
    // Azimuth -pi/2: cos a = 0, v = 1 - (0.5 + rho sin(a) 0.5).
    const Vertex& quarter = mesh[VertexIndex(0, 32, false)];
    EXPECT_NEAR(quarter.u, 0.5, 1e-6) << c.what;
    EXPECT_NEAR(quarter.v, 0.5 - c.sinSign * c.rho0 * 0.5, 1e-6) << c.what;
    // Azimuth 0, last ring.
    const Vertex& outer = mesh[VertexIndex(63, 64, true)];
    EXPECT_NEAR(outer.u, 0.5 + c.rho64 * 0.25, 1e-6) << c.what;
  }

  // A curve bends the radii; one that is invalid counts as the identity.
  CSpline square;
  std::vector<float> xs, ys;
  for (int i = 0; i <= 8; ++i) {
    xs.push_back(i / 8.0f);
    ys.push_back(i * i / 64.0f);
  }
  ASSERT_TRUE(square.SetPoints(xs.data(), ys.data(), 9));
  std::vector<Vertex> bent, plain, invalid;
  ASSERT_TRUE(BuildSphereMesh(CircularLayout(), &square, bent));
  const double g = square.Evaluate(0.5f);
  EXPECT_NEAR(bent[VertexIndex(32, 0, false)].u, 0.5 - (0.25 + g * 0.75) * 0.25, 1e-6);
  ASSERT_TRUE(BuildSphereMesh(CircularLayout(), nullptr, plain));
  square.Clear();
  ASSERT_TRUE(BuildSphereMesh(CircularLayout(), &square, invalid));
  EXPECT_EQ(std::memcmp(plain.data(), invalid.data(), plain.size() * sizeof(Vertex)), 0);
}

TEST(SphereMesh, RefusesWhatCannotBeBuilt) {
  std::vector<Vertex> mesh(3);
  SphereMeshLayout layout = RectangularLayout();
  layout.kind = 4;
  EXPECT_FALSE(BuildSphereMesh(layout, nullptr, mesh));
  EXPECT_TRUE(mesh.empty());
  for (double n : {0.0, 1.9, -128.0, 1e9, std::numeric_limits<double>::quiet_NaN()}) {
    layout = RectangularLayout();
    layout.resolution = n;
    EXPECT_FALSE(BuildSphereMesh(layout, nullptr, mesh)) << n;
  }
  layout = CircularLayout();
  layout.outerRadius = 0;
  EXPECT_FALSE(BuildSphereMesh(layout, nullptr, mesh));
  layout = CircularLayout();
  layout.height = 0;
  EXPECT_FALSE(BuildSphereMesh(layout, nullptr, mesh));

  // An odd resolution is rounded down to even.
  layout = RectangularLayout();
  layout.resolution = 9.7;
  ASSERT_TRUE(BuildSphereMesh(layout, nullptr, mesh));
  EXPECT_EQ(mesh.size(), size_t(8 * 9));
}

// ------------------------------------------------------------- with a device

TEST(Viewer, SetupSceneKeepsTheOldMeshWhenItFails) {
  KV_HEADLESS_DEVICE(device, 32, 32);
  ManualClock clock;
  CIViewer v(clock);
  CLens lens;
  auto setup = [&](GraphicsDevice* d, int32_t kind, const CLens* l) {
    SphereMeshLayout layout = CircularLayout();
    layout.kind = kind;
    return v.SetupScene(d, l, layout);
  };
  EXPECT_FALSE(setup(device.get(), 4, &lens));
  EXPECT_FALSE(v.IsViewReady());
  EXPECT_EQ(v.GetVertexBuffer(), nullptr);

  ASSERT_TRUE(setup(device.get(), 3, &lens));
  EXPECT_TRUE(v.IsViewReady());
  EXPECT_EQ(v.GetDevice(), device.get());
  EXPECT_EQ(v.GetVertexCount(), 128 * 129);
  const VertexBuffer* built = v.GetVertexBuffer();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->Size(), size_t(128 * 129 * 24));

  for (auto [d, kind, l] :
       {std::tuple<GraphicsDevice*, int32_t, const CLens*>{device.get(), 4, &lens},
        {nullptr, 2, &lens},
        {device.get(), 2, nullptr}}) {
    EXPECT_FALSE(setup(d, kind, l));
    EXPECT_FALSE(v.IsViewReady());
    EXPECT_EQ(v.GetVertexBuffer(), built);  // the previous buffer stays
  }
  EXPECT_FALSE(v.RenderView({0, 0, 32, 32}));
}

// An equirectangular picture: the top third is the sky, the bottom third
// the ground, and the middle band has one colour per quarter of azimuth,
// centred on u = 0, 0.25, 0.5 and 0.75.
constexpr uint32_t kSky = 0xFF00FFFF, kGround = 0xFFFF00FF;
constexpr uint32_t kQuarter[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

std::unique_ptr<Texture> TestPanorama() {
  auto tex = Texture::Create(64, 48);
  LockedRect lr;
  if (!tex || !tex->Lock(lr)) return nullptr;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t c = y < 16 ? kSky : y >= 32 ? kGround : kQuarter[((x + 8) / 16) % 4];
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  tex->Unlock();
  return tex;
}

class ViewerRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    device_ = test::MakeHeadlessDevice(96, 64, &reason);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device: " + reason);
    texture_ = TestPanorama();
    ASSERT_NE(texture_, nullptr);
  }
  void BuildScene(int32_t horizontal) {
    SphereMeshLayout layout = RectangularLayout();
    layout.el0 = -kPi / 2;
    layout.el1 = kPi / 2;
    layout.horizontalCode = horizontal;
    layout.width = 64;
    layout.height = 48;
    ASSERT_TRUE(viewer_.SetupScene(device_.get(), &lens_, layout));
  }
  // Draws into the right 64 x 64 square; returns the colour at its centre.
  uint32_t CentreAfterDrawing(double pan, double tilt) {
    viewer_.SetPan(pan);
    viewer_.SetTilt(tilt);
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    EXPECT_FALSE(viewer_.RenderView({32, 0, 96, 64}));
    device_->EndScene();
    const test::Frame f = test::ReadFrame(*device_);
    EXPECT_EQ(f.At(8, 32).Argb(), 0xFF000000u) << "drawn outside the view rectangle";
    return f.At(64, 32).Argb();
  }

  ManualClock clock_{1000};
  CIViewer viewer_{clock_};
  CLens lens_;
  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<Texture> texture_;
};

TEST_F(ViewerRender, PanAndTiltShowTheExpectedPartOfThePicture) {
  BuildScene(10);
  viewer_.SetFrameTexture(texture_.get());
  const Viewport before = device_->GetViewport();
  // Horizontal code 10 mirrors the picture: the centre shows u = -(0.75 + pan / 360).
  const struct {
    double pan, tilt;
    uint32_t colour;
  } cases[] = {
      {0, 0, kQuarter[1]}, {90, 0, kQuarter[0]}, {180, 0, kQuarter[3]}, {270, 0, kQuarter[2]},
      {0, 60, kSky},       {0, -60, kGround},    {180, 60, kSky},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CentreAfterDrawing(c.pan, c.tilt), c.colour) << "pan " << c.pan << " tilt " << c.tilt;
  const Viewport after = device_->GetViewport();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(device_->GetTexture(), nullptr);  // no borrowed frame left behind
}

TEST_F(ViewerRender, WithoutTheMirrorCodeThePictureIsNotMirrored) {
  BuildScene(10);
  viewer_.SetFrameTexture(texture_.get());
  EXPECT_EQ(CentreAfterDrawing(0, 0), kQuarter[1]);
  BuildScene(11);  // a new scene on the same device
  const struct {
    double pan;
    uint32_t colour;
  } cases[] = {{0, kQuarter[3]}, {90, kQuarter[0]}, {180, kQuarter[1]}, {270, kQuarter[2]}};
  for (const auto& c : cases) EXPECT_EQ(CentreAfterDrawing(c.pan, 0), c.colour) << c.pan;
}

TEST_F(ViewerRender, WithoutAFrameTheViewIsBlack) {
  BuildScene(10);
  // Over a green window: the view rectangle alone turns black.
  device_->BeginScene();
  device_->Clear(kClearTarget | kClearZBuffer, 0xFF00FF00, 1.0f, 0);
  viewer_.RenderView({32, 0, 96, 64});
  device_->EndScene();
  const test::Frame green = test::ReadFrame(*device_);
  EXPECT_EQ(green.At(64, 32).Argb() & 0xFFFFFFu, 0u);
  EXPECT_EQ(green.At(8, 32).Argb(), 0xFF00FF00u);
  EXPECT_EQ(CentreAfterDrawing(0, 0) & 0xFFFFFFu, 0u);
  viewer_.SetFrameTexture(texture_.get());
  EXPECT_EQ(CentreAfterDrawing(0, 0), kQuarter[1]);
  viewer_.SetFrameTexture(nullptr);  // the owner lets go before deleting it
  texture_.reset();
  EXPECT_EQ(CentreAfterDrawing(0, 0) & 0xFFFFFFu, 0u);
}

// The little planet: the ground in the middle, the band of the horizon
// round it, the sky outside; the fisheye shows what lies a quarter turn to
// each side. Both leave the device drawing through its matrices.
TEST_F(ViewerRender, TheWiderModesShowTheWholeSphereRoundTheirMiddle) {
  BuildScene(10);
  viewer_.SetFrameTexture(texture_.get());
  const auto draw = [&](ViewMode mode, double fov) {
    viewer_.SetViewMode(mode);
    viewer_.SetFov(fov);
    CentreAfterDrawing(0, 0);
    EXPECT_EQ(device_->GetVertexProjection(), VertexProjection::Matrices);
    return test::ReadFrame(*device_);
  };
  // fov 300: the ground reaches 5 pixels from the middle, the band 15.
  const test::Frame planet = draw(ViewMode::LittlePlanet, 300);
  EXPECT_EQ(planet.At(64, 32).Argb(), kGround);
  for (auto [x, y] : {std::pair{64, 22}, {74, 32}, {64, 42}, {54, 32}}) {
    const uint32_t c = planet.At(x, y).Argb();
    EXPECT_TRUE(c == kQuarter[0] || c == kQuarter[1] || c == kQuarter[2] || c == kQuarter[3])
        << x << ", " << y << ": " << std::hex << c;
  }
  for (auto [x, y] : {std::pair{33, 1}, {94, 1}, {33, 62}, {94, 62}, {64, 1}})
    EXPECT_EQ(planet.At(x, y).Argb(), kSky) << x << ", " << y;
  // fov 270: a quarter turn lies two thirds of the way to each side.
  const test::Frame fisheye = draw(ViewMode::Fisheye, 270);
  EXPECT_EQ(fisheye.At(64, 32).Argb(), kQuarter[1]);
  EXPECT_EQ(fisheye.At(64 - 21, 32).Argb(), kQuarter[0]);  // as pan 90 shows ahead
  EXPECT_EQ(fisheye.At(64 + 21, 32).Argb(), kQuarter[2]);  // as pan 270 does
  EXPECT_EQ(fisheye.At(64, 8).Argb(), kSky);
  EXPECT_EQ(fisheye.At(64, 56).Argb(), kGround);
}

TEST_F(ViewerRender, RenderViewEndsWithACameraStep) {
  BuildScene(10);
  viewer_.PanLeft();
  const double pan = viewer_.GetPan();
  clock_.Advance(50);
  CentreAfterDrawing(pan, 0);
  EXPECT_GT(viewer_.GetPan(), pan);
  // An empty rectangle draws nothing but the camera still moves.
  const double before = viewer_.GetPan();
  clock_.Advance(50);
  EXPECT_FALSE(viewer_.RenderView({10, 10, 10, 40}));
  EXPECT_GT(viewer_.GetPan(), before);
}

}  // namespace
}  // namespace kv
