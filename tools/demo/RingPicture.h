// The ring demo's picture: the demo panorama as a circular picture, the way
// a lens that sees the whole turn around and a band of elevation lays it on
// the sensor. Azimuth runs around the centre; elevation runs outwards from
// the inner to the outer edge of the ring, the radius given by the lens
// curve (normalised elevation -> normalised radius).
//
// The picture is made backwards from the player's own mapping: for each
// point of the ring, the direction the player's sphere shows there (the
// scene's circle, the lens's range and curve, the orientation codes, the
// player's flipped rows and, with horizontal code 10, its mirrored columns),
// then the panorama's pixel in that direction (as a full-sphere rectangular
// scene with the range -90..90 shows it). Played with the same lens, the
// ring therefore turns back into the panorama's view.
//
//   RingProjection projection;
//   if (!projection.Prepare(RingGeometryFor(1024, 1024), DemoRingLens(), 2048, 1024)) ...
//   projection.Project(panorama, ring, 1024 * 4);
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv::demo {

// The lens: its elevation range in degrees and its curve's points (at least
// five, x strictly rising from 0 to 1).
struct RingLens {
  double minAngle = 0.0;                         // at the inner edge (vertical code 13)
  double maxAngle = 0.0;                         // at the outer edge
  std::vector<std::pair<double, double>> curve;  // (t, g), each in [0, 1]
};
// The demo's lens: -60..+60 degrees, the radius growing faster towards the
// top, so the horizon lies inside the ring's middle.
RingLens DemoRingLens();

// The circle in the picture, in pixels, and the orientation codes.
struct RingGeometry {
  int32_t width = 0, height = 0;
  int32_t centerX = 0, centerY = 0;
  int32_t innerRadius = 0, outerRadius = 0;
  int32_t horizontalCode = 10;  // 11 reverses the azimuth
  int32_t verticalCode = 13;    // 12 puts the lens's minimum at the outer edge
};
// The ring centred in a width x height picture, filling it but for a margin.
RingGeometry RingGeometryFor(int32_t width, int32_t height);

// The colour of the picture outside the ring (0xRRGGBB).
inline constexpr uint32_t kRingBodyColour = 0x0C0E10;

class RingProjection {
 public:
  // Builds the map from ring pixels to panorama pixels. False when the
  // geometry is unusable or the curve does not rise steadily from 0 to 1
  // (a ring that could not be turned back).
  bool Prepare(const RingGeometry& geometry, const RingLens& lens, int32_t panoramaWidth,
               int32_t panoramaHeight);
  // Fills the ring picture (B, G, R, A; the geometry's size) from a
  // panorama picture of the prepared size, its rows packed (width x 4 bytes
  // apart). Nothing before Prepare succeeded.
  void Project(const uint8_t* panorama, uint8_t* ring, int32_t ringPitch) const;
  // The direction the player shows at picture point (x, y) (pixels, not
  // rounded): azimuth and elevation of its sphere in radians. False outside
  // the ring.
  bool DirectionAt(double x, double y, double* azimuth, double* elevation) const;

 private:
  static constexpr int32_t kSamples = 4;  // 2 x 2 per ring pixel
  // The normalised elevation whose curve value is g (g in [0, 1]).
  double InverseCurve(double g) const;

  RingGeometry geometry_;
  double minAngle_ = 0.0, maxAngle_ = 0.0;
  std::vector<float> curveTable_;  // curve values at evenly spaced elevations
  // Per ring pixel kSamples byte offsets of panorama pixels; -1 outside.
  std::vector<ptrdiff_t> samples_;
};

}  // namespace kv::demo
