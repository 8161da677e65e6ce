#include "support/e2e/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace kv::test {
namespace {

// A window that vanishes between listing and asking raises BadWindow; the
// default handler would end the test process. Errors are results here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool ReadDisplayNumber(int fd, std::chrono::milliseconds limit, std::string& number) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) return false;  // the server ended without a number
    if (c == '\n') return !number.empty();
    if (c >= '0' && c <= '9') number.push_back(c);
  }
}

void ForEachTopLevel(Display* d, const std::function<bool(Window)>& visit) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return;
  // Also look one level down: a window manager reparents top-level windows.
  std::vector<Window> windows(children, children + count);
  if (children != nullptr) XFree(children);
  for (const Window w : windows) {
    if (visit(w)) return;
    Window r2 = 0, p2 = 0;
    Window* grand = nullptr;
    unsigned int n2 = 0;
    if (XQueryTree(d, w, &r2, &p2, &grand, &n2)) {
      std::vector<Window> inner(grand, grand + n2);
      if (grand != nullptr) XFree(grand);
      for (const Window g : inner)
        if (visit(g)) return;
    }
  }
}

bool IsMapped(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

std::optional<unsigned long> CardinalProperty(Display* d, Window w, const char* name) {
  const Atom atom = XInternAtom(d, name, True);
  if (atom == 0) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (format == 32 && items == 1) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

std::string WindowName(Display* d, Window w) {
  std::string result;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", True);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", True);
  if (netName != 0 && utf8 != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      result.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      if (!result.empty()) return result;
    }
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    result = name;
    XFree(name);
  }
  return result;
}

}  // namespace

std::unique_ptr<XvfbSession> XvfbSession::Start(std::string* error) {
  return Start(Options{}, error);
}

std::unique_ptr<XvfbSession> XvfbSession::Start(const Options& options, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
  };
  const char* server = "/usr/bin/Xvfb";
  if (access(server, X_OK) != 0) return fail("Xvfb is not installed (scripts/setup.sh)");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("cannot make a pipe");
  ProcessOptions p;
  p.argv = {server,
            "-displayfd",
            std::to_string(fds[1]),
            "-screen",
            "0",
            std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
            "-nolisten",
            "tcp",
            "-ac",
            "-noreset"};
  p.inheritFds = {fds[1]};
  std::unique_ptr<XvfbSession> session(new XvfbSession());
  std::string startError;
  session->server_ = ChildProcess::Start(p, &startError);
  close(fds[1]);
  if (!session->server_) {
    close(fds[0]);
    return fail("cannot start Xvfb: " + startError);
  }
  std::string number;
  const bool got = ReadDisplayNumber(fds[0], options.startLimit, number);
  close(fds[0]);
  if (!got) return fail("Xvfb did not come up: " + session->server_->Stderr());
  session->name_ = ":" + number;
  XSetErrorHandler(IgnoreXError);
  WaitUntil(
      [&] {
        session->display_ = XOpenDisplay(session->name_.c_str());
        return session->display_ != nullptr;
      },
      options.startLimit, std::chrono::milliseconds(50));
  if (session->display_ == nullptr) return fail("cannot connect to Xvfb on " + session->name_);
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(session->display_, &event, &errorBase, &major, &minor))
    return fail("Xvfb has no XTest extension");
  return session;
}

XvfbSession::~XvfbSession() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (server_) server_->Stop(std::chrono::seconds(5));
}

int XvfbSession::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XvfbSession::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

std::unique_ptr<ChildProcess> XvfbSession::Run(ProcessOptions options, std::string* error) {
  options.env.emplace_back("DISPLAY", name_);
  options.unsetEnv.push_back("WAYLAND_DISPLAY");
  return ChildProcess::Start(options, error);
}

// --- windows ---

XWindowId XvfbSession::FindWindowOfPid(pid_t pid) {
  Window found = 0;
  ForEachTopLevel(display_, [&](Window w) {
    const auto value = CardinalProperty(display_, w, "_NET_WM_PID");
    if (value && *value == static_cast<unsigned long>(pid) && IsMapped(display_, w)) found = w;
    return found != 0;
  });
  return found;
}

XWindowId XvfbSession::FindWindowNamed(const std::string& name) {
  Window found = 0;
  ForEachTopLevel(display_, [&](Window w) {
    if (IsMapped(display_, w) && WindowName(display_, w) == name) found = w;
    return found != 0;
  });
  return found;
}

XWindowId XvfbSession::WaitForWindowOfPid(pid_t pid, std::chrono::milliseconds limit) {
  XWindowId w = 0;
  WaitUntil([&] { return (w = FindWindowOfPid(pid)) != 0; }, limit);
  return w;
}

XWindowId XvfbSession::WaitForWindowNamed(const std::string& name,
                                          std::chrono::milliseconds limit) {
  XWindowId w = 0;
  WaitUntil([&] { return (w = FindWindowNamed(name)) != 0; }, limit);
  return w;
}

std::string XvfbSession::LegacyTitle(XWindowId window) {
  XTextProperty property{};
  if (XGetWMName(display_, window, &property) == 0) return {};
  char** list = nullptr;
  int count = 0;
  std::string title;
  if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) >= Success && count > 0)
    title = list[0];
  if (list != nullptr) XFreeStringList(list);
  if (property.value != nullptr) XFree(property.value);
  return title;
}

std::optional<ScreenRect> XvfbSession::Geometry(XWindowId window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
    return std::nullopt;
  return ScreenRect{x, y, a.width, a.height};
}

bool XvfbSession::WaitForGeometry(XWindowId window, const ScreenRect& expected,
                                  std::chrono::milliseconds limit) {
  return WaitUntil([&] { return Geometry(window) == expected; }, limit);
}

// --- input ---

void XvfbSession::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::PressButton(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::ReleaseButton(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::Click(int x, int y, int button) {
  MovePointer(x, y);
  PressButton(button);
  ReleaseButton(button);
}

void XvfbSession::Drag(int fromX, int fromY, int toX, int toY, int steps, int button) {
  MovePointer(fromX, fromY);
  PressButton(button);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i)
    MovePointer(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  ReleaseButton(button);
}

void XvfbSession::Wheel(int notches) {
  const int button = notches >= 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    PressButton(button);
    ReleaseButton(button);
  }
}

bool XvfbSession::FakeKey(unsigned long keysym, bool press) {
  const KeyCode code = XKeysymToKeycode(display_, static_cast<KeySym>(keysym));
  if (code == 0) return false;
  // A press the server stamps within 2 ms of the release before it is taken
  // by SDL for the keyboard's own repetition (a held key), as X reports
  // that: the server holds each press back a few milliseconds, as a finger
  // would, so that quick taps stay taps.
  constexpr unsigned long kPressDelayMs = 3;
  XTestFakeKeyEvent(display_, code, press ? True : False, press ? kPressDelayMs : CurrentTime);
  XSync(display_, False);
  return true;
}

bool XvfbSession::KeyDown(unsigned long keysym) { return FakeKey(keysym, true); }
bool XvfbSession::KeyUp(unsigned long keysym) { return FakeKey(keysym, false); }
bool XvfbSession::TapKey(unsigned long keysym) { return KeyDown(keysym) && KeyUp(keysym); }

std::optional<std::pair<int, int>> XvfbSession::PointerPosition() {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy,
                     &mask))
    return std::nullopt;
  return std::make_pair(rx, ry);
}

// --- pixels ---

std::optional<ScreenImage> XvfbSession::Capture(const ScreenRect& rect) {
  const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
  const int x1 = std::min(ScreenWidth(), rect.x + rect.width);
  const int y1 = std::min(ScreenHeight(), rect.y + rect.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), x0, y0, static_cast<unsigned>(x1 - x0),
                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  ScreenImage out;
  out.x = x0;
  out.y = y0;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

uint32_t XvfbSession::PixelAt(int x, int y) {
  const auto image = Capture({x, y, 1, 1});
  return image ? image->At(0, 0) : 0xFFFFFFFFu;
}

bool XvfbSession::WaitForPixel(int x, int y, uint32_t rgb, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return PixelAt(x, y) == rgb; }, limit);
}

}  // namespace kv::test
