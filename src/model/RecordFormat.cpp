#include "model/RecordFormat.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "model/CISFile.h"

namespace kv {
namespace rec {

bool ReadHeader(const RecordBuffer& buf, int64_t offset, Header& out) {
  if (!buf.Has(offset, kCommonHeaderSize) || !buf.EnterRecord()) return false;
  Header h;
  buf.ReadU32(offset + kMagicAt, h.magic);
  buf.ReadF32(offset + kVersionAt, h.version);
  buf.ReadI32(offset + kHeaderSizeAt, h.headerSize);
  buf.ReadI32(offset + kTypeAt, h.type);
  buf.ReadI32(offset + kKindAt, h.kind);
  buf.ReadI32(offset + kIdAt, h.id);
  buf.ReadI32(offset + kNameSizeAt, h.nameSize);
  buf.ReadI32(offset + kNameOffsetAt, h.nameOffset);
  buf.ReadI32(offset + kParamOffsetAt, h.paramOffset);
  buf.ReadI32(offset + kParamSizeAt, h.paramSize);
  buf.ReadI32(offset + kTotalSizeAt, h.totalSize);
  out = h;
  return true;
}

bool IsCurrent(const Header& h) {
  return h.magic == kMagic && h.version >= kVersion;  // NaN compares false
}

bool ReadCurrentHeader(const RecordBuffer& buf, int64_t offset, Header& out, int32_t type,
                       std::optional<int32_t> kind) {
  Header h;
  if (!ReadHeader(buf, offset, h) || !IsCurrent(h) || h.type != type) return false;
  if (kind && h.kind != *kind) return false;
  out = h;
  return true;
}

bool LoadString(const RecordBuffer& buf, int32_t size, int32_t offset, OwnedString& target) {
  target.Clear();
  if (size <= 0) return true;
  auto text = buf.ReadTerminatedString(offset);
  if (!text) return false;
  target.Set(std::move(*text));
  return true;
}

bool ReadLegacyString(const RecordBuffer& buf, int32_t n, int32_t offset,
                      std::optional<std::u16string>& out) {
  out.reset();
  if (n < 1 || !buf.valid()) return true;
  const int32_t units = n > 1 ? n / 2 : 1;
  auto text = buf.ReadUnits(offset, units);
  if (!text) return false;
  // A terminated string: zero units that pad a fixed-size field end it.
  if (const size_t end = text->find(u'\0'); end != std::u16string::npos) text->resize(end);
  out = std::move(text);
  return true;
}

bool DirectoryFits(const RecordBuffer& buf, int32_t directoryOffset, int32_t count) {
  if (count <= 0) return true;
  return buf.Has(directoryOffset, int64_t{count} * kDirectoryEntrySize);
}

DirectoryEntry ReadDirectoryEntry(const RecordBuffer& buf, int32_t directoryOffset, int32_t count,
                                  int32_t i) {
  DirectoryEntry e;
  const int64_t base = directoryOffset;
  const int64_t n = count;
  buf.ReadI32(base + (0 * n + i) * 4, e.type);
  buf.ReadI32(base + (1 * n + i) * 4, e.kind);
  buf.ReadI32(base + (2 * n + i) * 4, e.offset);
  buf.ReadI32(base + (3 * n + i) * 4, e.size);
  return e;
}

}  // namespace rec

ChildDirectory::ChildDirectory(int32_t cap)
    : capacity(cap > 0 ? cap : 0),
      types(static_cast<size_t>(capacity)),
      kinds(static_cast<size_t>(capacity)),
      offsets(static_cast<size_t>(capacity)),
      sizes(static_cast<size_t>(capacity)) {}

void ChildDirectory::Record(int32_t type, int32_t kind, int32_t offset, int32_t size) {
  if (index >= 0 && index < capacity) {
    types[static_cast<size_t>(index)] = type;
    kinds[static_cast<size_t>(index)] = kind;
    offsets[static_cast<size_t>(index)] = offset;
    sizes[static_cast<size_t>(index)] = size;
  }
  ++index;
}

void ChildDirectory::Write(CISFile* file, int32_t directoryOffset) const {
  if (!file || capacity == 0 || !file->Seek(directoryOffset, CISFile::kFromStart)) return;
  for (const auto* array : {&types, &kinds, &offsets, &sizes})
    file->Write(array->data(), 4, capacity);
}

RecordWriter::RecordWriter(CISFile* file, int32_t offset, int32_t headerSize, int32_t type,
                           int32_t kind, int32_t id)
    : file_(file),
      offset_(offset),
      type_(type),
      kind_(kind),
      header_(static_cast<size_t>(headerSize > rec::kCommonHeaderSize ? headerSize
                                                                      : rec::kCommonHeaderSize)),
      position_(offset + headerSize) {
  PutU32(rec::kMagicAt, rec::kMagic);
  PutF32(rec::kVersionAt, rec::kVersion);
  PutI32(rec::kHeaderSizeAt, headerSize);
  PutI32(rec::kTypeAt, type);
  PutI32(rec::kKindAt, kind);
  PutI32(rec::kIdAt, id);
}

bool RecordWriter::Begin() { return file_ && file_->Seek(offset_, CISFile::kFromStart); }

void RecordWriter::AddString(int32_t sizeField, int32_t offsetField, const OwnedString& s) {
  const int32_t size = s.SavedSize();
  PutI32(sizeField, size);
  PutI32(offsetField, position_);
  if (size > 0) AddBytes(s.Get(), size);
}

int32_t RecordWriter::AddBytes(const void* data, int32_t size) {
  assert(position_ == offset_ + static_cast<int32_t>(header_.size() + strings_.size()) &&
         "strings and blocks come before nested records");
  const int32_t at = position_;
  const auto* p = static_cast<const uint8_t*>(data);
  strings_.insert(strings_.end(), p, p + size);
  position_ += size;
  return at;
}

int32_t RecordWriter::SaveNested(int32_t offsetField, int32_t sizeField,
                                 const std::function<int32_t(int32_t)>& save) {
  const int32_t at = position_;
  int32_t size = 0;
  if (file_->Seek(at, CISFile::kFromStart)) size = save(at) - at;
  if (size < 0) size = 0;
  if (offsetField >= 0) PutI32(offsetField, at);
  if (sizeField >= 0) PutI32(sizeField, size);
  position_ += size;
  return size;
}

ChildDirectory& RecordWriter::BeginDirectory(int32_t count) {
  hasDirectory_ = true;
  directoryOffset_ = position_;
  directory_ = ChildDirectory(count);
  PutI32(rec::kChildCountAt, count);
  PutI32(rec::kDirectoryOffsetAt, count > 0 ? position_ : 0);
  position_ += rec::kDirectoryEntrySize * count;
  return directory_;
}

void RecordWriter::PutI32(int32_t field, int32_t v) {
  std::memcpy(&header_[static_cast<size_t>(field)], &v, 4);
}
void RecordWriter::PutU32(int32_t field, uint32_t v) {
  std::memcpy(&header_[static_cast<size_t>(field)], &v, 4);
}
void RecordWriter::PutF32(int32_t field, float v) {
  std::memcpy(&header_[static_cast<size_t>(field)], &v, 4);
}
void RecordWriter::PutU8(int32_t field, uint8_t v) { header_[static_cast<size_t>(field)] = v; }

int32_t RecordWriter::GetI32(int32_t field) const {
  int32_t v = 0;
  std::memcpy(&v, &header_[static_cast<size_t>(field)], 4);
  return v;
}

int32_t RecordWriter::Finish(ChildDirectory* callerDirectory, int32_t childBytesField) {
  const int32_t total = position_ - offset_;
  PutI32(rec::kTotalSizeAt, total);
  if (hasDirectory_) {
    if (childBytesField >= 0) PutI32(childBytesField, position_ - directoryOffset_);
    directory_.Write(file_, directoryOffset_);
  }
  if (file_->Seek(offset_, CISFile::kFromStart)) {
    file_->Write(header_.data(), 1, static_cast<int32_t>(header_.size()));
    if (!strings_.empty()) file_->Write(strings_.data(), 1, static_cast<int32_t>(strings_.size()));
  }
  if (callerDirectory) callerDirectory->Record(type_, kind_, offset_, total);
  return offset_ + total;
}

}  // namespace kv
