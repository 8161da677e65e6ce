/*
 * Builds byte helpers on the virtual Read, Write, Seek and Tell that subclasses supply; an item
 * size of 1 makes the returned item count a byte count.
 */
#include "model/CISFile.h"

namespace kv {

bool CISFile::PutByte(int value) {
  const uint8_t b = static_cast<uint8_t>(value & 0xFF);
  return Write(&b, 1, 1) == 1;
}

int CISFile::GetByte() {
  uint8_t b = 0;
  Read(&b, 1, 1);
  return b;
}

bool CISFile::WriteBytes(const void* data, int32_t count, int32_t* written) {
  if (written) *written = 0;
  const int32_t n = Write(data, 1, count);
  if (written) *written = n;
  return n == count;
}

bool CISFile::ReadBytes(void* buffer, int32_t count, int32_t* read) {
  if (read) *read = 0;
  const int32_t n = Read(buffer, 1, count);
  // A short read still reports its count: 6 of 10 bytes gives 6 here and a false result.
  if (read) *read = n;
  return n == count;
}

int32_t CISFile::SeekAndTell(int32_t offset, int origin) {
  if (!Seek(offset, origin)) return -1;
  return Tell();
}

}  // namespace kv
