// WindowHandler: what a platform window tells its owner. The window's loop
// (PlatformWindow::PumpOne / Run) turns each system event into one of these
// calls, on the main thread, between frames. See PlatformWindow.h for how
// they stand for the desktop messages the window classes handle.
#pragma once

#include <cstdint>

namespace kv {

// Why the size changed (the desktop's size types).
enum class SizeType : uint32_t { Restored = 0, Minimized = 1, Maximized = 2 };

class WindowHandler {
 public:
  virtual ~WindowHandler() = default;

  // Pointer moved; client coordinates (may lie outside the client area while
  // a button is held or the mouse is captured). `keys`: the Keys word
  // (InputMapping.h).
  virtual void OnMouseMove(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
  // Left button pressed at a client point. False: nobody took the press, so
  // the window follows the pointer until the button is released (the user
  // moves the window); no move or release reaches the handler meanwhile.
  virtual bool OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    (void)x, (void)y, (void)keys;
    return false;
  }
  virtual void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
  // Wheel turned: `delta` 120 per notch, positive away from the user; the
  // pointer in screen coordinates.
  virtual void OnMouseWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys) {
    (void)delta, (void)screenX, (void)screenY, (void)keys;
  }
  // A key with a virtual-key code (InputMapping.h); keys without one are not reported.
  virtual void OnKeyDown(uint32_t virtualKey, uint32_t keyData) { (void)virtualKey, (void)keyData; }
  virtual void OnKeyUp(uint32_t virtualKey, uint32_t keyData) { (void)virtualKey, (void)keyData; }
  // The client area is now width x height (minimising keeps the last size).
  virtual void OnSize(int32_t width, int32_t height, SizeType type) {
    (void)width, (void)height, (void)type;
  }
  // Part of the window was uncovered and needs drawing.
  virtual void OnPaint() {}
  // The user or the session asks the window to close (the window manager's
  // close, or an interrupt). The window stays until its owner acts.
  virtual void OnClose() {}
  // A message posted with PlatformWindow::PostAppMessage (from any thread).
  virtual void OnAppMessage(uint32_t message, uintptr_t param, void* object) {
    (void)message, (void)param, (void)object;
  }
  // Called by Run after each turn's events (and after every wait): draw a
  // frame here when one is due and show it with PlatformWindow::Present.
  virtual void OnIdle() {}
  // The second press of a double click, after its OnLButtonDown.
  virtual void OnLButtonDoubleClick(int32_t x, int32_t y, uint32_t keys) {
    (void)x, (void)y, (void)keys;
  }
  // A file was dropped on the window (its path, valid during the call).
  virtual void OnDropFile(const char* path) { (void)path; }
  // How long a turn in which nothing happened and nothing was shown may wait
  // for the next event: milliseconds, kWaitOnePeriod (one display refresh,
  // for handlers that draw every turn), or a negative value (until news).
  static constexpr int32_t kWaitOnePeriod = 0x7FFFFFFF;
  virtual int32_t IdleWaitMs() const { return kWaitOnePeriod; }
};

}  // namespace kv
