/*
 * Asks Xlib directly about a window, its pointer and its desktop, over the connection SDL already
 * holds. The window queries start at XDisplayOf, which takes the display and window id out of SDL;
 * off X it returns null and the caller gives its neutral answer at once. Outputs are written only
 * after the needed server replies succeed, so a false result leaves the caller's variables as they
 * were. DesktopButtonEventOf needs no connection, since it decodes an event SDL has already
 * received. Nothing is kept between calls.
 */
#include "platform/window/DesktopQueries.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kv {
namespace {

// The X display of an SDL window, null on any other video driver.
Display* XDisplayOf(SDL_Window* window, Window* xwindow = nullptr) {
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  // SDL reads this version before it fills the struct, and the query fails without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  if (xwindow != nullptr) *xwindow = info.info.x11.window;
  return info.info.x11.display;
}

}  // namespace

int32_t PointerSizeFromText(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number, so "24px" gives 0. A value too large for strtol comes back as
  // the largest long and fails the range check.
  if (end == text || *end != '\0' || value < 8 || value > 512) return 0;
  return static_cast<int32_t>(value);
}

int32_t DesktopPointerHeight(SDL_Window* window) {
  Display* display = XDisplayOf(window);
  if (display == nullptr) return 0;
  // Zero means no usable setting, so each source that gives none falls through to the next.
  if (const int32_t size = PointerSizeFromText(std::getenv("XCURSOR_SIZE"))) return size;
  if (const int32_t size = PointerSizeFromText(XGetDefault(display, "Xcursor", "size")))
    return size;
  if (const char* dpi = XGetDefault(display, "Xft", "dpi")) {
    const double value = std::strtod(dpi, nullptr);
    // Turns 16 points into pixels, cut to a whole number: 96 dpi gives 96 * 16 / 72 = 21. A
    // resolution outside the range falls through to the screen size.
    if (value >= 24 && value <= 1200) return static_cast<int32_t>(value * 16 / 72);
  }
  const int screen = DefaultScreen(display);
  const int side = std::min(DisplayWidth(display, screen), DisplayHeight(display, screen));
  // A 1920 x 1080 screen gives 1080 / 48 = 22; the floor of 8 matches the smallest size a setting
  // may ask for.
  return std::max(8, side / 48);
}

bool DesktopHasWindowManager(SDL_Window* window) {
  Display* display = XDisplayOf(window);
  if (display == nullptr) return true;
  const int screen = DefaultScreen(display);
  const std::string selection = "WM_S" + std::to_string(screen);
  const Atom wmSelection = XInternAtom(display, selection.c_str(), False);
  if (wmSelection != None && XGetSelectionOwner(display, wmSelection) != None) return true;
  // True asks for the atom only if it already exists. When no client has ever named it, no window
  // can carry the property, and the read below is spared.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // XGetWindowProperty returns Success even when the property is absent, with type None, so the
  // type and count must be tested too.
  const bool announced =
      XGetWindowProperty(display, RootWindow(display, screen), check, 0, 1, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      type != None && count > 0;
  // Xlib can hand back a buffer even for an empty property, so freeing depends on the pointer and
  // not on the answer.
  if (data != nullptr) XFree(data);
  return announced;
}

bool DesktopSendLeftRelease(SDL_Window* window) {
  Window xwindow = 0;
  Display* display = XDisplayOf(window, &xwindow);
  if (display == nullptr || xwindow == 0) return false;
  XEvent event{};
  event.xbutton.type = ButtonRelease;
  event.xbutton.display = display;
  event.xbutton.window = xwindow;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.time = CurrentTime;
  // Placed where the pointer is, as the server's own release would be.
  Window root = 0, child = 0;
  unsigned int mask = 0;
  XQueryPointer(display, xwindow, &root, &child, &event.xbutton.x_root, &event.xbutton.y_root,
                &event.xbutton.x, &event.xbutton.y, &mask);
  event.xbutton.state = Button1Mask;  // held until this release
  event.xbutton.button = Button1;
  event.xbutton.same_screen = True;
  // Addressed to the window itself, so the event reaches it even when the pointer lies over
  // another one.
  const bool sent = XSendEvent(display, xwindow, False, ButtonReleaseMask, &event) != 0;
  // Without the flush the request could wait in Xlib's output buffer.
  XFlush(display);
  return sent;
}

bool DesktopLeftButtonHeld(SDL_Window* window, bool* held) {
  Window xwindow = 0;
  Display* display = XDisplayOf(window, &xwindow);
  if (display == nullptr || xwindow == 0 || held == nullptr) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0)
    return false;  // on another screen: its buttons are not told
  *held = (mask & Button1Mask) != 0;
  return true;
}

bool DesktopPointer(SDL_Window* window, int32_t* x, int32_t* y, uint32_t* sdlButtons) {
  Window xwindow = 0;
  Display* display = XDisplayOf(window, &xwindow);
  if (display == nullptr || xwindow == 0) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &wx, &wy, &mask) == 0)
    return false;  // on another screen
  *x = rootX;
  *y = rootY;
  uint32_t buttons = 0;
  // X numbers the middle button 2 and the right one 3. The extra buttons are never set here, as
  // the core protocol's mask has no bits for them.
  if (mask & Button1Mask) buttons |= SDL_BUTTON_LMASK;
  if (mask & Button2Mask) buttons |= SDL_BUTTON_MMASK;
  if (mask & Button3Mask) buttons |= SDL_BUTTON_RMASK;
  *sdlButtons = buttons;
  return true;
}

bool DesktopWindowBounds(SDL_Window* window, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height) {
  Window xwindow = 0;
  Display* display = XDisplayOf(window, &xwindow);
  if (display == nullptr || xwindow == 0) return false;
  Window root = 0, child = 0;
  int gx = 0, gy = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  // The position returned here is relative to the parent, which may be a window manager's frame,
  // so only the size is used.
  if (XGetGeometry(display, xwindow, &root, &gx, &gy, &w, &h, &border, &depth) == 0) return false;
  int sx = 0, sy = 0;
  // Translating the window's own corner (0, 0) to the root gives its place on the screen, whatever
  // its parent.
  if (XTranslateCoordinates(display, xwindow, root, 0, 0, &sx, &sy, &child) == 0) return false;
  *x = sx;
  *y = sy;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool DesktopSetLegacyTitle(SDL_Window* window, const std::string& title) {
  Window xwindow = 0;
  Display* display = XDisplayOf(window, &xwindow);
  if (display == nullptr || xwindow == 0) return false;
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty property{};
  // Negative results are failures. A positive one counts characters that could not be converted,
  // and the property is still usable then.
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) < Success)
    return false;
  XSetWMName(display, xwindow, &property);
  if (property.value != nullptr) XFree(property.value);
  XFlush(display);
  return true;
}

bool DesktopButtonEventOf(const SDL_SysWMmsg* message, DesktopButtonEvent* out) {
  if (message == nullptr || out == nullptr || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message->msg.x11.event;
  if (event.type != ButtonPress && event.type != ButtonRelease) return false;
  const unsigned int button = event.xbutton.button;
  // The upper bound is 259 because 4 is subtracted below and 255 is the most the 8-bit button
  // field holds.
  if (button == 0 || (button >= 4 && button <= 7) || button > 255 + 4) return false;  // the wheel's
  out->x = event.xbutton.x;
  out->y = event.xbutton.y;
  // Buttons past the wheel's four come after SDL's three (8 is SDL's 4).
  out->button = static_cast<uint8_t>(button > 7 ? button - 4 : button);
  out->pressed = event.type == ButtonPress;
  return true;
}

}  // namespace kv
