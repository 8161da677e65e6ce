/*
 * Translates SDL's buttons, wheel steps and key codes into the numeric words the window's handlers
 * take. The functions are pure: their results depend on the arguments alone. For key events, the
 * two-argument VirtualKeyFromSdl tries the key's symbol through the one-argument form first and
 * turns to the physical position only when that finds nothing.
 */
#include "platform/window/InputMapping.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace kv {

uint32_t KeysWord(uint32_t sdlButtons, uint32_t sdlModifiers) {
  uint32_t keys = 0;
  if (sdlButtons & SDL_BUTTON_LMASK) keys |= kKeyLButton;
  if (sdlButtons & SDL_BUTTON_RMASK) keys |= kKeyRButton;
  if (sdlButtons & SDL_BUTTON_MMASK) keys |= kKeyMButton;
  if (sdlButtons & SDL_BUTTON_X1MASK) keys |= kKeyXButton1;
  if (sdlButtons & SDL_BUTTON_X2MASK) keys |= kKeyXButton2;
  // KMOD_SHIFT and KMOD_CTRL each cover the left and the right key, so either one sets the flag.
  if (sdlModifiers & KMOD_SHIFT) keys |= kKeyShift;
  if (sdlModifiers & KMOD_CTRL) keys |= kKeyControl;
  return keys;
}

int32_t WheelDeltaFromSteps(int32_t steps, float preciseSteps, bool flipped) {
  // The fractional amount wins when it is finite and not zero, so half a step gives 60; otherwise
  // the whole steps count.
  double amount = preciseSteps != 0.0f && std::isfinite(preciseSteps) ? preciseSteps : steps;
  if (flipped) amount = -amount;
  // A delta is a 16-bit word on the desktop the handlers come from; keep it there.
  const double delta = std::clamp(amount * kWheelDelta, -32768.0, 32767.0);
  return static_cast<int32_t>(std::lround(delta));
}

uint32_t VirtualKeyFromSdl(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70u + static_cast<uint32_t>(key - SDLK_F1);
  // SDL orders the keypad digits 1 to 9 and then 0, so 0 falls outside this run and has its own
  // case below.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61u + static_cast<uint32_t>(key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
      return 0x12;
    case SDLK_PAUSE:
      return 0x13;
    case SDLK_CAPSLOCK:
      return 0x14;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_SPACE:
      return 0x20;
    // Punctuation keys of the main block, by the codes of a US layout.
    case SDLK_EQUALS:
    // SDL may name a key by its shifted symbol on some layouts; plus shares the code of equals, as
    // the question mark does that of slash.
    case SDLK_PLUS:
      return 0xBB;
    case SDLK_COMMA:
      return 0xBC;
    case SDLK_MINUS:
      return 0xBD;
    case SDLK_PERIOD:
      return 0xBE;
    case SDLK_SLASH:
    case SDLK_QUESTION:
      return 0xBF;
    case SDLK_PAGEUP:
      return 0x21;
    case SDLK_PAGEDOWN:
      return 0x22;
    case SDLK_END:
      return 0x23;
    case SDLK_HOME:
      return 0x24;
    case SDLK_LEFT:
      return 0x25;
    case SDLK_UP:
      return 0x26;
    case SDLK_RIGHT:
      return 0x27;
    case SDLK_DOWN:
      return 0x28;
    case SDLK_INSERT:
      return 0x2D;
    case SDLK_DELETE:
      return 0x2E;
    case SDLK_KP_0:
      return 0x60;
    case SDLK_KP_MULTIPLY:
      return 0x6A;
    case SDLK_KP_PLUS:
      return 0x6B;
    case SDLK_KP_MINUS:
      return 0x6D;
    case SDLK_KP_PERIOD:
      return 0x6E;
    case SDLK_KP_DIVIDE:
      return 0x6F;
    default:
      return 0;
  }
}

uint32_t VirtualKeyFromSdl(int32_t key, int32_t scancode) {
  // The symbol comes first, so a Latin layout that moves its letters keeps them where they are
  // printed. On a Russian layout the key in Q's place has a Cyrillic symbol, finds nothing here
  // and becomes 'Q' by its scancode.
  if (const uint32_t vk = VirtualKeyFromSdl(key)) return vk;
  // Only a character of another script falls back: a key with no symbol at
  // all, or one of SDL's named keys, stays unmapped.
  if (key < 0x80 || (key & SDLK_SCANCODE_MASK) != 0) return 0;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<uint32_t>('A' + (scancode - SDL_SCANCODE_A));
  // The digit row's scancodes also run 1 to 9 and then 0, which is why 0 is handled in the switch.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return static_cast<uint32_t>('1' + (scancode - SDL_SCANCODE_1));
  switch (scancode) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_EQUALS:
      return 0xBB;
    case SDL_SCANCODE_COMMA:
      return 0xBC;
    case SDL_SCANCODE_MINUS:
      return 0xBD;
    case SDL_SCANCODE_PERIOD:
      return 0xBE;
    case SDL_SCANCODE_SLASH:
      return 0xBF;
    default:
      return 0;
  }
}

uint32_t KeyData(bool keyUp, bool repeat) {
  uint32_t data = 1;  // repeat count
  // A first press gives 0x00000001, a repeat 0x40000001 and a release 0xC0000001.
  if (repeat || keyUp) data |= 1u << 30;
  if (keyUp) data |= 1u << 31;
  return data;
}

}  // namespace kv
