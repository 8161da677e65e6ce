// The viewing sphere as one triangle strip, with texture coordinates that
// encode where each direction lies in the scene's picture. Plain computation:
// no graphics context is needed to build it.
//
// The sphere has N columns of azimuth (az0..az1) and R = N / 2 rings of
// elevation (el0..el1, radians); the strip runs ring band after ring band,
// each band visiting columns 0..N with the vertex of ring i followed by that
// of ring i + 1. Bands join without extra vertices: the joining triangles
// have no area because azimuths -pi and +pi give the same positions.
//
// Texture coordinates:
//  - rectangular picture: u = j / N, v = i / R (an equirectangular band);
//  - circular picture: the ring between the inner and outer radius, the
//    radius given per ring by the lens curve (see CLens), the angle by the
//    azimuth (reversed for horizontal code 11).
// With flipV, v becomes 1 - v.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/VertexBuffer.h"

namespace kv {

class CSpline;

struct SphereMeshLayout {
  static constexpr int32_t kRectangular = 2;
  static constexpr int32_t kCircular = 3;
  static constexpr int32_t kMaxResolution = 2048;

  int32_t kind = kRectangular;
  double az0 = 0.0, az1 = 0.0;  // azimuth range, radians
  double el0 = 0.0, el1 = 0.0;  // elevation range, radians
  double radius = 32.0;
  double resolution = 128.0;    // N, truncated and rounded down to even
  int32_t horizontalCode = 10;  // 11 reverses the azimuth on a circular picture
  int32_t verticalCode = 13;    // 12 puts el0 at the outer edge
  int32_t flipV = 1;
  // Picture geometry in pixels (circular pictures).
  int32_t width = 0, height = 0;
  int32_t centerX = 0, centerY = 0;
  int32_t innerRadius = 0, outerRadius = 0;
};

// N as the mesh uses it: truncated, rounded down to even; 0 when the
// resolution is not a number in [2, kMaxResolution].
int32_t SphereMeshColumns(double resolution);

// Number of vertices of the strip: N x (N + 1); 0 when N is unusable.
int32_t SphereMeshVertexCount(double resolution);

// Fills `out` with the strip. False (out cleared) for a kind other than 2 or
// 3, an unusable resolution, or a circular picture whose width, height or
// outer radius is not positive. `curve` (may be null; an invalid curve counts
// as none) maps i / R to the normalised ring position; without one it is the
// identity.
bool BuildSphereMesh(const SphereMeshLayout& layout, const CSpline* curve,
                     std::vector<Vertex>& out);

}  // namespace kv
