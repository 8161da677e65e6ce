// Events and listeners.
//
// A listener is a plain callback registered on a component for one event
// kind, together with a user datum. When a component fires an event of kind
// k it builds one event object on its stack and calls every listener of kind
// k in registration order with a pointer to it, refilling the event's
// UserData with each listener's datum. The event lives only for the call: a
// callback that needs it later must Clone it.
//
//   void OnClick(CISEvent* e) {
//     auto* m = static_cast<CISMouseEvent*>(e);    // kind 6 carries a mouse event
//     Log(m->X, m->Y, e->UserData);
//   }
//   button->AddListener(&OnClick, kEventReleased, 42);
//
// Which class each kind carries is fixed by the firing operation (see
// CISComponent): mouse kinds 1..6 a CISMouseEvent, 8 and 9 a
// CISAnimatedComponentEvent, 10 a CISActionEvent, 12 and 13 a CISRenderEvent,
// 14 and 15 a plain CISEvent, 16 and 17 a CISRangeControlEvent.
//
// Sources are components (a class of the component library). Events only
// carry the pointers; the event classes never call through them.
#pragma once

#include <cstdint>
#include <memory>

namespace kv {

class CISAction;
class CISComponent;
class SpriteBatch;

// The event kinds components raise.
enum EventKind : int32_t {
  kEventEntered = 1,
  kEventLeft = 2,
  kEventPressed = 3,
  kEventMovedInside = 4,
  kEventEnteredPressed = 5,
  kEventReleased = 6,
  kEventAnimatedRegistered = 8,
  kEventAnimatedUnregistered = 9,
  kEventCommand = 10,
  kEventRender = 12,
  kEventRenderPart = 13,
  kEventChildFocused = 14,
  kEventChildUnfocused = 15,
  kEventRangeChanged = 16,
  kEventScrollChanged = 17,
};

class CISEvent {
 public:
  CISEvent() = default;
  virtual ~CISEvent() = default;
  CISEvent(const CISEvent&) = delete;
  CISEvent& operator=(const CISEvent&) = delete;

  virtual std::unique_ptr<CISEvent> Clone() const;  // same class, every field copied
  bool CopyFrom(const CISEvent* other);             // the three base fields; false for null/self
  virtual void Reset();                             // this class's defaults
  virtual void Nothing() {}                         // kept for the table's shape; does nothing

  uint32_t UserData = 0;  // the datum of the listener being called
  int32_t EventKind = 0;
  CISComponent* Source = nullptr;  // the component the event is about (borrowed)
};

class CISMouseEvent : public CISEvent {
 public:
  CISMouseEvent() = default;
  std::unique_ptr<CISEvent> Clone() const override;
  void Reset() override;
  bool CopyEventFrom(const CISMouseEvent* other);  // every field; false for null/self

  int32_t X = -1;
  int32_t Y = -1;
  int32_t Keys = -1;  // the key and button state word of the pointer message
};

class CISActionEvent : public CISEvent {
 public:
  CISActionEvent() = default;
  std::unique_ptr<CISEvent> Clone() const override;
  void Reset() override;
  bool CopyEventFrom(const CISActionEvent* other);

  int32_t X = -1;
  int32_t Y = -1;
  int32_t Keys = -1;
  const CISAction* Command = nullptr;  // what the clicked component carries (borrowed)
};

class CISAnimatedComponentEvent : public CISEvent {
 public:
  CISAnimatedComponentEvent() = default;
  std::unique_ptr<CISEvent> Clone() const override;
  void Reset() override;
  bool CopyEventFrom(const CISAnimatedComponentEvent* other);

  CISComponent* Value = nullptr;  // the component registered or removed
};

class CISRangeControlEvent : public CISEvent {
 public:
  CISRangeControlEvent() = default;
  std::unique_ptr<CISEvent> Clone() const override;
  void Reset() override;
  bool CopyEventFrom(const CISRangeControlEvent* other);

  int32_t Values[4] = {0, 0, 0, 0};  // in the order the firing control passes them
};

class CISRenderEvent : public CISEvent {
 public:
  CISRenderEvent() = default;
  std::unique_ptr<CISEvent> Clone() const override;
  void Reset() override;
  bool CopyEventFrom(const CISRenderEvent* other);

  int32_t X = -1;
  int32_t Y = -1;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Phase = -1;
  SpriteBatch* Context = nullptr;  // the sprite batch to draw with (borrowed)
};

using EventCallback = void (*)(CISEvent* event);

class CISEventListener {
 public:
  CISEventListener() = default;
  CISEventListener(EventCallback callback, int32_t kind, uint32_t userData)
      : Callback(callback), UserData(userData), EventKind(kind) {}
  virtual ~CISEventListener() = default;
  CISEventListener(const CISEventListener&) = delete;
  CISEventListener& operator=(const CISEventListener&) = delete;

  virtual std::unique_ptr<CISEventListener> Clone() const;
  virtual bool CopyFrom(const CISEventListener* other);  // all three fields; false for null/self
  virtual bool Set(EventCallback callback, int32_t kind, uint32_t userData);  // always true
  virtual void Reset();                                                       // all fields 0
  virtual void Nothing() {}

  bool Matches(EventCallback callback, int32_t kind, uint32_t userData) const {
    return Callback == callback && EventKind == kind && UserData == userData;
  }

  EventCallback Callback = nullptr;
  uint32_t UserData = 0;
  int32_t EventKind = 0;
};

}  // namespace kv
