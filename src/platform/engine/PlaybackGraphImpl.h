// PlaybackGraph::Impl: the state of one playback graph and its threads,
// shared by the files that make up the engine, one concern each:
//   PlaybackGraph.cpp        the public roles (control, seeking, events, ...)
//   PlaybackBuild.cpp        opening a file, negotiating surfaces, shutdown
//   PlaybackDemux.cpp        the demuxer thread and the decoders' packet taking
//   PlaybackVideoDecode.cpp  the video decoder thread
//   PlaybackAudio.cpp        the audio decoder thread and the audio output's fill
//   PlaybackPresent.cpp      the presentation thread, events, the sample grabber
// with PacketQueue.h, PlaybackClock.h, VideoRenderer.h, SdlAudioOutput.h and
// FfmpegHandles.h. Everything under `mu` unless marked otherwise.
// Engine-internal.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/FfmpegHandles.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/engine/PacketQueue.h"
#include "platform/engine/PlaybackClock.h"
#include "platform/engine/PlaybackGraph.h"
#include "platform/engine/SampleGrabberCallback.h"
#include "platform/engine/SdlAudioOutput.h"
#include "platform/engine/VideoRenderer.h"

namespace kv {

class FrameConverter;

// Unless the configuration says, the allocator is asked for surfaces enough
// that the frames waiting behind the one shown cover kFrameQueueTime (3 at
// 30 fps, 5 at 60 fps), within these bounds: deep enough to ride out the
// decoder's uneven pace, and no deeper (a 4K frame is 12 MB, an 8K one 45).
constexpr MediaTime kFrameQueueTime = 60 * kMediaTimePerMs;
constexpr int32_t kFewestSurfaces = 3;
constexpr int32_t kMostSurfaces = 8;
constexpr int64_t kMaxPixels = 8192LL * 4320LL;          // largest frame accepted
constexpr int64_t kMaxQueuedBytes = 64LL * 1024 * 1024;  // packets held by the demuxer
// The demuxer reads a stream ahead until its queue holds more than
// kMinPacketsAhead packets and kReadAheadTime of them (packets that tell no
// duration: the count alone): enough to ride out slow reads, and the key
// frame the decoder jumps to when it falls behind is among them.
constexpr size_t kMinPacketsAhead = 25;
constexpr MediaTime kReadAheadTime = kMediaTimePerSecond;
constexpr MediaTime kAudioBufferTarget = kMediaTimePerSecond / 3;
constexpr MediaTime kClockResync = 80 * kMediaTimePerMs;  // audio resets the clock past this
// The longest the clock waits for the audio device's first samples.
constexpr MediaTime kAudioStartWait = 150 * kMediaTimePerMs;
// The longest starting play waits for the frame queue to fill.
constexpr MediaTime kVideoStartWait = kMediaTimePerSecond;
// Frame intervals the decoder may fall behind the clock before it skips
// non-reference frames.
constexpr int64_t kSkipBehindFrames = 1;
// While the decoder jumps to a key frame, the late frames still coming out
// are dropped, but never so many that the picture stands still this many
// intervals.
constexpr int64_t kLongestStillFrames = 4;
// Still this far behind while skipping, the decoder gives up on the frames
// before the next key frame (once the demuxer has read one): their packets
// are thrown away undecoded. It bounds how far the picture lags the sound
// when decoding cannot keep up.
constexpr MediaTime kKeyFrameJumpBehind = kMediaTimePerSecond / 4;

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

// The FFmpeg pixel format that fills a surface of `surfaceFormat`
// (AV_PIX_FMT_NONE: none).
AVPixelFormat ConversionFormat(uint32_t surfaceFormat);

struct PlaybackGraph::Impl {
  explicit Impl(const EngineConfig& c) : config(c) {
    renderer = EngineRef<VideoRenderer>::Adopt(new VideoRenderer());
    autoFormat = config.surfaceFormat == 0;
    if (config.surfaceFormat == 0) config.surfaceFormat = surface_format::A8R8G8B8;
  }
  ~Impl() { Shutdown(); }

  // Opens the file: its container, decoders, surfaces and audio output, and
  // starts the threads. The steps (PlaybackBuild.cpp):
  EngineResult Open(const std::string& path);
  bool OpenContainer(const std::string& path);  // false with openError
  // The best video stream (its index, -1 or less: none), opened when its
  // decoder opens with a sane size.
  int OpenVideoStream();
  void OpenAudioStream();  // the best audio stream, when its decoder opens
  void ReadContainerTimes();
  bool NegotiateSurfaces();  // for the video stream, with the allocator
  void OpenAudioOutput();    // decodeAudio when an audio device opens
  void DescribeGrabbedFormat();
  void StartThreads();
  // Undoes a partly done Open; openError is `why` unless it says already.
  EngineResult OpenFailed(const char* why);
  void Shutdown();

  // threads
  void DemuxLoop();
  void VideoLoop();
  void AudioLoop();
  void PresentLoop();
  // The audio output's fill (SDL's audio thread): takes buffered sound and
  // steers the clock.
  static void FillAudioThunk(void* self, float* out, int floats);
  void FillAudio(float* out, int floats);

  // helpers, mu held
  // While sound plays, the clock starts (on Run, after a seek) only when the
  // audio device takes its first samples, so that the first picture and its
  // sound start together; the presentation thread stops waiting after
  // kAudioStartWait.
  void AwaitAudioLocked() {
    if (!decodeAudio || state != EngineState::Running) return;
    clock.AwaitAudio();
  }
  // Play starts (Run, or a seek while running): with video the clock holds
  // until the frame queue is full (or kVideoStartWait passed; the
  // presentation thread decides), then awaits the sound; without video it
  // awaits the sound or runs at once.
  void StartPlayLocked() {
    if (state != EngineState::Running) return;
    if (videoIndex >= 0 && !config.unpaced) {
      clock.Hold();
      awaitVideo = true;
      awaitVideoSince = WallNow();
      return;
    }
    clock.Resume();
    AwaitAudioLocked();
  }
  // The surfaces to ask the allocator for (the configuration's, else by the
  // frame rate).
  int32_t SurfacesWanted() const {
    if (config.surfaceCount > 0) return config.surfaceCount;
    const MediaTime waiting =
        (kFrameQueueTime + frameDuration - 1) / std::max<MediaTime>(frameDuration, 1);
    return static_cast<int32_t>(std::clamp<MediaTime>(waiting + 1, kFewestSurfaces, kMostSurfaces));
  }
  // Whether the queue holds what play should start with: every surface
  // filled, or the video stream ended.
  bool StartFramesReadyLocked() const {
    return FreeSurfaceLocked() < 0 || videoDoneSerial == serial;
  }
  // Presentation follows a running clock (not held, not awaiting video or sound).
  bool ClockRunsLocked() const {
    return state == EngineState::Running && !config.unpaced && !awaitVideo && clock.Running();
  }
  bool QueuesFullLocked() const {
    if (videoQ.bytes + audioQ.bytes > kMaxQueuedBytes) return true;
    const bool videoEnough = videoIndex < 0 || FarEnoughAheadLocked(videoQ, videoIndex);
    const bool audioEnough = !decodeAudio || FarEnoughAheadLocked(audioQ, audioIndex);
    return videoEnough && audioEnough;
  }
  bool FarEnoughAheadLocked(const PacketQueue& queue, int stream) const {
    if (queue.entries.size() <= kMinPacketsAhead) return false;
    if (queue.duration <= 0) return true;
    const AVRational base = format->streams[stream]->time_base;
    return av_rescale_q(queue.duration, base,
                        AVRational{1, static_cast<int>(kMediaTimePerSecond)}) >= kReadAheadTime;
  }
  // Whether a key frame of the given seek serial waits in the video queue.
  bool KeyFrameQueuedLocked(int packetSerial) const {
    return std::any_of(videoQ.entries.begin(), videoQ.entries.end(), [&](const PacketEntry& e) {
      return e.serial == packetSerial && e.packet && (e.packet->flags & AV_PKT_FLAG_KEY) != 0;
    });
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
  // A seek to `position` (within the stream): a new serial, the queues
  // flushed, the frame at `position` the next shown.
  void SeekLocked(MediaTime position) {
    ++serial;
    seekPending = true;
    seekTarget = position;
    dropBefore = position;
    FlushLocked();
    clock.Set(position);
    StartPlayLocked();
    lastFrameEnd = position;
    eosPosted = false;
    // Paused or stopped, the view follows the seek: the target frame is shown.
    previewPending = state != EngineState::Running;
    stepFrom = position;
  }
  // Starts the presenter for this run unless it runs (or there is no
  // video); a graph not running then shows the frame where it stands. False
  // when the presenter refused. Takes the lock itself.
  bool StartPresentingOnce();
  void PostEvent(EngineEvent code);
  void CallGrabber(const MediaSample& sample);

  // What a decoding thread keeps from one packet to the next.
  struct DecoderRun {
    int serial = -1;               // seek serial of the packets being decoded
    MediaTime nextPts = 0;         // time of a frame that carries none
    MediaTime dropUntil = 0;       // after a seek: output ending before this is dropped
    bool skipping = false;         // the decoder skips non-reference frames (catching up)
    bool skipped = false;          // it has skipped since the last seek: gaps are counted
    bool toKeyFrame = false;       // packets up to the next key frame are thrown away
    MediaTime lastPassedPts = -1;  // the last frame passed on for presentation (-1: none yet)
  };
  template <typename Ready>
  bool NextPacket(PacketQueue& queue, AVCodecContext* codec, DecoderRun& run, Ready ready,
                  PacketEntry* entry);
  void EndOfStream(AVCodecContext* codec, const DecoderRun& run, int* doneSerial);

  // What the video decoder thread keeps for its whole run.
  struct VideoDecoding {
    AVFrame* frame = nullptr;     // the decoder's output
    AVFrame* download = nullptr;  // a GPU-decoded frame brought to memory
    FrameConverter* converter = nullptr;
    AVRational timeBase{0, 1};  // of the video stream
    AVPixelFormat outFormat = AV_PIX_FMT_NONE;
    bool planar = false;         // the surfaces take planes (I420)
    int32_t outW = 0, outH = 0;  // the part of a surface filled
    DecoderRun run;
    uintptr_t userId = 0;
    EngineRef<SurfaceAllocator> allocator;
  };
  // A decoded frame's time and length, and the time it was expected at.
  struct FrameTimes {
    MediaTime pts = 0;
    MediaTime dur = 0;
    MediaTime expected = 0;
  };
  enum class SurfaceTake {
    Taken,    // the frame has a surface
    Dropped,  // late while catching up: dropped (decoding goes on)
    Stale,    // a seek or shutdown came first (decoding of the packet stops)
  };
  // While jumping to a key frame, whether `entry` is thrown away undecoded;
  // the key frame itself ends the jump.
  bool SkipToKeyFrame(DecoderRun& run, const PacketEntry& entry);
  // The frame in d.frame: dropped or filled into a surface and queued; false
  // when it became stale.
  bool PassFrame(VideoDecoding& d);
  // The frame's times; moves the run's expected time past it.
  FrameTimes NextFrameTimes(VideoDecoding& d);
  // Counts the frames skipped before this one, drops it when catching up
  // allows, else waits for a free surface and marks it busy (in *index).
  // The frame is unreferenced unless taken. Takes the lock itself.
  SurfaceTake TakeSurface(VideoDecoding& d, const FrameTimes& t, int* index);
  // Steers skipping and key-frame jumps by how far the frame is behind the
  // clock; whether the frame is dropped.
  bool CatchUpLocked(DecoderRun& run, const FrameTimes& t);
  // d.frame (on the GPU) brought to memory in d.download; empty on failure.
  AVFrame* DownloadFrame(VideoDecoding& d);
  // Puts the picture into surface `index` (lent planes or a conversion);
  // whether it got there. *surface: the surface, if any.
  bool FillSurface(VideoDecoding& d, AVFrame* picture, int index, EngineRef<VideoSurface>* surface);
  // Queues a filled frame for presentation, or frees its surface (not
  // filled, or stale by now); wakes the other threads. Takes the lock itself.
  void QueueFrame(const DecoderRun& run, int index, EngineRef<VideoSurface> surface,
                  const FrameTimes& t, bool converted, bool onGpu);

  EngineConfig config;
  bool autoFormat = false;  // the configuration left the surface format to the stream
  EngineRef<VideoRenderer> renderer;

  // fixed after Open
  FormatContextPtr format;
  CodecContextPtr videoCodec;
  CodecContextPtr audioCodec;
  int videoIndex = -1;
  int audioIndex = -1;
  bool decodeAudio = false;   // an audio device plays the audio stream
  MediaTime startOffset = 0;  // file start time
  // The file is a picture read by FFmpeg's picture-file reader ("image2"): a
  // JPEG larger than the format probe's first read opens this way. The
  // reader takes its first picture from the input it was opened with and
  // its seek does not move that input, so a seek back would find the input
  // at its end and no packet at all; the demuxer rewinds it itself.
  bool rewindInputOnSeek = false;
  MediaTime duration = 0;
  MediaTime frameDuration = 0;  // nominal, from the frame rate
  VideoStreamInfo videoInfo;
  MediaFormat grabbed;
  int32_t videoWidth = 0, videoHeight = 0;  // frame size of the stream
  int32_t surfaceWidth = 0, surfaceHeight = 0;
  uint32_t surfaceFormat = 0;
  SdlAudioOutput audioOut;  // open while decodeAudio
  int audioRate = 0;
  bool rendered = false;
  std::string openError;  // why the last Open failed (empty after success)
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
  // Where a frame step starts: the time of the frame shown last, or the
  // target of the seek since (its frame on the way); and that frame's
  // length (0: the nominal one).
  MediaTime stepFrom = 0;
  MediaTime stepLength = 0;
  std::deque<AudioChunk> audioChunks;
  MediaTime audioBuffered = 0;
  PlaybackClock clock;
  bool eosPosted = false;
  bool previewPending = false;
  bool awaitVideo = false;  // the clock holds until the frame queue is full
  MediaTime awaitVideoSince = 0;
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

// Feeds one packet (null drains the decoder) and calls `onFrame` for every
// frame that comes out; `onFrame` unreferences the frame and returns false to
// stop.
// A full decoder refuses input (EAGAIN) until its output is taken; a damaged
// packet is simply skipped. False when `onFrame` stopped.
template <typename OnFrame>
inline bool DecodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame,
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
      entry->packet.reset();
    }
    if (entry->serial != run.serial) {
      flush = run.serial != -1;
      run.serial = entry->serial;
      run.nextPts = run.dropUntil = dropBefore;
      run.skipping = run.skipped = run.toKeyFrame = false;
      run.lastPassedPts = -1;
    }
  }
  if (flush) {
    avcodec_flush_buffers(codec);  // a seek: forget the old position
    codec->skip_frame = AVDISCARD_DEFAULT;
  }
  return true;
}

}  // namespace kv
