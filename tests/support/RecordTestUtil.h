// Helpers for record tests: save an object into bytes, and patch bytes.
#pragma once

#include <cstdint>
#include <cstring>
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
