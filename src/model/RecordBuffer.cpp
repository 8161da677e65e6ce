#include "model/RecordBuffer.h"

namespace kv {

std::optional<std::u16string> RecordBuffer::ReadTerminatedString(int64_t offset) const {
  if (!Has(offset, 2)) return std::nullopt;
  std::u16string out;
  for (int64_t pos = offset; Has(pos, 2); pos += 2) {
    uint16_t unit = 0;
    std::memcpy(&unit, data_ + pos, 2);
    if (unit == 0) return out;
    out.push_back(static_cast<char16_t>(unit));
  }
  return std::nullopt;  // no terminator before the end of the buffer
}

std::optional<std::u16string> RecordBuffer::ReadUnits(int64_t offset, int64_t units) const {
  if (units < 0 || units > INT64_MAX / 2 || !Has(offset, units * 2)) return std::nullopt;
  std::u16string out(static_cast<size_t>(units), u'\0');
  std::memcpy(out.data(), data_ + offset, static_cast<size_t>(units) * 2);
  return out;
}

}  // namespace kv
