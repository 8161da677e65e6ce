// Whether the environment names a display a window or a box could be shown
// on (DISPLAY or WAYLAND_DISPLAY set and not empty). Any thread.
#pragma once

namespace kv {

bool HasDisplay();

}  // namespace kv
