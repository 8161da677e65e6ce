// LegacyRecordWriter: lays out legacy-layout records (no magic; fields at
// fixed offsets; absolute offsets; strings as byte length + offset without
// a terminator) in one growing buffer, front to back. It writes exactly what
// the legacy readers read: the background record (types 26/27) with its
// band directory and band records (type 25), and the legacy container
// (type 31) whose directory lists a skin's children. Field offsets come from
// the readers' tables (controls/CISBackground.h, CISContainer.h).
//
//   LegacyRecordWriter w;
//   const int32_t root = w.WriteContainer({}, 236);          // filled in later
//   const int32_t image = w.AppendSaved(frameImage, CISImage::FormatContext(2));
//   LegacyBackgroundDesc desc = DescribeLegacyBackground(background, 680, 520);
//   const int32_t bg = w.WriteBackground(desc, image);
//   w.PutI32(root + 68, bg);
//   RecordBuffer buffer(w.Bytes().data(), w.Bytes().size());
//
// Percentages: the readers truncate single-precision products, so a pixel
// value does not survive a naive percentage; LegacyPositionPercent and
// LegacySizePercent give a percentage that reads back as exactly the
// pixels given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "components/CISComponent.h"
#include "model/CISMemoryFile.h"

namespace kv {

class CISBackground;

// One legacy band record (type 25).
struct LegacyBandDesc {
  int32_t role = 0;         // 0..8 (kLegacyBandRoles)
  float left = 0, top = 0;  // percent of the reference width / height
  // Percent of the reference size; the reader takes trunc(...) + 1 as the
  // width and trunc(...) + 1 as the height. For the view area (role 8):
  // the right and bottom margins.
  float width = 0, height = 0;
  int32_t tileMode = 0;
  int32_t hasArrangement = 0;  // 1: `arrangement` is read
  int32_t arrangement = 0;     // 0..3
  int32_t stripCount = 0;
  int32_t spacing = 0;
};

// One legacy background record (type 26 or 27) and its bands.
struct LegacyBackgroundDesc {
  int32_t legacyType = 27;
  float x = 0, y = 0;  // percent of the reference size
  int32_t width = 0, height = 0;
  int32_t resizable = 1;  // +36
  int32_t id = 0;
  std::u16string name;
  std::vector<LegacyBandDesc> bands;
};

// A percentage p for which the position reader (trunc(p / 100 x reference))
// and the size reader (trunc(reference x p / 100)) give back `pixels`
// exactly; 0 when reference is 0.
float LegacyPositionPercent(int32_t pixels, int32_t reference);
float LegacySizePercent(int32_t pixels, int32_t reference);

// The band record that the legacy reader turns into a band of `role` with
// this design rectangle (width and height are the band's, i.e. the reader's
// w + 1 and h). For the view area the margins are stored instead of the
// size: rightMargin and bottomMargin.
LegacyBandDesc DescribeLegacyBand(int32_t role, const ComponentRect& design, int32_t referenceWidth,
                                  int32_t referenceHeight, int32_t rightMargin = 0,
                                  int32_t bottomMargin = 0);

// The legacy description of a background's bands that have a legacy role
// (found by name), with their tile mode, spacing, arrangement and strips.
LegacyBackgroundDesc DescribeLegacyBackground(const CISBackground& background,
                                              int32_t referenceWidth, int32_t referenceHeight);

class LegacyRecordWriter {
 public:
  // Reserves `size` zeroed bytes at the end; returns their offset.
  int32_t Reserve(size_t size);
  void PutI32(int32_t at, int32_t v);
  void PutF32(int32_t at, float v);
  // Appends the units (no terminator) and stores (byte length, offset) at
  // `field` of the record at `record`; an empty string stores (0, 0).
  void PutString(int32_t record, int32_t field, std::u16string_view s);
  // A legacy directory (types, then offsets) appended and stored at
  // +8/+12 of `record`: count and offset.
  void PutDirectory(int32_t record, const std::vector<std::pair<int32_t, int32_t>>& children);
  int32_t Append(const uint8_t* data, size_t size);
  // Saves a current-layout record (an image: context CISImage::FormatContext)
  // at the end, its absolute offsets matching that place; -1 when nothing
  // was saved.
  template <typename Object>
  int32_t AppendSaved(const Object& object, void* context) {
    const auto at = static_cast<int32_t>(bytes_.size());
    CISMemoryFile file;
    const int32_t end = object.Save(&file, at, context, nullptr);
    if (end <= at) return -1;
    return Append(file.GetBuffer() + at, static_cast<size_t>(end - at));
  }

  int32_t WriteBand(const LegacyBandDesc& band);
  // The band records, then the background record (+108 = imageOffset) and
  // its directory; returns the background record's offset.
  int32_t WriteBackground(const LegacyBackgroundDesc& background, int32_t imageOffset);
  // A legacy container (type 31) of `recordSize` bytes (at least 16) whose
  // directory lists the children (legacy type, offset); returns its offset.
  int32_t WriteContainer(const std::vector<std::pair<int32_t, int32_t>>& children,
                         size_t recordSize = 16);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace kv
