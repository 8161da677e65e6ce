// CISIconList: the ordered set of icons that a control owns and that its
// states refer to by icon id. The list owns its icons; it refuses null and
// duplicate entries. Ids need not be unique: FindIconById returns the first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/CISIcon.h"
#include "model/CISObject.h"
#include "model/ChildRecords.h"
#include "model/OwningList.h"

namespace kv {

class CISIconList : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = rec::kListHeaderSize;

  CISIconList();
  ~CISIconList() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;  // a new list, then CopyIconListFrom
  // Twice the header + name + parameter list + the icons' saved sizes.
  int32_t GetSavedSize() const override;
  // Header, name, parameter list, directory (one entry per icon written; an
  // icon without a valid picture writes nothing), the icon records.
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Record type 4 (kind not checked). Replaces parameters, name, id and the
  // icons: every directory entry of type 3 whose icon loads is added.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // CISObject defaults, no icons
  void ReleaseAll() override;       // CISObject releases, icons deleted

  // --- list ---
  // False for null or itself: the icons become copies of the other's, then
  // the object fields are copied.
  virtual bool CopyIconListFrom(const CISIconList* list);
  // Replace operations: false when count <= 0 or a required array or the
  // device is missing. Element i makes one icon whose id is iconIds[i], or,
  // without an id array, GetLastIconId() + 1 of the list before the call
  // (every new icon gets that one id). Icons from files, memory and
  // resources go in even when their picture did not load. When at least one
  // icon was made the old icons are replaced by the new ones; else the list
  // stays as it was and the result is false.
  virtual bool ReplaceFromResources(int32_t count, GraphicsDevice* device,
                                    const char16_t* resourceType, const int32_t* resourceIds,
                                    uint32_t colourKey, int32_t filter, const int32_t* iconIds);
  virtual bool ReplaceFromMemory(int32_t count, GraphicsDevice* device, const uint8_t* const* datas,
                                 const int32_t* sizes, uint32_t colourKey, int32_t filter,
                                 const int32_t* iconIds);
  virtual bool ReplaceFromFiles(int32_t count, GraphicsDevice* device, const char16_t* const* paths,
                                uint32_t colourKey, int32_t filter, const int32_t* iconIds);
  // Every entry makes an icon; a null entry one without a picture (with its
  // id), so a call with only null entries still replaces the list.
  virtual bool ReplaceFromImages(int32_t count, const CISImage* const* images,
                                 const int32_t* iconIds);
  virtual int32_t GetCount() const { return Icons.Count(); }
  virtual CISIcon* GetAt(int32_t index) const;  // null out of range
  // A new icon holding a copy of `image` with id GetLastIconId() + 1;
  // outIconId (when given) receives that id, or -1 on failure.
  virtual bool AddImage(const CISImage* image, int32_t* outIconId);
  // Appends `icon` and adopts it; false for null or an icon already in the
  // list (the caller then keeps a pointer it owned).
  virtual bool AddIcon(CISIcon* icon);
  bool AddIcon(std::unique_ptr<CISIcon> icon);   // an icon already held stays held once
  virtual bool RemoveIcon(const CISIcon* icon);  // removes and deletes it
  virtual void RemoveAll();
  virtual bool ContainsIcon(const CISIcon* icon) const;
  virtual const std::vector<std::unique_ptr<CISIcon>>& GetIcons() const { return Icons.All(); }
  // The count and, where given, each icon's picture and id in order.
  virtual void GetIconArrays(int32_t* outCount, std::vector<CISImage*>* outImages,
                             std::vector<int32_t>* outIconIds) const;
  virtual CISIcon* FindIconById(int32_t iconId) const;  // the first with that id
  virtual int32_t GetLastIconId() const;                // the largest id; -1 when empty

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISIconList>();
  }

 private:
  // Puts `made` in place of the current icons when it holds any.
  bool ReplaceWith(std::vector<std::unique_ptr<CISIcon>> made);

  OwningList<CISIcon> Icons;
};

}  // namespace kv
