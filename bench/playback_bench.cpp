// Playback figures on clips like camera footage (bench/BenchClips.h: H.264
// High profile, grain and motion, 42 to 91 Mbit/s) at 3840x1920 30 and
// 60 fps and 7680x3840 30 fps, made on the first run and kept in the build
// tree (build/bench-clips, or the folder named by KV_BENCH_CLIPS).
//
// Per clip, in this order:
//   decode_only           FFmpeg alone demuxes and decodes every frame (the limit);
//   unpaced               the engine presents every frame as soon as it is ready;
//   unpaced_drawn         the same, each frame also uploaded and drawn on the
//                         headless device before the next is presented;
//   realtime              played on the clock, video only;
//   realtime_drawn        the same, each frame drawn;
//   realtime_audio        played with sound (the audio device drives the clock).
// Every case runs in a child process of its own (this binary, started with
// --kv-case), so that its peak memory is its own. FFmpeg and the engine let
// FFmpeg choose the decoder threads and are timed over the same window:
// from before the file is opened until it is closed again (probe, decoder
// start-up, every frame, teardown), so fps = frames / window for both.
//
// Counters (ms unless named otherwise): fps; ratio (unpaced cases: fps over
// the median decode_only fps of the same clip in the same run, when the
// decode_only rounds ran first); presented, dropped,
// skipped (the engine's counters), missing (frames of the clip never
// presented); late (frames presented more than one frame interval after
// their due time), late_max, late_p99, interval_p99 (between presentations),
// start (Play to the first frame), end_late (how much later than the
// content's length the last frame came); cpu_s (user + system over the
// window), peak_mb (highest resident memory over the window; start_mb: at
// its start; start_anon_mb: private memory at its start, the graphics
// device's included), audio_gaps (audio callbacks that ran short of sound before
// the end), anon_mb (highest private memory, without the pages of shared
// libraries); hw (1: the video was decoded on the GPU); audio (1: an audio
// device played). A frame's due time is the first presented frame's arrival
// plus the difference of their frame numbers over the frame rate (numbers
// are read from the picture itself, so drops cannot shift them); the delay
// before the first frame is "start".
//
// In the drawn cases the frame callback returns only once the main thread
// has drawn the frame over a 1280x640 back buffer (upload, draw, read back),
// so a draw slower than the engine shows as lower fps or lateness, as it
// would in a player that shows every frame.
//
// The sound cases need an audio device: without a sound card the dummy
// SDL driver is chosen before anything opens audio; a case that still
// plays without sound fails instead of measuring the system clock.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClips.h"
#include "BenchProcess.h"
#include "authoring/clip/TestClipWriter.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/engine/PlaybackGraph.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/Texture.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

using Clock = bench::Clock;
constexpr int32_t kDecoderThreads =
    0;  // FFmpeg's own choice, as the player makes it; the same for both
constexpr int32_t kDrawWidth = 1280, kDrawHeight = 640;  // the headless device's back buffer

using bench::AnonPeak;
using bench::CpuSeconds;
using bench::Median;
using bench::Percentile;
using bench::Print;
using bench::Results;
using bench::Seconds;
using Window = bench::MeasuredWindow;

int RunDecodeOnly(const std::string& path, int32_t threads) {
  Results r;
  Window window(r);
  const int64_t frames = DecodeAllFrames(path, threads);  // open, probe, decode all, close
  const double seconds = window.End();
  r["presented"] = static_cast<double>(frames);
  r["fps"] = static_cast<double>(frames) / seconds;
  Print(r);
  return frames > 0 ? 0 : 1;
}

// What the engine's frame callback sees.
struct FrameProbe : VideoFrameSink {
  std::mutex mutex;
  std::condition_variable changed;
  bool draw = false;
  bool closing = false;
  Texture* pending = nullptr;  // a frame waiting to be drawn (draw mode)
  bool posted = false;         // the engine posted news to the host queue
  int32_t pendingWidth = 0, pendingHeight = 0;
  std::vector<int32_t> numbers;
  std::vector<Clock::time_point> arrivals;

  // Presentation thread, inside the media's lock. In draw mode it waits
  // until the main thread has drawn the frame: the texture stays the
  // frame's until the next one is presented, and that cannot happen while
  // this call waits.
  void OnFrame(const VideoFrame& frame) override {
    if (frame.IsEmpty()) return;
    const auto now = Clock::now();
    FrameProbe* p = this;
    int32_t number = -1;
    LockedRect lr;
    if (frame.texture->Lock(lr, kLockReadOnly)) {
      number = bench::FrameNumberOf(static_cast<const uint8_t*>(lr.bits), lr.pitch,
                                    frame.texture->IsPlanar() ? 1 : 4, frame.width, frame.height);
      frame.texture->Unlock();
    }
    std::unique_lock<std::mutex> lock(p->mutex);
    p->numbers.push_back(number);
    p->arrivals.push_back(now);
    if (!p->draw || p->closing) return;
    p->pending = frame.texture;
    p->pendingWidth = frame.width;
    p->pendingHeight = frame.height;
    p->changed.notify_all();
    p->changed.wait(lock, [p] { return p->pending == nullptr || p->closing; });
  }
};

struct EngineCase {
  bool draw = false;
  bool paced = false;
  bool audio = false;
};

int RunEngine(const std::string& path, int32_t fps, int32_t clipFrames, int32_t threads,
              const EngineCase& c) {
  std::string reason;
  auto device =
      GraphicsDevice::CreateHeadless(c.draw ? kDrawWidth : 64, c.draw ? kDrawHeight : 64, &reason);
  if (!device) {
    std::printf("error no headless device: %s\n", reason.c_str());
    return 1;
  }
  SpriteBatch sprites(*device);
  std::vector<uint8_t> readBack;
  FrameProbe probe;
  probe.draw = c.draw;

  EngineConfig config;
  config.decodeThreads = threads;
  config.unpaced = !c.paced;
  config.noAudio = !c.audio;
  HostEventQueue host;
  host.SetWakeup([&probe] {
    std::lock_guard<std::mutex> lock(probe.mutex);
    probe.posted = true;
    probe.changed.notify_all();
  });
  Results r;
  Window window(r);
  const auto t0 = window.Start();
  auto media = std::make_unique<CIWindowsMedia>();
  media->SetHostWindow(&host);
  media->SetDevice(device.get());
  media->SetEngineConfig(config);
  media->SetFrameSink(&probe);
  const std::u16string path16(path.begin(), path.end());
  if (!media->OpenFile(path16.c_str())) {
    std::printf("error the engine cannot open %s\n", path.c_str());
    return 1;
  }
  const auto opened = Clock::now();
  media->Play();
  const auto played = Clock::now();
  bool ended = false, failed = false, audio = false, blankDraw = false;
  int64_t drawn = 0;
  const auto deadline = played + std::chrono::seconds(120);
  while (!ended && Clock::now() < deadline) {
    {
      std::unique_lock<std::mutex> lock(probe.mutex);
      // Woken by a frame to draw or by the engine's news (the end); the
      // time-out is only a safety net, so the loop does not take turns on
      // the cores the decoder needs.
      probe.changed.wait_for(lock, std::chrono::milliseconds(100),
                             [&probe] { return probe.pending != nullptr || probe.posted; });
      probe.posted = false;
      if (probe.pending) {
        // Draw the frame over the whole back buffer (which uploads it) and
        // wait for the device to finish by reading the picture back.
        Texture* tex = probe.pending;
        const int32_t w = probe.pendingWidth, h = probe.pendingHeight;
        lock.unlock();
        device->BeginScene();
        device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
        sprites.Begin();
        sprites.SetTransform(MatrixScaling(static_cast<float>(kDrawWidth) / static_cast<float>(w),
                                           static_cast<float>(kDrawHeight) / static_cast<float>(h),
                                           1));
        sprites.Draw(tex, nullptr, 0xFFFFFFFF);
        sprites.End();
        device->EndScene();
        device->Present();
        device->ReadPixels(readBack);
        if (drawn++ == 0 && readBack.size() >= 4) {
          // The centre of the first picture must not be black (a draw that
          // shows nothing measures nothing).
          const size_t centre =
              (static_cast<size_t>(kDrawHeight / 2) * kDrawWidth + kDrawWidth / 2) * 4;
          blankDraw = centre + 2 < readBack.size() && readBack[centre] == 0 &&
                      readBack[centre + 1] == 0 && readBack[centre + 2] == 0;
        }
        lock.lock();
        probe.pending = nullptr;
        probe.changed.notify_all();
      }
    }
    if (!audio && media->GetGraph()) audio = media->GetGraph()->HasAudioOutput();
    HostEvent e;
    while (host.Poll(e)) {
      if (e.message != CIWindowsMedia::kGraphNotifyMessage) continue;
      MediaEvents* events = media->GetEvents();
      EngineEvent code{};
      intptr_t p1 = 0, p2 = 0;
      while (events && Succeeded(events->GetEvent(&code, &p1, &p2, 0))) {
        events->FreeEventParams(code, p1, p2);
        if (code == EngineEvent::Complete) ended = true;
        if (code == EngineEvent::ErrorAbort) ended = failed = true;
      }
    }
  }
  const auto end = Clock::now();
  const PlaybackStats stats = media->GetGraph() ? media->GetGraph()->GetStats() : PlaybackStats{};
  {
    std::lock_guard<std::mutex> lock(probe.mutex);
    probe.closing = true;
    probe.pending = nullptr;
    probe.changed.notify_all();
  }
  media.reset();  // closes the file, joins the engine's threads
  const double seconds = window.End();
  if (!ended) {
    std::printf("error the clip did not end within 120 s\n");
    return 1;
  }
  if (failed) {
    std::printf("error the engine aborted playback\n");
    return 1;
  }
  if (blankDraw) {
    std::printf("error the drawn picture is black\n");
    return 1;
  }

  std::lock_guard<std::mutex> lock(probe.mutex);
  const size_t n = probe.arrivals.size();
  r["open_ms"] = Seconds(t0, opened) * 1000;
  r["presented"] = static_cast<double>(n);
  r["fps"] = static_cast<double>(n) / seconds;
  r["dropped"] = static_cast<double>(stats.framesDropped);
  r["skipped"] = static_cast<double>(stats.framesSkipped);
  r["engine_presented"] = static_cast<double>(stats.framesPresented);
  r["hw"] = stats.hardwareDecode ? 1 : 0;
  r["audio"] = audio ? 1 : 0;
  r["audio_gaps"] = static_cast<double>(stats.audioGaps);
  if (c.draw) r["drawn"] = static_cast<double>(drawn);
  std::vector<bool> seen(static_cast<size_t>(clipFrames), false);
  int64_t unreadable = 0, backwards = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t k = probe.numbers[i];
    if (k < 0 || k >= clipFrames) {
      ++unreadable;
      continue;
    }
    seen[static_cast<size_t>(k)] = true;
    if (i > 0 && k <= probe.numbers[i - 1]) ++backwards;
  }
  r["missing"] = static_cast<double>(std::count(seen.begin(), seen.end(), false));
  r["unreadable"] = static_cast<double>(unreadable);
  r["out_of_order"] = static_cast<double>(backwards);
  if (n > 0) r["start_ms"] = Seconds(played, probe.arrivals.front()) * 1000;
  if (c.paced && n > 0 && probe.numbers.front() >= 0) {
    const double interval = 1.0 / fps;
    std::vector<double> lateness, gaps;
    int64_t late = 0;
    for (size_t i = 0; i < n; ++i) {
      if (probe.numbers[i] < 0) continue;
      const double due = (probe.numbers[i] - probe.numbers.front()) * interval;
      const double ms = (Seconds(probe.arrivals.front(), probe.arrivals[i]) - due) * 1000;
      lateness.push_back(ms);
      if (ms > interval * 1000) ++late;
      if (i > 0) gaps.push_back(Seconds(probe.arrivals[i - 1], probe.arrivals[i]) * 1000);
    }
    r["late"] = static_cast<double>(late);
    // The engine's own view: (playback clock - frame time) at presentation.
    r["clock_late_max_ms"] = static_cast<double>(stats.maxLateness) / kMediaTimePerMs;
    r["late_max_ms"] = lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    r["late_p99_ms"] = Percentile(lateness, 0.99);
    r["interval_p99_ms"] = Percentile(gaps, 0.99);
    r["interval_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    const double content = (clipFrames - probe.numbers.front()) * interval;
    r["end_late_ms"] = (Seconds(probe.arrivals.front(), end) - content) * 1000;
  }
  Print(r);
  return 0;
}

int RunChild(int argc, char** argv) {
  // --kv-case MODE PATH FPS FRAMES THREADS; MODE: decode, or engine[+draw][+paced][+audio]
  if (argc < 7) return 2;
  const std::string mode = argv[2], path = argv[3];
  const int32_t fps = std::atoi(argv[4]), frames = std::atoi(argv[5]), threads = std::atoi(argv[6]);
  if (mode == "decode") return RunDecodeOnly(path, threads);
  EngineCase c;
  c.draw = mode.find("+draw") != std::string::npos;
  c.paced = mode.find("+paced") != std::string::npos;
  c.audio = mode.find("+audio") != std::string::npos;
  return RunEngine(path, fps, frames, threads, c);
}

// ---------------------------------------------------------------------------
// Parent side: the benchmarks.

struct PreparedClip {
  bench::ClipSpec spec;
  bench::ClipInfo info;
};
std::vector<PreparedClip> g_clips;
std::map<std::string, std::vector<double>> g_decodeFps;  // per clip, this run
std::string g_audioDriver;

// Runs one case in a child; false with the reason in *error.
bool RunCase(const std::string& mode, const PreparedClip& clip, Results* out, std::string* error) {
  return bench::RunChildCase({mode, clip.info.path, std::to_string(clip.spec.fps),
                              std::to_string(clip.info.frames), std::to_string(kDecoderThreads)},
                             out, error);
}

void Report(benchmark::State& state, const Results& r) {
  static const char* const kSkip[] = {"window_s", "reset_ok", "engine_presented", "unreadable"};
  for (const auto& [key, value] : r) {
    if (std::find_if(std::begin(kSkip), std::end(kSkip), [&](const char* s) { return key == s; }) !=
        std::end(kSkip))
      continue;
    std::string name = key;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "_ms") == 0)
      name.resize(name.size() - 3);
    state.counters[name] = value;
  }
}

void BM_Case(benchmark::State& state, size_t clipIndex, std::string mode) {
  const PreparedClip& clip = g_clips[clipIndex];
  Results r;
  for (auto _ : state) {
    std::string error;
    r.clear();
    if (mode != "decode" && g_decodeFps[clip.spec.name].empty()) {
      // The baseline case was filtered out: measure it now, in the same run.
      Results base;
      if (RunCase("decode", clip, &base, &error))
        g_decodeFps[clip.spec.name].push_back(base["fps"]);
    }
    if (!RunCase(mode, clip, &r, &error)) return state.SkipWithError(error.c_str());
    state.SetIterationTime(r["window_s"]);
  }
  if (mode == "decode") {
    g_decodeFps[clip.spec.name].push_back(r["fps"]);
  } else {
    const double base = Median(g_decodeFps[clip.spec.name]);
    if (base > 0 && mode.find("+paced") == std::string::npos) r["ratio"] = r["fps"] / base;
    if (mode.find("+audio") != std::string::npos && r["audio"] == 0)
      return state.SkipWithError(("no audio output (SDL driver " + g_audioDriver +
                                  "): the case would run on the system clock")
                                     .c_str());
  }
  Report(state, r);
  char label[160];
  std::snprintf(label, sizeof label, "%dx%d %d fps %.1f Mbit/s, decoder threads: %s%s",
                clip.spec.width, clip.spec.height, clip.spec.fps, clip.info.videoBitRate / 1e6,
                kDecoderThreads > 0 ? std::to_string(kDecoderThreads).c_str() : "FFmpeg's choice",
                mode == "decode" ? "" : (r["hw"] != 0 ? ", GPU decoding" : ", software decoding"));
  state.SetLabel(label);
}

// ---------------------------------------------------------------------------
// Audio/video offset: a flash (white frame) and a tone burst at every whole
// second, everything else black and silent. The offset is (wall time the
// flash frame reaches the media's frame callback) - (wall time the burst's
// first sample is due at the audio device's output), per burst.
struct FlashAndTone : VideoFrameSink {
  static constexpr int32_t kFlashFps = 30;
  static constexpr double kFlashSeconds = 8.0;
  std::mutex mutex;
  std::vector<MediaTime> flashes;  // wall time of each flash frame, 100 ns
  std::vector<MediaTime> bursts;   // wall time each burst is heard, 100 ns
  int64_t frames = 0;
  int64_t silentRun = INT32_MAX;  // samples since the last loud one (silence before the start)

  static MediaTime Now() {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               Clock::now().time_since_epoch())
        .count();
  }
  void OnFrame(const VideoFrame& frame) override {
    if (frame.IsEmpty()) return;
    FlashAndTone* t = this;
    std::lock_guard<std::mutex> lock(t->mutex);
    if (t->frames++ % kFlashFps == 0) t->flashes.push_back(Now());
  }
  void OnAudio(const float* samples, int32_t count, int32_t rate, MediaTime heardAt) {
    std::lock_guard<std::mutex> lock(mutex);
    for (int32_t i = 0; i < count; ++i) {
      const bool loud = std::fabs(samples[2 * i]) > 0.1f;
      // An onset needs half a second of silence before it (the codec rings
      // a little around each burst).
      if (loud && silentRun > rate / 2)
        bursts.push_back(heardAt + static_cast<MediaTime>(i) * kMediaTimePerSecond / rate);
      silentRun = loud ? 0 : silentRun + 1;
    }
  }
};

void BM_AudioVideoOffset(benchmark::State& state) {
  test::TempFolder folder;
  const std::string clipPath = folder.File("flashes.mp4");
  TestClipOptions clip;
  clip.width = 320;
  clip.height = 160;
  clip.fps = FlashAndTone::kFlashFps;
  clip.seconds = FlashAndTone::kFlashSeconds;
  clip.withAudio = true;
  clip.toneHz = 1000.0;
  clip.gop = FlashAndTone::kFlashFps;
  clip.colourForFrame = [](int32_t n) {
    return n % FlashAndTone::kFlashFps == 0 ? 0xFFFFFFu : 0x000000u;
  };
  clip.toneGate = [](double t) { return t - std::floor(t) < 0.1; };
  std::unique_ptr<GraphicsDevice> device = GraphicsDevice::CreateHeadless(64, 64);
  std::string error;
  if (!device || !WriteTestClip(clipPath, clip, &error))
    return state.SkipWithError("no clip or device");

  FlashAndTone probe;
  PlaybackStats stats;
  bool audio = false;
  for (auto _ : state) {
    EngineConfig config;
    config.audioTap = [&probe](const float* samples, int32_t count, int32_t rate, MediaTime at) {
      probe.OnAudio(samples, count, rate, at);
    };
    HostEventQueue host;
    CIWindowsMedia media;
    media.SetHostWindow(&host);
    media.SetDevice(device.get());
    media.SetEngineConfig(config);
    media.SetFrameSink(&probe);
    if (!media.OpenFile(std::u16string(clipPath.begin(), clipPath.end()).c_str()))
      return state.SkipWithError("open failed");
    const auto start = Clock::now();
    media.Play();
    HostEvent e;
    while (!host.Wait(e, std::chrono::milliseconds(60000)) ||
           e.message != CIWindowsMedia::kGraphNotifyMessage) {
      audio = audio || media.GetGraph()->HasAudioOutput();
    }
    audio = audio || media.GetGraph()->HasAudioOutput();
    stats = media.GetGraph()->GetStats();
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
  if (!audio)
    return state.SkipWithError(("no audio output (SDL driver " + g_audioDriver +
                                "): nothing to measure the offset against")
                                   .c_str());
  std::lock_guard<std::mutex> lock(probe.mutex);
  const size_t n = std::min(probe.flashes.size(), probe.bursts.size());
  if (n == 0 || stats.framesDropped != 0)
    return state.SkipWithError("no flash/burst pairs (or frames were dropped)");
  double sum = 0, lo = 1e9, hi = -1e9;
  for (size_t i = 0; i < n; ++i) {
    const double ms = static_cast<double>(probe.flashes[i] - probe.bursts[i]) / kMediaTimePerMs;
    sum += ms;
    lo = std::min(lo, ms);
    hi = std::max(hi, ms);
  }
  state.counters["pairs"] = static_cast<double>(n);
  state.counters["offset_mean"] = sum / static_cast<double>(n);
  state.counters["offset_min"] = lo;
  state.counters["offset_max"] = hi;
  state.SetLabel("ms, video - audio; positive: the picture comes late (SDL driver " +
                 g_audioDriver + ")");
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  using namespace kv;
  if (argc > 1 && std::strcmp(argv[1], "--kv-case") == 0) return RunChild(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_audioDriver = bench::ChooseAudioDriver();
  std::fprintf(stderr, "audio driver: %s\n", g_audioDriver.c_str());

  const std::string folder = bench::ClipFolder();
  for (const bench::ClipSpec& spec : bench::BenchmarkClips()) {
    PreparedClip clip{spec, {}};
    std::string error;
    if (!bench::PrepareClip(spec, folder, &clip.info, &error)) {
      std::fprintf(stderr, "FAILED to prepare the %s clip: %s\n", spec.name.c_str(), error.c_str());
      return 1;
    }
    std::fprintf(stderr, "clip %s: %s, %lld frames, video %.1f Mbit/s, High profile (%s)\n",
                 spec.name.c_str(), clip.info.path.c_str(),
                 static_cast<long long>(clip.info.frames), clip.info.videoBitRate / 1e6,
                 clip.info.reused
                     ? "cached"
                     : ("made in " + std::to_string(static_cast<int>(clip.info.makeSeconds)) + " s")
                           .c_str());
    g_clips.push_back(clip);
  }
  static const char* const kModes[][2] = {
      {"decode_only", "decode"},
      {"unpaced", "engine"},
      {"unpaced_drawn", "engine+draw"},
      {"realtime", "engine+paced"},
      {"realtime_drawn", "engine+paced+draw"},
      {"realtime_audio", "engine+paced+audio"},
  };
  for (size_t i = 0; i < g_clips.size(); ++i)
    for (const auto& mode : kModes)
      benchmark::RegisterBenchmark((std::string(mode[0]) + "/" + g_clips[i].spec.name).c_str(),
                                   BM_Case, i, std::string(mode[1]))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("audio_video_offset", BM_AudioVideoOffset)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
