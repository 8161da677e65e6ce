/*
 * Implements a command as an owned set of states, found by kind rather than by position, plus a
 * plain pointer to an icon list that it does not own. The list is handed on to the states, and
 * icon, image and tooltip queries go through them. Load and LoadLegacy check the record's own
 * structure before changing anything, then rebuild the states and bind them again to the list the
 * command already had. Single states that cannot be read are left out without refusing the
 * command.
 */
#include "components/CISCommand.h"

#include <algorithm>

#include "imaging/CISImage.h"
#include "model/CISFile.h"
#include "model/ChildRecords.h"
#include "model/RecordFormat.h"

namespace kv {

// The qualified call names the version to run, since a derived class's override cannot be reached
// during construction. The parent is set again after the reset, so it holds whatever the reset
// does.
CISCommand::CISCommand(CISComponent* parent) : CISComponent(parent) {
  CISCommand::ResetToDefaults();
  SetParent(parent);
}

// Setup's result is not reported here. When it refuses its arguments, the command keeps its
// default states and has no icon list.
CISCommand::CISCommand(CISComponent* parent, const char16_t* name, int32_t id, int32_t x, int32_t y,
                       int32_t width, int32_t height, CISIconList* iconList, int32_t count,
                       const int32_t* iconIds, const int32_t* stateKinds)
    : CISCommand(parent) {
  Setup(name, id, x, y, width, height, iconList, count, iconIds, stateKinds);
}

CISCommand::~CISCommand() = default;

std::unique_ptr<CISComponent> CISCommand::CreateInstance() const {
  return std::make_unique<CISCommand>();
}

void CISCommand::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentCommand;
  IconList = nullptr;
  States.clear();
  // One state is made for each standard kind, in order, with no icon list bound, since IconList
  // was cleared just above.
  for (int32_t kind = kStateNormal; kind <= kStateDisabled; ++kind)
    States.push_back(std::make_unique<CISState>(kind));
}

void CISCommand::ReleaseAll() {
  CISComponent::ReleaseAll();
  RemoveAllStates();
}

// `iconIds` and `stateKinds` are parallel arrays of at least `count` entries. The null checks come
// before SetIconList in the condition, so a missing array refuses the call before the list is
// bound. A kind for which the command has no state is passed over, and the result is still true.
bool CISCommand::Setup(const char16_t* name, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, CISIconList* iconList, int32_t count, const int32_t* iconIds,
                       const int32_t* stateKinds) {
  if (!iconList || !iconIds || !stateKinds || !SetIconList(iconList)) return false;
  SetName(name);
  Id = id;
  for (int32_t i = 0; i < count; ++i) SetStateIcon(stateKinds[i], iconIds[i]);
  Bounds = {x, y, width, height};
  Design = Bounds;
  return true;
}

bool CISCommand::SetStateIcon(int32_t kind, int32_t iconId) {
  CISState* state = GetStateByKind(kind);
  return state && state->SetIconId(iconId);
}

bool CISCommand::CopyFrom(const CISComponent* other) {
  // The cast gives null for a component that is not a command, and CopyCommandFrom refuses null.
  return CopyCommandFrom(dynamic_cast<const CISCommand*>(other));
}

bool CISCommand::CopyCommandFrom(const CISCommand* other) {
  // The self check is essential: RemoveAllStates below would destroy the very states about to be
  // copied.
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  RemoveAllStates();
  for (const auto& state : other->States) {
    auto copy = std::make_unique<CISState>(state->GetStateKind());
    copy->CopyStateFrom(state.get());
    AddState(std::move(copy));
  }
  // Both commands now share one list. The pointer is assigned directly, without the pass over the
  // states that SetIconList makes, so the copied states keep the binding CopyStateFrom gave them.
  IconList = other->IconList;
  return CISComponent::CopyFrom(other);
}

// AddState does not refuse a second state of the same kind, so when there are several, the first
// one added is found.
CISState* CISCommand::GetStateByKind(int32_t kind) const {
  for (const auto& state : States)
    if (state->GetStateKind() == kind) return state.get();
  return nullptr;
}

CISIcon* CISCommand::GetIconForState(int32_t kind) const {
  const CISState* state = GetStateByKind(kind);
  return state ? state->GetIcon() : nullptr;
}

CISImage* CISCommand::GetImageForState(int32_t kind) const {
  const CISIcon* icon = GetIconForState(kind);
  return icon ? icon->GetIconImage() : nullptr;
}

int32_t CISCommand::CountStatesUsingIcon(const CISIcon* icon) const {
  return icon ? CountStatesUsingIconId(icon->GetIconId()) : 0;
}

// Counts by the icon a state resolves to, not by the id it was given, so a state whose icon cannot
// be found does not count.
int32_t CISCommand::CountStatesUsingIconId(int32_t id) const {
  int32_t n = 0;
  for (const auto& state : States) {
    const CISIcon* icon = state->GetIcon();
    if (icon && icon->GetIconId() == id) ++n;
  }
  return n;
}

CISState* CISCommand::GetStateAt(int32_t index) const {
  if (index < 0 || index >= GetStateCount()) return nullptr;
  return States[static_cast<size_t>(index)].get();
}

bool CISCommand::ContainsState(const CISState* state) const {
  return state && std::any_of(States.begin(), States.end(),
                              [&](const auto& held) { return held.get() == state; });
}

// On true the command owns the state and will delete it, so it must come from new. On false
// nothing is taken over: the pointer was null or is held already.
bool CISCommand::AddState(CISState* state) {
  if (!state || ContainsState(state)) return false;
  States.emplace_back(state);
  return true;
}

// Takes over the state unless it is already held. In that case the argument is a second owner of
// the same object, and it must let go without deleting, or States would keep a dangling pointer.
bool CISCommand::AddState(std::unique_ptr<CISState> state) {
  if (!state) return false;
  if (ContainsState(state.get())) {
    (void)state.release();  // already owned
    return false;
  }
  States.push_back(std::move(state));
  return true;
}

// Destroys the state as well as removing it, so the caller's pointer is invalid after a true
// result. The null test guards the erase, as a null argument must never match.
bool CISCommand::RemoveState(CISState* state) {
  auto it = std::find_if(States.begin(), States.end(),
                         [&](const auto& held) { return held.get() == state; });
  if (!state || it == States.end()) return false;
  States.erase(it);
  return true;
}

// Setting the list already held returns at once without touching the states, which is why both
// loaders clear IconList before calling this. A null or empty list is refused and the earlier
// binding stays in place.
bool CISCommand::SetIconList(CISIconList* list) {
  if (!list) return false;
  if (list == IconList) return true;
  if (list->GetCount() < 1) return false;
  IconList = list;
  for (const auto& state : States) state->SetIconList(list);
  return true;
}

// Call this before the list is destroyed, since the command keeps only a plain pointer to it. The
// states themselves stay.
void CISCommand::UnbindIconList() {
  IconList = nullptr;
  for (const auto& state : States) state->UnbindIconList();
}

// The style and the text below follow the current state, so they can change whenever that state
// does; without a current state both are null.
const TooltipStyle* CISCommand::GetTooltipStyle() const {
  const CISState* state = GetCurrentState();
  return state ? state->GetTooltipStyle() : nullptr;
}

const char16_t* CISCommand::GetTooltipText() const {
  const CISState* state = GetCurrentState();
  return state ? state->GetTooltipText() : nullptr;
}

// ---------------------------------------------------------------------------
// Records

int32_t CISCommand::GetSavedSize() const {
  // The sum must match what Save appends: the header with its child states, the name and the
  // parameters. Anything added to Save needs its size added here.
  return SavedSizeWithChildren(kHeaderSize, States) + GetNameSavedSize() + GetParametersSavedSize();
}

int32_t CISCommand::Save(CISFile* file, int32_t offset, void* context,
                         ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  // When the writer cannot begin, the unchanged offset is returned, so the caller sees that no
  // space was used.
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  SaveChildren(writer, States, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory, rec::kChildBytesAt);
}

// Everything up to the name check only reads, so a record refused there leaves the command as it
// was. After that the old states are dropped, and a state that fails to load is skipped while the
// command still loads.
bool CISCommand::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentCommand))
    return false;
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.Has(base, kHeaderSize) || !buffer.ReadI32(base + kComponentTypeAt, type) ||
      type != kComponentCommand)
    return false;
  ChildDirectoryReader children;
  if (!children.Read(buffer, offset)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  LoadComponentBlock(buffer, offset);
  TakeWebAddressFromParameters();
  RemoveAllStates();
  const RecordBuffer nested = buffer.Nested();
  int32_t unsaved = 0;
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry entry = children.Entry(i);
    // An entry of four zeros stands for a state that was not saved and is only counted here; the
    // type test below then skips it.
    if (entry.type == 0 && entry.kind == 0 && entry.offset == 0 && entry.size == 0) ++unsaved;
    if (entry.type != rec::kState || entry.kind != rec::kState) continue;
    auto state = std::make_unique<CISState>(0);
    if (state->Load(nested, entry.offset, device)) AddState(std::move(state));
  }
  // A state without a picture writes no record, only an empty entry at the
  // directory's end: it comes back as a state of a standard kind the
  // command lacks, so that a command saved and read again keeps its states.
  for (int32_t kind = kStateNormal; kind <= kStateDisabled && unsaved > 0; ++kind) {
    // With the normal and disabled states read and two empty entries counted, the two kinds
    // between them are created. If there are more empty entries than missing kinds, the rest are
    // dropped.
    if (GetStateByKind(kind) != nullptr) continue;
    AddState(std::make_unique<CISState>(kind));
    --unsaved;
  }
  // States loaded into a command that already had its list are bound to it.
  CISIconList* list = IconList;
  // Clearing the pointer first gets past SetIconList's early return for an unchanged list, which
  // would leave the new states unbound. If the list has become empty meanwhile, it is refused and
  // the command ends up with none.
  IconList = nullptr;
  if (list) SetIconList(list);
  return true;
}

// Builds a web address action from the two parameters that describe one, and leaves the current
// action alone when either is absent or has the wrong kind or size. The address needs at least 2
// bytes, one UTF-16 unit, and the target exactly 4. SetAction is reached only if both parameters
// were accepted.
void CISCommand::TakeWebAddressFromParameters() {
  const CISParameter* url = FindParameterByName(CISAction::kUrl);
  const CISParameter* target = FindParameterByName(CISAction::kUrlTarget);
  if (!url || !target || url->GetKind() != CISParameter::kKindString ||
      target->GetKind() != CISParameter::kKindInteger || url->GetDataSize() < 2 ||
      target->GetDataSize() != 4)
    return;
  CISAction action(CISAction::kWebAddress);
  if (action.AddParameter(url->GetKind(), url->GetData(), url->GetDataSize(), CISAction::kUrl, 0) &&
      action.AddParameter(target->GetKind(), target->GetData(), 4, CISAction::kUrlTarget, 0))
    SetAction(&action);
}

namespace {

// The legacy strings of an action, in the order its parameters are appended.
struct LegacyActionDesc {
  // The number found in the legacy record, as opposed to `kind`, which is the value CISAction uses
  // for the same action.
  int32_t legacyType;
  int32_t kind;
  std::vector<std::pair<const char16_t*, int32_t>> strings;  // name, field offset
};

// The table is built once, on the first call. There is no entry for type 2, so a record carrying
// that or any other unlisted number loads without an action. Each field offset points to a pair of
// values, the string's size and then its offset.
const std::vector<LegacyActionDesc>& LegacyActions() {
  static const std::vector<LegacyActionDesc> descs = {
      {0, CISAction::kWebAddress, {{CISAction::kUrl, CISCommand::kLegacyUrlAt}}},
      {1, CISAction::kNamedCommand, {{CISAction::kCommandName, CISCommand::kLegacyNameAt}}},
      {3,
       CISAction::kApplication,
       {{CISAction::kApplicationPathname, CISCommand::kLegacyApplicationPathAt},
        {CISAction::kApplicationParameters, CISCommand::kLegacyApplicationParametersAt}}},
      {4,
       CISAction::kDocument,
       {{CISAction::kDocumentPathname, CISCommand::kLegacyDocumentPathAt}}},
      {5,
       CISAction::kEmail,
       {{CISAction::kEmailAddress, CISCommand::kLegacyEmailAddressAt},
        {CISAction::kEmailRecipientName, CISCommand::kLegacyEmailRecipientAt},
        {CISAction::kEmailAttachment, CISCommand::kLegacyEmailAttachmentAt}}},
  };
  return descs;
}

}  // namespace

bool CISCommand::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                            int32_t referenceHeight, GraphicsDevice* device) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType) return false;
  if (!buffer.Has(base, kLegacyRecordEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  // A false result means a broken string and refuses the record, while a string that is merely
  // absent succeeds and leaves `out` empty.
  const auto legacyString = [&](int32_t at, std::optional<std::u16string>& out) {
    return rec::ReadLegacyString(buffer, word(at), word(at + 4), out);
  };
  std::optional<std::u16string> name;
  if (!legacyString(kLegacyNameAt, name)) return false;
  const int32_t count = word(8);
  // With 4 children the types fill bytes 0..15 of the directory and the offsets bytes 16..31, so
  // child 1 has its type at 4 and its offset at 20. A count of zero or less skips the range check
  // and the loop below, leaving the command without states.
  const int32_t directoryOffset = word(12);
  // The legacy directory: `count` types, then `count` offsets (8 bytes each).
  if (count > 0 && !buffer.Has(directoryOffset, int64_t{count} * 8)) return false;

  // The action is read before anything changes, so a broken string refuses
  // the whole record.
  std::unique_ptr<CISAction> action;
  if (word(kLegacyHasActionAt) != 0) {
    const int32_t legacyAction = word(kLegacyActionTypeAt);
    for (const LegacyActionDesc& desc : LegacyActions()) {
      if (desc.legacyType != legacyAction) continue;
      action = std::make_unique<CISAction>(desc.kind);
      for (const auto& [paramName, at] : desc.strings) {
        std::optional<std::u16string> text;
        if (!legacyString(at, text)) return false;
        // An absent string is stored as an empty one (a terminator alone).
        action->AddStringParameter(paramName, text ? text->c_str() : u"");
      }
      // The target is an integer, so it cannot be in the table of strings. It is added after the
      // address, the same order TakeWebAddressFromParameters uses.
      if (desc.kind == CISAction::kWebAddress)
        action->AddIntegerParameter(CISAction::kUrlTarget, word(kLegacyUrlTargetAt));
    }
  }

  // From here on the command changes and nothing refuses the record any more. Children of other
  // types, and states that cannot be read, are passed over.
  RemoveAllStates();
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t childType = buffer.I32(int64_t{directoryOffset} + int64_t{i} * 4);
    const int32_t childOffset = buffer.I32(int64_t{directoryOffset} + (int64_t{count} + i) * 4);
    if (childType != CISState::kLegacyType) continue;
    auto state = std::make_unique<CISState>(0);
    if (state->LoadLegacy(nested, childOffset, referenceWidth, referenceHeight, device))
      AddState(std::move(state));
  }
  // Clearing first makes a record without a name remove the old one instead of keeping it.
  Name.Clear();
  if (name) Name.Set(std::move(*name));
  Id = word(20);
  // The four values are left, top, width and height in percent of the reference size: the first
  // and third scale with its width, the others with its height.
  float percent[4] = {};
  for (int i = 0; i < 4; ++i) buffer.ReadF32(base + kLegacyRectAt + 4 * i, percent[i]);
  Bounds = {FromPercent(referenceWidth, percent[0]), FromPercent(referenceHeight, percent[1]),
            FromPercent(referenceWidth, percent[2]), FromPercent(referenceHeight, percent[3])};
  Design = Bounds;
  // A record without a known action leaves the command's present action untouched.
  if (action) SetAction(action.get());
  CISIconList* list = IconList;
  // The pointer is cleared for the same reason as in Load: the states just read must be bound even
  // though the list is unchanged.
  IconList = nullptr;
  if (list) SetIconList(list);
  return true;
}

}  // namespace kv
