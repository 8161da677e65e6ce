/*
 * Implements a button that owns commands, which are clickable regions, and one icon list that
 * those commands borrow. Mouse input is shifted into button coordinates and offered to the
 * commands; a command reports back through the On... notifications, which set its state, make it
 * current and pass the event on upward. Render then draws the icon image that the current
 * command's state selects. Because commands hold plain pointers into the icon list, code that
 * swaps the list has to rebind them. The builders and loaders check their input first and replace
 * the held content afterwards.
 */
#include "controls/CISButton.h"

#include <algorithm>
#include <utility>

#include "imaging/CISImage.h"
#include "model/CISFile.h"
#include "model/ChildRecords.h"
#include "model/RecordFormat.h"

namespace kv {

CISButton::CISButton(CISComponent* parent) : CISButton(parent, kComponentButton) {}

// ClassType keeps the type code given at construction, so ResetToDefaults and Load can restore
// Type from it after the base class has written its own fields.
CISButton::CISButton(CISComponent* parent, int32_t type)
    : CISComponent(parent), ClassType(type), IconList(std::make_unique<CISIconList>()) {
  Type = type;
}

// Type is set after the base reset so that this class's code is the value that remains. Commands
// are removed before the icon list is replaced, since they still point into the old one.
void CISButton::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = ClassType;
  RemoveAllCommands();
  IconList = std::make_unique<CISIconList>();
}

CISButton::~CISButton() {
  // Commands go before the icon list they borrow.
  CurrentCommand = nullptr;
  // Members are destroyed in reverse order of declaration, which would delete IconList before
  // Commands. Clearing the vector here turns that order round.
  Commands.clear();
}

std::unique_ptr<CISComponent> CISButton::CreateInstance() const {
  return std::make_unique<CISButton>();
}

// Leaves IconList null, not empty, which is why the icon methods below test it. ResetToDefaults,
// SetIconList, a builder or a successful load gives the button a list again.
void CISButton::ReleaseAll() {
  CISComponent::ReleaseAll();
  RemoveAllCommands();
  IconList.reset();
}

// ---------------------------------------------------------------------------
// Commands

CISCommand* CISButton::GetCommandAt(int32_t index) const {
  if (index < 0 || index >= GetCommandCount()) return nullptr;
  return Commands[static_cast<size_t>(index)].get();
}

bool CISButton::ContainsCommand(const CISCommand* command) const {
  return command && std::any_of(Commands.begin(), Commands.end(),
                                [&](const auto& held) { return held.get() == command; });
}

// The check for a command already held must come before the removal: otherwise adding a held
// command with replaceAll 1 would delete the very object being added. On success the vector owns
// the raw pointer; on false nothing has changed.
bool CISButton::AddCommandEx(CISCommand* command, uint8_t replaceAll) {
  if (!command || ContainsCommand(command)) return false;
  if (replaceAll == 1) RemoveAllCommands();
  command->SetParent(this);
  if (IconList) command->SetIconList(IconList.get());  // an empty list is refused
  Commands.emplace_back(command);
  return true;
}

bool CISButton::AddCommand(CISCommand* command) { return AddCommandEx(command, 1); }

// Ownership is released before the raw overload runs, because on success the vector becomes the
// owner. After a refusal nobody else owns the object, so it is deleted here.
bool CISButton::AddCommand(std::unique_ptr<CISCommand> command) {
  if (!command) return false;
  if (ContainsCommand(command.get())) {
    (void)command.release();  // already owned
    // Letting the smart pointer delete the command would leave the entry in Commands dangling, so
    // it lets go without deleting.
    return false;
  }
  CISCommand* raw = command.release();
  if (AddCommand(raw)) return true;
  delete raw;
  return false;
}

// Removing the current command resets CurrentCommand to null, and the next GetCurrentCommand call
// then falls back to the first command left.
bool CISButton::RemoveCommand(CISCommand* command) {
  auto it = std::find_if(Commands.begin(), Commands.end(),
                         [&](const auto& held) { return held.get() == command; });
  if (!command || it == Commands.end()) return false;
  if (CurrentCommand == command) CurrentCommand = nullptr;
  // The command is moved out so that its destructor runs on return, when the vector no longer
  // lists it.
  std::unique_ptr<CISCommand> doomed = std::move(*it);
  Commands.erase(it);
  return true;
}

// The commands are deleted when the local vector goes out of scope, so by then the button already
// shows an empty list and no current command.
void CISButton::RemoveAllCommands() {
  CurrentCommand = nullptr;
  std::vector<std::unique_ptr<CISCommand>> doomed = std::move(Commands);
  Commands.clear();
}

// The comparison is exact, including case. Commands without a name are skipped, and among
// duplicates the earliest in the list wins.
CISCommand* CISButton::FindCommandByName(const char16_t* name) const {
  if (!name) return nullptr;
  const std::u16string_view wanted(name);
  for (const auto& command : Commands) {
    const char16_t* n = command->GetName();
    if (n && std::u16string_view(n) == wanted) return command.get();
  }
  return nullptr;
}

// Although const, this may write the mutable CurrentCommand. Rendering or asking for a tooltip can
// therefore fix the first command as current. With no commands the result is null and the choice
// is tried again on the next call.
CISCommand* CISButton::GetCurrentCommand() const {
  if (!CurrentCommand) CurrentCommand = GetFirstNonNullCommand();
  return CurrentCommand;
}

CISCommand* CISButton::GetFirstNonNullCommand() const {
  for (const auto& command : Commands)
    if (command) return command.get();
  return nullptr;
}

// Null is refused by ContainsCommand, so this cannot be used to clear the current command. The
// lookups by name and by index rely on that: a miss gives null, the call returns false and the
// current command stays.
bool CISButton::SetCurrentCommand(CISCommand* command) {
  if (!ContainsCommand(command)) return false;
  CurrentCommand = command;
  return true;
}

bool CISButton::SetCurrentCommandByName(const char16_t* name) {
  return SetCurrentCommand(FindCommandByName(name));
}

bool CISButton::SetCurrentCommandAt(int32_t index) {
  return SetCurrentCommand(GetCommandAt(index));
}

CISCommand* CISButton::GetFirstCommand() const {
  return Commands.empty() ? nullptr : Commands.front().get();
}

// Overwrites whatever state each command had, so a pressed or rollover command goes back to normal
// as well.
void CISButton::Enable() {
  State = kStateNormal;
  for (const auto& command : Commands) command->SetState(kStateNormal);
}

// Reaches only the commands held now. One added later keeps its own state until Render pushes the
// disabled state into it as the current command.
void CISButton::Disable() {
  State = kStateDisabled;
  for (const auto& command : Commands) command->SetState(kStateDisabled);
}

void CISButton::Show() {
  Hidden = 0;
  for (const auto& command : Commands) command->SetHidden(0);
}

void CISButton::Hide() {
  Hidden = 1;
  for (const auto& command : Commands) command->SetHidden(1);
}

// ---------------------------------------------------------------------------
// Icons

bool CISButton::SetIconList(const CISIconList* list) {
  if (!list) return false;
  if (list == IconList.get()) return true;
  // The copy is completed before the held list is touched, so a failed copy leaves the button and
  // its commands as they were.
  auto copy = std::make_unique<CISIconList>();
  if (!copy->CopyIconListFrom(list)) return false;
  AdoptIconList(std::move(copy));
  return true;
}

// Takes ownership of the list. A null list is accepted and unbinds every command.
void CISButton::AdoptIconList(std::unique_ptr<CISIconList> list) {
  std::unique_ptr<CISIconList> old = std::exchange(IconList, std::move(list));
  // Every command lets go of the old list before it is deleted; one that
  // refuses the new list (an empty one) is left without a list.
  for (const auto& command : Commands)
    if (!IconList || !command->SetIconList(IconList.get())) command->UnbindIconList();
  old.reset();
}

// Uses the first command rather than the current one, so hovering over another region does not
// change the result.
CISIcon* CISButton::GetNormalIcon() const {
  const CISCommand* first = GetFirstCommand();
  return first ? first->GetIconForState(kStateNormal) : nullptr;
}

int32_t CISButton::GetIconCount() const { return IconList ? IconList->GetCount() : 0; }
CISIcon* CISButton::GetIconAt(int32_t index) const {
  return IconList ? IconList->GetAt(index) : nullptr;
}
// Without a list the id is set to -1 before returning, so a caller that ignores the result still
// reads a defined value.
bool CISButton::AddImage(const CISImage* image, int32_t* outIconId) {
  if (!IconList) {
    if (outIconId) *outIconId = -1;
    return false;
  }
  return IconList->AddImage(image, outIconId);
}
bool CISButton::AddIcon(CISIcon* icon) { return IconList && IconList->AddIcon(icon); }
bool CISButton::RemoveIcon(CISIcon* icon) { return IconList && IconList->RemoveIcon(icon); }
void CISButton::RemoveAllIcons() {
  if (IconList) IconList->RemoveAll();
}
bool CISButton::ContainsIcon(const CISIcon* icon) const {
  return IconList && IconList->ContainsIcon(icon);
}
CISIcon* CISButton::FindIconById(int32_t id) const {
  return IconList ? IconList->FindIconById(id) : nullptr;
}
int32_t CISButton::GetLastIconId() const { return IconList ? IconList->GetLastIconId() : -1; }

// Looks up the icon for the kind passed in, whatever state the command is in at the moment.
CISIcon* CISButton::GetCurrentStateIcon(int32_t stateKind) const {
  const CISCommand* command = GetCurrentCommand();
  return command ? command->GetIconForState(stateKind) : nullptr;
}

CISImage* CISButton::GetCurrentStateImage(int32_t stateKind) const {
  const CISIcon* icon = GetCurrentStateIcon(stateKind);
  return icon ? icon->GetIconImage() : nullptr;
}

// Sums over the commands without consulting the icon list: 2 states in one command and 1 in
// another give 3.
int32_t CISButton::CountIconUses(const CISIcon* icon) const {
  int32_t n = 0;
  for (const auto& command : Commands) n += command->CountStatesUsingIcon(icon);
  return n;
}

int32_t CISButton::CountIconIdUses(int32_t id) const {
  int32_t n = 0;
  for (const auto& command : Commands) n += command->CountStatesUsingIconId(id);
  return n;
}

const TooltipStyle* CISButton::GetTooltipStyle() const {
  const CISCommand* command = GetCurrentCommand();
  return command ? command->GetTooltipStyle() : nullptr;
}

const char16_t* CISButton::GetTooltipText() const {
  const CISCommand* command = GetCurrentCommand();
  return command ? command->GetTooltipText() : nullptr;
}

// ---------------------------------------------------------------------------
// Copies and builders

bool CISButton::CopyFrom(const CISComponent* other) {
  // The cast gives null for a null pointer and for a component that is not a button, and
  // CopyButton refuses both.
  return CopyButton(dynamic_cast<const CISButton*>(other));
}

// The type test keeps plain and composite buttons from being copied into each other. It and the
// self test come before the removal, so a refused call changes nothing.
bool CISButton::CopyButton(const CISButton* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  RemoveAllCommands();
  for (const auto& command : other->Commands) {
    auto copy = std::make_unique<CISCommand>(this);
    copy->CopyCommandFrom(command.get());
    // Each clone is first bound to this button's present list; SetIconList below then moves the
    // commands to the copied one. In a plain button each add replaces the one before, so of three
    // source commands the third remains.
    AddCommand(std::move(copy));
  }
  // If the source has no list, this button keeps its own.
  if (other->IconList) SetIconList(other->IconList.get());
  return CISComponent::CopyFrom(other);
}

// Setup works on the new list while the button is still untouched, so a bad description returns
// false without losing the old content. AddCommand may bind the command to the old list for a
// moment; AdoptIconList then moves it to the new list before the old one is deleted.
bool CISButton::BuildFrom(const ButtonCommandDesc& desc, std::unique_ptr<CISIconList> icons) {
  auto command = std::make_unique<CISCommand>(this);
  if (!command->Setup(desc.name, desc.id, desc.x, desc.y, desc.width, desc.height, icons.get(),
                      desc.count, desc.iconIds, desc.stateKinds))
    return false;
  // The smart pointer is empty after the move below, so the raw pointer is kept for reading the
  // normal icon.
  CISCommand* raw = command.get();
  if (!AddCommand(std::move(command))) return false;
  AdoptIconList(std::move(icons));
  const CISIcon* normal = raw->GetNormalIcon();
  const int32_t w = normal ? normal->GetWidth() : 0;
  const int32_t h = normal ? normal->GetHeight() : 0;
  // The button takes its size from the normal icon, not from desc.width and desc.height, which
  // describe the command's region. Without a normal icon it becomes 0 by 0. The position is left
  // alone.
  Bounds.Width = Design.Width = w;
  Bounds.Height = Design.Height = h;
  return true;
}

namespace {

// iconCount counts the pictures and desc.count the state assignments, and the two need not match:
// four states may share two icons. The name and the rectangle are not checked here.
bool DescUsable(const ButtonCommandDesc& desc, int32_t iconCount) {
  return iconCount > 0 && desc.count > 0 && desc.iconIds && desc.stateKinds;
}

}  // namespace

// Like the other builders, this fills a separate icon list first, so a picture that fails to load
// leaves the button's present commands and icons in place.
bool CISButton::CreateFromResources(const ButtonCommandDesc& desc, int32_t iconCount,
                                    GraphicsDevice* device, const char16_t* resourceType,
                                    const int32_t* resourceIds, uint32_t colourKey, int32_t filter,
                                    const int32_t* iconIds) {
  if (!DescUsable(desc, iconCount) || !resourceIds) return false;
  auto icons = std::make_unique<CISIconList>();
  if (!icons->ReplaceFromResources(iconCount, device, resourceType, resourceIds, colourKey, filter,
                                   iconIds))
    return false;
  return BuildFrom(desc, std::move(icons));
}

bool CISButton::CreateFromMemoryFiles(const ButtonCommandDesc& desc, int32_t iconCount,
                                      GraphicsDevice* device, const uint8_t* const* datas,
                                      const int32_t* sizes, uint32_t colourKey, int32_t filter,
                                      const int32_t* iconIds) {
  if (!DescUsable(desc, iconCount) || !datas || !sizes) return false;
  auto icons = std::make_unique<CISIconList>();
  if (!icons->ReplaceFromMemory(iconCount, device, datas, sizes, colourKey, filter, iconIds))
    return false;
  return BuildFrom(desc, std::move(icons));
}

bool CISButton::CreateFromFiles(const ButtonCommandDesc& desc, int32_t iconCount,
                                GraphicsDevice* device, const char16_t* const* paths,
                                uint32_t colourKey, int32_t filter, const int32_t* iconIds) {
  if (!DescUsable(desc, iconCount) || !paths) return false;
  auto icons = std::make_unique<CISIconList>();
  if (!icons->ReplaceFromFiles(iconCount, device, paths, colourKey, filter, iconIds)) return false;
  return BuildFrom(desc, std::move(icons));
}

// Flattens the source into parallel arrays of images and ids, then goes through CreateFromImages,
// so that path makes the new list and repeats the checks.
bool CISButton::CreateFromIconList(const ButtonCommandDesc& desc, const CISIconList* source) {
  if (!source || !DescUsable(desc, source->GetCount())) return false;
  std::vector<CISImage*> images;
  std::vector<int32_t> ids;
  int32_t count = 0;
  source->GetIconArrays(&count, &images, &ids);
  std::vector<const CISImage*> constImages(images.begin(), images.end());
  return CreateFromImages(desc, count, constImages.data(), ids.data());
}

bool CISButton::CreateFromImages(const ButtonCommandDesc& desc, int32_t iconCount,
                                 const CISImage* const* images, const int32_t* iconIds) {
  if (!DescUsable(desc, iconCount) || !images || !iconIds) return false;
  auto icons = std::make_unique<CISIconList>();
  if (!icons->ReplaceFromImages(iconCount, images, iconIds)) return false;
  return BuildFrom(desc, std::move(icons));
}

// ---------------------------------------------------------------------------
// Input: routed to the commands; their reports move their states

template <typename Handler>
bool CISButton::Route(const Handler& handler) {
  // An inert button leaves the event unconsumed. Otherwise the first command to accept it ends the
  // search, so where regions overlap the earlier command in the list wins.
  if (IsInert()) return false;
  // By index: a listener called on the way may change the commands.
  for (size_t i = 0; i < Commands.size(); ++i)
    if (handler(*Commands[i])) return true;
  return false;
}

bool CISButton::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  // Commands use coordinates relative to the button: with Bounds.X at 100, a pointer at x 130
  // reaches them as 30.
  const int32_t bx = WrapSub(x, Bounds.X), by = WrapSub(y, Bounds.Y);
  return Route([&](CISCommand& c) { return c.OnMouseMove(bx, by, keys); });
}

bool CISButton::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  const int32_t bx = WrapSub(x, Bounds.X), by = WrapSub(y, Bounds.Y);
  return Route([&](CISCommand& c) { return c.OnMouseDown(bx, by, keys); });
}

bool CISButton::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  const int32_t bx = WrapSub(x, Bounds.X), by = WrapSub(y, Bounds.Y);
  return Route([&](CISCommand& c) { return c.OnMouseUp(bx, by, keys); });
}

// Only the point is shifted; the wheel delta is passed on as it came.
bool CISButton::OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) {
  const int32_t bx = WrapSub(x, Bounds.X), by = WrapSub(y, Bounds.Y);
  return Route([&](CISCommand& c) { return c.OnMouseWheel(delta, bx, by, keys); });
}

// Returns whether the notification should go on to the base class. With changeState false only the
// null test applies and newState is ignored.
bool CISButton::TakeReport(CISComponent* source, int32_t newState, bool changeState) {
  if (!source) return false;
  if (changeState) {
    if (source->GetComponentType() == kComponentCommand) {
      // The type test above is what makes this static_cast valid.
      auto* command = static_cast<CISCommand*>(source);
      command->SetState(newState);
      // A command this button does not hold still gets the new state, but SetCurrentCommand
      // refuses it and the current command stays.
      SetCurrentCommand(command);
    }
    // Done for a source of any type. A button without a parent has nobody to notify.
    if (Parent) Parent->Invalidate(this, 1);
  }
  return true;
}

void CISButton::OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  // The state is already changed when the base class is told. Coordinates are shifted back for the
  // parent, the reverse of OnMouseMove: 30 with Bounds.X at 100 becomes 130 again.
  if (TakeReport(source, kStateRollover, true))
    CISComponent::OnEntered(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

// The command being left also becomes current, so the button then shows that command's normal
// picture.
void CISButton::OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakeReport(source, kStateNormal, true))
    CISComponent::OnLeft(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

void CISButton::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakeReport(source, kStatePressed, true))
    CISComponent::OnPressed(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

void CISButton::OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakeReport(source, kStatePressed, true))
    CISComponent::OnEnteredPressed(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

// Release leads to rollover rather than normal; the return to normal comes with OnLeft.
void CISButton::OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakeReport(source, kStateRollover, true))
    CISComponent::OnReleased(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

void CISButton::OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  // The 0 is unused because changeState is false. Plain movement therefore changes no state and
  // does not invalidate the parent.
  if (TakeReport(source, 0, false))
    CISComponent::OnMovedInside(source, WrapAdd(x, Bounds.X), WrapAdd(y, Bounds.Y), keys);
}

// ---------------------------------------------------------------------------
// Drawing

bool CISButton::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (Hidden == 1) return false;
  const int32_t x = WrapAdd(originX, Bounds.X), y = WrapAdd(originY, Bounds.Y);
  // Listeners replace the built-in drawing entirely. This comes before the sprite and command
  // tests, so they are called, and true is returned, even without either.
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, x, y, Bounds.Width, Bounds.Height, 0);
    return true;
  }
  CISCommand* command = GetCurrentCommand();
  if (!sprite || !command) return false;
  // Only disabled and rollover are forced from the button onto the command. A normal or pressed
  // button State is not copied, since that would overwrite the state that mouse input gave the
  // command.
  if (State == kStateDisabled || State == kStateRollover) command->SetState(State);
  // The button's own flag overrides whatever the current command held.
  command->SetHidden(Hidden);
  // Any missing link from state to icon to image ends in false with nothing drawn.
  const CISState* state = command->GetCurrentState();
  const CISIcon* icon = state ? state->GetIcon() : nullptr;
  const CISImage* image = icon ? icon->GetIconImage() : nullptr;
  if (!image) return false;
  return image->DrawSized(sprite, x, y, Bounds.Width, Bounds.Height, colour);
}

// ---------------------------------------------------------------------------
// Records

int32_t CISButton::GetSavedSize() const {
  return SavedSizeWithChildren(kHeaderSize, Commands) + GetNameSavedSize() +
         GetParametersSavedSize() + (IconList ? IconList->GetSavedSize() : 0);
}

int32_t CISButton::Save(CISFile* file, int32_t offset, void* context,
                        ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  // Returning the starting offset tells the caller that no space was used.
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.SaveNested(kIconListOffsetAt, kIconListSizeAt, [&](int32_t at) {
    // Without a list the start position is returned unchanged, meaning no bytes were written. Load
    // refuses a record whose icon list size is 0.
    return IconList ? IconList->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  SaveChildren(writer, Commands, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory);  // +52 stays 0 in a button record
}

bool CISButton::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, Type)) return false;
  // Widened to 64 bits so that adding a field offset cannot overflow.
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  const int32_t iconListOffset = buffer.I32(base + kIconListOffsetAt);
  const int32_t iconListSize = buffer.I32(base + kIconListSizeAt);
  // The offset counts from the start of the buffer, as its use in icons->Load shows. One that
  // falls before headerSize is refused.
  if (iconListOffset < header.headerSize || iconListSize == 0) return false;
  ChildDirectoryReader children;
  if (!children.Read(buffer, offset)) return false;
  // Only tests that the name is readable, so a bad one is rejected before anything is replaced;
  // LoadObjectFields comes later.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  const RecordBuffer nested = buffer.Nested();
  if (IconList) IconList->RemoveAll();
  auto icons = std::make_unique<CISIconList>();
  // An unreadable icon list does not fail the whole load: the button carries on with its emptied
  // list, or with a new empty one.
  if (icons->Load(nested, iconListOffset, device)) {
    IconList = std::move(icons);
  } else if (!IconList) {
    IconList = std::make_unique<CISIconList>();
  }

  RemoveAllCommands();
  // Must follow the icon list, because AddCommand binds each command to it. Foreign entries and
  // commands that fail to load are skipped, and a plain button ends up with the last one that
  // loads.
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry entry = children.Entry(i);
    if (entry.type != rec::kComponent || entry.kind != kComponentCommand) continue;
    auto command = std::make_unique<CISCommand>(this);
    if (command->Load(nested, entry.offset, device)) AddCommand(std::move(command));
  }

  if (header.nameSize > 0) {
    LoadObjectFields(buffer, header);
  } else {
    // The name stays when none is stored.
    OwnedString name = Name;
    LoadObjectFields(buffer, header);
    Name = name;
  }
  LoadComponentBlock(buffer, offset);
  // The record's kind was checked against this class; a type word in the
  // block that says otherwise does not turn the object into another class.
  Type = ClassType;
  return true;
}

bool CISButton::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                           int32_t referenceHeight, GraphicsDevice* device) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType) return false;
  // Covers every fixed field, so the word helper and the float reads below stay within the buffer.
  if (!buffer.Has(base, kLegacyRecordEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t count = word(kLegacyChildCountAt);
  const int32_t directoryOffset = word(kLegacyDirectoryAt);
  // Each child takes 8 bytes, a type and an offset, stored as two arrays. With 3 children the
  // directory is 24 bytes: types at +0, +4 and +8, offsets from +12, so child 1 has its offset at
  // (3 + 1) * 4 = 16. A count of zero or less gives a button without children.
  if (count > 0 && !buffer.Has(directoryOffset, int64_t{count} * 8)) return false;
  std::optional<std::u16string> name;
  if (!rec::ReadLegacyString(buffer, word(kLegacyNameAt), word(kLegacyNameAt + 4), name))
    return false;

  // Icons are gathered in a separate list because the directory may mix icons and commands in any
  // order.
  auto icons = std::make_unique<CISIconList>();
  if (IconList) IconList->RemoveAll();
  RemoveAllCommands();
  const int32_t width = word(kLegacyWidthAt);
  const int32_t height = word(kLegacyHeightAt);
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t childType = buffer.I32(int64_t{directoryOffset} + int64_t{i} * 4);
    const int32_t childOffset = buffer.I32(int64_t{directoryOffset} + (int64_t{count} + i) * 4);
    if (childType == CISIcon::kLegacyType) {
      auto icon = std::make_unique<CISIcon>();
      if (icon->LoadLegacy(nested, childOffset, referenceWidth, referenceHeight, device))
        icons->AddIcon(std::move(icon));
    } else if (childType == CISCommand::kLegacyType) {
      auto command = std::make_unique<CISCommand>(this);
      // Commands are scaled against the button's own width and height, while icons receive the
      // reference size. A child that fails to load is left out and the rest continue.
      if (command->LoadLegacy(nested, childOffset, width, height, device))
        AddCommand(std::move(command));
    }
  }
  IconList = std::move(icons);
  // Commands can be bound only now that the list is complete. During the loop AddCommand could
  // offer them only the old list, which had been emptied and is therefore refused.
  for (const auto& command : Commands) command->SetIconList(IconList.get());
  // Unlike Load, a legacy record without a name clears the existing one.
  Name.Clear();
  if (name) Name.Set(std::move(*name));
  Id = word(kLegacyIdAt);
  float px = 0, py = 0;
  buffer.ReadF32(base + kLegacyXAt, px);
  buffer.ReadF32(base + kLegacyYAt, py);
  // Only the position is a percentage: 25 percent of a reference width of 800 gives x 200. Width
  // and height are used as stored.
  Bounds = {FromPercent(referenceWidth, px), FromPercent(referenceHeight, py), width, height};
  Design = Bounds;
  LoadLegacyTooltip(buffer, word(kLegacyTooltipAt), 0);
  return true;
}

}  // namespace kv
