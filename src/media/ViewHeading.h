// The angles a user types and reads, against the viewer's own.
//
// The viewer's pan grows to the left (counterclockwise seen from above) and
// its pan 0 looks along the sphere's +z. People think in headings, as on a
// compass: growing to the right. Every angle shown to or taken from the user
// (the command line's first view, the snapshot tool, the information overlay,
// the line a saved view prints, a manifest's view) is a heading: heading 0 is
// pan 0 (straight ahead of a video or photo opened on its own, the stored
// zero of a package's scene) and heading 90 lies a quarter turn to the right.
// Tilt is the same in both: degrees up.
#pragma once

#include <cmath>

namespace kv {

// Any angle in degrees as one in [0, 360), never a negative zero.
inline double WrapDegrees(double degrees) {
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  return wrapped == 0.0 ? 0.0 : wrapped;
}

// Both in [0, 360).
inline double PanFromHeading(double heading) { return WrapDegrees(-heading); }
inline double HeadingFromPan(double pan) { return PanFromHeading(pan); }

}  // namespace kv
