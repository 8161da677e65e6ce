/*
 * Holds a content source and moves it between objects and records. Save appends the strings and
 * block through a RecordWriter and stores their sizes and offsets in fixed fields; Load follows
 * those fields back into owned copies. Both sides share the same position constants, so the
 * written and read layouts change together.
 */
#include "model/CIDataSource.h"

#include "model/RecordFormat.h"

namespace kv {

std::unique_ptr<CIDataSource> CIDataSource::Clone() const {
  auto copy = std::make_unique<CIDataSource>();
  copy->CopyFrom(this);
  return copy;
}

bool CIDataSource::CopyFrom(const CIDataSource* other) {
  if (!other || other == this) return false;
  Kind = other->Kind;
  if (other->Location.IsSet()) Location = other->Location;
  if (other->String2.IsSet()) String2 = other->String2;
  if (other->String3.IsSet()) String3 = other->String3;
  if (other->String4.IsSet()) String4 = other->String4;
  Value1 = other->Value1;
  Value2 = other->Value2;
  if (!other->Block.empty()) Block = other->Block;
  return true;
}

bool CIDataSource::SetBlock(const void* data, int32_t size) {
  if (!data || size <= 0) return false;
  // Passing the stored block back neither copies nor truncates: with 10 bytes stored, size 4 gives
  // true and leaves all 10, while size 12 gives false.
  if (!Block.empty() && data == Block.data()) return GetBlockSize() >= size;
  const auto* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t>(p, p + size).swap(Block);  // `data` may lie inside the old block
  return true;
}

int32_t CIDataSource::GetSavedSize() const {
  return 216 + Location.SavedSize() + String2.SavedSize() + String3.SavedSize() +
         String4.SavedSize() + GetBlockSize();
}

int32_t CIDataSource::Save(CISFile* file, int32_t offset, void*, ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, rec::kDataSource, Kind, 0);
  if (!w.Begin()) return offset;
  w.AddString(kLocationAt, kLocationAt + 4, Location);
  w.AddString(kString2At, kString2At + 4, String2);
  w.AddString(kString3At, kString3At + 4, String3);
  w.AddString(kString4At, kString4At + 4, String4);
  // Taken before the bytes are added, so it marks where they start. It is written for an empty
  // block too, but Load uses it only when the size is positive.
  w.PutI32(kBlockOffsetAt, w.Position());
  if (!Block.empty()) {
    w.AddBytes(Block.data(), GetBlockSize());
    w.PutI32(kBlockSizeAt, GetBlockSize());
  }
  w.PutI32(kKindAt, Kind);
  w.PutI32(kValue1At, Value1);
  w.PutI32(kValue2At, Value2);
  return w.Finish(directory);
}

bool CIDataSource::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice*) {
  rec::Header h;
  if (!rec::ReadHeader(buffer, offset, h) || !rec::IsCurrent(h) || h.type != rec::kDataSource)
    return false;
  // Covers the fixed reads below; the last one, String4's offset, takes bytes 104 to 107 of the
  // 108.
  if (!buffer.Has(offset, kHeaderSize)) return false;
  const auto field = [&](int32_t at) { return buffer.I32(offset + at); };
  OwnedString* strings[] = {&Location, &String2, &String3, &String4};
  const int32_t fields[] = {kLocationAt, kString2At, kString3At, kString4At};
  for (int i = 0; i < 4; ++i) {
    if (!rec::LoadString(buffer, field(fields[i]), field(fields[i] + 4), *strings[i])) return false;
  }
  // Dropped first, so that loading a record without a block leaves none from earlier content.
  ClearBlock();
  const int32_t blockSize = field(kBlockSizeAt);
  if (blockSize > 0) {
    const uint8_t* block = buffer.At(field(kBlockOffsetAt), blockSize);
    if (!block) return false;
    SetBlock(block, blockSize);
  }
  // Assigned only once the strings and block have loaded, so a false return leaves these three as
  // they were.
  Kind = field(kKindAt);
  Value1 = field(kValue1At);
  Value2 = field(kValue2At);
  return true;
}

void CIDataSource::ResetToDefaults() {
  Kind = 0;
  ReleaseAll();
  Value1 = Value2 = 0;
}

void CIDataSource::ReleaseAll() {
  ClearBlock();
  Location.Clear();
  String2.Clear();
  String3.Clear();
  String4.Clear();
}

}  // namespace kv
