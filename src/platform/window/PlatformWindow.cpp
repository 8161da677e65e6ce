#include "platform/window/PlatformWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window/DesktopQueries.h"
#include "platform/window/Display.h"

namespace kv {
namespace {

constexpr int32_t kMaxSide = 16384;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The height of the X pointer's picture, measured when the first window
// opened (0: not known yet).
std::atomic<int32_t> gCursorHeight{0};

// The SDL event types of PostAppMessage and of a bare wake-up of the loop,
// registered once per process.
uint32_t AppMessageEventType() {
  static const uint32_t type = SDL_RegisterEvents(2);
  return type;
}

uint32_t WakeEventType() {
  const uint32_t first = AppMessageEventType();
  return first == static_cast<uint32_t>(-1) ? first : first + 1;
}

}  // namespace

std::unique_ptr<PlatformWindow> PlatformWindow::Create(const WindowOptions& options,
                                                       WindowHandler* handler, std::string* error) {
  if (options.width < 1 || options.height < 1 || options.width > kMaxSide ||
      options.height > kMaxSide) {
    SetError(error, "cannot open a window: size out of range");
    return nullptr;
  }
  if (AppMessageEventType() == static_cast<uint32_t>(-1)) {
    SetError(error, "cannot open a window: no event type left for posted messages");
    return nullptr;
  }
  // Closing the window is the owner's decision, not an automatic quit; the
  // pointer is captured while a button is held (moves outside arrive).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!HasDisplay() && (asked == nullptr || asked[0] == '\0')) {
    SetError(error,
             "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return nullptr;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((asked == nullptr || asked[0] == '\0') && (wayland == nullptr || wayland[0] == '\0'))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");  // only X is named: try nothing else
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // The display's connection can be refused for a moment (a server busy
    // accepting other clients): one more try after a short pause, said.
    std::fprintf(stderr, "Kestrava: the display refused the connection (%s); trying again\n",
                 SDL_GetError());
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      SetError(error, std::string("cannot open a window: no display (") + SDL_GetError() + ")");
      return nullptr;
    }
  }
  // SDL falls back to drivers that show nothing; a window there is no window
  // to the user unless the environment asked for one of them by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SetError(error,
             "cannot open a window: no display (the display named by DISPLAY or "
             "WAYLAND_DISPLAY cannot be reached)");
    return nullptr;
  }
  std::unique_ptr<PlatformWindow> win(new PlatformWindow());
  win->handler_ = handler;
  GraphicsDevice::PrepareWindowAttributes();
  win->window_ =
      SDL_CreateWindow(options.title.c_str(), options.x, options.y, options.width, options.height,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (win->window_ == nullptr) {
    // Most often the display has no OpenGL 3.3 visual.
    SetError(error, std::string("cannot open a window: no OpenGL 3.3 window on this display (") +
                        SDL_GetError() + ")");
    return nullptr;  // the destructor closes the video system
  }
  win->windowId_ = SDL_GetWindowID(win->window_);
  DesktopSetLegacyTitle(win->window_, options.title);
  // The server's button events are read before SDL's (see FilterEvent).
  SDL_SetEventFilter(&PlatformWindow::FilterEvent, win.get());
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  std::string deviceError;
  win->device_ = GraphicsDevice::CreateForWindow(win->window_, &deviceError);
  if (!win->device_) {
    SetError(error, "cannot open a window: no OpenGL 3.3 context (" + deviceError + ")");
    return nullptr;
  }
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(win->window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    win->refreshHz_ = mode.refresh_rate;
  win->pacer_ = std::make_unique<FramePacer>(win->refreshHz_);
  win->refreshHz_ = static_cast<int>(
      std::lround(1.0 / std::chrono::duration<double>(win->pacer_->Period()).count()));
  // No text composition: the window reads keys, not text.
  SDL_StopTextInput();
  if (gCursorHeight.load() == 0) {
    if (const int32_t height = DesktopPointerHeight(win->window_)) gCursorHeight = height;
  }
  win->reportedType_ = win->CurrentSizeType();
  win->reportedWidth_ = options.width;
  win->reportedHeight_ = options.height;
  return win;
}

PlatformWindow::PlatformWindow() = default;

PlatformWindow::~PlatformWindow() {
  if (window_ != nullptr) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(nullptr, nullptr);
  }
  if (window_ != nullptr && captured_) SDL_CaptureMouse(SDL_FALSE);
  if (pointerHidden_) SDL_ShowCursor(SDL_ENABLE);
  device_.reset();
  if (arrowCursor_ != nullptr) SDL_FreeCursor(arrowCursor_);
  if (sizeCursor_ != nullptr) SDL_FreeCursor(sizeCursor_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- the loop ---

void PlatformWindow::Show() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);  // without a window manager nobody else gives it
  pacer_->Restart();
}

bool PlatformWindow::PumpOne() {
  if (moving_) FollowPointer();
  SDL_Event event;
  if (SDL_PollEvent(&event) == 0) return false;
  Dispatch(event);
  ReportStateChange();
  return true;
}

void CollapsePointerMoves(std::vector<SDL_Event>& events) {
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const SDL_Event& e = events[i];
    if (kept > 0 && e.type == SDL_MOUSEMOTION) {
      SDL_Event& last = events[kept - 1];
      if (last.type == SDL_MOUSEMOTION && last.motion.windowID == e.motion.windowID &&
          last.motion.which == e.motion.which && last.motion.state == e.motion.state) {
        const Sint32 xrel = last.motion.xrel, yrel = last.motion.yrel;
        last = e;  // the path's end, its steps summed
        last.motion.xrel += xrel;
        last.motion.yrel += yrel;
        continue;
      }
    }
    events[kept++] = e;
  }
  events.resize(kept);
}

int PlatformWindow::PumpPending() {
  // Taken whole first, so that a handler's slow answer to one event never
  // leaves the ones behind it waiting for another frame. Bounded, so that a
  // source faster than the loop still lets frames through.
  constexpr size_t kMostPerTurn = 4096;
  pending_.clear();
  SDL_Event event;
  while (pending_.size() < kMostPerTurn && SDL_PollEvent(&event) != 0) pending_.push_back(event);
  // A move drag follows the pointer, unless its release is waiting: the
  // release places the window (the pointer may be at the next press by now).
  if (moving_ && std::none_of(pending_.begin(), pending_.end(), [](const SDL_Event& e) {
        return e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT;
      }))
    FollowPointer();
  CollapsePointerMoves(pending_);
  int dispatched = 0;
  size_t next = 0;
  while (next < pending_.size()) {
    const SDL_Event& event = pending_[next++];
    Dispatch(event);
    if (event.type != WakeEventType()) ++dispatched;  // a bare wake-up is no news
    if (quit_.load()) break;
  }
  if (!quit_.load()) {
    FollowCapture();
    if (!moving_ && !captured_ && SdlHoldsLeftButton()) {
      // A held press nobody captured: its release can go astray the same way.
      int32_t gx = 0, gy = 0;
      uint32_t keys = 0;
      if (PointerNow(gx, gy, &keys)) SettleLostRelease(keys);
    }
  }
  // Events left by a quit: only a drop's text needs freeing.
  for (; next < pending_.size(); ++next)
    if (pending_[next].type == SDL_DROPFILE || pending_[next].type == SDL_DROPTEXT)
      SDL_free(pending_[next].drop.file);
  pending_.clear();
  ReportStateChange();
  return dispatched;
}

void PlatformWindow::ReportStateChange() {
  // SDL tells no size change it made itself (a SetBounds before the window
  // was shown, say), and no change of the maximised flag kept here.
  const SizeType type = CurrentSizeType();
  const int32_t width = ClientWidth(), height = ClientHeight();
  if (type == reportedType_ && width == reportedWidth_ && height == reportedHeight_) return;
  reportedType_ = type;
  reportedWidth_ = width;
  reportedHeight_ = height;
  if (handler_ != nullptr) handler_->OnSize(width, height, type);
}

void PlatformWindow::Run() {
  if (running_) return;
  running_ = true;
  quit_ = false;
  const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(pacer_->Period());
  const int periodMs = static_cast<int>(std::max<int64_t>(1, period.count()));
  while (!quit_.load()) {
    presentedThisTurn_ = false;
    turnEvents_ = PumpPending();
    if (quit_.load()) break;
    FollowPointerHiding();
    if (handler_ != nullptr) handler_->OnIdle();
    if (presentedThisTurn_ || turnEvents_ > 0) continue;  // the present paced the turn
    // Nothing shown and nothing to do: wait for news instead of spinning. A
    // move drag follows the pointer at the display's rate.
    // A captured pointer, or a held button, is looked at as often (its
    // events may not come).
    int32_t limit = moving_ || captured_ || SdlHoldsLeftButton() ? periodMs
                    : handler_ != nullptr                        ? handler_->IdleWaitMs()
                                                                 : -1;
    if (limit == WindowHandler::kWaitOnePeriod) limit = periodMs;
    // Full screen, the loop wakes when the pointer is due to hide.
    const int32_t hideIn = pointerHiding_.MsUntilHidden(std::chrono::steady_clock::now());
    if (hideIn >= 0) limit = limit < 0 ? hideIn : std::min(limit, hideIn);
    if (limit < 0)
      SDL_WaitEvent(nullptr);
    else
      SDL_WaitEventTimeout(nullptr, limit);
  }
  running_ = false;
}

void PlatformWindow::RequestQuit() {
  quit_ = true;
  Wake();
}

void PlatformWindow::Wake() {
  SDL_Event event{};
  event.type = WakeEventType();
  if (event.type != static_cast<uint32_t>(-1) && SDL_WasInit(SDL_INIT_EVENTS) != 0)
    SDL_PushEvent(&event);
}

bool PlatformWindow::IsHidden() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0;
}

bool PlatformWindow::Present() {
  const bool ok = device_->Present();
  pacer_->FrameShown();
  presentedThisTurn_ = true;
  return ok;
}

bool PlatformWindow::PostAppMessage(uint32_t message, uintptr_t param, void* object) {
  SDL_Event event{};
  event.type = AppMessageEventType();
  if (event.type == static_cast<uint32_t>(-1)) return false;
  event.user.code = static_cast<Sint32>(message);
  event.user.data1 = reinterpret_cast<void*>(param);
  event.user.data2 = object;
  return SDL_PushEvent(&event) == 1;
}

void PlatformWindow::Dispatch(const SDL_Event& event) {
  if (event.type == WakeEventType()) return;  // only wakes the loop
  if (event.type == AppMessageEventType()) {
    if (handler_ != nullptr)
      handler_->OnAppMessage(static_cast<uint32_t>(event.user.code),
                             reinterpret_cast<uintptr_t>(event.user.data1), event.user.data2);
    return;
  }
  if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
      event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL)
    pointerHiding_.OnPointerActivity(std::chrono::steady_clock::now());
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      if (event.motion.windowID != windowId_) return;
      buttons_ = event.motion.state;
      if (moving_) return;  // the window follows the pointer; the handler hears nothing
      if (swallowLeftUp_) {
        // Still the move's gesture, read after the move ended on the pointer's state.
        if (buttons_ & SDL_BUTTON_LMASK) return;
        swallowLeftUp_ = false;  // its release went by unseen
      }
      cursorSetInDispatch_ = false;
      lastPointerX_ = event.motion.x;
      lastPointerY_ = event.motion.y;
      if (handler_ != nullptr)
        handler_->OnMouseMove(event.motion.x, event.motion.y,
                              KeysWord(buttons_, SDL_GetModState()));
      // As on the desktop: an uncaptured move shows the arrow unless the
      // handler chose a cursor for this point.
      if (!cursorSetInDispatch_ && !captured_ && cursor_ != CursorShape::Arrow)
        SetCursor(CursorShape::Arrow);
      return;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.windowID != windowId_) return;
      const int32_t x = event.button.x, y = event.button.y;
      buttons_ |= SDL_BUTTON(event.button.button);
      if (event.button.button != SDL_BUTTON_LEFT) return;
      swallowLeftUp_ = false;
      lastPointerX_ = x;
      lastPointerY_ = y;
      const bool taken = handler_ != nullptr &&
                         handler_->OnLButtonDown(x, y, KeysWord(buttons_, SDL_GetModState()));
      if (!taken) {
        // Anchor at the press itself: the pointer may have moved on since.
        const WindowBounds at = GetBounds();
        BeginMoveDragFrom(at.x + x, at.y + y);
      } else if (event.button.clicks == 2 && handler_ != nullptr) {
        handler_->OnLButtonDoubleClick(x, y, KeysWord(buttons_, SDL_GetModState()));
      }
      return;
    }
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != windowId_) return;
      const int32_t x = event.button.x, y = event.button.y;
      buttons_ &= ~SDL_BUTTON(event.button.button);
      if (event.button.button != SDL_BUTTON_LEFT) return;
      if (moving_) {
        // The window goes where the release was, not where the pointer is
        // by now (it may be on its way to the next press).
        const WindowBounds at = GetBounds();
        MoveDragTo(at.x + x, at.y + y);
        EndMoveDrag();
        swallowLeftUp_ = false;  // this is the release
        return;
      }
      if (swallowLeftUp_) {
        swallowLeftUp_ = false;
        return;
      }
      if (handler_ != nullptr) handler_->OnLButtonUp(x, y, KeysWord(buttons_, SDL_GetModState()));
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != windowId_ || event.wheel.which == SDL_TOUCH_MOUSEID) return;
      const int32_t delta = WheelDeltaFromSteps(event.wheel.y, event.wheel.preciseY,
                                                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
      if (delta == 0 || handler_ == nullptr) return;
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(window_, &wx, &wy);
      handler_->OnMouseWheel(delta, wx + event.wheel.mouseX, wy + event.wheel.mouseY,
                             KeysWord(buttons_, SDL_GetModState()));
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.windowID != windowId_ && event.key.windowID != 0) return;
      const uint32_t key = VirtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode);
      if (key == 0 || handler_ == nullptr) return;
      // The modifiers as they were at this key, not as SDL holds them now (a
      // whole batch of key events has been read by then).
      keyModifiers_ = KeysWord(0, event.key.keysym.mod);
      if (event.type == SDL_KEYDOWN)
        handler_->OnKeyDown(key, KeyData(false, event.key.repeat != 0));
      else
        handler_->OnKeyUp(key, KeyData(true, false));
      return;
    }
    case SDL_WINDOWEVENT:
      if (event.window.windowID == windowId_) DispatchWindowEvent(event);
      return;
    case SDL_QUIT:  // an interrupt or the session ending
      if (handler_ != nullptr) handler_->OnClose();
      return;
    case SDL_DROPTEXT:  // no text is taken from a drop; SDL's copy is still ours to free
      SDL_free(event.drop.file);
      return;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        if (handler_ != nullptr && (event.drop.windowID == 0 || event.drop.windowID == windowId_))
          handler_->OnDropFile(event.drop.file);
        SDL_free(event.drop.file);  // SDL's copy of the path is the receiver's to free
      }
      return;
    default:
      return;
  }
}

void PlatformWindow::DispatchWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      reportedType_ = CurrentSizeType();
      reportedWidth_ = event.window.data1;
      reportedHeight_ = event.window.data2;
      if (handler_ != nullptr) handler_->OnSize(reportedWidth_, reportedHeight_, reportedType_);
      return;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      if (handler_ != nullptr) {
        const SizeType type = event.window.event == SDL_WINDOWEVENT_MINIMIZED ? SizeType::Minimized
                              : event.window.event == SDL_WINDOWEVENT_MAXIMIZED
                                  ? SizeType::Maximized
                                  : CurrentSizeType();
        reportedType_ = type;
        reportedWidth_ = ClientWidth();
        reportedHeight_ = ClientHeight();
        handler_->OnSize(ClientWidth(), ClientHeight(), type);
      }
      return;
    case SDL_WINDOWEVENT_EXPOSED:
      if (handler_ != nullptr) handler_->OnPaint();
      return;
    case SDL_WINDOWEVENT_CLOSE:
      if (handler_ != nullptr) handler_->OnClose();
      return;
    default:
      return;
  }
}

SizeType PlatformWindow::CurrentSizeType() const {
  if (IsMinimized()) return SizeType::Minimized;
  if (IsMaximized()) return SizeType::Maximized;
  return SizeType::Restored;
}

// --- placement ---

void PlatformWindow::ApplyBounds(const WindowBounds& b) {
  SDL_SetWindowPosition(window_, b.x, b.y);
  SDL_SetWindowSize(window_, b.width, b.height);
}

bool PlatformWindow::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  maximized_ = false;
  ApplyBounds({x, y, width, height});
  return true;
}

bool PlatformWindow::SetPosition(int32_t x, int32_t y) {
  maximized_ = false;
  SDL_SetWindowPosition(window_, x, y);
  return true;
}

WindowBounds PlatformWindow::GetBounds() const {
  WindowBounds b;
  // The server's answer where it gives one: SDL's lags behind a fast drag.
  if (DesktopWindowBounds(window_, &b.x, &b.y, &b.width, &b.height)) return b;
  SDL_GetWindowPosition(window_, &b.x, &b.y);
  SDL_GetWindowSize(window_, &b.width, &b.height);
  return b;
}

int32_t PlatformWindow::ClientWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int32_t PlatformWindow::ClientHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

void PlatformWindow::Maximize() {
  if (IsMinimized()) SDL_RestoreWindow(window_);
  if (maximized_) return;
  SDL_Rect area{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w < 1 || area.h < 1) return;
  restoreBounds_ = GetBounds();
  maximized_ = true;
  ApplyBounds({area.x, area.y, std::min(area.w, kMaxSide), std::min(area.h, kMaxSide)});
}

void PlatformWindow::FollowPointerHiding() {
  const bool hide = pointerHiding_.Hidden(std::chrono::steady_clock::now());
  if (hide == pointerHidden_) return;
  pointerHidden_ = hide;
  SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
}

void PlatformWindow::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (on) {
    fullScreenRestore_ = GetBounds();
    fullScreen_ = true;
    fullScreenByManager_ = DesktopHasWindowManager(window_) &&
                           SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    if (!fullScreenByManager_) {
      const WindowBounds screen = ScreenBounds();
      if (screen.width < 1 || screen.height < 1) {
        fullScreen_ = false;
        return;
      }
      ApplyBounds({screen.x, screen.y, std::min(screen.width, kMaxSide),
                   std::min(screen.height, kMaxSide)});
      SDL_RaiseWindow(window_);
    }
  } else {
    fullScreen_ = false;
    if (fullScreenByManager_) SDL_SetWindowFullscreen(window_, 0);
    fullScreenByManager_ = false;
    ApplyBounds(fullScreenRestore_);
  }
  pointerHiding_.SetFullScreen(fullScreen_, std::chrono::steady_clock::now());
  FollowPointerHiding();
}

void PlatformWindow::Minimize() {
  if (!DesktopHasWindowManager(window_)) {
    // Only a window manager can iconify a window: say so once, not nothing.
    if (!minimizeRefusalSaid_) {
      minimizeRefusalSaid_ = true;
      std::fprintf(stderr,
                   "Kestrava: the window cannot be minimised: no window manager runs on "
                   "this display\n");
      std::fflush(stderr);
    }
    return;
  }
  SDL_MinimizeWindow(window_);
}

void PlatformWindow::Restore() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(window_);
  if (maximized_) {
    maximized_ = false;
    ApplyBounds(restoreBounds_);
  }
}

bool PlatformWindow::IsMaximized() const {
  return maximized_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool PlatformWindow::IsMinimized() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

WindowBounds PlatformWindow::ScreenBounds() const {
  SDL_Rect r{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetDisplayBounds(display, &r) != 0) return {};
  return {r.x, r.y, r.w, r.h};
}

bool PlatformWindow::QueryScreenSize(int32_t& width, int32_t& height) {
  width = height = 0;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Rect r{};
  const bool ok = SDL_GetDisplayBounds(0, &r) == 0;
  if (ok) {
    width = r.w;
    height = r.h;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

// --- pointer ---

bool PlatformWindow::CaptureMouse() {
  captured_ = true;
  return SDL_CaptureMouse(SDL_TRUE) == 0;
}

void PlatformWindow::ReleaseMouse() {
  if (!captured_) return;
  captured_ = false;
  SDL_CaptureMouse(SDL_FALSE);
}

void PlatformWindow::SetCursor(CursorShape shape) {
  cursorSetInDispatch_ = true;
  SDL_Cursor*& cursor = shape == CursorShape::Arrow ? arrowCursor_ : sizeCursor_;
  if (cursor == nullptr) {
    cursor = SDL_CreateSystemCursor(shape == CursorShape::Arrow ? SDL_SYSTEM_CURSOR_ARROW
                                                                : SDL_SYSTEM_CURSOR_SIZENWSE);
  }
  if (cursor != nullptr && shape != cursor_) SDL_SetCursor(cursor);
  cursor_ = shape;
}

bool PlatformWindow::GlobalPointer(int32_t& x, int32_t& y, uint32_t* keys) {
  int gx = 0, gy = 0;
  const Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
  if (keys != nullptr) *keys = KeysWord(buttons, 0);
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool PlatformWindow::PointerNow(int32_t& x, int32_t& y, uint32_t* keys) const {
  uint32_t buttons = 0;
  if (!DesktopPointer(window_, &x, &y, &buttons)) return GlobalPointer(x, y, keys);
  if (keys != nullptr) *keys = KeysWord(buttons, 0);
  return true;
}

void PlatformWindow::BeginMoveDrag() {
  int32_t x = 0, y = 0;
  if (PointerNow(x, y, nullptr)) BeginMoveDragFrom(x, y);
}

void PlatformWindow::BeginMoveDragFrom(int32_t pointerX, int32_t pointerY) {
  moveAnchorPointerX_ = pointerX;
  moveAnchorPointerY_ = pointerY;
  const WindowBounds at = GetBounds();
  moveAnchorWindowX_ = at.x;
  moveAnchorWindowY_ = at.y;
  // A maximised window (by Maximize or by the window manager) stays so
  // until the drag really moves: a click alone changes nothing.
  restoreOnMove_ = IsMaximized();
  moving_ = true;
}

void PlatformWindow::RestoreForMoveDrag() {
  restoreOnMove_ = false;
  const WindowBounds full = GetBounds();
  if (maximized_) {
    // As desktops do: a maximised window dragged first takes back its
    // previous size under the pointer, which keeps its place across the
    // width (by proportion) and its distance from the top.
    const WindowBounds back =
        RestoredUnderPointer(full, restoreBounds_, moveAnchorPointerX_, moveAnchorPointerY_);
    maximized_ = false;
    ApplyBounds(back);
    moveAnchorWindowX_ = back.x;
    moveAnchorWindowY_ = back.y;
    return;
  }
  // Maximised by the window manager, which knows the size to go back to:
  // the window follows the pointer from where it is.
  SDL_RestoreWindow(window_);
}

WindowBounds PlatformWindow::RestoredUnderPointer(const WindowBounds& maximized,
                                                  const WindowBounds& restored, int32_t pointerX,
                                                  int32_t pointerY) {
  WindowBounds b = restored;
  const int64_t intoX =
      std::clamp<int64_t>(int64_t{pointerX} - maximized.x, 0, std::max(0, maximized.width));
  const int64_t intoY =
      std::clamp<int64_t>(int64_t{pointerY} - maximized.y, 0, std::max(0, restored.height - 1));
  const int64_t acrossX =
      maximized.width > 0 ? intoX * restored.width / maximized.width : restored.width / 2;
  b.x = static_cast<int32_t>(pointerX - acrossX);
  b.y = static_cast<int32_t>(pointerY - intoY);
  return b;
}

void PlatformWindow::FollowPointer() {
  int32_t x = 0, y = 0;
  uint32_t keys = 0;
  PointerNow(x, y, &keys);
  // Before the window moves: whoever waits for the move to act again finds
  // a release that went astray already handed over, ahead of its next press.
  SettleLostRelease(keys);
  const bool held = (keys & kKeyLButton) != 0;
  if (held) MoveDragTo(x, y);
  if (!held && moving_) {
    // The button is up though its release has not been read yet.
    EndMoveDrag();
    swallowLeftUp_ = true;
  }
}

void PlatformWindow::MoveDragTo(int32_t pointerX, int32_t pointerY) {
  if (restoreOnMove_ && (std::abs(pointerX - moveAnchorPointerX_) > kMoveDragThreshold ||
                         std::abs(pointerY - moveAnchorPointerY_) > kMoveDragThreshold))
    RestoreForMoveDrag();
  if (restoreOnMove_) return;
  const int32_t nx = moveAnchorWindowX_ + (pointerX - moveAnchorPointerX_);
  const int32_t ny = moveAnchorWindowY_ + (pointerY - moveAnchorPointerY_);
  const WindowBounds at = GetBounds();
  if (nx != at.x || ny != at.y) SetPosition(nx, ny);
}

void PlatformWindow::EndMoveDrag() {
  moving_ = false;
  restoreOnMove_ = false;
}

bool PlatformWindow::SdlHoldsLeftButton() {
  return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
}

void PlatformWindow::SettleLostRelease(uint32_t serverKeys) {
  if ((serverKeys & kKeyLButton) != 0 || !SdlHoldsLeftButton()) return;
  // That reading may be SDL's old one: the server is asked again. Every
  // event it sent before its answer is then in the connection; once SDL has
  // read them, a release that was only late is SDL's own, and only a lost
  // one is handed over (after a new press it would end that press).
  bool held = true;
  if (!DesktopLeftButtonHeld(window_, &held) || held) return;
  SDL_PumpEvents();
  if (SdlHoldsLeftButton()) DesktopSendLeftRelease(window_);
}

int PlatformWindow::FilterEvent(void* userdata, SDL_Event* event) {
  // Called as SDL queues each event, on the queuing thread: only the
  // pointer's events and the server's own (queued by the main thread's
  // pump) touch the window.
  auto* self = static_cast<PlatformWindow*>(userdata);
  ServerButtonPlace& server = self->serverButtonPlace_;
  if (event->type == SDL_SYSWMEVENT) {
    // SDL hands over each of the server's events before its translation of
    // it. Any server event ends the last one's claim: SDL drops some button
    // events (a click just after focus, a release of a button it holds up),
    // and their place must not go to a later, unrelated event.
    DesktopButtonEvent button;
    server.known = DesktopButtonEventOf(event->syswm.msg, &button);
    if (server.known) {
      server.pressed = button.pressed;
      server.button = button.button;
      server.x = button.x;
      server.y = button.y;
    }
    return 0;  // read here only, never queued
  }
  if (event->type != SDL_MOUSEBUTTONDOWN && event->type != SDL_MOUSEBUTTONUP) return 1;
  // Only SDL's translation of that very event: the same button, pressed or
  // released alike.
  if (!server.known || server.button != event->button.button ||
      server.pressed != (event->type == SDL_MOUSEBUTTONDOWN))
    return 1;
  // SDL places a button event where its last pointer event was, and gives it
  // no window when that place lies outside the window: wrong both ways after
  // the window moved or grew under a still pointer, for which the server
  // sends no pointer event. The server's own event, just read, knows both.
  server.known = false;
  event->button.x = server.x;
  event->button.y = server.y;
  if (event->button.windowID == 0) event->button.windowID = self->windowId_;
  return 1;
}

void PlatformWindow::FollowCapture() {
  if (!captured_ || moving_ || handler_ == nullptr) return;
  int32_t gx = 0, gy = 0;
  uint32_t keys = 0;
  if (!PointerNow(gx, gy, &keys)) return;
  SettleLostRelease(keys);
  const WindowBounds at = GetBounds();
  const int32_t x = gx - at.x, y = gy - at.y;
  const uint32_t modifiers = KeysWord(0, SDL_GetModState());
  if ((keys & kKeyLButton) == 0 && (buttons_ & SDL_BUTTON_LMASK) != 0) {
    // The button is up though its release has not been read: it is heard
    // now, and the release read later is the same one.
    MoveToRelease(x, y);
    buttons_ &= ~SDL_BUTTON_LMASK;
    swallowLeftUp_ = true;
    handler_->OnLButtonUp(x, y, KeysWord(buttons_, SDL_GetModState()));
    return;
  }
  if ((keys & kKeyLButton) != 0 && (x != lastPointerX_ || y != lastPointerY_)) {
    lastPointerX_ = x;
    lastPointerY_ = y;
    handler_->OnMouseMove(x, y, keys | modifiers);
  }
}

void PlatformWindow::MoveToRelease(int32_t x, int32_t y) {
  if (x == lastPointerX_ && y == lastPointerY_) return;
  lastPointerX_ = x;
  lastPointerY_ = y;
  handler_->OnMouseMove(x, y, KeysWord(buttons_ | SDL_BUTTON_LMASK, SDL_GetModState()));
}

int32_t PlatformWindow::CursorHeight() {
  if (const int32_t size = PointerSizeFromText(std::getenv("XCURSOR_SIZE"))) return size;
  const int32_t measured = gCursorHeight.load();
  return measured > 0 ? measured : kDefaultCursorHeight;
}

}  // namespace kv
