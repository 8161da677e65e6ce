// The ways the viewer shows the sphere (CIViewer::SetViewMode):
//   Normal        a perspective view, as through a window (the default)
//   LittlePlanet  a stereographic picture looking straight down: the
//                 ground in the middle, the horizon a circle round it, the
//                 sky outside; the heading spins it
//   Fisheye       an equidistant picture around the view's direction, as a
//                 fisheye lens sees it, wider than a perspective can be
// Every mode keeps a field of view of its own (degrees of the view's
// height, top to bottom edge through the middle); the other modes' ranges
// are their own, the scene's limits hold in the normal mode only.
#pragma once

#include <optional>
#include <string_view>

#include "platform/gfx/VertexProjection.h"

namespace kv {

enum class ViewMode { Normal = 0, LittlePlanet = 1, Fisheye = 2 };
inline constexpr int kViewModeCount = 3;

// The next mode in the order above, after the last the first.
inline ViewMode NextViewMode(ViewMode mode) {
  return static_cast<ViewMode>((static_cast<int>(mode) + 1) % kViewModeCount);
}

// The word the command line takes ("normal", "little-planet", "fisheye").
inline const char* ViewModeWord(ViewMode mode) {
  switch (mode) {
    case ViewMode::LittlePlanet:
      return "little-planet";
    case ViewMode::Fisheye:
      return "fisheye";
    case ViewMode::Normal:
      break;
  }
  return "normal";
}
inline std::optional<ViewMode> ViewModeFromWord(std::string_view word) {
  for (int i = 0; i < kViewModeCount; ++i)
    if (word == ViewModeWord(static_cast<ViewMode>(i))) return static_cast<ViewMode>(i);
  return std::nullopt;
}

// The name shown to the user.
inline const char* ViewModeName(ViewMode mode) {
  switch (mode) {
    case ViewMode::LittlePlanet:
      return "Little planet";
    case ViewMode::Fisheye:
      return "Fisheye";
    case ViewMode::Normal:
      break;
  }
  return "Normal view";
}

// The field of view a mode starts at and its range (the normal mode's range
// is the scene's, these are the viewer's defaults).
struct ViewModeFov {
  double initial, min, max;
};
inline ViewModeFov ViewModeFovOf(ViewMode mode) {
  switch (mode) {
    case ViewMode::LittlePlanet:
      return {200.0, 90.0, 300.0};  // 200: the horizon circle fills 84% of the height
    case ViewMode::Fisheye:
      return {180.0, 60.0, 270.0};
    case ViewMode::Normal:
      break;
  }
  return {70.0, 10.0, 165.0};
}

// What the vertex stage does for a mode.
inline VertexProjection VertexProjectionOf(ViewMode mode) {
  switch (mode) {
    case ViewMode::LittlePlanet:
      return VertexProjection::Stereographic;
    case ViewMode::Fisheye:
      return VertexProjection::Equidistant;
    case ViewMode::Normal:
      break;
  }
  return VertexProjection::Matrices;
}

}  // namespace kv
