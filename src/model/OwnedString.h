// OwnedString: the string field of a persistent object. Unset is distinct from
// empty; the accessors follow one rule set:
//   Set(null) -> false, unchanged; Set(Get()) -> true, unchanged;
//   otherwise a copy is stored -> true.
//   SavedSize() = UTF-16 units x 2 + 2 (terminator included), 0 when unset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class OwnedString {
 public:
  OwnedString() = default;
  OwnedString(const OwnedString&) = default;
  OwnedString& operator=(const OwnedString&) = default;

  const char16_t* Get() const { return value_ ? value_->c_str() : nullptr; }
  bool IsSet() const { return value_.has_value(); }
  std::u16string_view View() const { return value_ ? std::u16string_view(*value_) : std::u16string_view(); }

  bool Set(const char16_t* text) {
    if (!text) return false;
    if (value_ && text == value_->c_str()) return true;
    value_.emplace(text);
    return true;
  }
  void Set(std::u16string text) { value_ = std::move(text); }
  void Clear() { value_.reset(); }

  int32_t SavedSize() const {
    return value_ ? static_cast<int32_t>(value_->size() * 2 + 2) : 0;
  }

  // Exact, unit-by-unit comparison with a terminated string (null matches nothing).
  bool Equals(const char16_t* text) const {
    return value_ && text && std::u16string_view(*value_) == std::u16string_view(text);
  }

 private:
  std::optional<std::u16string> value_;
};

}  // namespace kv
