// The playback engine on generated clips, with a recording presenter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "authoring/clip/TestClipWriter.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/engine/PlaybackGraph.h"
#include "platform/engine/SampleGrabberCallback.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"
#include "support/TestPresenter.h"

namespace kv {
namespace {

using test::FrameColour;
using test::NearestPaletteIndex;
using test::TestPresenter;
using test::WaitFor;

constexpr MediaTime kMs = kMediaTimePerMs;

// The two roads of a frame: planar surfaces (the default for YUV 4:2:0
// video: planes copied, converted when drawn) and texel surfaces (converted
// on the decode thread).
struct SurfacePath {
  const char* name;
  uint32_t surfaceFormat;  // EngineConfig::surfaceFormat
  bool planar;             // the surfaces the allocator is given
  int32_t bitsPerPixel;    // what the grabber reports
};
const SurfacePath kSurfacePaths[] = {{"planar", 0, true, 32},
                                     {"texels", surface_format::A8R8G8B8, false, 32}};

class PlaybackGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(16, 16);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
  }

  // A graph with a recording presenter plugged in.
  EngineRef<PlaybackGraph> NewGraph(const EngineConfig& config = {}) {
    auto graph = PlaybackGraph::Create(config);
    presenter_ = TestPresenter::Create();
    presenter_->SetDevice(device_.get());
    auto notify = graph->GetRendererNotify();
    EXPECT_TRUE(Succeeded(notify->AdviseSurfaceAllocator(0, presenter_.Get())));
    EXPECT_TRUE(Succeeded(presenter_->AdviseNotify(notify.Get())));
    return graph;
  }

  // Waits for the graph's end-of-stream event.
  static bool WaitComplete(PlaybackGraph* graph, int timeoutMs = 30000) {
    EngineEvent code{};
    intptr_t p1 = 0, p2 = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Succeeded(graph->GetEvent(&code, &p1, &p2, 20)) && code == EngineEvent::Complete)
        return true;
    }
    return false;
  }

  std::string Clip(const std::string& name, int fps = 20, double seconds = 1.0,
                   bool audio = false) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(test::MakeTestClip(path, 64, 32, fps, seconds, audio));
    return path;
  }

  test::TempFolder folder_;
  std::unique_ptr<GraphicsDevice> device_;
  EngineRef<TestPresenter> presenter_;
};

TEST_F(PlaybackGraphTest, UnplayableFilesAreRefusedAndTheGraphStaysEmpty) {
  const std::string text = folder_.File("notes.mp4");
  std::ofstream(text) << "this is not a media file at all, just some words";
  const std::string empty = folder_.File("empty.mkv");
  std::ofstream(empty).close();
  const std::string full = Clip("full.mp4");
  const std::string header = folder_.File("header.mp4");
  std::filesystem::copy_file(full, header);
  std::filesystem::resize_file(header, 100);
  for (const std::string& path : {folder_.File("missing.mp4"), text, empty, header}) {
    SCOPED_TRACE(path);
    auto graph = NewGraph();
    EXPECT_EQ(graph->RenderFile(path), EngineResult::Failed);
    EXPECT_EQ(graph->Run(), EngineResult::NotReady);
    MediaFormat format;
    EXPECT_EQ(graph->GetConnectedMediaType(&format), EngineResult::NotReady);
    // The same graph still takes a good file.
    EXPECT_EQ(graph->RenderFile(full), EngineResult::Ok);
  }
}

TEST_F(PlaybackGraphTest, VideoNeedsAnAllocator) {
  auto graph = PlaybackGraph::Create();
  EXPECT_EQ(graph->RenderFile(Clip("clip.mp4")), EngineResult::Failed);
}

TEST_F(PlaybackGraphTest, GrabberReportsTheVideoFormatBeforePlayback) {
  EXPECT_TRUE(PlaybackGraph::Create()->GetVideoStreamInfo().codec.empty());
  for (const SurfacePath& path : kSurfacePaths) {
    SCOPED_TRACE(path.name);
    EngineConfig config;
    config.surfaceFormat = path.surfaceFormat;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(Clip("clip.mp4")), EngineResult::Ok);
    MediaFormat format;
    ASSERT_EQ(graph->GetConnectedMediaType(&format), EngineResult::Ok);
    EXPECT_EQ(format.kind, StreamKind::Video);
    EXPECT_EQ(format.width, 64);
    EXPECT_EQ(format.height, 32);
    EXPECT_EQ(format.bitsPerPixel, path.bitsPerPixel);
    // What the information overlay shows of the stream.
    const VideoStreamInfo info = graph->GetVideoStreamInfo();
    EXPECT_FALSE(info.codec.empty());
    EXPECT_DOUBLE_EQ(info.frameRate, 20.0);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 32);
    MediaTime duration = 0;
    ASSERT_EQ(graph->GetDuration(&duration), EngineResult::Ok);
    EXPECT_NEAR(static_cast<double>(duration), 1000.0 * kMs, 60.0 * kMs);
    EXPECT_EQ(presenter_->FrameCount(), 0u);  // nothing is shown before Run
  }
}

TEST_F(PlaybackGraphTest, UnpacedPlaybackPresentsEveryFrameInOrder) {
  for (const SurfacePath& path : kSurfacePaths) {
    SCOPED_TRACE(path.name);
    EngineConfig config;
    config.unpaced = true;
    config.surfaceFormat = path.surfaceFormat;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(Clip("clip.mp4")), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    ASSERT_TRUE(WaitComplete(graph.Get()));
    const auto frames = presenter_->Frames();
    ASSERT_EQ(frames.size(), 20u);
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].start, static_cast<MediaTime>(i) * 50 * kMs);
      EXPECT_EQ(frames[i].surfaceWidth, 64);
      EXPECT_EQ(frames[i].surfaceHeight, 32);
      EXPECT_EQ(frames[i].planar, path.planar);
      EXPECT_EQ(NearestPaletteIndex(frames[i].firstPixel), static_cast<int32_t>(i % 8));
    }
    const PlaybackStats stats = graph->GetStats();
    EXPECT_EQ(stats.framesPresented, 20);
    EXPECT_EQ(stats.framesDropped, 0);
    // Lent planes are shown where the decoder left them: the planar
    // surfaces' textures never hold a copy of their own.
    for (const auto& surface : presenter_->Surfaces()) {
      Texture* texture = nullptr;
      ASSERT_TRUE(Succeeded(surface->GetContainer(&texture)));
      if (path.planar) {
        EXPECT_EQ(texture->OwnPixelBytes(), 0u);
      }
    }
  }
}

TEST_F(PlaybackGraphTest, AnAllocatorWithoutPlanarSurfacesGetsTexels) {
  EngineConfig config;
  config.unpaced = true;
  auto graph = NewGraph(config);
  presenter_->RefuseFormat(surface_format::I420);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4")), EngineResult::Ok);
  MediaFormat format;
  ASSERT_EQ(graph->GetConnectedMediaType(&format), EngineResult::Ok);
  EXPECT_EQ(format.bitsPerPixel, 32);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  const auto frames = presenter_->Frames();
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FALSE(frames[i].planar);
    EXPECT_EQ(NearestPaletteIndex(frames[i].firstPixel), static_cast<int32_t>(i % 8)) << i;
  }
}

TEST_F(PlaybackGraphTest, TallFramesArriveWholeOnBothPaths) {
  // Tall enough to be cut into bands converted side by side; the upper and
  // lower halves differ so that a band (or a plane copy) reading the wrong
  // chroma rows shows.
  TestClipOptions clip;
  clip.width = 64;
  clip.height = 512;
  clip.fps = 20;
  clip.seconds = 0.5;
  clip.painter = [](int32_t n, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t c = FrameColour(y < h / 2 ? n : n + 3);
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = bgra + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
        p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16), p[3] = 255;
      }
    }
  };
  const std::string file = folder_.File("tall.mp4");
  ASSERT_TRUE(WriteTestClip(file, clip));
  for (const SurfacePath& path : kSurfacePaths) {
    SCOPED_TRACE(path.name);
    EngineConfig config;
    config.unpaced = true;
    config.decodeThreads = 4;
    config.surfaceFormat = path.surfaceFormat;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(file), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    ASSERT_TRUE(WaitComplete(graph.Get()));
    const auto frames = presenter_->Frames();
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].planar, path.planar);
      EXPECT_EQ(NearestPaletteIndex(frames[i].firstPixel), static_cast<int32_t>(i % 8)) << i;
      EXPECT_EQ(NearestPaletteIndex(frames[i].middlePixel), static_cast<int32_t>((i + 3) % 8)) << i;
      EXPECT_EQ(NearestPaletteIndex(frames[i].lastPixel), static_cast<int32_t>((i + 3) % 8)) << i;
    }
  }
}

TEST_F(PlaybackGraphTest, PacedPlaybackFollowsTheClockAndEndsOnce) {
  EngineConfig config;
  config.noAudio = true;
  HostEventQueue host;  // outlives the graph that posts to it
  auto graph = NewGraph(config);
  int marker = 0;
  graph->SetNotifyTarget(&host, HostEventQueue::kGraphNotify, &marker);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 0.5)), EngineResult::Ok);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  HostEvent event;
  ASSERT_TRUE(host.Wait(event, std::chrono::milliseconds(5000)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(event.message, HostEventQueue::kGraphNotify);
  EXPECT_EQ(event.lparam, &marker);
  // A clock-driven run lasts about as long as the clip, not as long as decoding.
  EXPECT_GE(elapsed, std::chrono::milliseconds(400));
  EXPECT_EQ(presenter_->FrameCount(), 10u);
  MediaTime position = 0;
  graph->GetCurrentPosition(&position);
  EXPECT_GE(position, 450 * kMs);
  EXPECT_FALSE(host.Wait(event, std::chrono::milliseconds(300)));  // the end is told once
}

// A video paused before it ever played (a scene changed to while paused)
// shows its first frame at once, and no more.
TEST_F(PlaybackGraphTest, PausedBeforeItEverPlayedTheFirstFrameShows) {
  EngineConfig config;
  config.noAudio = true;
  auto graph = NewGraph(config);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 2.0)), EngineResult::Ok);
  ASSERT_EQ(graph->Pause(), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto frames = presenter_->Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].start, 0);
  EXPECT_EQ(NearestPaletteIndex(frames[0].firstPixel), 0);
}

TEST_F(PlaybackGraphTest, SeekWhilePausedShowsTheTargetFrameAndNothingOlder) {
  EngineConfig config;
  config.noAudio = true;
  auto graph = NewGraph(config);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 2.0)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 3; }));
  ASSERT_EQ(graph->Pause(), EngineResult::Ok);
  // Once paused nothing new is taken for presentation; let the frames already
  // taken reach the presenter before forgetting them.
  const auto taken = static_cast<size_t>(graph->GetStats().framesPresented);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= taken; }));
  presenter_->ClearFrames();
  // 1500 ms is frame 30; decoding starts at the key frame before it (frame 30
  // is one too, so take 1350 ms = frame 27, three frames past key frame 20+... ).
  ASSERT_EQ(graph->SetPositions(1350 * kMs), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 1; }));
  auto frames = presenter_->Frames();
  EXPECT_EQ(frames[0].start, 1350 * kMs);
  EXPECT_EQ(NearestPaletteIndex(frames[0].firstPixel), 27 % 8);
  MediaTime position = 0;
  graph->GetCurrentPosition(&position);
  EXPECT_EQ(position, 1350 * kMs);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  frames = presenter_->Frames();
  ASSERT_EQ(frames.size(), 40u - 27u);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].start, (1350 + 50 * static_cast<MediaTime>(i)) * kMs) << i;
}

// Paused, a frame step shows the neighbouring frame exactly, across key
// frames both ways (the clip has one every 10 frames); steps given faster
// than their frames arrive add up; there is no step past either end, and
// none while playing.
TEST_F(PlaybackGraphTest, FrameStepsWhilePausedShowTheNeighbouringFramesExactly) {
  EngineConfig config;
  config.noAudio = true;
  auto graph = NewGraph(config);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 2.0)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 2; }));
  EXPECT_EQ(graph->StepFrames(1), EngineResult::NotReady);
  ASSERT_EQ(graph->Pause(), EngineResult::Ok);
  const auto taken = static_cast<size_t>(graph->GetStats().framesPresented);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= taken; }));
  // The frame shown last, once it is frame `index` (50 ms each).
  auto shows = [&](int index) {
    return WaitFor([&] {
      const auto frames = presenter_->Frames();
      return !frames.empty() && frames.back().start == index * 50 * kMs &&
             NearestPaletteIndex(frames.back().firstPixel) == index % 8;
    });
  };
  ASSERT_EQ(graph->SetPositions(950 * kMs), EngineResult::Ok);
  ASSERT_TRUE(shows(19));
  const struct {
    std::vector<int32_t> steps;  // given one after the other without waiting
    int shown;
  } cases[] = {
      {{1}, 20},        // onto a key frame
      {{-1}, 19},       // back over it: decoded from the key frame before
      {{-1}, 18},       //
      {{1, 1, 1}, 21},  // faster than the frames arrive
      {{-2}, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    for (int32_t step : c.steps) ASSERT_EQ(graph->StepFrames(step), EngineResult::Ok);
    EXPECT_TRUE(shows(c.shown));
    MediaTime position = 0;
    graph->GetCurrentPosition(&position);
    EXPECT_EQ(position, c.shown * 50 * kMs);
  }
  // At either end there is nothing to step to; the frame shown stays.
  ASSERT_EQ(graph->SetPositions(1950 * kMs), EngineResult::Ok);
  ASSERT_TRUE(shows(39));
  EXPECT_EQ(graph->StepFrames(1), EngineResult::Failed);
  ASSERT_EQ(graph->SetPositions(0), EngineResult::Ok);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(graph->StepFrames(-1), EngineResult::Failed);
  EXPECT_EQ(graph->StepFrames(0), EngineResult::Failed);
  ASSERT_EQ(graph->StepFrames(1), EngineResult::Ok);
  EXPECT_TRUE(shows(1));
}

TEST_F(PlaybackGraphTest, SeekWhilePlayingWithAudioContinuesFromTheTarget) {
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(Clip("av.mp4", 20, 2.0, true)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 3; }));
  // Counted before the seek: the target frame may be presented before
  // SetPositions has even returned to this thread.
  const size_t before = presenter_->FrameCount();
  ASSERT_EQ(graph->SetPositions(1000 * kMs), EngineResult::Ok);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  const auto frames = presenter_->Frames();
  // At most the one frame already on its way is older than the target.
  size_t first = before;
  while (first < frames.size() && frames[first].start < 1000 * kMs) ++first;
  EXPECT_LE(first, before + 1);
  ASSERT_LT(first, frames.size());
  const PlaybackStats stats = graph->GetStats();
  EXPECT_GE(static_cast<int64_t>(frames.size() - first), 20 - stats.framesDropped);
  for (size_t i = first; i < frames.size(); ++i) EXPECT_GE(frames[i].start, 1000 * kMs);
  EXPECT_EQ(frames[first].start, 1000 * kMs);
  MediaTime position = 0;
  graph->GetCurrentPosition(&position);
  EXPECT_GE(position, 1900 * kMs);
}

TEST_F(PlaybackGraphTest, ShutdownWhileFramesAreInFlight) {
  const std::string path = Clip("clip.mp4", 25, 2.0, true);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    EngineConfig config;
    config.unpaced = round % 2 == 0;
    auto graph = NewGraph(config);
    presenter_->SetPresentDelay(2);
    ASSERT_EQ(graph->RenderFile(path), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
    if (round % 3 == 1) graph->Stop();
    if (round % 3 == 2) graph->SetPositions(700 * kMs);
    graph = nullptr;  // joins every thread with frames still queued
    EXPECT_TRUE(presenter_->Terminated());
  }
}

TEST_F(PlaybackGraphTest, DamagedFilesPlayWhatDecodesAndEnd) {
  const std::string full = Clip("full.mp4", 20, 2.0);
  const auto size = std::filesystem::file_size(full);
  const std::string truncated = folder_.File("truncated.mp4");
  std::filesystem::copy_file(full, truncated);
  std::filesystem::resize_file(truncated, size * 6 / 10);
  // The same stream in a container without an index, with garbage in the middle.
  const std::string corrupt = folder_.File("corrupt.ts");
  ASSERT_TRUE(test::MakeTestClip(corrupt, 64, 32, 20, 2.0, false));
  {
    std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
    const auto tsSize = std::filesystem::file_size(corrupt);
    f.seekp(static_cast<std::streamoff>(tsSize / 2));
    for (int i = 0; i < 3000; ++i) f.put(static_cast<char>((i * 7919) & 0xFF));
  }
  for (const std::string& path : {truncated, corrupt}) {
    SCOPED_TRACE(path);
    EngineConfig config;
    config.unpaced = true;
    auto graph = NewGraph(config);
    if (graph->RenderFile(path) != EngineResult::Ok) continue;  // refusing is fine too
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    EXPECT_TRUE(WaitComplete(graph.Get()));
    EXPECT_GT(presenter_->FrameCount(), 0u);
  }
}

TEST_F(PlaybackGraphTest, AStreamThatChangesSizeKeepsPlayingIntoTheSameSurfaces) {
  TestClipOptions clip;
  clip.width = 64;
  clip.height = 32;
  clip.fps = 20;
  clip.seconds = 1.0;
  clip.colourForFrame = FrameColour;
  clip.resizeAtFrame = 10;
  clip.resizeWidth = 32;
  clip.resizeHeight = 64;
  const std::string file = folder_.File("resize.ts");
  ASSERT_TRUE(WriteTestClip(file, clip));
  for (const SurfacePath& path : kSurfacePaths) {
    SCOPED_TRACE(path.name);
    EngineConfig config;
    config.unpaced = true;
    config.surfaceFormat = path.surfaceFormat;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(file), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    ASSERT_TRUE(WaitComplete(graph.Get()));
    const auto frames = presenter_->Frames();
    EXPECT_GE(frames.size(), 18u);
    for (const auto& f : frames) {
      EXPECT_EQ(f.surfaceWidth, 64);
      EXPECT_EQ(f.surfaceHeight, 32);
      EXPECT_EQ(f.planar, path.planar);
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(NearestPaletteIndex(frames.back().firstPixel), 19 % 8);
    EXPECT_EQ(NearestPaletteIndex(frames.back().lastPixel), 19 % 8);
  }
}

TEST_F(PlaybackGraphTest, AudioOnlyFilePlaysToTheEnd) {
  TestClipOptions clip;
  clip.withVideo = false;
  clip.withAudio = true;
  clip.seconds = 0.6;
  const std::string path = folder_.File("tone.wav");
  ASSERT_TRUE(WriteTestClip(path, clip));
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(path), EngineResult::Ok);
  MediaFormat format;
  ASSERT_EQ(graph->GetConnectedMediaType(&format), EngineResult::Ok);
  EXPECT_EQ(format.kind, StreamKind::Audio);
  EXPECT_EQ(format.width, 0);
  EXPECT_EQ(format.sampleRate, 48000);
  EXPECT_EQ(graph->SetVolume(1.5f), EngineResult::Failed);
  EXPECT_EQ(graph->SetVolume(0.5f), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  EXPECT_TRUE(WaitComplete(graph.Get()));
  MediaTime position = 0;
  graph->GetCurrentPosition(&position);
  EXPECT_GE(position, 400 * kMs);
  EXPECT_EQ(presenter_->FrameCount(), 0u);
}

TEST_F(PlaybackGraphTest, VideoWithAudioPlaysEveryFrameOnTheAudioClock) {
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(Clip("av.mp4", 20, 1.0, true)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  const auto frames = presenter_->Frames();
  const PlaybackStats stats = graph->GetStats();
  EXPECT_EQ(static_cast<int64_t>(frames.size()) + stats.framesDropped, 20);
  EXPECT_LE(stats.framesDropped, 1);
}

TEST_F(PlaybackGraphTest, TheFrameQueueHoldsAboutSixtyMillisecondsOfFrames) {
  // Surfaces for the frames waiting behind the one shown: 3 at 20 and 30
  // fps, 5 at 60, never more than 8; a configured count is kept.
  const struct {
    int fps;
    int32_t configured;
    size_t surfaces;
  } kCases[] = {{20, 0, 3}, {30, 0, 3}, {60, 0, 5}, {120, 0, 8}, {30, 6, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.configured << " configured");
    EngineConfig config;
    config.noAudio = true;
    config.surfaceCount = c.configured;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(Clip("rate" + std::to_string(c.fps) + ".mp4", c.fps, 0.25)),
              EngineResult::Ok);
    EXPECT_EQ(presenter_->SurfaceCount(), c.surfaces);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    ASSERT_TRUE(WaitComplete(graph.Get()));
  }
}

TEST_F(PlaybackGraphTest, PlayStartsWhenTheFirstFramesAreDecodedNotBefore) {
  // A slow decoder (40 ms a frame) fills the queue long after Run: the
  // clock holds until then, so no frame is shown late, not even the first.
  EngineConfig config;
  config.noAudio = true;
  config.decodeDelayMs = 40;
  config.surfaceCount = 5;
  auto graph = NewGraph(config);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 1.0)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  // The first frames are there, the queue is not full yet (five surfaces,
  // 40 ms a frame): the clock still holds.
  ASSERT_TRUE(WaitFor([&] { return graph->GetStats().framesDecoded >= 2; }));
  MediaTime position = -1;
  graph->GetCurrentPosition(&position);
  EXPECT_EQ(position, 0);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  const auto frames = presenter_->Frames();
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].start, static_cast<MediaTime>(i) * 50 * kMs) << i;
  const PlaybackStats stats = graph->GetStats();
  EXPECT_EQ(stats.framesDropped, 0);
  EXPECT_EQ(stats.framesSkipped, 0);
  EXPECT_LT(stats.maxLateness, 50 * kMs) << "shown a frame interval late";
}

TEST_F(PlaybackGraphTest, ADecoderThatCannotKeepUpDropsAndSkipsFramesAndEndsOnTime) {
  // 25 fps for 2 s, key frames every 12 frames, decoded slower than the
  // clock. Just too slow (47 ms a frame), the picture lags a little more with
  // each frame but every frame is still shown: a late frame is the newest
  // picture there is, and dropping it would save no decoding. With B-frames
  // (every other frame, none referred to) decoded at 60 ms a frame the
  // decoder skips them until it has caught up: steady drops. With no
  // B-frames, at 100 ms a frame, skipping cannot help: a quarter of a second
  // behind, the decoder jumps to the next key frame. With sound, the sound
  // plays on without a gap and the video keeps to it.
  const struct {
    const char* name;
    int32_t bFrames;
    int32_t decodeDelayMs;
    int64_t longestGap;  // frames between two shown ones, at most
    MediaTime mostLate;  // lateness of a shown frame, at most
    size_t fewestShown;
    int64_t fewestAccounted;  // shown, dropped or skipped: the rest was still to decode at the end
    bool skips;               // frames are skipped (by the decoder or a jump)
    bool sound;
  } cases[] = {{"just too slow", 0, 47, 12, 600 * kMs, 40, 45, false, false},
               {"B-frames skipped", 1, 60, 6, 400 * kMs, 10, 44, true, false},
               {"jump to a key frame", 0, 100, 16, 1000 * kMs, 5, 30, true, false},
               {"jump to a key frame, with sound", 0, 100, 16, 1000 * kMs, 5, 30, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClipOptions clip;
    clip.width = 64;
    clip.height = 32;
    clip.fps = 25;
    clip.seconds = 2.0;
    clip.bFrames = c.bFrames;
    clip.withAudio = c.sound;
    clip.colourForFrame = FrameColour;
    const std::string file =
        folder_.File(std::string("slow") + std::to_string(c.decodeDelayMs) + "-" +
                     std::to_string(c.bFrames) + (c.sound ? "a" : "") + ".mp4");
    ASSERT_TRUE(WriteTestClip(file, clip));
    EngineConfig config;
    config.noAudio = !c.sound;
    config.decodeDelayMs = c.decodeDelayMs;
    // The figures below count on five surfaces: the decoder's head start
    // before play (five frames) decides how many it gets through by the end.
    config.surfaceCount = 5;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(file), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitComplete(graph.Get()));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Decoding every frame would take 3 to 5 s; the clip ends with the clock
    // (the slack is for the start and a loaded machine, not a figure).
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
    const auto frames = presenter_->Frames();
    const PlaybackStats stats = graph->GetStats();
    if (c.skips) {
      EXPECT_GT(stats.framesSkipped, 0);  // without B-frames: by the jump
    }
    EXPECT_EQ(stats.framesPresented, static_cast<int64_t>(frames.size()));
    // Every frame is accounted for: shown, dropped or skipped (but the last
    // ones may still be waiting for the decoder when the clock passes the end).
    EXPECT_LE(stats.framesPresented + stats.framesDropped + stats.framesSkipped, 50);
    EXPECT_GE(stats.framesPresented + stats.framesDropped + stats.framesSkipped, c.fewestAccounted);
    // The picture keeps moving: shown frames in order, no long still
    // stretch, never far behind, up to the end of the clip.
    ASSERT_GE(frames.size(), c.fewestShown);
    for (size_t i = 1; i < frames.size(); ++i) {
      EXPECT_GT(frames[i].start, frames[i - 1].start) << i;
      EXPECT_LE(frames[i].start - frames[i - 1].start, c.longestGap * 40 * kMs) << i;
    }
    EXPECT_GE(frames.back().start, 1000 * kMs);
    EXPECT_LT(stats.maxLateness, c.mostLate);
    if (c.sound) {
      EXPECT_TRUE(graph->HasAudioOutput());
      EXPECT_EQ(stats.audioGaps, 0);
    }
  }
}

TEST_F(PlaybackGraphTest, SeekingBackWhilePlayingShowsTheTargetAndNothingOfTheOldPosition) {
  // Key frames every 12 frames (600 ms); frames are 50 ms apart. The target
  // (frame 9) lies before every frame already decoded; the decoder holds
  // frames of the old position that must never be shown.
  EngineConfig config;
  config.noAudio = true;
  auto graph = NewGraph(config);
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4", 20, 3.0)), EngineResult::Ok);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return presenter_->FrameCount() >= 25; }));
  const size_t before = presenter_->FrameCount();  // all of the old position
  ASSERT_EQ(graph->SetPositions(450 * kMs), EngineResult::Ok);
  // Counted once the seek has returned: every frame of the old position is
  // among these but the one that was being handed to the presenter as the
  // seek came in (the target and later ones may be among them as well).
  const size_t afterSeek = presenter_->FrameCount();
  ASSERT_TRUE(WaitComplete(graph.Get()));
  // The end is told once the clock has passed it; the last frame is shown
  // whatever the presentation had to drop on the way.
  ASSERT_TRUE(WaitFor([&] {
    const auto shown = presenter_->Frames();
    return !shown.empty() && shown.back().start == 59 * 50 * kMs;
  }));
  const auto frames = presenter_->Frames();
  const PlaybackStats stats = graph->GetStats();
  // The old position runs on in order up to the seek; the first frame that
  // goes back in time is the first one after it.
  size_t first = before;
  while (first < frames.size() && frames[first].start > frames[first - 1].start) ++first;
  EXPECT_LE(first, afterSeek + 1) << "a frame of the old position was shown after the seek";
  ASSERT_LT(first, frames.size());
  EXPECT_EQ(frames[first].start, 450 * kMs) << "the first frame after the seek is the target";
  EXPECT_EQ(NearestPaletteIndex(frames[first].firstPixel), 9 % 8);
  // From there on, in order to the end and each the picture of its time: a
  // frame of the old position would go back in time. A loaded machine may
  // make the presentation drop late frames; those are counted.
  for (size_t i = first; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > first) {
      EXPECT_GT(frames[i].start, frames[i - 1].start);
    }
    const MediaTime n = frames[i].start / (50 * kMs);
    EXPECT_EQ(frames[i].start, n * 50 * kMs);
    EXPECT_EQ(NearestPaletteIndex(frames[i].firstPixel), static_cast<int32_t>(n % 8));
  }
  const auto missing = static_cast<int64_t>(60 - 9) - static_cast<int64_t>(frames.size() - first);
  EXPECT_GE(missing, 0);
  EXPECT_LE(missing, stats.framesDropped + stats.framesSkipped)
      << "every frame from the target to the end is shown, or dropped as late";
}

TEST_F(PlaybackGraphTest, WithoutAGpuDecoderVideoDecodesInSoftware) {
  // This machine and CI have no VA-API device: asking for GPU decoding falls
  // back to the CPU and plays the same frames.
  const bool gpu = std::filesystem::exists("/dev/dri/renderD128");
  const std::string file = Clip("clip.mp4");
  for (bool hardware : {true, false}) {
    SCOPED_TRACE(hardware);
    EngineConfig config;
    config.unpaced = true;
    config.hardwareDecode = hardware;
    auto graph = NewGraph(config);
    ASSERT_EQ(graph->RenderFile(file), EngineResult::Ok);
    ASSERT_EQ(graph->Run(), EngineResult::Ok);
    ASSERT_TRUE(WaitComplete(graph.Get()));
    const auto frames = presenter_->Frames();
    ASSERT_EQ(frames.size(), 20u);
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(NearestPaletteIndex(frames[i].firstPixel), static_cast<int32_t>(i % 8)) << i;
    if (!hardware || !gpu) {
      EXPECT_FALSE(graph->GetStats().hardwareDecode);
    }
  }
}

// Sample grabber callback that records sample times.
class RecordingGrabber final : public SampleGrabberCallback {
 public:
  EngineResult QueryInterface(InterfaceId, void**) override { return EngineResult::NoInterface; }
  uint32_t AddRef() override { return refs_.Add(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Drop();
    if (n == 0) delete this;
    return n;
  }
  EngineResult SampleCB(double time, const MediaSample* sample) override {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(time);
    EXPECT_EQ(sample->kind, StreamKind::Video);
    return EngineResult::Ok;
  }
  EngineResult BufferCB(double, const uint8_t*, int32_t) override { return EngineResult::Ok; }
  std::vector<double> Times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }

 private:
  RefCount refs_;
  std::mutex mutex_;
  std::vector<double> times_;
};

TEST_F(PlaybackGraphTest, GrabberSeesEverySampleAndLetsGoOfItsCallback) {
  EngineConfig config;
  config.unpaced = true;
  auto graph = NewGraph(config);
  auto grabber = EngineRef<RecordingGrabber>::Adopt(new RecordingGrabber());
  ASSERT_EQ(graph->RenderFile(Clip("clip.mp4")), EngineResult::Ok);
  graph->SetCallback(grabber.Get(), SampleGrabber::kSampleMode);
  ASSERT_EQ(graph->Run(), EngineResult::Ok);
  ASSERT_TRUE(WaitComplete(graph.Get()));
  const auto times = grabber->Times();
  ASSERT_EQ(times.size(), 20u);
  for (size_t i = 0; i < times.size(); ++i)
    EXPECT_DOUBLE_EQ(times[i], 0.05 * static_cast<double>(i));
  graph->SetCallback(nullptr, 0);
  graph = nullptr;
}

}  // namespace
}  // namespace kv
