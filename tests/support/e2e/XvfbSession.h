// XvfbSession: a private virtual X display for one end-to-end test, and the
// means to drive and watch a real program on it.
//
// Start launches Xvfb on a display number it picks itself (-displayfd), so
// tests run in parallel, each with its own server; it waits until the server
// answers and keeps a connection for the test. Programs run under it with
// Run (DISPLAY set). The test then finds the program's top-level window (by
// its _NET_WM_PID or its name), moves the pointer, presses and releases
// buttons, turns the wheel (buttons 4 and 5) and types keys through the
// XTest extension, and reads pixels back from the screen. Waits take a limit
// and poll a condition; there is no fixed sleep.
//
// Coordinates are screen (root window) coordinates; colours are 0xRRGGBB.
// Threads: one test thread.
//
//   std::string error;
//   auto x = XvfbSession::Start(&error);
//   ASSERT_TRUE(x) << error;  // no virtual display fails the test
//   auto app = x->Run({.argv = {program}}, &error);
//   auto win = x->WaitForWindowOfPid(app->Pid(), std::chrono::seconds(30));
//   auto geo = x->Geometry(win);
//   x->Click(geo->x + 10, geo->y + 10);
//   EXPECT_TRUE(WaitUntil([&] { return x->PixelAt(geo->x + 10, geo->y + 10) == 0xFF0000; }, 30s));
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e/ChildProcess.h"

struct _XDisplay;

namespace kv::test {

using XWindowId = unsigned long;  // an X window id; 0 is none

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Pixels read back from the screen, 0xRRGGBB, top row first.
struct ScreenImage {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int px, int py) const {  // relative to the image
    return pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
  }
};

class XvfbSession {
 public:
  struct Options {
    int width = 1024;
    int height = 768;
    std::chrono::milliseconds startLimit = std::chrono::seconds(30);
  };

  // Null + *error when Xvfb is missing, does not come up, or has no XTest.
  static std::unique_ptr<XvfbSession> Start(std::string* error = nullptr);
  static std::unique_ptr<XvfbSession> Start(const Options& options, std::string* error = nullptr);
  ~XvfbSession();  // closes the connection and stops the server
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  const std::string& DisplayName() const { return name_; }  // ":N"
  _XDisplay* Connection() const { return display_; }
  int ScreenWidth() const;
  int ScreenHeight() const;

  // Runs a program on this display (DISPLAY set, WAYLAND_DISPLAY removed).
  std::unique_ptr<ChildProcess> Run(ProcessOptions options, std::string* error = nullptr);

  // --- windows ---
  // A mapped top-level window whose _NET_WM_PID is `pid` (0: none).
  XWindowId FindWindowOfPid(pid_t pid);
  // A mapped top-level window with this name (WM_NAME / _NET_WM_NAME).
  XWindowId FindWindowNamed(const std::string& name);
  XWindowId WaitForWindowOfPid(pid_t pid, std::chrono::milliseconds limit);
  XWindowId WaitForWindowNamed(const std::string& name, std::chrono::milliseconds limit);
  // The window's rectangle on the screen; nullopt when it is gone or unmapped.
  std::optional<ScreenRect> Geometry(XWindowId window);
  // The window's older title property (WM_NAME) decoded as its encoding
  // declares, in UTF-8; empty when it has none.
  std::string LegacyTitle(XWindowId window);
  bool WaitForGeometry(XWindowId window, const ScreenRect& expected,
                       std::chrono::milliseconds limit);

  // --- input (through XTest; each call is flushed to the server) ---
  void MovePointer(int x, int y);
  void PressButton(int button = 1);
  void ReleaseButton(int button = 1);
  void Click(int x, int y, int button = 1);
  // Press at `from`, move to `to` in `steps` even steps, release there.
  void Drag(int fromX, int fromY, int toX, int toY, int steps = 8, int button = 1);
  // Turns the wheel: positive notches away from the user (button 4), negative towards (5).
  void Wheel(int notches);
  // Presses and releases the key of an X key symbol (e.g. XK_a = 0x61); false
  // when the keyboard has no key for it. Taps in a row stay apart in time
  // (each press a few milliseconds after what came before), so that none is
  // taken for the repetition of a held key.
  bool TapKey(unsigned long keysym);
  bool KeyDown(unsigned long keysym);
  bool KeyUp(unsigned long keysym);
  std::optional<std::pair<int, int>> PointerPosition();

  // --- pixels ---
  std::optional<ScreenImage> Capture(const ScreenRect& rect);  // clipped to the screen
  uint32_t PixelAt(int x, int y);                              // 0xFFFFFFFF when unreadable
  bool WaitForPixel(int x, int y, uint32_t rgb, std::chrono::milliseconds limit);

 private:
  XvfbSession() = default;
  bool FakeKey(unsigned long keysym, bool press);

  std::unique_ptr<ChildProcess> server_;
  _XDisplay* display_ = nullptr;
  std::string name_;
};

}  // namespace kv::test
