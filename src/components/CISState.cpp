#include "components/CISState.h"

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

CISState::CISState(int32_t stateKind) {
  CISState::ResetToDefaults();
  StateKind = stateKind;
}

std::unique_ptr<CISObject> CISState::Clone() const {
  auto copy = std::make_unique<CISState>(StateKind);
  if (!copy->CopyStateFrom(this)) return nullptr;
  return copy;
}

void CISState::ResetToDefaults() {
  CISObject::ResetToDefaults();
  StateKind = 0;
  IconList = nullptr;
  IconId = -1;
}

bool CISState::CopyStateFrom(const CISState* other) {
  if (!other || other == this) return false;
  IconList = other->IconList;
  IconId = other->IconId;
  StateKind = other->StateKind;
  return CopyObjectFrom(other);
}

bool CISState::Bind(CISIconList* iconList, int32_t iconId, const char16_t* tooltipText) {
  if (!iconList || !iconList->FindIconById(iconId) || !SetIconList(iconList)) return false;
  IconId = iconId;
  SetTooltipText(tooltipText);
  return true;
}

bool CISState::SetIconList(CISIconList* list) {
  if (!list) return false;
  if (list == IconList) return true;
  if (list->GetCount() < 1) return false;
  IconList = list;
  return true;
}

bool CISState::SetIconId(int32_t id) {
  if (!GetIconById(id)) return false;
  IconId = id;
  return true;
}

bool CISState::SetIcon(const CISIcon* icon) {
  if (!IconList || !icon || !IconList->ContainsIcon(icon) || !icon->IsValid()) return false;
  IconId = icon->GetIconId();
  return true;
}

CISIcon* CISState::GetIconById(int32_t id) const {
  if (!IconList || id < 0) return nullptr;
  return IconList->FindIconById(id);
}

int32_t CISState::GetSavedSize() const {
  return 144 + GetNameSavedSize() + GetTooltipTextSavedSize() + GetParametersSavedSize();
}

int32_t CISState::Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const {
  if (!HasIcon()) return offset;
  RecordWriter writer(file, offset, kHeaderSize, rec::kState, rec::kState, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.AddString(kTooltipSizeAt, kTooltipOffsetAt, TooltipText);
  SaveParameters(writer, context);
  writer.PutI32(kParamEndAt, writer.GetI32(rec::kParamOffsetAt) + writer.GetI32(rec::kParamSizeAt));
  writer.PutI32(kStateKindAt, StateKind);
  writer.PutI32(kIconIdAt, IconId);
  return writer.Finish(directory);
}

bool CISState::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice*) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kState, rec::kState)) return false;
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  const int32_t tooltipSize = buffer.I32(base + kTooltipSizeAt);
  const int32_t tooltipOffset = buffer.I32(base + kTooltipOffsetAt);
  // Strings are checked before anything changes.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;
  if (tooltipSize > 0 && !buffer.ReadTerminatedString(tooltipOffset)) return false;
  StateKind = buffer.I32(base + kStateKindAt);
  IconId = buffer.I32(base + kIconIdAt);
  LoadObjectFields(buffer, header);
  rec::LoadString(buffer, tooltipSize, tooltipOffset, TooltipText);
  return true;
}

bool CISState::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t, int32_t,
                          GraphicsDevice*) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType || !buffer.Has(base, 36)) return false;
  std::optional<std::u16string> tooltip;
  if (!rec::ReadLegacyString(buffer, buffer.I32(base + 28), buffer.I32(base + 32), tooltip))
    return false;
  StateKind = buffer.I32(base + 20);
  IconId = buffer.I32(base + 24);
  if (tooltip) TooltipText.Set(std::move(*tooltip));
  return true;
}

}  // namespace kv
