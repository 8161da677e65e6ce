// PlayerOptions: what the player's command line asks for.
//
//   kestrava [PATH] [OPTIONS]
//
// PATH: a package file under any name, a folder holding imedia.zip, or a
// video file; none: imedia.zip in the current folder. Options:
//   --help, --version
//   --loop             the video starts again at its end
//   --start SECONDS    start there (a number, 0 or more)
//   --view PAN,TILT,FOV  the first view, in degrees (FOV: the normal mode's)
//   --view-mode normal|little-planet|fisheye  the first view mode (V changes it)
//   --mute             the sound starts muted (M turns it on)
//   --fullscreen       the window starts full screen (F or Escape ends it)
//   --projection auto|equirect|cubemap|ring|flat|eac|dual-fisheye[:FOV]|fisheye[:FOV]
//                      how a video file lies on the sphere (auto: as the
//                      file says, else by the picture's shape)
//
//   PlayerOptions options;
//   std::string error;
//   switch (ParsePlayerArguments(argc, argv, options, &error)) { ... }
#pragma once

#include <optional>
#include <string>

#include "app/VideoScene.h"
#include "media/ViewMode.h"

namespace kv {

struct PlayerView {
  double pan = 0, tilt = 0, fov = 0;
};

struct PlayerOptions {
  std::string path;  // empty: imedia.zip in the current folder
  bool loop = false;
  bool mute = false;
  bool fullScreen = false;
  std::optional<double> startSeconds;
  std::optional<PlayerView> view;
  ViewMode viewMode = ViewMode::Normal;
  ProjectionChoice projection = ProjectionChoice::Auto;  // of a video file opened on its own
  double lensFov = 0.0;  // a fisheye projection's field of view (0: its default)
};

enum class ParseOutcome { Play, Help, Version, Usage };

// Reads argv[1..argc-1]. Usage: *error says what was wrong (an unknown
// option, a missing or bad value, a second path).
ParseOutcome ParsePlayerArguments(int argc, const char* const* argv, PlayerOptions& options,
                                  std::string* error);

// The text --help prints (and that a usage error prints after its reason).
const char* PlayerUsage();

}  // namespace kv
