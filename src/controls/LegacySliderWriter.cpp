#include "controls/LegacySliderWriter.h"

#include <cstring>

#include "controls/CISSlider.h"

namespace kv {

namespace {

void Put(std::vector<uint8_t>& bytes, size_t at, const void* v) { std::memcpy(&bytes[at], v, 4); }
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { Put(bytes, at, &v); }

}  // namespace

int32_t AppendLegacySlider(std::vector<uint8_t>& bytes, const LegacySliderDesc& desc) {
  const size_t at = bytes.size();
  bytes.resize(at + CISSlider::kLegacyRecordEnd);
  const auto field = [&](int32_t f) { return at + static_cast<size_t>(f); };
  PutI32(bytes, field(4), CISSlider::kLegacyType);
  Put(bytes, field(CISSlider::kLegacyXAt), &desc.xPercent);
  Put(bytes, field(CISSlider::kLegacyYAt), &desc.yPercent);
  PutI32(bytes, field(CISSlider::kLegacyWidthAt), desc.width);
  PutI32(bytes, field(CISSlider::kLegacyHeightAt), desc.height);
  PutI32(bytes, field(CISSlider::kLegacyOrientationAt), desc.orientation);
  PutI32(bytes, field(CISSlider::kLegacyIdAt), desc.id);
  for (int i = 0; i < 4; ++i)
    PutI32(bytes, field(CISSlider::kLegacyStateIconIdsAt + 4 * i), desc.stateIconIds[i]);
  PutI32(bytes, field(CISSlider::kLegacyThumbAt), desc.thumbOffset);
  PutI32(bytes, field(CISSlider::kLegacyTooltipAt), desc.tooltipOffset);

  const auto text = [&](int32_t lengthField, const std::u16string& s) {
    if (s.empty()) return;
    const size_t start = bytes.size();
    bytes.resize(start + s.size() * 2);
    std::memcpy(&bytes[start], s.data(), s.size() * 2);
    PutI32(bytes, field(lengthField), static_cast<int32_t>(s.size() * 2));
    PutI32(bytes, field(lengthField + 4), static_cast<int32_t>(start));
  };
  text(CISSlider::kLegacyNameAt, desc.name);
  text(CISSlider::kLegacyTooltipTextAt, desc.tooltipText);

  const auto count = static_cast<int32_t>(desc.children.size());
  const size_t directory = bytes.size();
  bytes.resize(directory + desc.children.size() * 8);
  for (size_t i = 0; i < desc.children.size(); ++i) {
    PutI32(bytes, directory + 4 * i, desc.children[i].first);
    PutI32(bytes, directory + 4 * (desc.children.size() + i), desc.children[i].second);
  }
  PutI32(bytes, field(CISSlider::kLegacyChildCountAt), count);
  PutI32(bytes, field(CISSlider::kLegacyDirectoryAt),
         count > 0 ? static_cast<int32_t>(directory) : 0);

  const auto appended = static_cast<int32_t>(bytes.size() - at);
  PutI32(bytes, field(0), desc.sizeWord < 0 ? appended : desc.sizeWord);
  PutI32(bytes, field(16), desc.siblingDistance < 0 ? appended : desc.siblingDistance);
  return static_cast<int32_t>(at);
}

}  // namespace kv
