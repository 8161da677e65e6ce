// The demo: a generated equirectangular test video (a labelled grid, the
// compass points on the horizon, markers that circle below the horizon, a
// running seconds counter, a short beep each second) and a package with one
// full-sphere scene naming it, written into one folder. A tools library:
// `kestrava-demo` and the tests link it, the player never does.
//
//   DemoOptions options;            // 1920 x 960, 20 s, 25 fps
//   options.seconds = 3;
//   std::string error;
//   if (!WriteDemo("build/demo", options, &error)) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv::demo {

inline constexpr const char* kVideoFile = "demo.mp4";
inline constexpr const char* kPackageFile = "imedia.zip";

// The colour patch on the horizon at each compass point (0xRRGGBB), in the
// order N, E, S, W (bearings 0, 90, 180, 270). A growing pan turns the view
// to the left, so the view shows them at pan 0, 270, 180 and 90.
inline constexpr uint32_t kCompassColours[4] = {0xD82828, 0x28C040, 0x2860E0, 0xE0C020};
inline constexpr double kPatchHalfAngle = 9.0;  // degrees each way from the point's centre
// The markers: four dots a quarter turn apart at this tilt, one turn in
// kMarkerPeriod seconds (bearing growing with time).
inline constexpr uint32_t kMarkerColour = 0xFF7A00;
inline constexpr double kMarkerTilt = -20.0;
inline constexpr double kMarkerPeriod = 12.0;

struct DemoOptions {
  int32_t width = 1920;   // 2:1 expected (a full sphere)
  int32_t height = 960;
  int32_t fps = 25;
  double seconds = 20.0;
  // Called after each encoded frame with the share done in [0, 1].
  std::function<void(double done)> progress;
};

// The picture column of a compass bearing (the view at pan -bearing looks at
// it) and the row of a tilt, in degrees.
int32_t ColumnForPan(double pan, int32_t width);
int32_t RowForTilt(double tilt, int32_t height);

// Writes kVideoFile and kPackageFile into `folder` (made when missing).
// False with a reason in *error when a part cannot be made or written.
bool WriteDemo(const std::string& folder, const DemoOptions& options, std::string* error);

}  // namespace kv::demo
