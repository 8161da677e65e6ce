// Lookups shared by the object lists: the first item whose name equals a
// text exactly (16-bit unit by unit, case-sensitive; unnamed items never
// match), or whose id equals a number. `index` (when given) receives the
// position, -1 when nothing matches.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

template <typename Items>
auto FindItemByName(const Items& items, const char16_t* name, int32_t* index)
    -> decltype(items[0].get()) {
  if (index) *index = -1;
  if (!name) return nullptr;
  const std::u16string_view wanted(name);
  for (size_t i = 0; i < items.size(); ++i) {
    const char16_t* n = items[i]->GetName();
    if (n && std::u16string_view(n) == wanted) {
      if (index) *index = static_cast<int32_t>(i);
      return items[i].get();
    }
  }
  return nullptr;
}

template <typename Items>
auto FindItemById(const Items& items, int32_t id, int32_t* index) -> decltype(items[0].get()) {
  if (index) *index = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->GetId() == id) {
      if (index) *index = static_cast<int32_t>(i);
      return items[i].get();
    }
  }
  return nullptr;
}

}  // namespace kv
