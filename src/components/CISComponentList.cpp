#include "components/CISComponentList.h"

#include <memory>
#include <vector>

#include "model/CISFile.h"
#include "model/ChildRecords.h"
#include "model/RecordFormat.h"

namespace kv {

CISComponentList::CISComponentList() = default;
CISComponentList::~CISComponentList() = default;

std::unique_ptr<CISObject> CISComponentList::Clone() const {
  auto copy = std::make_unique<CISComponentList>();
  copy->Factory = Factory;
  if (!copy->CopyListFrom(this)) return nullptr;
  return copy;
}

void CISComponentList::ResetToDefaults() { CISObject::ResetToDefaults(); }

void CISComponentList::ReleaseAll() {
  CISObject::ReleaseAll();
  RemoveAll();
}

bool CISComponentList::CopyListFrom(const CISComponentList* list) {
  if (!list || list == this) return false;
  // Every clone is made before anything here changes: a child that cannot
  // be cloned fails the whole copy, which leaves this list as it was.
  std::vector<std::unique_ptr<CISComponent>> clones;
  clones.reserve(list->Components.All().size());
  for (const auto& component : list->Components) {
    clones.push_back(component->CloneComponent());
    if (!clones.back()) return false;
  }
  RemoveAll();
  for (auto& clone : clones) Add(std::move(clone));
  Name.Set(list->Name.Get());
  if (!list->Name.IsSet()) Name.Clear();
  Id = list->Id;
  return true;
}

void CISComponentList::SetParentOfAll(CISComponent* parent) {
  for (const auto& component : Components) component->SetParent(parent);
}

CISComponent* CISComponentList::GetAt(int32_t index) const { return Components.At(index); }

bool CISComponentList::Contains(const CISComponent* component) const {
  return Components.Contains(component);
}

bool CISComponentList::Add(CISComponent* component) { return Components.Adopt(component); }

bool CISComponentList::Add(std::unique_ptr<CISComponent> component) {
  return Components.Adopt(std::move(component));
}

// Out of the list first, then deleted: the component's destructor may look
// at its ancestors, never at this list.
bool CISComponentList::Remove(CISComponent* component) { return Components.Remove(component); }

void CISComponentList::RemoveAll() { Components.Clear(); }

CISComponent* CISComponentList::FindByName(const char16_t* name, int32_t* outIndex) const {
  return Components.FindByName(name, outIndex);
}

CISComponent* CISComponentList::FindById(int32_t id, int32_t* outIndex) const {
  return Components.FindById(id, outIndex);
}

int32_t CISComponentList::GetSavedSize() const {
  return SavedSizeWithChildren(kHeaderSize, Components.All()) + GetNameSavedSize() +
         GetParametersSavedSize();
}

int32_t CISComponentList::Save(CISFile* file, int32_t offset, void* context,
                               ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponentList, rec::kComponentList, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  SaveChildren(writer, Components.All(), context);
  return writer.Finish(directory, rec::kChildBytesAt);
}

bool CISComponentList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponentList)) return false;
  ChildDirectoryReader children;
  if (!children.Read(buffer, offset)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  const ComponentFactory& factory = GetFactory();
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry entry = children.Entry(i);
    if (entry.type != rec::kComponent) continue;
    auto component = factory.CreateComponent(entry.kind);
    if (!component || !component->Load(nested, entry.offset, device)) continue;
    Add(std::move(component));
  }
  return true;
}

}  // namespace kv
