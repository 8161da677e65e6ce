// CISIOFile: a stream over a disk file (C stdio). Paths are UTF-16 and are
// converted to UTF-8 at this boundary.
#pragma once

#include <cstdio>
#include <string>

#include "model/CISFile.h"
#include "platform/sys/Utf.h"

namespace kv {

class CISIOFile : public CISFile {
 public:
  CISIOFile() = default;
  ~CISIOFile() override;
  CISIOFile(const CISIOFile&) = delete;
  CISIOFile& operator=(const CISIOFile&) = delete;

  bool Close() override;  // true when not open or not owned
  int32_t Read(void* buffer, int32_t size, int32_t count) override;
  int32_t Write(const void* data, int32_t size, int32_t count) override;
  bool Seek(int32_t offset, int origin) override;
  int32_t Tell() override;     // 0 when not open
  int32_t GetSize() override;  // -1 when not open; the position is kept
  bool Flush() override;
  bool IsEnd() override;
  int32_t GetError() override;
  bool PutByte(int value) override;
  int GetByte() override;

  // false when a stream is already open, path or mode is null, or opening fails.
  bool Open(const char16_t* path, const char16_t* mode);

 private:
  std::FILE* Stream = nullptr;
  bool OwnsStream = false;
};

}  // namespace kv
