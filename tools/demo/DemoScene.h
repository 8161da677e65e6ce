// The demo: a generated equirectangular test video (a labelled grid, the
// compass points on the horizon, markers that circle below the horizon, a
// running seconds counter, a short beep each second), the pictures of a
// skin drawn by code, and a manifest naming them, written into one folder;
// `kestrava-pack` turns the manifest into the package. The second demo
// shows the same panorama as a circular (ring) picture taken through a lens
// (RingPicture.h). A tools library: `kestrava-demo` and the tests link it,
// the player never does.
//
//   DemoOptions options;            // 1920 x 960 (and 960 x 480 at dusk), 20 s, 25 fps
//   options.seconds = 3;
//   std::string error;
//   if (!WriteDemo("build/demo", options, &error)) ...
//   // then: kestrava-pack build/demo/manifest.json -o build/demo/imedia.zip
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv::demo {

inline constexpr const char* kVideoFile = "demo.mp4";      // the panorama demo's video
inline constexpr const char* kDuskVideoFile = "dusk.mp4";  // its second scene's
inline constexpr const char* kRingVideoFile = "ring.mp4";  // the ring demo's video
inline constexpr const char* kManifestFile = "manifest.json";
inline constexpr const char* kPackageFile = "imedia.zip";
inline constexpr const char* kSkinFolder = "skin";  // the skin's pictures (PNG)

// The sky and the ground of the panorama: by day (the panorama demo's first
// scene and the ring demo) and at dusk (the panorama demo's second scene,
// the same picture in other colours).
struct PanoramaColours {
  uint32_t sky;  // 0xRRGGBB
  uint32_t ground;
};
inline constexpr PanoramaColours kDayColours{0x1E2C3C, 0x2C2820};
inline constexpr PanoramaColours kDuskColours{0x7A3A5C, 0x44281A};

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

enum class DemoKind {
  Panorama,  // an equirectangular picture of the whole sphere
  Ring,      // the same content as a circular picture through a lens
};

struct DemoOptions {
  DemoKind kind = DemoKind::Panorama;
  // The video's size; 0 x 0: 1920 x 960 for a panorama (2:1 expected, a
  // full sphere), 1024 x 1024 for a ring.
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 25;
  double seconds = 20.0;
  // Called after each encoded frame with the share done in [0, 1].
  std::function<void(double done)> progress;
};

// The picture column of a compass bearing (the view at pan -bearing looks at
// it) and the row of a tilt, in degrees.
int32_t ColumnForPan(double pan, int32_t width);
int32_t RowForTilt(double tilt, int32_t height);

// The panorama's pictures in a B, G, R, A canvas of width x height (2:1):
// the still parts (sky, ground, grid, labels, compass points), and the
// moving parts of frame `frame` at `fps` painted over them.
void PaintPanoramaStill(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                        const PanoramaColours& colours = kDayColours);
void PaintPanoramaMoving(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height, int32_t frame,
                         int32_t fps);

// Writes the video (the panorama demo: both scenes' videos, the dusk one at
// half the size), the skin's pictures (kSkinFolder) and kManifestFile into
// `folder` (made when missing). False with a reason in *error when a
// part cannot be made or written.
bool WriteDemo(const std::string& folder, const DemoOptions& options, std::string* error);

}  // namespace kv::demo
