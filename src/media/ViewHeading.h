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

// Both in [0, 360).
inline double PanFromHeading(double heading) {
  double pan = std::fmod(-heading, 360.0);
  if (pan < 0.0) pan += 360.0;
  return pan == 0.0 ? 0.0 : pan;  // never a negative zero
}
inline double HeadingFromPan(double pan) { return PanFromHeading(pan); }

}  // namespace kv
