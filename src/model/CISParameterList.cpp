/*
 * Keeps its parameters in an OwningList and hands adding, removing and finding on to it. Save
 * writes the header, the name and then the children through the shared child-record helpers; Load
 * reads the directory back and builds a parameter from each entry it accepts. Add and both Append
 * forms end in Items.Adopt.
 */
#include "model/CISParameterList.h"

#include "model/ChildRecords.h"
#include "model/RecordFormat.h"

namespace kv {

bool CISParameterList::CopyFrom(const CISParameterList* other) {
  if (!other || other == this) return false;
  // The clones are gathered apart, in the same order, so the old parameters stay until every clone
  // exists.
  OwningList<CISParameter>::Storage clones;
  for (const auto& p : other->Items) clones.push_back(p->Clone());
  Items.Replace(std::move(clones));
  // An unnamed source leaves the current name, while the id is taken in any case; the flag is not
  // copied.
  if (other->Name.IsSet()) Name.Set(other->Name.Get());
  Id = other->Id;
  return true;
}

CISParameter* CISParameterList::GetAt(int32_t index) const { return Items.At(index); }

bool CISParameterList::Add(int32_t kind, const void* data, int32_t size, const char16_t* name,
                           int32_t id) {
  // The constructor ignores refused data, so a null block still adds a parameter with its kind,
  // name and id; Save later writes nothing for it.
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
  // A list header is 56 bytes, so one parameter with 4 data bytes gives 112 + 140 = 252, plus the
  // names.
  return SavedSizeWithChildren(kHeaderSize, Items.All()) + Name.SavedSize();
}

int32_t CISParameterList::Save(CISFile* file, int32_t offset, void* context,
                               ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, rec::kParameterList, rec::kParameterList, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveChildren(w, Items.All(), context);
  return w.Finish(directory);  // +52 stays 0 for a parameter list
}

bool CISParameterList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, rec::kParameterList)) return false;
  // A header that stops before its count or directory offset reads them as
  // 0: such a list may still load (other lists refuse that header).
  int32_t count = 0, dirOffset = 0;
  buffer.ReadI32(int64_t{offset} + rec::kChildCountAt, count);
  buffer.ReadI32(int64_t{offset} + rec::kDirectoryOffsetAt, dirOffset);
  ChildDirectoryReader children;
  if (!children.Take(buffer, count, dirOffset)) return false;
  // The directory and the name are both accepted before the first parameter is built, so a false
  // return has appended nothing.
  if (!rec::LoadString(buffer, h.nameSize, h.nameOffset, Name)) return false;
  Id = h.id;
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry e = children.Entry(i);
    // This also passes over the all-zero entries left by children that saved nothing.
    if (e.type != rec::kParameter) continue;
    auto p = std::make_unique<CISParameter>();
    // A refused parameter is dropped and the rest still load: three entries, one empty and one
    // refused, give a single parameter.
    if (p->Load(nested, e.offset, device)) Append(std::move(p));
  }
  return true;
}

// The parameters stay in the list; ReleaseAll drops them but keeps the id and flag.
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
