/*
 * Runs a window whose whole face is a skin. Create makes the platform window and then the drawing
 * objects; a skin set before that waits as pending and is taken up once they exist. Pointer, key
 * and size events come in from the platform window and go to the skin, whose view reports back
 * through the OnControl methods, where command words become window actions. Each size the window
 * gives a skin in SetSkin or a grip drag passes through FitSkin. Posts from other threads wait in
 * Events until the loop drains them here.
 */
#include "app/CISSkinnableWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "components/CISCommand.h"
#include "controls/CISButton.h"
#include "controls/CISPartition.h"
#include "model/CISAction.h"
#include "model/CISParameter.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/window/Display.h"
#include "platform/window/InputMapping.h"
#include "platform/window/MessageBox.h"
#include "platform/window/WebAddress.h"
#include "skin/CISSkin.h"

namespace kv {

namespace {

// std::exit does not unwind the stack, so locals of the callers are not destroyed. Work that must
// happen before the end belongs in ShutdownHook, which DestroyAndExit runs first.
void ExitProcess(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

CISSkinnableWindow::ProcessEnd gProcessEnd = &ExitProcess;

// Compares the text, not the pointers, and is case-sensitive. A null word matches nothing, not
// even another null, so a command without a name never equals a command word.
bool SameWord(const char16_t* a, const char16_t* b) {
  return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// Gives null both for no skin and for a skin that is not a view, so callers need one test for the
// two cases.
CISSkinnableView* AsView(CISSkin* skin) { return dynamic_cast<CISSkinnableView*>(skin); }

}  // namespace

CISSkinnableWindow::CISSkinnableWindow() = default;

CISSkinnableWindow::~CISSkinnableWindow() {
  // The wake-up is cut before the window goes, so a post that arrives during teardown no longer
  // sends an application message.
  Events.SetWakeup(nullptr);
  ReleaseDevice();
}

// The setting is shared by all windows of the process. Null brings back ExitProcess, and the
// returned previous function lets a caller restore it afterwards.
CISSkinnableWindow::ProcessEnd CISSkinnableWindow::SetProcessEnd(ProcessEnd end) {
  ProcessEnd previous = gProcessEnd;
  gProcessEnd = end != nullptr ? end : &ExitProcess;
  return previous;
}

GraphicsDevice* CISSkinnableWindow::GetDevice() const {
  return Window ? Window->Device() : nullptr;
}

bool CISSkinnableWindow::Create(int32_t x, int32_t y, int32_t width, int32_t height,
                                const std::string& title, std::string* error) {
  // Without a display the platform window names the cause below.
  int32_t screenWidth = 0, screenHeight = 0;
  if ((width < 0 || height < 0 || x < 0 || y < 0) && HasDisplay())
    PlatformWindow::QueryScreenSize(screenWidth, screenHeight);
  // A negative size means the screen's size and a negative position means centred. An 800 wide
  // window on a 1920 wide screen gets x = (1920 - 800) >> 1 = 560; one wider than the screen would
  // come out negative and is held at 0.
  if (width < 0) width = screenWidth;
  if (height < 0) height = screenHeight;
  if (x < 0) x = std::max(0, (screenWidth - width) >> 1);
  if (y < 0) y = std::max(0, (screenHeight - height) >> 1);

  WindowOptions options;
  options.title = title;
  options.x = x;
  options.y = y;
  options.width = width;
  options.height = height;
  std::string cause;
  auto window = PlatformWindow::Create(options, this, &cause);
  if (!window) {
    if (error != nullptr) *error = cause;
    return false;
  }
  // The window must be stored before CreateDevice, which reads the device from the Window member.
  Window = std::move(window);
  if (!CreateDevice()) {
    if (error != nullptr) *error = "the window's drawing device could not be prepared";
    return false;
  }
  // A post from any thread wakes the loop; the message itself waits in the
  // queue until the loop takes it (a media going away removes its own).
  Events.SetWakeup(
      [] { PlatformWindow::PostAppMessage(PlatformWindow::kGraphNotification, 0, nullptr); });
  return true;
}

bool CISSkinnableWindow::CreateDevice() {
  if (!Window) return false;
  if (IsDeviceReady()) return true;
  GraphicsDevice* device = Window->Device();
  if (device == nullptr) return false;
  device->SetCullMode(CullMode::Clockwise);
  device->SetLighting(false);
  device->SetZEnable(true);
  Sprite = std::make_unique<SpriteBatch>(*device);
  Placeholder.CreateImages(device, 0, 0, 255, 255, 255, 255, 255, 255);
  if (PendingSkin != nullptr) {
    // The pending pointer is cleared before the call. Window is set by now, so SetSkin applies the
    // skin at once instead of storing it again.
    CISSkin* pending = PendingSkin;
    PendingSkin = nullptr;
    SetSkin(pending, PendingSkinFlag);
  }
  return true;
}

void CISSkinnableWindow::ReleaseDevice() {
  // The batch was built on the window's device, so it has to go before the window.
  Sprite.reset();
  Window.reset();
}

void CISSkinnableWindow::Run() {
  // Running is set before the loop starts and is not cleared when it ends, so a later call returns
  // without doing anything.
  if (!Window || Skin == nullptr || Running != 0) return;
  Window->Show();
  Running = 1;
  Window->Run();
}

bool CISSkinnableWindow::Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  (void)repaint;  // every frame is drawn anyway
  return Window && Window->SetBounds(x, y, width, height);
}

// Unknown words are ignored. The resize word is not handled here because it acts on the press, in
// OnControlPressed, and its release only ends the drag.
void CISSkinnableWindow::OnNamedCommand(const char16_t* word) {
  if (word == nullptr) return;
  if (SameWord(word, kMaximizeCommand)) {
    MaximizeWindow();
  } else if (SameWord(word, kMinimizeCommand)) {
    MinimizeWindow();
  } else if (SameWord(word, kRestoreCommand)) {
    RestoreWindow();
  } else if (SameWord(word, kCloseCommand)) {
    Close();
  }
}

bool CISSkinnableWindow::OnViewCommand(CISSkinnableView*, std::u16string_view word) {
  const std::u16string owned(word);  // OnNamedCommand takes a terminated word
  OnNamedCommand(owned.c_str());
  return true;
}

void CISSkinnableWindow::MaximizeWindow() {
  if (!Window) return;
  Window->Maximize();
  UpdateSizeButtons();
}

void CISSkinnableWindow::MinimizeWindow() {
  if (Window) Window->Minimize();
}

void CISSkinnableWindow::RestoreWindow() {
  if (!Window) return;
  Window->Restore();
  UpdateSizeButtons();
}

void CISSkinnableWindow::OpenAddress(std::u16string_view address) { OpenWebAddress(address); }

void CISSkinnableWindow::Invalidate(CISSkinnableView*, CISComponent*, int32_t, int32_t) {
  // Every turn of the loop draws a whole frame: nothing to mark.
}

void CISSkinnableWindow::OnViewAreaDraw(CISSkinnableView*, SpriteBatch*, CISPartition*,
                                        const Rect& rect) {
  if (Sprite) Placeholder.FillRect(Sprite.get(), rect);
}

void CISSkinnableWindow::OnControlEntered(CISSkinnableView*, CISComponent*, int32_t, int32_t,
                                          int32_t) {}
void CISSkinnableWindow::OnControlLeft(CISSkinnableView*, CISComponent*, int32_t, int32_t,
                                       int32_t) {}

// The component type decides the cast, so a type may be added to a case only if its class really
// derives from the class cast to. Other types, and null, have no command.
CISCommand* CISSkinnableWindow::CommandOf(CISComponent* control) {
  if (control == nullptr) return nullptr;
  switch (control->GetComponentType()) {
    case kComponentButton:
    case kComponentCompositeButton:
      return static_cast<CISButton*>(control)->GetCurrentCommand();
    case kComponentCommand:
      return static_cast<CISCommand*>(control);
    default:
      return nullptr;
  }
}

void CISSkinnableWindow::OnControlPressed(CISSkinnableView*, CISComponent* control, int32_t,
                                          int32_t, int32_t) {
  CISCommand* command = CommandOf(control);
  if (command == nullptr || Skin == nullptr || !Window) return;
  // Only background kind 1 can be resized by hand; FitSkin holds every other kind at its design
  // size.
  if (Skin->GetBackgroundKind() != 1 || !SameWord(command->GetName(), kResizeCommand)) return;
  if (Resizing == 0) Window->CaptureMouse();
  Resizing = 1;
  // The anchor is the press in window coordinates, which LButtonDown stores before it passes the
  // press to the skin and so before this call. MouseMove measures the drag from it.
  DragAnchorX = LastDownX;
  DragAnchorY = LastDownY;
  Window->SetCursor(CursorShape::SizeNWSE);
}

bool CISSkinnableWindow::OnControlMovedInside(CISSkinnableView*, CISComponent* control, int32_t,
                                              int32_t, int32_t) {
  CISCommand* command = CommandOf(control);
  if (command != nullptr && Skin != nullptr && Window && Skin->GetBackgroundKind() == 1 &&
      SameWord(command->GetName(), kResizeCommand))
    Window->SetCursor(CursorShape::SizeNWSE);
  return false;
}

bool CISSkinnableWindow::OnControlEnteredPressed(CISSkinnableView*, CISComponent*, int32_t, int32_t,
                                                 int32_t) {
  return false;
}

void CISSkinnableWindow::OnControlReleased(CISSkinnableView*, CISComponent* control, int32_t,
                                           int32_t, int32_t) {
  if (CISCommand* command = CommandOf(control)) OnNamedCommand(command->GetName());
}

void CISSkinnableWindow::OnRangeChanged(CISSkinnableView*, CISComponent*, int32_t, int32_t, int32_t,
                                        int32_t) {}
void CISSkinnableWindow::OnScrollChanged(CISSkinnableView*, CISComponent*, int32_t, int32_t,
                                         int32_t, int32_t) {}

void CISSkinnableWindow::OnControlAction(CISSkinnableView*, CISComponent*, const CISAction* action,
                                         int32_t, int32_t, int32_t) {
  // Both the address and the target must be present, although the target's value is not read.
  if (action == nullptr || action->GetActionKind() != CISAction::kWebAddress) return;
  const CISParameter* url = action->FindParameterByName(CISAction::kUrl);
  const CISParameter* target = action->FindParameterByName(CISAction::kUrlTarget);
  if (url == nullptr || target == nullptr) return;
  // The stored text is UTF-16 with its terminator; stop at the first NUL.
  const uint8_t* data = url->GetData();
  // Each unit is put together from two bytes, low byte first, so the data needs no alignment: 0x41
  // 0x00 gives u'A'. An odd last byte is dropped (7 bytes make 3 units), and text without a
  // terminator ends at the data size.
  const int32_t units = url->GetDataSize() / 2;
  if (data == nullptr || units <= 0) return;
  std::u16string address;
  address.reserve(static_cast<size_t>(units));
  for (int32_t i = 0; i < units; ++i) {
    const char16_t unit = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (unit == 0) break;
    address.push_back(unit);
  }
  OpenAddress(address);
}

// The first one present decides alone: the query callback, then the view. A plain skin, or none,
// lets the window close.
bool CISSkinnableWindow::CanClose() {
  if (Query != nullptr) return Query(this, Skin, QueryData);
  if (CISSkinnableView* view = AsView(Skin)) return view->AnswerClose();
  return true;
}

void CISSkinnableWindow::MinimumSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (Skin != nullptr) MinimumSizeOf(*Skin, width, height);
}

void CISSkinnableWindow::MinimumSizeOf(const CISSkin& skin, int32_t& width, int32_t& height) {
  const SizePair minimal = skin.GetMinimalSize();
  width = minimal.Width;
  height = minimal.Height;
  if (skin.MinSizeEnabled != 0) {
    width = std::max(width, skin.MinWidth);
    height = std::max(height, skin.MinHeight);
  }
}

// Besides computing a size, this changes a skin that cannot be resized: its maximise and restore
// buttons are disabled and its resize buttons removed. The requested size is then ignored in
// favour of the design size.
SizePair CISSkinnableWindow::FitSkin(CISSkin& skin, int32_t width, int32_t height,
                                     int32_t screenWidth, int32_t screenHeight) {
  int32_t minWidth = 0, minHeight = 0;
  MinimumSizeOf(skin, minWidth, minHeight);
  int32_t maxWidth = 0, maxHeight = 0;
  if (skin.MaxSizeEnabled != 0) {
    // A maximum below 1 means the screen's size, and a larger one is cut to the screen: 2500 on a
    // 1920 wide screen gives 1920. With the maximum not enabled both values stay 0, which means no
    // limit.
    maxWidth = skin.MaxWidth < 1 ? screenWidth : skin.MaxWidth;
    maxHeight = skin.MaxHeight < 1 ? screenHeight : skin.MaxHeight;
    if (screenWidth > 0) maxWidth = std::min(maxWidth, screenWidth);
    if (screenHeight > 0) maxHeight = std::min(maxHeight, screenHeight);
  }
  width = std::max(width, minWidth);
  height = std::max(height, minHeight);
  if (skin.GetBackgroundKind() == 1) {
    // The maximum is applied after the minimum, so it wins when the two conflict: minimum 400 and
    // maximum 300 give 300. If either maximum is still 0, neither direction is limited.
    if (maxWidth > 0 && maxHeight > 0) {
      width = std::min(width, maxWidth);
      height = std::min(height, maxHeight);
    }
  } else {
    for (const char16_t* word : {kMaximizeCommand, kRestoreCommand})
      if (CISButton* button = skin.FindButtonByCommand(word)) button->SetState(kStateDisabled);
    skin.RemoveButtonsByCommand(kResizeCommand);
    width = skin.DesignPlacement().Width;
    height = skin.DesignPlacement().Height;
  }
  return {width, height};
}

bool CISSkinnableWindow::SetSkin(CISSkin* skin, bool flag) {
  if (!Window) {
    PendingSkin = skin;
    PendingSkinFlag = flag;
    return true;
  }
  // Setting the same skin again fits and sizes it anew, but sends no detach or attach.
  const bool changed = skin != Skin;
  if (changed) {
    // The old view is told while it is still the current skin. A null skin therefore detaches the
    // old one and then returns false below.
    if (CISSkinnableView* old = AsView(Skin)) old->OnDetach();
    Skin = skin;
  }
  if (Skin == nullptr) return false;

  WindowBounds screen{};
  if (Skin->MaxSizeEnabled != 0) screen = Window->ScreenBounds();
  const WindowBounds current = Window->GetBounds();
  const SizePair size = FitSkin(*Skin, current.width, current.height, screen.width, screen.height);
  const int32_t width = size.Width, height = size.Height;
  CISSkinnableView* view = AsView(Skin);
  // The host is set before the sizing and OnAttach, so whatever the view reports during them
  // already has this window to go to.
  if (view != nullptr) view->SetHost(this);
  Skin->SetSize(width, height);
  WindowRect = {current.x, current.y, width, height};
  if (changed && view != nullptr) view->OnAttach();
  const bool moved = Window->SetBounds(current.x, current.y, width, height);
  UpdateSizeButtons();
  return moved;
}

void CISSkinnableWindow::UpdateSizeButtons() {
  if (Skin == nullptr) return;
  ShowSizeButtons(*Skin, Window && Window->IsMaximized());
}

void CISSkinnableWindow::ShowSizeButtons(CISSkin& skin, bool maximized) {
  CISButton* maximize = skin.FindButtonByCommand(kMaximizeCommand);
  CISButton* restore = skin.FindButtonByCommand(kRestoreCommand);
  if (skin.GetBackgroundKind() != 1) {
    if (maximize != nullptr) maximize->SetState(kStateDisabled);
    if (restore != nullptr) restore->SetState(kStateDisabled);
    skin.RemoveButtonsByCommand(kResizeCommand);
    return;
  }
  // Exactly one of the pair shows: restore while maximised, maximise otherwise.
  if (maximize != nullptr) maximize->SetHidden(maximized ? 1 : 0);
  if (restore != nullptr) restore->SetHidden(maximized ? 0 : 1);
}

void CISSkinnableWindow::ResizeDevice(int32_t width, int32_t height) {
  // A size change may come from a maximise or restore that did not start in this class, so the
  // buttons are matched to the window's state here too.
  UpdateSizeButtons();
  if (!IsDeviceReady()) return;
  Window->Device()->Reset(0, 0);  // the drawable's new size
  if (Skin != nullptr) {
    Skin->SetSize(width, height);
    Render();
  }
}

bool CISSkinnableWindow::Render() {
  if (!IsDeviceReady()) return false;
  GraphicsDevice* device = Window->Device();
  device->SetTransform(TransformState::World, Matrix::Identity());
  const Rect client{0, 0, Window->ClientWidth(), Window->ClientHeight()};
  device->Clear(kClearTarget | kClearZBuffer, 0x00000000, 1.0f, 0);
  if (device->BeginScene()) {
    Sprite->Begin(kSpriteAlphaBlend);
    if (Skin != nullptr)
      Skin->Render(Sprite.get(), 0, 0, 0xFFFFFFFF);
    else
      Placeholder.FillRect(Sprite.get(), client);
    Sprite->End();
    // The view area is drawn after the skin's batch has ended, because the hook gets that same
    // batch and the device to use itself, but still inside the scene.
    CISSkinnableView* view = AsView(Skin);
    if (view != nullptr && view->GetViewArea() != nullptr)
      view->RenderViewAreaHook(device, Sprite.get(), view->GetViewArea(),
                               view->GetViewArea()->GetRect());
    device->EndScene();
  }
  return Window->Present();
}

void CISSkinnableWindow::DestroyAndExit(int exitCode) {
  if (!Window) return;
  if (ShutdownHook) {
    // The hook is taken out before it runs, so a hook that leads back here does not run twice. A
    // function given to SetProcessEnd may return, and then so does this method.
    auto hook = std::move(ShutdownHook);
    ShutdownHook = nullptr;
    hook();
  }
  gProcessEnd(exitCode);
}

bool CISSkinnableWindow::MouseMove(int32_t x, int32_t y, uint32_t keys) {
  if (Skin == nullptr) return false;
  if (Resizing == 0) {
    if (Window) {
      // Tooltips stay on the part of the window the screen shows.
      const WindowBounds at = Window->GetBounds(), screen = Window->ScreenBounds();
      // The screen is given in window coordinates: for a window at (100, 50) on a 1920 x 1080
      // screen at the origin the area is {-100, -50, 1920, 1080}.
      if (screen.width > 0 && screen.height > 0)
        Skin->SetTooltipArea({screen.x - at.x, screen.y - at.y, screen.width, screen.height});
    }
    return Skin->OnMouseMove(x, y, static_cast<int32_t>(keys));
  }
  Window->SetCursor(CursorShape::SizeNWSE);
  // With width 800, anchor 790 and pointer 820 the wanted width is 830. Once the window takes it
  // the anchor becomes 820, so a second event at the same place asks for 830 again and changes
  // nothing.
  const WindowBounds bounds = Window->GetBounds();
  // The grip follows the pointer from where the drag started; the size
  // stays within the skin's minimum and its enabled maximum (and the screen).
  const int64_t wantWidth = int64_t{bounds.width} + x - DragAnchorX;
  const int64_t wantHeight = int64_t{bounds.height} + y - DragAnchorY;
  const WindowBounds screen = Window->ScreenBounds();
  // The grip stays on the screen: the window's far corner no further than
  // the screen's (the skin's minimum still wins).
  int64_t limitWidth = 16384, limitHeight = 16384;
  if (screen.width > 0 && screen.height > 0) {
    // A window at x = 1500 on a 1920 wide screen may grow to 420. If the skin's minimum is 500,
    // FitSkin raises the width to 500 afterwards.
    limitWidth = std::max<int64_t>(1, int64_t{screen.x} + screen.width - bounds.x);
    limitHeight = std::max<int64_t>(1, int64_t{screen.y} + screen.height - bounds.y);
  }
  const SizePair size =
      FitSkin(*Skin, static_cast<int32_t>(std::clamp<int64_t>(wantWidth, 1, limitWidth)),
              static_cast<int32_t>(std::clamp<int64_t>(wantHeight, 1, limitHeight)), screen.width,
              screen.height);
  if (size.Width == bounds.width && size.Height == bounds.height) return false;
  // The anchor moves by what the window took, so a pointer beyond a limit
  // has to come back before the window follows again.
  DragAnchorX += size.Width - bounds.width;
  DragAnchorY += size.Height - bounds.height;
  return Window->SetBounds(bounds.x, bounds.y, size.Width, size.Height);
}

bool CISSkinnableWindow::LButtonDown(int32_t x, int32_t y, uint32_t keys) {
  LastDownX = x;
  LastDownY = y;
  // The position and the cleared flag must be in place before the skin sees the press, since
  // OnControlPressed, called from within it, reads the one and sets the other.
  Resizing = 0;
  if (Skin == nullptr || !Skin->OnMouseDown(x, y, static_cast<int32_t>(keys))) return false;
  if (Resizing != 0 || TakesPresses(CISComponent::GetFocusedComponent())) return true;
  // A press on a control that does nothing with it (a text line, a button
  // without a command) moves the window like any empty part of the skin:
  // the control lets go of the press, unseen, and looks as before.
  Skin->OnMouseUp(kNowhere, kNowhere, static_cast<int32_t>(keys));
  // The second call puts the hover look back at the true position; the left button's bit is
  // removed so that the move does not count as one with the button held.
  Skin->OnMouseMove(x, y, static_cast<int32_t>(keys & ~kKeyLButton));
  return false;
}

// Walks from the pressed control up through its parents. A scrollbar, slider or editable field
// takes the press, as does a command with a non-empty name or any control with an action. The walk
// stops at the skin before looking at the skin's own action.
bool CISSkinnableWindow::TakesPresses(const CISComponent* pressed) {
  for (const CISComponent* c = pressed; c != nullptr; c = c->GetParent()) {
    switch (c->GetComponentType()) {
      case kComponentScrollbar:
      case kComponentSlider:
      case kComponentEditableTextField:
        return true;
      case kComponentCommand: {
        const char16_t* word = c->GetName();
        if (word != nullptr && word[0] != 0) return true;
        break;
      }
      case kComponentSkin:
        return false;
      default:
        break;
    }
    if (c->GetAction() != nullptr) return true;
  }
  return false;
}

bool CISSkinnableWindow::LButtonUp(int32_t x, int32_t y, uint32_t keys) {
  // The drag ends before the skin hears the release, which it still gets so that the pressed grip
  // can let go.
  if (Resizing != 0) {
    if (Window) Window->ReleaseMouse();
    Resizing = 0;
  }
  return Skin != nullptr && Skin->OnMouseUp(x, y, static_cast<int32_t>(keys));
}

void CISSkinnableWindow::MouseWheel(int32_t delta, int32_t screenX, int32_t screenY,
                                    uint32_t keys) {
  if (Skin != nullptr) Skin->OnMouseWheel(delta, screenX, screenY, static_cast<int32_t>(keys));
}

bool CISSkinnableWindow::IsCloseKey(uint32_t virtualKey, uint32_t modifiers) {
  // Only the Control bit is tested, so further modifiers do not matter: Ctrl+Shift+Q closes too.
  return (modifiers & kKeyControl) != 0 && (virtualKey == 'Q' || virtualKey == 'W');
}

void CISSkinnableWindow::OnKeyDown(uint32_t virtualKey, uint32_t keyData) {
  // Ctrl+Q and Ctrl+W close the window whatever the skin holds (a damaged
  // skin may have no CLOSE control, and the window has no frame).
  if (Window && IsCloseKey(virtualKey, Window->KeyModifiers())) {
    Close();
    return;
  }
  const bool taken = Skin != nullptr && Skin->OnKeyDown(static_cast<int32_t>(virtualKey),
                                                        static_cast<int32_t>(keyData));
  // In the Win32 key data layout bit 30 tells that the key was already down, so the last argument
  // marks a repeat. OnKeyUp passes false for it.
  if (!taken) OnFreeKey(virtualKey, true, (keyData & (1u << 30)) != 0);
}

void CISSkinnableWindow::OnKeyUp(uint32_t virtualKey, uint32_t keyData) {
  const bool taken = Skin != nullptr &&
                     Skin->OnKeyUp(static_cast<int32_t>(virtualKey), static_cast<int32_t>(keyData));
  if (!taken) OnFreeKey(virtualKey, false, false);
}

void CISSkinnableWindow::OnFreeKey(uint32_t, bool, bool) {}

void CISSkinnableWindow::OnSize(int32_t width, int32_t height, SizeType) {
  // The controls move under a still pointer (a maximise without a window
  // manager sends no pointer event): a tooltip for where it was goes.
  if (Skin != nullptr && Resizing == 0) Skin->HideTooltip();
  ResizeDevice(width, height);
}

void CISSkinnableWindow::OnAppMessage(uint32_t message, uintptr_t param, void* object) {
  // The wake-up set in Create carries a null object; the same message with an object is a real one
  // and goes on to OnQueuedMessage.
  if (message == PlatformWindow::kGraphNotification && object == nullptr) {
    DrainEvents();  // the wake-up of a post to the event queue
    return;
  }
  OnQueuedMessage(message, param, object);
}

// Takes everything queued, including what a handler posts meanwhile. Several posts may send
// several wake-ups; the first empties the queue and the others find nothing.
void CISSkinnableWindow::DrainEvents() {
  HostEvent event;
  while (Events.Poll(event)) OnQueuedMessage(event.message, event.wparam, event.lparam);
}

void CISSkinnableWindow::OnQueuedMessage(uint32_t, uintptr_t, void*) {}

void CISSkinnableWindow::Close() {
  if (!CanClose()) return;
  // The view is detached by hand because the process end does not destroy the window or its skin
  // in the usual way.
  if (CISSkinnableView* view = AsView(Skin)) view->OnDetach();
  DestroyAndExit();
}

std::unique_ptr<CISSkinnableView> CISSkinnableWindow::CreateView(const char16_t* className,
                                                                 const uint8_t* buffer,
                                                                 int32_t offset) {
  // A factory's answer is final: its null is not replaced by the default view, and
  // LoadSkinFromMemory then refuses the skin. Without a factory the class name plays no part.
  if (Factory != nullptr) return Factory(this, className, buffer, offset, FactoryData);
  return std::make_unique<CISSkinnableView>();
}

}  // namespace kv
