// The player end to end: the real `kestrava` runs in a temporary folder
// holding a package and a short clip, on a private virtual X display, and is
// driven through the X server and read back by its pixels like a user would.
//
// The clip (PlayerPackage.h) is a 12 s panorama whose colour changes every
// second, crossed by dark meridians every 45 degrees, so the view area tells
// the time by its colour and the camera's turn by where the meridians are.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/e2e/PlayerPackage.h"
#include "platform/imagefile/ImageFile.h"
#include "support/TestClips.h"
#include "support/e2e/PlayerFixture.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = kE2eLimit;

bool IsDark(uint32_t rgb) { return ColourDistance(rgb, 0) < 3 * 40 * 40; }

// A PNG file's pixels (0xAARRGGBB, top row first); empty when unreadable.
struct PngPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};
PngPixels ReadPng(const std::string& path) {
  ImageLoadOptions exact;
  exact.size = ImageSize::Exact;
  ImageInfo info;
  PngPixels png;
  const auto texture = ImageFile::LoadFromFile(path, exact, &info);
  LockedRect locked;
  if (!texture || !texture->Lock(locked, kLockReadOnly)) return png;
  png.width = info.width;
  png.height = info.height;
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * 4;
      png.argb.push_back((uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) |
                         p[0]);
    }
  texture->Unlock();
  return png;
}

// The second of the clip a colour stands for, -1 when it is none of them.
int SecondOf(uint32_t rgb) {
  for (int s = 0; s < PlayerPackage::kClipSeconds; ++s)
    if (ColourDistance(rgb, PlayerPackage::ColourOfSecond(s)) < 3 * 45 * 45) return s;
  return -1;
}

class PlayerE2e : public PlayerFixture<> {
 protected:
  // Writes the package (and its clip) and starts the player in the folder.
  void StartPlayer(const PlayerPackage::Options& options = {}) {
    std::string error;
    ASSERT_TRUE(PlayerPackage::Write(folder_.File(""), options, &error)) << error;
    StartPlayerInFolder();
  }
  // Waits for the window and its first picture in the view area.
  void WaitForWindow() {
    win_ = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
    ASSERT_NE(win_, 0u) << app_->Stderr();
    const int w = PlayerPackage::kInitialWidth, h = PlayerPackage::kInitialHeight;
    const ScreenRect centred{(x_->ScreenWidth() - w) / 2, (x_->ScreenHeight() - h) / 2, w, h};
    ASSERT_TRUE(x_->WaitForGeometry(win_, centred, kLimit))
        << x_->Geometry(win_).value_or(ScreenRect{}).x << " "
        << x_->Geometry(win_).value_or(ScreenRect{}).width;
    origin_ = {centred.x, centred.y};
    ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 0; }, kLimit)) << std::hex << ViewRow()[0];
  }

  int ScreenX(int clientX) const { return origin_.first + clientX; }
  int ScreenY(int clientY) const { return origin_.second + clientY; }
  // The middle row of the view area, on the screen.
  std::vector<uint32_t> ViewRow() {
    const Rect v = PlayerPackage::kViewArea;
    const auto image =
        x_->Capture({ScreenX(v.left), ScreenY((v.top + v.bottom) / 2), v.right - v.left, 1});
    if (!image) return {0};
    return image->pixels;
  }
  // The second the view area shows: the commonest light colour of its row.
  int ViewSecond() { return SecondOfRow(ViewRow()); }
  // The second a row of pixels shows: its commonest light colour.
  static int SecondOfRow(const std::vector<uint32_t>& row) {
    std::map<int, int> votes;
    for (uint32_t p : row)
      if (!IsDark(p)) ++votes[SecondOf(p)];
    int best = -1, bestVotes = 0;
    for (auto [second, n] : votes)
      if (n > bestVotes) best = second, bestVotes = n;
    return best;
  }
  // Where the meridians cross the row: the first column of each dark run.
  std::vector<int> Meridians() {
    std::vector<int> starts;
    const auto row = ViewRow();
    for (size_t i = 0; i < row.size(); ++i)
      if (IsDark(row[i]) && (i == 0 || !IsDark(row[i - 1]))) starts.push_back(static_cast<int>(i));
    return starts;
  }
  // True when the view's meridians stay put over `samples` looks.
  bool MeridiansSteady(int samples = 6) {
    const auto first = Meridians();
    for (int i = 0; i < samples; ++i) {
      std::this_thread::sleep_for(50ms);  // spaces the looks; the check is the comparison
      if (Meridians() != first) return false;
    }
    return true;
  }
  void ClickClient(const ComponentRect& r) {
    x_->Click(ScreenX(r.X + r.Width / 2), ScreenY(r.Y + r.Height / 2));
  }
  // Starts the player and pauses it within its first seconds; *second: the
  // second the picture holds.
  void PauseNearTheStart(int* second = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ASSERT_NO_FATAL_FAILURE(WaitForWindow());
    ClickClient(PlayerPackage::kPauseButton);
    int held = -1;
    ASSERT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
    ASSERT_LT(held, 4);
    if (second != nullptr) *second = held;
  }
  // Waits until the picture holds the same second over `looks` looks spread
  // over at least 2.5 s (longer than one second of the clip).
  bool Holds(int* second) {
    int s = ViewSecond();
    const auto end = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(100ms);
      if (ViewSecond() != s) return false;
    }
    if (second != nullptr) *second = s;
    return s >= 0;
  }
  // The exit status after the message box (closed with Return) ends it.
  std::optional<ExitStatus> AnswerBoxAndWait(const std::string& message) {
    const std::string line = std::string("Kestrava: ") + message + "\n";
    EXPECT_TRUE(WaitUntil([&] { return app_->Stderr().find(line) != std::string::npos; }, kLimit))
        << app_->Stderr();
    const XWindowId box = x_->WaitForWindowNamed("Kestrava", kLimit);
    EXPECT_NE(box, 0u);
    if (const auto g = x_->Geometry(box))
      x_->MovePointer(g->x + g->width / 2, g->y + g->height / 2);
    WaitUntil(
        [&] {
          x_->TapKey(XK_Return);
          return !app_->IsRunning();
        },
        kLimit, 500ms);
    return app_->WaitForExit(kLimit);
  }

  // The middle of the pixels of `rgb` in the window, on the screen.
  std::optional<std::pair<int, int>> Find(uint32_t rgb) {
    const auto g = x_->Geometry(win_);
    if (!g) return std::nullopt;
    const auto image = x_->Capture(*g);
    if (!image) return std::nullopt;
    int64_t sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (ColourDistance(image->At(x, y), rgb) < 3 * 8 * 8) sx += x, sy += y, ++n;
    if (n < 16) return std::nullopt;
    return std::pair<int, int>{image->x + static_cast<int>(sx / n),
                               image->y + static_cast<int>(sy / n)};
  }
  std::optional<std::pair<int, int>> WaitForColour(uint32_t rgb) {
    std::optional<std::pair<int, int>> at;
    WaitUntil([&] { return (at = Find(rgb)).has_value(); }, kLimit);
    return at;
  }

  XWindowId win_ = 0;
  std::pair<int, int> origin_{0, 0};
};

TEST_F(PlayerE2e, OpensCentredAtTheSkinsInitialSizeAndTheViewAreaPlaysTheClip) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  // The skin is drawn around the view area.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ColourDistance(x_->PixelAt(ScreenX(PlayerPackage::kEmptySpot.X),
                                          ScreenY(PlayerPackage::kEmptySpot.Y)),
                              PlayerPackage::kFrameColour) < 3 * 10 * 10;
      },
      kLimit));
  // The colour moves on with the clip.
  const int first = ViewSecond();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int s = ViewSecond();
        return s >= 0 && s != first;
      },
      kLimit));
  // Meridians are there to turn.
  EXPECT_FALSE(Meridians().empty());
}

TEST_F(PlayerE2e, ADragInTheViewAreaTurnsThePanoramaAndTheMotionDiesAwayAfterRelease) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ClickClient(PlayerPackage::kPauseButton);
  ASSERT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  const auto before = Meridians();
  const Rect v = PlayerPackage::kViewArea;
  const int cx = (v.left + v.right) / 2, cy = (v.top + v.bottom) / 2;
  x_->MovePointer(ScreenX(cx), ScreenY(cy));
  x_->PressButton();
  x_->MovePointer(ScreenX(cx + 60), ScreenY(cy));
  x_->MovePointer(ScreenX(cx + 120), ScreenY(cy));
  EXPECT_TRUE(WaitUntil([&] { return Meridians() != before; }, kLimit));
  x_->ReleaseButton();
  EXPECT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  EXPECT_NE(Meridians(), before);
  // The press was the panorama's: the window stayed where it was.
  EXPECT_EQ(x_->Geometry(win_)->x, origin_.first);
  EXPECT_EQ(x_->Geometry(win_)->y, origin_.second);
}

TEST_F(PlayerE2e, TheWheelZoomsTheView) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ClickClient(PlayerPackage::kPauseButton);
  ASSERT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  // The distance between the two meridians around the middle of the view.
  const Rect v = PlayerPackage::kViewArea;
  const int middle = (v.right - v.left) / 2;
  auto gap = [&] {
    const auto m = Meridians();
    for (size_t i = 0; i + 1 < m.size(); ++i)
      if (m[i] <= middle && middle < m[i + 1]) return m[i + 1] - m[i];
    return 0;
  };
  const int before = gap();
  ASSERT_GT(before, 0);
  x_->MovePointer(ScreenX(middle + v.left), ScreenY((v.top + v.bottom) / 2));
  // Forward notches zoom in: the meridians spread apart.
  for (int i = 0; i < 10; ++i) x_->Wheel(1);
  EXPECT_TRUE(WaitUntil([&] { return MeridiansSteady() && gap() > before + 8; }, kLimit))
      << before << " -> " << gap();
  const int zoomedIn = gap();
  for (int i = 0; i < 20; ++i) x_->Wheel(-1);
  EXPECT_TRUE(
      WaitUntil([&] { return MeridiansSteady() && gap() > 0 && gap() < before - 8; }, kLimit))
      << zoomedIn << " -> " << gap();
}

TEST_F(PlayerE2e, ADragOnAnEmptyPartOfTheSkinMovesTheWindowByTheDrag) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const int fromX = ScreenX(PlayerPackage::kEmptySpot.X),
            fromY = ScreenY(PlayerPackage::kEmptySpot.Y);
  x_->Drag(fromX, fromY, fromX - 70, fromY + 40);
  const ScreenRect moved{origin_.first - 70, origin_.second + 40, PlayerPackage::kInitialWidth,
                         PlayerPackage::kInitialHeight};
  EXPECT_TRUE(x_->WaitForGeometry(win_, moved, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).x << ", "
      << x_->Geometry(win_).value_or(ScreenRect{}).y;
}

// The window grows and moves with the pointer while the button is held,
// not only when it is let go.
TEST_F(PlayerE2e, TheWindowAndItsGripFollowThePointerWhileTheButtonIsHeld) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const int w = PlayerPackage::kInitialWidth, h = PlayerPackage::kInitialHeight;
  const ComponentRect grip = PlayerPackage::kResizeGrip;
  const int gx = ScreenX(grip.X + grip.Width / 2), gy = ScreenY(grip.Y + grip.Height / 2);
  x_->MovePointer(gx, gy);
  x_->PressButton();
  for (int step = 1; step <= 10; ++step) x_->MovePointer(gx + 6 * step, gy + 3 * step);
  const ScreenRect grown{origin_.first, origin_.second, w + 60, h + 30};
  EXPECT_TRUE(x_->WaitForGeometry(win_, grown, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).width;
  x_->ReleaseButton();
  ASSERT_TRUE(x_->WaitForGeometry(win_, grown, kLimit));
  const int fromX = ScreenX(PlayerPackage::kEmptySpot.X),
            fromY = ScreenY(PlayerPackage::kEmptySpot.Y);
  x_->MovePointer(fromX, fromY);
  x_->PressButton();
  for (int step = 1; step <= 10; ++step) x_->MovePointer(fromX - 10 * step, fromY + 4 * step);
  const ScreenRect moved{origin_.first - 100, origin_.second + 40, w + 60, h + 30};
  EXPECT_TRUE(x_->WaitForGeometry(win_, moved, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).x;
  x_->ReleaseButton();
  EXPECT_TRUE(x_->WaitForGeometry(win_, moved, kLimit));
}

TEST_F(PlayerE2e, PauseHoldsThePicturePlayResumesAndStopRewindsToTheStart) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  // Let it reach a later second first, so the start can be told apart.
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 2; }, kLimit));
  ClickClient(PlayerPackage::kPauseButton);
  int held = -1;
  EXPECT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
  ClickClient(PlayerPackage::kPlayButton);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int s = ViewSecond();
        return s >= 0 && s != held;
      },
      kLimit));
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 2; }, kLimit));
  // Stopped, the picture holds; playing again starts from the beginning.
  ClickClient(PlayerPackage::kStopButton);
  int stopped = -1;
  EXPECT_TRUE(WaitUntil([&] { return Holds(&stopped); }, kLimit));
  ClickClient(PlayerPackage::kPlayButton);
  EXPECT_TRUE(WaitUntil([&] { return ViewSecond() == 0; }, kLimit)) << ViewSecond();
}

TEST_F(PlayerE2e, TheResizeGripGrowsTheWindowAndStopsAtTheMinimum) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const ComponentRect grip = PlayerPackage::kResizeGrip;
  const int gx = ScreenX(grip.X + grip.Width / 2), gy = ScreenY(grip.Y + grip.Height / 2);
  const int w = PlayerPackage::kInitialWidth, h = PlayerPackage::kInitialHeight;
  x_->Drag(gx, gy, gx + 80, gy + 50);
  ASSERT_TRUE(x_->WaitForGeometry(win_, {origin_.first, origin_.second, w + 80, h + 50}, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).width;
  // The skin follows: the grip is drawn in the new corner.
  const int nx = gx + 80, ny = gy + 50;
  EXPECT_TRUE(WaitUntil(
      [&] { return ColourDistance(x_->PixelAt(nx, ny), PlayerPackage::kGripColour) < 3 * 10 * 10; },
      kLimit));
  // Far down and right: the window stops at the skin's maximum, the grip
  // in its corner.
  x_->Drag(nx, ny, nx + 400, ny + 300, 12);
  ASSERT_TRUE(x_->WaitForGeometry(
      win_, {origin_.first, origin_.second, PlayerPackage::kMaxWidth, PlayerPackage::kMaxHeight},
      kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).width;
  const int cornerX = nx + PlayerPackage::kMaxWidth - (w + 80);
  const int cornerY = ny + PlayerPackage::kMaxHeight - (h + 50);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ColourDistance(x_->PixelAt(cornerX, cornerY), PlayerPackage::kGripColour) <
               3 * 10 * 10;
      },
      kLimit));
  x_->Drag(cornerX, cornerY, nx, ny, 12);
  ASSERT_TRUE(x_->WaitForGeometry(win_, {origin_.first, origin_.second, w + 80, h + 50}, kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).width;
  // Far up and left, in steps: the window stops at its minimum.
  x_->Drag(nx, ny, nx - 600, ny - 500, 12);
  // Settled: smaller than before and the same over a few looks.
  std::optional<ScreenRect> last;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto g = x_->Geometry(win_);
        const bool settled = g && last && *g == *last && g->width < w + 80 && g->height < h + 50;
        last = g;
        return settled;
      },
      kLimit, 300ms));
  const auto g = x_->Geometry(win_);
  ASSERT_TRUE(g);
  // Dragged far beyond it, the window stops at the skin's minimum exactly.
  EXPECT_EQ(g->width, PlayerPackage::kMinWidth);
  EXPECT_EQ(g->height, PlayerPackage::kMinHeight);
  EXPECT_EQ(g->x, origin_.first);
  EXPECT_EQ(g->y, origin_.second);
}

TEST_F(PlayerE2e, CloseEndsThePlayerWithCodeZeroWhileTheVideoPlays) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const int first = ViewSecond();
  ASSERT_TRUE(WaitUntil(
      [&] {
        const int s = ViewSecond();
        return s >= 0 && s != first;
      },
      kLimit));
  ClickClient(PlayerPackage::kCloseButton);
  const auto status = app_->WaitForExit(kLimit);
  ASSERT_TRUE(status) << "the player did not end";
  EXPECT_TRUE(status->Succeeded()) << (status->signalled ? "signal " : "code ") << status->code;
}

TEST_F(PlayerE2e, ClickingTheMiddleOfThePositionSliderJumpsToTheMiddleOfTheClip) {
  ASSERT_NO_FATAL_FAILURE(PauseNearTheStart());
  ClickClient(PlayerPackage::kPositionSlider);
  // Paused, the picture shows the frame sought: the middle second.
  const int middle = PlayerPackage::kClipSeconds / 2;
  int shown = -1;
  EXPECT_TRUE(WaitUntil([&] { return Holds(&shown) && shown == middle; }, kLimit)) << shown;
}

TEST_F(PlayerE2e, DraggingTheSliderThumbShowsTheFrameUnderItBeforeTheRelease) {
  int held = -1;
  ASSERT_NO_FATAL_FAILURE(PauseNearTheStart(&held));
  // The thumb (8 pixels wide) sits near the track's start: pressed there and
  // carried to the track's middle, the button still down.
  const ComponentRect& track = PlayerPackage::kPositionSlider;
  const int y = ScreenY(track.Y + track.Height / 2);
  const int thumbX = ScreenX(track.X + 4 + track.Width * held / PlayerPackage::kClipSeconds);
  x_->MovePointer(thumbX, y);
  x_->PressButton();
  for (int step = 1; step <= 5; ++step)
    x_->MovePointer(thumbX + (ScreenX(track.X + track.Width / 2) - thumbX) * step / 5, y);
  const int middle = PlayerPackage::kClipSeconds / 2;
  int shown = -1;
  EXPECT_TRUE(WaitUntil([&] { return (shown = ViewSecond()) == middle; }, kLimit))
      << "before the release the view shows second " << shown;
  x_->ReleaseButton();
  EXPECT_TRUE(WaitUntil([&] { return Holds(&shown) && shown == middle; }, kLimit)) << shown;
}

TEST_F(PlayerE2e, AMissingACorruptAndASkinlessPackageEachGiveTheirMessageAndEnd) {
  struct Case {
    const char* name;
    PlayerPackage::Damage damage;
    const char* message;
  };
  const Case cases[] = {
      {"missing", PlayerPackage::Damage::Missing, "Cannot load required data."},
      {"corrupt", PlayerPackage::Damage::Corrupt, "Cannot load required data."},
      {"skinless", PlayerPackage::Damage::NoSkin, "Cannot load required data."},
      {"unusable skin", PlayerPackage::Damage::UnusableSkin,
       "Cannot load required graphical user interface."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPackage::Options options;
    options.damage = c.damage;
    ASSERT_NO_FATAL_FAILURE(StartPlayer(options));
    const auto status = AnswerBoxAndWait(c.message);
    ASSERT_TRUE(status) << "the player did not end";
    // A failure to start is a failure, not a success.
    EXPECT_FALSE(status->signalled);
    EXPECT_NE(status->code, 0);
    const std::string err = app_->Stderr();
    EXPECT_EQ(err.find("Kestrava: "), err.rfind("Kestrava: ")) << "one message: " << err;
    // Its second line names the file and why.
    const std::string second =
        std::string("Kestrava: ") + c.message + "\n" + folder_.File("imedia.zip") + ": ";
    EXPECT_NE(err.find(second), std::string::npos) << err;
    EXPECT_GT(err.size(), err.find(second) + second.size() + 2) << "a reason follows: " << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    app_.reset();
  }
}

TEST_F(PlayerE2e, WhileTheMessageBoxIsUpTheTermSignalStillEndsThePlayer) {
  // An empty folder, the player run under `timeout` as a script would run it.
  std::string error;
  app_ = x_->Run({.argv = {"/usr/bin/timeout", "-s", "TERM", "4", KV_PLAYER},
                  .workingDirectory = folder_.File("")},
                 &error);
  ASSERT_TRUE(app_) << error;
  ASSERT_NE(x_->WaitForWindowNamed("Kestrava", kLimit), 0u) << app_->Stderr();
  const auto status = app_->WaitForExit(kLimit);
  ASSERT_TRUE(status) << "still running long after its time was up";
  EXPECT_EQ(status->code, 124) << "timeout's code for a command it had to end";
  // The box went with it.
  EXPECT_TRUE(WaitUntil([&] { return x_->FindWindowNamed("Kestrava") == 0; }, kLimit));
  EXPECT_NE(app_->Stderr().find("imedia.zip: no such file"), std::string::npos) << app_->Stderr();
}

TEST_F(PlayerE2e, AThousandPointerMovesDoNotDelayTheClickAfterThem) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const Rect v = PlayerPackage::kViewArea;
  for (int i = 0; i < 1000; ++i)
    x_->MovePointer(ScreenX(v.left + 20 + (i * 7) % (v.right - v.left - 40)),
                    ScreenY(v.top + 20 + (i * 3) % (v.bottom - v.top - 40)));
  ClickClient(PlayerPackage::kPauseButton);
  const auto clicked = std::chrono::steady_clock::now();
  // Paused within half a second of the click: what shows then still shows
  // seconds later.
  std::this_thread::sleep_until(clicked + 500ms);
  const int atHalfSecond = ViewSecond();
  int held = -1;
  EXPECT_TRUE(Holds(&held));
  EXPECT_EQ(held, atHalfSecond);
}

TEST_F(PlayerE2e, AMaximisedWindowDraggedComesBackToItsSizeAndTheSizeButtonsTellTheTruth) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const int w = PlayerPackage::kInitialWidth, h = PlayerPackage::kInitialHeight;
  const ScreenRect screen{0, 0, x_->ScreenWidth(), x_->ScreenHeight()};
  ClickClient(PlayerPackage::kMaximizeButton);
  ASSERT_TRUE(x_->WaitForGeometry(win_, screen, kLimit));
  ASSERT_TRUE(WaitUntil([&] { return Find(PlayerPackage::kRestoreColour).has_value(); }, kLimit));
  EXPECT_FALSE(Find(PlayerPackage::kMaximizeColour));
  // Dragged by the top of the skin: the restored size, under the pointer.
  const int fromX = screen.width / 2, fromY = PlayerPackage::kEmptySpot.Y;
  x_->Drag(fromX, fromY, fromX + 30, fromY + 60);
  // The pointer keeps its distance from the top, and its place across.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto g = x_->Geometry(win_);
        return g && g->width == w && g->height == h && g->y == 60;
      },
      kLimit))
      << x_->Geometry(win_).value_or(ScreenRect{}).y;
  const ScreenRect dragged = *x_->Geometry(win_);
  EXPECT_GE(fromX + 30, dragged.x);
  EXPECT_LE(fromX + 30, dragged.x + w);
  ASSERT_TRUE(WaitUntil([&] { return Find(PlayerPackage::kMaximizeColour).has_value(); }, kLimit));
  EXPECT_FALSE(Find(PlayerPackage::kRestoreColour));
  // MAXIMIZE and RESTORE each do what they say from here.
  origin_ = {dragged.x, dragged.y};
  ClickClient(PlayerPackage::kMaximizeButton);
  ASSERT_TRUE(x_->WaitForGeometry(win_, screen, kLimit));
  const auto restore = WaitForColour(PlayerPackage::kRestoreColour);
  ASSERT_TRUE(restore);
  x_->Click(restore->first, restore->second);
  EXPECT_TRUE(x_->WaitForGeometry(win_, dragged, kLimit));
  EXPECT_TRUE(WaitUntil([&] { return Find(PlayerPackage::kMaximizeColour).has_value(); }, kLimit));
}

TEST_F(PlayerE2e, SpacePausesAndResumesAnArrowHeldTurnsTheViewAndQCloses) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 1; }, kLimit));
  x_->TapKey(XK_space);
  int held = -1;
  EXPECT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
  // Paused, the view still turns while the arrow is held, and stops after.
  ASSERT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  const auto before = Meridians();
  x_->KeyDown(XK_Left);
  EXPECT_TRUE(WaitUntil([&] { return Meridians() != before; }, kLimit));
  x_->KeyUp(XK_Left);
  EXPECT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  x_->TapKey(XK_space);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int s = ViewSecond();
        return s >= 0 && s != held;
      },
      kLimit));
  x_->TapKey(XK_q);
  const auto status = app_->WaitForExit(kLimit);
  ASSERT_TRUE(status) << "the player did not end";
  EXPECT_TRUE(status->Succeeded()) << status->code;
  app_.reset();
}

// Paused, ten presses of "." go ten frames on (one second of the clip:
// the next colour), ten of "," come back to the colour paused on.
TEST_F(PlayerE2e, PeriodAndCommaStepFramesWhilePaused) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 1; }, kLimit));
  x_->TapKey(XK_space);
  int held = -1;
  ASSERT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
  ASSERT_LT(held + 1, PlayerPackage::kClipSeconds);
  for (int i = 0; i < PlayerPackage::kClipFps; ++i) x_->TapKey(XK_period);
  EXPECT_TRUE(WaitUntil([&] { return ViewSecond() == held + 1; }, kLimit)) << ViewSecond();
  for (int i = 0; i < PlayerPackage::kClipFps; ++i) x_->TapKey(XK_comma);
  int back = -1;
  EXPECT_TRUE(WaitUntil([&] { return Holds(&back) && back == held; }, kLimit)) << back;
}

// S writes the view as a PNG next to the video, under the next free name,
// the same picture as kestrava-snapshot draws for the view and video time
// the player names on stderr.
TEST_F(PlayerE2e, SWritesTheViewAsThePictureTheSnapshotToolDrawsForItsViewAndTime) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 1; }, kLimit));
  x_->TapKey(XK_space);
  ASSERT_TRUE(WaitUntil([&] { return Holds(nullptr); }, kLimit));
  std::ofstream(folder_.File("kestrava-0001.png")) << "a file of the user's";
  x_->TapKey(XK_s);
  const std::string said = "Kestrava: the view saved as " + folder_.File("kestrava-0002.png");
  ASSERT_TRUE(WaitUntil([&] { return app_->Stderr().find(said) != std::string::npos; }, kLimit))
      << app_->Stderr();
  const std::string line = app_->Stderr().substr(app_->Stderr().find(said) + said.size());
  double pan = 0, tilt = 0, fov = 0, at = 0;
  ASSERT_EQ(
      std::sscanf(line.c_str(), " (pan %lf, tilt %lf, fov %lf, at %lf s)", &pan, &tilt, &fov, &at),
      4)
      << line;
  std::ifstream kept(folder_.File("kestrava-0001.png"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a file of the user's");

  std::string error;
  auto snapshot = ChildProcess::Start(
      {.argv = {KV_SNAPSHOT_TOOL, folder_.File(""), folder_.File("tool.png"), "--size",
                std::to_string(PlayerPackage::kInitialWidth) + "x" +
                    std::to_string(PlayerPackage::kInitialHeight),
                "--pan", std::to_string(pan), "--tilt", std::to_string(tilt), "--fov",
                std::to_string(fov), "--at", std::to_string(at)}},
      &error);
  ASSERT_TRUE(snapshot) << error;
  const auto status = snapshot->WaitForExit(kLimit);
  ASSERT_TRUE(status && status->Succeeded()) << snapshot->Stderr();

  const PngPixels player = ReadPng(folder_.File("kestrava-0002.png"));
  const PngPixels tool = ReadPng(folder_.File("tool.png"));
  const Rect v = PlayerPackage::kViewArea;
  ASSERT_EQ(player.width, v.right - v.left);
  ASSERT_EQ(player.height, v.bottom - v.top);
  ASSERT_EQ(tool.width, PlayerPackage::kInitialWidth);
  int differing = 0, dark = 0;
  for (int y = 0; y < player.height; ++y)
    for (int x = 0; x < player.width; ++x) {
      const uint32_t own = player.argb[static_cast<size_t>(y * player.width + x)];
      const uint32_t theirs = tool.argb[static_cast<size_t>((v.top + y) * tool.width + v.left + x)];
      if (own >> 24 != 0xFF || ColourDistance(own & 0xFFFFFF, theirs & 0xFFFFFF) > 3 * 6 * 6)
        ++differing;
      if (IsDark(own & 0xFFFFFF)) ++dark;
    }
  EXPECT_LE(differing, player.width * player.height / 200) << "at " << at;
  EXPECT_GT(dark, 0) << "the meridians are in the picture";
  const auto middle = player.argb.begin() + player.width * (player.height / 2);
  EXPECT_EQ(SecondOfRow(std::vector<uint32_t>(middle, middle + player.width)), static_cast<int>(at))
      << "the picture shows the time named";
}

// I shows the information over the top-left of the view and I again hides
// it; F1 and ? do the same with the list of keys, which reaches further down.
TEST_F(PlayerE2e, IAndF1OrQuestionMarkShowAndHideTheirOverlays) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ASSERT_TRUE(WaitUntil([&] { return ViewSecond() >= 1; }, kLimit));
  x_->TapKey(XK_space);
  int held = -1;
  ASSERT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
  ASSERT_NE(PlayerPackage::ColourOfSecond(held), 0xF0F0F0u) << "a light second: no text to see";
  const Rect v = PlayerPackage::kViewArea;
  // White text pixels in a band of the view: the top (where both overlays
  // start) or the lower half (which only the long list of keys reaches).
  auto textIn = [&](int top, int bottom) {
    const auto image =
        x_->Capture({ScreenX(v.left), ScreenY(top), (v.right - v.left) / 2, bottom - top});
    int white = 0;
    if (image)
      for (uint32_t p : image->pixels)
        if (ColourDistance(p, 0xFFFFFF) < 3 * 20 * 20) ++white;
    return white > 40;
  };
  const int middle = (v.top + v.bottom) / 2;
  auto shows = [&](bool top, bool lower) {
    return WaitUntil(
        [&] { return textIn(v.top, v.top + 40) == top && textIn(middle, v.bottom) == lower; },
        kLimit);
  };
  ASSERT_TRUE(shows(false, false));
  x_->TapKey(XK_i);
  EXPECT_TRUE(shows(true, false));
  x_->TapKey(XK_i);
  EXPECT_TRUE(shows(false, false));
  x_->TapKey(XK_F1);
  EXPECT_TRUE(shows(true, true));
  x_->KeyDown(XK_Shift_L);
  x_->TapKey(XK_slash);
  x_->KeyUp(XK_Shift_L);
  EXPECT_TRUE(shows(false, false));
}

TEST_F(PlayerE2e, FFillsTheScreenWithTheViewAndEscapeBringsTheWindowBack) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const ScreenRect placed{origin_.first, origin_.second, PlayerPackage::kInitialWidth,
                          PlayerPackage::kInitialHeight};
  ASSERT_TRUE(WaitUntil([&] { return Find(PlayerPackage::kMaximizeColour).has_value(); }, kLimit));
  x_->TapKey(XK_f);
  const ScreenRect screen{0, 0, x_->ScreenWidth(), x_->ScreenHeight()};
  ASSERT_TRUE(x_->WaitForGeometry(win_, screen, kLimit));
  // The skin is hidden: none of its buttons is on the screen.
  EXPECT_TRUE(WaitUntil([&] { return !Find(PlayerPackage::kMaximizeColour).has_value(); }, kLimit));
  x_->TapKey(XK_Escape);
  EXPECT_TRUE(x_->WaitForGeometry(win_, placed, kLimit));
  EXPECT_TRUE(WaitUntil([&] { return Find(PlayerPackage::kMaximizeColour).has_value(); }, kLimit));
  // A double click in the view does the same, on and off.
  const Rect v = PlayerPackage::kViewArea;
  const int cx = ScreenX((v.left + v.right) / 2), cy = ScreenY((v.top + v.bottom) / 2);
  x_->Click(cx, cy);
  x_->Click(cx, cy);
  EXPECT_TRUE(x_->WaitForGeometry(win_, screen, kLimit));
  x_->Click(screen.width / 2, screen.height / 2);
  x_->Click(screen.width / 2, screen.height / 2);
  EXPECT_TRUE(x_->WaitForGeometry(win_, placed, kLimit));
}

TEST_F(PlayerE2e, CtrlQAndCtrlWCloseTheWindowAndMinimiseWithoutAWindowManagerSaysSo) {
  for (const unsigned long key : {XK_q, XK_w}) {
    SCOPED_TRACE(key == XK_q ? "Ctrl+Q" : "Ctrl+W");
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ASSERT_NO_FATAL_FAILURE(WaitForWindow());
    if (key == XK_q) {
      // Nothing can iconify a window on a bare display: said once, not silently.
      ClickClient(PlayerPackage::kMinimizeButton);
      ClickClient(PlayerPackage::kMinimizeButton);
      const std::string said = "Kestrava: the window cannot be minimised";
      EXPECT_TRUE(
          WaitUntil([&] { return app_->Stderr().find(said) != std::string::npos; }, kLimit));
      ClickClient(PlayerPackage::kPauseButton);  // one more turn of the loop after both clicks
      int held = -1;
      EXPECT_TRUE(WaitUntil([&] { return Holds(&held); }, kLimit));
      EXPECT_EQ(app_->Stderr().find(said), app_->Stderr().rfind(said)) << app_->Stderr();
    }
    x_->KeyDown(XK_Control_L);
    x_->TapKey(key);
    x_->KeyUp(XK_Control_L);
    const auto status = app_->WaitForExit(kLimit);
    ASSERT_TRUE(status) << "the player did not end";
    EXPECT_TRUE(status->Succeeded()) << status->code;
    app_.reset();
  }
}

TEST_F(PlayerE2e, AZoomButtonLetGoElsewhereStopsZoomingAndLooksNormalAgain) {
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ClickClient(PlayerPackage::kPauseButton);
  ASSERT_TRUE(WaitUntil([&] { return MeridiansSteady(); }, kLimit));
  const ComponentRect z = PlayerPackage::kZoomInButton;
  x_->MovePointer(ScreenX(z.X + z.Width / 2), ScreenY(z.Y + z.Height / 2));
  x_->PressButton();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ColourDistance(x_->PixelAt(ScreenX(z.X + 2), ScreenY(z.Y + 2)),
                              PlayerPackage::kZoomInPressedColour) < 3 * 10 * 10;
      },
      kLimit));
  // Off the button to an empty part of the skin, and let go there.
  x_->MovePointer(ScreenX(PlayerPackage::kEmptySpot.X), ScreenY(PlayerPackage::kEmptySpot.Y));
  x_->ReleaseButton();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ColourDistance(x_->PixelAt(ScreenX(z.X + 2), ScreenY(z.Y + 2)),
                              PlayerPackage::kZoomInColour) < 3 * 10 * 10;
      },
      kLimit))
      << "the button still looks pressed";
  ASSERT_TRUE(WaitUntil([&] { return MeridiansSteady(10); }, kLimit));
  const size_t stopped = Meridians().size();
  // The wheel zooms on towards the limit from there (fewer meridians in
  // view): the button had not gone on zooming to it.
  x_->MovePointer(ScreenX((PlayerPackage::kViewArea.left + PlayerPackage::kViewArea.right) / 2),
                  ScreenY((PlayerPackage::kViewArea.top + PlayerPackage::kViewArea.bottom) / 2));
  for (int i = 0; i < 40; ++i) x_->Wheel(1);
  EXPECT_TRUE(WaitUntil([&] { return MeridiansSteady() && Meridians().size() < stopped; }, kLimit))
      << stopped << " -> " << Meridians().size();
}

TEST_F(PlayerE2e, AVideoFileNamedOnTheCommandLinePlaysInTheProgramsOwnSkin) {
  std::string error;
  ASSERT_TRUE(PlayerPackage::Write(folder_.File(""), {}, &error)) << error;
  // Started elsewhere: the path alone finds the video.
  app_ = x_->Run({.argv = {KV_PLAYER, folder_.File("clip.mp4")}, .workingDirectory = "/"}, &error);
  ASSERT_TRUE(app_) << error;
  win_ = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
  ASSERT_NE(win_, 0u) << app_->Stderr();
  EXPECT_EQ(x_->FindWindowNamed("clip.mp4 - Kestrava"), win_) << "the title names the file";
  const auto g = x_->Geometry(win_);
  ASSERT_TRUE(g);
  // The middle row of the window crosses the view: the clip plays there.
  const auto middle = [&] {
    const auto row = x_->Capture({g->x + g->width / 4, g->y + g->height / 2, g->width / 2, 1});
    return row ? SecondOfRow(row->pixels) : -1;
  };
  int first = -1;
  ASSERT_TRUE(WaitUntil([&] { return (first = middle()) >= 0; }, kLimit)) << app_->Stderr();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int s = middle();
        return s >= 0 && s != first;
      },
      kLimit));
}

TEST_F(PlayerE2e, AClipFacesWhereItsFileSaysAheadIsAndTurnsTheRightWay) {
  // A whole sphere, one colour per quarter turn around the picture's middle
  // (ahead red, right green, behind blue, left yellow); the file turns what
  // lies ahead a quarter to the right, so the first view shows the left
  // quarter, and turning right (the right arrow held) brings ahead next.
  constexpr uint32_t kAhead = 0xE02020, kLeft = 0xE0E020;
  TestClipOptions clip;
  clip.width = 256;
  clip.height = 128;
  clip.fps = 10;
  clip.seconds = 4.0;
  clip.projection = TestClipOptions::Projection::Equirectangular;
  clip.yaw = 90.0;
  clip.painter = [&](int32_t, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
    const uint32_t quarters[4] = {kAhead, 0x20E020, 0x2020E0, kLeft};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const double yaw = -180.0 + (x + 0.5) * 360.0 / w;
        const uint32_t c = quarters[static_cast<int>(std::floor((yaw + 45.0) / 90.0)) & 3];
        uint8_t* p = bgra + y * pitch + x * 4;
        p[0] = c & 0xFF;
        p[1] = (c >> 8) & 0xFF;
        p[2] = (c >> 16) & 0xFF;
        p[3] = 0xFF;
      }
  };
  std::string error;
  ASSERT_TRUE(WriteTestClip(folder_.File("turned.mkv"), clip, &error)) << error;
  app_ = x_->Run({.argv = {KV_PLAYER, folder_.File("turned.mkv")}}, &error);
  ASSERT_TRUE(app_) << error;
  win_ = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
  ASSERT_NE(win_, 0u) << app_->Stderr();
  const auto g = x_->Geometry(win_);
  ASSERT_TRUE(g);
  const auto centre = [&] { return x_->PixelAt(g->x + g->width / 2, g->y + g->height / 2); };
  const auto near = [](uint32_t a, uint32_t b) { return ColourDistance(a, b) < 3 * 48 * 48; };
  uint32_t seen = 0;
  ASSERT_TRUE(WaitUntil([&] { return near(seen = centre(), kLeft); }, kLimit))
      << std::hex << seen << "\n"
      << app_->Stderr();
  x_->KeyDown(XK_Right);
  EXPECT_TRUE(WaitUntil([&] { return near(seen = centre(), kAhead); }, kLimit)) << std::hex << seen;
  x_->KeyUp(XK_Right);
}

TEST_F(PlayerE2e, APackageOpensByItsFolderOrUnderAnyNameWithItsVideoBesideIt) {
  std::string error;
  ASSERT_TRUE(PlayerPackage::Write(folder_.File(""), {}, &error)) << error;
  std::filesystem::copy_file(folder_.File("imedia.zip"), folder_.File("harbour.pkg"));
  for (const std::string& path : {folder_.File(""), folder_.File("harbour.pkg")}) {
    SCOPED_TRACE(path);
    app_ = x_->Run({.argv = {KV_PLAYER, path}, .workingDirectory = "/"}, &error);
    ASSERT_TRUE(app_) << error;
    ASSERT_NO_FATAL_FAILURE(
        WaitForWindow());  // centred at the package skin's size, the clip playing
    const ExitStatus stopped = app_->Stop();
    EXPECT_FALSE(stopped.signalled && stopped.code == SIGKILL);
    app_.reset();
  }
}

TEST_F(PlayerE2e, TheCommandLineHelpsRefusesBadOptionsAndSaysWhatCannotBeOpened) {
  std::string error;
  app_ = x_->Run({.argv = {KV_PLAYER, "--help"}}, &error);
  ASSERT_TRUE(app_) << error;
  auto status = app_->WaitForExit(kLimit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Succeeded());
  EXPECT_NE(app_->Stdout().find("usage: kestrava [PATH]"), std::string::npos) << app_->Stdout();
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--bogus"},
                                              {"--start"},
                                              {"--start", "soon"},
                                              {"--view", "1,2"},
                                              {"--view", "0,0,200"},
                                              {"a.mp4", "b.mp4"}}) {
    std::vector<std::string> argv{KV_PLAYER};
    argv.insert(argv.end(), bad.begin(), bad.end());
    app_ = x_->Run({.argv = argv}, &error);
    ASSERT_TRUE(app_) << error;
    status = app_->WaitForExit(kLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 2) << bad.front();
    EXPECT_NE(app_->Stderr().find("usage: kestrava"), std::string::npos) << app_->Stderr();
  }
  app_ = x_->Run({.argv = {KV_PLAYER, folder_.File("missing.mp4")}}, &error);
  ASSERT_TRUE(app_) << error;
  status = AnswerBoxAndWait("Cannot load required data.");
  ASSERT_TRUE(status);
  EXPECT_NE(status->code, 0);
  EXPECT_NE(app_->Stderr().find(folder_.File("missing.mp4") + ": no such file"), std::string::npos)
      << app_->Stderr();
}

TEST_F(PlayerE2e, AMissingVideoIsSaidInTheViewAndOnStderrAndTheSkinStillWorks) {
  PlayerPackage::Options options;
  options.damage = PlayerPackage::Damage::NoClip;
  ASSERT_NO_FATAL_FAILURE(StartPlayer(options));
  win_ = x_->WaitForWindowOfPid(app_->Pid(), kLimit);
  ASSERT_NE(win_, 0u) << app_->Stderr();
  const auto g = x_->Geometry(win_);
  ASSERT_TRUE(g);
  origin_ = {g->x, g->y};
  EXPECT_TRUE(WaitUntil(
      [&] { return app_->Stderr().find("Kestrava: Cannot play clip.mp4: ") != std::string::npos; },
      kLimit))
      << app_->Stderr();
  // The view is black with a light message across its middle.
  const Rect v = PlayerPackage::kViewArea;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto image =
            x_->Capture({ScreenX(v.left), ScreenY(v.top), v.right - v.left, v.bottom - v.top});
        if (!image) return false;
        int light = 0, dark = 0;
        for (uint32_t p : image->pixels) {
          if (ColourDistance(p, 0xFFFFFF) < 3 * 60 * 60) ++light;
          if (IsDark(p)) ++dark;
        }
        return light > 30 && dark > static_cast<int>(image->pixels.size()) * 8 / 10;
      },
      kLimit));
  ClickClient(PlayerPackage::kCloseButton);
  const auto status = app_->WaitForExit(kLimit);
  ASSERT_TRUE(status) << "the player did not end";
  EXPECT_TRUE(status->Succeeded()) << status->code;
}

}  // namespace
}  // namespace kv::test
