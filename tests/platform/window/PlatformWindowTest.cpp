#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window/PlatformWindow.h"
#include "support/DeviceRequirement.h"

// Last: Xlib's macros (None, ...) clash with the layer's own names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace kv {
namespace {

// Records every handler call as a line of text.
struct Recorder : WindowHandler {
  std::vector<std::string> calls;
  bool takePress = true;
  void Add(const std::string& s) { calls.push_back(s); }
  void OnMouseMove(int32_t x, int32_t y, uint32_t keys) override {
    Add("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(keys));
  }
  bool OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override {
    Add("down " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(keys));
    return takePress;
  }
  void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override {
    Add("up " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(keys));
  }
  void OnMouseWheel(int32_t delta, int32_t sx, int32_t sy, uint32_t keys) override {
    Add("wheel " + std::to_string(delta) + " " + std::to_string(sx) + " " + std::to_string(sy) +
        " " + std::to_string(keys));
  }
  void OnKeyDown(uint32_t key, uint32_t data) override {
    Add("keydown " + std::to_string(key) + " " + std::to_string(data));
  }
  void OnKeyUp(uint32_t key, uint32_t data) override {
    Add("keyup " + std::to_string(key) + " " + std::to_string(data));
  }
  void OnSize(int32_t w, int32_t h, SizeType type) override {
    Add("size " + std::to_string(w) + " " + std::to_string(h) + " " +
        std::to_string(static_cast<int>(type)));
  }
  void OnPaint() override { Add("paint"); }
  void OnDropFile(const char* path) override { Add(std::string("drop ") + path); }
  void OnLButtonDoubleClick(int32_t x, int32_t y, uint32_t keys) override {
    Add("double " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(keys));
  }
  void OnClose() override { Add("close"); }
  void OnAppMessage(uint32_t message, uintptr_t wParam, void* lParam) override {
    Add("app " + std::to_string(message) + " " + std::to_string(wParam) + " " +
        (lParam == nullptr ? "null" : "ptr"));
  }
};

// A window on SDL's offscreen video driver: the loop's event mapping without
// a display. Events are pushed into SDL's queue as the system would queue them.
class PlatformWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    win_ = PlatformWindow::Create({"test", 30, 40, 64, 48}, &rec_, &error);
    if (!win_) KV_DEVICE_MISSING("no offscreen window: " + error);
    id_ = SDL_GetWindowID(win_->SdlWindow());
    Drain();
  }
  void Drain() {
    while (win_->PumpOne()) {
    }
    rec_.calls.clear();
  }
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = id_;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  std::vector<std::string> PumpAll() {
    while (win_->PumpOne()) {
    }
    return std::exchange(rec_.calls, {});
  }
  Recorder rec_;
  std::unique_ptr<PlatformWindow> win_;
  uint32_t id_ = 0;
};

// The second press of a double click is a press, then a double click; a
// press nobody takes starts a move and is no double click.
TEST_F(PlatformWindowTest, TheSecondPressOfADoubleClickIsAlsoADoubleClick) {
  SDL_Event first = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8);
  first.button.clicks = 1;
  SDL_Event second = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8);
  second.button.clicks = 2;
  Push(first);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 8));
  Push(second);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 8));
  EXPECT_EQ(PumpAll(), (std::vector<std::string>{"down 7 8 1", "up 7 8 0", "down 7 8 1",
                                                 "double 7 8 1", "up 7 8 0"}));
  rec_.takePress = false;
  Push(second);
  const auto calls = PumpAll();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "double 7 8 1"), 0);
}

// A file dropped on the window reaches the handler with its path (SDL's copy
// of the path is freed by the window: the leak check would tell).
TEST_F(PlatformWindowTest, ADroppedFileReachesTheHandlerWithItsPath) {
  for (const char* path : {"/videos/clip one.mp4", "/tours/imedia.zip"}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.windowID = id_;
    drop.drop.file = SDL_strdup(path);
    Push(drop);
  }
  SDL_Event elsewhere{};
  elsewhere.type = SDL_DROPFILE;
  elsewhere.drop.windowID = id_ + 1000;  // another window's
  elsewhere.drop.file = SDL_strdup("/other.mp4");
  Push(elsewhere);
  SDL_Event text{};  // dropped text opens nothing, and its copy is freed too
  text.type = SDL_DROPTEXT;
  text.drop.windowID = id_;
  text.drop.file = SDL_strdup("some words");
  Push(text);
  EXPECT_EQ(PumpAll(),
            (std::vector<std::string>{"drop /videos/clip one.mp4", "drop /tours/imedia.zip"}));
}

// SDL places a button event at its last pointer event and gives it no window
// when that place lies outside the window: both wrong after the window moved
// or grew under a still pointer. The server's own event, read as SDL queues
// it, gives the place; the window is then the window's own.
TEST_F(PlatformWindowTest, AButtonEventTakesThePlaceTheServerGaveIt) {
  auto serverEvent = [](int type, unsigned button, int x, int y) {
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.xbutton.type = type;
    message.msg.x11.event.xbutton.button = button;
    message.msg.x11.event.xbutton.x = x;
    message.msg.x11.event.xbutton.y = y;
    return message;
  };
  auto queueServerEvent = [](SDL_SysWMmsg& message) {
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &message;
    return SDL_PushEvent(&e);
  };
  SDL_SysWMmsg press = serverEvent(ButtonPress, 1, 12, 20);
  SDL_SysWMmsg release = serverEvent(ButtonRelease, 1, 30, 9);
  SDL_SysWMmsg wheel = serverEvent(ButtonPress, 4, 50, 50);
  EXPECT_EQ(queueServerEvent(press), 0);  // read, never queued
  SDL_Event down = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 63, 47);
  down.button.windowID = 0;
  Push(down);
  EXPECT_EQ(queueServerEvent(release), 0);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 63, 47));
  // A wheel notch's place is not a button's; an event with no server event
  // behind it keeps SDL's place, and with no window it is nobody's.
  EXPECT_EQ(queueServerEvent(wheel), 0);
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 8));
  SDL_Event stray = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
  stray.button.windowID = 0;
  Push(stray);
  // A server event SDL did not translate (a click just after focus) lends
  // its place to nothing later: not after another server event, and not to
  // a release when it was a press, nor to another button.
  SDL_SysWMmsg dropped = serverEvent(ButtonPress, 1, 40, 41);
  SDL_SysWMmsg motion{};
  SDL_VERSION(&motion.version);
  motion.subsystem = SDL_SYSWM_X11;
  motion.msg.x11.event.xmotion.type = MotionNotify;
  motion.msg.x11.event.xmotion.x = 99;
  EXPECT_EQ(queueServerEvent(dropped), 0);
  EXPECT_EQ(queueServerEvent(motion), 0);
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6));
  EXPECT_EQ(queueServerEvent(dropped), 0);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4));
  SDL_SysWMmsg right = serverEvent(ButtonPress, 3, 60, 61);
  EXPECT_EQ(queueServerEvent(right), 0);
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 2));
  EXPECT_EQ(PumpAll(), (std::vector<std::string>{"down 12 20 1", "up 30 9 0", "down 7 8 1",
                                                 "up 7 8 0", "down 5 6 1", "up 5 6 0", "up 3 4 0",
                                                 "down 2 2 1", "up 2 2 0"}));
}

TEST_F(PlatformWindowTest, MouseEventsReachTheHandlerInClientCoordinatesWithTheKeysWord) {
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = id_;
  move.motion.x = 5;
  move.motion.y = -3;  // outside the window while a button is held
  move.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
  Push(move);
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 9, 10));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1));  // only the left button is reported
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id_;
  wheel.wheel.y = -2;
  wheel.wheel.preciseY = -2.0f;
  wheel.wheel.mouseX = 3;
  wheel.wheel.mouseY = 4;
  Push(wheel);
  SDL_Event other = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
  other.button.windowID = id_ + 100;  // another window's event is not ours
  Push(other);
  const int wx = win_->GetBounds().x, wy = win_->GetBounds().y;
  EXPECT_EQ(PumpAll(),
            (std::vector<std::string>{
                "move 5 -3 3",
                "down 7 8 3",  // left and right are down
                "up 9 10 2",   // left is up now, right still down
                "wheel -240 " + std::to_string(wx + 3) + " " + std::to_string(wy + 4) + " 2",
            }));
}

TEST_F(PlatformWindowTest, APressNobodyTakesMovesTheWindowAndItsReleaseIsNotReported) {
  rec_.takePress = false;
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
  EXPECT_TRUE(win_->PumpOne());
  EXPECT_TRUE(win_->IsMoveDragging());
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = id_;
  move.motion.x = 12;
  move.motion.y = 12;
  move.motion.state = SDL_BUTTON_LMASK;
  Push(move);
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 12));
  EXPECT_EQ(PumpAll(), (std::vector<std::string>{"down 10 10 1"}));
  EXPECT_FALSE(win_->IsMoveDragging());
  // The next press and release are reported again.
  rec_.takePress = true;
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2));
  EXPECT_EQ(PumpAll(), (std::vector<std::string>{"down 1 2 1", "up 1 2 0"}));
}

TEST_F(PlatformWindowTest, OneTurnTakesEveryWaitingEventAndMovesCollapseIntoTheirLast) {
  auto move = [&](int x, int y, Uint32 buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id_;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = 1;
    e.motion.state = buttons;
    Push(e);
  };
  for (int i = 0; i < 300; ++i) move(i % 50, 1, 0);  // a hover
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8));
  for (int i = 0; i < 300; ++i) move(i % 40, 2, SDL_BUTTON_LMASK);  // a drag
  move(5, 5, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);  // another button joins: not merged
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 9, 9));
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id_;
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  Push(wheel);
  Push(wheel);  // wheel steps are never merged
  move(3, 3, 0);
  const int wx = win_->GetBounds().x, wy = win_->GetBounds().y;
  const std::string notch = "wheel 120 " + std::to_string(wx) + " " + std::to_string(wy) + " 2";
  EXPECT_EQ(win_->PumpPending(), 8);
  EXPECT_EQ(std::exchange(rec_.calls, {}),
            (std::vector<std::string>{"move 49 1 0", "down 7 8 1", "move 19 2 1", "move 5 5 3",
                                      "up 9 9 2", notch, notch, "move 3 3 0"}));
  EXPECT_EQ(win_->PumpPending(), 0);
}

// A press on a part nobody takes starts a move; a maximised window takes
// back its size only once the drag moves (the player's end-to-end test drags
// it): a click alone leaves it maximised.
TEST_F(PlatformWindowTest, AClickOnAMaximisedWindowLeavesItMaximised) {
  win_->Maximize();
  const WindowBounds full = win_->GetBounds();
  ASSERT_TRUE(win_->IsMaximized());
  win_->PumpPending();
  EXPECT_EQ(std::exchange(rec_.calls, {}).back(),
            "size " + std::to_string(full.width) + " " + std::to_string(full.height) + " 2")
      << "the handler hears the new state";
  rec_.takePress = false;  // a press nobody takes starts a move
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, full.width / 2, 20));
  win_->PumpPending();
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, full.width / 2, 20));
  win_->PumpPending();
  EXPECT_FALSE(win_->IsMoveDragging());
  EXPECT_TRUE(win_->IsMaximized());
  const WindowBounds after = win_->GetBounds();
  EXPECT_EQ(after.width, full.width);
  EXPECT_EQ(after.height, full.height);
}

TEST(PlatformWindowPlacement,
     ARestoredWindowKeepsThePointersShareOfTheWidthAndItsDistanceFromTheTop) {
  const WindowBounds full{0, 0, 1000, 800}, restored{300, 200, 400, 300};
  const struct {
    int32_t x, y;
    WindowBounds expected;
  } cases[] = {
      {500, 20, {300, 0, 400, 300}},     // the middle stays the middle
      {0, 10, {0, 0, 400, 300}},         // the left edge stays the left edge
      {999, 10, {600, 0, 400, 300}},     // near the right edge, near the right edge
      {250, 500, {150, 201, 400, 300}},  // below the restored height: the bottom row
  };
  for (const auto& c : cases) {
    const WindowBounds b = PlatformWindow::RestoredUnderPointer(full, restored, c.x, c.y);
    EXPECT_EQ(b.x, c.expected.x) << c.x << "," << c.y;
    EXPECT_EQ(b.y, c.expected.y) << c.x << "," << c.y;
    EXPECT_EQ(b.width, c.expected.width);
    EXPECT_EQ(b.height, c.expected.height);
  }
}

TEST_F(PlatformWindowTest, KeysArriveAsVirtualKeysAndKeysWithoutOneAreDropped) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = id_;
  key.key.keysym.sym = SDLK_LEFT;
  Push(key);
  key.key.repeat = 1;
  Push(key);
  key.type = SDL_KEYUP;
  key.key.repeat = 0;
  Push(key);
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_WWW;
  Push(key);
  EXPECT_EQ(PumpAll(), (std::vector<std::string>{"keydown 37 1", "keydown 37 1073741825",
                                                 "keyup 37 3221225473"}));
}

TEST_F(PlatformWindowTest, WindowEventsBecomeSizePaintAndClose) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id_;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 100;
  e.window.data2 = 90;
  Push(e);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  Push(e);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // The event's size is passed on; the window is still 64 x 48, which the
  // loop then tells too (it reports the size the window really has).
  EXPECT_EQ(PumpAll(),
            (std::vector<std::string>{"size 100 90 0", "size 64 48 0", "paint", "close", "close"}));
  // A size the window took without an event of SDL's is told as well.
  ASSERT_TRUE(win_->SetBounds(30, 40, 70, 50));
  SDL_FlushEvent(SDL_WINDOWEVENT);
  win_->PumpPending();
  EXPECT_EQ(std::exchange(rec_.calls, {}), (std::vector<std::string>{"size 70 50 0"}));
}

TEST_F(PlatformWindowTest, MessagesPostedFromOtherThreadsArriveBetweenFramesInOrder) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (uintptr_t i = 0; i < 50; ++i)
        EXPECT_TRUE(PlatformWindow::PostAppMessage(PlatformWindow::kGraphNotification,
                                                   static_cast<uintptr_t>(t) * 1000 + i, nullptr));
    });
  }
  for (auto& t : threads) t.join();
  const auto calls = PumpAll();
  ASSERT_EQ(calls.size(), 200u);
  std::vector<uintptr_t> next(4, 0);
  for (const auto& c : calls) {
    unsigned message = 0;
    unsigned long wParam = 0;
    ASSERT_EQ(std::sscanf(c.c_str(), "app %u %lu null", &message, &wParam), 2) << c;
    EXPECT_EQ(message, 0x8001u);
    const size_t thread = wParam / 1000;
    ASSERT_LT(thread, 4u);
    EXPECT_EQ(wParam % 1000, next[thread]++);  // each thread's messages in its order
  }
}

TEST_F(PlatformWindowTest, RunStopsOnRequestFromAnotherThreadWithoutSpinning) {
  // OnIdle presents nothing here: the loop must wait for news, not spin.
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    win_->RequestQuit();
    PlatformWindow::PostAppMessage(1, 0, nullptr);  // wakes the loop
  });
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  win_->Run();
  getrusage(RUSAGE_THREAD, &after);
  stopper.join();
  const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                     (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                     (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                     (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
  EXPECT_LT(cpu, 0.15);
  EXPECT_FALSE(win_->IsRunning());
}

TEST_F(PlatformWindowTest, MaximiseFillsTheDisplayAndRestoreBringsBackTheBounds) {
  const WindowBounds before = win_->GetBounds();
  const WindowBounds screen = win_->ScreenBounds();
  ASSERT_GT(screen.width, 0);
  EXPECT_FALSE(win_->IsMaximized());
  win_->Maximize();
  EXPECT_TRUE(win_->IsMaximized());
  const WindowBounds max = win_->GetBounds();
  EXPECT_EQ(max.width, screen.width);
  EXPECT_EQ(max.height, screen.height);
  win_->Restore();
  EXPECT_FALSE(win_->IsMaximized());
  EXPECT_EQ(win_->GetBounds().width, before.width);
  EXPECT_EQ(win_->GetBounds().height, before.height);
  EXPECT_EQ(win_->GetBounds().x, before.x);
  // Placing the window ends the maximised state.
  win_->Maximize();
  EXPECT_TRUE(win_->SetBounds(1, 2, 50, 40));
  EXPECT_FALSE(win_->IsMaximized());
  EXPECT_FALSE(win_->SetBounds(1, 2, 0, 40));
  EXPECT_EQ(win_->ClientWidth(), 50);
}

TEST(PlatformWindowCreate, NoWindowPossibleIsAResultWithTheCause) {
  std::string error;
  EXPECT_EQ(PlatformWindow::Create({"x", 0, 0, 0, 10}, nullptr, &error), nullptr);
  EXPECT_NE(error.find("size"), std::string::npos) << error;
}

TEST(PlatformWindowMisc, CursorHeightIsTheDesktopsOrThirtyTwo) {
  const char* saved = std::getenv("XCURSOR_SIZE");
  const std::string keep = saved ? saved : "";
  setenv("XCURSOR_SIZE", "48", 1);
  EXPECT_EQ(PlatformWindow::CursorHeight(), 48);
  setenv("XCURSOR_SIZE", "big", 1);
  EXPECT_EQ(PlatformWindow::CursorHeight(), 32);
  unsetenv("XCURSOR_SIZE");
  EXPECT_EQ(PlatformWindow::CursorHeight(), 32);
  if (saved) setenv("XCURSOR_SIZE", keep.c_str(), 1);
}

}  // namespace
}  // namespace kv
