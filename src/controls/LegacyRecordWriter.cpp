#include "controls/LegacyRecordWriter.h"

#include <cstring>

#include "controls/CISBackground.h"
#include "controls/CISContainer.h"
#include "imaging/CISImage.h"

namespace kv {

namespace {

// A percentage that `reader` turns back into `pixels` against `reference`.
template <typename Reader>
float PercentFor(int32_t pixels, int32_t reference, const Reader& reader) {
  if (reference == 0) return 0.0f;
  // Aim inside the pixel (truncation goes towards zero), then try nearby
  // aims if single precision lands on the wrong side.
  static const double kAims[] = {0.5, 0.25, 0.75, 0.1, 0.9, 0.0, 0.99};
  for (double aim : kAims) {
    const double target = pixels >= 0 ? pixels + aim : pixels - aim;
    const auto p = static_cast<float>(target * 100.0 / reference);
    if (reader(reference, p) == pixels) return p;
  }
  return static_cast<float>((pixels + 0.5) * 100.0 / reference);
}

}  // namespace

float LegacyPositionPercent(int32_t pixels, int32_t reference) {
  return PercentFor(pixels, reference, LegacyPercentOf);
}

float LegacySizePercent(int32_t pixels, int32_t reference) {
  return PercentFor(pixels, reference, LegacyScaledPercent);
}

LegacyBandDesc DescribeLegacyBand(int32_t role, const ComponentRect& design, int32_t referenceWidth,
                                  int32_t referenceHeight, int32_t rightMargin,
                                  int32_t bottomMargin) {
  LegacyBandDesc desc;
  desc.role = role;
  desc.left = LegacyPositionPercent(design.X, referenceWidth);
  desc.top = LegacyPositionPercent(design.Y, referenceHeight);
  if (role == kLegacyViewAreaRole) {
    desc.width = LegacySizePercent(rightMargin, referenceWidth);
    desc.height = LegacySizePercent(bottomMargin - 1, referenceHeight);
  } else {
    desc.width = LegacySizePercent(design.Width - 1, referenceWidth);
    desc.height = LegacySizePercent(design.Height - 1, referenceHeight);
  }
  return desc;
}

LegacyBackgroundDesc DescribeLegacyBackground(const CISBackground& background,
                                              int32_t referenceWidth, int32_t referenceHeight) {
  LegacyBackgroundDesc desc;
  desc.legacyType = legacy_background::kType;
  const ComponentRect& d = background.DesignPlacement();
  desc.x = LegacySizePercent(d.X, referenceWidth);
  desc.y = LegacySizePercent(d.Y, referenceHeight);
  desc.width = d.Width;
  desc.height = d.Height;
  desc.resizable = background.GetComponentType() == kComponentResizableBackground ? 1 : 0;
  desc.id = background.GetId();
  if (background.GetName()) desc.name = background.GetName();
  for (int32_t i = 0; i < background.GetBandCount(); ++i) {
    const CISPartition* band = background.GetBand(i);
    const char16_t* name = band->GetName();
    int32_t role = -1;
    for (int32_t r = 0; r < kLegacyBandRoleCount && name; ++r)
      if (std::u16string_view(name) == kLegacyBandRoles[r].name) role = r;
    if (role < 0) continue;
    LegacyBandDesc b =
        DescribeLegacyBand(role, band->DesignPlacement(), referenceWidth, referenceHeight,
                           band->Margins.Right, band->Margins.Bottom);
    b.tileMode = band->GetTileMode();
    b.spacing = band->GetSpacing();
    b.stripCount = band->GetStripCount();
    const bool vertical = band->GetStripCount() > 0 && band->GetStripAt(0)->GetOrientation() == 1;
    switch (band->GetArrangeMode()) {
      case kArrangeCentredRow:
        b.hasArrangement = 1;
        b.arrangement = 0;
        break;
      case kArrangeCentredColumn:
        b.hasArrangement = 1;
        b.arrangement = 1;
        break;
      case kArrangeCentredRowMiddle:
        b.hasArrangement = 1;
        b.arrangement = vertical ? 3 : 2;
        break;
      default:
        break;
    }
    desc.bands.push_back(b);
  }
  return desc;
}

int32_t LegacyRecordWriter::Reserve(size_t size) {
  const auto at = static_cast<int32_t>(bytes_.size());
  bytes_.resize(bytes_.size() + size);
  return at;
}

void LegacyRecordWriter::PutI32(int32_t at, int32_t v) { std::memcpy(bytes_.data() + at, &v, 4); }

void LegacyRecordWriter::PutF32(int32_t at, float v) { std::memcpy(bytes_.data() + at, &v, 4); }

void LegacyRecordWriter::PutString(int32_t record, int32_t field, std::u16string_view s) {
  if (s.empty()) {
    PutI32(record + field, 0);
    PutI32(record + field + 4, 0);
    return;
  }
  const int32_t at = Reserve(s.size() * 2);
  std::memcpy(bytes_.data() + at, s.data(), s.size() * 2);
  PutI32(record + field, static_cast<int32_t>(s.size() * 2));
  PutI32(record + field + 4, at);
}

void LegacyRecordWriter::PutDirectory(int32_t record,
                                      const std::vector<std::pair<int32_t, int32_t>>& children) {
  const auto n = static_cast<int32_t>(children.size());
  const int32_t at = Reserve(static_cast<size_t>(n) * 8);
  for (int32_t i = 0; i < n; ++i) {
    PutI32(at + 4 * i, children[static_cast<size_t>(i)].first);
    PutI32(at + 4 * (n + i), children[static_cast<size_t>(i)].second);
  }
  PutI32(record + CISContainer::kLegacyChildCountAt, n);
  PutI32(record + CISContainer::kLegacyDirectoryAt, at);
}

int32_t LegacyRecordWriter::Append(const uint8_t* data, size_t size) {
  const int32_t at = Reserve(size);
  if (size > 0) std::memcpy(bytes_.data() + at, data, size);
  return at;
}

int32_t LegacyRecordWriter::WriteBand(const LegacyBandDesc& band) {
  namespace f = legacy_band;
  const int32_t at = Reserve(f::kRecordEnd);
  PutI32(at + f::kTypeAt, f::kType);
  PutF32(at + f::kLeftAt, band.left);
  PutF32(at + f::kTopAt, band.top);
  PutF32(at + f::kWidthAt, band.width);
  PutF32(at + f::kHeightAt, band.height);
  PutI32(at + f::kRoleAt, band.role);
  PutI32(at + f::kTileModeAt, band.tileMode);
  PutI32(at + f::kHasArrangementAt, band.hasArrangement);
  PutI32(at + f::kArrangementAt, band.arrangement);
  PutI32(at + f::kStripCountAt, band.stripCount);
  PutI32(at + f::kSpacingAt, band.spacing);
  return at;
}

int32_t LegacyRecordWriter::WriteBackground(const LegacyBackgroundDesc& background,
                                            int32_t imageOffset) {
  namespace f = legacy_background;
  std::vector<std::pair<int32_t, int32_t>> bands;
  for (const LegacyBandDesc& b : background.bands)
    bands.push_back({legacy_band::kType, WriteBand(b)});
  const int32_t at = Reserve(f::kRecordEnd);
  PutI32(at + f::kTypeAt, background.legacyType);
  PutF32(at + f::kXAt, background.x);
  PutF32(at + f::kYAt, background.y);
  PutI32(at + f::kWidthAt, background.width);
  PutI32(at + f::kHeightAt, background.height);
  PutI32(at + f::kResizableAt, background.resizable);
  PutI32(at + f::kImageAt, imageOffset);
  PutI32(at + f::kIdAt, background.id);
  PutString(at, f::kNameAt, background.name);
  PutDirectory(at, bands);
  return at;
}

int32_t LegacyRecordWriter::WriteContainer(const std::vector<std::pair<int32_t, int32_t>>& children,
                                           size_t recordSize) {
  const int32_t at = Reserve(recordSize < CISContainer::kLegacyRecordEnd
                                 ? static_cast<size_t>(CISContainer::kLegacyRecordEnd)
                                 : recordSize);
  PutI32(at + 4, CISContainer::kLegacyType);
  PutDirectory(at, children);
  return at;
}

}  // namespace kv
