// PlaybackGraph: the playback engine. One graph plays one file: it demuxes
// and decodes with FFmpeg, plays audio through SDL2 audio, and hands video
// frames to an allocator-presenter of the caller's (SurfaceAllocator +
// ImagePresenter) through its video renderer.
//
// Lifetime: Create gives one reference. Building a graph:
//   auto graph = PlaybackGraph::Create();
//   auto notify = graph->GetRendererNotify();
//   notify->AdviseSurfaceAllocator(0, allocator);   // allocator->AdviseNotify(notify) too
//   graph->RenderFile("clip.mp4");                  // opens, negotiates surfaces, prebuffers
//   graph->Run();
// The roles (MediaControl, MediaSeeking, MediaEvents, AudioControl,
// SampleGrabber) share the graph's reference count; QueryInterface gives them.
// When the last reference goes, every thread is joined and every FFmpeg
// object freed; the renderer calls TerminateDevice and lets go of the
// allocator.
//
// Threads (started by RenderFile; data flows from the first Pause or Run):
//   demux        reads packets into the video and audio packet queues;
//   video decode FFmpeg frame/slice threads decode; this thread hands each
//                4:2:0 frame to a free planar surface (a reference to the
//                decoder's buffers, no copy; frames of another size or
//                format are converted into its planes), or converts it
//                (libswscale, cut into bands that helper threads of a
//                FrameConverter convert side by side) into a free texel
//                surface, and queues it;
//   audio decode decodes and resamples into the audio buffer;
//   SDL audio    the device callback takes samples and steers the clock;
//   presentation calls PresentImage at each frame's time.
// Clock: the system clock, pulled to the audio position while audio plays.
// Starting play (Run, a seek while running) holds the clock until the frame
// queue is full (at most a second), then until the sound starts: the first
// frame is on time. The clock never waits for video after that: a frame that
// comes out of the decoder a frame interval late is dropped, and while the
// decoder is more than two frame intervals behind it skips the frames no
// other frame refers to (framesSkipped) until it has caught up; half a
// second behind even so, it goes on from the next key frame.
// Seeks bump a serial: queued packets, frames and samples of an older serial
// are dropped, never presented. Every wait also checks the abort flag.
// Lock order: the allocator's lock (and what its callback takes) is never
// taken while the graph's own lock is held; callers must not hold the lock
// the frame callback takes while they release the graph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/AudioControl.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/MediaControl.h"
#include "platform/engine/MediaEvents.h"
#include "platform/engine/MediaSeeking.h"
#include "platform/engine/SampleGrabber.h"
#include "platform/engine/SurfaceAllocatorNotify.h"

namespace kv {

// Zero means default.
struct EngineConfig {
  int32_t decodeThreads = 0;  // FFmpeg decoder threads; 0: one per core
  int32_t surfaceCount = 0;   // surfaces asked of the allocator; 0: by the frame rate (3 to 8)
  bool unpaced = false;       // present every frame as soon as it is ready (no clock, no audio)
  bool noAudio = false;       // never open an audio device
  // Decode video on the GPU (VA-API) when a device is present, falling back
  // to software decoding otherwise; false: always decode in software.
  bool hardwareDecode = true;
  // Tests: every decoded frame costs this much longer (a decoder that cannot
  // keep up with the clock).
  int32_t decodeDelayMs = 0;
  // Format asked of the allocator. 0: planar I420 when the video stream
  // decodes to limited-range 8-bit YUV 4:2:0 (the frames are lent, the
  // device converts them when drawing), falling back to A8R8G8B8 when the
  // allocator refuses it; A8R8G8B8 (converted on the decode thread) for
  // other streams. A value other than 0 is asked for as it is.
  uint32_t surfaceFormat = 0;
  // Sees every buffer handed to the audio device (interleaved stereo floats,
  // after the volume) with the wall time, in 100 ns of the steady clock, at
  // which its first sample is due to be heard. Called on the audio device's
  // thread; for measurements.
  std::function<void(const float* samples, int32_t frames, int32_t rate, MediaTime heardAt)>
      audioTap;
};

// Counters since RenderFile or ResetStats.
struct PlaybackStats {
  int64_t framesDecoded = 0;
  int64_t framesPresented = 0;
  int64_t framesDropped = 0;  // decoded but not presented (late, or before a seek target)
  int64_t framesSkipped = 0;  // non-reference frames the decoder skipped to catch up
  // (wall time - frame time) at PresentImage, lowest and highest, 100 ns.
  MediaTime minOffset = 0;
  MediaTime maxOffset = 0;
  // (playback clock - frame time) at PresentImage: how late frames are shown
  // against the master clock (the audio position when audio plays).
  MediaTime minLateness = 0;
  MediaTime maxLateness = 0;
  MediaTime lateness = 0;       // of the frame presented last
  bool hardwareDecode = false;  // the video is decoded on the GPU
  // Audio callbacks that found less sound than asked for while playing and
  // before the end of the stream: each one is a gap heard as silence.
  int64_t audioGaps = 0;
};

// The video stream a graph plays (fixed after RenderFile).
struct VideoStreamInfo {
  std::string codec;       // the decoder's name ("h264"); empty without video
  double frameRate = 0.0;  // frames a second, as the file gives or suggests it
  int32_t width = 0;
  int32_t height = 0;
};

class PlaybackGraph final : public MediaControl,
                            public MediaSeeking,
                            public MediaEvents,
                            public AudioControl,
                            public SampleGrabber {
 public:
  static EngineRef<PlaybackGraph> Create(const EngineConfig& config = {});

  EngineResult QueryInterface(InterfaceId id, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The graph as a plain engine object (for QueryRole).
  EngineObject* AsObject() { return static_cast<MediaControl*>(this); }
  // The video renderer's negotiation role (a reference).
  EngineRef<SurfaceAllocatorNotify> GetRendererNotify();
  // Opens `path` (UTF-8, relative to the current directory) and builds the
  // streams. Failed: nothing playable or the allocator refused the video
  // format; the graph stays empty and may be given another file.
  // NotReady: a file is already rendered.
  EngineResult RenderFile(const std::string& path);
  // Why the last RenderFile failed, in FFmpeg's words where it gave them
  // ("No such file or directory", "Invalid data found when processing
  // input"); empty after a success.
  std::string OpenError() const;

  // MediaControl
  EngineResult Run() override;
  EngineResult Pause() override;
  EngineResult Stop() override;
  EngineState GetState() const override;
  // MediaSeeking
  EngineResult GetDuration(MediaTime* out) const override;
  EngineResult GetCurrentPosition(MediaTime* out) const override;
  EngineResult SetPositions(MediaTime position) override;
  EngineResult StepFrames(int32_t count) override;
  // MediaEvents
  EngineResult SetNotifyTarget(HostEventQueue* queue, uint32_t message, void* param) override;
  EngineResult GetEvent(EngineEvent* code, intptr_t* param1, intptr_t* param2,
                        int32_t timeoutMs) override;
  EngineResult FreeEventParams(EngineEvent code, intptr_t param1, intptr_t param2) override;
  // AudioControl
  EngineResult SetVolume(float linear) override;
  EngineResult GetVolume(float* out) const override;
  // SampleGrabber
  EngineResult GetConnectedMediaType(MediaFormat* out) const override;
  EngineResult SetCallback(SampleGrabberCallback* callback, int32_t mode) override;

  bool HasAudioOutput() const;                 // an audio device is open and drives the clock
  VideoStreamInfo GetVideoStreamInfo() const;  // empty before a file is rendered
  PlaybackStats GetStats() const;
  void ResetStats();

  struct Impl;

 private:
  explicit PlaybackGraph(const EngineConfig& config);
  ~PlaybackGraph() override;

  RefCount refs_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
