// CIWindowsMedia: plays one video (or audio) file for a scene on the
// playback engine (PlaybackGraph). The engine's video renderer hands every
// decoded frame, as a texture on the host's device, to a CAllocator, which
// hands it here as one VideoFrame (OnFrame: the media is the allocator's
// frame sink); the media records it and hands it on to its own frame sink
// (the scene). When its graph goes (a new file, release, reset, deletion) a
// media that had shown frames gives its sink an empty frame, before the
// frames' textures are freed. The engine's sample grabber tells which
// stream it got (video or audio) and the video format; while a sample
// callback is set, it also reports every sample there (with none set, the
// grabber is not asked to call back at all). End of stream reaches the host as message 0x8001 with
// the media as parameter on the host window's event queue; the host then
// calls ProcessGraphEvents, which calls OnEndOfStream.
//
// Threads: the window thread opens, plays, seeks, captures, drains events and
// releases; the engine's presentation thread calls OnFrame (inside the
// allocator's lock, then GetLock()); its decode thread calls OnSample (no
// lock). Never call ReleaseGraph, Stop or the destructor while holding
// GetLock(): a frame being presented waits for that lock.
//
//   media.SetHostWindow(&queue); media.SetDevice(device);
//   media.SetFrameSink(&scene);
//   if (media.OpenFile(u"clip.mp4")) media.Play();
//   // window loop: event 0x8001 -> static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "mediaelement/CIMediaElement.h"
#include "platform/engine/EngineObject.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/engine/PlaybackGraph.h"
#include "video/CAllocator.h"
#include "video/VideoFrame.h"

namespace kv {

class CISampleGrabberCallback;
class Texture;

class CIWindowsMedia : public CIMediaElement, public VideoFrameSink {
 public:
  static constexpr int32_t kMediaTypeAudio = 6;
  static constexpr int32_t kMediaTypeVideo = 7;
  // The host window message of graph notifications (one value, kept by the
  // host event queue).
  static constexpr uint32_t kGraphNotifyMessage = HostEventQueue::kGraphNotify;

  // (sample time in seconds, the grabbed sample (opaque to the media), data)
  using SampleCallback = void (*)(double time, const MediaSample* sample, void* data);

  CIWindowsMedia();
  ~CIWindowsMedia() override;

  // --- CIMediaElement ---
  void ResetToDefaults() override;
  void ReleaseAll() override;  // the media element clearing, then ReleaseGraph
  // Builds a new graph for `path` (relative to the current directory). False
  // for a null path, without host window or device, or when the file cannot
  // be played; the previous graph then stays in place.
  bool OpenFile(const char16_t* path) override;
  // Why the last OpenFile failed ("No such file or directory", in FFmpeg's
  // words where it gave them); empty after a success.
  const std::string& GetOpenError() const { return OpenError; }
  bool IsMediaOpen() override;  // a graph is open
  bool Play() override;
  bool Pause() override;
  bool Stop() override;  // also rewinds to 0
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  bool SeekTo(int32_t milliseconds) override;

  // --- own operations ---
  // Paused or stopped: the frame `count` frames after the one shown (before
  // it when negative), exactly. False while playing, without video, or
  // past either end of the video (nothing changes then).
  bool StepFrames(int32_t count);
  // Where this media's frames go (borrowed; null: nowhere).
  void SetFrameSink(VideoFrameSink* sink);
  // Every grabbed sample goes to `callback` from now on (null: the grabber
  // stops calling back).
  void SetSampleCallback(SampleCallback callback, void* data);
  // Copies the current frame (resampled to width x height with the software
  // resampler, `filter` 0 nearest, 1 bilinear, 3 area) into the frame image,
  // upside down. False without a frame, for a size <= 0 or when `format`
  // differs from GetFrameFormat(); the previous frame image then stays. A
  // planar frame (format code I420) is captured with that code or with 32
  // (the depth it is drawn at, which GetFrameFormat reports before the first
  // frame) and converted to RGB on the way: the frame image is A8R8G8B8
  // whatever the frame's format.
  bool CaptureFrame(int32_t width, int32_t height, int32_t format, int32_t filter);
  void SetLoop(bool loop) { Loop = loop; }
  bool GetLoop() const { return Loop; }
  MediaEvents* GetEvents() const { return Events.Get(); }
  AudioControl* GetAudio() const { return Audio.Get(); }
  // The sound's volume (0 silent .. 1 full, held there) and muting, kept
  // for every file this media opens.
  void SetVolume(float volume);
  float GetVolume() const { return Volume; }
  void SetMuted(bool muted);
  bool IsMuted() const { return Muted; }
  MediaControl* GetControl() const { return Control.Get(); }
  MediaSeeking* GetSeeking() const { return Seeking.Get(); }
  // Presentation thread (the allocator's sink): records the frame and hands
  // it on to this media's sink.
  void OnFrame(const VideoFrame& frame) override;
  // Decode thread (through the grabber callback).
  void OnSample(double time, const MediaSample* sample);
  // Window thread: with Loop set SeekTo(0), then Play; else Stop (which
  // rewinds to 0 once the graph is stopped).
  void OnEndOfStream();
  // Last presented frame (borrowed from the allocator; null before the first).
  Texture* GetFrameTexture();
  int32_t GetFrameWidth();
  int32_t GetFrameHeight();
  // Bits per pixel from the format at open; per frame the allocator's format code.
  int32_t GetFrameFormat();
  // Where the last presented frame starts in the video, in milliseconds
  // (rounded down); -1 before the first.
  int32_t GetFrameTime();
  // Where the pictures ended (milliseconds) when the last end of the stream
  // came more than a second before the length the file gives (a file cut
  // short), once; else -1.
  int32_t TakeEarlyEnd();
  void ReleaseGraph();

  // Window thread, on message 0x8001 for this media: drains the graph's
  // events (no waiting) and calls OnEndOfStream for each end of stream.
  // Returns the number of events taken, or -1 without an events interface.
  int32_t ProcessGraphEvents();
  // Engine settings for the next OpenFile (decoder threads, unpaced playback, ...).
  void SetEngineConfig(const EngineConfig& config) { Config = config; }
  PlaybackGraph* GetGraph() const { return Graph.Get(); }
  // Frames of the open file not shown because decoding fell behind the clock
  // (dropped when late, or skipped by the decoder to catch up) since it was
  // opened; 0 without a graph. Window thread.
  int64_t GetDroppedFrames() const;

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;
  // The allocator-presenter for a new graph (reference count 1), on the
  // media's host window and device; null fails OpenFile.
  virtual EngineRef<CAllocator> CreateAllocator();

 private:
  // Asks the grabber for samples while a sample callback is set, and for
  // none otherwise. GetLock() held.
  void FollowSampleListener();
  static void SampleThunk(double time, const MediaSample* sample, void* data);

  // guarded by GetLock() once a graph runs
  Texture* FrameTexture = nullptr;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int32_t FrameFormat = 0;
  int64_t FrameTime = -1;   // 100 ns
  int32_t EarlyEndMs = -1;  // see TakeEarlyEnd
  static constexpr int64_t kEarlyEndSlackMs = 1000;
  VideoFrameSink* Sink = nullptr;
  // window thread
  bool Loop = false;
  float Volume = 1.0f;
  bool Muted = false;
  void ApplyVolume();  // to the open graph's audio output, if any
  EngineConfig Config;
  EngineRef<PlaybackGraph> Graph;
  std::string OpenError;  // main thread
  EngineRef<SurfaceAllocatorNotify> AllocatorNotify;
  EngineRef<CAllocator> Allocator;
  EngineRef<MediaControl> Control;
  EngineRef<MediaSeeking> Seeking;
  EngineRef<MediaEvents> Events;
  EngineRef<AudioControl> Audio;
  EngineRef<SampleGrabber> Grabber;
  EngineRef<CISampleGrabberCallback> GrabberCallback;
  // The queue the graph's notifications go to: the host window at the time
  // the file was opened (purged when the graph goes, even if the host window
  // changed since).
  HostEventQueue* NotifyQueue = nullptr;
  // guarded by SampleMutex (set on the window thread, read on the decode thread)
  std::mutex SampleMutex;
  SampleCallback SampleFunction = nullptr;
  void* SampleData = nullptr;
};

}  // namespace kv
