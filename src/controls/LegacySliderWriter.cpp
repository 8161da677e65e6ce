#include "controls/LegacySliderWriter.h"

#include <cstring>

#include "controls/CISSlider.h"

namespace kv {

namespace {

void Put(std::vector<uint8_t>& bytes, size_t at, const void* v) { std::memcpy(&bytes[at], v, 4); }
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { Put(bytes, at, &v); }

}  // namespace

int32_t AppendLegacySlider(std::vector<uint8_t>& bytes, const LegacySliderSpec& spec) {
  const size_t at = bytes.size();
  bytes.resize(at + CISSlider::kLegacyRecordEnd);
  const auto field = [&](int32_t f) { return at + static_cast<size_t>(f); };
  PutI32(bytes, field(4), CISSlider::kLegacyType);
  Put(bytes, field(CISSlider::kLegacyXAt), &spec.xPercent);
  Put(bytes, field(CISSlider::kLegacyYAt), &spec.yPercent);
  PutI32(bytes, field(CISSlider::kLegacyWidthAt), spec.width);
  PutI32(bytes, field(CISSlider::kLegacyHeightAt), spec.height);
  PutI32(bytes, field(CISSlider::kLegacyOrientationAt), spec.orientation);
  PutI32(bytes, field(CISSlider::kLegacyIdAt), spec.id);
  for (int i = 0; i < 4; ++i)
    PutI32(bytes, field(CISSlider::kLegacyStateIconIdsAt + 4 * i), spec.stateIconIds[i]);
  PutI32(bytes, field(CISSlider::kLegacyThumbAt), spec.thumbOffset);
  PutI32(bytes, field(CISSlider::kLegacyTooltipAt), spec.tooltipOffset);

  const auto text = [&](int32_t lengthField, const std::u16string& s) {
    if (s.empty()) return;
    const size_t start = bytes.size();
    bytes.resize(start + s.size() * 2);
    std::memcpy(&bytes[start], s.data(), s.size() * 2);
    PutI32(bytes, field(lengthField), static_cast<int32_t>(s.size() * 2));
    PutI32(bytes, field(lengthField + 4), static_cast<int32_t>(start));
  };
  text(CISSlider::kLegacyNameAt, spec.name);
  text(CISSlider::kLegacyTooltipTextAt, spec.tooltipText);

  const auto count = static_cast<int32_t>(spec.children.size());
  const size_t directory = bytes.size();
  bytes.resize(directory + spec.children.size() * 8);
  for (size_t i = 0; i < spec.children.size(); ++i) {
    PutI32(bytes, directory + 4 * i, spec.children[i].first);
    PutI32(bytes, directory + 4 * (spec.children.size() + i), spec.children[i].second);
  }
  PutI32(bytes, field(CISSlider::kLegacyChildCountAt), count);
  PutI32(bytes, field(CISSlider::kLegacyDirectoryAt), count > 0 ? static_cast<int32_t>(directory) : 0);

  const auto appended = static_cast<int32_t>(bytes.size() - at);
  PutI32(bytes, field(0), spec.sizeWord < 0 ? appended : spec.sizeWord);
  PutI32(bytes, field(16), spec.siblingDistance < 0 ? appended : spec.siblingDistance);
  return static_cast<int32_t>(at);
}

}  // namespace kv
