/*
 * Looks at the environment only: a named display counts even when nothing answers on it.
 */
#include "platform/window/Display.h"

#include <cstdlib>
#include <initializer_list>

namespace kv {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace kv
