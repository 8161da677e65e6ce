// VideoScene: the one scene of a tour made in memory for a video file (or a
// still picture) opened on its own, its projection read from the file or
// chosen on the command line.
//
// Without a projection in the file, a 2:1 picture is the whole sphere and
// any other shape keeps its true angles: 360 degrees across, 360 x height /
// width degrees high (at most 180), on the horizon. A stereo pair shows one
// eye (the left), at that eye's shape. The file's pose (yaw, pitch, roll)
// turns the picture on the sphere, so the horizon stays level as the view
// turns and the first view (heading 0, tilt 0) faces straight ahead of the
// world.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/VideoProbe.h"

namespace kv {

class CIScene;

enum class ProjectionChoice {
  Auto,         // what the file declares, else by the picture's shape
  Equirect,     // a whole (or, with bounds in the file, partial) sphere
  Cubemap,      // six faces in the 3 x 2 layout
  Ring,         // a ring picture around its centre (a mirror or fisheye lens)
  Flat,         // an ordinary picture: 90 degrees across, at its true shape
  Eac,          // an equi-angular cubemap (the layout streaming sites use)
  DualFisheye,  // two circular pictures side by side, behind then ahead
  Fisheye,      // one circular picture looking ahead
};

// The field of view of a fisheye lens when the choice names none, degrees.
inline constexpr double kDualFisheyeFov = 190.0;
inline constexpr double kFisheyeFov = 180.0;

// "auto", "equirect", "cubemap", "ring", "flat", "eac", "dual-fisheye[:FOV]",
// "fisheye[:FOV]"; false for any other word, or a field of view that is not
// a number from 180 (a dual fisheye) or 60 (one fisheye) to 360. *lensFov
// (may be null) is the lens's field of view: the one given, else the kind's
// default; 0 for the other kinds.
bool ParseProjectionChoice(const std::string& word, ProjectionChoice* choice,
                           double* lensFov = nullptr);

// A scene (not yet added to a tour) that plays the file at `absolute`.
// `lensFov`: a fisheye choice's field of view (0: the kind's default).
std::unique_ptr<CIScene> MakeVideoScene(const std::string& absolute, const VideoProbe& probe,
                                        ProjectionChoice choice = ProjectionChoice::Auto,
                                        double lensFov = 0.0);

}  // namespace kv
