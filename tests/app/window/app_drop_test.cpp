// Files dropped on the player's window, in the whole program (SDL's
// offscreen driver, no display): a video opens in place of what plays, in
// the same window at the same place and size; a file that cannot be opened
// leaves the video playing and says why in the view. The program's own skin
// names the video playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/CISkinnableMedia.h"
#include "app/CKestravaApp.h"
#include "app/CMainWindow.h"
#include "app/OwnSkin.h"
#include "controls/CISTextLine.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "model/CIDataSource.h"
#include "platform/sys/Utf.h"
#include "platform/window/PlatformWindow.h"
#include "skin/CISSkin.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"

namespace kv {
namespace {

TEST(AppDrop, AVideoTakesThePlaceOfWhatPlaysAndAFileThatCannotOpenLeavesItSaying) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  test::TempFolder folder;
  ASSERT_TRUE(test::MakeTestClip(folder.File("first.mp4"), 64, 32, 10, 2.0, false));
  ASSERT_TRUE(test::MakeTestClip(folder.File("second.mkv"), 64, 32, 10, 2.0, false));
  std::ofstream(folder.File("notes.txt")) << "not a video";

  CKestravaApp app([](const std::string&) {});
  PlayerOptions options;
  options.path = folder.File("first.mp4");
  app.SetOptions(options);
  int32_t before[4] = {}, after[4] = {};
  auto place = [](CMainWindow& window, int32_t* out) {
    const WindowBounds b = window.GetPlatformWindow()->GetBounds();
    out[0] = b.x;
    out[1] = b.y;
    out[2] = b.width;
    out[3] = b.height;
  };
  bool started = false;
  std::thread quitter;
  // The program's own skin names the video playing and shows its time.
  auto nameShown = [](CMainWindow& window) {
    auto* line = dynamic_cast<CISTextLine*>(
        window.GetSkin() != nullptr ? window.GetSkin()->FindChildByName(kVideoNameTextLine, nullptr)
                                    : nullptr);
    return line != nullptr && line->GetText() != nullptr ? Utf16ToUtf8(line->GetText())
                                                         : std::string("(no name line)");
  };
  std::string firstName;
  bool timeLine = false;
  app.SetLoopStartHook([&](CMainWindow& window) {
    started = true;
    firstName = nameShown(window);
    timeLine = FindTimeLine(window.GetSkin()) != nullptr;
    place(window, before);
    // As the window layer hands them on (its own tests post SDL's event):
    // the video, then a file that is none; then the loop ends.
    window.OnDropFile(folder.File("second.mkv").c_str());
    window.OnDropFile(folder.File("notes.txt").c_str());
    // The loop ends once it has drawn a frame.
    quitter = std::thread([&window] {
      test::WaitFor([&] { return window.FrameCount() > 0; });
      window.GetPlatformWindow()->RequestQuit();
    });
  });
  const bool ran = app.InitInstance();
  if (quitter.joinable()) quitter.join();
  if (!ran || !started) {
    app.ExitInstance();
    KV_DEVICE_MISSING("no offscreen window");
  }
  CMainWindow* window = app.GetMainWindow();
  ASSERT_NE(window, nullptr);
  if (window->GetPlatformWindow() != nullptr) place(*window, after);
  CIVirtualTour* tour = app.GetPackage() != nullptr ? app.GetPackage()->GetTour() : nullptr;
  ASSERT_NE(tour, nullptr);
  ASSERT_EQ(tour->GetSceneCount(), 1);
  const CIScene* scene = tour->GetCurrentScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->GetDataSource(), nullptr);
  const std::string playing = Utf16ToUtf8(scene->GetDataSource()->GetLocation());
  EXPECT_NE(playing.find("second.mkv"), std::string::npos) << playing;
  EXPECT_EQ(firstName, "first.mp4");
  EXPECT_TRUE(timeLine);
  EXPECT_EQ(nameShown(*window), "second.mkv");
  const std::string notice = Utf16ToUtf8(window->GetNotice());
  EXPECT_NE(notice.find("Cannot open notes.txt"), std::string::npos) << notice;
  if (window->GetPlatformWindow() != nullptr) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << "place and size " << i;
  }
  app.ExitInstance();
}

}  // namespace
}  // namespace kv
