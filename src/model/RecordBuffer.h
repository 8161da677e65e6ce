// RecordBuffer: a bounds-checked, read-only view of a package buffer.
//
// Every record loader receives one. Offsets stored in records are absolute
// (they count from the first byte of the whole buffer) and come from untrusted
// input, so every read names its offset and width and fails, rather than
// reading outside the buffer, when `offset + width` passes the end.
//
// Two guards keep hostile trees finite:
//  - depth: a nested load is given `buffer.Nested()`; past kMaxDepth levels
//    every header read fails, so a record that lists itself as its own child
//    stops recursing;
//  - budget: all views derived from one top-level view share a count of
//    record headers that may still be read. A well-formed tree has at most one
//    header per 44 bytes; the budget (one per 16 bytes, plus 256) allows more
//    than that, but it stops a directory whose entries all point back at their
//    parent from multiplying the work at every level.
//
//   kv::RecordBuffer buf(bytes.data(), bytes.size());
//   int32_t type = 0;
//   if (!buf.ReadI32(offset + 12, type)) return false;   // past the end
//   child->Load(buf.Nested(), childOffset, device);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace kv {

class RecordBuffer {
 public:
  static constexpr int kMaxDepth = 64;

  RecordBuffer() = default;
  RecordBuffer(const uint8_t* data, size_t size)
      : data_(data),
        size_(data ? size : 0),
        budget_(std::make_shared<int64_t>(static_cast<int64_t>(size_ / 16) + 256)) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool valid() const { return data_ != nullptr; }
  int depth() const { return depth_; }

  // The view to hand to a nested record's Load.
  RecordBuffer Nested() const {
    RecordBuffer child = *this;
    child.depth_ = depth_ + 1;
    return child;
  }

  // Spends one unit of the shared header budget; false once the tree is
  // deeper than kMaxDepth or the budget is gone. Header readers call it.
  bool EnterRecord() const {
    if (!data_ || depth_ > kMaxDepth || !budget_ || *budget_ <= 0) return false;
    --*budget_;
    return true;
  }

  // True when [offset, offset + width) lies inside the buffer.
  bool Has(int64_t offset, int64_t width) const {
    if (!data_ || offset < 0 || width < 0) return false;
    const auto size = static_cast<int64_t>(size_);
    return offset <= size && width <= size - offset;
  }

  // Pointer to `width` readable bytes at offset, or null.
  const uint8_t* At(int64_t offset, int64_t width) const {
    return Has(offset, width) ? data_ + offset : nullptr;
  }

  bool ReadI32(int64_t offset, int32_t& out) const { return ReadRaw(offset, out); }
  bool ReadU32(int64_t offset, uint32_t& out) const { return ReadRaw(offset, out); }
  bool ReadF32(int64_t offset, float& out) const { return ReadRaw(offset, out); }
  bool ReadU16(int64_t offset, uint16_t& out) const { return ReadRaw(offset, out); }
  bool ReadU8(int64_t offset, uint8_t& out) const { return ReadRaw(offset, out); }

  // Convenience forms for fields already known to be in range; 0 otherwise.
  int32_t I32(int64_t offset) const {
    int32_t v = 0;
    ReadI32(offset, v);
    return v;
  }
  uint32_t U32(int64_t offset) const {
    uint32_t v = 0;
    ReadU32(offset, v);
    return v;
  }
  float F32(int64_t offset) const {
    float v = 0;
    ReadF32(offset, v);
    return v;
  }

  // A UTF-16LE string that runs from offset to its 16-bit terminator. A string
  // whose terminator is not inside the buffer is refused (nullopt), as is an
  // offset outside the buffer.
  std::optional<std::u16string> ReadTerminatedString(int64_t offset) const;

  // `units` 16-bit units copied from offset (no terminator expected); nullopt
  // when they do not all lie inside the buffer.
  std::optional<std::u16string> ReadUnits(int64_t offset, int64_t units) const;

 private:
  template <typename T>
  bool ReadRaw(int64_t offset, T& out) const {
    const uint8_t* p = At(offset, sizeof(T));
    if (!p) return false;
    std::memcpy(&out, p, sizeof(T));  // little-endian host, unaligned-safe
    return true;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int depth_ = 0;
  std::shared_ptr<int64_t> budget_;
};

}  // namespace kv
