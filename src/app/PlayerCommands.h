// PlayerCommands: what each command word of the player does, on press and
// on release, and where it goes: the window (its size and place, closing),
// the camera of the tour, the tour's video, or its scenes. One table, so
// that every way of giving a command (a skin's button, a key: PlayerKeys.h)
// reads the word the same way.
//
//   if (const PlayerCommand* c = FindPlayerCommand(u"ZOOM_IN"))
//     if (c->onPress) c->onPress(window);
//
// Words are exact (case and spaces count). "RESIZE" is not here: its press
// starts the window's resize drag, which needs the pointer's place. A word
// with a number ("SCENE": the index of the scene to show, 0 the first)
// takes it from the control's parameter kCommandNumber (a 32-bit integer)
// and does nothing without one.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

class PlayerActions;

// The name of the parameter that carries a command's number.
inline constexpr const char16_t* kCommandNumber = u"NUMBER";

struct PlayerCommand {
  enum class Target { Window, Camera, Video, Scene };
  std::u16string_view word;
  Target target;
  void (*onPress)(PlayerActions& window);    // null: a press does nothing
  void (*onRelease)(PlayerActions& window);  // null: a release does nothing
  // A word with a number acts on release with it; null for other words.
  void (*onReleaseWithNumber)(PlayerActions& window, int32_t number) = nullptr;
};

// Every command word the player knows.
std::span<const PlayerCommand> PlayerCommands();
// The entry of `word`, or null for a word the player does not know.
const PlayerCommand* FindPlayerCommand(std::u16string_view word);

}  // namespace kv
