#include "platform/window/MessageBox.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/window/PlatformWindow.h"

namespace kv {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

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
  // the box blocks (nor in the helper process the box may run in): while it
  // is up they end the process as they would any program.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  struct sigaction term {
  }, interrupt{};
  sigaction(SIGTERM, &plain, &term);
  sigaction(SIGINT, &plain, &interrupt);
  const bool shown = SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), parent) == 0;
  sigaction(SIGTERM, &term, nullptr);
  sigaction(SIGINT, &interrupt, nullptr);
  return shown;
}

}  // namespace kv
