// CISButton and CISCompositeButton: skin components that show one picture at
// a time and turn pointer input into named commands.
//
// A button owns one or more commands (CISCommand: hot regions in the
// button's own coordinates, each with four states) and one icon list that
// every state of every command refers to. The picture drawn is the image of
// the icon of the current state of the *current command*, stretched over the
// whole button. A plain button (type 8) holds exactly one command: adding one
// replaces it. A composite button (type 9) holds any number; hovering a
// region makes its command current.
//
// Input and drawing are apart: the mouse handlers and notifications only
// move command states and the current command (testable without a device);
// Render only reads them.
//  - OnMouseMove/Down/Up/Wheel: ignored when the button is inert; else the
//    point goes, in button coordinates, to each command in order until one
//    takes it (the command's base protocol hit-tests its own rectangle).
//  - A command reports up to the button: entered -> rollover, left ->
//    normal, pressed -> pressed, entered pressed -> pressed, released ->
//    rollover, moved inside -> unchanged; the reporting command becomes
//    current, and the notification goes on up (coordinates back in the
//    parent's space) with the command as its source.
//
// Records: type 1, kind 8 or 9, 192-byte header (+120/+124 the icon list):
// name, icon list, parameter list, command directory, command records.
// Legacy type 4 (the word at +36 chooses plain or composite).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/CISCommand.h"
#include "components/CISComponent.h"
#include "imaging/CISIconList.h"

namespace kv {

class CISImage;

// The one command that the builders make: its word, id, rectangle (button
// coordinates) and which icon each state shows (state of kind
// stateKinds[i] shows icon iconIds[i], i < count).
struct ButtonCommandDesc {
  const char16_t* name = nullptr;
  int32_t id = -1;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t count = 0;
  const int32_t* iconIds = nullptr;
  const int32_t* stateKinds = nullptr;
};

class CISButton : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 192;
  enum Field : int32_t {
    kIconListOffsetAt = 120,
    kIconListSizeAt = 124,
  };
  static constexpr int32_t kLegacyType = 4;
  enum LegacyField : int32_t {
    kLegacyTypeAt = 4,
    kLegacyChildCountAt = 8,
    kLegacyDirectoryAt = 12,  // legacy types[count], then offsets[count]
    kLegacyXAt = 20,          // float percent of the reference width
    kLegacyYAt = 24,          // float percent of the reference height
    kLegacyWidthAt = 28,
    kLegacyHeightAt = 32,
    kLegacyCompositeAt = 36,  // 0 plain, 1 composite
    kLegacyIdAt = 40,
    kLegacyNameAt = 44,  // byte length, offset
    kLegacyTooltipAt = 88,
    kLegacyRecordEnd = 92,
  };

  explicit CISButton(CISComponent* parent = nullptr);
  ~CISButton() override;

  // --- CISObject / CISComponent ---
  // Twice the header + name + parameters + icon list + commands.
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind = this class's type, an icon list stored; else false and
  // nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  // The current command's (its current state's); null without one.
  const TooltipStyle* GetTooltipStyle() const override;
  const char16_t* GetTooltipText() const override;
  void ReleaseAll() override;  // component release, commands, icon list deleted
  // Component defaults, this class's type, an empty icon list, no commands.
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyButton
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Draws the current command's state picture over the button (see the
  // class comment); fires kind 12 instead when render listeners exist.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) override;
  void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;

  // --- builders: a button of exactly one command from raw material; false
  // when a count is not positive or an array is missing ---
  virtual bool CreateFromResources(const ButtonCommandDesc& desc, int32_t iconCount,
                                   GraphicsDevice* device, const char16_t* resourceType,
                                   const int32_t* resourceIds, uint32_t colourKey, int32_t filter,
                                   const int32_t* iconIds);
  virtual bool CreateFromMemoryFiles(const ButtonCommandDesc& desc, int32_t iconCount,
                                     GraphicsDevice* device, const uint8_t* const* datas,
                                     const int32_t* sizes, uint32_t colourKey, int32_t filter,
                                     const int32_t* iconIds);
  virtual bool CreateFromFiles(const ButtonCommandDesc& desc, int32_t iconCount,
                               GraphicsDevice* device, const char16_t* const* paths,
                               uint32_t colourKey, int32_t filter, const int32_t* iconIds);
  // The images and ids of `icons` are copied.
  virtual bool CreateFromIconList(const ButtonCommandDesc& desc, const CISIconList* icons);
  virtual bool CreateFromImages(const ButtonCommandDesc& desc, int32_t iconCount,
                                const CISImage* const* images, const int32_t* iconIds);

  // --- button ---
  // False for null, self or another type. Clones of the other's commands
  // (AddCommand: a plain button keeps the last), a copy of its icon list,
  // then the component part.
  virtual bool CopyButton(const CISButton* other);
  virtual void Enable();   // State 0 on the button and every command
  virtual void Disable();  // State 3 on the button and every command
  virtual void Show();     // Hidden 0 on the button and every command
  virtual void Hide();     // Hidden 1 on the button and every command
  virtual int32_t GetCommandCount() const { return static_cast<int32_t>(Commands.size()); }
  virtual CISCommand* GetCommandAt(int32_t index) const;
  // Adopts `command`; false for null or one already held (the caller keeps
  // it). replaceAll 1: the other commands are deleted first. The command's
  // parent becomes the button and its icon list the button's.
  virtual bool AddCommandEx(CISCommand* command, uint8_t replaceAll);
  // Plain button: AddCommandEx(command, 1). Composite: nothing removed.
  virtual bool AddCommand(CISCommand* command);
  bool AddCommand(std::unique_ptr<CISCommand> command);  // deleted when refused
  virtual bool RemoveCommand(CISCommand* command);       // deletes it
  virtual void RemoveAllCommands();
  virtual bool ContainsCommand(const CISCommand* command) const;
  virtual const std::vector<std::unique_ptr<CISCommand>>& GetCommands() const { return Commands; }
  virtual CISCommand* FindCommandByName(const char16_t* name) const;
  // The current command; when none is set yet, the first command becomes it.
  virtual CISCommand* GetCurrentCommand() const;
  virtual CISCommand* GetFirstNonNullCommand() const;
  virtual bool SetCurrentCommand(CISCommand* command);  // only a command held
  virtual bool SetCurrentCommandByName(const char16_t* name);
  virtual bool SetCurrentCommandAt(int32_t index);
  virtual CISCommand* GetFirstCommand() const;
  // Null: false; the list held: true; else a copy replaces the list and is
  // handed to every command; a command that refuses it (an empty copy) is
  // left without a list rather than on the deleted one.
  virtual bool SetIconList(const CISIconList* list);
  virtual CISIconList* GetIconList() const { return IconList.get(); }
  virtual CISIcon* GetNormalIcon() const;  // state 0 of the first command
  virtual int32_t GetIconCount() const;
  virtual CISIcon* GetIconAt(int32_t index) const;
  virtual bool AddImage(const CISImage* image, int32_t* outIconId);
  virtual bool AddIcon(CISIcon* icon);
  virtual bool RemoveIcon(CISIcon* icon);
  virtual void RemoveAllIcons();
  virtual bool ContainsIcon(const CISIcon* icon) const;
  virtual CISIcon* FindIconById(int32_t id) const;
  virtual int32_t GetLastIconId() const;  // -1 without a list or icons
  virtual CISIcon* GetCurrentStateIcon(int32_t stateKind) const;
  virtual CISImage* GetCurrentStateImage(int32_t stateKind) const;
  virtual int32_t CountIconUses(const CISIcon* icon) const;
  virtual int32_t CountIconIdUses(int32_t id) const;

 protected:
  // A button made by a subclass with its own type code.
  CISButton(CISComponent* parent, int32_t type);

 private:
  // The builders' common steps once the icon list is made.
  bool BuildFrom(const ButtonCommandDesc& desc, std::unique_ptr<CISIconList> icons);
  // Stores the list and hands it to every command (a command that refuses
  // it is left without one); the old list is deleted last.
  void AdoptIconList(std::unique_ptr<CISIconList> list);
  // Steps 1 to 3 of a command's report; false when the source is null.
  bool TakeReport(CISComponent* source, int32_t newState, bool changeState);
  template <typename Handler>
  bool Route(const Handler& handler);

  int32_t ClassType = kComponentButton;  // what ResetToDefaults restores
  std::vector<std::unique_ptr<CISCommand>> Commands;
  std::unique_ptr<CISIconList> IconList;
  mutable CISCommand* CurrentCommand = nullptr;  // one of Commands or null
};

}  // namespace kv
