#include "platform/window/MessageBox.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/window/Display.h"
#include "platform/window/PlatformWindow.h"

namespace kv {

namespace {

// The thread showing a box: the box's helper process (SDL shows it in a
// forked child on X) is among that thread's children.
std::atomic<pid_t> gBoxThread{0};

// Appends the decimal digits of `value` (async-signal-safe).
char* AppendNumber(char* at, long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 24);
  while (n > 0) *at++ = digits[--n];
  return at;
}

// SIGTERM, SIGINT or SIGHUP while a box is up: the box's helper process
// ends with the player (else it stays on the screen), then the signal ends
// the player as it would any program. Only async-signal-safe calls.
void EndBoxThenProcess(int signal) {
  const pid_t thread = gBoxThread.load();
  if (thread > 0) {
    char path[64] = "/proc/self/task/";
    char* end = AppendNumber(path + 16, thread);
    for (const char* tail = "/children"; *tail != '\0';) *end++ = *tail++;
    *end = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char list[512];
      const ssize_t n = read(fd, list, sizeof list - 1);
      close(fd);
      long pid = 0;
      for (ssize_t i = 0; i < n; ++i) {
        if (list[i] >= '0' && list[i] <= '9') {
          pid = pid * 10 + (list[i] - '0');
        } else {
          if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
          pid = 0;
        }
      }
      if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    }
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

}  // namespace

bool ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon,
                    PlatformWindow* owner) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  if (!HasDisplay()) return false;
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if (icon == MessageBoxIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
  if (icon == MessageBoxIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
  SDL_Window* parent = owner != nullptr ? owner->SdlWindow() : nullptr;
  // SDL turns SIGTERM and SIGINT into a quit event that nobody reads while
  // the box blocks: while it is up they (and SIGHUP) end the process as they
  // would any program, and the box's helper process with it.
  struct sigaction ending {};
  ending.sa_handler = &EndBoxThenProcess;
  sigemptyset(&ending.sa_mask);
  struct sigaction term {
  }, interrupt{}, hangup{};
  gBoxThread = static_cast<pid_t>(syscall(SYS_gettid));
  sigaction(SIGTERM, &ending, &term);
  sigaction(SIGINT, &ending, &interrupt);
  sigaction(SIGHUP, &ending, &hangup);
  const bool shown = SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), parent) == 0;
  sigaction(SIGTERM, &term, nullptr);
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGHUP, &hangup, nullptr);
  gBoxThread = 0;
  return shown;
}

}  // namespace kv
