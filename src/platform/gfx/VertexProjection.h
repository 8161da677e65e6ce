// The projections the vertex stage can make instead of the matrices'
// perspective, for views wider than a perspective can show. The vertex is
// taken to view space (World * View; the Projection matrix is not used),
// its direction from the eye is measured as the angle theta from the view
// axis (+z) and its turn around it, and it lands at the radius
//
//   Stereographic:  r = 2 tan(theta / 2)   (angles kept: a little planet)
//   Equidistant:    r = theta, in radians  (a fisheye lens's picture)
//
// from the middle of the viewport, times the scale upwards and the scale
// divided by the viewport's width / height sideways (clip units: the
// viewport's half height is 1). Directions more than kVertexProjectionReach
// degrees from the axis are clipped away: the point straight behind has no
// place on the screen, and a triangle around it would be smeared across it.
// Every triangle keeps its winding, so culling works as with the matrices.
//
// ProjectDirection is the same formula on the CPU, for whoever must know
// where the device draws a direction (the viewer's tests, the snapshot
// checks). Header and source need no graphics context.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/gfx/Matrix.h"

namespace kv {

enum class VertexProjection : uint32_t {
  Matrices = 0,  // World * View * Projection, as everything is drawn by default
  Stereographic = 1,
  Equidistant = 2,
};

inline constexpr double kVertexProjectionReach = 170.0;  // degrees from the view axis

// The scale that spreads `fovDegrees` (the view's height, top to bottom
// edge through the middle) over the viewport's height; 0 for Matrices or a
// field of view outside 0 .. 360 (exclusive).
double VertexProjectionScale(VertexProjection kind, double fovDegrees);

struct ClipPoint {
  double x = 0.0, y = 0.0;  // -1 .. 1 across the viewport, y up
};

// Where the device draws `direction` (view space: x right, y up, z ahead;
// any length): nullopt for Matrices, a zero direction, or one beyond the
// reach.
std::optional<ClipPoint> ProjectDirection(VertexProjection kind, const Vector3& direction,
                                          double scale, double aspect);

}  // namespace kv
