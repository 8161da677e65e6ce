// The record format shared by every persistent class: the common header of the
// current layout, the list block and its four-array child directory, strings,
// legacy strings, and the writer that lays a record out for saving.
//
// Saving a record (every persistent class):
//   RecordWriter w(file, offset, kHeaderSize, type, kind, id);
//   if (!w.Begin()) return offset;                 // null file or seek failed
//   w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);  // strings first
//   w.SaveNested(rec::kParamOffsetAt, rec::kParamSizeAt,      // then nested records
//                [&](int32_t pos) { return list->Save(file, pos, context, nullptr); });
//   return w.Finish(directory);                    // header + strings written
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/OwnedString.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISFile;

namespace rec {

constexpr uint32_t kMagic = 0xEF77537A;
constexpr float kVersion = 3.0f;
constexpr int32_t kCommonHeaderSize = 44;

// Field offsets of the common header and the list block.
enum Field : int32_t {
  kMagicAt = 0,
  kVersionAt = 4,
  kHeaderSizeAt = 8,
  kTypeAt = 12,
  kKindAt = 16,
  kIdAt = 20,
  kNameSizeAt = 24,
  kNameOffsetAt = 28,
  kParamOffsetAt = 32,
  kParamSizeAt = 36,
  kTotalSizeAt = 40,
  kChildCountAt = 44,
  kDirectoryOffsetAt = 48,
  kChildBytesAt = 52,
};

// One child's entry in a directory: a word in each of the four arrays.
constexpr int32_t kDirectoryEntrySize = 16;

// Record types written by the program.
enum Type : int32_t {
  kComponent = 1,
  kImage = 2,
  kIcon = 3,
  kIconList = 4,
  kParameter = 5,
  kParameterList = 6,
  kPartitionList = 7,
  kState = 9,
  kComponentList = 10,
  kTextLineList = 11,
  kDataSource = 13,
  kSceneList = 15,
};

struct Header {
  uint32_t magic = 0;
  float version = 0;
  int32_t headerSize = 0;
  int32_t type = 0;
  int32_t kind = 0;
  int32_t id = -1;
  int32_t nameSize = 0;
  int32_t nameOffset = 0;
  int32_t paramOffset = 0;
  int32_t paramSize = 0;
  int32_t totalSize = 0;
};

// Reads the 44-byte common header at offset; false when it does not fit in
// the buffer or the tree is too deep / too large (RecordBuffer's guards).
bool ReadHeader(const RecordBuffer& buf, int64_t offset, Header& out);

// Magic equal and version >= 3.0 compared as a float (NaN fails).
bool IsCurrent(const Header& h);

// ReadHeader + IsCurrent + the type check (and the kind check when given).
bool ReadCurrentHeader(const RecordBuffer& buf, int64_t offset, Header& out, int32_t type,
                       std::optional<int32_t> kind = std::nullopt);

// A current-layout string field: clears target, then, when size > 0, sets it
// from the terminated string at offset. False when that string is refused
// (it starts outside the buffer or has no terminator before its end).
bool LoadString(const RecordBuffer& buf, int32_t size, int32_t offset, OwnedString& target);

// A legacy string: byte length n and absolute offset, no terminator stored.
// n < 1 gives no string (true, nullopt); n == 1 gives one unit; else n / 2
// units. False when the units reach past the end of the buffer.
bool ReadLegacyString(const RecordBuffer& buf, int32_t n, int32_t offset,
                      std::optional<std::u16string>& out);

// Reads entry i of a four-array child directory of `count` entries.
struct DirectoryEntry {
  int32_t type = 0;
  int32_t kind = 0;
  int32_t offset = 0;
  int32_t size = 0;
};
// False when the directory (16 x count bytes) does not lie inside the buffer.
bool DirectoryFits(const RecordBuffer& buf, int32_t directoryOffset, int32_t count);
DirectoryEntry ReadDirectoryEntry(const RecordBuffer& buf, int32_t directoryOffset, int32_t count,
                                  int32_t i);

}  // namespace rec

// The caller's child directory during a save: a running counter and four
// arrays of `capacity` entries. Every record saved into it bumps the counter;
// only the first `capacity` are written into the arrays, so capacity 0 counts.
struct ChildDirectory {
  explicit ChildDirectory(int32_t capacity = 0);
  void Record(int32_t type, int32_t kind, int32_t offset, int32_t size);
  // Seeks to directoryOffset and writes types, kinds, offsets, sizes.
  void Write(CISFile* file, int32_t directoryOffset) const;

  int32_t index = 0;
  int32_t capacity = 0;
  std::vector<int32_t> types, kinds, offsets, sizes;
};

// Lays out one current-layout record for saving.
class RecordWriter {
 public:
  RecordWriter(CISFile* file, int32_t offset, int32_t headerSize, int32_t type, int32_t kind,
               int32_t id);

  // Null file or failed seek: false, and the save returns `offset`.
  bool Begin();

  // Strings and byte blocks must be added before any nested record.
  // Appends a string (with terminator) at the running position and stores its
  // size and offset in the header fields given; an unset string stores 0, and
  // its offset field still names where it would have started.
  void AddString(int32_t sizeField, int32_t offsetField, const OwnedString& s);

  // Appends raw bytes (a data block); returns where they start.
  int32_t AddBytes(const void* data, int32_t size);

  // Saves a nested record at the running position through `save(position)`,
  // which returns the end offset; adds its size. Stores position and size in
  // the given header fields (-1 for none). Returns the nested record's size.
  int32_t SaveNested(int32_t offsetField, int32_t sizeField,
                     const std::function<int32_t(int32_t position)>& save);

  // Reserves the child directory for `count` children at the running position
  // and stores count and offset at +44/+48. Save the children through
  // `directory()` afterwards, each at Position(), then Advance by their size.
  ChildDirectory& BeginDirectory(int32_t count);
  ChildDirectory& directory() { return directory_; }

  int32_t Position() const { return position_; }
  void Advance(int32_t bytes) { position_ += bytes; }

  void PutI32(int32_t field, int32_t v);
  void PutU32(int32_t field, uint32_t v);
  void PutF32(int32_t field, float v);
  void PutU8(int32_t field, uint8_t v);
  int32_t GetI32(int32_t field) const;

  // Writes the directory (when begun), the header and the strings; records
  // the entry in the caller's directory; returns offset + total size.
  // `childBytesField` >= 0 stores directory + children bytes there.
  int32_t Finish(ChildDirectory* callerDirectory, int32_t childBytesField = -1);

  int32_t offset() const { return offset_; }
  CISFile* file() const { return file_; }

 private:
  CISFile* file_;
  int32_t offset_;
  int32_t type_;
  int32_t kind_;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> strings_;  // written right after the header
  int32_t position_;
  bool hasDirectory_ = false;
  int32_t directoryOffset_ = 0;
  ChildDirectory directory_;
};

}  // namespace kv
