// PlatformWindow: the program's top-level window on SDL2. A borderless
// window with the OpenGL graphics device drawing into it, a message loop
// that turns SDL's events into WindowHandler calls, and the window services
// the skinnable window classes rely on: placement, maximise / minimise /
// restore, mouse capture, cursors, the screen and the pointer.
//
// The skinnable window owns one PlatformWindow and implements WindowHandler.
// The desktop messages and calls of those classes map onto this layer so:
//
//   message / call               here
//   ---------------------------  ------------------------------------------
//   WM_MOUSEMOVE                 OnMouseMove(x, y, keys)
//   WM_LBUTTONDOWN               OnLButtonDown(x, y, keys); when it returns
//     + WM_NCLBUTTONDOWN           false the window follows the pointer while
//       HTCAPTION                  the button is held (BeginMoveDrag), using
//                                  the global pointer, so it works with or
//                                  without a window manager
//   WM_LBUTTONUP                 OnLButtonUp(x, y, keys)
//   WM_MOUSEWHEEL                OnMouseWheel(delta, screenX, screenY, keys);
//                                  120 per notch; the message's wParam is
//                                  (uint16(delta) << 16) | keys, so "wParam
//                                  positive" is "delta > 0"
//   WM_KEYDOWN, WM_KEYUP         OnKeyDown / OnKeyUp(virtualKey, keyData)
//   WM_SIZE                      OnSize(width, height, SizeType); arrives
//                                  from the loop after the change, never
//                                  from inside SetBounds
//   WM_PAINT, WM_ERASEBKGND      OnPaint()
//   WM_CLOSE (close request)     OnClose(); the owner ends the process
//   WM_APP + 1 (0x8001)          OnAppMessage(0x8001, param, object), posted
//                                  from any thread with PostAppMessage
//   PeekMessage loop + OnIdle    Run() / PumpOne(), then OnIdle()
//   Present                      Present(): the device's present, then paced
//   MoveWindow, GetWindowRect    SetBounds, GetBounds (screen coordinates;
//                                  borderless, so window = client size)
//   GetClientRect                ClientWidth / ClientHeight
//   ShowWindow(SW_MAXIMIZE...)   Maximize, Minimize, Restore; IsZoomed is
//                                  IsMaximized
//   SetCapture, ReleaseCapture   CaptureMouse, ReleaseMouse
//   SetCursor(IDC_ARROW /        SetCursor(CursorShape::Arrow / SizeNWSE); as
//     IDC_SIZENWSE)                on the desktop, a pointer move not captured
//                                  puts the arrow back unless the handler set
//                                  a cursor while handling it
//   SM_CXSCREEN, SM_CYSCREEN     ScreenBounds (the window's display) or
//                                  QueryScreenSize before a window exists
//   SM_CYCURSOR                  CursorHeight()
//   MessageBoxW                  ShowMessageBox (MessageBox.h)
//   HlinkSimpleNavigateToString  OpenWebAddress (WebAddress.h)
//   device Reset on WM_SIZE      Device()->Reset(0, 0): the drawable size
//
// Lifetime: Create opens SDL's video system (shared, counted) and the window
// hidden, with its device; Show maps it; destruction releases the device,
// the window and the video system. Create failing ("no window possible":
// no display, no OpenGL 3.3 context) returns null with the cause in *error.
//
// Frames: present through Present(), never the device's own, so frames are
// paced (FramePacer.h): the swap waits for the display's vertical sync; where
// the display gives none, the rest of the refresh period is slept away. A
// turn of Run in which nothing happened and OnIdle presented nothing waits
// for the next event, as long as the handler's IdleWaitMs allows (a handler
// that draws only what changed sleeps until news: an event, a posted
// message, Wake).
//
// Threads: everything on the thread that created the window (the main
// thread), except PostAppMessage and RequestQuit (any thread).
//
//   // MyWindow implements WindowHandler; its OnIdle draws and calls win->Present().
//   std::string error;
//   auto win = PlatformWindow::Create({"Kestrava", x, y, 800, 600}, &handler, &error);
//   if (!win) return Fail(error);  // one line naming the cause
//   win->Show();
//   win->Run();  // until RequestQuit
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/window/FramePacer.h"
#include "platform/window/InputMapping.h"
#include "platform/window/PointerHiding.h"
#include "platform/window/WindowHandler.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace kv {

// Collapses each run of consecutive pointer moves of one window and one
// button state into its last move (relative motion summed); every other
// event keeps its place.
void CollapsePointerMoves(std::vector<SDL_Event>& events);

enum class CursorShape { Arrow, SizeNWSE };

struct WindowOptions {
  std::string title = "Kestrava";
  int32_t x = 0;  // screen position of the top-left corner
  int32_t y = 0;
  int32_t width = 800;  // client size (1..16384)
  int32_t height = 600;
};

struct WindowBounds {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

class PlatformWindow {
 public:
  static constexpr uint32_t kGraphNotification = 0x8001;  // WM_APP + 1
  static constexpr int32_t kDefaultCursorHeight = 32;

  // A hidden borderless window with its device. Null + *error (one line
  // naming the cause) when no window can be made. `handler` is borrowed and
  // may be null (events are then dropped).
  static std::unique_ptr<PlatformWindow> Create(const WindowOptions& options,
                                                WindowHandler* handler,
                                                std::string* error = nullptr);
  ~PlatformWindow();
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;

  void SetHandler(WindowHandler* handler) { handler_ = handler; }  // borrowed; null: drop events
  GraphicsDevice* Device() const { return device_.get(); }         // owned by the window
  SDL_Window* SdlWindow() const { return window_; }

  // --- the loop ---
  void Show();  // maps the window, raises it and gives it the keyboard
  // Dispatches at most one pending event to the handler; true when one came.
  // Also moves the window after the pointer during a move drag.
  bool PumpOne();
  // Dispatches every event waiting now, in order, with consecutive pointer
  // moves under the same buttons collapsed into the last one (presses,
  // releases, wheel steps and keys are never merged); the number dispatched.
  int PumpPending();
  // PumpPending, then the handler's OnIdle, until RequestQuit: a click after
  // any amount of motion acts before the next frame.
  void Run();
  bool IsRunning() const { return running_; }
  void RequestQuit();  // any thread; Run returns after its current turn
  // Any thread: the loop takes a turn (OnIdle runs) even without an event.
  static void Wake();
  // Events the current turn of Run dispatched, bare wake-ups (Wake) not
  // counted (the handler's OnIdle may draw only when something happened).
  int TurnEvents() const { return turnEvents_; }
  // Shows the frame drawn on Device() and paces the loop. False when the
  // device's present failed.
  bool Present();
  // Posts a message to this process's window loop from any thread; it reaches
  // OnAppMessage between frames in the order posted. False when no window
  // loop exists (no window open) or the queue is full.
  static bool PostAppMessage(uint32_t message, uintptr_t param, void* object);

  // --- placement (screen coordinates) ---
  bool SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);  // false: size not 1..16384
  bool SetPosition(int32_t x, int32_t y);
  WindowBounds GetBounds() const;
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // Maximising fills the usable area of the window's display and Restore
  // brings back the previous bounds; this works without a window manager.
  // Placing the window with SetBounds or SetPosition ends the maximised state.
  // A move drag that starts on a maximised window first brings back its
  // previous size under the pointer, once the pointer has moved a few
  // pixels (a click alone leaves it maximised). After any change of the size or of the
  // maximised or minimised state, the handler hears OnSize from the loop.
  void Maximize();
  // Asks the window manager; without one, says once on stderr that it
  // cannot be done.
  void Minimize();
  void Restore();
  bool IsMaximized() const;
  // Full screen: the window covers the whole display it is on (through the
  // window manager where one runs, else by its own bounds) and comes back
  // to its place and size when full screen ends. Meanwhile the pointer
  // hides after two seconds without moving (PointerHiding.h) and shows
  // again as soon as it moves.
  void SetFullScreen(bool on);
  bool IsFullScreen() const { return fullScreen_; }
  bool IsMinimized() const;
  bool IsHidden() const;              // not shown yet (or hidden)
  WindowBounds ScreenBounds() const;  // the display the window is on
  // The primary display's size; opens the video system for the call when no
  // window is open. False (0 x 0) without a display.
  static bool QueryScreenSize(int32_t& width, int32_t& height);

  // --- pointer ---
  // Pointer moves and the release keep coming to this window when the pointer
  // leaves it. A held button already does this by itself; capture also
  // covers a drag that outlives it. False when the system refused (the
  // window does not have the keyboard); HasCapture reports the request.
  bool CaptureMouse();
  void ReleaseMouse();
  bool HasCapture() const { return captured_; }
  void SetCursor(CursorShape shape);
  // The pointer in screen coordinates and its Keys word (buttons only).
  static bool GlobalPointer(int32_t& x, int32_t& y, uint32_t* keys = nullptr);
  // Starts moving the window with the pointer while the left button is held
  // (what happens by itself when OnLButtonDown returns false).
  void BeginMoveDrag();
  bool IsMoveDragging() const { return moving_; }
  // Height of the pointer's picture in pixels (for placing tooltips below
  // it): the X pointer's size (XCURSOR_SIZE, the Xcursor.size or Xft.dpi
  // resources, else a 48th of the screen as X's cursor library takes it),
  // measured when the first window opened; 32 before that.
  static int32_t CursorHeight();
  // The Shift and Ctrl bits of the Keys word as they were at the key event
  // being handled (OnKeyDown / OnKeyUp).
  uint32_t KeyModifiers() const { return keyModifiers_; }
  // Where a maximised window (`maximized`) dragged at the pointer goes back
  // to its `restored` size: the pointer keeps its share of the width and
  // its distance from the top (within the restored height).
  static WindowBounds RestoredUnderPointer(const WindowBounds& maximized,
                                           const WindowBounds& restored, int32_t pointerX,
                                           int32_t pointerY);

  // Display refresh rate the frames are paced to (60 when unknown).
  int RefreshRate() const { return refreshHz_; }

 private:
  PlatformWindow();
  void Dispatch(const SDL_Event& event);
  void DispatchWindowEvent(const SDL_Event& event);
  void BeginMoveDragFrom(int32_t pointerX, int32_t pointerY);  // screen position of the press
  // The pointer now, as GlobalPointer, but asked of the window system
  // where it can answer (SDL's answer can be moves old during a drag).
  bool PointerNow(int32_t& x, int32_t& y, uint32_t* keys) const;
  // A move drag of a maximised window that moved past the threshold: the
  // window takes back its size under the pointer.
  void RestoreForMoveDrag();
  void FollowPointer();
  // The window where a move drag puts it for the pointer at this screen place.
  void MoveDragTo(int32_t pointerX, int32_t pointerY);
  // While the pointer is captured: its moves and the left button's release
  // as the pointer's global state has them, where the window system has not
  // delivered them (a drag that outran its window's new size).
  void FollowCapture();
  // Before a left release where no move brought the pointer (its moves went
  // astray): that move, the button still held, as the handler would have
  // heard it. Needs a handler.
  void MoveToRelease(int32_t x, int32_t y);
  // When the window system holds the left button up but SDL still holds it
  // down (its release went astray), SDL is handed the release, so that it
  // does not ignore the next press. `serverKeys` is the pointer's global
  // state as just read.
  void SettleLostRelease(uint32_t serverKeys);
  static bool SdlHoldsLeftButton();
  // Sees each event as SDL queues it: mends the place and window of SDL's
  // button events from the server's own (SDL_SetEventFilter's callback).
  static int FilterEvent(void* userdata, SDL_Event* event);
  void EndMoveDrag();
  void ApplyBounds(const WindowBounds& bounds);
  SizeType CurrentSizeType() const;
  // OnSize to the handler when the state changed since it last heard.
  void ReportStateChange();
  // Shows or hides the pointer as pointerHiding_ says for now.
  void FollowPointerHiding();

  WindowHandler* handler_ = nullptr;  // borrowed
  SDL_Window* window_ = nullptr;
  uint32_t windowId_ = 0;
  std::unique_ptr<GraphicsDevice> device_;
  int refreshHz_ = FramePacer::kDefaultRefreshHz;
  std::unique_ptr<FramePacer> pacer_;

  // main thread only
  bool running_ = false;
  bool presentedThisTurn_ = false;
  int turnEvents_ = 0;
  std::vector<SDL_Event> pending_;              // one turn's events (kept to reuse its memory)
  SizeType reportedType_ = SizeType::Restored;  // the state and size the handler last heard
  int32_t reportedWidth_ = 0, reportedHeight_ = 0;
  bool minimizeRefusalSaid_ = false;
  uint32_t keyModifiers_ = 0;
  uint32_t buttons_ = 0;  // SDL button mask as the dispatched events left it
  bool captured_ = false;
  int32_t lastPointerX_ = 0, lastPointerY_ = 0;  // the last move the handler heard
  bool maximized_ = false;                       // maximised by Maximize (not by a window manager)
  WindowBounds restoreBounds_;
  bool fullScreen_ = false;
  bool fullScreenByManager_ = false;  // through SDL's desktop full screen
  WindowBounds fullScreenRestore_;
  PointerHiding pointerHiding_;
  bool pointerHidden_ = false;  // SDL_ShowCursor(SDL_DISABLE) is in force
  bool moving_ = false;
  bool restoreOnMove_ = false;  // a maximised window's move drag that has not moved yet
  static constexpr int32_t kMoveDragThreshold = 4;  // pixels the pointer goes before a drag moves
  // The server's button event SDL is reading; forgotten at the server's
  // next event, so that a button event SDL dropped never lends its place.
  struct ServerButtonPlace {
    bool known = false;
    bool pressed = false;
    uint8_t button = 0;
    int32_t x = 0, y = 0;
  } serverButtonPlace_;
  bool swallowLeftUp_ = false;  // the release of a move that ended without its event
  int32_t moveAnchorPointerX_ = 0, moveAnchorPointerY_ = 0;
  int32_t moveAnchorWindowX_ = 0, moveAnchorWindowY_ = 0;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* sizeCursor_ = nullptr;
  CursorShape cursor_ = CursorShape::Arrow;
  bool cursorSetInDispatch_ = false;

  // any thread
  std::atomic<bool> quit_{false};
};

}  // namespace kv
