/*
 * Turns a layout into strip vertices in two stages: first a table of elevation and lens radius per
 * ring, then a lambda that joins a ring's entry with a column's azimuth into a position and
 * texture coordinates. The lens curve is therefore evaluated once per ring, not once per vertex.
 * Unusable layouts are refused before the column count or picture size serves as a divisor.
 */
#include "media/SphereMesh.h"

#include <cmath>

#include "media/CLens.h"
#include "media/CSpline.h"

namespace kv {

namespace {
constexpr double kTwoPi = 6.2831854;  // as the reversed azimuth uses it
constexpr uint32_t kWhite = 0xFFFFFFFF;
}  // namespace

int32_t SphereMeshColumns(double resolution) {
  if (!(resolution >= 2.0 && resolution <= SphereMeshLayout::kMaxResolution)) return 0;  // NaN too
  // Truncation comes first, then the lowest bit is cleared: 5.9 becomes 5, then 4. An even count
  // makes rings = n / 2 exact.
  return static_cast<int32_t>(resolution) & ~1;
}

int32_t SphereMeshVertexCount(double resolution) {
  const int32_t n = SphereMeshColumns(resolution);
  // n / 2 bands, n + 1 columns, 2 vertices each: for 4 columns, 2 * 5 * 2 = 20.
  return n * (n + 1);
}

bool BuildSphereMesh(const SphereMeshLayout& layout, const CSpline* curve,
                     std::vector<Vertex>& out) {
  out.clear();
  const bool circular = layout.kind == SphereMeshLayout::kCircular;
  if (!circular && layout.kind != SphereMeshLayout::kRectangular) return false;
  const int32_t n = SphereMeshColumns(layout.resolution);
  if (n == 0) return false;
  if (circular && (layout.width <= 0 || layout.height <= 0 || layout.outerRadius <= 0))
    return false;
  if (curve && !curve->IsValid()) curve = nullptr;

  const int32_t rings = n / 2;
  const double w = layout.width, h = layout.height;
  // A rectangular layout may leave outerRadius at 0; the division is done in double, so it cannot
  // trap, and rho is read only for circular pictures.
  const double q = static_cast<double>(layout.innerRadius) / layout.outerRadius;

  // Per ring: elevation and (circular pictures) normalised radius.
  std::vector<double> elevation(static_cast<size_t>(rings) + 1),
      rho(static_cast<size_t>(rings) + 1);
  for (int32_t i = 0; i <= rings; ++i) {
    const double t = static_cast<double>(i) / rings;
    elevation[static_cast<size_t>(i)] = layout.el0 + i * (layout.el1 - layout.el0) / rings;
    const double g = curve ? curve->Evaluate(static_cast<float>(t)) : t;
    rho[static_cast<size_t>(i)] = CLens::RadiusFromCurveValue(g, q, layout.verticalCode);
  }

  auto vertex = [&](int32_t i, int32_t j) {
    const double el = elevation[static_cast<size_t>(i)];
    const double az = layout.az0 + j * (layout.az1 - layout.az0) / n;
    Vertex v;
    v.x = static_cast<float>(layout.radius * std::cos(el) * std::cos(az));
    v.y = static_cast<float>(layout.radius * std::sin(el));
    v.z = static_cast<float>(layout.radius * std::cos(el) * std::sin(az));
    v.diffuse = kWhite;
    double u, tv;
    if (circular) {
      // Subtracting from a full turn keeps the cosine and negates the sine, which mirrors the ring
      // vertically.
      const double a = layout.horizontalCode == 11 ? kTwoPi - az : az;
      const double r = rho[static_cast<size_t>(i)];
      u = layout.centerX / w + r * std::cos(a) * layout.outerRadius / w;
      tv = layout.centerY / h + r * std::sin(a) * layout.outerRadius / h;
    } else {
      u = static_cast<double>(j) / n;
      tv = static_cast<double>(i) / rings;
    }
    if (layout.flipV == 1) tv = 1.0 - tv;
    v.u = static_cast<float>(u);
    v.v = static_cast<float>(tv);
    return v;
  };

  out.reserve(static_cast<size_t>(SphereMeshVertexCount(layout.resolution)));
  for (int32_t i = 0; i < rings; ++i)
    for (int32_t j = 0; j <= n; ++j) {
      out.push_back(vertex(i, j));
      out.push_back(vertex(i + 1, j));
    }
  return true;
}

}  // namespace kv
