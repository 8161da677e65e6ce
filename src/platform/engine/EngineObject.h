// EngineObject: the base of every reference-counted role object of the
// playback engine, and EngineRef, the smart pointer that holds one reference.
//
// An object starts with one reference (held by its creator); Release at zero
// deletes it. QueryInterface answers the roles an object plays: on success it
// stores the object seen through the asked role into *out and adds a
// reference; null out gives NullPointer; an unknown role NoInterface (and
// *out null). AddRef/Release may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/engine/EngineTypes.h"

namespace kv {

class EngineObject {
 public:
  virtual EngineResult QueryInterface(InterfaceId id, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~EngineObject() = default;
};

// The count shared by all roles of one object.
class RefCount {
 public:
  uint32_t Add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the count after the decrement; the caller deletes at 0.
  uint32_t Drop() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  uint32_t Get() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> count_{1};
};

template <typename T>
class EngineRef {
 public:
  EngineRef() = default;
  EngineRef(std::nullptr_t) {}
  // Takes an existing reference (no AddRef).
  static EngineRef Adopt(T* p) {
    EngineRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  explicit EngineRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  EngineRef(const EngineRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  EngineRef(EngineRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~EngineRef() { Reset(); }
  EngineRef& operator=(const EngineRef& o) {
    EngineRef(o).Swap(*this);
    return *this;
  }
  EngineRef& operator=(EngineRef&& o) noexcept {
    EngineRef(std::move(o)).Swap(*this);
    return *this;
  }
  EngineRef& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }
  void Swap(EngineRef& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

// Typed QueryInterface: the role `id` of `object` as T, or null.
template <typename T>
EngineRef<T> QueryRole(EngineObject* object, InterfaceId id) {
  void* out = nullptr;
  if (object == nullptr || !Succeeded(object->QueryInterface(id, &out))) return nullptr;
  return EngineRef<T>::Adopt(static_cast<T*>(out));
}

}  // namespace kv
