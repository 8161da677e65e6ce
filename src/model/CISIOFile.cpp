/*
 * Maps the CISFile operations onto one C stdio stream. Open must succeed before the others do any
 * work; without a stream they return a fixed failure or neutral value. Close clears the pointer,
 * after which Open can be used again, and the destructor closes whatever is still open.
 */
#include "model/CISIOFile.h"

namespace kv {

CISIOFile::~CISIOFile() {
  if (Stream && OwnsStream) std::fclose(Stream);
}

bool CISIOFile::Open(const char16_t* path, const char16_t* mode) {
  if (Stream || !path || !mode) return false;
  const std::string p = Utf16ToUtf8(path);
  const std::string m = Utf16ToUtf8(mode);
  Stream = std::fopen(p.c_str(), m.c_str());
  if (!Stream) return false;
  OwnsStream = true;
  return true;
}

bool CISIOFile::Close() {
  if (!Stream || !OwnsStream) return true;
  const bool ok = std::fclose(Stream) == 0;
  Stream = nullptr;
  return ok;
}

int32_t CISIOFile::Read(void* buffer, int32_t size, int32_t count) {
  if (!Stream || !buffer || size <= 0 || count <= 0) return 0;
  return static_cast<int32_t>(
      std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), Stream));
}

int32_t CISIOFile::Write(const void* data, int32_t size, int32_t count) {
  if (!Stream || !data || size <= 0 || count <= 0) return 0;
  return static_cast<int32_t>(
      std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), Stream));
}

bool CISIOFile::Seek(int32_t offset, int origin) {
  if (!Stream) return false;
  // Indexed by the Origin values 0, 1 and 2, so this order must match that enum.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return false;
  return std::fseek(Stream, offset, kWhence[origin]) == 0;
}

int32_t CISIOFile::Tell() { return Stream ? static_cast<int32_t>(std::ftell(Stream)) : 0; }

int32_t CISIOFile::GetSize() {
  if (!Stream) return -1;
  // The size is found by moving to the end, so the position is saved here and restored afterwards.
  // A successful fseek also clears the end-of-file flag that IsEnd reports.
  const long here = std::ftell(Stream);
  std::fseek(Stream, 0, SEEK_END);
  const long size = std::ftell(Stream);
  std::fseek(Stream, here, SEEK_SET);
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

bool CISIOFile::Flush() { return Stream && std::fflush(Stream) == 0; }
// feof turns true only after a read has tried to pass the end: reading exactly 10 bytes of a
// 10-byte file leaves it false.
bool CISIOFile::IsEnd() { return !Stream || std::feof(Stream) != 0; }
int32_t CISIOFile::GetError() { return Stream ? std::ferror(Stream) : -1; }

bool CISIOFile::PutByte(int value) {
  if (!Stream) return false;
  return std::fputc(value & 0xFF, Stream) == (value & 0xFF);
}

int CISIOFile::GetByte() { return Stream ? std::fgetc(Stream) : -1; }

}  // namespace kv
