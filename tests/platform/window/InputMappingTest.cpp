#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/window/InputMapping.h"

namespace kv {
namespace {

TEST(KeysWord, ButtonsAndModifiersSetTheirBitsAndNothingElse) {
  struct Case {
    uint32_t buttons;
    uint32_t mods;
    uint32_t keys;
  };
  const Case cases[] = {
      {0, 0, 0},
      {SDL_BUTTON_LMASK, 0, kKeyLButton},
      {SDL_BUTTON_RMASK, 0, kKeyRButton},
      {SDL_BUTTON_MMASK, 0, kKeyMButton},
      {SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK, 0, kKeyXButton1 | kKeyXButton2},
      {0, KMOD_LSHIFT, kKeyShift},
      {0, KMOD_RSHIFT, kKeyShift},
      {0, KMOD_RCTRL, kKeyControl},
      {SDL_BUTTON_LMASK, KMOD_LSHIFT | KMOD_LCTRL, kKeyLButton | kKeyShift | kKeyControl},
      // Alt, the system keys and the lock keys have no bit in the word.
      {0, KMOD_ALT | KMOD_GUI | KMOD_NUM | KMOD_CAPS, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysWord(c.buttons, c.mods), c.keys) << c.buttons << " " << c.mods;
  }
  EXPECT_EQ(kKeyLButton | kKeyRButton | kKeyShift | kKeyControl | kKeyMButton, 0x1Fu);
}

TEST(WheelDelta, OneNotchIsOneHundredTwentyForwardPositive) {
  EXPECT_EQ(WheelDeltaFromSteps(1, 1.0f, false), 120);
  EXPECT_EQ(WheelDeltaFromSteps(-1, -1.0f, false), -120);
  EXPECT_EQ(WheelDeltaFromSteps(3, 3.0f, false), 360);
  // Natural scrolling reports the steps reversed: forward stays positive.
  EXPECT_EQ(WheelDeltaFromSteps(-1, -1.0f, true), 120);
  // No precise amount: the whole steps count.
  EXPECT_EQ(WheelDeltaFromSteps(2, 0.0f, false), 240);
  // A high-resolution wheel's part of a notch is that part of 120.
  EXPECT_EQ(WheelDeltaFromSteps(0, 0.25f, false), 30);
  EXPECT_EQ(WheelDeltaFromSteps(0, 0.0f, false), 0);
  // Absurd amounts stay within a 16-bit delta.
  EXPECT_EQ(WheelDeltaFromSteps(1000, 1000.0f, false), 32767);
  EXPECT_EQ(WheelDeltaFromSteps(-1000, -1000.0f, false), -32768);
}

TEST(VirtualKey, ClassicCodesForLettersDigitsArrowsAndEditingKeys) {
  struct Case {
    int32_t sdl;
    uint32_t vk;
  };
  const Case cases[] = {
      {SDLK_a, 'A'},        {SDLK_z, 'Z'},         {SDLK_0, '0'},          {SDLK_9, '9'},
      {SDLK_LEFT, 0x25},    {SDLK_UP, 0x26},       {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},
      {SDLK_RETURN, 0x0D},  {SDLK_ESCAPE, 0x1B},   {SDLK_BACKSPACE, 0x08}, {SDLK_DELETE, 0x2E},
      {SDLK_F1, 0x70},      {SDLK_F12, 0x7B},      {SDLK_KP_0, 0x60},      {SDLK_KP_9, 0x69},
      {SDLK_LSHIFT, 0x10},  {SDLK_RCTRL, 0x11},    {SDLK_HOME, 0x24},      {SDLK_PAGEDOWN, 0x22},
      {SDLK_SPACE, 0x20},   {SDLK_WWW, 0},         {SDLK_UNKNOWN, 0},      {SDLK_EQUALS, 0xBB},
      {SDLK_PLUS, 0xBB},    {SDLK_MINUS, 0xBD},    {SDLK_PERIOD, 0xBE},    {SDLK_COMMA, 0xBC},
      {SDLK_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, 0x6D},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.sdl), c.vk) << c.sdl;
}

// Under a Cyrillic or Greek layout a letter key's symbol is no Latin letter:
// its place on the keyboard names it, so Ctrl+Q and the letter keys still act.
// A Latin symbol wins over its place (a French layout's A sits where Q is).
TEST(VirtualKey, AKeyOfAnotherScriptIsNamedByItsPlace) {
  struct Case {
    int32_t sdl;
    int32_t scancode;
    uint32_t vk;
  };
  const Case cases[] = {
      {0x0439, SDL_SCANCODE_Q, 'Q'},       // Cyrillic short i
      {0x0446, SDL_SCANCODE_W, 'W'},       // Cyrillic tse
      {0x03C2, SDL_SCANCODE_W, 'W'},       // Greek final sigma
      {0x0431, SDL_SCANCODE_COMMA, 0xBC},  // Cyrillic be
      {0x044E, SDL_SCANCODE_PERIOD, 0xBE},
      {SDLK_a, SDL_SCANCODE_Q, 'A'},  // a Latin symbol keeps its meaning
      {SDLK_1, SDL_SCANCODE_1, '1'},
      {0x00E9, SDL_SCANCODE_2, '2'},  // a digit key giving e acute
      {0x0439, SDL_SCANCODE_UNKNOWN, 0},
      {SDLK_WWW, SDL_SCANCODE_Q, 0},  // a named key without a code stays unmapped
  };
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyFromSdl(c.sdl, c.scancode), c.vk) << std::hex << c.sdl;
}

TEST(KeyData, RepeatAndReleaseBits) {
  EXPECT_EQ(KeyData(false, false), 0x00000001u);
  EXPECT_EQ(KeyData(false, true), 0x40000001u);
  EXPECT_EQ(KeyData(true, false), 0xC0000001u);
}

}  // namespace
}  // namespace kv
