// A quick look into a video file before it is played: whether FFmpeg can
// open it, the size of its picture, and the projection and stereo layout
// the file declares (the spherical-video and stereo-3D side data that
// cameras and FFmpeg write, and the older XML form), so that a scene can be
// made for it.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/SphericalXml.h"

namespace kv {

struct VideoProbe {
  int32_t width = 0;  // the best video stream's picture
  int32_t height = 0;

  enum class Projection { None, Equirectangular, Cubemap, Other };
  Projection projection = Projection::None;  // None: the file declares none
  // Where the picture lies in a whole equirectangular surface: fractions of
  // that surface cut away at each edge (0 for a whole sphere).
  double boundLeft = 0.0, boundTop = 0.0, boundRight = 0.0, boundBottom = 0.0;
  int32_t cubePadding = 0;  // pixels around each cube face
  // Rotation of the sphere after the picture is mapped onto it, degrees: a
  // positive yaw turns what lies ahead to the right, a positive pitch turns
  // it up, a positive roll tilts it to the right.
  double yaw = 0.0, pitch = 0.0, roll = 0.0;

  enum class Stereo { Mono, TopBottom, SideBySide, Other };
  Stereo stereo = Stereo::Mono;
  bool stereoRightFirst = false;  // the right eye's picture comes first

  // The older XML metadata of an MP4 or QuickTime file, when it has it. What
  // it declares fills the fields above that the newer side data left unset
  // (projection, stereo mode, the cropped area as bounds, the pose).
  std::optional<SphericalXml> xml;
  // The first view the file asks for, degrees: a heading (to the right) and
  // a pitch (up). Unset: straight ahead.
  std::optional<double> viewHeading, viewPitch;
  // What was wrong with the file's metadata and left out ("spherical XML
  // metadata: ..."); the video plays all the same.
  std::vector<std::string> warnings;
};

// False with *error (FFmpeg's reason, or "no video stream") when the file
// cannot be opened or holds no video.
bool ProbeVideo(const std::string& path, VideoProbe* probe, std::string* error);

}  // namespace kv
