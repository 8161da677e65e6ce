// Helpers for record tests: save an object into bytes, and patch bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "model/CISMemoryFile.h"
#include "model/RecordBuffer.h"

namespace kv::test {

// Saves through `save(file, offset)` into a fresh memory file and returns the
// bytes written (offset + returned end).
template <typename SaveFn>
std::vector<uint8_t> SaveBytes(SaveFn save, int32_t offset = 0) {
  CISMemoryFile file;
  const int32_t end = save(file, offset);
  std::vector<uint8_t> out;
  if (end > 0) out.assign(file.GetBuffer(), file.GetBuffer() + end);
  return out;
}

inline int32_t GetI32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A 32-bit field of a record, by its offset written out as a number, and the
// value it should hold.
struct I32At {
  int32_t at;
  int32_t value;
};

// The fields of `b` that do not hold their value, a line each ("+60: 3, not
// 2"); empty when every one does.
inline std::string MisplacedI32s(const std::vector<uint8_t>& b, std::span<const I32At> fields) {
  std::string misplaced;
  for (const I32At& f : fields) {
    if (f.at < 0 || static_cast<size_t>(f.at) + 4 > b.size()) {
      misplaced += "+" + std::to_string(f.at) + ": past the end\n";
      continue;
    }
    const int32_t held = GetI32(b, static_cast<size_t>(f.at));
    if (held != f.value)
      misplaced += "+" + std::to_string(f.at) + ": " + std::to_string(held) + ", not " +
                   std::to_string(f.value) + "\n";
  }
  return misplaced;
}

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

inline void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
  if (b.size() < at + 4) b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

inline void PutU16String(std::vector<uint8_t>& b, size_t at, std::u16string_view s,
                         bool terminate = true) {
  const size_t bytes = (s.size() + (terminate ? 1 : 0)) * 2;
  if (b.size() < at + bytes) b.resize(at + bytes);
  std::memcpy(b.data() + at, s.data(), s.size() * 2);
  if (terminate) std::memset(b.data() + at + s.size() * 2, 0, 2);
}

inline RecordBuffer View(const std::vector<uint8_t>& b) { return RecordBuffer(b.data(), b.size()); }

}  // namespace kv::test
