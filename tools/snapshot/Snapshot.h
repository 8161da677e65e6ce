// Snapshots: the main window's frame of a package drawn without a display,
// on the headless graphics device, at a chosen view and video time, and
// written as a PNG. The package is read the way the player reads it (its
// skin becomes the main view, the first scene's video opens relative to
// the package's folder) and the frame is the main window's own frame
// (DrawFrame in app/FrameDrawing.h): the skin's background, the panorama in the view
// area, the controls (the position slider at the video time) and overlay.
//
//   snapshot::Options options;           // the skin's own size, the scene's initial view, 0 s
//   options.pan = 90.0;
//   options.at = 1.5;
//   snapshot::Picture picture;
//   snapshot::Report report;
//   if (!snapshot::Render("demo/imedia.zip", options, picture, report)) fail(report.error);
//   snapshot::WritePng(picture, "shot.png", &error);
//
// Render changes the process's working folder while it opens the video and
// puts it back before returning; the process-wide default font is made when
// there is none and let go again afterwards. Main thread; one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/VideoScene.h"
#include "media/ViewMode.h"

namespace kv::snapshot {

struct Options {
  int32_t width = 0;  // 0 x 0: the skin's own size
  int32_t height = 0;
  std::optional<double> pan, tilt, fov;  // degrees; unset: the scene's initial view
  ViewMode viewMode = ViewMode::Normal;  // unset fov: the mode's initial one (normal: the scene's)
  double at = 0.0;                       // seconds into the video
  // How long the frame at `at` may take to reach the view.
  int32_t frameWaitMs = 20000;
  // How a video file (not a package) lies on the sphere.
  ProjectionChoice projection = ProjectionChoice::Auto;
  double lensFov = 0.0;  // a fisheye projection's field of view (0: its default)
};

// B, G, R, A bytes, top row first, every pixel opaque.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
  uint32_t Argb(int32_t x, int32_t y) const;  // 0xAARRGGBB
};

struct Report {
  std::string error;                        // why nothing was drawn
  std::vector<std::string> warnings;        // drawn, but not quite as asked
  bool viewEmpty = false;                   // no video frame in the view (no scene, video missing)
  double pan = 0.0, tilt = 0.0, fov = 0.0;  // the view drawn
  int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;  // the skin's view area
};

// Draws the frame. PACKAGE is the package file or a folder holding
// "imedia.zip", or a video file (a one-scene tour in the program's own skin,
// as the player shows it). False with report.error when the package cannot be found,
// read or loaded, no headless device can be made, --at lies past the
// video's end or its frame does not arrive in time. A scene whose video
// cannot be opened (or a tour without scenes) is no failure: the skin is
// drawn with an empty view, report.viewEmpty is set and a warning says why.
bool Render(const std::string& package, const Options& options, Picture& picture, Report& report);

// False (with *error) when the file cannot be written.
bool WritePng(const Picture& picture, const std::string& path, std::string* error);

// The command line: `kestrava-snapshot PACKAGE OUT.png [--size WxH] [--pan DEG]
// [--tilt DEG] [--fov DEG] [--at SECONDS] [--view-mode MODE] [--projection ...]`.
struct Arguments {
  std::string package;
  std::string output;
  Options options;
  bool help = false;
};
// False with *error for a missing or unknown argument or a bad value.
bool ParseArguments(const std::vector<std::string>& args, Arguments& out, std::string* error);
extern const char* const kUsage;

// Exit codes of the tool.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitFailed = 1;     // nothing written
inline constexpr int kExitUsage = 2;      // bad command line
inline constexpr int kExitViewEmpty = 3;  // written, but the view shows no video

// The whole tool: parse, render, write, report on stderr; an exit code.
int RunTool(const std::vector<std::string>& args);

}  // namespace kv::snapshot
