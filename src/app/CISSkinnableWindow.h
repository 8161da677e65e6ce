// CISSkinnableWindow: the program's borderless top-level window whose whole
// surface a skin (a CISSkinnableView) draws. It owns the platform window
// (PlatformWindow: the SDL window with its graphics device and message
// loop), a sprite batch and the placeholder rectangle; it runs the loop,
// feeds the pointer, wheel, keys and size changes to the skin, lets the user
// move the window by dragging any place no control takes, resize it with
// the control whose command is "RESIZE", and minimise, maximise, restore and
// close it with "MINIMIZE", "MAXIMIZE", "RESTORE" and "CLOSE". A skin action
// of kind 3 opens its web address (only http, https and mailto).
//
// It is the host of the view it shows: the view's controls report up to it
// (OnControlPressed, OnControlReleased, ...).
//
// The loop: Run shows the window and turns until the quit request; after
// every event and every empty poll OnIdle runs (the main window draws a
// frame there). Presents wait for the display (paced where it gives no
// sync), so an idle window does not spin.
//
// News from other threads: the window's event queue (GetEventQueue) is what the
// media know as their host window; a post there wakes the loop, which hands
// each queued message to OnQueuedMessage between frames (0x8001: the main
// window's OnMediaEvent).
//
// Closing: Close (the "CLOSE" command, or the desktop's close request) asks
// CanClose, tells the skin, then DestroyAndExit: the destroy step runs the
// shutdown hook (the application stops its media there, so no engine thread
// outlives the window) and ends the process with exit code 0.
//
// No OpenGL counterpart of a failed device reset exists (a resize only
// changes the drawable's size), so no message is shown for it.
//
// Threads: the main thread only, except the event queue's Post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controls/CISVisibleRectangle.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/window/PlatformWindow.h"
#include "platform/window/WindowHandler.h"
#include "skin/CISSkinnableView.h"

namespace kv {

class CISAction;
class CISCommand;
class CISComponent;
class CISPartition;
class CISSkin;
class GraphicsDevice;
class SpriteBatch;

class CISSkinnableWindow : public WindowHandler, public SkinnableViewHost {
 public:
  // (window, class name, record buffer, offset, data) -> a new empty view.
  using ViewFactory = std::unique_ptr<CISSkinnableView> (*)(CISSkinnableWindow* window,
                                                            const char16_t* className,
                                                            const uint8_t* buffer, int32_t offset,
                                                            void* data);
  // (window, skin, data) -> whether the window may close.
  using CloseQuery = bool (*)(CISSkinnableWindow* window, CISSkin* skin, void* data);
  // How the process ends once the window is destroyed (std::exit by default;
  // tests put a recorder in its place).
  using ProcessEnd = void (*)(int code);

  static constexpr const char16_t* kResizeCommand = u"RESIZE";
  static constexpr const char16_t* kMaximizeCommand = u"MAXIMIZE";
  static constexpr const char16_t* kMinimizeCommand = u"MINIMIZE";
  static constexpr const char16_t* kRestoreCommand = u"RESTORE";
  static constexpr const char16_t* kCloseCommand = u"CLOSE";

  CISSkinnableWindow();
  ~CISSkinnableWindow() override;
  CISSkinnableWindow(const CISSkinnableWindow&) = delete;
  CISSkinnableWindow& operator=(const CISSkinnableWindow&) = delete;

  // A negative width or height is the screen's; a negative x or y centres
  // (max(0, (screen - size) >> 1)). False (with the cause in *error) when no
  // window or device can be made.
  virtual bool Create(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& title,
                      std::string* error = nullptr);
  // Shows the window and runs the loop until the quit request. Returns at
  // once without a window, without a skin, or when already running.
  virtual void Run();
  virtual bool IsRunning() const { return Running != 0; }
  virtual bool Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
  // "MAXIMIZE", "MINIMIZE", "RESTORE", "CLOSE" (exact words).
  virtual void OnNamedCommand(const char16_t* word);
  // What those words do to the window (nothing without one); the size
  // buttons show the new state at once.
  virtual void MaximizeWindow();
  virtual void MinimizeWindow();
  virtual void RestoreWindow();
  // Opens a skin action's web address (only http, https and mailto).
  virtual void OpenAddress(std::u16string_view address);

  // --- the view's host ---
  void Invalidate(CISSkinnableView* view, CISComponent* component, int32_t flag,
                  int32_t erase) override;
  void OnViewAreaDraw(CISSkinnableView* view, SpriteBatch* sprite, CISPartition* viewArea,
                      const Rect& rect) override;
  void OnControlEntered(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                        int32_t keys) override;
  void OnControlLeft(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                     int32_t keys) override;
  // Starts a resize drag on the "RESIZE" control of a resizable skin.
  void OnControlPressed(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                        int32_t keys) override;
  // The resize cursor over the "RESIZE" control of a resizable skin.
  bool OnControlMovedInside(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                            int32_t keys) override;
  bool OnControlEnteredPressed(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                               int32_t keys) override;
  // The released control's command word to OnNamedCommand.
  void OnControlReleased(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                         int32_t keys) override;
  void OnRangeChanged(CISSkinnableView* view, CISComponent* source, int32_t a, int32_t b, int32_t c,
                      int32_t d) override;
  void OnScrollChanged(CISSkinnableView* view, CISComponent* source, int32_t a, int32_t b,
                       int32_t c, int32_t d) override;
  // An action of kind 3 opens its "URL" (both "URL" and "URL_TARGET" must
  // exist). The desktop decides where it opens; the target word is read
  // but has no counterpart there.
  // The word goes to OnNamedCommand.
  bool OnViewCommand(CISSkinnableView* view, std::u16string_view word) override;
  void OnControlAction(CISSkinnableView* view, CISComponent* source, const CISAction* action,
                       int32_t x, int32_t y, int32_t keys) override;

  virtual bool CanClose();
  CISSkin* GetSkin() const { return Skin; }
  // Takes `skin` (not owned) and sizes the window by its rules (see the
  // source). Before Create the skin waits and is applied when the device
  // comes up. False without a skin or when the window cannot take the size.
  virtual bool SetSkin(CISSkin* skin, bool flag);
  virtual void ResizeDevice(int32_t width, int32_t height);
  void OnIdle() override {}
  virtual bool Render();  // false when the present failed
  void SetViewFactory(ViewFactory factory, void* data) {
    Factory = factory;
    FactoryData = data;
  }
  void SetCloseQuery(CloseQuery query, void* data) {
    Query = query;
    QueryData = data;
  }
  bool IsDeviceReady() const { return Window != nullptr && Sprite != nullptr; }
  // The window's event queue: the host window the media post to (null
  // before Create).
  HostEventQueue* GetEventQueue() { return Window ? &Events : nullptr; }
  PlatformWindow* GetPlatformWindow() const { return Window.get(); }
  GraphicsDevice* GetDevice() const;
  SpriteBatch* GetSprite() const { return Sprite.get(); }
  // The destroy step: ends the process with `exitCode` (0 for a close; see
  // the header comment).
  virtual void DestroyAndExit(int exitCode = 0);
  // Runs first in the destroy step (the application stops its media here).
  void SetShutdownHook(std::function<void()> hook) { ShutdownHook = std::move(hook); }
  static ProcessEnd SetProcessEnd(ProcessEnd end);  // returns the previous one

  // --- pointer and keys (client coordinates) ---
  void OnMouseMove(int32_t x, int32_t y, uint32_t keys) override { MouseMove(x, y, keys); }
  bool OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override {
    return LButtonDown(x, y, keys);
  }
  void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override { LButtonUp(x, y, keys); }
  void OnMouseWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys) override {
    MouseWheel(delta, screenX, screenY, keys);
  }
  // Keys go to the skin first; a key it does not take goes to OnFreeKey.
  void OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;
  void OnKeyUp(uint32_t virtualKey, uint32_t keyData) override;
  // A key the skin did not take went down (`repeat`: held, the keyboard's
  // repetition) or up. Nothing here.
  virtual void OnFreeKey(uint32_t virtualKey, bool down, bool repeat);
  void OnSize(int32_t width, int32_t height, SizeType type) override;
  void OnPaint() override { Render(); }
  void OnClose() override { Close(); }
  void OnAppMessage(uint32_t message, uintptr_t param, void* object) override;

  // Resize drag, else the skin; false without a skin.
  virtual bool MouseMove(int32_t x, int32_t y, uint32_t keys);
  // The skin's answer; false (the window then follows the pointer) when no
  // control took the press, or the control pressed does nothing with it
  // (see TakesPresses).
  virtual bool LButtonDown(int32_t x, int32_t y, uint32_t keys);
  // Whether a press on `pressed` (the component the press went to) is the
  // control's: sliders, scrollbars, edit fields, commands with a word and
  // controls with an action; anything else (text lines, a button without a
  // command) leaves the press to move the window.
  static bool TakesPresses(const CISComponent* pressed);
  // Ctrl+Q and Ctrl+W (`modifiers`: the Keys word's Shift and Ctrl bits).
  static bool IsCloseKey(uint32_t virtualKey, uint32_t modifiers);
  virtual bool LButtonUp(int32_t x, int32_t y, uint32_t keys);
  virtual void MouseWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys);

  // When CanClose: the skin's detach hook, then DestroyAndExit.
  virtual void Close();
  // Maximised: "MAXIMIZE" hidden, "RESTORE" shown, else the reverse; a fixed
  // skin gets both disabled and loses its "RESIZE" buttons.
  virtual void UpdateSizeButtons();
  // What UpdateSizeButtons does, for any skin and maximised state (also for
  // a skin drawn without a window).
  static void ShowSizeButtons(CISSkin& skin, bool maximized);
  // The size a window of width x height takes for `skin` (SetSkin's rules):
  // a resizable skin (background kind 1) at least its minimum and at most
  // its enabled maximum (an unset maximum side, < 1, is the screen's; a
  // screen side <= 0 sets no bound); any other skin at its design size, with
  // "MAXIMIZE" and "RESTORE" disabled and its "RESIZE" buttons removed.
  static SizePair FitSkin(CISSkin& skin, int32_t width, int32_t height, int32_t screenWidth,
                          int32_t screenHeight);
  // The skin's minimal size, raised to its minimum when that is enabled.
  static void MinimumSizeOf(const CISSkin& skin, int32_t& width, int32_t& height);
  virtual std::unique_ptr<CISSkinnableView> CreateView(const char16_t* className,
                                                       const uint8_t* buffer, int32_t offset);
  // A queued message from another thread, between frames (0x8001: graph
  // notifications; nothing in this class).
  virtual void OnQueuedMessage(uint32_t message, uintptr_t param, void* object);

  bool IsResizing() const { return Resizing != 0; }
  // The command of a control: a button's current command, or a command
  // itself; null for any other control.
  static CISCommand* CommandOf(CISComponent* control);

 protected:
  // A place no control lies at: a release there lets go of a press unseen
  // (the control looks as before and no command acts).
  static constexpr int32_t kNowhere = -(1 << 29);

  virtual bool CreateDevice();
  virtual void ReleaseDevice();
  // The size the window may not go below: the skin's minimal size, raised to
  // its minimum when that is enabled.
  void MinimumSize(int32_t& width, int32_t& height) const;
  // Takes every message waiting in the event queue to OnQueuedMessage.
  void DrainEvents();

  std::unique_ptr<PlatformWindow> Window;
  std::unique_ptr<SpriteBatch> Sprite;
  HostEventQueue Events;
  uint8_t Resizing = 0;
  int32_t DragAnchorX = 0, DragAnchorY = 0;
  int32_t LastDownX = 0, LastDownY = 0;
  WindowBounds WindowRect;
  CISSkin* Skin = nullptr;  // not owned
  CISSkin* PendingSkin = nullptr;
  bool PendingSkinFlag = false;
  ViewFactory Factory = nullptr;
  void* FactoryData = nullptr;
  CloseQuery Query = nullptr;
  void* QueryData = nullptr;
  uint8_t Running = 0;
  CISVisibleRectangle Placeholder;
  std::function<void()> ShutdownHook;
};

}  // namespace kv
