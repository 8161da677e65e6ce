// Writes legacy-layout skins (no magic; fixed field offsets; absolute
// offsets; strings as byte length + offset without terminator): image and
// icon records (legacy type 3), states (1), commands (2), buttons (4),
// sliders (6), the background (27) and the root (31), on top of the
// controls' LegacyRecordWriter. The built-in skin is written with it at
// build time, and the tests write their legacy fixtures with it.
//
//   std::vector<uint8_t> skin = skinart::WriteSimpleSkin();      // at offset 0
//   std::vector<uint8_t> inPackage = skinart::WriteSimpleSkin(4096);
//   // bytes [0, 4096) are zero; the skin's records start at 4096 and
//   // their offsets count from the start of the whole buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/skinart/SkinArt.h"
#include "controls/LegacyRecordWriter.h"

namespace kv::skinart {

// A legacy image record (260-byte header, encoding 2: zlib-compressed 32-bit
// pixels, top row first); its offset, or -1 when compression fails.
int32_t AppendLegacyImage(LegacyRecordWriter& w, const Picture& picture);
// A legacy icon record naming the image record at imageOffset.
int32_t AppendLegacyIcon(LegacyRecordWriter& w, int32_t iconId, int32_t imageOffset);

// A plain button with one command covering it; state k shows pictures[k]
// and carries the tooltip text (none when empty).
struct LegacyButtonDesc {
  std::u16string name;
  std::u16string word;  // the command word
  std::u16string tooltip;
  int32_t x = 0, y = 0;  // pixels in the reference frame
  int32_t width = 0, height = 0;
  int32_t id = 0;
  Picture pictures[4];  // normal, rollover, pressed, disabled
};
int32_t AppendLegacyButton(LegacyRecordWriter& w, const LegacyButtonDesc& desc,
                           int32_t referenceWidth, int32_t referenceHeight);

// The root's size values.
struct LegacySkinSizes {
  int32_t designWidth = 680, designHeight = 520;
  int32_t initialWidth = 640, initialHeight = 480;
  int32_t minEnabled = 0, minWidth = 32, minHeight = 32;
  int32_t maxEnabled = 0, maxWidth = 1024, maxHeight = 1024;
};
inline constexpr int32_t kLegacyRootSize = 236;
// Fills the root reserved at `root` (kLegacyRootSize bytes): type 31, the
// sizes, the class name, the background offset and the child directory.
void FinishLegacyRoot(LegacyRecordWriter& w, int32_t root, const LegacySkinSizes& sizes,
                      std::u16string_view className, int32_t backgroundOffset,
                      const std::vector<std::pair<int32_t, int32_t>>& children);

// --- the built-in skin ---
inline constexpr const char16_t* kSimpleSkinName = u"SimpleKestravaSkin";
inline constexpr const char16_t* kPositionSliderName = u"VIDEO_POSITION";

struct SimpleSkinButton {
  const char16_t* name;
  const char16_t* word;
  const char16_t* tooltip;
  Glyph glyph;
  int32_t x, y, size;  // in the 680 x 520 design frame
};
// The nine buttons, in the order of the root's directory (after the slider).
inline constexpr SimpleSkinButton kSimpleSkinButtons[9] = {
    {u"Resize", u"RESIZE", u"Resize", Glyph::Resize, 656, 496, 20},
    {u"Stop Panoramic Video", u"STOP_PANORAMIC_VIDEO", u"Stop", Glyph::Stop, 88, 444, 32},
    {u"Pause Panoramic Video", u"PAUSE_PANORAMIC_VIDEO", u"Pause", Glyph::Pause, 52, 444, 32},
    {u"Play Panoramic Video", u"PLAY_PANORAMIC_VIDEO", u"Play", Glyph::Play, 16, 444, 32},
    {u"Navigator", u"NAVIGATOR", u"Navigator", Glyph::Navigator, 124, 444, 32},
    {u"Minimize", u"MINIMIZE", u"Minimize", Glyph::Minimise, 536, 14, 28},
    {u"Restore", u"RESTORE", u"Restore", Glyph::Restore, 568, 14, 28},
    {u"Maximize", u"MAXIMIZE", u"Maximize", Glyph::Maximise, 600, 14, 28},
    {u"Close", u"CLOSE", u"Close", Glyph::Close, 636, 14, 28},
};
// The slider's track in the design frame: x, y, width, height.
inline constexpr int32_t kPositionSliderRect[4] = {176, 454, 288, 12};

// The built-in skin's smallest size (its minimum is enabled).
inline constexpr int32_t kSimpleSkinMinimum[2] = {600, 420};

// The built-in skin as a legacy root at offset `base` (the bytes before it
// are zero): design 680 x 520, initial 640 x 480, minimum kSimpleSkinMinimum
// (enabled) and maximum 1024 x 1024 (not enabled), the slider and the nine buttons in
// the root's directory, the resizable background last.
std::vector<uint8_t> WriteSimpleSkin(int32_t base = 0);

}  // namespace kv::skinart
