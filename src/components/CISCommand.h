// CISCommand: a rectangular hot region of a button that says what a click
// there does. Its Name is the command word the window acts on ("ZOOM_IN",
// "MAXIMIZE", ...). It carries four visual states (normal, rollover,
// pressed, disabled) bound to the owning button's icon list (borrowed). A
// command read from a legacy record may also carry an action, kept as the
// component's action and passed up by OnCommand when it is clicked.
//
// Records: type 1, kind 7, 120-byte header (the component block at +56, the
// states' directory at +44/+48/+52): name, parameter list, directory, state
// records. The current layout stores no action of its own; a command whose
// parameters hold a web address ("URL" as text and "URL_TARGET" as a 32-bit
// number, the names of the action's parameters) is given that web-address
// action when it loads. Legacy type 2: states as
// legacy type-1 children, the command word, the rectangle in percent of the
// parent control's size, and an optional action (see LoadLegacy).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/CISComponent.h"
#include "components/CISState.h"

namespace kv {

class CISImage;

class CISCommand : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 120;
  static constexpr int32_t kLegacyType = 2;
  // Legacy record fields.
  enum LegacyField : int32_t {
    kLegacyUrlTargetAt = 28,
    kLegacyRectAt = 32,  // four floats: x, y, width, height in percent
    kLegacyNameAt = 48,  // byte length, offset
    kLegacyUrlAt = 56,
    kLegacyHasActionAt = 68,
    kLegacyActionTypeAt = 76,
    kLegacyEmailAddressAt = 92,
    kLegacyEmailRecipientAt = 100,
    kLegacyEmailAttachmentAt = 108,
    kLegacyApplicationPathAt = 124,
    kLegacyApplicationParametersAt = 140,
    kLegacyDocumentPathAt = 148,
    kLegacyRecordEnd = 156,
  };

  explicit CISCommand(CISComponent* parent = nullptr);
  // Then Setup with these arguments.
  CISCommand(CISComponent* parent, const char16_t* name, int32_t id, int32_t x, int32_t y,
             int32_t width, int32_t height, CISIconList* iconList, int32_t count,
             const int32_t* iconIds, const int32_t* stateKinds);
  ~CISCommand() override;

  // --- CISObject / CISComponent ---
  int32_t GetSavedSize() const override;  // twice the header + name + parameters + states
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 7 and component type 7 at +56; replaces the states by the
  // stored ones (the owner binds the icon list afterwards).
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Legacy type 2; referenceWidth/Height: the parent control's size.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  // From the current state; null without one.
  const TooltipStyle* GetTooltipStyle() const override;
  const char16_t* GetTooltipText() const override;
  void ResetToDefaults() override;  // component defaults, type 7, no list, four new states
  void ReleaseAll() override;       // component release, then the states
  bool CopyFrom(const CISComponent* other) override;  // CopyCommandFrom
  std::unique_ptr<CISComponent> CreateInstance() const override;

  // --- command ---
  // False when the list or either array is null or SetIconList fails; else
  // the name, id, state icons (state of kind stateKinds[i] shows
  // iconIds[i]) and both rectangles.
  virtual bool Setup(const char16_t* name, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, CISIconList* iconList, int32_t count, const int32_t* iconIds,
                     const int32_t* stateKinds);
  virtual bool SetStateIcon(int32_t kind, int32_t iconId);
  // False for null, self or another type: clones of the other's states, its
  // icon list, then the component part.
  virtual bool CopyCommandFrom(const CISCommand* other);
  virtual CISState* GetStateByKind(int32_t kind) const;  // the first of that kind
  virtual CISState* GetCurrentState() const { return GetStateByKind(State); }
  CISState* GetNormalState() const { return GetStateByKind(kStateNormal); }
  CISState* GetRolloverState() const { return GetStateByKind(kStateRollover); }
  CISState* GetPressedState() const { return GetStateByKind(kStatePressed); }
  CISState* GetDisabledState() const { return GetStateByKind(kStateDisabled); }
  CISIcon* GetNormalIcon() const { return GetIconForState(kStateNormal); }
  virtual CISIcon* GetIconForState(int32_t kind) const;
  virtual CISImage* GetImageForState(int32_t kind) const;
  virtual int32_t CountStatesUsingIcon(const CISIcon* icon) const;
  virtual int32_t CountStatesUsingIconId(int32_t id) const;
  virtual int32_t GetStateCount() const { return static_cast<int32_t>(States.size()); }
  virtual CISState* GetStateAt(int32_t index) const;
  // Adopts; false for null or a state already held (the caller keeps it).
  virtual bool AddState(CISState* state);
  bool AddState(std::unique_ptr<CISState> state);  // deleted when refused
  virtual bool RemoveState(CISState* state);       // deletes it
  virtual void RemoveAllStates() { States.clear(); }
  virtual bool ContainsState(const CISState* state) const;
  // Null or an empty list: false; the current list: true; else stored and
  // handed to every state.
  virtual bool SetIconList(CISIconList* list);
  virtual CISIconList* GetIconList() const { return IconList; }
  // Forgets the list, here and in every state (its owner is about to delete
  // it and has no other list that the command accepts).
  void UnbindIconList();

 private:
  // A web-address action from the "URL" and "URL_TARGET" parameters, when
  // both are there with their kinds (text, 4-byte number).
  void TakeWebAddressFromParameters();

  std::vector<std::unique_ptr<CISState>> States;
  CISIconList* IconList = nullptr;  // borrowed from the owning button
};

}  // namespace kv
