/*
 * Serves the CISFile operations from one memory block with a current position. Attach decides who
 * owns the block: a borrowed one keeps its size and is not freed here, while an owned one comes
 * from calloc, grows through realloc in Write and is released with free. Position may lie outside
 * the block after a seek, so each access checks it first. Once an owned block is closed, Buffer is
 * null and the operations refuse until Attach supplies another.
 */
#include "model/CISMemoryFile.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kv {

// Attach may free an old buffer, so it relies on the member initialisers having set OwnsBuffer to
// false.
CISMemoryFile::CISMemoryFile() { Attach(nullptr, 0); }

CISMemoryFile::CISMemoryFile(uint8_t* buffer, int32_t size) { Attach(buffer, size); }

CISMemoryFile::~CISMemoryFile() { FreeIfOwned(); }

void CISMemoryFile::FreeIfOwned() {
  if (OwnsBuffer) std::free(Buffer);
  Buffer = nullptr;
  OwnsBuffer = false;
}

bool CISMemoryFile::Attach(uint8_t* buffer, int32_t size) {
  if (buffer) {
    // The file's own buffer cannot be lent to it: freeing the old buffer
    // first would leave the file reading freed memory.
    if (buffer == Buffer && OwnsBuffer) return false;
    FreeIfOwned();
    Buffer = buffer;
    Capacity = size;
    Position = 0;
    OwnsBuffer = false;
    // A size of 0 returns false, yet the buffer is attached by then and the former one released.
    return size != 0;
  }
  // Allocated before the old buffer is released, so a failed allocation leaves the file as it was.
  auto* fresh = static_cast<uint8_t*>(std::calloc(kGrowStep, 1));
  if (!fresh) return false;
  FreeIfOwned();
  Buffer = fresh;
  Position = 0;
  Capacity = kGrowStep;
  OwnsBuffer = true;
  return true;
}

bool CISMemoryFile::Close() {
  if (OwnsBuffer) {
    std::free(Buffer);
    Buffer = nullptr;
    Capacity = 0;
    OwnsBuffer = false;
  }
  return true;
}

int32_t CISMemoryFile::Read(void* buffer, int32_t size, int32_t count) {
  if (!Buffer || !buffer || size <= 0 || count <= 0 || Position < 0 || Position >= Capacity)
    return 0;
  const int64_t wanted = int64_t{size} * count;
  // Cut to what remains, which may split an item: with 10 bytes left, 3 items of 4 want 12, so 10
  // are copied, the position moves by 10 and 2 whole items are returned.
  const int64_t n = wanted < Capacity - Position ? wanted : Capacity - Position;
  std::memcpy(buffer, Buffer + Position, static_cast<size_t>(n));
  Position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n / size);
}

int32_t CISMemoryFile::Write(const void* data, int32_t size, int32_t count) {
  if (!Buffer || !data || size <= 0 || count <= 0 || Position < 0) return 0;
  const int64_t n = int64_t{size} * count;
  // Computed in 64 bits, so the limit check below sees the true end instead of an overflowed one.
  const int64_t end = int64_t{Position} + n;
  if (end > INT32_MAX) return 0;
  if (end > Capacity) {
    if (!OwnsBuffer) return 0;
    // Grows in whole steps until the write fits: at position 1,048,570 of 1,048,576, writing 10
    // bytes ends at 1,048,580 and gives a capacity of 2,097,152.
    int64_t grown = Capacity;
    while (grown < end) grown += kGrowStep;
    if (grown > INT32_MAX) return 0;
    auto* bigger = static_cast<uint8_t*>(std::realloc(Buffer, static_cast<size_t>(grown)));
    if (!bigger) return 0;  // the old buffer stays
    // realloc leaves the added part undefined; zeroing it makes a gap skipped by a seek read as
    // zeros.
    std::memset(bigger + Capacity, 0, static_cast<size_t>(grown - Capacity));
    Buffer = bigger;
    Capacity = static_cast<int32_t>(grown);
  }
  std::memcpy(Buffer + Position, data, static_cast<size_t>(n));
  Position = static_cast<int32_t>(end);
  return count;
}

bool CISMemoryFile::Seek(int32_t offset, int origin) {
  if (!Buffer) return false;
  int64_t base = 0;
  switch (origin) {
    case kFromStart:
      base = 0;
      break;
    case kFromCurrent:
      base = Position;
      break;
    case kFromEnd:
      // The end is the capacity, not the last byte written: after 100 bytes in a new owned file,
      // offset 0 from here lands at 1,048,576.
      base = Capacity;
      break;
    default:
      return false;
  }
  const int64_t target = base + offset;
  if (target < INT32_MIN || target > INT32_MAX) return false;
  Position = static_cast<int32_t>(target);
  return true;
}

int32_t CISMemoryFile::Tell() { return Buffer ? Position : -1; }
int32_t CISMemoryFile::GetSize() { return Buffer ? Capacity : -1; }
bool CISMemoryFile::Flush() { return Buffer != nullptr; }
bool CISMemoryFile::IsEnd() { return !Buffer || Position >= Capacity; }

int32_t CISMemoryFile::GetError() {
  if (!Buffer) return -1;
  // Standing exactly at the end is not an error; only a position beyond it gives 1.
  return Position > Capacity ? 1 : 0;
}

bool CISMemoryFile::PutByte(int value) {
  if (!Buffer || Position < 0 || int64_t{Position} + 1 > Capacity) return false;
  Buffer[Position++] = static_cast<uint8_t>(value & 0xFF);
  return true;
}

int CISMemoryFile::GetByte() {
  if (IsEnd() || Position < 0) return -1;
  return Buffer[Position++];
}

}  // namespace kv
