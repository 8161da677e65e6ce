/*
 * Copies actions only between equal kinds and packs typed values into the raw bytes that
 * AddParameter takes.
 */
#include "model/CISAction.h"

#include <string_view>

namespace kv {

std::unique_ptr<CISObject> CISAction::Clone() const {
  // The kind must be given here, because CopyActionFrom refuses an object of another kind.
  auto copy = std::make_unique<CISAction>(ActionKind);
  if (!copy->CopyActionFrom(this)) return nullptr;
  return copy;
}

bool CISAction::CopyActionFrom(const CISAction* other) {
  if (!other || other == this || other->ActionKind != ActionKind) return false;
  return CopyObjectFrom(other);
}

void CISAction::ResetAction(int32_t kind) {
  ResetToDefaults();
  ActionKind = kind;
}

bool CISAction::AddStringParameter(const char16_t* name, const char16_t* text) {
  if (!text) return false;
  // Counts UTF-16 units plus the terminator, two bytes each: "URL" gives (3 + 1) * 2 = 8.
  const auto bytes = static_cast<int32_t>((std::u16string_view(text).size() + 1) * 2);
  return AddParameter(CISParameter::kKindString, text, bytes, name, 0);
}

bool CISAction::AddIntegerParameter(const char16_t* name, int32_t value) {
  return AddParameter(CISParameter::kKindInteger, &value, 4, name, 0);
}

}  // namespace kv
