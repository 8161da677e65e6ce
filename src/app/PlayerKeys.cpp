/*
 * Turns a key press into the command word it stands for, through one constant table that also
 * holds a label and a short description for each key. The lookup only names the command: a word
 * found here has its action under the same spelling in the command table, where FindPlayerCommand
 * matches it exactly. Nothing here changes at run time, so calls need no order.
 */
#include "app/PlayerKeys.h"

#include <algorithm>

#include "platform/window/InputMapping.h"

namespace kv {

namespace {

// Windows virtual-key codes, which name keys rather than typed characters; letters and digits have
// their upper-case ASCII codes, so the table writes them as 'L' or '9'.
constexpr uint32_t kSpace = 0x20, kPageUp = 0x21, kPageDown = 0x22, kHome = 0x24;
constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr uint32_t kKeypadPlus = 0x6B, kKeypadMinus = 0x6D, kPlus = 0xBB, kMinus = 0xBD;
constexpr uint32_t kComma = 0xBC, kPeriod = 0xBE, kSlash = 0xBF, kF1 = 0x70;

// Key and Shift state together identify a row, so each pair should stay unique: the search takes
// the first match and a later duplicate would never be reached. A key that works with and without
// Shift needs two rows, as kPlus has. A word misspelt here still compiles but finds no command.
const PlayerKey kKeys[] = {
    {kSpace, false, u"PLAY_PAUSE_PANORAMIC_VIDEO", "Space", "play / pause"},
    {kLeft, true, u"SEEK_BACK", "Shift+Left", "5 s back"},
    {kRight, true, u"SEEK_FORWARD", "Shift+Right", "5 s forward"},
    {kDown, true, u"SEEK_BACK_LONG", "Shift+Down", "60 s back"},
    {kUp, true, u"SEEK_FORWARD_LONG", "Shift+Up", "60 s forward"},
    {kPeriod, false, u"FRAME_FORWARD", ".", "paused: a frame forward"},
    {kComma, false, u"FRAME_BACK", ",", "paused: a frame back"},
    {'L', false, u"LOOP", "L", "loop on / off"},
    {kLeft, false, u"TURN_LEFT", "Left", "turn left (held)"},
    {'A', false, u"TURN_LEFT", "A", "turn left (held)"},
    {kRight, false, u"TURN_RIGHT", "Right", "turn right (held)"},
    {'D', false, u"TURN_RIGHT", "D", "turn right (held)"},
    {kUp, false, u"TURN_UP", "Up", "look up (held)"},
    {'W', false, u"TURN_UP", "W", "look up (held)"},
    {kDown, false, u"TURN_DOWN", "Down", "look down (held)"},
    {kPlus, true, u"ZOOM_IN", "+", "zoom in (held)"},  // Shift+= on a US layout
    {kPlus, false, u"ZOOM_IN", "=", "zoom in (held)"},
    {kKeypadPlus, false, u"ZOOM_IN", "Keypad +", "zoom in (held)"},
    {kMinus, false, u"ZOOM_OUT", "-", "zoom out (held)"},
    {kKeypadMinus, false, u"ZOOM_OUT", "Keypad -", "zoom out (held)"},
    {kHome, false, u"INITIAL_VIEW", "Home", "the scene's first view"},
    {'V', false, u"VIEW_MODE", "V", "view: normal, little planet, fisheye"},
    {kPageDown, false, u"NEXT_SCENE", "Page Down", "next scene"},
    {kPageUp, false, u"PREVIOUS_SCENE", "Page Up", "previous scene"},
    {'M', false, u"MUTE", "M", "mute on / off"},
    {'9', false, u"VOLUME_DOWN", "9", "volume down"},
    {'0', false, u"VOLUME_UP", "0", "volume up"},
    {'F', false, u"FULL_SCREEN", "F", "full screen on / off"},
    {0x1B, false, u"LEAVE_FULL_SCREEN", "Escape", "leave full screen"},
    {'S', false, u"SNAPSHOT", "S", "save the view as a PNG beside the video"},
    {'I', false, u"INFORMATION", "I", "information on / off"},
    {'R', false, u"RECORD_VIEW", "R", "record the view path / save it"},
    {kSlash, true, u"KEYS", "?", "these keys on / off"},
    {kF1, false, u"KEYS", "F1", "these keys on / off"},
    {'Q', false, u"CLOSE", "Q", "close"},
};

}  // namespace

std::span<const PlayerKey> PlayerKeys() { return kKeys; }

std::u16string_view PlayerKeyWord(uint32_t key, uint32_t modifiers) {
  // Control held gives no word, whatever else is held; modifiers other than Control and Shift are
  // ignored.
  if ((modifiers & kKeyControl) != 0) return {};
  const bool shift = (modifiers & kKeyShift) != 0;
  // Shift must match exactly: Left alone gives TURN_LEFT, Shift+Left gives SEEK_BACK, and Shift+L
  // finds nothing.
  const auto it =
      std::find_if(std::begin(kKeys), std::end(kKeys),
                   [key, shift](const PlayerKey& k) { return k.key == key && k.shift == shift; });
  // An empty view means the key has no command; a found word refers to a literal, so it outlives
  // the call.
  return it != std::end(kKeys) ? it->word : std::u16string_view();
}

}  // namespace kv
