// Input words: how SDL's input reaches the window's handlers in the units
// the window classes work in.
//
//   Keys word   the button and modifier state of a mouse call: left 0x1,
//               right 0x2, Shift 0x4, Ctrl 0x8, middle 0x10, first and
//               second extra buttons 0x20 and 0x40.
//   wheel delta 120 per notch; positive when the wheel turns away from the
//               user ("forward"), whatever the system's natural scrolling.
//   virtual key the key codes of the classic desktop key set (letters and
//               digits as their upper-case characters, 0x25..0x28 for the
//               arrows, 0x70.. for F1..); 0 for a key outside that set.
//   key data    repeat count 1 in bits 0..15; bit 30 set when the key was
//               already down (auto-repeat, and every key-up); bit 31 set on
//               key-up.
#pragma once

#include <cstdint>

namespace kv {

constexpr uint32_t kKeyLButton = 0x0001;
constexpr uint32_t kKeyRButton = 0x0002;
constexpr uint32_t kKeyShift = 0x0004;
constexpr uint32_t kKeyControl = 0x0008;
constexpr uint32_t kKeyMButton = 0x0010;
constexpr uint32_t kKeyXButton1 = 0x0020;
constexpr uint32_t kKeyXButton2 = 0x0040;

constexpr int32_t kWheelDelta = 120;  // one notch

// The Keys word from SDL's button mask (SDL_BUTTON_LMASK...) and modifier
// state (KMOD_...).
uint32_t KeysWord(uint32_t sdlButtons, uint32_t sdlModifiers);

// The wheel delta of one SDL wheel event: `steps` is the event's whole
// steps (y), `preciseSteps` its fractional amount (preciseY, 0 where the
// system gives none), `flipped` whether the system reports them reversed.
// A high-resolution wheel's partial steps give partial deltas.
int32_t WheelDeltaFromSteps(int32_t steps, float preciseSteps, bool flipped);

// The virtual-key code of an SDL key code (SDL_Keycode), 0 when it has none.
uint32_t VirtualKeyFromSdl(int32_t sdlKey);
// The same for a key event: where the key's symbol is a character outside
// ASCII (any letter of a Cyrillic or Greek layout, an accented letter on a
// digit key), the key's physical place (SDL_Scancode) names it as on a US
// layout, so that the letter keys and Ctrl+Q act whatever the layout.
uint32_t VirtualKeyFromSdl(int32_t sdlKey, int32_t sdlScancode);

// The key data word of a key event.
uint32_t KeyData(bool keyUp, bool repeat);

}  // namespace kv
