// The older spherical-video metadata: an XML document in a `uuid` box
// (ffcc8263-f855-4a93-8814-587a02521fdd) inside the video track's `trak` of
// an MP4 or QuickTime file, as earlier cameras and the first injectors wrote
// it. FFmpeg reads only whether it says "spherical"; this reads the rest:
// the stereo mode, the cropped area of a partial panorama, the initial view
// and the pose.
//
//   SphericalXml xml;
//   std::vector<std::string> warnings;
//   if (ReadSphericalXml("clip.mp4", &xml, &warnings) && xml.spherical) ...
//
// The file is untrusted: every box size is checked against what holds it,
// the walk is bounded in depth and count, a document above kMaxXmlBytes is
// ignored, and the document is read by a linear scan without recursion. A
// malformed box or element is left out with a warning; nothing else fails.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct SphericalXml {
  bool found = false;      // the box was there and its document read
  bool spherical = false;  // <Spherical>true</Spherical>
  std::string projection;  // "equirectangular" (the only one the form names)
  std::string stereoMode;  // "mono", "top-bottom" or "left-right"; empty: not given
  // The cropped area of a partial panorama, pixels; all present and sane or
  // none (hasCrop false).
  bool hasCrop = false;
  int64_t fullWidth = 0, fullHeight = 0;
  int64_t croppedWidth = 0, croppedHeight = 0;
  int64_t croppedLeft = 0, croppedTop = 0;
  // The first view, degrees: heading (to the right), pitch (up), roll.
  std::optional<double> viewHeading, viewPitch, viewRoll;
  // The camera's pose, degrees, as the newer metadata's yaw, pitch, roll.
  std::optional<double> poseHeading, posePitch, poseRoll;
};

inline constexpr size_t kMaxXmlBytes = 64 * 1024;

// Reads the elements of the document. Unknown elements are skipped; a known
// one whose value is not of its type, or that is not closed, is left out
// with a warning.
SphericalXml ParseSphericalXml(std::string_view document, std::vector<std::string>* warnings);

// The document of the first video track's spherical `uuid` box in an MP4 /
// QuickTime box tree held in memory (`data` starts at a top-level box);
// nullopt when there is none (with a warning for a malformed tree or a
// document too large).
std::optional<std::string> FindSphericalXmlBox(const uint8_t* data, size_t size,
                                               std::vector<std::string>* warnings);

// Both for a file: reads its top-level boxes, then its `moov` box (at most
// 64 MiB) into memory. False when the file holds no such box.
bool ReadSphericalXml(const std::string& path, SphericalXml* out,
                      std::vector<std::string>* warnings);

}  // namespace kv
