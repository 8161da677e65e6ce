// The player as a user runs it, on the display named by DISPLAY (run it with
// scripts/measure-player.sh, which starts a private virtual display): the
// program opens a clip like camera footage (bench/BenchClips.h) with its own
// skin, the window is made 1280 x 720, and the clip plays with sound.
//
// Per clip (1920x960 30 fps, 3840x1920 30 and 60 fps; 13 s each), each case
// in a child process of its own (this binary with --kv-case), in this order:
//   decode_only   FFmpeg alone demuxes and decodes every frame: the floor,
//                 measured in the same run as the cases beside it;
//   window        the player plays the clip; over 10 s from its second
//                 second: video frames shown per second and as a share of
//                 the clip's rate, frames the window never showed (replaced
//                 before a draw), frames shown later than one frame interval
//                 after they arrived, the engine's dropped and skipped
//                 frames and sound gaps, the process's CPU;
//   stages        the same with each frame's stages timed (the device is
//                 finished after each stage, so this case runs slower):
//                 milliseconds per frame of the camera step, background,
//                 panorama (with the upload of new video frames), controls
//                 and present, and the uploads per video frame.
// And once: paused, the player paused at the first frame on a still view,
// its CPU as a share of one core over 5 s and the frames it drew; and
// start/4k30, start_package/4k30: the time from the process's start to the
// first video picture in the window, the clip opened on its own and through
// a package that names it (the median of 5 starts each), beside FFmpeg's
// time from the process's start to the clip's first decoded frame (median
// of 5, in the same run).
//
// Counters: fps (decode_only: frames decoded per second; window: video
// frames shown per second); shown_ratio (frames shown over the clip's
// frames in the window); cpu_per_s (CPU seconds per second of video:
// decode_only's over the clip's length, the player's over the window);
// cpu_x (the player's cpu_per_s over decode_only's), decode_x (decode_only
// fps over the clip's rate: how much faster than real time FFmpeg alone
// decodes on this machine at this moment), own_mb (private memory added over
// what the process held at its start), own_x (over decode_only's own_mb);
// first_picture_ms (start cases), ffmpeg_first_frame_ms and start_x (the
// first over the second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchClips.h"
#include "BenchProcess.h"
#include "app/CKestravaApp.h"
#include "app/CMainWindow.h"
#include "authoring/clip/TestClipWriter.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "platform/engine/PlaybackGraph.h"
#include "platform/gfx/GraphicsDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

using bench::Clock;
using bench::Results;

constexpr int32_t kWindowWidth = 1280, kWindowHeight = 720;
constexpr double kWarmUpSeconds = 2.0;
constexpr double kPlaySeconds = 10.0;
constexpr double kPausedSeconds = 5.0;

std::vector<bench::ClipSpec> WindowClips() {
  return {
      {"1080p30", 1920, 960, 30, 13.0, 14'000'000, 8'000'000, 40'000'000},
      {"4k30", 3840, 1920, 30, 13.0, 50'000'000},
      {"4k60", 3840, 1920, 60, 13.0, 42'000'000, 40'000'000, 100'000'000, true, 2},
  };
}

// ---------------------------------------------------------------------------
// Child side.

int RunDecodeOnly(const std::string& path, int32_t fps) {
  Results r;
  bench::MeasuredWindow window(r);
  const int64_t frames = DecodeAllFrames(path, 0);  // FFmpeg's choice of threads, as the player
  window.End();
  r["frames"] = static_cast<double>(frames);
  r["fps"] = static_cast<double>(frames) / r["window_s"];
  if (frames > 0) r["cpu_per_s"] = r["cpu_s"] / (static_cast<double>(frames) / fps);
  bench::Print(r);
  return frames > 0 ? 0 : 1;
}

PlaybackStats EngineStats(CMainWindow& window) {
  CIVirtualTour* tour = window.GetMedia();
  CIScene* scene = tour != nullptr ? tour->GetCurrentScene() : nullptr;
  CIWindowsMedia* media = scene != nullptr ? scene->GetVideoMedia() : nullptr;
  PlaybackGraph* graph = media != nullptr ? media->GetGraph() : nullptr;
  return graph != nullptr ? graph->GetStats() : PlaybackStats{};
}

// The player on `path`; `measure` runs on a thread of its own once the loop
// starts and ends it by asking the window to quit. `prepare` runs on the
// main thread first.
int RunPlayer(const std::string& path, const std::function<void(CMainWindow&)>& prepare,
              const std::function<void(CMainWindow&)>& measure) {
  CKestravaApp app([](const std::string& message) { std::printf("error %s\n", message.c_str()); });
  PlayerOptions options;
  options.path = path;
  app.SetOptions(options);
  std::thread measurer;
  app.SetLoopStartHook([&](CMainWindow& window) {
    window.Move(0, 0, kWindowWidth, kWindowHeight, true);
    prepare(window);
    measurer = std::thread([&window, &measure] {
      measure(window);
      window.GetPlatformWindow()->RequestQuit();
    });
  });
  app.InitInstance();
  if (measurer.joinable()) measurer.join();
  return app.ExitInstance();
}

int RunWindow(const std::string& path, int32_t fps, bool stages) {
  Results r;
  const double startAnon = static_cast<double>(bench::StatusField("RssAnon")) / 1024;
  bool sized = false;
  const int code = RunPlayer(
      path,
      [&](CMainWindow& window) {
        window.SetLateAfterMs(1000.0 / fps);
        window.SetStageTiming(stages);
        sized = window.GetPlatformWindow()->ClientWidth() == kWindowWidth &&
                window.GetPlatformWindow()->ClientHeight() == kWindowHeight;
      },
      [&](CMainWindow& window) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
        const CMainWindow::VideoShowStats show0 = window.GetVideoShowStats();
        const PlaybackStats engine0 = EngineStats(window);
        const FrameStageTimes stages0 = window.GetStageTimes();
        const GraphicsDevice::UploadStats uploads0 = window.GetDevice()->GetUploadStats();
        const uint64_t frames0 = window.FrameCount();
        bench::MeasuredWindow measured(r);
        std::this_thread::sleep_for(std::chrono::duration<double>(kPlaySeconds));
        const double seconds = measured.End();
        const CMainWindow::VideoShowStats show = window.GetVideoShowStats();
        const PlaybackStats engine = EngineStats(window);
        const FrameStageTimes st = window.GetStageTimes();
        const GraphicsDevice::UploadStats uploads = window.GetDevice()->GetUploadStats();
        const double shown = static_cast<double>(show.shown - show0.shown);
        r["shown"] = shown;
        r["fps"] = shown / seconds;
        r["shown_ratio"] = shown / (seconds * fps);
        r["unshown"] = static_cast<double>(show.unshown - show0.unshown);
        r["late"] = static_cast<double>(show.late - show0.late);
        r["delay_max_ms"] = show.maxDelayMs;
        r["drawn"] = static_cast<double>(window.FrameCount() - frames0);
        r["dropped"] = static_cast<double>(engine.framesDropped - engine0.framesDropped);
        r["skipped"] = static_cast<double>(engine.framesSkipped - engine0.framesSkipped);
        r["audio_gaps"] = static_cast<double>(engine.audioGaps - engine0.audioGaps);
        r["clock_late_max_ms"] = static_cast<double>(engine.maxLateness) / kMediaTimePerMs;
        r["hw"] = engine.hardwareDecode ? 1 : 0;
        r["cpu_per_s"] = r["cpu_s"] / seconds;
        const double n = static_cast<double>(st.frames - stages0.frames);
        if (stages && n > 0) {
          r["update_ms"] = (st.update - stages0.update) / n;
          r["background_ms"] = (st.background - stages0.background) / n;
          r["view_ms"] = (st.view - stages0.view) / n;
          r["controls_ms"] = (st.controls - stages0.controls) / n;
          r["present_ms"] = (st.present - stages0.present) / n;
          r["upload_ms"] = (uploads.seconds - uploads0.seconds) * 1000 / n;
        }
        if (shown > 0)
          r["uploads_per_shown"] = static_cast<double>(uploads.uploads - uploads0.uploads) / shown;
      });
  r["start_anon_mb"] = startAnon;
  if (!sized) {
    std::printf("error the window is not %dx%d\n", kWindowWidth, kWindowHeight);
    return 1;
  }
  if (code != 0 || r.find("shown") == r.end()) {
    std::printf("error the player ended with %d before measuring\n", code);
    return 1;
  }
  if (r["shown"] == 0) {
    std::printf("error no video frame was shown\n");
    return 1;
  }
  bench::Print(r);
  return 0;
}

int RunPaused(const std::string& path) {
  Results r;
  const int code = RunPlayer(
      path,
      [](CMainWindow& window) {
        // Paused once the first frame is on the screen, as a user pauses.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (window.GetVideoShowStats().shown == 0 && Clock::now() < deadline) {
          window.GetPlatformWindow()->PumpPending();
          window.OnIdle();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        window.GetMedia()->Pause();
      },
      [&](CMainWindow& window) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
        const uint64_t frames0 = window.FrameCount();
        const uint64_t shown0 = window.GetVideoShowStats().shown;
        const std::map<std::string, double> threads0 = bench::ThreadCpuSeconds();
        bench::MeasuredWindow measured(r, false);
        std::this_thread::sleep_for(std::chrono::duration<double>(kPausedSeconds));
        const double seconds = measured.End();
        // Where the rest goes: each thread that used 0.1% of a core or more.
        for (const auto& [name, cpu] : bench::ThreadCpuSeconds()) {
          const auto before = threads0.find(name);
          const double share = (cpu - (before != threads0.end() ? before->second : 0.0)) / seconds;
          if (share >= 0.001) r["t_" + name] = share;
        }
        r["cpu_share_of_one_core"] = r["cpu_s"] / seconds;
        r["drawn"] = static_cast<double>(window.FrameCount() - frames0);
        r["shown_before"] = static_cast<double>(shown0);
      });
  if (code != 0 || r.find("cpu_s") == r.end()) {
    std::printf("error the player ended with %d before measuring\n", code);
    return 1;
  }
  if (r["shown_before"] == 0) {
    std::printf("error the paused player never showed its first frame\n");
    return 1;
  }
  bench::Print(r);
  return 0;
}

// When the child process's main began: start times count from it.
Clock::time_point g_processStart;

double MsSinceStart() {
  return std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count();
}

// The player from its start to its first video picture in the window.
int RunStart(const std::string& path) {
  Results r;
  double first = -1;
  const int code = RunPlayer(
      path, [](CMainWindow&) {},
      [&](CMainWindow& window) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (window.GetVideoShowStats().shown == 0 && Clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (window.GetVideoShowStats().shown > 0) first = MsSinceStart();
      });
  if (code != 0 || first < 0) {
    std::printf("error no picture within 30 s (the player ended with %d)\n", code);
    return 1;
  }
  r["first_picture_ms"] = first;
  bench::Print(r);
  return 0;
}

// FFmpeg alone from the same start to the clip's first decoded frame:
// open, read the stream's parameters, open the decoder (its own choice of
// threads, as the player's), decode until a frame comes out.
int RunFirstFrame(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 1;
  bool decoded = false;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int index = avformat_find_stream_info(format, nullptr) >= 0
                        ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  if (index >= 0) {
    const AVCodec* decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec != nullptr &&
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
      while (!decoded && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
          decoded = avcodec_receive_frame(codec, frame) >= 0;
        av_packet_unref(packet);
      }
      if (!decoded && avcodec_send_packet(codec, nullptr) >= 0)
        decoded = avcodec_receive_frame(codec, frame) >= 0;
    }
  }
  const double ms = MsSinceStart();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  if (!decoded) {
    std::printf("error FFmpeg decoded no frame\n");
    return 1;
  }
  Results r;
  r["ffmpeg_first_frame_ms"] = ms;
  bench::Print(r);
  return 0;
}

int RunChild(int argc, char** argv) {
  // --kv-case MODE PATH FPS; MODE: decode, window, stages, paused, start,
  // first_frame
  if (argc < 5) return 2;
  const std::string mode = argv[2], path = argv[3];
  const int32_t fps = std::atoi(argv[4]);
  if (fps <= 0) return 2;
  if (mode == "decode") return RunDecodeOnly(path, fps);
  if (mode == "window") return RunWindow(path, fps, false);
  if (mode == "stages") return RunWindow(path, fps, true);
  if (mode == "paused") return RunPaused(path);
  if (mode == "start") return RunStart(path);
  if (mode == "first_frame") return RunFirstFrame(path);
  return 2;
}

// ---------------------------------------------------------------------------
// Parent side.

struct PreparedClip {
  bench::ClipSpec spec;
  bench::ClipInfo info;
};
std::vector<PreparedClip> g_clips;
std::map<std::string, Results> g_decode;  // per clip, this run

bool RunCase(const std::string& mode, const PreparedClip& clip, Results* out, std::string* error) {
  return bench::RunChildCase({mode, clip.info.path, std::to_string(clip.spec.fps)}, out, error);
}

void Report(benchmark::State& state, const Results& r) {
  static const char* const kKeep[] = {"fps",
                                      "shown_ratio",
                                      "unshown",
                                      "late",
                                      "delay_max_ms",
                                      "dropped",
                                      "skipped",
                                      "audio_gaps",
                                      "cpu_per_s",
                                      "cpu_x",
                                      "decode_x",
                                      "own_mb",
                                      "own_x",
                                      "hw",
                                      "update_ms",
                                      "background_ms",
                                      "view_ms",
                                      "controls_ms",
                                      "present_ms",
                                      "upload_ms",
                                      "uploads_per_shown",
                                      "cpu_share_of_one_core",
                                      "drawn",
                                      "clock_late_max_ms"};
  for (const auto& [key, value] : r)
    if (key.rfind("t_", 0) == 0) state.counters[key] = value;  // a thread's share of a core
  for (const char* key : kKeep) {
    const auto it = r.find(key);
    if (it == r.end()) continue;
    std::string name = key;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "_ms") == 0)
      name.resize(name.size() - 3);
    state.counters[name] = it->second;
  }
}

// A package beside the clip that names it (the program's own skin, as a
// package made for it would carry one); "" when it cannot be written.
std::string PackageFor(const PreparedClip& clip) {
  const std::string video = clip.info.path.substr(clip.info.path.find_last_of('/') + 1);
  const std::string path = clip.info.path + ".pkg";
  PackageDesc desc;
  desc.name = u"Start";
  desc.scenes = {{u"Clip", std::u16string(video.begin(), video.end()), CIScene::kKindRectangular}};
  const std::vector<uint8_t> bytes =
      WritePackageWithLegacySkin(desc, [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  FILE* out = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (out == nullptr) return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written ? path : std::string();
}

// Five starts of each kind, one child each; the medians.
void BM_Start(benchmark::State& state, size_t clipIndex, bool package) {
  const PreparedClip& clip = g_clips[clipIndex];
  constexpr int kStarts = 5;
  std::vector<double> player, ffmpeg;
  for (auto _ : state) {
    std::string error;
    const std::string path = package ? PackageFor(clip) : clip.info.path;
    if (path.empty()) return state.SkipWithError("the package cannot be written");
    for (int i = 0; i < kStarts; ++i) {
      Results base, r;
      if (!bench::RunChildCase({"first_frame", clip.info.path, "1"}, &base, &error) ||
          !bench::RunChildCase({"start", path, "1"}, &r, &error))
        return state.SkipWithError(error.c_str());
      ffmpeg.push_back(base["ffmpeg_first_frame_ms"]);
      player.push_back(r["first_picture_ms"]);
    }
    state.SetIterationTime(bench::Median(player) / 1000.0);
  }
  const double first = bench::Median(player), base = bench::Median(ffmpeg);
  state.counters["first_picture"] = first;
  state.counters["ffmpeg_first_frame"] = base;
  state.counters["start_x"] = base > 0 ? first / base : 0;
  char label[160];
  std::snprintf(label, sizeof label, "%dx%d %d fps, %s, median of %d", clip.spec.width,
                clip.spec.height, clip.spec.fps, package ? "through a package" : "the file alone",
                kStarts);
  state.SetLabel(label);
}

void BM_Case(benchmark::State& state, size_t clipIndex, std::string mode) {
  const PreparedClip& clip = g_clips[clipIndex];
  Results r;
  for (auto _ : state) {
    std::string error;
    r.clear();
    if (mode != "decode" && g_decode.count(clip.spec.name) == 0) {
      // The baseline was filtered out: measure it now, in the same run.
      Results base;
      if (!RunCase("decode", clip, &base, &error)) return state.SkipWithError(error.c_str());
      g_decode[clip.spec.name] = base;
    }
    if (!RunCase(mode, clip, &r, &error)) return state.SkipWithError(error.c_str());
    state.SetIterationTime(r["window_s"]);
  }
  if (r.count("anon_mb")) r["own_mb"] = bench::OwnMb(r);
  if (mode == "decode") {
    g_decode[clip.spec.name] = r;
    r["decode_x"] = r["fps"] / clip.spec.fps;
  } else {
    const Results& base = g_decode[clip.spec.name];
    const double baseCpu = base.count("cpu_per_s") ? base.at("cpu_per_s") : 0;
    if (baseCpu > 0 && r.count("cpu_per_s")) r["cpu_x"] = r["cpu_per_s"] / baseCpu;
    r["decode_x"] = base.count("fps") ? base.at("fps") / clip.spec.fps : 0;
    const double baseOwn = bench::OwnMb(base);
    if (baseOwn > 0 && r.count("own_mb")) r["own_x"] = r["own_mb"] / baseOwn;
  }
  Report(state, r);
  char label[160];
  std::snprintf(label, sizeof label, "%dx%d %d fps %.1f Mbit/s in a %dx%d window%s",
                clip.spec.width, clip.spec.height, clip.spec.fps, clip.info.videoBitRate / 1e6,
                kWindowWidth, kWindowHeight,
                mode == "decode" ? "" : (r["hw"] != 0 ? ", GPU decoding" : ", software decoding"));
  state.SetLabel(label);
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  using namespace kv;
  g_processStart = Clock::now();
  if (argc > 1 && std::strcmp(argv[1], "--kv-case") == 0) return RunChild(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "player_bench needs a display: run scripts/measure-player.sh\n");
    return 1;
  }
  std::fprintf(stderr, "audio driver: %s\n", bench::ChooseAudioDriver().c_str());
  const std::string folder = bench::ClipFolder();
  for (const bench::ClipSpec& spec : WindowClips()) {
    PreparedClip clip{spec, {}};
    std::string error;
    if (!bench::PrepareClip(spec, folder, &clip.info, &error)) {
      std::fprintf(stderr, "FAILED to prepare the %s clip: %s\n", spec.name.c_str(), error.c_str());
      return 1;
    }
    std::fprintf(stderr, "clip %s: %s, %lld frames, video %.1f Mbit/s (%s)\n", spec.name.c_str(),
                 clip.info.path.c_str(), static_cast<long long>(clip.info.frames),
                 clip.info.videoBitRate / 1e6,
                 clip.info.reused
                     ? "cached"
                     : ("made in " + std::to_string(static_cast<int>(clip.info.makeSeconds)) + " s")
                           .c_str());
    g_clips.push_back(clip);
  }
  static const char* const kModes[] = {"decode", "window", "stages"};
  for (size_t i = 0; i < g_clips.size(); ++i)
    for (const char* mode : kModes)
      benchmark::RegisterBenchmark(
          (std::string(std::strcmp(mode, "decode") == 0 ? "decode_only" : mode) + "/" +
           g_clips[i].spec.name)
              .c_str(),
          BM_Case, i, std::string(mode))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  // The paused player on the 4K clip.
  benchmark::RegisterBenchmark("paused/4k30", BM_Case, size_t{1}, std::string("paused"))
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // From start to the first picture, the 4K clip alone and through a package.
  for (const bool package : {false, true})
    benchmark::RegisterBenchmark(package ? "start_package/4k30" : "start/4k30", BM_Start, size_t{1},
                                 package)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
