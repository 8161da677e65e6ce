// CISContainer: a component that owns an ordered list of child components,
// draws them, hands input down to them and places them when its size
// changes.
//
//  - Input: pointer calls go to each child in list order with the point made
//    relative to the container (x - X, y - Y) until one child takes it; key
//    calls go through unchanged. An inert container (State 3 or 7, hidden)
//    passes nothing on.
//  - Drawing: each child at the container's absolute position (originX + X,
//    originY + Y). The container does not test its own Hidden flag; the
//    backgrounds built on it do.
//  - Layout (LayoutChildren / LayoutComponents): children whose authored
//    origin lies in the old rectangle take part. Anchored children (anchor
//    target = the one given) keep their margins to the edges they are
//    anchored to; a child anchored on both sides of an axis stretches. Free
//    children move with the region they were authored in and may be centred
//    in a row or column (modes 1..3).
//
// Record: type 1, kind 1, 128-byte header (+120/+124 the child-list record):
// name, child list, parameter list. Legacy: type 31 with a two-array child
// directory; each child is made through the factory's legacy makers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "components/CISComponent.h"
#include "components/CISComponentList.h"
#include "components/ComponentFactory.h"

namespace kv {

// Free-child arrangement modes of LayoutChildren.
enum ArrangeModeCode : int32_t {
  kArrangeKeepOffset = 0,
  kArrangeCentredRow = 1,
  kArrangeCentredColumn = 2,
  kArrangeCentredRowMiddle = 3,  // a centred row, each child centred vertically
};

// One region of a layout: children authored inside `oldRect` are arranged
// into `newRect` with their own mode and spacing.
struct LayoutRegion {
  Rect oldRect{};
  Rect newRect{};
  int32_t mode = kArrangeKeepOffset;
  int32_t spacing = 0;
};

// A layout from one rectangle into another. Anchored children (of
// `anchorTarget`) are placed by their anchors; free children are arranged by
// region when there are two regions or more, else from oldRect into newRect
// with `mode` and `spacing`.
struct LayoutDesc {
  Rect oldRect{};
  Rect newRect{};
  int32_t mode = kArrangeKeepOffset;
  int32_t spacing = 0;
  const CISComponent* anchorTarget = nullptr;
  std::span<const LayoutRegion> regions{};
};

class CISContainer : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 128;
  enum Field : int32_t {
    kChildListOffsetAt = 120,
    kChildListSizeAt = 124,
  };
  static constexpr int32_t kLegacyType = 31;
  enum LegacyField : int32_t {
    kLegacyChildCountAt = 8,
    kLegacyDirectoryAt = 12,  // n legacy types, then n absolute offsets
    kLegacyRecordEnd = 16,
  };

  explicit CISContainer(CISComponent* parent = nullptr);
  ~CISContainer() override;

  // --- CISObject / CISComponent ---
  int32_t GetSavedSize() const override;  // name + 256 + parameters + child list
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind = this class's type; else false and nothing changed. A
  // child list that fails to load leaves the container without children
  // (still true).
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Legacy type 31: the children of its directory, each made by the
  // factory's legacy maker for the type code of its directory entry (not the
  // record's own type word) and read with LoadLegacy (children that cannot
  // be made or read are dropped). Replaces the child list.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // component defaults, this class's type, an empty list
  void ReleaseAll() override;       // component releases, then the children deleted
  bool CopyFrom(const CISComponent* other) override;  // CopyContainerFrom
  std::unique_ptr<CISComponent> CreateInstance() const override;
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) override;
  bool OnKeyDown(int32_t key, int32_t keyData) override;
  bool OnKeyUp(int32_t key, int32_t keyData) override;
  bool OnKeyOther(int32_t a, int32_t b) override;

  // --- container ---
  // False for null, itself or another type: the component part, then a new
  // list holding a clone of each of the other's children. False, and the
  // container unchanged, when any child's clone fails.
  virtual bool CopyContainerFrom(const CISContainer* container);
  virtual int32_t GetChildCount() const { return Children ? Children->GetCount() : 0; }
  virtual CISComponent* GetChild(int32_t index) const;  // null out of range
  // Adopts; the child's parent becomes this container. False for null or a
  // child already held (the caller keeps it).
  virtual bool AddChild(CISComponent* component);
  bool AddChild(std::unique_ptr<CISComponent> component);  // deleted when refused
  virtual bool RemoveChild(CISComponent* component);       // deletes it
  virtual bool ContainsChild(const CISComponent* component) const;
  virtual CISComponentList* GetChildList() const { return Children.get(); }
  virtual CISComponent* FindChildByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISComponent* FindChildById(int32_t id, int32_t* outIndex) const;
  // Lays out this container's children (see LayoutComponents).
  virtual void LayoutChildren(const LayoutDesc& layout);

  // The layout routine over any set of components (see LayoutDesc).
  static void LayoutComponents(const std::vector<CISComponent*>& items, const LayoutDesc& layout);

  // The factory that loads make children with (borrowed); null: the
  // process-wide default factory.
  void SetFactory(const ComponentFactory* factory);
  const ComponentFactory& GetFactory() const {
    return Factory ? *Factory : ComponentFactory::Default();
  }

 protected:
  // A container made by a subclass with its own type code.
  CISContainer(CISComponent* parent, int32_t type);

  // Load step for the fields every container-derived record shares:
  // parameters, name, id, the component block and the child list named at
  // +120/+124 (the header is already validated).
  bool LoadContainerFields(const RecordBuffer& buffer, int32_t offset, const rec::Header& header,
                           GraphicsDevice* device);
  // Saves the child list as the next nested record and fills +120/+124.
  void SaveChildList(RecordWriter& writer, void* context) const;
  // The class's type code, restored after a load (the block's type word
  // does not turn an object into another class).
  int32_t ClassType = kComponentContainer;

  std::unique_ptr<CISComponentList> Children;
  const ComponentFactory* Factory = nullptr;

 private:
  template <typename Handler>
  bool Route(const Handler& handler);
  std::unique_ptr<CISComponentList> NewList() const;
};

}  // namespace kv
