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

  const char16_t* Get() const { return set_ ? value_.c_str() : nullptr; }
  bool IsSet() const { return set_; }
  std::u16string_view View() const {
    return set_ ? std::u16string_view(value_) : std::u16string_view();
  }

  bool Set(const char16_t* text) {
    if (!text) return false;
    if (set_ && text == value_.c_str()) return true;
    value_ = std::u16string(text);
    set_ = true;
    return true;
  }
  void Set(std::u16string text) {
    value_ = std::move(text);
    set_ = true;
  }
  void Clear() {
    value_.clear();
    value_.shrink_to_fit();
    set_ = false;
  }

  int32_t SavedSize() const { return set_ ? static_cast<int32_t>(value_.size() * 2 + 2) : 0; }

  // Exact, unit-by-unit comparison with a terminated string (null matches nothing).
  bool Equals(const char16_t* text) const {
    return set_ && text && std::u16string_view(value_) == std::u16string_view(text);
  }

 private:
  std::u16string value_;
  bool set_ = false;
};

}  // namespace kv
