#include "platform/gfx/VertexProjection.h"

#include <cmath>

namespace kv {

namespace {
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
}  // namespace

double VertexProjectionScale(VertexProjection kind, double fovDegrees) {
  if (!(fovDegrees > 0.0 && fovDegrees < 360.0)) return 0.0;
  const double half = fovDegrees / 2.0 * kRadiansPerDegree;  // the angle at the top edge
  switch (kind) {
    case VertexProjection::Stereographic:
      return 1.0 / (2.0 * std::tan(half / 2.0));
    case VertexProjection::Equidistant:
      return 1.0 / half;
    case VertexProjection::Matrices:
      break;
  }
  return 0.0;
}

std::optional<ClipPoint> ProjectDirection(VertexProjection kind, const Vector3& direction,
                                          double scale, double aspect) {
  const double x = direction.x, y = direction.y, z = direction.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (kind == VertexProjection::Matrices || !(length > 0.0) || !(aspect > 0.0)) return std::nullopt;
  const double side = std::sqrt(x * x + y * y) / length;  // sin theta
  const double ahead = z / length;                        // cos theta
  if (ahead < std::cos(kVertexProjectionReach * kRadiansPerDegree)) return std::nullopt;
  // The radius per unit of sin theta, so that (x, y) / length times it is the point.
  double perSide = 0.0;
  if (kind == VertexProjection::Stereographic)
    perSide = 2.0 / (1.0 + ahead);
  else
    perSide = side > 1e-12 ? std::atan2(side, ahead) / side : 1.0;
  return ClipPoint{x / length * perSide * scale / aspect, y / length * perSide * scale};
}

}  // namespace kv
