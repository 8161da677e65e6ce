// CISComponent: the base of every visual element of a skin (containers,
// backgrounds, buttons, commands, sliders, text, tooltips, the skin itself).
//
// What it adds to CISObject:
//  - placement: Rect (current, in the parent's coordinates), DesignRect (as
//    authored; the input of layout), Margins and Anchors (kept by anchored
//    layout), AnchorTarget;
//  - State (0 normal, 1 rollover, 2 pressed, 3 disabled) and Hidden; a
//    component whose State is 3 or 7 or that is hidden is inert: it refuses
//    every mouse notification;
//  - the input protocol. A parent hands pointer input down with OnMouseMove /
//    OnMouseDown / OnMouseUp / OnMouseWheel (coordinates in the parent's
//    space). The base hit-tests its own Rect (right and bottom edges inside)
//    and reports up with the notifications OnEntered, OnLeft, OnPressed,
//    OnMovedInside, OnEnteredPressed, OnReleased, OnCommand on its Parent.
//    Each notification first goes on to the parent's parent, then fires the
//    event of its kind on the component's own listeners, then asks for a
//    repaint: every ancestor up to the root hears every click below it;
//  - the process-wide focused component (the last one pressed) and the
//    mouse-button-down flag (a press was taken and its release not handled);
//  - listeners and the Fire* operations that build one event on the stack
//    and call each listener of the kind in registration order;
//  - an attached CISAction carried up by OnCommand on a click;
//  - the animated-component list, which lives on the root: RegisterAnimated
//    on any component goes up to the root; the root's Animate ticks them.
//
// How a subclass hooks in:
//  - input: override OnMouseMove/Down/Up/Wheel to route to parts (a button
//    routes to its commands) and the notifications to react to a part's
//    report (the button changes the reporting command's State), then call
//    the base notification to pass it on;
//  - drawing: override Render(sprite, originX, originY, colour); draw at
//    (originX + X, originY + Y); when GetRenderListenerCount() > 0 fire
//    kind 12 (FireRenderEvent) instead of drawing; containers call their
//    children with their own absolute position;
//  - layout: DesignRect, Margins, Anchors and AnchorTarget are kept here for
//    the containers' layout; HasAnchors tells whether any edge is anchored;
//  - records: every concrete class writes and reads its own record
//    (GetSavedSize, Save, Load, LoadLegacy) and uses SaveComponentBlock /
//    LoadComponentBlock for the shared block at +56..+119;
//  - creation: override CreateInstance (a new default object of the class)
//    and CopyFrom (check the type, copy the class's own fields, then call the
//    base CopyFrom). ComponentFactory makes components from type codes.
//
// Threads: the window's thread only (the focus and flag are plain values).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/CISAction.h"
#include "model/CISEvent.h"
#include "model/CISObject.h"
#include "platform/gfx/GfxTypes.h"

namespace kv {

class RecordWriter;
class SpriteBatch;

// Class codes of the component classes (record kind of type-1 records).
enum ComponentType : int32_t {
  kComponentBase = 0,
  kComponentContainer = 1,
  kComponentPartition = 2,
  kComponentPartitionStrip = 3,
  kComponentBackground = 4,
  kComponentFixedSizeBackground = 5,
  kComponentResizableBackground = 6,
  kComponentCommand = 7,
  kComponentButton = 8,
  kComponentCompositeButton = 9,
  kComponentScrollbar = 10,
  kComponentSlider = 11,
  kComponentEditableTextField = 12,
  kComponentSkin = 13,
  kComponentTextLine = 14,
  kComponentTooltip = 15,
};

// Component states.
enum ComponentState : int32_t {
  kStateNormal = 0,
  kStateRollover = 1,
  kStatePressed = 2,
  kStateDisabled = 3,
};

// A point moved into or out of a component's own coordinates. A record may
// place a component anywhere, so these wrap as 32-bit arithmetic does
// instead of overflowing.
inline int32_t WrapSub(int32_t v, int32_t origin) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(origin));
}
inline int32_t WrapAdd(int32_t v, int32_t origin) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(origin));
}

// X, Y, Width, Height.
struct ComponentRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const ComponentRect&) const = default;
};

struct ComponentMargins {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const ComponentMargins&) const = default;
};

struct ComponentAnchors {
  uint8_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const ComponentAnchors&) const = default;
};

class CISComponent : public CISObject {
 public:
  // The component block of every component record (offsets from the record).
  enum Field : int32_t {
    kComponentTypeAt = 56,
    kStateAt = 60,
    kDesignRectAt = 64,
    kRectAt = 80,
    kMarginsAt = 96,
    kAnchorsAt = 112,
    kFlagAt = 116,
    kBlockEnd = 120,  // class fields start here
  };

  explicit CISComponent(CISComponent* parent = nullptr);
  // Leaves the process-wide focus and the root's animated list if it is in
  // them, so neither keeps a pointer to a destroyed component.
  ~CISComponent() override;

  // --- CISObject ---
  // A new object of the same class with this component's Parent, then
  // CopyFrom; null (the new object deleted) when the copy fails.
  std::unique_ptr<CISObject> Clone() const override;
  std::unique_ptr<CISComponent> CloneComponent() const;
  void ResetToDefaults() override;  // object defaults, then every component field (not the lists)
  void ReleaseAll() override;       // object releases, listeners, animated list, action

  // --- component ---
  // False for null, self or another ComponentType. Copies the rectangles,
  // margins, anchors, object fields, action and listeners (as clones);
  // not State, Hidden, Parent, AnchorTarget or the animated list.
  virtual bool CopyFrom(const CISComponent* other);
  virtual std::unique_ptr<CISComponent> CreateInstance() const;  // default object, no parent
  // Asks for a repaint; the base passes it to Parent (the tree's root turns
  // it into a repaint of its host).
  virtual void Invalidate(CISComponent* component, int32_t flag);
  // Draws into a sprite batch the caller has begun, at (originX + X,
  // originY + Y); colour modulates every image. Base: false (draws nothing).
  virtual bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour);

  // (left, top, right, bottom), ordered so that left <= right, top <= bottom.
  virtual Rect GetRect() const;
  virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);  // no swapping
  virtual Rect GetDesignRect() const;
  virtual void SetDesignRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual CISComponent* GetParent() const { return Parent; }
  // Ignored for this component itself and for a parent that has this
  // component among its ancestors (no cycles). A different parent also
  // becomes the AnchorTarget. The parent (borrowed) must outlive this
  // component: the destructor walks up to the root.
  virtual void SetParent(CISComponent* parent);
  virtual bool HasAnchors() const;

  // Pointer input from the parent (x, y in the parent's space); true when
  // handled.
  virtual bool OnMouseMove(int32_t x, int32_t y, int32_t keys);
  virtual bool OnMouseDown(int32_t x, int32_t y, int32_t keys);
  virtual bool OnMouseUp(int32_t x, int32_t y, int32_t keys);
  virtual bool OnMouseWheel(int32_t delta, int32_t x, int32_t y,
                            int32_t keys);  // active and inside
  virtual bool OnKeyDown(int32_t key, int32_t keyData) {
    (void)key;
    (void)keyData;
    return false;
  }
  virtual bool OnKeyUp(int32_t key, int32_t keyData) {
    (void)key;
    (void)keyData;
    return false;
  }
  virtual bool OnKeyOther(int32_t a, int32_t b) {
    (void)a;
    (void)b;
    return false;
  }
  virtual int32_t GetComponentType() const { return Type; }

  // Notifications up the parent chain: Parent's first, then this
  // component's listeners, then Invalidate(this, 1) (OnCommand: no repaint).
  virtual void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys);
  virtual void OnCommand(CISComponent* source, const CISAction* action, int32_t x, int32_t y,
                         int32_t keys);

  // Listeners. Adding or removing while the list is being dispatched is safe:
  // a dispatch calls the listeners present when it began that are still
  // present, each once, in order. A callback must not destroy the component
  // that is firing.
  virtual bool AddListener(EventCallback callback, int32_t kind, uint32_t userData);
  // Removes the first listener with all three equal; false for a null
  // callback or when none matches.
  virtual bool RemoveListener(EventCallback callback, int32_t kind, uint32_t userData);
  virtual CISEventListener* GetListener(int32_t index) const;  // null out of range
  virtual CISEventListener* FindListener(EventCallback callback, int32_t kind, uint32_t userData,
                                         int32_t* outIndex) const;
  virtual int32_t GetListenerCount() const { return static_cast<int32_t>(Listeners.size()); }
  virtual void RemoveAllListeners();
  virtual const std::vector<std::unique_ptr<CISEventListener>>& GetListeners() const {
    return Listeners;
  }

  // The animated list lives on the root: these delegate to Parent when
  // there is one.
  virtual bool RegisterAnimated(CISComponent* component);    // fires kind 8 at the root
  virtual bool UnregisterAnimated(CISComponent* component);  // fires kind 9 at the root
  virtual CISComponent* GetAnimated(int32_t index) const;
  virtual int32_t GetAnimatedCount() const;
  virtual void ClearAnimated();  // empties the list, deletes nothing
  virtual const std::vector<CISComponent*>& GetAnimatedList() const;
  // Calls Animate on every registered component other than this one.
  virtual void Animate();
  virtual int32_t GetRenderListenerCount() const { return RenderListenerCount; }

  // Stores a clone; false for null, the action already held or a failed clone.
  virtual bool SetAction(const CISAction* action);
  virtual CISAction* GetAction() const { return Action.get(); }
  virtual void DeleteAction() { Action.reset(); }

  // Focus. TakeFocus returns the previous focused component (null and no
  // change when this one has it); the previous one gets LoseFocus.
  virtual CISComponent* TakeFocus();
  virtual void LoseFocus();  // tells the parent; the focus itself is not changed here
  virtual bool HasFocus() const { return FocusedComponent == this; }
  virtual void OnChildFocused(CISComponent* component);    // kind 14, not passed further up
  virtual void OnChildUnfocused(CISComponent* component);  // kind 15, not passed further up
  virtual void OnRangeChanged(CISComponent* source, int32_t a, int32_t b, int32_t c, int32_t d);
  virtual void OnScrollChanged(CISComponent* source, int32_t a, int32_t b, int32_t c, int32_t d);

  // Fire operations (source null: this component, for mouse and plain events).
  virtual void FireMouseEvent(CISComponent* source, int32_t kind, int32_t x, int32_t y,
                              int32_t keys);
  virtual void FireEvent(CISComponent* source, int32_t kind);
  virtual void FireAnimatedEvent(int32_t kind, CISComponent* value);
  virtual void FireActionEvent(CISComponent* source, const CISAction* action, int32_t kind,
                               int32_t x, int32_t y, int32_t keys);
  virtual void FireRenderEvent(int32_t kind, SpriteBatch* sprite, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t phase);
  virtual void FireRangeEvent(CISComponent* source, int32_t kind, int32_t a, int32_t b, int32_t c,
                              int32_t d);
  virtual void FireRangeEvent2(CISComponent* source, int32_t kind, int32_t a, int32_t b, int32_t c,
                               int32_t d) {
    FireRangeEvent(source, kind, a, b, c, d);
  }
  virtual void FireRangeEvent3(CISComponent* source, int32_t kind, int32_t a, int32_t b, int32_t c,
                               int32_t d) {
    FireRangeEvent(source, kind, a, b, c, d);
  }

  // --- plain fields ---
  int32_t GetState() const { return State; }
  void SetState(int32_t state) { State = state; }
  bool IsHidden() const { return Hidden == 1; }
  int32_t GetHidden() const { return Hidden; }
  void SetHidden(int32_t hidden) { Hidden = hidden; }
  bool IsHovered() const { return Hovered != 0; }
  // State 3 or 7, or hidden: refuses every mouse notification.
  bool IsInert() const { return State == 3 || State == 7 || Hidden == 1; }
  // X <= x <= X + Width and Y <= y <= Y + Height (edges inside).
  bool Contains(int32_t x, int32_t y) const;
  const ComponentRect& Placement() const { return Bounds; }
  const ComponentRect& DesignPlacement() const { return Design; }
  void SetPlacement(const ComponentRect& r) { Bounds = r; }
  void SetDesignPlacement(const ComponentRect& r) { Design = r; }
  ComponentMargins Margins;
  ComponentAnchors Anchors;
  CISComponent* GetAnchorTarget() const { return AnchorTarget; }
  void SetAnchorTarget(CISComponent* target) { AnchorTarget = target; }
  CISComponent* Root();  // the last ancestor (this without a parent)

  // --- process-wide input state ---
  static CISComponent* GetFocusedComponent() { return FocusedComponent; }
  static bool IsMouseButtonDown() { return MouseButtonDown; }
  // The root clears the flag after every release.
  static void SetMouseButtonDown(bool down) { MouseButtonDown = down; }
  // Clears the focus and the flag (a new window, or a test's start).
  static void ResetInputState();

 protected:
  std::unique_ptr<CISObject> NewInstance() const override { return CreateInstance(); }

  // The shared block at +56..+119 of every component record: type, state,
  // design rectangle, rectangle, margins, anchors, flag byte. Save: into a
  // writer whose header is at least 120 bytes.
  void SaveComponentBlock(RecordWriter& writer) const;
  // False (nothing set) when the block is not inside the buffer.
  bool LoadComponentBlock(const RecordBuffer& buffer, int32_t offset);
  // A legacy position: trunc(percent / 100 x reference), in single
  // precision, truncated towards zero; values outside the int range give 0.
  static int32_t FromPercent(int32_t reference, float percent);

  // Notification steps shared by the base notifications.
  void NotifyMouse(void (CISComponent::*up)(CISComponent*, int32_t, int32_t, int32_t),
                   CISComponent* source, int32_t kind, int32_t x, int32_t y, int32_t keys);

  int32_t Type = kComponentBase;
  ComponentRect Bounds;  // Rect
  ComponentRect Design;  // DesignRect
  CISComponent* AnchorTarget = nullptr;
  int32_t State = kStateNormal;
  int32_t Hidden = 0;
  CISComponent* Parent = nullptr;
  uint8_t Hovered = 0;
  int32_t RenderListenerCount = 0;
  std::unique_ptr<CISAction> Action;
  std::vector<std::unique_ptr<CISEventListener>> Listeners;
  std::vector<CISComponent*> AnimatedComponents;  // used on the root only

 private:
  // A dispatch in progress over Listeners: the index being called and the
  // end taken at its start, both moved when listeners are removed.
  struct DispatchCursor {
    int32_t index = 0;
    int32_t end = 0;
  };
  template <typename Event, typename Fill>
  void DispatchEvent(int32_t kind, Event& event, const Fill& fill);
  void EraseListener(size_t position);

  std::vector<DispatchCursor*> dispatches_;

  static CISComponent* FocusedComponent;
  static bool MouseButtonDown;
};

}  // namespace kv
