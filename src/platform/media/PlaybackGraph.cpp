#include "platform/media/PlaybackGraph.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/Texture.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/HostEventQueue.h"
#include "platform/media/ImagePresenter.h"
#include "platform/media/SampleGrabberCallback.h"
#include "platform/media/SurfaceAllocator.h"
#include "platform/media/VideoSurface.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDefaultSurfaces = 5;
constexpr int64_t kMaxPixels = 8192LL * 4320LL;          // largest frame accepted
constexpr int64_t kMaxQueuedBytes = 64LL * 1024 * 1024;  // packets held by the demuxer
constexpr size_t kVideoPacketsEnough = 48;
constexpr size_t kAudioPacketsEnough = 96;
constexpr MediaTime kAudioBufferTarget = kMediaTimePerSecond / 3;
constexpr MediaTime kClockResync = 80 * kMediaTimePerMs;  // audio resets the clock past this
// The longest the clock waits for the audio device's first samples.
constexpr MediaTime kAudioStartWait = 150 * kMediaTimePerMs;

MediaTime WallNow() {
  return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
             Clock::now().time_since_epoch())
      .count();
}

MediaTime ToMediaTime(int64_t ts, AVRational tb) {
  return av_rescale_q(ts, tb, AVRational{1, static_cast<int>(kMediaTimePerSecond)});
}

// SDL's audio subsystem is shared by every graph of the process.
std::mutex g_sdlAudioMutex;
int g_sdlAudioUsers = 0;

bool AcquireSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdlAudioMutex);
  if (g_sdlAudioUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ++g_sdlAudioUsers;
  return true;
}

void ReleaseSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdlAudioMutex);
  if (g_sdlAudioUsers > 0 && --g_sdlAudioUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

struct PacketEntry {
  AVPacket* packet = nullptr;  // null: end of stream
  int serial = 0;
};

struct PacketQueue {
  std::deque<PacketEntry> entries;
  int64_t bytes = 0;
  void Push(PacketEntry e) {
    if (e.packet) bytes += e.packet->size;
    entries.push_back(e);
  }
  PacketEntry Pop() {
    PacketEntry e = entries.front();
    entries.pop_front();
    if (e.packet) bytes -= e.packet->size;
    return e;
  }
  void Flush() {
    for (auto& e : entries) av_packet_free(&e.packet);
    entries.clear();
    bytes = 0;
  }
};

struct FrameEntry {
  int32_t index = 0;
  EngineRef<VideoSurface> surface;
  MediaTime pts = 0;
  MediaTime duration = 0;
  int serial = 0;
};

struct AudioChunk {
  std::vector<float> samples;  // interleaved stereo
  size_t consumed = 0;         // floats already played
  MediaTime pts = 0;           // time of samples[0]
  int serial = 0;
};

// The video renderer: negotiates surfaces with the allocator and presents
// through it. Its own reference count, so that the allocator's reference on
// it does not keep the graph alive.
class VideoRenderer final : public SurfaceAllocatorNotify {
 public:
  EngineResult QueryInterface(InterfaceId id, void** out) override {
    if (out == nullptr) return EngineResult::NullPointer;
    *out = nullptr;
    if (id != InterfaceId::Object && id != InterfaceId::SurfaceAllocatorNotify)
      return EngineResult::NoInterface;
    AddRef();
    *out = static_cast<SurfaceAllocatorNotify*>(this);
    return EngineResult::Ok;
  }
  uint32_t AddRef() override { return refs_.Add(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Drop();
    if (n == 0) delete this;
    return n;
  }

  EngineResult AdviseSurfaceAllocator(uintptr_t userId, SurfaceAllocator* allocator) override {
    EngineRef<ImagePresenter> presenter;
    if (allocator != nullptr) {
      presenter = QueryRole<ImagePresenter>(allocator, InterfaceId::ImagePresenter);
      if (!presenter) return EngineResult::NoInterface;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (negotiated_) return EngineResult::NotReady;
    allocator_ = EngineRef<SurfaceAllocator>(allocator);
    presenter_ = std::move(presenter);
    userId_ = userId;
    return EngineResult::Ok;
  }
  EngineResult SetDevice(GraphicsDevice* device, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
    return EngineResult::Ok;
  }
  EngineResult AllocateSurfaceHelper(const AllocationInfo* info, int32_t* count,
                                     VideoSurface** surfaces) override {
    if (info == nullptr || count == nullptr || surfaces == nullptr)
      return EngineResult::NullPointer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (device_ == nullptr) return EngineResult::Failed;
    }
    if (*count <= 0 || *count > 64 || info->width <= 0 || info->height <= 0)
      return EngineResult::Failed;
    std::vector<EngineRef<VideoSurface>> made;
    for (int32_t i = 0; i < *count; ++i) {
      EngineRef<VideoSurface> s;
      if (info->flags & kAllocTextureSurface)
        s = VideoSurface::CreateTextureSurface(info->width, info->height, info->format);
      else if (info->flags & kAllocOffscreenSurface)
        s = VideoSurface::CreateOffscreenSurface(info->width, info->height, info->format);
      if (!s) return EngineResult::Failed;
      made.push_back(std::move(s));
    }
    for (int32_t i = 0; i < *count; ++i) surfaces[i] = made[static_cast<size_t>(i)].Detach();
    return EngineResult::Ok;
  }

  // Graph side (the graph's threads). Copies of the references so that no
  // lock is held while the allocator runs.
  EngineRef<SurfaceAllocator> Allocator(uintptr_t* userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (userId) *userId = userId_;
    return allocator_;
  }
  EngineRef<ImagePresenter> Presenter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return presenter_;
  }
  void SetNegotiated() {
    std::lock_guard<std::mutex> lock(mutex_);
    negotiated_ = true;
  }
  // Teardown: the allocator drops its surfaces and is let go.
  void Disconnect() {
    EngineRef<SurfaceAllocator> allocator;
    EngineRef<ImagePresenter> presenter;
    uintptr_t userId = 0;
    bool negotiated = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      allocator = std::move(allocator_);
      presenter = std::move(presenter_);
      userId = userId_;
      negotiated = negotiated_;
      negotiated_ = false;
      device_ = nullptr;
    }
    if (allocator && negotiated) allocator->TerminateDevice(userId);
  }

 private:
  ~VideoRenderer() override = default;
  RefCount refs_;
  std::mutex mutex_;
  // guarded by mutex_
  EngineRef<SurfaceAllocator> allocator_;
  EngineRef<ImagePresenter> presenter_;
  uintptr_t userId_ = 0;
  GraphicsDevice* device_ = nullptr;
  bool negotiated_ = false;
};

AVPixelFormat ConversionFormat(uint32_t surfaceFormat) {
  switch (surfaceFormat) {
    case surface_format::A8R8G8B8:
    case surface_format::X8R8G8B8:
      return AV_PIX_FMT_BGRA;
    case surface_format::A8B8G8R8:
    case surface_format::X8B8G8R8:
      return AV_PIX_FMT_RGBA;
    case surface_format::R8G8B8:
      return AV_PIX_FMT_BGR24;
    case surface_format::YUY2:
      return AV_PIX_FMT_YUYV422;
    case surface_format::I420:
      return AV_PIX_FMT_YUV420P;
    default:
      return AV_PIX_FMT_NONE;
  }
}

}  // namespace

struct PlaybackGraph::Impl {
  explicit Impl(const EngineConfig& c) : config(c) {
    renderer = EngineRef<VideoRenderer>::Adopt(new VideoRenderer());
    if (config.surfaceCount <= 0) config.surfaceCount = kDefaultSurfaces;
    autoFormat = config.surfaceFormat == 0;
    if (config.surfaceFormat == 0) config.surfaceFormat = surface_format::A8R8G8B8;
  }
  ~Impl() { Shutdown(); }

  EngineResult Render(const std::string& path);
  void Shutdown();

  // threads
  void DemuxLoop();
  void VideoLoop();
  void AudioLoop();
  void PresentLoop();
  static void AudioCallback(void* self, Uint8* stream, int len);
  void FillAudio(float* out, int floats);

  // helpers, mu held
  MediaTime ClockLocked() const {
    return clockRunning ? clockBase + (WallNow() - clockAnchor) : clockBase;
  }
  void SetClockLocked(MediaTime t) {
    clockBase = t;
    clockAnchor = WallNow();
  }
  // While sound plays, the clock starts (on Run, after a seek) only when the
  // audio device takes its first samples, so that the first picture and its
  // sound start together; the presentation thread stops waiting after
  // kAudioStartWait.
  void AwaitAudioLocked() {
    if (!decodeAudio || state != EngineState::Running) return;
    clockBase = ClockLocked();
    clockRunning = false;
    clockAwaitsAudio = true;
    awaitSince = WallNow();
  }
  void StartClockLocked(MediaTime t) {
    SetClockLocked(t);
    clockRunning = true;
    clockAwaitsAudio = false;
  }
  bool QueuesFullLocked() const {
    if (videoQ.bytes + audioQ.bytes > kMaxQueuedBytes) return true;
    const bool videoEnough = videoIndex < 0 || videoQ.entries.size() >= kVideoPacketsEnough;
    const bool audioEnough = !decodeAudio || audioQ.entries.size() >= kAudioPacketsEnough;
    return videoEnough && audioEnough;
  }
  int FreeSurfaceLocked() const {
    for (int i = 0; i < static_cast<int>(surfaceBusy.size()); ++i)
      if (!surfaceBusy[static_cast<size_t>(i)] && i != lastPresented) return i;
    return -1;
  }
  void DropFrontFrameLocked() {
    surfaceBusy[static_cast<size_t>(frames.front().index)] = false;
    frames.pop_front();
  }
  void FlushLocked() {
    videoQ.Flush();
    audioQ.Flush();
    while (!frames.empty()) DropFrontFrameLocked();
    audioChunks.clear();
    audioBuffered = 0;
  }
  void PostEvent(EngineEvent code);
  void CallGrabber(const MediaSample& sample);

  // What a decoding thread keeps from one packet to the next.
  struct DecoderRun {
    int serial = -1;          // seek serial of the packets being decoded
    MediaTime nextPts = 0;    // time of a frame that carries none
    MediaTime dropUntil = 0;  // after a seek: output ending before this is dropped
  };
  template <typename Ready>
  bool NextPacket(PacketQueue& queue, AVCodecContext* codec, DecoderRun& run, Ready ready,
                  PacketEntry* entry);
  void EndOfStream(AVCodecContext* codec, const DecoderRun& run, int* doneSerial);

  EngineConfig config;
  bool autoFormat = false;  // the configuration left the surface format to the stream
  EngineRef<VideoRenderer> renderer;

  // fixed after Render
  AVFormatContext* format = nullptr;
  AVCodecContext* videoCodec = nullptr;
  AVCodecContext* audioCodec = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  bool decodeAudio = false;   // an audio device plays the audio stream
  MediaTime startOffset = 0;  // file start time
  MediaTime duration = 0;
  MediaTime frameDuration = 0;  // nominal, from the frame rate
  MediaFormat grabbed;
  int32_t videoWidth = 0, videoHeight = 0;  // frame size of the stream
  int32_t surfaceWidth = 0, surfaceHeight = 0;
  uint32_t surfaceFormat = 0;
  SDL_AudioDeviceID audioDevice = 0;
  int audioRate = 0;
  bool rendered = false;
  std::thread demuxThread, videoThread, audioThread, presentThread;

  // guarded by mu
  mutable std::mutex mu;
  std::condition_variable cv;
  bool abort = false;
  EngineState state = EngineState::Stopped;
  bool presenting = false;  // StartPresenting succeeded for this run
  bool streaming = false;   // data flows once the graph was first paused or run
  int serial = 0;
  bool seekPending = false;
  MediaTime seekTarget = 0;
  MediaTime dropBefore = 0;  // frames of the current serial before this are dropped
  int demuxSerial = 0;
  int eofSerial = -1;  // the demuxer reached the end under this serial
  int videoDoneSerial = -1;
  int audioDoneSerial = -1;
  PacketQueue videoQ, audioQ;
  std::deque<FrameEntry> frames;
  std::vector<bool> surfaceBusy;
  int lastPresented = -1;
  MediaTime lastFrameEnd = 0;
  std::deque<AudioChunk> audioChunks;
  MediaTime audioBuffered = 0;
  MediaTime clockBase = 0;
  MediaTime clockAnchor = 0;
  bool clockRunning = false;
  bool clockAwaitsAudio = false;  // see AwaitAudioLocked
  MediaTime awaitSince = 0;
  bool eosPosted = false;
  bool previewPending = false;
  float volume = 1.0f;
  PlaybackStats stats;

  // guarded by eventMu
  std::mutex eventMu;
  std::condition_variable eventCv;
  std::deque<EngineEvent> events;
  HostEventQueue* notifyQueue = nullptr;
  uint32_t notifyMessage = 0;
  void* notifyParam = nullptr;

  // guarded by grabberMu (held while the callback runs)
  std::mutex grabberMu;
  EngineRef<SampleGrabberCallback> grabberCallback;
  int32_t grabberMode = SampleGrabber::kSampleMode;
};

// ---------------------------------------------------------------- building

EngineResult PlaybackGraph::Impl::Render(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return EngineResult::Failed;
  format = fmt;
  auto fail = [this]() {
    if (videoCodec) avcodec_free_context(&videoCodec);
    if (audioCodec) avcodec_free_context(&audioCodec);
    avformat_close_input(&format);
    videoIndex = audioIndex = -1;
    return EngineResult::Failed;
  };
  if (avformat_find_stream_info(format, nullptr) < 0) return fail();

  const int threads = std::clamp(config.decodeThreads, 0, 64);
  // Video: the best stream whose decoder opens with a sane size.
  int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi >= 0) {
    AVStream* st = format->streams[vi];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    const int64_t w = st->codecpar->width, h = st->codecpar->height;
    if (codec && w > 0 && h > 0 && w <= Texture::kMaxSide && h <= Texture::kMaxSide &&
        w * h <= kMaxPixels) {
      AVCodecContext* ctx = avcodec_alloc_context3(codec);
      if (ctx && avcodec_parameters_to_context(ctx, st->codecpar) >= 0) {
        ctx->thread_count = threads;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        ctx->pkt_timebase = st->time_base;
        if (avcodec_open2(ctx, codec, nullptr) >= 0) {
          videoCodec = ctx;
          videoIndex = vi;
          videoWidth = static_cast<int32_t>(w);
          videoHeight = static_cast<int32_t>(h);
          AVRational rate = av_guess_frame_rate(format, st, nullptr);
          frameDuration = (rate.num > 0 && rate.den > 0)
                              ? av_rescale(kMediaTimePerSecond, rate.den, rate.num)
                              : kMediaTimePerSecond / 25;
        }
      }
      if (!videoCodec) avcodec_free_context(&ctx);
    }
  }
  int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  if (ai >= 0) {
    AVStream* st = format->streams[ai];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx && avcodec_parameters_to_context(ctx, st->codecpar) >= 0) {
      ctx->pkt_timebase = st->time_base;
      if (avcodec_open2(ctx, codec, nullptr) >= 0 && ctx->sample_rate > 0 &&
          ctx->ch_layout.nb_channels > 0) {
        audioCodec = ctx;
        audioIndex = ai;
      }
    }
    if (!audioCodec) avcodec_free_context(&ctx);
  }
  if (videoIndex < 0 && audioIndex < 0) return fail();

  startOffset = format->start_time != AV_NOPTS_VALUE
                    ? ToMediaTime(format->start_time, AVRational{1, AV_TIME_BASE})
                    : 0;
  duration = format->duration != AV_NOPTS_VALUE && format->duration > 0
                 ? ToMediaTime(format->duration, AVRational{1, AV_TIME_BASE})
                 : 0;

  // Surfaces for the video stream.
  if (videoIndex >= 0) {
    uintptr_t userId = 0;
    EngineRef<SurfaceAllocator> allocator = renderer->Allocator(&userId);
    if (!allocator) return fail();
    const AVCodecParameters* par = format->streams[videoIndex]->codecpar;
    const bool planar = autoFormat && FrameConverter::CopiesAsPlanes(par->format, par->color_range);
    auto negotiate = [&](uint32_t surfaceFormat, int32_t* count) {
      AllocationInfo info;
      info.width = videoWidth;
      info.height = videoHeight;
      info.format = surfaceFormat;
      info.minBuffers = config.surfaceCount;
      *count = config.surfaceCount;
      if (Succeeded(allocator->InitializeDevice(userId, &info, count)) && *count >= 2) return true;
      if (*count >= 0) allocator->TerminateDevice(userId);
      return false;
    };
    int32_t count = 0;
    // A planar request the allocator refuses falls back to texels.
    if (!(planar && negotiate(surface_format::I420, &count)) &&
        !negotiate(config.surfaceFormat, &count))
      return fail();
    renderer->SetNegotiated();
    VideoSurface* first = nullptr;
    if (!Succeeded(allocator->GetSurface(userId, 0, 0, &first)) || first == nullptr) return fail();
    surfaceWidth = first->Width();
    surfaceHeight = first->Height();
    surfaceFormat = first->Format();
    first->Release();
    if (ConversionFormat(surfaceFormat) == AV_PIX_FMT_NONE) return fail();
    surfaceBusy.assign(static_cast<size_t>(count), false);
  }

  // Audio output: a device of its own; without one the audio stream is ignored.
  if (audioIndex >= 0 && !config.unpaced && !config.noAudio && AcquireSdlAudio()) {
    SDL_AudioSpec want{};
    want.freq = std::clamp(audioCodec->sample_rate, 8000, 192000);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Impl::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0) {
      ReleaseSdlAudio();
    } else {
      audioRate = have.freq;
      decodeAudio = true;
    }
  }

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

  rendered = true;
  demuxThread = std::thread([this] { DemuxLoop(); });
  if (videoIndex >= 0) videoThread = std::thread([this] { VideoLoop(); });
  if (decodeAudio) audioThread = std::thread([this] { AudioLoop(); });
  presentThread = std::thread([this] { PresentLoop(); });
  return EngineResult::Ok;
}

void PlaybackGraph::Impl::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mu);
    abort = true;
  }
  cv.notify_all();
  if (audioDevice != 0) {
    SDL_CloseAudioDevice(audioDevice);  // waits for a running callback
    audioDevice = 0;
    ReleaseSdlAudio();
  }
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
  if (videoCodec) avcodec_free_context(&videoCodec);
  if (audioCodec) avcodec_free_context(&audioCodec);
  if (format) avformat_close_input(&format);
}

// ---------------------------------------------------------------- threads

void PlaybackGraph::Impl::DemuxLoop() {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return;
  while (true) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [this] {
      return abort ||
             (streaming && (seekPending || (eofSerial != demuxSerial && !QueuesFullLocked())));
    });
    if (abort) break;
    if (seekPending) {
      const MediaTime target = seekTarget;
      const int s = serial;
      seekPending = false;
      lock.unlock();
      const int64_t ts = av_rescale(target + startOffset, AV_TIME_BASE, kMediaTimePerSecond);
      avformat_seek_file(format, -1, INT64_MIN, ts, ts, 0);
      lock.lock();
      demuxSerial = s;
      eofSerial = -1;
      continue;
    }
    lock.unlock();
    const int r = av_read_frame(format, packet);
    lock.lock();
    if (abort) break;
    if (seekPending) {
      av_packet_unref(packet);
      continue;
    }
    if (r < 0) {
      if (r == AVERROR(EAGAIN)) continue;
      if (videoIndex >= 0) videoQ.Push({nullptr, demuxSerial});
      if (decodeAudio) audioQ.Push({nullptr, demuxSerial});
      eofSerial = demuxSerial;
      cv.notify_all();
      continue;
    }
    const bool isVideo = packet->stream_index == videoIndex;
    const bool isAudio = decodeAudio && packet->stream_index == audioIndex;
    if (isVideo || isAudio) {
      AVPacket* copy = av_packet_alloc();
      if (copy) {
        av_packet_move_ref(copy, packet);
        (isVideo ? videoQ : audioQ).Push({copy, demuxSerial});
        cv.notify_all();
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

// Feeds one packet (null drains the decoder) and calls `onFrame` for every
// frame that comes out; `onFrame` unreferences the frame and returns false to
// stop.
// A full decoder refuses input (EAGAIN) until its output is taken; a damaged
// packet is simply skipped. False when `onFrame` stopped.
template <typename OnFrame>
static bool DecodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame,
                         OnFrame&& onFrame) {
  for (int attempt = 0, sent = AVERROR(EAGAIN); sent == AVERROR(EAGAIN) && attempt < 64;
       ++attempt) {
    sent = avcodec_send_packet(codec, packet);
    while (avcodec_receive_frame(codec, frame) >= 0)
      if (!onFrame()) return false;
  }
  return true;
}

// Waits until `ready` (called with mu held) and takes the next packet of the
// current seek serial; packets of an earlier seek are thrown away. The first
// packet after a seek flushes the decoder and restarts `run` at the target.
// False on shutdown.
template <typename Ready>
bool PlaybackGraph::Impl::NextPacket(PacketQueue& queue, AVCodecContext* codec, DecoderRun& run,
                                     Ready ready, PacketEntry* entry) {
  bool flush = false;
  {
    std::unique_lock<std::mutex> lock(mu);
    while (true) {
      cv.wait(lock, [&] { return abort || ready(); });
      if (abort) return false;
      *entry = queue.Pop();
      cv.notify_all();
      if (entry->serial == serial) break;
      av_packet_free(&entry->packet);
    }
    if (entry->serial != run.serial) {
      flush = run.serial != -1;
      run.serial = entry->serial;
      run.nextPts = run.dropUntil = dropBefore;
    }
  }
  if (flush) avcodec_flush_buffers(codec);  // a seek: forget the old position
  return true;
}

// The end of the stream reached the decoder: it is told done for this serial
// unless a seek came in between.
void PlaybackGraph::Impl::EndOfStream(AVCodecContext* codec, const DecoderRun& run,
                                      int* doneSerial) {
  avcodec_flush_buffers(codec);
  std::lock_guard<std::mutex> lock(mu);
  if (serial == run.serial) *doneSerial = run.serial;
  cv.notify_all();
}

void PlaybackGraph::Impl::VideoLoop() {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return;
  const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  FrameConverter converter(config.decodeThreads > 0 ? std::min(config.decodeThreads, cores)
                                                    : cores);
  const AVRational tb = format->streams[videoIndex]->time_base;
  const AVPixelFormat outFormat = ConversionFormat(surfaceFormat);
  const bool planar = surfaceFormat == surface_format::I420;
  const int32_t outW = std::min(videoWidth, surfaceWidth);
  const int32_t outH = std::min(videoHeight, surfaceHeight);
  DecoderRun run;
  uintptr_t userId = 0;
  EngineRef<SurfaceAllocator> allocator = renderer->Allocator(&userId);

  while (true) {
    PacketEntry entry;
    const auto ready = [this] { return !videoQ.entries.empty(); };
    if (!NextPacket(videoQ, videoCodec, run, ready, &entry)) break;
    const bool stale = !DecodePacket(videoCodec, entry.packet, frame, [&] {
      const MediaTime pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                ? ToMediaTime(frame->best_effort_timestamp, tb) - startOffset
                                : run.nextPts;
      MediaTime dur =
          frame->pkt_duration > 0 ? ToMediaTime(frame->pkt_duration, tb) : frameDuration;
      if (dur <= 0) dur = frameDuration;
      run.nextPts = pts + dur;
      if (pts + dur / 2 < run.dropUntil || frame->width <= 0 || frame->height <= 0) {
        av_frame_unref(frame);
        return true;
      }
      // A free surface, unless a seek or shutdown makes this frame stale.
      int index = -1;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return abort || serial != run.serial || FreeSurfaceLocked() >= 0; });
        if (abort || serial != run.serial) {
          av_frame_unref(frame);
          return false;
        }
        index = FreeSurfaceLocked();
        surfaceBusy[static_cast<size_t>(index)] = true;
      }
      VideoSurface* raw = nullptr;
      bool converted = false;
      if (allocator && Succeeded(allocator->GetSurface(userId, index, 0, &raw)) && raw) {
        SurfaceLock sl;
        if (planar && FrameConverter::LendPlanes(frame, raw, outW, outH)) {
          // The surface shows the decoder's own buffers: nothing to copy.
          raw->SetYuvMatrix(frame->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                 : YuvMatrix::Bt601);
          converted = true;
        } else if (raw->Lock(sl)) {
          if (planar && sl.uBits != nullptr && sl.vBits != nullptr) {
            uint8_t* const planes[3] = {sl.bits, sl.uBits, sl.vBits};
            const int32_t pitches[3] = {sl.pitch, sl.uPitch, sl.vPitch};
            converted = converter.ConvertToPlanes(frame, planes, pitches, outW, outH);
            raw->SetYuvMatrix(frame->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                   : YuvMatrix::Bt601);
          } else if (!planar) {
            converted = converter.Convert(frame, sl.bits, sl.pitch, outW, outH, outFormat);
          }
          raw->Unlock();
        }
      }
      EngineRef<VideoSurface> surface = EngineRef<VideoSurface>::Adopt(raw);
      if (converted) {
        MediaSample sample;
        sample.kind = StreamKind::Video;
        sample.startTime = pts;
        sample.endTime = pts + dur;
        sample.width = frame->width;
        sample.height = frame->height;
        CallGrabber(sample);
      }
      av_frame_unref(frame);
      std::lock_guard<std::mutex> lock(mu);
      if (converted && serial == run.serial && !abort) {
        frames.push_back({index, std::move(surface), pts, dur, run.serial});
        ++stats.framesDecoded;
      } else {
        surfaceBusy[static_cast<size_t>(index)] = false;
      }
      cv.notify_all();
      return true;
    });
    const bool endOfStream = entry.packet == nullptr;
    av_packet_free(&entry.packet);
    if (endOfStream && !stale) EndOfStream(videoCodec, run, &videoDoneSerial);
  }
  av_frame_free(&frame);
}

void PlaybackGraph::Impl::AudioLoop() {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return;
  SwrContext* swr = nullptr;
  int swrRate = 0, swrFormat = -1;
  AVChannelLayout swrLayout{};
  const AVRational tb = format->streams[audioIndex]->time_base;
  DecoderRun run;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;

  while (true) {
    PacketEntry entry;
    // Decoding waits while enough sound is buffered, unless the packet is
    // stale and only needs throwing away.
    const auto ready = [this] {
      return !audioQ.entries.empty() &&
             (audioBuffered < kAudioBufferTarget || audioQ.entries.front().serial != serial);
    };
    if (!NextPacket(audioQ, audioCodec, run, ready, &entry)) break;
    DecodePacket(audioCodec, entry.packet, frame, [&] {
      if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
        av_frame_unref(frame);
        return true;
      }
      if (!swr || swrRate != frame->sample_rate || swrFormat != frame->format ||
          av_channel_layout_compare(&swrLayout, &frame->ch_layout) != 0) {
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, audioRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(swr) < 0) {
          swr_free(&swr);
          av_frame_unref(frame);
          return true;
        }
        swrRate = frame->sample_rate;
        swrFormat = frame->format;
        av_channel_layout_copy(&swrLayout, &frame->ch_layout);
      }
      const MediaTime pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                ? ToMediaTime(frame->best_effort_timestamp, tb) - startOffset
                                : run.nextPts;
      const int capacity = swr_get_out_samples(swr, frame->nb_samples);
      AudioChunk chunk;
      chunk.pts = pts;
      chunk.serial = run.serial;
      if (capacity > 0) {
        chunk.samples.resize(static_cast<size_t>(capacity) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
        const int n =
            swr_convert(swr, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        chunk.samples.resize(n > 0 ? static_cast<size_t>(n) * 2 : 0);
      }
      run.nextPts = pts + av_rescale(frame->nb_samples, kMediaTimePerSecond, frame->sample_rate);
      if (grabbed.kind == StreamKind::Audio) {
        MediaSample sample;
        sample.kind = StreamKind::Audio;
        sample.startTime = pts;
        sample.endTime = run.nextPts;
        sample.sampleCount = frame->nb_samples;
        CallGrabber(sample);
      }
      av_frame_unref(frame);
      if (chunk.samples.empty() || run.nextPts <= run.dropUntil) return true;
      std::lock_guard<std::mutex> lock(mu);
      if (serial == run.serial && !abort) {
        audioBuffered += av_rescale(static_cast<int64_t>(chunk.samples.size() / 2),
                                    kMediaTimePerSecond, audioRate);
        audioChunks.push_back(std::move(chunk));
      }
      return true;
    });
    const bool endOfStream = entry.packet == nullptr;
    av_packet_free(&entry.packet);
    if (endOfStream) EndOfStream(audioCodec, run, &audioDoneSerial);
  }
  swr_free(&swr);
  av_channel_layout_uninit(&swrLayout);
  av_frame_free(&frame);
}

void PlaybackGraph::Impl::AudioCallback(void* self, Uint8* stream, int len) {
  static_cast<Impl*>(self)->FillAudio(reinterpret_cast<float*>(stream),
                                      len / static_cast<int>(sizeof(float)));
}

void PlaybackGraph::Impl::FillAudio(float* out, int floats) {
  int written = 0;
  float gain = 1.0f;
  {
    std::lock_guard<std::mutex> lock(mu);
    gain = volume;
    if (state == EngineState::Running && !abort) {
      bool first = true;
      while (written < floats && !audioChunks.empty()) {
        AudioChunk& c = audioChunks.front();
        if (c.serial != serial) {
          audioChunks.pop_front();
          continue;
        }
        if (first) {
          // The samples written now are heard after the buffer already queued.
          const MediaTime heard =
              c.pts +
              av_rescale(static_cast<int64_t>(c.consumed / 2), kMediaTimePerSecond, audioRate) -
              av_rescale(floats / 2, kMediaTimePerSecond, audioRate);
          // The first samples after a start or a seek start the clock.
          // After that the clock is steered toward the audio position: a
          // large gap is closed at once, small ones an eighth at a time so
          // that the jitter of the callback's timing does not reach the video.
          const MediaTime error = heard - ClockLocked();
          if (clockAwaitsAudio)
            StartClockLocked(heard);
          else if (std::llabs(error) > kClockResync)
            SetClockLocked(heard);
          else
            SetClockLocked(ClockLocked() + error / 8);
          first = false;
        }
        const size_t n =
            std::min(static_cast<size_t>(floats - written), c.samples.size() - c.consumed);
        std::memcpy(out + written, c.samples.data() + c.consumed, n * sizeof(float));
        written += static_cast<int>(n);
        c.consumed += n;
        audioBuffered -= av_rescale(static_cast<int64_t>(n / 2), kMediaTimePerSecond, audioRate);
        if (c.consumed >= c.samples.size()) audioChunks.pop_front();
      }
      if (audioBuffered < 0) audioBuffered = 0;
      // No sound left to wait for.
      if (clockAwaitsAudio && audioDoneSerial == serial && audioChunks.empty())
        StartClockLocked(clockBase);
      cv.notify_all();
    }
  }
  for (int i = 0; i < written; ++i) out[i] *= gain;
  std::fill(out + written, out + floats, 0.0f);
  // The buffer already queued plays first (the same assumption the clock makes).
  if (config.audioTap)
    config.audioTap(out, floats / 2, audioRate,
                    WallNow() + av_rescale(floats / 2, kMediaTimePerSecond, audioRate));
}

void PlaybackGraph::Impl::PresentLoop() {
  uintptr_t userId = 0;
  renderer->Allocator(&userId);
  EngineRef<ImagePresenter> presenter = renderer->Presenter();
  std::unique_lock<std::mutex> lock(mu);
  while (!abort) {
    while (!frames.empty() && frames.front().serial != serial) DropFrontFrameLocked();
    bool show = false;
    if (state == EngineState::Running) {
      if (clockAwaitsAudio) {
        const MediaTime left = awaitSince + kAudioStartWait - WallNow();
        if (left > 0) {
          cv.wait_for(lock, std::chrono::microseconds(left / 10 + 1));
          continue;
        }
        StartClockLocked(clockBase);  // the device is slow to start: go without it
      }
      if (!frames.empty()) {
        const FrameEntry& f = frames.front();
        if (config.unpaced) {
          show = true;
        } else {
          const MediaTime now = ClockLocked();
          if (f.pts > now) {
            const auto wait =
                std::chrono::microseconds(std::min<MediaTime>((f.pts - now) / 10, 50000));
            cv.wait_for(lock, wait);
            continue;
          }
          // Late: skip it when the next frame is due as well.
          if (frames.size() > 1 && frames[1].serial == serial && frames[1].pts <= now) {
            DropFrontFrameLocked();
            ++stats.framesDropped;
            cv.notify_all();
            continue;
          }
          show = true;
        }
      } else {
        const bool videoDone = videoIndex < 0 || videoDoneSerial == serial;
        const bool audioDone = !decodeAudio || (audioDoneSerial == serial && audioChunks.empty());
        const bool timeDone =
            config.unpaced || videoIndex >= 0 || decodeAudio || ClockLocked() >= duration;
        const bool shownLongEnough =
            config.unpaced || videoIndex < 0 || ClockLocked() >= lastFrameEnd;
        if (!eosPosted && videoDone && audioDone && timeDone && shownLongEnough) {
          eosPosted = true;
          lock.unlock();
          PostEvent(EngineEvent::Complete);
          lock.lock();
          continue;
        }
        cv.wait_for(lock, std::chrono::milliseconds(eosPosted ? 200 : 5));
        continue;
      }
    } else if (state == EngineState::Paused && previewPending && !frames.empty()) {
      previewPending = false;
      show = true;
    }
    if (!show) {
      cv.wait(lock);
      continue;
    }
    FrameEntry f = std::move(frames.front());
    frames.pop_front();
    lastFrameEnd = f.pts + f.duration;
    // The shown surface stays out of use until the next one replaces it (the
    // drawing side may still read it); the one shown before is free again.
    lastPresented = f.index;
    surfaceBusy[static_cast<size_t>(f.index)] = false;
    const MediaTime offset = WallNow() - f.pts;
    const MediaTime lateness = ClockLocked() - f.pts;
    if (stats.framesPresented == 0) {
      stats.minOffset = stats.maxOffset = offset;
      stats.minLateness = stats.maxLateness = lateness;
    } else {
      stats.minOffset = std::min(stats.minOffset, offset);
      stats.maxOffset = std::max(stats.maxOffset, offset);
      stats.minLateness = std::min(stats.minLateness, lateness);
      stats.maxLateness = std::max(stats.maxLateness, lateness);
    }
    ++stats.framesPresented;
    cv.notify_all();
    lock.unlock();
    PresentationInfo info;
    info.surface = f.surface.Get();
    info.startTime = f.pts;
    info.endTime = f.pts + f.duration;
    if (presenter) presenter->PresentImage(userId, &info);
    f.surface = nullptr;
    lock.lock();
  }
}

void PlaybackGraph::Impl::PostEvent(EngineEvent code) {
  // Posted under eventMu, so that once SetNotifyTarget(null) returns no
  // notification for the old target can still arrive.
  std::lock_guard<std::mutex> lock(eventMu);
  events.push_back(code);
  if (notifyQueue) notifyQueue->Post(notifyMessage, 0, notifyParam);
  eventCv.notify_all();
}

void PlaybackGraph::Impl::CallGrabber(const MediaSample& sample) {
  std::lock_guard<std::mutex> lock(grabberMu);
  if (!grabberCallback) return;
  const double seconds = static_cast<double>(sample.startTime) / kMediaTimePerSecond;
  if (grabberMode == SampleGrabber::kSampleMode)
    grabberCallback->SampleCB(seconds, &sample);
  else
    grabberCallback->BufferCB(seconds, nullptr, 0);
}

// ---------------------------------------------------------------- graph

PlaybackGraph::PlaybackGraph(const EngineConfig& config) : impl_(std::make_unique<Impl>(config)) {}
PlaybackGraph::~PlaybackGraph() = default;

EngineRef<PlaybackGraph> PlaybackGraph::Create(const EngineConfig& config) {
  return EngineRef<PlaybackGraph>::Adopt(new PlaybackGraph(config));
}

EngineResult PlaybackGraph::QueryInterface(InterfaceId id, void** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  switch (id) {
    case InterfaceId::Object:
      *out = static_cast<MediaControl*>(this);
      break;
    case InterfaceId::MediaControl:
      *out = static_cast<MediaControl*>(this);
      break;
    case InterfaceId::MediaSeeking:
      *out = static_cast<MediaSeeking*>(this);
      break;
    case InterfaceId::MediaEvents:
      *out = static_cast<MediaEvents*>(this);
      break;
    case InterfaceId::AudioControl:
      *out = static_cast<AudioControl*>(this);
      break;
    case InterfaceId::SampleGrabber:
      *out = static_cast<SampleGrabber*>(this);
      break;
    default:
      return EngineResult::NoInterface;
  }
  AddRef();
  return EngineResult::Ok;
}

uint32_t PlaybackGraph::AddRef() { return refs_.Add(); }

uint32_t PlaybackGraph::Release() {
  const uint32_t n = refs_.Drop();
  if (n == 0) delete this;
  return n;
}

EngineRef<SurfaceAllocatorNotify> PlaybackGraph::GetRendererNotify() {
  return EngineRef<SurfaceAllocatorNotify>(impl_->renderer.Get());
}

EngineResult PlaybackGraph::RenderFile(const std::string& path) {
  if (impl_->rendered) return EngineResult::NotReady;
  return impl_->Render(path);
}

EngineResult PlaybackGraph::Run() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    start = m.videoIndex >= 0 && !m.presenting;
  }
  if (start) {
    uintptr_t userId = 0;
    m.renderer->Allocator(&userId);
    auto presenter = m.renderer->Presenter();
    if (!presenter || !Succeeded(presenter->StartPresenting(userId))) return EngineResult::Failed;
  }
  {
    std::lock_guard<std::mutex> lock(m.mu);
    if (start) m.presenting = true;
    m.streaming = true;
    if (m.state != EngineState::Running) {
      m.clockBase = m.ClockLocked();
      m.clockAnchor = WallNow();
      m.clockRunning = true;
      m.state = EngineState::Running;
      m.eosPosted = false;
      m.AwaitAudioLocked();
    }
    m.previewPending = false;
  }
  m.cv.notify_all();
  if (m.audioDevice) SDL_PauseAudioDevice(m.audioDevice, 0);
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::Pause() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  if (m.audioDevice) SDL_PauseAudioDevice(m.audioDevice, 1);
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.clockBase = m.ClockLocked();
    m.clockRunning = false;
    m.clockAwaitsAudio = false;
    m.state = EngineState::Paused;
    m.streaming = true;
  }
  m.cv.notify_all();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::Stop() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  if (m.audioDevice) SDL_PauseAudioDevice(m.audioDevice, 1);
  bool wasPresenting = false;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.clockBase = m.ClockLocked();
    m.clockRunning = false;
    m.clockAwaitsAudio = false;
    m.state = EngineState::Stopped;
    m.previewPending = false;
    wasPresenting = m.presenting;
    m.presenting = false;
  }
  m.cv.notify_all();
  if (wasPresenting) {
    uintptr_t userId = 0;
    m.renderer->Allocator(&userId);
    if (auto presenter = m.renderer->Presenter()) presenter->StopPresenting(userId);
  }
  return EngineResult::Ok;
}

EngineState PlaybackGraph::GetState() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->state;
}

EngineResult PlaybackGraph::GetDuration(MediaTime* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  *out = impl_->duration;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetCurrentPosition(MediaTime* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  std::lock_guard<std::mutex> lock(impl_->mu);
  MediaTime t = std::max<MediaTime>(impl_->ClockLocked(), 0);
  if (impl_->duration > 0) t = std::min(t, impl_->duration);
  *out = t;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetPositions(MediaTime position) {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  position = std::max<MediaTime>(position, 0);
  if (m.duration > 0) position = std::min(position, m.duration);
  {
    std::lock_guard<std::mutex> lock(m.mu);
    ++m.serial;
    m.seekPending = true;
    m.seekTarget = position;
    m.dropBefore = position;
    m.FlushLocked();
    m.SetClockLocked(position);
    m.AwaitAudioLocked();
    m.lastFrameEnd = position;
    m.eosPosted = false;
    m.previewPending = m.state == EngineState::Paused;
  }
  m.cv.notify_all();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetNotifyTarget(HostEventQueue* queue, uint32_t message, void* param) {
  std::lock_guard<std::mutex> lock(impl_->eventMu);
  impl_->notifyQueue = queue;
  impl_->notifyMessage = message;
  impl_->notifyParam = param;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetEvent(EngineEvent* code, intptr_t* param1, intptr_t* param2,
                                     int32_t timeoutMs) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return EngineResult::NullPointer;
  std::unique_lock<std::mutex> lock(impl_->eventMu);
  if (timeoutMs > 0)
    impl_->eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !impl_->events.empty(); });
  if (impl_->events.empty()) return EngineResult::NoMoreEvents;
  *code = impl_->events.front();
  impl_->events.pop_front();
  *param1 = 0;
  *param2 = 0;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::FreeEventParams(EngineEvent, intptr_t, intptr_t) {
  return EngineResult::Ok;  // events carry no owned parameters
}

EngineResult PlaybackGraph::SetVolume(float linear) {
  if (!(linear >= 0.0f && linear <= 1.0f)) return EngineResult::Failed;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->volume = linear;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetVolume(float* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  std::lock_guard<std::mutex> lock(impl_->mu);
  *out = impl_->volume;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetConnectedMediaType(MediaFormat* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  *out = impl_->grabbed;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetCallback(SampleGrabberCallback* callback, int32_t mode) {
  std::lock_guard<std::mutex> lock(impl_->grabberMu);
  impl_->grabberCallback = EngineRef<SampleGrabberCallback>(callback);
  impl_->grabberMode = mode;
  return EngineResult::Ok;
}

bool PlaybackGraph::HasAudioOutput() const { return impl_->decodeAudio; }

PlaybackStats PlaybackGraph::GetStats() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->stats;
}

void PlaybackGraph::ResetStats() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->stats = PlaybackStats{};
}

}  // namespace kv
