// A quick look into a video file before it is played: whether FFmpeg can
// open it and the size of its picture, so that a scene can be made for it.
// Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct VideoProbe {
  int32_t width = 0;  // the best video stream's picture
  int32_t height = 0;
};

// False with *error (FFmpeg's reason, or "no video stream") when the file
// cannot be opened or holds no video.
bool ProbeVideo(const std::string& path, VideoProbe* probe, std::string* error);

}  // namespace kv
