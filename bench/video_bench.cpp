// Video playback figures on a generated 3840x1920 clip (30 fps, 10 s, with a
// tone): FFmpeg's decode-only throughput (the limit), the engine's delivered
// frames per second when presentation is not paced (and its ratio to the
// limit, same decoder thread count), and real-time playback: frames shown,
// dropped, and the spread of (presentation time - frame time). A second,
// small clip of flashes and tone bursts gives the audio/video offset.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/media/HostEventQueue.h"
#include "platform/media/PlaybackGraph.h"
#include "support/TestClips.h"
#include "tools/clip/TestClipWriter.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

constexpr int32_t kWidth = 3840, kHeight = 1920, kFps = 30;
constexpr double kSeconds = 10.0;
constexpr int32_t kDecoderThreads = 2;

// A panning panorama: smooth bands plus block texture that moves sideways.
// The plain picture is easy to decode (the worst case for the engine's share
// of the work); the detailed one adds fine grain, as camera footage has.
void PaintPanorama(int32_t n, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h, bool detailed) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bgra + static_cast<size_t>(y) * pitch;
    const uint32_t by = static_cast<uint32_t>(y / 16);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t bx = static_cast<uint32_t>((x + 12 * n) / 16);
      uint32_t hash = bx * 73856093u ^ by * 19349663u;
      hash ^= hash >> 13;
      hash *= 0x5bd1e995u;
      uint8_t texture = static_cast<uint8_t>((hash >> 24) & 0x3F);
      if (detailed) {
        uint32_t grain =
            static_cast<uint32_t>(x + 12 * n) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
        grain ^= grain >> 15;
        texture = static_cast<uint8_t>(texture / 2 + ((grain * 2246822519u) >> 27));
      }
      row[4 * x + 0] = static_cast<uint8_t>(((x + 12 * n) * 255 / w) / 2 + texture);
      row[4 * x + 1] = static_cast<uint8_t>((y * 255 / h) / 2 + texture);
      row[4 * x + 2] = static_cast<uint8_t>(128 + texture);
      row[4 * x + 3] = 255;
    }
  }
}

struct Fixture {
  test::TempFolder folder;
  std::string clipPath;
  bool h264 = false;
  bool ok = false;
  std::unique_ptr<GraphicsDevice> device;

  explicit Fixture(bool detailed) {
    clipPath = folder.File(detailed ? "detailed4k.mp4" : "plain4k.mp4");
    TestClipOptions clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.fps = kFps;
    clip.seconds = kSeconds;
    clip.withAudio = true;
    clip.gop = 30;
    h264 = HasH264Encoder();
    clip.codec = h264 ? TestClipOptions::Codec::H264 : TestClipOptions::Codec::Mpeg4;
    clip.painter = [detailed](int32_t n, uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
      PaintPanorama(n, p, pitch, w, h, detailed);
    };
    std::string error;
    ok = WriteTestClip(clipPath, clip, &error);
    if (!ok) std::fprintf(stderr, "clip not written: %s\n", error.c_str());
    device = GraphicsDevice::CreateHeadless(64, 64);
    ok = ok && device != nullptr;
  }
};

Fixture& Clip(bool detailed = true) {
  static Fixture plain(false);
  static Fixture rich(true);
  return detailed ? rich : plain;
}

struct Counter {
  std::atomic<int64_t> frames{0};
  std::vector<double> arrivals;  // seconds since the counter's start, per frame
  std::chrono::steady_clock::time_point start;
  static void OnFrame(const VideoFrame& frame, void* data) {
    if (frame.IsEmpty()) return;  // the video closes
    auto* c = static_cast<Counter*>(data);
    const int64_t n = c->frames.fetch_add(1, std::memory_order_relaxed);
    if (n >= 0 && static_cast<size_t>(n) < c->arrivals.size())
      c->arrivals[static_cast<size_t>(n)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - c->start).count();
  }
};

// Spread of (arrival - frame time) over all frames when none was dropped:
// max - min and the 1st..99th percentile range, in milliseconds.
void Spread(const Counter& c, double* full, double* p1p99) {
  std::vector<double> offsets;
  const size_t n = std::min(static_cast<size_t>(c.frames.load()), c.arrivals.size());
  for (size_t i = 0; i < n; ++i) offsets.push_back(c.arrivals[i] - static_cast<double>(i) / kFps);
  if (offsets.empty()) return;
  std::sort(offsets.begin(), offsets.end());
  *full = (offsets.back() - offsets.front()) * 1000;
  *p1p99 = (offsets[offsets.size() * 99 / 100] - offsets[offsets.size() / 100]) * 1000;
}

// Plays the clip to its end through the video media; returns the seconds taken.
double PlayToEnd(Fixture& f, const EngineConfig& config, Counter& counter, PlaybackStats* stats) {
  HostEventQueue host;
  CIWindowsMedia media;
  media.SetHostWindow(&host);
  media.SetDevice(f.device.get());
  media.SetEngineConfig(config);
  media.SetFrameCallback(&Counter::OnFrame, &counter);
  if (!media.OpenFile(std::u16string(f.clipPath.begin(), f.clipPath.end()).c_str())) return -1;
  media.Pause();  // cue: let the decoders fill the queue before the clock starts
  std::this_thread::sleep_for(std::chrono::milliseconds(config.unpaced ? 0 : 300));
  media.GetGraph()->ResetStats();
  counter.frames = 0;
  counter.arrivals.assign(static_cast<size_t>(kFps * kSeconds) + 16, 0.0);
  const auto start = std::chrono::steady_clock::now();
  counter.start = start;
  media.Play();
  HostEvent e;
  while (!host.Wait(e, std::chrono::milliseconds(60000)) ||
         e.message != CIWindowsMedia::kGraphNotifyMessage) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (stats) *stats = media.GetGraph()->GetStats();
  return seconds;
}

// Decode-only and unpaced engine runs alternate (the machine is shared, so
// each figure is the best of its runs, taken under the same conditions).
void BM_Throughput(benchmark::State& state) {
  Fixture& f = Clip(state.range(0) != 0);
  if (!f.ok) return state.SkipWithError("no clip or device");
  EngineConfig config;
  config.unpaced = true;
  config.decodeThreads = kDecoderThreads;
  double bestDecode = 0, bestEngine = 0, total = 0;
  int64_t decoded = 0, delivered = 0;
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      auto start = std::chrono::steady_clock::now();
      decoded = DecodeAllFrames(f.clipPath, kDecoderThreads);
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bestDecode = std::max(bestDecode, static_cast<double>(decoded) / seconds);
      total += seconds;
      Counter counter;
      seconds = PlayToEnd(f, config, counter, nullptr);
      if (seconds <= 0) return state.SkipWithError("open failed");
      delivered = counter.frames.load();
      bestEngine = std::max(bestEngine, static_cast<double>(delivered) / seconds);
      total += seconds;
    }
    state.SetIterationTime(total);
  }
  state.counters["decoded_frames"] = static_cast<double>(decoded);
  state.counters["delivered_frames"] = static_cast<double>(delivered);
  state.counters["decode_only_fps"] = bestDecode;
  state.counters["engine_fps"] = bestEngine;
  state.counters["ratio"] = bestDecode > 0 ? bestEngine / bestDecode : 0;
  std::string label = f.h264 ? "h264" : "mpeg4";
  label += state.range(0) ? " detailed" : " plain";
  state.SetLabel(label + " 3840x1920, 2 decoder threads");
}

void RealTime(benchmark::State& state, bool audio) {
  Fixture& f = Clip();
  if (!f.ok) return state.SkipWithError("no clip or device");
  EngineConfig config;
  config.decodeThreads = kDecoderThreads;
  config.noAudio = !audio;
  Counter counter;
  PlaybackStats stats;
  double seconds = 0;
  for (auto _ : state) {
    seconds = PlayToEnd(f, config, counter, &stats);
    if (seconds <= 0) return state.SkipWithError("open failed");
    state.SetIterationTime(seconds);
  }
  state.counters["presented"] = static_cast<double>(stats.framesPresented);
  state.counters["dropped"] = static_cast<double>(stats.framesDropped);
  // Against the playback clock (the audio device's position when audio plays).
  state.counters["clock_lateness_min_ms"] =
      static_cast<double>(stats.minLateness) / kMediaTimePerMs;
  state.counters["clock_lateness_max_ms"] =
      static_cast<double>(stats.maxLateness) / kMediaTimePerMs;
  state.counters["clock_spread_ms"] =
      static_cast<double>(stats.maxLateness - stats.minLateness) / kMediaTimePerMs;
  double full = 0, p1p99 = 0;
  if (stats.framesDropped == 0) Spread(counter, &full, &p1p99);
  // Against the wall clock, measured at the frame callback.
  state.counters["wall_spread_ms"] = full;
  state.counters["wall_spread_p1_p99_ms"] = p1p99;
  state.counters["duration_s"] = seconds;
}

// A flash (white frame) and a tone burst at every whole second; everything
// else black and silent. The offset is (wall time the flash frame reaches
// the media's frame callback) - (wall time the burst's first sample is due
// at the audio device's output), per burst.
struct FlashAndTone {
  static constexpr int32_t kFlashFps = 30;
  static constexpr double kFlashSeconds = 8.0;
  std::mutex mutex;
  std::vector<MediaTime> flashes;  // wall time of each flash frame, 100 ns
  std::vector<MediaTime> bursts;   // wall time each burst is heard, 100 ns
  int64_t frames = 0;
  int64_t silentRun = INT32_MAX;  // samples since the last loud one (silence before the start)

  static MediaTime Now() {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static void OnFrame(const VideoFrame& frame, void* data) {
    if (frame.IsEmpty()) return;  // the video closes
    auto* t = static_cast<FlashAndTone*>(data);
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
    media.SetFrameCallback(&FlashAndTone::OnFrame, &probe);
    if (!media.OpenFile(std::u16string(clipPath.begin(), clipPath.end()).c_str()))
      return state.SkipWithError("open failed");
    const auto start = std::chrono::steady_clock::now();
    media.Play();
    HostEvent e;
    while (!host.Wait(e, std::chrono::milliseconds(60000)) ||
           e.message != CIWindowsMedia::kGraphNotifyMessage) {
    }
    stats = media.GetGraph()->GetStats();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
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
  state.counters["offset_mean_ms"] = sum / static_cast<double>(n);
  state.counters["offset_min_ms"] = lo;
  state.counters["offset_max_ms"] = hi;
  state.SetLabel("video - audio; positive: the picture comes late");
}

void BM_RealTime30fps(benchmark::State& state) { RealTime(state, false); }
void BM_RealTime30fpsAudioClock(benchmark::State& state) { RealTime(state, true); }

BENCHMARK(BM_Throughput)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTime30fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTime30fpsAudioClock)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioVideoOffset)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
