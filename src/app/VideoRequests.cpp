#include "app/VideoRequests.h"

namespace kv {

namespace {
VideoRequests* gCurrent = nullptr;
}

VideoRequests* VideoRequests::Current() { return gCurrent; }
void VideoRequests::SetCurrent(VideoRequests* requests) { gCurrent = requests; }

}  // namespace kv
