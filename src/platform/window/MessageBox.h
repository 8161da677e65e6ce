// Message boxes for the user: an OK-only box with a caption, on the desktop
// when there is one. The same text always goes to stderr as one line
// ("caption: text"), so a message is never lost: with no display (no
// DISPLAY or WAYLAND_DISPLAY in the environment) stderr is all there is.
//
// The box blocks the calling thread until the user closes it; SIGTERM,
// SIGINT and SIGHUP still end the process meanwhile, and the box with it.
// Threads: main thread.
#pragma once

#include <string>

namespace kv {

class PlatformWindow;

enum class MessageBoxIcon { Information, Warning, Error };

// `owner` (may be null) is the window the box belongs to. True when a box was
// shown (false: stderr only).
bool ShowMessageBox(const std::string& text, const std::string& caption,
                    MessageBoxIcon icon = MessageBoxIcon::Information,
                    PlatformWindow* owner = nullptr);

}  // namespace kv
