// CISFile: the byte stream that record saving writes through and that image
// decoders read from. Positions and sizes are 32-bit signed byte counts.
#pragma once

#include <cstdint>

namespace kv {

class CISFile {
 public:
  enum Origin : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

  virtual ~CISFile() = default;

  virtual bool Close() = 0;                                             // release buffer or file
  virtual int32_t Read(void* buffer, int32_t size, int32_t count) = 0;  // whole items read
  virtual int32_t Write(const void* data, int32_t size, int32_t count) = 0;  // items written
  virtual bool Seek(int32_t offset, int origin) = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t GetSize() = 0;
  virtual bool Flush() = 0;
  virtual bool IsEnd() = 0;
  virtual int32_t GetError() = 0;
  virtual bool PutByte(int value);  // writes the low 8 bits
  virtual int GetByte();            // next byte 0..255 (0 when nothing was read)

  // Write(data, 1, count); true when all count bytes were written. `written`
  // (when given) receives the byte count, 0 first.
  bool WriteBytes(const void* data, int32_t count, int32_t* written);
  bool ReadBytes(void* buffer, int32_t count, int32_t* read);
  int32_t SeekAndTell(int32_t offset, int origin);  // -1 when the seek fails
};

}  // namespace kv
