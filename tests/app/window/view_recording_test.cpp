// R records where the view looks while the video plays: every video frame
// drawn adds a sample, and stopping writes the thinned view path beside the
// video, under the next free name. The window is real (SDL's offscreen
// driver) and runs its own loop over a playing clip while the camera turns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "app/VideoScene.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/ViewPath.h"
#include "platform/engine/VideoProbe.h"
#include "support/DeviceRequirement.h"
#include "support/SkinTestKit.h"
#include "support/TestClips.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(ViewRecording, RecordsATurnAndSavesItBesideTheVideoUnderAFreeName) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  test::TempFolder folder;
  const std::string clip = folder.File("walk.mp4");
  ASSERT_TRUE(test::MakeTestClip(clip, 64, 32, 25, 4.0, false));
  std::ofstream(folder.File("walk.path.json")) << "a file of the user's";
  // As the player does: a video opened on its own is played from its folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(clip).parent_path());
  struct Back {
    std::filesystem::path to;
    ~Back() {
      std::error_code ignored;
      std::filesystem::current_path(to, ignored);
    }
  } back{before};

  CMainWindow window;
  CMainView view;
  CIVirtualTour tour;
  std::string error;
  if (!window.Create(0, 0, 320, 240, "record", &error))
    KV_DEVICE_MISSING("no offscreen window: " + error);
  view.SetBackground(test::SolidFrame(window.GetDevice(), 0xFF336699));
  view.InitialWidth = 320;
  view.InitialHeight = 240;
  ASSERT_TRUE(window.SetSkin(&view, false));
  tour.SetHostWindow(window.GetEventQueue());
  tour.SetDevice(window.GetDevice());
  VideoProbe probe;
  ASSERT_TRUE(ProbeVideo(clip, &probe, &error)) << error;
  CIScene* scene = MakeVideoScene(clip, probe).release();
  tour.AddScene(scene);
  ASSERT_TRUE(tour.SetCurrentScene(scene));
  window.SetMedia(&tour);
  window.GetPlatformWindow()->Show();

  // Twice: the second path may not take the first one's name either.
  std::string said[2];
  for (std::string& notice : said) {
    window.ToggleViewRecording();
    ASSERT_TRUE(window.IsRecordingView());
    tour.Play();
    window.OnPressCommand(u"TURN_RIGHT");  // the camera turns right until the release
    const uint64_t start = window.FrameCount();
    std::thread driver([&] {
      const auto end = std::chrono::steady_clock::now() + 60s;
      while (window.FrameCount() < start + 20 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
      window.GetPlatformWindow()->RequestQuit();
    });
    window.GetPlatformWindow()->Run();
    driver.join();
    window.OnNamedCommand(u"TURN_RIGHT");
    tour.Pause();
    window.ToggleViewRecording();
    EXPECT_FALSE(window.IsRecordingView());
    notice = std::string(window.GetNotice().begin(), window.GetNotice().end());
  }
  tour.Stop();
  window.SetMedia(nullptr);

  std::ifstream mine(folder.File("walk.path.json"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "a file of the user's");
  for (const char* name : {"walk-2.path.json", "walk-3.path.json"}) {
    SCOPED_TRACE(name);
    std::ifstream in(folder.File(name));
    ASSERT_TRUE(in) << "not written; the view said: " << said[0] << " / " << said[1];
    ViewPath path;
    ASSERT_TRUE(ReadViewPath(std::string(std::istreambuf_iterator<char>(in), {}), &path, &error))
        << error;
    ASSERT_GE(path.Keys().size(), 2u);
    // The camera turned right: the heading grew from the first key to the last.
    const ViewKey first = path.Keys().front(), last = path.Keys().back();
    EXPECT_GT(std::remainder(last.pan - first.pan, 360.0), 0.5);
    EXPECT_GT(last.time, first.time);
  }
  EXPECT_NE(said[0].find("walk-2.path.json"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace kv
