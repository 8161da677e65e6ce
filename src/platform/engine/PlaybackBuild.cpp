// Building a playback graph (opening the file, the decoders, the surfaces
// and the audio output) and taking it down.
#include <algorithm>
#include <cstring>

#include "platform/engine/FrameConverter.h"
#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/imagefile/Texture.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace kv {
namespace {

// FFmpeg's own words for an error code.
std::string FfmpegReason(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(err, text, sizeof text) < 0) return "error " + std::to_string(err);
  return text;
}

// The decoder's choice of output format when a GPU device is attached: the
// GPU's frames when the stream is one it decodes, else the first format
// decoded in software (the stream then decodes on the CPU as without a device).
AVPixelFormat PickDecodeFormat(AVCodecContext*, const AVPixelFormat* offered) {
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_VAAPI) return *f;
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
    if (d != nullptr && (d->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0) return *f;
  }
  return AV_PIX_FMT_NONE;
}

// Attaches a VA-API device to the decoder when the codec can decode on one
// and a device opens; false (the decoder untouched: software) otherwise.
bool AttachGpuDecoder(AVCodecContext* ctx, const AVCodec* codec) {
  bool supported = false;
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* hw = avcodec_get_hw_config(codec, i);
    if (hw == nullptr) break;
    if (hw->device_type == AV_HWDEVICE_TYPE_VAAPI &&
        (hw->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0)
      supported = true;
  }
  if (!supported) return false;
  AVBufferRef* device = nullptr;
  if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0)
    return false;
  ctx->hw_device_ctx = device;  // the decoder owns the reference
  ctx->get_format = PickDecodeFormat;
  return true;
}

}  // namespace

EngineResult PlaybackGraph::Impl::Open(const std::string& path) {
  openError.clear();
  if (!OpenContainer(path)) return OpenFailed("the video cannot be shown");
  const int bestVideo = OpenVideoStream();
  OpenAudioStream();
  if (videoIndex < 0 && audioIndex < 0) {
    return OpenFailed(bestVideo >= 0
                          ? "no decoder for its video stream, or a picture size out of range"
                          : "no video or audio stream");
  }
  ReadContainerTimes();
  if (videoIndex >= 0 && !NegotiateSurfaces())
    return OpenFailed("no surfaces for its video format");
  OpenAudioOutput();
  DescribeGrabbedFormat();
  StartThreads();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::Impl::OpenFailed(const char* why) {
  videoCodec.reset();
  audioCodec.reset();
  format.reset();
  videoIndex = audioIndex = -1;
  if (openError.empty()) openError = why;
  return EngineResult::Failed;
}

bool PlaybackGraph::Impl::OpenContainer(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (const int err = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr); err < 0) {
    openError = FfmpegReason(err);
    return false;
  }
  format.reset(fmt);
  if (const int err = avformat_find_stream_info(format.get(), nullptr); err < 0) {
    openError = FfmpegReason(err);
    return false;
  }
  return true;
}

int PlaybackGraph::Impl::OpenVideoStream() {
  const int vi = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) return vi;
  AVStream* st = format->streams[vi];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  const int64_t w = st->codecpar->width, h = st->codecpar->height;
  const bool sane = codec && w > 0 && h > 0 && w <= Texture::kMaxSide && h <= Texture::kMaxSide &&
                    w * h <= kMaxPixels;
  if (!sane) return vi;
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return vi;
  ctx->thread_count = std::clamp(config.decodeThreads, 0, 64);
  ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  ctx->pkt_timebase = st->time_base;
  if (config.hardwareDecode) AttachGpuDecoder(ctx.get(), codec);
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return vi;
  videoCodec = std::move(ctx);
  videoIndex = vi;
  videoWidth = static_cast<int32_t>(w);
  videoHeight = static_cast<int32_t>(h);
  AVRational rate = av_guess_frame_rate(format.get(), st, nullptr);
  frameDuration = (rate.num > 0 && rate.den > 0)
                      ? av_rescale(kMediaTimePerSecond, rate.den, rate.num)
                      : kMediaTimePerSecond / 25;
  videoInfo.codec = codec->name != nullptr ? codec->name : "";
  videoInfo.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  videoInfo.width = videoWidth;
  videoInfo.height = videoHeight;
  return vi;
}

void PlaybackGraph::Impl::OpenAudioStream() {
  const int ai = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  if (ai < 0) return;
  AVStream* st = format->streams[ai];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return;
  ctx->pkt_timebase = st->time_base;
  if (avcodec_open2(ctx.get(), codec, nullptr) >= 0 && ctx->sample_rate > 0 &&
      ctx->ch_layout.nb_channels > 0) {
    audioCodec = std::move(ctx);
    audioIndex = ai;
  }
}

// The file's start time and duration, and whether its input needs rewinding
// on a seek.
void PlaybackGraph::Impl::ReadContainerTimes() {
  rewindInputOnSeek = format->iformat != nullptr && format->iformat->name != nullptr &&
                      std::strcmp(format->iformat->name, "image2") == 0 && format->pb != nullptr;
  startOffset = format->start_time != AV_NOPTS_VALUE
                    ? ToMediaTime(format->start_time, AVRational{1, AV_TIME_BASE})
                    : 0;
  duration = format->duration != AV_NOPTS_VALUE && format->duration > 0
                 ? ToMediaTime(format->duration, AVRational{1, AV_TIME_BASE})
                 : 0;
}

bool PlaybackGraph::Impl::NegotiateSurfaces() {
  uintptr_t userId = 0;
  EngineRef<SurfaceAllocator> allocator = renderer->Allocator(&userId);
  if (!allocator) return false;
  const AVCodecParameters* par = format->streams[videoIndex]->codecpar;
  const bool planar = autoFormat && FrameConverter::CopiesAsPlanes(par->format, par->color_range);
  auto negotiate = [&](uint32_t wanted, int32_t* count) {
    AllocationInfo info;
    info.width = videoWidth;
    info.height = videoHeight;
    info.format = wanted;
    info.minBuffers = SurfacesWanted();
    *count = info.minBuffers;
    if (Succeeded(allocator->InitializeDevice(userId, &info, count)) && *count >= 2) return true;
    if (*count >= 0) allocator->TerminateDevice(userId);
    return false;
  };
  int32_t count = 0;
  // A planar request the allocator refuses falls back to texels.
  if (!(planar && negotiate(surface_format::I420, &count)) &&
      !negotiate(config.surfaceFormat, &count))
    return false;
  renderer->SetNegotiated();
  VideoSurface* first = nullptr;
  if (!Succeeded(allocator->GetSurface(userId, 0, 0, &first)) || first == nullptr) return false;
  surfaceWidth = first->Width();
  surfaceHeight = first->Height();
  surfaceFormat = first->Format();
  first->Release();
  if (ConversionFormat(surfaceFormat) == AV_PIX_FMT_NONE) return false;
  surfaceBusy.assign(static_cast<size_t>(count), false);
  return true;
}

// A device of its own; without one the audio stream is ignored.
void PlaybackGraph::Impl::OpenAudioOutput() {
  if (audioIndex >= 0 && !config.unpaced && !config.noAudio &&
      audioOut.Open(audioCodec->sample_rate, &Impl::FillAudioThunk, this)) {
    audioRate = audioOut.Rate();
    decodeAudio = true;
  }
}

// The format the sample grabber is told of: the video's, else the audio's.
void PlaybackGraph::Impl::DescribeGrabbedFormat() {
  if (videoIndex >= 0) {
    grabbed.kind = StreamKind::Video;
    grabbed.width = videoWidth;
    grabbed.height = videoHeight;
    // Planar frames are drawn as 32-bit RGB: that is the picture's depth.
    grabbed.bitsPerPixel =
        surfaceFormat == surface_format::I420 ? 32 : SurfaceBytesPerPixel(surfaceFormat) * 8;
  } else {
    grabbed.kind = StreamKind::Audio;
    grabbed.sampleRate = audioCodec->sample_rate;
    grabbed.channels = audioCodec->ch_layout.nb_channels;
  }
}

void PlaybackGraph::Impl::StartThreads() {
  rendered = true;
  demuxThread = std::thread([this] { DemuxLoop(); });
  if (videoIndex >= 0) videoThread = std::thread([this] { VideoLoop(); });
  if (decodeAudio) audioThread = std::thread([this] { AudioLoop(); });
  presentThread = std::thread([this] { PresentLoop(); });
}

void PlaybackGraph::Impl::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mu);
    abort = true;
  }
  cv.notify_all();
  audioOut.Close();  // waits for a running fill
  for (std::thread* t : {&demuxThread, &videoThread, &audioThread, &presentThread})
    if (t->joinable()) t->join();
  {
    std::lock_guard<std::mutex> lock(mu);
    FlushLocked();
  }
  bool wasPresenting = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    wasPresenting = presenting;
    presenting = false;
  }
  if (wasPresenting) {
    uintptr_t userId = 0;
    renderer->Allocator(&userId);
    if (auto presenter = renderer->Presenter()) presenter->StopPresenting(userId);
  }
  renderer->Disconnect();
  {
    std::lock_guard<std::mutex> lock(grabberMu);
    grabberCallback = nullptr;
  }
  videoCodec.reset();
  audioCodec.reset();
  format.reset();
}

}  // namespace kv
