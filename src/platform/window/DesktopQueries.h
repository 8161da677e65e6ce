// What the window layer asks the desktop directly, where SDL has no call for
// it. On X11 these go to the X server of the window; on other video drivers
// they answer with the neutral value given below.
//
// Kept apart from PlatformWindow.cpp: Xlib's headers define macros (None,
// CursorShape, ...) that clash with the layer's own names.
// Threads: main thread.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace kv {

// A pointer size from a setting's text ("24"): 0 when it is none or outside
// 8..512.
int32_t PointerSizeFromText(const char* text);

// The height of the pointer's picture as X's cursor library sizes themed
// pointers: the XCURSOR_SIZE variable, the Xcursor.size resource, 16 points
// at the Xft.dpi resolution, else a 48th of the screen's smaller side (16 on
// a 1024 x 768 screen, the size of the core X pointer). 0 when the window is
// not on X.
int32_t DesktopPointerHeight(SDL_Window* window);

// Whether a window manager runs on the window's display (on X: one owns the
// WM_Sn selection or announces itself on the root window). True off X.
bool DesktopHasWindowManager(SDL_Window* window);

// Hands the window's own event stream a release of the left button, for a
// release the server made but the window never heard: SDL drops the
// pointer's grab whenever the pointer enters the window, so a release made
// outside it, after a drag that outran the window, goes to whatever lies
// under the pointer. SDL then keeps the button held and ignores the next
// press. False off X or when the event cannot be sent.
bool DesktopSendLeftRelease(SDL_Window* window);

// Whether the server holds the left button down now, asked of it directly
// (a round trip: every event it sent before answering is then in the
// window's connection). False off X or when it cannot answer.
bool DesktopLeftButtonHeld(SDL_Window* window, bool* held);

// Where the pointer is on the screen and which buttons are held (SDL's
// button mask), asked of the server directly (a round trip). SDL's own
// answer is kept from the last pointer motion it read, which during a fast
// drag is often one or more moves old. False off X or when it cannot answer.
bool DesktopPointer(SDL_Window* window, int32_t* x, int32_t* y, uint32_t* sdlButtons);

// The window's place on the screen and its size, asked of the server
// directly (a round trip). SDL's own answer follows the window-system
// events it has read, which after a fast move or resize still tell where
// the window was a few steps ago. False off X or when it cannot answer.
bool DesktopWindowBounds(SDL_Window* window, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height);

// Writes the window's title (UTF-8) into the older title property too, in
// the encoding that property declares (Latin-1 text, or compound text for
// other scripts), where SDL leaves it as raw UTF-8 bytes that programs
// reading it show as mojibake. False off X.
bool DesktopSetLegacyTitle(SDL_Window* window, const std::string& title);

// The server's pointer-button event (not the wheel's) that a window-system
// message carries: its place in its window, whether it is a press, and the
// button as SDL numbers them (1 left, 2 middle, 3 right, 4 and 5 the extra
// buttons). False for any other message.
struct DesktopButtonEvent {
  int32_t x = 0, y = 0;
  uint8_t button = 0;
  bool pressed = false;
};
bool DesktopButtonEventOf(const SDL_SysWMmsg* message, DesktopButtonEvent* out);

}  // namespace kv
