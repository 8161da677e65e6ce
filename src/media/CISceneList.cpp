#include "media/CISceneList.h"

#include <algorithm>

#include "model/ChildRecords.h"
#include "model/NamedLookup.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {
using enum CISceneList::Field;
}  // namespace

CISceneList::CISceneList() { ResetToDefaults(); }

CISceneList::~CISceneList() = default;

std::unique_ptr<CISObject> CISceneList::NewInstance() const {
  return std::make_unique<CISceneList>();
}

std::unique_ptr<CISObject> CISceneList::Clone() const {
  auto copy = std::make_unique<CISceneList>();
  if (!copy->CopyListFrom(this)) return nullptr;
  return copy;
}

void CISceneList::ResetToDefaults() {
  CISObject::ResetToDefaults();
  ClassCode = kClassCode;
}

bool CISceneList::CopyListFrom(const CISceneList* other) {
  if (!other || other == this) return false;
  RemoveAll();
  for (const auto& scene : other->Items) {
    auto clone = scene->Clone();
    if (auto* copy = dynamic_cast<CIScene*>(clone.get())) {
      clone.release();
      Add(copy);
    }
  }
  Name.Set(other->GetName());
  Id = other->Id;
  return true;
}

CIScene* CISceneList::GetAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Items[static_cast<size_t>(index)].get();
}

bool CISceneList::Add(CIScene* scene) {
  if (!scene || Contains(scene)) return false;
  Items.emplace_back(scene);
  return true;
}

bool CISceneList::Remove(CIScene* scene) {
  auto it =
      std::find_if(Items.begin(), Items.end(), [&](const auto& s) { return s.get() == scene; });
  if (it == Items.end()) return false;
  Items.erase(it);
  return true;
}

void CISceneList::RemoveAll() { Items.clear(); }

bool CISceneList::Contains(const CIScene* scene) const {
  return std::any_of(Items.begin(), Items.end(), [&](const auto& s) { return s.get() == scene; });
}

CIScene* CISceneList::FindByName(const char16_t* name, int32_t* index) const {
  return FindItemByName(Items, name, index);
}

CIScene* CISceneList::FindById(int32_t id, int32_t* index) const {
  return FindItemById(Items, id, index);
}

int32_t CISceneList::GetSavedSize() const {
  return SavedSizeWithChildren(kHeaderSize, Items) + GetNameSavedSize() +
         GetDescriptionSavedSize() + GetParametersSavedSize();
}

int32_t CISceneList::Save(CISFile* file, int32_t offset, void* context,
                          ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, rec::kSceneList, rec::kSceneList, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  w.AddString(kDescriptionAt, kDescriptionAt + 4, Description);
  SaveParameters(w, context);
  SaveChildren(w, Items, context);
  return w.Finish(directory);  // +52 stays 0
}

bool CISceneList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, rec::kSceneList)) return false;
  if (!buffer.Has(offset, kHeaderSize)) return false;
  ChildDirectoryReader children;
  if (!children.Read(buffer, offset)) return false;
  if (!LoadObjectFields(buffer, h, ParamSizeRule::NotRead)) return false;
  if (!rec::LoadString(buffer, buffer.I32(int64_t{offset} + kDescriptionAt),
                       buffer.I32(int64_t{offset} + kDescriptionAt + 4), Description))
    return false;
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry e = children.Entry(i);
    if (e.type != CIScene::kClassCode) continue;
    auto scene = std::make_unique<CIScene>();
    if (scene->Load(nested, e.offset, device) && Add(scene.get())) scene.release();
  }
  return true;
}

}  // namespace kv
