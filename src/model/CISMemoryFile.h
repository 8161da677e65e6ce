// CISMemoryFile: a stream over a memory buffer that it owns (and grows in
// 1 MiB steps) or borrows (fixed size). The stream's end is always Capacity:
// a new owned file reads as 1 MiB of unspecified bytes, and writing does not
// record a separate length.
//
// A position before the start (after a negative seek) is kept as it is;
// Read and Write at such a position do nothing and return 0.
#pragma once

#include "model/CISFile.h"

namespace kv {

class CISMemoryFile : public CISFile {
 public:
  static constexpr int32_t kGrowStep = 0x100000;  // 1 MiB

  CISMemoryFile();  // owned, growable 1 MiB buffer
  // Borrows `buffer` (size bytes, no growth) from the start, without making
  // a buffer of its own first: reading bytes in place costs no allocation.
  CISMemoryFile(uint8_t* buffer, int32_t size);
  ~CISMemoryFile() override;
  CISMemoryFile(const CISMemoryFile&) = delete;
  CISMemoryFile& operator=(const CISMemoryFile&) = delete;

  bool Close() override;
  int32_t Read(void* buffer, int32_t size, int32_t count) override;
  int32_t Write(const void* data, int32_t size, int32_t count) override;
  bool Seek(int32_t offset, int origin) override;
  int32_t Tell() override;
  int32_t GetSize() override;
  bool Flush() override;
  bool IsEnd() override;
  int32_t GetError() override;
  bool PutByte(int value) override;
  int GetByte() override;

  // With a buffer: borrow it (size bytes, no growth); true when size != 0.
  // With null: allocate a new owned 1 MiB buffer.
  bool Attach(uint8_t* buffer, int32_t size);
  uint8_t* GetBuffer() { return Buffer; }

 private:
  void FreeIfOwned();

  uint8_t* Buffer = nullptr;
  int32_t Capacity = 0;
  int32_t Position = 0;
  bool OwnsBuffer = false;
};

}  // namespace kv
