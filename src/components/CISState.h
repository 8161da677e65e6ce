// CISState: one visual state of a control (normal, rollover, pressed,
// disabled). It names the icon shown in that state by id within the owning
// control's icon list, and carries the tooltip text shown while the control
// is in that state (the object's TooltipText and tooltip style).
//
// The icon list is borrowed: the owner sets it after loading and never
// stores it. A state without an icon is not saved.
//
// Record type 9 (72-byte header): +48 end of the parameter list, +56/+60
// tooltip-text size and offset, +64 StateKind, +68 IconId; then name,
// tooltip text, parameter list. Legacy type 1: +20 StateKind, +24 IconId,
// +28/+32 tooltip text (legacy string).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/CISIconList.h"
#include "model/CISObject.h"

namespace kv {

class CISState : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = 72;
  enum Field : int32_t {
    kParamEndAt = 48,
    kTooltipSizeAt = 56,
    kTooltipOffsetAt = 60,
    kStateKindAt = 64,
    kIconIdAt = 68,
  };
  static constexpr int32_t kLegacyType = 1;

  explicit CISState(int32_t stateKind = 0);

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;  // same kind, then CopyStateFrom
  int32_t GetSavedSize() const override;              // 144 + name + tooltip + parameters
  // Writes nothing (returns offset) unless HasIcon().
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 9 and kind 9; the icon list stays as it was.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Legacy type 1: kind, icon id and tooltip text.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // object defaults, kind 0, no list, icon id -1

  // --- state ---
  // False for null or self; copies the list, icon id, kind, then the object.
  virtual bool CopyStateFrom(const CISState* other);
  // False unless the list is given, holds an icon of that id and
  // SetIconList accepts it; then the id and the tooltip text are set.
  virtual bool Bind(CISIconList* iconList, int32_t iconId, const char16_t* tooltipText);
  virtual int32_t GetStateKind() const { return StateKind; }
  virtual void SetStateKind(int32_t kind) { StateKind = kind; }
  // Null or an empty list: false; the current list: true.
  virtual bool SetIconList(CISIconList* list);
  virtual CISIconList* GetIconList() const { return IconList; }
  // Forgets the list (its owner is about to delete it); the icon id stays.
  void UnbindIconList() { IconList = nullptr; }
  virtual bool SetIconId(int32_t id);  // only when GetIconById(id) finds an icon
  virtual int32_t GetIconId() const { return IconId; }
  // Only an icon of the list that is valid; the id becomes the icon's.
  virtual bool SetIcon(const CISIcon* icon);
  virtual CISIcon* GetIconById(int32_t id) const;  // null without a list or for id < 0
  virtual CISIcon* GetIcon() const { return GetIconById(IconId); }
  virtual bool HasIcon() const { return GetIcon() != nullptr; }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISState>(StateKind);
  }

 private:
  int32_t StateKind = 0;
  CISIconList* IconList = nullptr;  // borrowed from the owning control
  int32_t IconId = -1;
};

}  // namespace kv
