#include "model/CISParameterList.h"

#include "model/RecordFormat.h"

namespace kv {

bool CISParameterList::CopyFrom(const CISParameterList* other) {
  if (!other || other == this) return false;
  OwningList<CISParameter>::Storage clones;
  for (const auto& p : other->Items) clones.push_back(p->Clone());
  Items.Replace(std::move(clones));
  if (other->Name.IsSet()) Name.Set(other->Name.Get());
  Id = other->Id;
  return true;
}

CISParameter* CISParameterList::GetAt(int32_t index) const { return Items.At(index); }

bool CISParameterList::Add(int32_t kind, const void* data, int32_t size, const char16_t* name,
                           int32_t id) {
  return Append(std::make_unique<CISParameter>(size, data, kind, name, id));
}

bool CISParameterList::Append(std::unique_ptr<CISParameter> parameter) {
  return Items.Adopt(std::move(parameter));
}

bool CISParameterList::Append(CISParameter* parameter) { return Items.Adopt(parameter); }

bool CISParameterList::Remove(CISParameter* parameter) { return Items.Remove(parameter); }

bool CISParameterList::Contains(const CISParameter* parameter) const {
  return Items.Contains(parameter);
}

CISParameter* CISParameterList::FindByName(const char16_t* name, int32_t* index) const {
  return Items.FindByName(name, index);
}

CISParameter* CISParameterList::FindById(int32_t id, int32_t* index) const {
  return Items.FindById(id, index);
}

int32_t CISParameterList::GetSavedSize() const {
  int32_t size = 112 + Name.SavedSize();
  for (const auto& p : Items) size += p->GetSavedSize();
  return size;
}

int32_t CISParameterList::Save(CISFile* file, int32_t offset, void* context,
                               ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, rec::kParameterList, rec::kParameterList, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  if (!Items.Empty()) {
    ChildDirectory& dir = w.BeginDirectory(GetCount());
    for (const auto& p : Items) {
      const int32_t at = w.Position();
      w.Advance(p->Save(file, at, context, &dir) - at);
    }
  }
  return w.Finish(directory);  // +52 stays 0 for a parameter list
}

bool CISParameterList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, rec::kParameterList)) return false;
  int32_t count = 0, dirOffset = 0;
  buffer.ReadI32(offset + rec::kChildCountAt, count);
  buffer.ReadI32(offset + rec::kDirectoryOffsetAt, dirOffset);
  if (!rec::DirectoryFits(buffer, dirOffset, count)) return false;
  if (!rec::LoadString(buffer, h.nameSize, h.nameOffset, Name)) return false;
  Id = h.id;
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buffer, dirOffset, count, i);
    if (e.type != rec::kParameter) continue;
    auto p = std::make_unique<CISParameter>();
    if (p->Load(nested, e.offset, device)) Append(std::move(p));
  }
  return true;
}

void CISParameterList::ResetToDefaults() {
  Name.Clear();
  Id = -1;
  Flag = 0;
}

void CISParameterList::ReleaseAll() {
  Name.Clear();
  Items.Clear();
}

}  // namespace kv
