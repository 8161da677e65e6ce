/*
 * Copies and resets event objects, so that a callback can keep one after its call ends. Each
 * subclass adds its own fields to the base step: Reset runs CISEvent::Reset first, and
 * CopyEventFrom runs CopyFrom first. Pointers such as Source are copied as pointers, so a clone
 * still depends on their targets staying alive. CISEventListener follows the same pattern for its
 * callback, kind and datum.
 */
#include "model/CISEvent.h"

#include <algorithm>

namespace kv {

std::unique_ptr<CISEvent> CISEvent::Clone() const {
  auto copy = std::make_unique<CISEvent>();
  copy->CopyFrom(this);
  return copy;
}

bool CISEvent::CopyFrom(const CISEvent* other) {
  if (!other || other == this) return false;
  UserData = other->UserData;
  EventKind = other->EventKind;
  Source = other->Source;
  return true;
}

void CISEvent::Reset() {
  UserData = 0;
  EventKind = 0;
  Source = nullptr;
}

namespace {

// Each subclass: Clone builds a default object and copies every field.
template <typename Event>
std::unique_ptr<CISEvent> CloneEvent(const Event* event) {
  // Event is the concrete class, so the call below picks the CopyEventFrom that knows its fields;
  // CopyFrom alone would carry over just the three base fields.
  auto copy = std::make_unique<Event>();
  copy->CopyEventFrom(event);
  return copy;
}

}  // namespace

// Clone is virtual, so calling it through a CISEvent pointer still yields the full class, here
// with X, Y and Keys.
std::unique_ptr<CISEvent> CISMouseEvent::Clone() const { return CloneEvent(this); }
std::unique_ptr<CISEvent> CISActionEvent::Clone() const { return CloneEvent(this); }
std::unique_ptr<CISEvent> CISAnimatedComponentEvent::Clone() const { return CloneEvent(this); }
std::unique_ptr<CISEvent> CISRangeControlEvent::Clone() const { return CloneEvent(this); }
std::unique_ptr<CISEvent> CISRenderEvent::Clone() const { return CloneEvent(this); }

void CISMouseEvent::Reset() {
  CISEvent::Reset();
  // The same -1 as the member initialisers, so a reset event equals a new one.
  X = Y = Keys = -1;
}

bool CISMouseEvent::CopyEventFrom(const CISMouseEvent* other) {
  // Has to come first: it rejects null and self before any field of `other` is read here.
  if (!CopyFrom(other)) return false;
  X = other->X;
  Y = other->Y;
  Keys = other->Keys;
  return true;
}

void CISActionEvent::Reset() {
  CISEvent::Reset();
  X = Y = Keys = -1;
  Command = nullptr;
}

bool CISActionEvent::CopyEventFrom(const CISActionEvent* other) {
  if (!CopyFrom(other)) return false;
  X = other->X;
  Y = other->Y;
  Keys = other->Keys;
  Command = other->Command;
  return true;
}

void CISAnimatedComponentEvent::Reset() {
  CISEvent::Reset();
  Value = nullptr;
}

bool CISAnimatedComponentEvent::CopyEventFrom(const CISAnimatedComponentEvent* other) {
  if (!CopyFrom(other)) return false;
  Value = other->Value;
  return true;
}

void CISRangeControlEvent::Reset() {
  CISEvent::Reset();
  // The length comes from the array type, so resizing Values needs no change here or in the copy
  // below.
  std::fill(std::begin(Values), std::end(Values), 0);
}

bool CISRangeControlEvent::CopyEventFrom(const CISRangeControlEvent* other) {
  if (!CopyFrom(other)) return false;
  std::copy(std::begin(other->Values), std::end(other->Values), std::begin(Values));
  return true;
}

void CISRenderEvent::Reset() {
  CISEvent::Reset();
  X = Y = -1;
  Width = Height = 0;
  Phase = -1;
  Context = nullptr;
}

bool CISRenderEvent::CopyEventFrom(const CISRenderEvent* other) {
  if (!CopyFrom(other)) return false;
  X = other->X;
  Y = other->Y;
  Width = other->Width;
  Height = other->Height;
  Phase = other->Phase;
  Context = other->Context;
  return true;
}

std::unique_ptr<CISEventListener> CISEventListener::Clone() const {
  auto copy = std::make_unique<CISEventListener>();
  copy->CopyFrom(this);
  return copy;
}

bool CISEventListener::CopyFrom(const CISEventListener* other) {
  if (!other || other == this) return false;
  Callback = other->Callback;
  UserData = other->UserData;
  EventKind = other->EventKind;
  return true;
}

bool CISEventListener::Set(EventCallback callback, int32_t kind, uint32_t userData) {
  // Overwrites all three fields without checking them, so a null callback is accepted too.
  Callback = callback;
  EventKind = kind;
  UserData = userData;
  return true;
}

void CISEventListener::Reset() {
  Callback = nullptr;
  UserData = 0;
  EventKind = 0;
}

}  // namespace kv
