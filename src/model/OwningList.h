// OwningList<T>: the ordered, owning list the object lists are made of
// (components, text lines, icons, parameters). It refuses null and an item
// it already holds, adopts what it takes and deletes what it removes; an
// item leaves the list before it is deleted, so a destructor never sees
// itself still listed. Lookups by name and id are NamedLookup's (T has
// GetName and GetId for them).
//
//   OwningList<CISParameter> items;
//   items.Adopt(std::make_unique<CISParameter>(...));  // false: refused
//   CISParameter* p = items.FindByName(u"VOLUME", &index);
//   items.Remove(p);                                    // deleted
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/NamedLookup.h"

namespace kv {

template <typename T>
class OwningList {
 public:
  using Storage = std::vector<std::unique_ptr<T>>;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  T* At(int32_t index) const {  // null out of range
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
  }
  bool Contains(const T* item) const {  // false for null
    return item && std::any_of(items_.begin(), items_.end(),
                               [&](const auto& held) { return held.get() == item; });
  }
  // Appends and adopts; false for null or an item already held (the caller
  // keeps what it owned).
  bool Adopt(T* item) {
    if (!item || Contains(item)) return false;
    items_.emplace_back(item);
    return true;
  }
  // Appends; false for null (nothing to delete) or an item already held,
  // which stays held once and is not deleted.
  bool Adopt(std::unique_ptr<T> item) {
    if (!item) return false;
    if (Contains(item.get())) {
      (void)item.release();  // already owned by the list
      return false;
    }
    items_.push_back(std::move(item));
    return true;
  }
  // Takes the item out of the list, then deletes it; false when absent.
  bool Remove(const T* item) {
    if (!item) return false;
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& held) { return held.get() == item; });
    if (it == items_.end()) return false;
    std::unique_ptr<T> doomed = std::move(*it);
    items_.erase(it);
    return true;
  }
  // Empties the list, then deletes what it held.
  void Clear() {
    Storage doomed = std::move(items_);
    items_.clear();
  }
  // The held items are replaced by `items` (whose null entries the caller
  // has kept out); the old ones are deleted after the swap.
  void Replace(Storage items) {
    Storage doomed = std::move(items_);
    items_ = std::move(items);
  }
  T* FindByName(const char16_t* name, int32_t* index) const {
    return FindItemByName(items_, name, index);
  }
  T* FindById(int32_t id, int32_t* index) const { return FindItemById(items_, id, index); }

  const Storage& All() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  Storage items_;
};

// The same two rules for a plain vector of owned items (lists that keep
// their vector in the open): whether it holds `item` (false for null), and
// taking `item` out before deleting it (false when it is not held).
template <typename T>
bool HoldsItem(const std::vector<std::unique_ptr<T>>& items, const T* item) {
  return item && std::any_of(items.begin(), items.end(),
                             [&](const auto& held) { return held.get() == item; });
}

template <typename T>
bool EraseHeldItem(std::vector<std::unique_ptr<T>>& items, const T* item) {
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const auto& held) { return held.get() == item; });
  if (!item || it == items.end()) return false;
  std::unique_ptr<T> doomed = std::move(*it);  // out of the list, then deleted
  items.erase(it);
  return true;
}

}  // namespace kv
