// Builders for legacy-layout component records (no magic; fields at fixed
// offsets, absolute offsets, strings as byte length + offset without a
// terminator) and for small icon lists drawn on a device, used by the
// component and control tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "model/CISMemoryFile.h"

namespace kv::test {

// One buffer that legacy records are laid out in, front to back.
class LegacyBuffer {
 public:
  // Reserves `size` zeroed bytes; returns their offset.
  int32_t Reserve(size_t size) {
    const auto at = static_cast<int32_t>(bytes.size());
    bytes.resize(bytes.size() + size);
    return at;
  }
  void I32(int32_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void F32(int32_t at, float v) { std::memcpy(bytes.data() + at, &v, 4); }
  // Appends the units (no terminator) and stores (byte length, offset) at
  // `field` of the record at `record`.
  void String(int32_t record, int32_t field, std::u16string_view s) {
    const int32_t at = Reserve(s.size() * 2);
    std::memcpy(bytes.data() + at, s.data(), s.size() * 2);
    I32(record + field, static_cast<int32_t>(s.size() * 2));
    I32(record + field + 4, at);
  }
  // A legacy directory: types, then offsets; stored at +8/+12 of `record`.
  void Directory(int32_t record, const std::vector<std::pair<int32_t, int32_t>>& children) {
    const auto n = static_cast<int32_t>(children.size());
    const int32_t at = Reserve(static_cast<size_t>(n) * 8);
    for (int32_t i = 0; i < n; ++i) {
      I32(at + 4 * i, children[static_cast<size_t>(i)].first);
      I32(at + 4 * (n + i), children[static_cast<size_t>(i)].second);
    }
    I32(record + 8, n);
    I32(record + 12, at);
  }
  // Appends a whole record of another layout (e.g. a current image record).
  int32_t Append(const std::vector<uint8_t>& record) {
    const int32_t at = Reserve(record.size());
    std::memcpy(bytes.data() + at, record.data(), record.size());
    return at;
  }

  std::vector<uint8_t> bytes;
};

// A legacy state (type 1).
inline int32_t LegacyState(LegacyBuffer& b, int32_t kind, int32_t iconId, std::u16string_view tip) {
  const int32_t at = b.Reserve(36);
  b.I32(at + 4, 1);
  b.I32(at + 20, kind);
  b.I32(at + 24, iconId);
  if (!tip.empty()) b.String(at, 28, tip);
  return at;
}

struct LegacyCommandDesc {
  std::u16string word;
  int32_t id = 0;
  float x = 0, y = 0, width = 100, height = 100;  // percent of the parent
  int32_t hasAction = 0;
  int32_t actionType = 0;
  int32_t urlTarget = 0;
  std::u16string url, emailAddress, emailRecipient, emailAttachment, appPath, appParameters,
      documentPath;
  std::vector<std::pair<int32_t, int32_t>> states;  // (kind, icon id)
};

// A legacy command (type 2) with its states.
inline int32_t LegacyCommand(LegacyBuffer& b, const LegacyCommandDesc& s) {
  const int32_t at = b.Reserve(156);
  b.I32(at + 4, 2);
  b.I32(at + 20, s.id);
  b.I32(at + 28, s.urlTarget);
  b.F32(at + 32, s.x);
  b.F32(at + 36, s.y);
  b.F32(at + 40, s.width);
  b.F32(at + 44, s.height);
  b.String(at, 48, s.word);
  if (!s.url.empty()) b.String(at, 56, s.url);
  b.I32(at + 68, s.hasAction);
  b.I32(at + 76, s.actionType);
  const std::pair<int32_t, const std::u16string*> strings[] = {
      {92, &s.emailAddress}, {100, &s.emailRecipient}, {108, &s.emailAttachment},
      {124, &s.appPath},     {140, &s.appParameters},  {148, &s.documentPath}};
  for (const auto& [field, text] : strings)
    if (!text->empty()) b.String(at, field, *text);
  std::vector<std::pair<int32_t, int32_t>> children;
  for (const auto& [kind, icon] : s.states)
    children.push_back({1, LegacyState(b, kind, icon, u"")});
  b.Directory(at, children);
  return at;
}

// Icons whose pictures are w x h solid squares of the given colours
// (0xAARRGGBB), with ids 0, 1, 2, ... (needs a device).
inline std::unique_ptr<CISIconList> SolidIcons(GraphicsDevice* device,
                                               const std::vector<uint32_t>& colours, int32_t w = 4,
                                               int32_t h = 4) {
  auto list = std::make_unique<CISIconList>();
  for (uint32_t c : colours) {
    CISImage image(device, w, h);
    image.Fill(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
               static_cast<uint8_t>(c >> 24));
    list->AddImage(&image, nullptr);
  }
  return list;
}

// Saves a current-layout record (e.g. an image, PNG inside: context
// CISImage::FormatContext(2)) at the end of the buffer, its absolute
// offsets matching that place; returns its offset, -1 when nothing was saved.
template <typename Object>
int32_t AppendSaved(LegacyBuffer& b, const Object& object, void* context) {
  const auto at = static_cast<int32_t>(b.bytes.size());
  CISMemoryFile file;
  const int32_t end = object.Save(&file, at, context, nullptr);
  if (end <= at) return -1;
  b.bytes.insert(b.bytes.end(), file.GetBuffer() + at, file.GetBuffer() + end);
  return at;
}

}  // namespace kv::test
