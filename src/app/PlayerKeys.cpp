#include "app/PlayerKeys.h"

#include <algorithm>

#include "platform/window/InputMapping.h"

namespace kv {

namespace {

constexpr uint32_t kSpace = 0x20, kPageUp = 0x21, kPageDown = 0x22, kHome = 0x24;
constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr uint32_t kKeypadPlus = 0x6B, kKeypadMinus = 0x6D, kPlus = 0xBB, kMinus = 0xBD;

const PlayerKey kKeys[] = {
    {kSpace, u"PLAY_PAUSE_PANORAMIC_VIDEO", "Space"},
    {kLeft, u"TURN_LEFT", "Left"},
    {'A', u"TURN_LEFT", "A"},
    {kRight, u"TURN_RIGHT", "Right"},
    {'D', u"TURN_RIGHT", "D"},
    {kUp, u"TURN_UP", "Up"},
    {'W', u"TURN_UP", "W"},
    {kDown, u"TURN_DOWN", "Down"},
    {'S', u"TURN_DOWN", "S"},
    {kPlus, u"ZOOM_IN", "+"},
    {kKeypadPlus, u"ZOOM_IN", "Keypad +"},
    {kMinus, u"ZOOM_OUT", "-"},
    {kKeypadMinus, u"ZOOM_OUT", "Keypad -"},
    {kHome, u"INITIAL_VIEW", "Home"},
    {kPageDown, u"NEXT_SCENE", "Page Down"},
    {kPageUp, u"PREVIOUS_SCENE", "Page Up"},
    {'M', u"MUTE", "M"},
    {'9', u"VOLUME_DOWN", "9"},
    {'0', u"VOLUME_UP", "0"},
    {'F', u"FULL_SCREEN", "F"},
    {0x1B, u"LEAVE_FULL_SCREEN", "Escape"},
    {'Q', u"CLOSE", "Q"},
};

}  // namespace

std::span<const PlayerKey> PlayerKeys() { return kKeys; }

std::u16string_view PlayerKeyWord(uint32_t key, uint32_t modifiers) {
  if ((modifiers & kKeyControl) != 0) return {};
  const auto it = std::find_if(std::begin(kKeys), std::end(kKeys),
                               [key](const PlayerKey& k) { return k.key == key; });
  return it != std::end(kKeys) ? it->word : std::u16string_view();
}

}  // namespace kv
