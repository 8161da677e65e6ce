#include "app/PlayerKeys.h"

#include <algorithm>

#include "platform/window/InputMapping.h"

namespace kv {

namespace {

constexpr uint32_t kSpace = 0x20, kPageUp = 0x21, kPageDown = 0x22, kHome = 0x24;
constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr uint32_t kKeypadPlus = 0x6B, kKeypadMinus = 0x6D, kPlus = 0xBB, kMinus = 0xBD;
constexpr uint32_t kComma = 0xBC, kPeriod = 0xBE;

const PlayerKey kKeys[] = {
    {kSpace, false, u"PLAY_PAUSE_PANORAMIC_VIDEO", "Space"},
    {kLeft, true, u"SEEK_BACK", "Shift+Left"},
    {kRight, true, u"SEEK_FORWARD", "Shift+Right"},
    {kDown, true, u"SEEK_BACK_LONG", "Shift+Down"},
    {kUp, true, u"SEEK_FORWARD_LONG", "Shift+Up"},
    {kPeriod, false, u"FRAME_FORWARD", "."},
    {kComma, false, u"FRAME_BACK", ","},
    {'L', false, u"LOOP", "L"},
    {kLeft, false, u"TURN_LEFT", "Left"},
    {'A', false, u"TURN_LEFT", "A"},
    {kRight, false, u"TURN_RIGHT", "Right"},
    {'D', false, u"TURN_RIGHT", "D"},
    {kUp, false, u"TURN_UP", "Up"},
    {'W', false, u"TURN_UP", "W"},
    {kDown, false, u"TURN_DOWN", "Down"},
    {kPlus, false, u"ZOOM_IN", "+"},
    {kKeypadPlus, false, u"ZOOM_IN", "Keypad +"},
    {kMinus, false, u"ZOOM_OUT", "-"},
    {kKeypadMinus, false, u"ZOOM_OUT", "Keypad -"},
    {kHome, false, u"INITIAL_VIEW", "Home"},
    {kPageDown, false, u"NEXT_SCENE", "Page Down"},
    {kPageUp, false, u"PREVIOUS_SCENE", "Page Up"},
    {'M', false, u"MUTE", "M"},
    {'9', false, u"VOLUME_DOWN", "9"},
    {'0', false, u"VOLUME_UP", "0"},
    {'F', false, u"FULL_SCREEN", "F"},
    {0x1B, false, u"LEAVE_FULL_SCREEN", "Escape"},
    {'S', false, u"SNAPSHOT", "S"},
    {'Q', false, u"CLOSE", "Q"},
};

}  // namespace

std::span<const PlayerKey> PlayerKeys() { return kKeys; }

std::u16string_view PlayerKeyWord(uint32_t key, uint32_t modifiers) {
  if ((modifiers & kKeyControl) != 0) return {};
  const bool shift = (modifiers & kKeyShift) != 0;
  const auto it =
      std::find_if(std::begin(kKeys), std::end(kKeys),
                   [key, shift](const PlayerKey& k) { return k.key == key && k.shift == shift; });
  return it != std::end(kKeys) ? it->word : std::u16string_view();
}

}  // namespace kv
