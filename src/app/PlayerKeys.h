// PlayerKeys: the player's keys, each standing for a command word of the
// player's command table (PlayerCommands.h), so that a key and a button can
// never disagree. A key acts when it goes down: a word that acts on its
// release only (a click of a button) acts at once; a word held down (zoom,
// turning while held) runs from the key's press to its release. Keys the
// skin takes (a text field being typed in) never get here.
//
//   Space                       PLAY_PAUSE_PANORAMIC_VIDEO
//   Shift+Left / Shift+Right    SEEK_BACK / SEEK_FORWARD (5 s)
//   Shift+Down / Shift+Up       SEEK_BACK_LONG / SEEK_FORWARD_LONG (60 s)
//   . / ,                       FRAME_FORWARD / FRAME_BACK (paused: one frame)
//   L                           LOOP (on and off)
//   Left / A, Right / D         TURN_LEFT, TURN_RIGHT (while held)
//   Up / W, Down                TURN_UP, TURN_DOWN (while held)
//   + (= key, keypad +)         ZOOM_IN (while held)
//   - (main and keypad)         ZOOM_OUT (while held)
//   Home                        INITIAL_VIEW
//   Page Down / Page Up         NEXT_SCENE / PREVIOUS_SCENE
//   M                           MUTE (on and off)
//   9 / 0                       VOLUME_DOWN / VOLUME_UP (a tenth each)
//   F                           FULL_SCREEN (on and off)
//   Escape                      LEAVE_FULL_SCREEN
//   S                           SNAPSHOT (a PNG of the view next to the video)
//   I                           INFORMATION (the overlay on and off)
//   ? (Shift+/) / F1            KEYS (the overlay listing these keys)
//   Q                           CLOSE (Ctrl+Q and Ctrl+W close too)
//
// Keys are the window layer's virtual key codes; a binding holds only
// without Ctrl (Ctrl with a key is left to the desktop and the skin).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

struct PlayerKey {
  uint32_t key;  // virtual key code
  bool shift;    // with Shift held (a binding without it holds without Shift)
  std::u16string_view word;
  const char* name;  // as the README and the key overlay show it
  const char* what;  // what it does, in the key overlay's words
};

std::span<const PlayerKey> PlayerKeys();
// The word of `key` pressed with `modifiers` (the window's key bits), or an
// empty word.
std::u16string_view PlayerKeyWord(uint32_t key, uint32_t modifiers);

}  // namespace kv
