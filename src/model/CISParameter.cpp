/*
 * Keeps a value as a block of raw bytes with a kind, a name and an id, and moves it to and from a
 * record. The constructor, CopyFrom and Load all pass their bytes through SetData, which keeps the
 * old block when it refuses the new one. AsInteger and AsString do not look at the kind, so the
 * caller must pick the right one.
 */
#include "model/CISParameter.h"

#include <cstring>

#include "model/RecordFormat.h"

namespace kv {

CISParameter::CISParameter(int32_t dataSize, const void* data, int32_t kind, const char16_t* name,
                           int32_t id)
    : Kind(kind), Id(id) {
  SetData(data, dataSize);
  SetName(name);
}

std::unique_ptr<CISParameter> CISParameter::Clone() const {
  auto copy = std::make_unique<CISParameter>();
  // For a parameter without data, CopyFrom stops at SetData, so the kind set here is all that such
  // a clone receives.
  copy->Kind = Kind;
  copy->CopyFrom(this);
  return copy;
}

bool CISParameter::CopyFrom(const CISParameter* other) {
  if (!other || other == this) return false;
  if (!SetData(other->GetData(), other->GetDataSize())) return false;
  Kind = other->Kind;
  // An unnamed source leaves the name already held here.
  if (other->Name.IsSet()) Name.Set(other->Name.Get());
  Id = other->Id;
  return true;
}

bool CISParameter::SetData(const void* data, int32_t size) {
  if (!data || size <= 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t>(p, p + size).swap(Data);  // `data` may lie inside the old block
  return true;
}

// 136 is twice kHeaderSize, so 10 data bytes give 146 plus the name.
int32_t CISParameter::GetSavedSize() const { return 136 + GetDataSize() + Name.SavedSize(); }

int32_t CISParameter::Save(CISFile* file, int32_t offset, void*, ChildDirectory* directory) const {
  if (Data.empty()) return offset;
  RecordWriter w(file, offset, kHeaderSize, rec::kParameter, rec::kParameter, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  w.PutI32(kKindAt, Kind);
  w.PutI32(kDataOffsetAt, w.AddBytes(Data.data(), GetDataSize()));
  w.PutI32(kDataSizeAt, GetDataSize());
  return w.Finish(directory);
}

bool CISParameter::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice*) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, rec::kParameter)) return false;
  int32_t kind = 0, dataOffset = 0, dataSize = 0;
  if (!buffer.ReadI32(offset + kKindAt, kind) ||
      !buffer.ReadI32(offset + kDataOffsetAt, dataOffset) ||
      !buffer.ReadI32(offset + kDataSizeAt, dataSize))
    return false;
  if (dataOffset < h.headerSize || dataSize <= 0) return false;
  const uint8_t* data = buffer.At(dataOffset, dataSize);
  if (!data || !SetData(data, dataSize)) return false;
  Kind = kind;
  // The data and kind are already taken, so a refused name leaves a mixed object;
  // CISParameterList::Load discards it.
  if (!rec::LoadString(buffer, h.nameSize, h.nameOffset, Name)) return false;
  Id = h.id;
  return true;
}

void CISParameter::ResetToDefaults() {
  Kind = 0;
  Data.clear();
  Name.Clear();
  Id = -1;
  Flag = 0;
}

// Frees the data block and the name but keeps the kind, id and flag.
void CISParameter::ReleaseAll() {
  ClearData();
  Name.Clear();
}

int32_t CISParameter::AsInteger() const {
  int32_t v = 0;
  // On a little-endian machine the two bytes 34 12 (hex) give 0x1234; of an eight-byte block only
  // the first four count.
  if (!Data.empty()) std::memcpy(&v, Data.data(), Data.size() < 4 ? Data.size() : 4);
  return v;
}

const char16_t* CISParameter::AsString() const {
  // Only a block that holds a terminator is handed out as a string.
  const size_t units = Data.size() / 2;
  // An odd last byte is ignored: five bytes are searched as two units. The pointer returned leads
  // into Data itself, so it lasts only until the data is replaced or cleared.
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, Data.data() + i * 2, 2);
    if (c == 0) return reinterpret_cast<const char16_t*>(Data.data());
  }
  return nullptr;
}

}  // namespace kv
