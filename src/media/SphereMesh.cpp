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
  if (!(resolution >= 2.0 && resolution <= SphereMeshSpec::kMaxResolution)) return 0;  // NaN too
  return static_cast<int32_t>(resolution) & ~1;
}

int32_t SphereMeshVertexCount(double resolution) {
  const int32_t n = SphereMeshColumns(resolution);
  return n * (n + 1);
}

bool BuildSphereMesh(const SphereMeshSpec& spec, const CSpline* curve, std::vector<Vertex>& out) {
  out.clear();
  const bool circular = spec.kind == SphereMeshSpec::kCircular;
  if (!circular && spec.kind != SphereMeshSpec::kRectangular) return false;
  const int32_t n = SphereMeshColumns(spec.resolution);
  if (n == 0) return false;
  if (circular && (spec.width <= 0 || spec.height <= 0 || spec.outerRadius <= 0)) return false;
  if (curve && !curve->IsValid()) curve = nullptr;

  const int32_t rings = n / 2;
  const double w = spec.width, h = spec.height;
  const double q = static_cast<double>(spec.innerRadius) / spec.outerRadius;

  // Per ring: elevation and (circular pictures) normalised radius.
  std::vector<double> elevation(static_cast<size_t>(rings) + 1), rho(static_cast<size_t>(rings) + 1);
  for (int32_t i = 0; i <= rings; ++i) {
    const double t = static_cast<double>(i) / rings;
    elevation[static_cast<size_t>(i)] = spec.el0 + i * (spec.el1 - spec.el0) / rings;
    const double g = curve ? curve->Evaluate(static_cast<float>(t)) : t;
    rho[static_cast<size_t>(i)] = CLens::RadiusFromCurveValue(g, q, spec.verticalCode);
  }

  auto vertex = [&](int32_t i, int32_t j) {
    const double el = elevation[static_cast<size_t>(i)];
    const double az = spec.az0 + j * (spec.az1 - spec.az0) / n;
    Vertex v;
    v.x = static_cast<float>(spec.radius * std::cos(el) * std::cos(az));
    v.y = static_cast<float>(spec.radius * std::sin(el));
    v.z = static_cast<float>(spec.radius * std::cos(el) * std::sin(az));
    v.diffuse = kWhite;
    double u, tv;
    if (circular) {
      const double a = spec.horizontalCode == 11 ? kTwoPi - az : az;
      const double r = rho[static_cast<size_t>(i)];
      u = spec.centerX / w + r * std::cos(a) * spec.outerRadius / w;
      tv = spec.centerY / h + r * std::sin(a) * spec.outerRadius / h;
    } else {
      u = static_cast<double>(j) / n;
      tv = static_cast<double>(i) / rings;
    }
    if (spec.flipV == 1) tv = 1.0 - tv;
    v.u = static_cast<float>(u);
    v.v = static_cast<float>(tv);
    return v;
  };

  out.reserve(static_cast<size_t>(SphereMeshVertexCount(spec.resolution)));
  for (int32_t i = 0; i < rings; ++i)
    for (int32_t j = 0; j <= n; ++j) {
      out.push_back(vertex(i, j));
      out.push_back(vertex(i + 1, j));
    }
  return true;
}

}  // namespace kv
