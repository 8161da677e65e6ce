// VideoRequests: the application's playback requests, reached by the main
// view's video commands and the position slider. The application object
// installs itself as the current one at start-up and forwards each request
// to the package root (which forwards to its tour and current scene).
//
//   VideoRequests::SetCurrent(&app);           // start-up
//   if (auto* r = VideoRequests::Current()) r->PlayVideo();
//
// Main thread only.
#pragma once

#include <cstdint>

namespace kv {

class VideoRequests {
 public:
  virtual ~VideoRequests() = default;
  virtual bool PlayVideo() = 0;
  virtual bool PauseVideo() = 0;
  virtual bool StopVideo() = 0;
  virtual bool SeekVideo(int32_t milliseconds) = 0;

  static VideoRequests* Current();                 // null when none is installed
  static void SetCurrent(VideoRequests* requests);  // borrowed; null removes it
};

}  // namespace kv
