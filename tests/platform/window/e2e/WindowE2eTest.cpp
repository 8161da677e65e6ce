// The window layer end to end: window_probe runs on a private virtual X
// display and is driven through the X server like a user would.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "support/e2e/XvfbSession.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = 60s;  // generous: CI machines are loaded

bool HasLine(const ChildProcess& p, const std::string& line) {
  for (const auto& l : p.StdoutLines())
    if (l == line) return true;
  return false;
}

bool WaitForLine(ChildProcess& p, const std::string& line) {
  return WaitUntil([&] { return HasLine(p, line) || !p.IsRunning(); }, kLimit) && HasLine(p, line);
}

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = XvfbSession::Start(&error);
    ASSERT_TRUE(x_) << error;
  }
  // Starts the probe and waits for its window and first frame.
  void StartProbe() {
    std::string error;
    probe_ = x_->Run({.argv = {KV_WINDOW_PROBE}}, &error);
    ASSERT_TRUE(probe_) << error;
    ASSERT_TRUE(probe_->WaitForOutput("ready", kLimit)) << probe_->Stderr();
    win_ = x_->WaitForWindowOfPid(probe_->Pid(), kLimit);
    ASSERT_NE(win_, 0u);
    ASSERT_TRUE(x_->WaitForGeometry(win_, {100, 80, 240, 160}, kLimit));
    ASSERT_TRUE(x_->WaitForPixel(120, 100, 0x2040C0, kLimit));
  }
  void TearDown() override {
    if (probe_ && probe_->IsRunning()) {
      const ExitStatus s = probe_->Stop();
      EXPECT_FALSE(s.signalled && s.code == SIGKILL) << "the probe did not end on SIGTERM";
    }
    if (probe_) {
      EXPECT_EQ(probe_->Stderr().find("Sanitizer"), std::string::npos);
    }
    if (probe_ && HasFailure()) {
      std::printf("probe stdout:\n%s\nprobe stderr:\n%s\n", probe_->Stdout().c_str(),
                  probe_->Stderr().c_str());
    }
  }
  std::unique_ptr<XvfbSession> x_;
  std::unique_ptr<ChildProcess> probe_;
  XWindowId win_ = 0;
};

TEST_F(WindowE2e, OpensWhereAskedAndATakenPressChangesTheColour) {
  StartProbe();
  EXPECT_EQ(x_->PixelAt(300, 100), 0x808080u);             // right half
  EXPECT_EQ(x_->PixelAt(100 + 235, 80 + 155), 0xFFFF00u);  // the grip
  x_->Click(120, 100);
  EXPECT_TRUE(x_->WaitForPixel(120, 100, 0x20C040, kLimit));
  EXPECT_TRUE(WaitForLine(*probe_, "press 20 20 1"));
  EXPECT_TRUE(WaitForLine(*probe_, "release 20 20 0"));
  x_->Click(130, 110);
  EXPECT_TRUE(x_->WaitForPixel(120, 100, 0xC02040, kLimit));
  // The window did not move.
  EXPECT_EQ(x_->Geometry(win_), (ScreenRect{100, 80, 240, 160}));
}

TEST_F(WindowE2e, ADragOnAPartNobodyTakesMovesTheWindowByTheDrag) {
  StartProbe();
  x_->Drag(280, 130, 280 + 70, 130 + 45);
  EXPECT_TRUE(x_->WaitForGeometry(win_, {170, 125, 240, 160}, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).x;
  EXPECT_TRUE(x_->WaitForPixel(170 + 20, 125 + 20, 0x2040C0, kLimit));
  // Back up-left, past the screen's edge is allowed.
  x_->Drag(350, 175, 350 - 200, 175 - 150);
  EXPECT_TRUE(x_->WaitForGeometry(win_, {-30, -25, 240, 160}, kLimit));
  EXPECT_TRUE(HasLine(*probe_, "move-start"));
  // The moves' releases are not reported; a taken press is again.
  x_->Click(0, 0);
  EXPECT_TRUE(WaitForLine(*probe_, "press 30 25 1"));
  for (const auto& line : probe_->StdoutLines()) EXPECT_NE(line.rfind("release 1", 0), 0u) << line;
}

// The window follows the pointer while the button is still held, not only
// when it is let go.
TEST_F(WindowE2e, AMoveDragFollowsThePointerBeforeTheRelease) {
  StartProbe();
  x_->MovePointer(280, 130);
  x_->PressButton();
  for (int step = 1; step <= 10; ++step) x_->MovePointer(280 + 20 * step, 130 + 5 * step);
  EXPECT_TRUE(x_->WaitForGeometry(win_, {300, 130, 240, 160}, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).x;
  x_->ReleaseButton();
  EXPECT_TRUE(x_->WaitForGeometry(win_, {300, 130, 240, 160}, kLimit));
}

TEST_F(WindowE2e, DraggingTheGripResizesTheWindowAndTheFrameFollows) {
  StartProbe();
  x_->Drag(100 + 232, 80 + 152, 100 + 232 + 60, 80 + 152 + 40);
  EXPECT_TRUE(x_->WaitForGeometry(win_, {100, 80, 300, 200}, kLimit));
  EXPECT_TRUE(WaitForLine(*probe_, "size 300 200 0"));
  EXPECT_TRUE(WaitForLine(*probe_, "resize-end 300 200"));
  // The whole new area is drawn: the grip sits in the new corner.
  EXPECT_TRUE(x_->WaitForPixel(100 + 295, 80 + 195, 0xFFFF00, kLimit));
  EXPECT_TRUE(x_->WaitForPixel(100 + 20, 80 + 190, 0x2040C0, kLimit));
  EXPECT_TRUE(x_->WaitForPixel(100 + 200, 80 + 20, 0x808080, kLimit));
  // Below the probe's minimum nothing changes.
  x_->Drag(100 + 292, 80 + 192, 100 + 10, 80 + 10, 1);
  auto resizeEnds = [&] {
    int n = 0;
    for (const auto& l : probe_->StdoutLines()) n += l == "resize-end 300 200";
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return resizeEnds() == 2; }, kLimit));
  EXPECT_EQ(x_->Geometry(win_), (ScreenRect{100, 80, 300, 200}));
}

TEST_F(WindowE2e, WheelNotchesArriveAsOneHundredTwentyEachAndPostedNotificationsInOrder) {
  StartProbe();
  x_->MovePointer(150, 120);
  x_->Wheel(1);
  x_->Wheel(-2);
  ASSERT_TRUE(WaitUntil(
      [&] {
        int n = 0;
        for (const auto& l : probe_->StdoutLines()) n += l.rfind("wheel ", 0) == 0;
        return n >= 3;
      },
      kLimit));
  std::vector<std::string> wheels, apps;
  for (const auto& l : probe_->StdoutLines()) {
    if (l.rfind("wheel ", 0) == 0) wheels.push_back(l);
    if (l.rfind("app ", 0) == 0) apps.push_back(l);
  }
  EXPECT_EQ(wheels, (std::vector<std::string>{"wheel 120 0", "wheel -120 0", "wheel -120 0"}));
  EXPECT_EQ(apps, (std::vector<std::string>{"app 0x8001 1 1", "app 0x8001 2 1", "app 0x8001 3 1"}));
}

TEST_F(WindowE2e, KeysReachTheWindowMaximiseFillsTheScreenAndEscapeEndsWithCodeZero) {
  StartProbe();
  x_->MovePointer(150, 120);
  ASSERT_TRUE(x_->TapKey(XK_a));
  EXPECT_TRUE(WaitForLine(*probe_, "keydown 65 00000001"));
  EXPECT_TRUE(WaitForLine(*probe_, "keyup 65 c0000001"));
  ASSERT_TRUE(x_->TapKey(XK_m));
  EXPECT_TRUE(x_->WaitForGeometry(win_, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()}, kLimit));
  EXPECT_TRUE(WaitForLine(*probe_, "size 1024 768 2"));
  EXPECT_TRUE(x_->WaitForPixel(1015, 760, 0xFFFF00, kLimit));  // the grip in the corner
  ASSERT_TRUE(x_->TapKey(XK_r));
  EXPECT_TRUE(x_->WaitForGeometry(win_, {100, 80, 240, 160}, kLimit));
  ASSERT_TRUE(x_->TapKey(XK_Escape));
  const auto status = probe_->WaitForExit(kLimit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Succeeded()) << status->code;
  EXPECT_TRUE(HasLine(*probe_, "quit"));
}

TEST_F(WindowE2e, ADisplayWithoutSyncIsPacedNotSpun) {
  // The virtual display has no vertical sync; the probe draws after every
  // poll. Between two of its reports its CPU time stays well under its
  // elapsed time (a spinning loop uses all of it).
  StartProbe();
  std::vector<std::string> reports;
  ASSERT_TRUE(WaitUntil(
      [&] {
        reports.clear();
        for (const auto& l : probe_->StdoutLines())
          if (l.rfind("frames ", 0) == 0) reports.push_back(l);
        return reports.size() >= 3;
      },
      kLimit));
  double cpu[2], wall[2];
  int frames[2];
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(
        std::sscanf(reports[i + 1].c_str(), "frames %d %lf %lf", &frames[i], &cpu[i], &wall[i]), 3);
  EXPECT_LT(cpu[1] - cpu[0], 0.5 * (wall[1] - wall[0])) << reports[1] << " / " << reports[2];
}

TEST_F(WindowE2e, AMessageBoxShowsOnTheDisplayAndItsTextAlwaysOnStderr) {
  std::string error;
  auto box =
      x_->Run({.argv = {KV_WINDOW_PROBE, "--message", "Cannot load required data."}}, &error);
  ASSERT_TRUE(box) << error;
  ASSERT_TRUE(WaitUntil(
      [&] {
        return box->Stderr().find("ERROR: Cannot load required data.\n") != std::string::npos;
      },
      kLimit));
  const XWindowId w = x_->WaitForWindowNamed("ERROR", kLimit);
  ASSERT_NE(w, 0u);
  const auto g = x_->Geometry(w);
  ASSERT_TRUE(g);
  x_->MovePointer(g->x + g->width / 2, g->y + g->height / 2);
  // The box's default button answers Return.
  ASSERT_TRUE(WaitUntil(
      [&] {
        x_->TapKey(XK_Return);
        return !box->IsRunning();
      },
      kLimit, 500ms));
  EXPECT_TRUE(HasLine(*box, "message-shown 1"));
}

// A plain kill of the program while its box is up ends the box too (the
// box runs in a helper process of its own).
TEST_F(WindowE2e, AMessageBoxEndsWithTheProgram) {
  std::string error;
  auto box =
      x_->Run({.argv = {KV_WINDOW_PROBE, "--message", "Cannot load required data."}}, &error);
  ASSERT_TRUE(box) << error;
  ASSERT_NE(x_->WaitForWindowNamed("ERROR", kLimit), 0u);
  ::kill(box->Pid(), SIGTERM);
  const auto status = box->WaitForExit(kLimit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signalled);
  EXPECT_TRUE(WaitUntil([&] { return x_->FindWindowNamed("ERROR") == 0; }, kLimit))
      << "the box stayed on the screen";
}

// The older title property declares its encoding, so tools that read it
// show a title with accents or another script as it is.
TEST_F(WindowE2e, TheOlderTitlePropertyCarriesTheTitleInItsDeclaredEncoding) {
  for (const std::string title : {"Café", "Πανόραμα"}) {
    std::string error;
    auto probe = x_->Run({.argv = {KV_WINDOW_PROBE, "--title", title}}, &error);
    ASSERT_TRUE(probe) << error;
    const XWindowId w = x_->WaitForWindowOfPid(probe->Pid(), kLimit);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(WaitUntil([&] { return x_->LegacyTitle(w) == title; }, kLimit))
        << x_->LegacyTitle(w);
    probe->Stop();
  }
}

TEST_F(WindowE2e, ADisplayWithoutOpenGl33IsAClearErrorAndANonZeroExit) {
  std::string error;
  auto probe =
      x_->Run({.argv = {KV_WINDOW_PROBE}, .env = {{"MESA_GL_VERSION_OVERRIDE", "3.0"}}}, &error);
  ASSERT_TRUE(probe) << error;
  const auto status = probe->WaitForExit(kLimit);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 2);
  EXPECT_NE(probe->Stderr().find("cannot open a window: no OpenGL 3.3"), std::string::npos)
      << probe->Stderr();
}

TEST(WindowWithoutDisplay, NoWindowIsAClearErrorAndANonZeroExitNotASilentEnd) {
  std::string error;
  auto probe = ChildProcess::Start(
      {.argv = {KV_WINDOW_PROBE}, .unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
      &error);
  ASSERT_TRUE(probe) << error;
  const auto status = probe->WaitForExit(kLimit);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 2);
  EXPECT_NE(probe->Stderr().find("cannot open a window: no display"), std::string::npos)
      << probe->Stderr();

  auto box =
      ChildProcess::Start({.argv = {KV_WINDOW_PROBE, "--message", "Cannot load required data."},
                           .unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"}},
                          &error);
  ASSERT_TRUE(box) << error;
  const auto boxStatus = box->WaitForExit(kLimit);
  ASSERT_TRUE(boxStatus);
  EXPECT_TRUE(boxStatus->Succeeded());
  EXPECT_EQ(box->Stderr(), "ERROR: Cannot load required data.\n");
  EXPECT_TRUE(HasLine(*box, "message-shown 0"));
}

}  // namespace
}  // namespace kv::test
