#include "platform/engine/VideoProbe.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

namespace kv {

namespace {

// A stream's side data of one type, or null.
const uint8_t* StreamSideData(const AVStream* stream, AVPacketSideDataType type, size_t* size) {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  const AVPacketSideData* data = av_packet_side_data_get(
      stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, type);
  if (data == nullptr) return nullptr;
  *size = data->size;
  return data->data;
#else
  for (int i = 0; i < stream->nb_side_data; ++i)
    if (stream->side_data[i].type == type) {
      *size = stream->side_data[i].size;
      return stream->side_data[i].data;
    }
  return nullptr;
#endif
}

void ReadProjection(const AVStream* stream, VideoProbe& probe) {
  size_t size = 0;
  const uint8_t* data = StreamSideData(stream, AV_PKT_DATA_SPHERICAL, &size);
  if (data != nullptr && size >= sizeof(AVSphericalMapping)) {
    AVSphericalMapping map;
    std::memcpy(&map, data, sizeof map);
    auto fraction = [](uint32_t bound) { return bound / 4294967296.0; };  // 0.32 fixed point
    auto degrees = [](int32_t angle) { return angle / 65536.0; };         // 16.16 fixed point
    switch (map.projection) {
      case AV_SPHERICAL_EQUIRECTANGULAR:
        probe.projection = VideoProbe::Projection::Equirectangular;
        break;
      case AV_SPHERICAL_EQUIRECTANGULAR_TILE:
        probe.projection = VideoProbe::Projection::Equirectangular;
        probe.boundLeft = fraction(map.bound_left);
        probe.boundTop = fraction(map.bound_top);
        probe.boundRight = fraction(map.bound_right);
        probe.boundBottom = fraction(map.bound_bottom);
        break;
      case AV_SPHERICAL_CUBEMAP:
        probe.projection = VideoProbe::Projection::Cubemap;
        probe.cubePadding = static_cast<int32_t>(std::min<uint32_t>(map.padding, INT32_MAX));
        break;
      default:
        probe.projection = VideoProbe::Projection::Other;
        break;
    }
    probe.yaw = degrees(map.yaw);
    probe.pitch = degrees(map.pitch);
    probe.roll = degrees(map.roll);
  }
  data = StreamSideData(stream, AV_PKT_DATA_STEREO3D, &size);
  if (data != nullptr && size >= sizeof(AVStereo3D)) {
    AVStereo3D stereo;
    std::memcpy(&stereo, data, sizeof stereo);
    switch (stereo.type) {
      case AV_STEREO3D_2D:
        break;
      case AV_STEREO3D_TOPBOTTOM:
        probe.stereo = VideoProbe::Stereo::TopBottom;
        break;
      case AV_STEREO3D_SIDEBYSIDE:
        probe.stereo = VideoProbe::Stereo::SideBySide;
        break;
      default:
        probe.stereo = VideoProbe::Stereo::Other;
        break;
    }
    probe.stereoRightFirst = (stereo.flags & AV_STEREO3D_FLAG_INVERT) != 0;
  }
}

// What the older XML metadata declares, where the side data said nothing.
void UseSphericalXml(const SphericalXml& xml, VideoProbe& probe) {
  probe.xml = xml;
  if (!xml.spherical) return;
  if (probe.projection == VideoProbe::Projection::None)
    probe.projection = VideoProbe::Projection::Equirectangular;
  if (probe.projection != VideoProbe::Projection::Equirectangular) return;
  if (probe.stereo == VideoProbe::Stereo::Mono) {
    if (xml.stereoMode == "top-bottom") probe.stereo = VideoProbe::Stereo::TopBottom;
    if (xml.stereoMode == "left-right") probe.stereo = VideoProbe::Stereo::SideBySide;
  }
  const bool unbounded = probe.boundLeft == 0 && probe.boundTop == 0 && probe.boundRight == 0 &&
                         probe.boundBottom == 0;
  if (xml.hasCrop && unbounded) {
    const double w = static_cast<double>(xml.fullWidth), h = static_cast<double>(xml.fullHeight);
    probe.boundLeft = xml.croppedLeft / w;
    probe.boundRight = (xml.fullWidth - xml.croppedLeft - xml.croppedWidth) / w;
    probe.boundTop = xml.croppedTop / h;
    probe.boundBottom = (xml.fullHeight - xml.croppedTop - xml.croppedHeight) / h;
  }
  if (probe.yaw == 0 && probe.pitch == 0 && probe.roll == 0) {
    probe.yaw = xml.poseHeading.value_or(0.0);
    probe.pitch = xml.posePitch.value_or(0.0);
    probe.roll = xml.poseRoll.value_or(0.0);
  }
  probe.viewHeading = xml.viewHeading;
  probe.viewPitch = xml.viewPitch;
  if (xml.viewRoll && *xml.viewRoll != 0)
    probe.warnings.push_back(
        "spherical XML metadata: the first view's roll is not applied (the view keeps the "
        "horizon level)");
}

}  // namespace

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
  // Most containers name the picture's size in their header; only when one
  // does not are packets read (and decoded) to find it, which for a large
  // video costs as long as the player takes to open it again.
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0 || format->streams[index]->codecpar->width <= 0 ||
      format->streams[index]->codecpar->height <= 0) {
    if (const int err = avformat_find_stream_info(format, nullptr); err < 0) {
      avformat_close_input(&format);
      return fail(reason(err));
    }
    index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  }
  if (index >= 0) {
    const AVCodecParameters* par = format->streams[index]->codecpar;
    if (par->width > 0 && par->height > 0) {
      if (probe != nullptr) {
        *probe = VideoProbe{};
        probe->width = par->width;
        probe->height = par->height;
        ReadProjection(format->streams[index], *probe);
        // The older XML form lives in an MP4 or QuickTime file's video track.
        if (std::strstr(format->iformat->name, "mov") != nullptr) {
          SphericalXml xml;
          if (ReadSphericalXml(path, &xml, &probe->warnings)) UseSphericalXml(xml, *probe);
        }
      }
      found = true;
    }
  }
  avformat_close_input(&format);
  return found || fail("no video stream");
}

}  // namespace kv
