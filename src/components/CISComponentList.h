// CISComponentList: the ordered, owning collection of the components that a
// container or a skin holds, and its record. The order is the drawing order
// and the order in which input is offered. The list refuses null and
// duplicate entries, adopts what is added and deletes what is removed;
// adding does not change a component's parent (SetParentOfAll does).
//
// Record type 10 (56-byte header): name, parameter list, a four-array child
// directory (types, kinds, offsets, sizes), the children. Loading makes each
// type-1 child through the list's component factory from its kind; a child
// that cannot be made or loaded is left out alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/CISComponent.h"
#include "components/ComponentFactory.h"
#include "model/CISObject.h"
#include "model/ChildRecords.h"
#include "model/OwningList.h"

namespace kv {

class CISComponentList : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = rec::kListHeaderSize;

  CISComponentList();
  ~CISComponentList() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;  // a new list, then CopyListFrom
  int32_t GetSavedSize() const override;  // twice the header + name + parameters + children
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Record type 10 (kind not checked). Replaces parameters, name and id and
  // appends the children that load to those already held.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // object defaults only
  void ReleaseAll() override;       // object releases and RemoveAll

  // --- list ---
  // False for null or itself: RemoveAll, a clone of each of the other's
  // components in order, then the other's name and id. False, and the list
  // unchanged, when any component's clone fails (no list with a child
  // missing is passed off as a copy); Clone then gives null.
  virtual bool CopyListFrom(const CISComponentList* list);
  virtual void SetParentOfAll(CISComponent* parent);
  virtual int32_t GetCount() const { return Components.Count(); }
  virtual CISComponent* GetAt(int32_t index) const;  // null out of range
  // Adopts; false for null or a component already held (the caller keeps it).
  virtual bool Add(CISComponent* component);
  bool Add(std::unique_ptr<CISComponent> component);  // deleted when refused
  virtual bool Remove(CISComponent* component);       // deletes it; false when absent
  virtual void RemoveAll();
  virtual bool Contains(const CISComponent* component) const;
  virtual const std::vector<std::unique_ptr<CISComponent>>& GetComponents() const {
    return Components.All();
  }
  virtual CISComponent* FindByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISComponent* FindById(int32_t id, int32_t* outIndex) const;

  // The factory Load makes children with (borrowed); null: the default one.
  void SetFactory(const ComponentFactory* factory) { Factory = factory; }
  const ComponentFactory& GetFactory() const {
    return Factory ? *Factory : ComponentFactory::Default();
  }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISComponentList>();
  }

 private:
  OwningList<CISComponent> Components;
  const ComponentFactory* Factory = nullptr;
};

}  // namespace kv
