// window_probe: a small program on the window layer for the end-to-end
// tests. It opens a borderless 240 x 160 window at (100, 80) and draws three
// areas: the left half in a colour that changes with every left press there
// (the press is taken), the right half grey (a press there is not taken, so
// the window follows the pointer), and a 16 x 16 yellow grip in the
// bottom-right corner that resizes the window while dragged. It reports what
// it hears on stdout, one line each:
//
//   ready <refreshHz>            after the first frame is shown
//   press <x> <y> <keys>         a taken press in the left half
//   release <x> <y> <keys>
//   move-start                   a press in the right half (not taken)
//   resize-end <w> <h>
//   wheel <delta> <keys>
//   keydown <vk> <keyData hex> / keyup ...
//   size <w> <h> <type>
//   app <message hex> <wParam> <lParam ok>
//   frames <n> <cpu ms> <wall ms>  every 60 frames: CPU and wall time since start
//   close
//
// Keys: M maximises, R restores, Escape quits. With "--message TEXT" it only
// shows a message box and prints "message-shown <0|1>". Without a window it
// prints the reason on stderr and ends with code 2.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/window/MessageBox.h"
#include "platform/window/PlatformWindow.h"

namespace {

using kv::PlatformWindow;

constexpr uint32_t kColours[] = {0xFF2040C0, 0xFF20C040, 0xFFC02040, 0xFF40C0C0};
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kGrip = 0xFFFFFF00;
constexpr int32_t kGripSize = 16;
int kPostedDatum = 0;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

class Probe : public kv::WindowHandler {
 public:
  PlatformWindow* win = nullptr;

  void OnMouseMove(int32_t x, int32_t y, uint32_t) override {
    if (!resizing_) {
      if (InGrip(x, y)) win->SetCursor(kv::CursorShape::SizeNWSE);
      return;
    }
    win->SetCursor(kv::CursorShape::SizeNWSE);
    const kv::WindowBounds b = win->GetBounds();
    const int32_t w = b.width + (x - anchorX_), h = b.height + (y - anchorY_);
    anchorX_ = x;
    anchorY_ = y;
    if (w >= 64 && h >= 48) win->SetBounds(b.x, b.y, w, h);
  }
  bool OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override {
    if (InGrip(x, y)) {
      resizing_ = true;
      anchorX_ = x;
      anchorY_ = y;
      win->CaptureMouse();
      win->SetCursor(kv::CursorShape::SizeNWSE);
      return true;
    }
    if (x < win->ClientWidth() / 2) {
      colour_ = (colour_ + 1) % 4;
      std::printf("press %d %d %u\n", x, y, keys);
      return true;
    }
    std::printf("move-start\n");
    return false;
  }
  void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override {
    if (resizing_) {
      resizing_ = false;
      win->ReleaseMouse();
      std::printf("resize-end %d %d\n", win->ClientWidth(), win->ClientHeight());
    }
    std::printf("release %d %d %u\n", x, y, keys);
  }
  void OnMouseWheel(int32_t delta, int32_t, int32_t, uint32_t keys) override {
    std::printf("wheel %d %u\n", delta, keys);
  }
  void OnKeyDown(uint32_t key, uint32_t data) override {
    std::printf("keydown %u %08x\n", key, data);
    if (key == 'M') win->Maximize();
    if (key == 'R') win->Restore();
    if (key == 0x1B) win->RequestQuit();
  }
  void OnKeyUp(uint32_t key, uint32_t data) override { std::printf("keyup %u %08x\n", key, data); }
  void OnSize(int32_t w, int32_t h, kv::SizeType type) override {
    std::printf("size %d %d %u\n", w, h, static_cast<unsigned>(type));
    win->Device()->Reset(0, 0);
  }
  void OnAppMessage(uint32_t message, uintptr_t wParam, void* lParam) override {
    std::printf("app 0x%x %zu %d\n", message, static_cast<size_t>(wParam),
                lParam == &kPostedDatum ? 1 : 0);
  }
  void OnClose() override {
    std::printf("close\n");
    win->RequestQuit();
  }
  void OnIdle() override {
    Draw();
    win->Present();
    if (++frames_ == 1) {
      start_ = std::chrono::steady_clock::now();
      startCpu_ = CpuMs();
      std::printf("ready %d\n", win->RefreshRate());
    } else if (frames_ % 60 == 1) {
      const double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
              .count();
      std::printf("frames %d %.0f %.0f\n", frames_ - 1, CpuMs() - startCpu_, wall);
    }
    std::fflush(stdout);
  }

 private:
  bool InGrip(int32_t x, int32_t y) const {
    return x >= win->ClientWidth() - kGripSize && y >= win->ClientHeight() - kGripSize;
  }
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    kv::GraphicsDevice& d = *win->Device();
    if (d.SetViewport({x, y, w, h, 0.0f, 1.0f})) d.Clear(kv::kClearTarget, colour, 1.0f, 0);
  }
  void Draw() {
    kv::GraphicsDevice& d = *win->Device();
    const int32_t w = d.BackBufferWidth(), h = d.BackBufferHeight();
    d.BeginScene();
    Fill(0, 0, w / 2, h, kColours[colour_]);
    Fill(w / 2, 0, w - w / 2, h, kGrey);
    if (w > kGripSize && h > kGripSize)
      Fill(w - kGripSize, h - kGripSize, kGripSize, kGripSize, kGrip);
    d.SetViewport({0, 0, w, h, 0.0f, 1.0f});
    d.EndScene();
  }

  int colour_ = 0;
  bool resizing_ = false;
  int32_t anchorX_ = 0, anchorY_ = 0;
  int frames_ = 0;
  std::chrono::steady_clock::time_point start_;
  double startCpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--message") == 0) {
    const bool shown = kv::ShowMessageBox(argv[2], "ERROR", kv::MessageBoxIcon::Warning);
    std::printf("message-shown %d\n", shown ? 1 : 0);
    return 0;
  }
  // "--title TEXT": the window's title (else "window probe").
  const std::string title =
      argc >= 3 && std::strcmp(argv[1], "--title") == 0 ? argv[2] : "window probe";
  Probe probe;
  std::string error;
  auto win = PlatformWindow::Create({title, 100, 80, 240, 160}, &probe, &error);
  if (!win) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 2;
  }
  probe.win = win.get();
  win->Show();
  std::thread poster([] {
    for (uintptr_t i = 1; i <= 3; ++i)
      PlatformWindow::PostAppMessage(PlatformWindow::kGraphNotification, i, &kPostedDatum);
  });
  win->Run();
  poster.join();
  std::printf("quit\n");
  return 0;
}
