#include "platform/media/VideoProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace kv {

bool ProbeVideo(const std::string& path, VideoProbe* probe, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  auto reason = [](int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return std::string(text);
  };
  AVFormatContext* format = nullptr;
  if (const int err = avformat_open_input(&format, path.c_str(), nullptr, nullptr); err < 0)
    return fail(reason(err));
  bool found = false;
  if (const int err = avformat_find_stream_info(format, nullptr); err < 0) {
    avformat_close_input(&format);
    return fail(reason(err));
  }
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    const AVCodecParameters* par = format->streams[index]->codecpar;
    if (par->width > 0 && par->height > 0) {
      if (probe != nullptr) *probe = {par->width, par->height};
      found = true;
    }
  }
  avformat_close_input(&format);
  return found || fail("no video stream");
}

}  // namespace kv
