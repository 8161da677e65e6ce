// CISParameterList: an ordered list of owned parameters, found by exact name
// or id. Record type 6 with a list block whose children are type-5 records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/CISParameter.h"
#include "model/ChildRecords.h"
#include "model/OwnedString.h"
#include "model/OwningList.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISParameterList {
 public:
  static constexpr int32_t kHeaderSize = rec::kListHeaderSize;

  CISParameterList() = default;
  virtual ~CISParameterList() = default;
  CISParameterList(CISParameterList&&) = default;
  CISParameterList& operator=(CISParameterList&&) = default;
  CISParameterList(const CISParameterList&) = delete;  // copies go through CopyFrom
  CISParameterList& operator=(const CISParameterList&) = delete;

  virtual bool CopyFrom(const CISParameterList* other);  // replaces the parameters by clones
  int32_t GetCount() const { return Items.Count(); }
  CISParameter* GetAt(int32_t index) const;  // null when out of range
  bool Add(int32_t kind, const void* data, int32_t size, const char16_t* name, int32_t id);
  // False for null or a parameter already held (which stays held, not deleted).
  bool Append(std::unique_ptr<CISParameter> parameter);
  bool Append(CISParameter* parameter);  // adopts on success; caller keeps it on failure
  bool Remove(CISParameter* parameter);  // deletes it
  void RemoveAll() { Items.Clear(); }
  bool Contains(const CISParameter* parameter) const;
  CISParameter* FindByName(const char16_t* name, int32_t* index) const;
  CISParameter* FindById(int32_t id, int32_t* index) const;
  virtual int32_t GetSavedSize() const;  // twice the header + name + parameters
  virtual int32_t Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const;
  // Appends to the current contents (callers pass a new, empty list).
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);

  const char16_t* GetName() const { return Name.Get(); }
  bool SetName(const char16_t* name) { return Name.Set(name); }
  int32_t GetNameSavedSize() const { return Name.SavedSize(); }
  void ClearName() { Name.Clear(); }
  int32_t GetId() const { return Id; }
  void SetId(int32_t id) { Id = id; }
  void SetFlag(uint8_t flag) { Flag = flag; }
  uint8_t GetFlag() const { return Flag; }
  void ResetToDefaults();
  void ReleaseAll();

 private:
  OwningList<CISParameter> Items;
  OwnedString Name;
  int32_t Id = -1;
  uint8_t Flag = 0;
};

}  // namespace kv
