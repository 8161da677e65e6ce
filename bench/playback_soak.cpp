// Soak run of video playback: a tour of two scenes, each a looping clip
// with sound, drawn headless at about 30 frames a second, while a fixed
// random schedule seeks, pauses and resumes, and switches scenes (which
// closes one video and opens the other). Every few seconds it prints the
// process's resident memory and thread count; at the end it fails (exit 1)
// when either grew after the warm-up:
//   memory:  the highest sample of the last third of the run is more than
//            10% above the highest of the first third (after warm-up);
//   threads: the highest of the last third is above the highest of the first.
//
//   playback_soak [--minutes N | --seconds N] [--sample SECONDS] [--warmup SECONDS]
//
// The clips are made on the first run and kept in the build tree
// (build/bench-clips, or the folder named by KV_BENCH_CLIPS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchClips.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "model/CIDataSource.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double seconds;
  int64_t rssKb;
  int32_t threads;
};

struct Options {
  double seconds = 300;
  double sampleEvery = 5;
  double warmup = 30;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--minutes" && hasValue)
      o->seconds = std::atof(argv[++i]) * 60;
    else if (a == "--seconds" && hasValue)
      o->seconds = std::atof(argv[++i]);
    else if (a == "--sample" && hasValue)
      o->sampleEvery = std::atof(argv[++i]);
    else if (a == "--warmup" && hasValue)
      o->warmup = std::atof(argv[++i]);
    else
      return false;
  }
  return o->seconds > 0 && o->sampleEvery > 0 && o->warmup >= 0;
}

CIScene* NewScene(const char16_t* name, const std::string& path) {
  auto* scene = new CIScene();
  scene->SetName(name);
  scene->SetMediaKind(CIScene::kKindRectangular);
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  const std::u16string path16(path.begin(), path.end());
  source.SetLocation(path16.c_str());
  scene->SetDataSource(&source);
  return scene;
}

int Run(const Options& options) {
  const std::string driver = bench::ChooseAudioDriver();
  const std::string folder = bench::ClipFolder();
  // Two clips of different sizes, so that a switch also changes the
  // surfaces' size.
  std::vector<bench::ClipSpec> specs = {
      {"soak-a", 1920, 960, 30, 4.0, 12'000'000, 4'000'000, 40'000'000},
      {"soak-b", 1280, 640, 30, 3.0, 6'000'000, 2'000'000, 30'000'000},
  };
  std::vector<bench::ClipInfo> clips(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    std::string error;
    if (!bench::PrepareClip(specs[i], folder, &clips[i], &error)) {
      std::fprintf(stderr, "FAILED to prepare a clip: %s\n", error.c_str());
      return 2;
    }
  }
  std::string reason;
  auto device = GraphicsDevice::CreateHeadless(640, 320, &reason);
  if (!device) {
    std::fprintf(stderr, "FAILED: no headless device: %s\n", reason.c_str());
    return 2;
  }
  HostEventQueue host;
  auto tour = std::make_unique<CIVirtualTour>();
  tour->SetHostWindow(&host);
  tour->SetDevice(device.get());
  // Scenes name their files relative to the current folder (opening a
  // scene keeps only the file's name), as a package's scenes do.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  if (ec) {
    std::fprintf(stderr, "FAILED: cannot enter %s\n", folder.c_str());
    return 2;
  }
  CIScene* scenes[2] = {NewScene(u"A", std::filesystem::path(clips[0].path).filename().string()),
                        NewScene(u"B", std::filesystem::path(clips[1].path).filename().string())};
  tour->AddScene(scenes[0]);
  tour->AddScene(scenes[1]);
  int current = 0;
  auto activate = [&](int index) {
    if (!tour->SetCurrentScene(scenes[index])) {
      std::fprintf(stderr, "scene %d does not open\n", index);
      return false;
    }
    if (CIWindowsMedia* media = scenes[index]->GetVideoMedia()) media->SetLoop(true);
    current = index;
    if (!tour->Play()) {
      std::fprintf(stderr, "scene %d opened but does not play\n", index);
      return false;
    }
    return true;
  };
  if (!activate(0)) {
    std::fprintf(stderr, "FAILED: the first scene does not play\n");
    return 2;
  }
  std::printf("soak: %.0f s, a sample every %.0f s, warm-up %.0f s, audio driver %s\n",
              options.seconds, options.sampleEvery, options.warmup, driver.c_str());
  std::printf("%8s %9s %8s %7s %7s %7s %8s %7s\n", "time_s", "rss_mb", "threads", "loops", "seeks",
              "pauses", "switches", "frames");
  std::fflush(stdout);

  std::mt19937 random(17);
  std::vector<Sample> samples;
  int64_t loops = 0, seeks = 0, pauses = 0, switches = 0, frames = 0;
  bool paused = false;
  const auto start = Clock::now();
  auto nextAction = start + std::chrono::seconds(2);
  auto resumeAt = Clock::time_point::max();
  auto nextSample = start;
  auto nextFrame = start;
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.seconds));
  while (true) {
    const auto now = Clock::now();
    if (now >= nextSample) {
      const Sample s{std::chrono::duration<double>(now - start).count(), bench::ResidentKb(),
                     bench::ThreadCount()};
      samples.push_back(s);
      std::printf("%8.0f %9.1f %8d %7lld %7lld %7lld %8lld %7lld\n", s.seconds,
                  static_cast<double>(s.rssKb) / 1024, s.threads, static_cast<long long>(loops),
                  static_cast<long long>(seeks), static_cast<long long>(pauses),
                  static_cast<long long>(switches), static_cast<long long>(frames));
      std::fflush(stdout);
      nextSample += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(options.sampleEvery));
      if (now >= end) break;
    }
    HostEvent e;
    while (host.Poll(e))
      if (e.message == CIWindowsMedia::kGraphNotifyMessage) {
        static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();  // loops at the end
        ++loops;
      }
    if (paused && now >= resumeAt) {
      tour->Play();
      paused = false;
    }
    if (!paused && now >= nextAction) {
      const int what = static_cast<int>(random() % 4);
      if (what == 0) {
        const int32_t duration = std::max(1, tour->GetDuration());
        tour->SeekTo(static_cast<int32_t>(random() % static_cast<uint32_t>(duration)));
        ++seeks;
      } else if (what == 1) {
        tour->Pause();
        paused = true;
        resumeAt = now + std::chrono::milliseconds(300 + random() % 700);
        ++pauses;
      } else if (what == 2) {
        if (!activate(1 - current)) {
          std::fprintf(stderr, "FAILED: switching scenes\n");
          return 1;
        }
        ++switches;
      }  // else: keep playing
      nextAction = now + std::chrono::milliseconds(1000 + random() % 2000);
    }
    if (now >= nextFrame) {
      device->BeginScene();
      device->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
      tour->UpdateView();
      tour->RenderView(Rect{0, 0, 640, 320});
      device->EndScene();
      device->Present();
      ++frames;
      nextFrame += std::chrono::milliseconds(33);
      if (nextFrame < now) nextFrame = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  tour.reset();

  // The verdict: compare the first and last thirds of the samples after the warm-up.
  std::vector<Sample> steady;
  for (const Sample& s : samples)
    if (s.seconds >= options.warmup) steady.push_back(s);
  if (steady.size() < 6) {
    std::printf("FAILED: too few samples after the warm-up (%zu); run longer\n", steady.size());
    return 1;
  }
  const size_t third = steady.size() / 3;
  int64_t firstRss = 0, lastRss = 0;
  int32_t firstThreads = 0, lastThreads = 0;
  for (size_t i = 0; i < third; ++i) {
    firstRss = std::max(firstRss, steady[i].rssKb);
    firstThreads = std::max(firstThreads, steady[i].threads);
  }
  for (size_t i = steady.size() - third; i < steady.size(); ++i) {
    lastRss = std::max(lastRss, steady[i].rssKb);
    lastThreads = std::max(lastThreads, steady[i].threads);
  }
  const bool rssGrew = static_cast<double>(lastRss) > static_cast<double>(firstRss) * 1.10;
  const bool threadsGrew = lastThreads > firstThreads;
  std::printf(
      "first third: rss max %.1f MB, threads max %d; last third: rss max %.1f MB, "
      "threads max %d\n",
      static_cast<double>(firstRss) / 1024, firstThreads, static_cast<double>(lastRss) / 1024,
      lastThreads);
  std::printf("loops %lld, seeks %lld, pauses %lld, switches %lld, frames drawn %lld\n",
              static_cast<long long>(loops), static_cast<long long>(seeks),
              static_cast<long long>(pauses), static_cast<long long>(switches),
              static_cast<long long>(frames));
  if (rssGrew || threadsGrew) {
    std::printf("FAILED:%s%s\n", rssGrew ? " resident memory grew by more than 10%" : "",
                threadsGrew ? " the thread count grew" : "");
    return 1;
  }
  std::printf("PASSED: no growth of memory or threads\n");
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  kv::Options options;
  if (!kv::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--minutes N | --seconds N] [--sample SECONDS] [--warmup SECONDS]\n",
                 argv[0]);
    return 2;
  }
  return kv::Run(options);
}
