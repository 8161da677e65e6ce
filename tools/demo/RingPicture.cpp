/*
 * Turns a panorama into a ring-shaped picture by working backwards: for points in the ring it
 * finds the viewing direction, then the panorama pixel lying there. Prepare does this once,
 * tabulating the lens curve and storing byte offsets for four samples per ring pixel. DirectionAt
 * supplies the direction, using InverseCurve to turn a radius back into an elevation. Project then
 * only averages the stored pixels, so it can run for each frame, but it needs a successful Prepare
 * first and a panorama of the size given there.
 */
#include "tools/demo/RingPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/CSpline.h"

namespace kv::demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kCurveSteps = 4096;
// How far past the ring's edges (a share of its width) pixels still take
// the edge's content, so that the player's filtering at the edge blends
// with the picture and not with the body around it.
constexpr double kEdgeBleed = 0.03;

}  // namespace

// Elevation 0 is t = 0.5, whose point is 0.4. With radii 128 and 496 that puts the horizon at
// about 128 + 0.4 x 368 = 275 pixels from the centre. Prepare accepts no fewer than these five
// points.
RingLens DemoRingLens() {
  RingLens lens;
  lens.minAngle = -60.0;
  lens.maxAngle = 60.0;
  lens.curve = {{0.0, 0.0}, {0.25, 0.17}, {0.5, 0.4}, {0.75, 0.68}, {1.0, 1.0}};
  return lens;
}

// For 1024 x 1024 the margin is 16, giving radii 496 and 128. For 64 x 64 the margin is held at 2,
// giving 30 and 8.
RingGeometry RingGeometryFor(int32_t width, int32_t height) {
  RingGeometry g;
  g.width = width;
  g.height = height;
  g.centerX = width / 2;
  g.centerY = height / 2;
  const int32_t side = std::min(width, height);
  g.outerRadius = side / 2 - std::max(2, side / 64);
  g.innerRadius = side / 8;
  return g;
}

bool RingProjection::Prepare(const RingGeometry& geometry, const RingLens& lens,
                             int32_t panoramaWidth, int32_t panoramaHeight) {
  // Emptied first, so that after a refusal Project draws nothing and DirectionAt answers false,
  // instead of using an earlier map.
  samples_.clear();
  geometry_ = {};
  if (geometry.width < 8 || geometry.height < 8 || geometry.outerRadius <= 0 ||
      geometry.innerRadius < 0 || geometry.innerRadius >= geometry.outerRadius ||
      panoramaWidth < 2 || panoramaHeight < 2 || !(lens.maxAngle > lens.minAngle) ||
      lens.curve.size() < 5)
    return false;

  // The same spline the player builds from these points.
  std::vector<float> xs, ys;
  for (const auto& [x, y] : lens.curve) {
    xs.push_back(static_cast<float>(x));
    ys.push_back(static_cast<float>(y));
  }
  CSpline spline;
  if (!spline.SetPoints(xs.data(), ys.data(), static_cast<int32_t>(xs.size()))) return false;
  curveTable_.resize(kCurveSteps + 1);
  for (int32_t k = 0; k <= kCurveSteps; ++k) {
    curveTable_[static_cast<size_t>(k)] = spline.Evaluate(static_cast<float>(k) / kCurveSteps);
    // A strict rise gives each radius a single elevation and keeps the table sorted for the binary
    // search in InverseCurve. The negated test also refuses values that are not numbers.
    if (k > 0 && !(curveTable_[static_cast<size_t>(k)] > curveTable_[static_cast<size_t>(k) - 1]))
      return false;
  }
  if (std::abs(curveTable_.front()) > 1e-4f || std::abs(curveTable_.back() - 1.0f) > 1e-4f)
    return false;

  // Set before the loop because DirectionAt reads these members.
  geometry_ = geometry;
  minAngle_ = lens.minAngle * kPi / 180.0;
  maxAngle_ = lens.maxAngle * kPi / 180.0;

  const size_t pixels = static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height);
  samples_.assign(pixels * kSamples, -1);
  for (int32_t y = 0; y < geometry.height; ++y)
    for (int32_t x = 0; x < geometry.width; ++x)
      for (int32_t s = 0; s < kSamples; ++s) {
        double azimuth = 0.0, elevation = 0.0;
        // The four samples sit at 0.25 and 0.75 of the pixel in both directions: s = 1 is right
        // and upper, s = 2 left and lower.
        if (!DirectionAt(x + 0.25 + 0.5 * (s % 2), y + 0.25 + 0.5 * (s / 2), &azimuth, &elevation))
          continue;
        // Where a full-sphere rectangular scene shows that direction: its
        // columns run with the azimuth from -pi, mirrored; its rows from
        // +90 degrees at the top to -90 at the bottom.
        double u = 0.5 - azimuth / (2.0 * kPi);
        // Wraps around the full turn: -0.25 becomes 0.75. The minimum below catches a value that
        // rounds up to 1.
        u -= std::floor(u);
        const double v = 0.5 - elevation / kPi;
        const int32_t px = std::min(panoramaWidth - 1, static_cast<int32_t>(u * panoramaWidth));
        const int32_t py =
            std::clamp(static_cast<int32_t>(v * panoramaHeight), 0, panoramaHeight - 1);
        samples_[(static_cast<size_t>(y) * geometry.width + x) * kSamples + s] =
            (static_cast<ptrdiff_t>(py) * panoramaWidth + px) * 4;
      }
  return true;
}

double RingProjection::InverseCurve(double g) const {
  // Finds the first entry not below g and interpolates from the one before: halfway between
  // entries 10 and 11 gives 10.5 / 4096.
  const auto it = std::lower_bound(curveTable_.begin(), curveTable_.end(), static_cast<float>(g));
  if (it == curveTable_.begin()) return 0.0;
  if (it == curveTable_.end()) return 1.0;
  const auto k = static_cast<int32_t>(it - curveTable_.begin());
  const double g0 = curveTable_[static_cast<size_t>(k) - 1], g1 = *it;
  const double share = g1 > g0 ? (g - g0) / (g1 - g0) : 0.0;
  return (k - 1 + share) / kCurveSteps;
}

bool RingProjection::DirectionAt(double x, double y, double* azimuth, double* elevation) const {
  if (geometry_.outerRadius <= 0) return false;
  const RingGeometry& g = geometry_;
  // Texture coordinates of the point, then undo what the player does to
  // them: the mirrored columns (horizontal code 10) and the flipped rows.
  double u = x / g.width, v = y / g.height;
  if (g.horizontalCode == 10) u = 1.0 - u;
  v = 1.0 - v;
  const double dx = u * g.width - g.centerX, dy = v * g.height - g.centerY;
  const double rho = std::sqrt(dx * dx + dy * dy) / g.outerRadius;
  const double q = static_cast<double>(g.innerRadius) / g.outerRadius;
  // 0 at the inner edge and 1 at the outer, or the reverse for code 12. With radii 128 and 496, a
  // distance of 312 gives 184 / 368 = 0.5.
  double share = g.verticalCode == 12 ? (1.0 - rho) / (1.0 - q) : (rho - q) / (1.0 - q);
  if (share < -kEdgeBleed || share > 1.0 + kEdgeBleed) return false;
  // Points in the narrow bleed band take the edge's own elevation.
  share = std::clamp(share, 0.0, 1.0);
  // Runs from -pi to pi; reversed it can reach 3 pi, which Prepare wraps.
  const double a = std::atan2(dy, dx);
  *azimuth = g.horizontalCode == 11 ? 2.0 * kPi - a : a;
  *elevation = minAngle_ + InverseCurve(share) * (maxAngle_ - minAngle_);
  return true;
}

void RingProjection::Project(const uint8_t* panorama, uint8_t* ring, int32_t ringPitch) const {
  if (samples_.empty()) return;
  const int32_t w = geometry_.width;
  // Samples outside the ring take the body's colour.
  const uint32_t body[3] = {kRingBodyColour & 0xFF, (kRingBodyColour >> 8) & 0xFF,
                            (kRingBodyColour >> 16) & 0xFF};
  for (int32_t y = 0; y < geometry_.height; ++y) {
    uint8_t* out = ring + static_cast<ptrdiff_t>(y) * ringPitch;
    const ptrdiff_t* s = samples_.data() + static_cast<size_t>(y) * w * kSamples;
    for (int32_t x = 0; x < w; ++x, out += 4, s += kSamples) {
      uint32_t sum[3] = {0, 0, 0};
      int32_t n = 0;
      for (int32_t k = 0; k < kSamples; ++k) {
        if (s[k] < 0) continue;
        const uint8_t* p = panorama + s[k];
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        ++n;
      }
      // Missing samples count as body colour, which softens the ring's edge, and half the divisor
      // is added to round. One sample of 200 over a body value of 16 gives (200 + 48 + 2) / 4 =
      // 62.
      for (int32_t c = 0; c < 3; ++c)
        out[c] =
            static_cast<uint8_t>((sum[c] + body[c] * (kSamples - n) + kSamples / 2) / kSamples);
      out[3] = 0xFF;
    }
  }
}

}  // namespace kv::demo
