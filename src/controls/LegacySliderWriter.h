// Writes the legacy record of a slider (legacy type 6): the layout that
// CISSlider::LoadLegacy reads, field for field (the offsets are
// CISSlider::kLegacy*). Tools that build legacy skins and the tests use it.
//
// A legacy record refers to its parts by absolute offsets in the same
// buffer: write the track icons (legacy type 3), the thumb's legacy button
// record (type 4) and the tooltip-style record first, then the slider:
//
//   LegacySliderDesc desc;
//   desc.name = u"VIDEO_POSITION";
//   desc.width = 92; desc.height = 10;
//   desc.thumbOffset = thumbAt;
//   desc.children = {{3, iconAt0}, {3, iconAt1}, ...};
//   const int32_t sliderAt = AppendLegacySlider(bytes, desc);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct LegacySliderDesc {
  float xPercent = 0, yPercent = 0;  // of the parent's width and height
  int32_t width = 92, height = 10;
  int32_t orientation = 0;  // 0 horizontal, 1 vertical
  int32_t id = 0;
  std::u16string name;         // none when empty
  std::u16string tooltipText;  // none when empty
  // Icon ids of the track picture for normal, rollover, pressed, disabled.
  int32_t stateIconIds[4] = {1, 0, 2, 3};
  int32_t thumbOffset = 0;    // the thumb's legacy button record
  int32_t tooltipOffset = 0;  // the legacy tooltip-style record (0: none)
  // (legacy type, absolute offset) of each child; icons are type 3.
  std::vector<std::pair<int32_t, int32_t>> children;
  // The words at +0 and +16, which no reader interprets; a negative value
  // writes the number of bytes that AppendLegacySlider appends.
  int32_t sizeWord = -1;
  int32_t siblingDistance = -1;
};

// Appends the record (120 bytes), then its name and tooltip text (UTF-16
// units without a terminator) and its child directory (types, then
// offsets) to `bytes`; returns the record's offset.
int32_t AppendLegacySlider(std::vector<uint8_t>& bytes, const LegacySliderDesc& desc);

}  // namespace kv
