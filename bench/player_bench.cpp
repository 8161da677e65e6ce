// The player's window as a whole, on the display named by DISPLAY (run it
// with scripts/measure-player.sh, which starts a private virtual display):
//  - frames per second of the main window at 1280 x 720 drawing the skin and
//    a 3840 x 1920 video (30 fps, looping) on the sphere, each frame the
//    whole frame (camera step, background, panorama, controls, present);
//    (the camera turning, so that every turn of the loop draws);
//  - the CPU a paused player on a still view uses, as a share of one core,
//    over the window's own loop (events, frames due, present, pacing,
//    sleeping), and the frames it drew meanwhile (none are due).
// Presents are paced to the display's rate where the display gives no sync,
// so the first figure cannot exceed that rate.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CIDataSource.h"
#include "support/SkinTestKit.h"
#include "support/TestClips.h"
#include "tools/clip/TestClipWriter.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

constexpr int32_t kClipWidth = 3840, kClipHeight = 1920, kFps = 30;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Player {
  test::TempFolder folder;
  CMainWindow window;
  std::unique_ptr<CMainView> view;
  std::unique_ptr<CIVirtualTour> tour;
  std::string error;
  bool ok = false;

  Player() {
    TestClipOptions clip;
    clip.width = kClipWidth;
    clip.height = kClipHeight;
    clip.fps = kFps;
    clip.seconds = 4.0;
    clip.withAudio = true;
    clip.gop = kFps;
    clip.codec = HasH264Encoder() ? TestClipOptions::Codec::H264 : TestClipOptions::Codec::Mpeg4;
    clip.painter = [](int32_t n, uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint8_t* px = p + static_cast<size_t>(y) * pitch + 4 * static_cast<size_t>(x);
          px[0] = static_cast<uint8_t>((x + 8 * n) / 16);
          px[1] = static_cast<uint8_t>(y / 8);
          px[2] = static_cast<uint8_t>(((x + 8 * n) / 64 + y / 64) % 2 ? 200 : 60);
          px[3] = 255;
        }
    };
    if (!WriteTestClip(folder.File("pano.mp4"), clip, &error)) return;
    if (!window.Create(0, 0, 1280, 720, "Kestrava", &error)) return;
    view = std::make_unique<CMainView>();
    view->SetBackground(test::SolidFrame(window.GetDevice(), 0xFF336699));
    view->SetName(u"Bench skin");
    view->InitialWidth = 1280;
    view->InitialHeight = 720;
    if (!window.SetSkin(view.get(), false)) return;
    tour = std::make_unique<CIVirtualTour>();
    tour->SetHostWindow(window.GetHwnd());
    tour->SetDevice(window.GetDevice());
    auto* scene = new CIScene();
    scene->SetMediaKind(CIScene::kKindRectangular);
    CIDataSource source;
    source.SetKind(CIDataSource::kKindFile);
    const std::string path = folder.File("pano.mp4");
    const std::u16string path16(path.begin(), path.end());
    source.SetLocation(path16.c_str());
    scene->SetDataSource(&source);
    CLens lens;
    lens.SetAngles(-90.0f, 90.0f);
    CSpline straight;
    const float xs[2] = {0, 1}, ys[2] = {0, 1};
    straight.SetPoints(xs, ys, 2);
    lens.SetCurve(&straight);
    scene->SetLens(&lens);
    scene->SetInitialFov(90);
    tour->AddScene(scene);
    if (!tour->SetCurrentScene(scene)) {
      error = "the clip does not open";
      return;
    }
    if (CIWindowsMedia* media = scene->GetVideoMedia()) media->SetLoop(true);
    window.SetMedia(tour.get());
    window.GetPlatformWindow()->Show();
    tour->Play();
    ok = true;
  }
  // The window's own loop for `seconds` (another thread ends it): events,
  // the frames that are due, pacing and sleeping as in the player.
  void RunFor(double seconds) {
    PlatformWindow* platform = window.GetPlatformWindow();
    std::thread stop([platform, seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      platform->RequestQuit();
    });
    platform->Run();
    stop.join();
  }
};

Player& ThePlayer() {
  static Player player;
  return player;
}

void BM_WholeWindowFrames(benchmark::State& state) {
  Player& p = ThePlayer();
  if (!p.ok) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  p.tour->Play();
  // The camera turns all the time, so every turn of the loop draws a frame:
  // the rate the whole window can be drawn at.
  p.tour->PanRight();
  p.RunFor(1.0);  // first frames in
  for (auto _ : state) {
    const uint64_t first = p.window.FrameCount();
    const auto start = std::chrono::steady_clock::now();
    p.RunFor(5.0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["fps"] = static_cast<double>(p.window.FrameCount() - first) / seconds;
  }
  p.tour->StopMotion();
  state.counters["refresh_hz"] = p.window.GetPlatformWindow()->RefreshRate();
}

void BM_PausedStillViewCpu(benchmark::State& state) {
  Player& p = ThePlayer();
  if (!p.ok) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  p.tour->Pause();
  p.tour->StopMotion();
  p.RunFor(2.0);  // the motion dies away, the last frames arrive
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const uint64_t frames0 = p.window.FrameCount();
    const auto start = std::chrono::steady_clock::now();
    p.RunFor(3.0);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_share_of_one_core"] = (CpuSeconds() - cpu0) / wall;
    state.counters["frames_drawn"] = static_cast<double>(p.window.FrameCount() - frames0);
  }
}

}  // namespace
}  // namespace kv

BENCHMARK(kv::BM_WholeWindowFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(kv::BM_PausedStillViewCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
