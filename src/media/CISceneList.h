// CISceneList: the ordered scenes of a tour (owned; no null entries, no
// duplicates). Record type 15 with a 64-byte header: the list block at +44
// and the description at +56; the directory entries of scenes are type 14.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/CIScene.h"
#include "model/CISObject.h"

namespace kv {

class CISceneList : public CISObject {
 public:
  static constexpr int32_t kClassCode = 15;
  static constexpr int32_t kHeaderSize = 64;
  enum Field : int32_t {
    kDescriptionAt = 56,  // size, then offset
  };

  CISceneList();
  ~CISceneList() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Appends the stored scenes to the current ones (callers use a new list).
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults() override;

  // --- own operations ---
  // Replaces the scenes by clones of the other's; takes its name and id.
  bool CopyListFrom(const CISceneList* other);
  int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
  CIScene* GetAt(int32_t index) const;  // null out of range
  bool Add(CIScene* scene);             // adopts; false for null or a scene already held
  bool Remove(CIScene* scene);          // deletes it; false when absent
  void RemoveAll();
  bool Contains(const CIScene* scene) const;
  const std::vector<std::unique_ptr<CIScene>>& GetItems() const { return Items; }
  // First scene whose name equals `name` exactly (case-sensitive); index -1
  // and null when none.
  CIScene* FindByName(const char16_t* name, int32_t* index) const;
  CIScene* FindById(int32_t id, int32_t* index) const;

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

 private:
  std::vector<std::unique_ptr<CIScene>> Items;
};

}  // namespace kv
