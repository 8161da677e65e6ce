#include "model/CISIOFile.h"

namespace kv {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > text.size()) {
        len = 1;
      } else {
        c = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
          const auto cont = static_cast<uint8_t>(text[i + k]);
          if ((cont & 0xC0) != 0x80) { c = 0xFFFD; len = 1; break; }
          c = (c << 6) | (cont & 0x3F);
        }
      }
    }
    i += len;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
  }
  return out;
}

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
  return static_cast<int32_t>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), Stream));
}

int32_t CISIOFile::Write(const void* data, int32_t size, int32_t count) {
  if (!Stream || !data || size <= 0 || count <= 0) return 0;
  return static_cast<int32_t>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), Stream));
}

bool CISIOFile::Seek(int32_t offset, int origin) {
  if (!Stream) return false;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return false;
  return std::fseek(Stream, offset, kWhence[origin]) == 0;
}

int32_t CISIOFile::Tell() { return Stream ? static_cast<int32_t>(std::ftell(Stream)) : 0; }

int32_t CISIOFile::GetSize() {
  if (!Stream) return -1;
  const long here = std::ftell(Stream);
  std::fseek(Stream, 0, SEEK_END);
  const long size = std::ftell(Stream);
  std::fseek(Stream, here, SEEK_SET);
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

bool CISIOFile::Flush() { return Stream && std::fflush(Stream) == 0; }
bool CISIOFile::IsEnd() { return !Stream || std::feof(Stream) != 0; }
int32_t CISIOFile::GetError() { return Stream ? std::ferror(Stream) : -1; }

bool CISIOFile::PutByte(int value) {
  if (!Stream) return false;
  return std::fputc(value & 0xFF, Stream) == (value & 0xFF);
}

int CISIOFile::GetByte() { return Stream ? std::fgetc(Stream) : -1; }

}  // namespace kv
