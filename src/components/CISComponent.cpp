#include "components/CISComponent.h"

#include <algorithm>
#include <cmath>

#include "model/RecordFormat.h"

namespace kv {

CISComponent* CISComponent::FocusedComponent = nullptr;
bool CISComponent::MouseButtonDown = false;

namespace {

// Parent chains are acyclic (SetParent refuses cycles); this bound only keeps
// a walk finite whatever happens.
constexpr int kMaxChain = 4096;

}  // namespace

CISComponent::CISComponent(CISComponent* parent) {
  CISComponent::ResetToDefaults();
  SetParent(parent);
}

CISComponent::~CISComponent() {
  if (FocusedComponent == this) FocusedComponent = nullptr;
  // Leave the root's animated list (the ancestors are still alive while
  // their children are destroyed).
  CISComponent* root = this;
  for (int i = 0; root->Parent && i < kMaxChain; ++i) root = root->Parent;
  if (root != this) {
    auto& list = root->AnimatedComponents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void CISComponent::ResetInputState() {
  FocusedComponent = nullptr;
  MouseButtonDown = false;
}

CISComponent* CISComponent::Root() {
  CISComponent* root = this;
  for (int i = 0; root->Parent && i < kMaxChain; ++i) root = root->Parent;
  return root;
}

// ---------------------------------------------------------------------------
// Lifecycle

std::unique_ptr<CISObject> CISComponent::Clone() const { return CloneComponent(); }

std::unique_ptr<CISComponent> CISComponent::CloneComponent() const {
  auto copy = CreateInstance();
  if (!copy) return nullptr;
  copy->SetParent(Parent);
  if (!copy->CopyFrom(this)) return nullptr;  // no half-made copy
  return copy;
}

std::unique_ptr<CISComponent> CISComponent::CreateInstance() const {
  return std::make_unique<CISComponent>();
}

void CISComponent::ResetToDefaults() {
  CISObject::ResetToDefaults();
  Type = kComponentBase;
  State = kStateNormal;
  Hidden = 0;
  Bounds = {};
  Design = {};
  Margins = {};
  Anchors = {};
  AnchorTarget = nullptr;
  Parent = nullptr;
  Hovered = 0;
  Action.reset();
  RenderListenerCount = 0;
}

void CISComponent::ReleaseAll() {
  CISObject::ReleaseAll();
  RemoveAllListeners();
  ClearAnimated();
  DeleteAction();
}

bool CISComponent::CopyFrom(const CISComponent* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  Bounds = other->Bounds;
  Design = other->Design;
  Margins = other->Margins;
  Anchors = other->Anchors;
  CopyObjectFrom(other);
  // A copy mirrors the other's action, also when it has none.
  if (other->Action) {
    SetAction(other->Action.get());
  } else {
    DeleteAction();
  }
  RemoveAllListeners();
  for (const auto& listener : other->Listeners) {
    Listeners.push_back(listener->Clone());
    if (listener->EventKind == kEventRender) ++RenderListenerCount;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Placement

void CISComponent::Invalidate(CISComponent* component, int32_t flag) {
  if (Parent) Parent->Invalidate(component, flag);
}

bool CISComponent::Render(SpriteBatch*, int32_t, int32_t, uint32_t) { return false; }

namespace {

Rect Ordered(const ComponentRect& r) {
  const int64_t right = int64_t{r.X} + r.Width;
  const int64_t bottom = int64_t{r.Y} + r.Height;
  Rect out{r.X, r.Y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  if (out.left > out.right) std::swap(out.left, out.right);
  if (out.top > out.bottom) std::swap(out.top, out.bottom);
  return out;
}

ComponentRect FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, static_cast<int32_t>(static_cast<int64_t>(right) - left),
          static_cast<int32_t>(static_cast<int64_t>(bottom) - top)};
}

}  // namespace

Rect CISComponent::GetRect() const { return Ordered(Bounds); }

void CISComponent::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Bounds = FromEdges(left, top, right, bottom);
}

Rect CISComponent::GetDesignRect() const { return Ordered(Design); }

void CISComponent::SetDesignRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Design = FromEdges(left, top, right, bottom);
}

void CISComponent::SetParent(CISComponent* parent) {
  if (parent == this) return;
  for (CISComponent* p = parent; p; p = p->Parent)
    if (p == this) return;  // would close a cycle
  if (parent != Parent) AnchorTarget = parent;
  Parent = parent;
}

bool CISComponent::HasAnchors() const {
  return Anchors.Left == 1 || Anchors.Top == 1 || Anchors.Right == 1 || Anchors.Bottom == 1;
}

bool CISComponent::Contains(int32_t x, int32_t y) const {
  const int64_t px = x, py = y;
  return Bounds.X <= px && px <= int64_t{Bounds.X} + Bounds.Width && Bounds.Y <= py &&
         py <= int64_t{Bounds.Y} + Bounds.Height;
}

// ---------------------------------------------------------------------------
// Pointer input from the parent

bool CISComponent::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  if (MouseButtonDown) return FocusedComponent == this;
  if (Contains(x, y)) {
    const bool was = Hovered != 0;
    Hovered = 1;
    if (Parent) {
      if (was) {
        Parent->OnMovedInside(this, x, y, keys);
      } else {
        Parent->OnEntered(this, x, y, keys);
      }
    }
    return true;
  }
  const bool was = Hovered != 0;
  Hovered = 0;
  if (was && Parent) Parent->OnLeft(this, x, y, keys);
  return false;
}

bool CISComponent::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  if (MouseButtonDown && FocusedComponent == this) return true;
  if (!Contains(x, y)) return false;
  MouseButtonDown = true;
  TakeFocus();
  if (Parent) Parent->OnPressed(this, x, y, keys);
  return true;
}

bool CISComponent::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  if (IsInert() || !MouseButtonDown || FocusedComponent != this) return false;
  if (!Contains(x, y)) return false;
  MouseButtonDown = false;
  if (Parent) {
    Parent->OnReleased(this, x, y, keys);
    if (Action) Parent->OnCommand(this, Action.get(), x, y, keys);
  }
  return true;
}

bool CISComponent::OnMouseWheel(int32_t, int32_t x, int32_t y, int32_t) {
  return !IsInert() && Contains(x, y);
}

// ---------------------------------------------------------------------------
// Notifications up the parent chain

void CISComponent::NotifyMouse(void (CISComponent::*up)(CISComponent*, int32_t, int32_t, int32_t),
                               CISComponent* source, int32_t kind, int32_t x, int32_t y,
                               int32_t keys) {
  if (Parent) (Parent->*up)(source, x, y, keys);
  FireMouseEvent(source, kind, x, y, keys);
  Invalidate(this, 1);
}

void CISComponent::OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnEntered, source, kEventEntered, x, y, keys);
}

void CISComponent::OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnLeft, source, kEventLeft, x, y, keys);
}

void CISComponent::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnPressed, source, kEventPressed, x, y, keys);
}

void CISComponent::OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnMovedInside, source, kEventMovedInside, x, y, keys);
}

void CISComponent::OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnEnteredPressed, source, kEventEnteredPressed, x, y, keys);
}

void CISComponent::OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  NotifyMouse(&CISComponent::OnReleased, source, kEventReleased, x, y, keys);
}

void CISComponent::OnCommand(CISComponent* source, const CISAction* action, int32_t x, int32_t y,
                             int32_t keys) {
  if (Parent) Parent->OnCommand(source, action, x, y, keys);
  FireActionEvent(source, action, kEventCommand, x, y, keys);
}

void CISComponent::OnRangeChanged(CISComponent* source, int32_t a, int32_t b, int32_t c,
                                  int32_t d) {
  if (Parent) Parent->OnRangeChanged(source, a, b, c, d);
  FireRangeEvent(source, kEventRangeChanged, a, b, c, d);
}

void CISComponent::OnScrollChanged(CISComponent* source, int32_t a, int32_t b, int32_t c,
                                   int32_t d) {
  if (Parent) Parent->OnScrollChanged(source, a, b, c, d);
  FireRangeEvent(source, kEventScrollChanged, a, b, c, d);
}

// ---------------------------------------------------------------------------
// Focus

CISComponent* CISComponent::TakeFocus() {
  if (FocusedComponent == this) return nullptr;
  CISComponent* previous = FocusedComponent;
  FocusedComponent = this;
  if (previous) previous->LoseFocus();
  if (Parent) Parent->OnChildFocused(this);
  return previous;
}

void CISComponent::LoseFocus() {
  if (Parent) Parent->OnChildUnfocused(this);
}

void CISComponent::OnChildFocused(CISComponent* component) {
  FireEvent(component, kEventChildFocused);
}

void CISComponent::OnChildUnfocused(CISComponent* component) {
  FireEvent(component, kEventChildUnfocused);
}

// ---------------------------------------------------------------------------
// Listeners

bool CISComponent::AddListener(EventCallback callback, int32_t kind, uint32_t userData) {
  Listeners.push_back(std::make_unique<CISEventListener>(callback, kind, userData));
  if (kind == kEventRender) ++RenderListenerCount;
  return true;
}

void CISComponent::EraseListener(size_t position) {
  if (Listeners[position]->EventKind == kEventRender) --RenderListenerCount;
  // A listener removed during a dispatch is not called later in it, and the
  // ones after it are not skipped.
  const auto p = static_cast<int32_t>(position);
  for (DispatchCursor* cursor : dispatches_) {
    if (p <= cursor->index) --cursor->index;
    if (p < cursor->end) --cursor->end;
  }
  // The callback of a removed listener may still be running: the listener
  // object is destroyed here, but dispatch reads nothing from it afterwards.
  Listeners.erase(Listeners.begin() + static_cast<std::ptrdiff_t>(position));
}

bool CISComponent::RemoveListener(EventCallback callback, int32_t kind, uint32_t userData) {
  if (!callback) return false;
  for (size_t i = 0; i < Listeners.size(); ++i) {
    if (Listeners[i]->Matches(callback, kind, userData)) {
      EraseListener(i);
      return true;
    }
  }
  return false;
}

CISEventListener* CISComponent::GetListener(int32_t index) const {
  if (index < 0 || index >= GetListenerCount()) return nullptr;
  return Listeners[static_cast<size_t>(index)].get();
}

CISEventListener* CISComponent::FindListener(EventCallback callback, int32_t kind,
                                             uint32_t userData, int32_t* outIndex) const {
  for (size_t i = 0; i < Listeners.size(); ++i) {
    if (Listeners[i]->Matches(callback, kind, userData)) {
      if (outIndex) *outIndex = static_cast<int32_t>(i);
      return Listeners[i].get();
    }
  }
  if (outIndex) *outIndex = -1;
  return nullptr;
}

void CISComponent::RemoveAllListeners() {
  for (DispatchCursor* cursor : dispatches_) cursor->end = 0;
  Listeners.clear();
  RenderListenerCount = 0;
}

template <typename Event, typename Fill>
void CISComponent::DispatchEvent(int32_t kind, Event& event, const Fill& fill) {
  DispatchCursor cursor{0, GetListenerCount()};
  dispatches_.push_back(&cursor);
  for (; cursor.index < cursor.end && cursor.index < GetListenerCount(); ++cursor.index) {
    const CISEventListener* listener = Listeners[static_cast<size_t>(cursor.index)].get();
    if (!listener || listener->EventKind != kind || !listener->Callback) continue;
    const EventCallback callback = listener->Callback;
    event.Reset();
    event.UserData = listener->UserData;
    event.EventKind = kind;
    fill(event);
    callback(&event);
  }
  dispatches_.pop_back();
}

void CISComponent::FireMouseEvent(CISComponent* source, int32_t kind, int32_t x, int32_t y,
                                  int32_t keys) {
  CISMouseEvent event;
  DispatchEvent(kind, event, [&](CISMouseEvent& e) {
    e.Source = source ? source : this;
    e.X = x;
    e.Y = y;
    e.Keys = keys;
  });
}

void CISComponent::FireEvent(CISComponent* source, int32_t kind) {
  CISEvent event;
  DispatchEvent(kind, event, [&](CISEvent& e) { e.Source = source ? source : this; });
}

void CISComponent::FireAnimatedEvent(int32_t kind, CISComponent* value) {
  CISAnimatedComponentEvent event;
  DispatchEvent(kind, event, [&](CISAnimatedComponentEvent& e) {
    e.Source = this;
    e.Value = value;
  });
}

void CISComponent::FireActionEvent(CISComponent* source, const CISAction* action, int32_t kind,
                                   int32_t x, int32_t y, int32_t keys) {
  CISActionEvent event;
  DispatchEvent(kind, event, [&](CISActionEvent& e) {
    e.Source = source;
    e.X = x;
    e.Y = y;
    e.Keys = keys;
    e.Command = action;
  });
}

void CISComponent::FireRenderEvent(int32_t kind, SpriteBatch* sprite, int32_t x, int32_t y,
                                   int32_t width, int32_t height, int32_t phase) {
  CISRenderEvent event;
  DispatchEvent(kind, event, [&](CISRenderEvent& e) {
    e.Source = this;
    e.X = x;
    e.Y = y;
    e.Width = width;
    e.Height = height;
    e.Phase = phase;
    e.Context = sprite;
  });
}

void CISComponent::FireRangeEvent(CISComponent* source, int32_t kind, int32_t a, int32_t b,
                                  int32_t c, int32_t d) {
  CISRangeControlEvent event;
  DispatchEvent(kind, event, [&](CISRangeControlEvent& e) {
    e.Source = source;
    e.Values[0] = a;
    e.Values[1] = b;
    e.Values[2] = c;
    e.Values[3] = d;
  });
}

// ---------------------------------------------------------------------------
// Animated components (the list lives on the root)

bool CISComponent::RegisterAnimated(CISComponent* component) {
  if (!component) return false;
  if (Parent) return Parent->RegisterAnimated(component);
  if (component == this) return false;
  AnimatedComponents.push_back(component);
  FireAnimatedEvent(kEventAnimatedRegistered, component);
  return true;
}

bool CISComponent::UnregisterAnimated(CISComponent* component) {
  if (!component) return false;
  if (Parent) return Parent->UnregisterAnimated(component);
  auto it = std::find(AnimatedComponents.begin(), AnimatedComponents.end(), component);
  if (it == AnimatedComponents.end()) return false;
  AnimatedComponents.erase(it);
  FireAnimatedEvent(kEventAnimatedUnregistered, component);
  return true;
}

CISComponent* CISComponent::GetAnimated(int32_t index) const {
  if (Parent) return Parent->GetAnimated(index);
  if (index < 0 || index >= static_cast<int32_t>(AnimatedComponents.size())) return nullptr;
  return AnimatedComponents[static_cast<size_t>(index)];
}

int32_t CISComponent::GetAnimatedCount() const {
  if (Parent) return Parent->GetAnimatedCount();
  return static_cast<int32_t>(AnimatedComponents.size());
}

void CISComponent::ClearAnimated() {
  if (Parent) {
    Parent->ClearAnimated();
    return;
  }
  AnimatedComponents.clear();
}

const std::vector<CISComponent*>& CISComponent::GetAnimatedList() const {
  if (Parent) return Parent->GetAnimatedList();
  return AnimatedComponents;
}

void CISComponent::Animate() {
  // By index: an animated component may unregister itself (or another) while
  // it is ticked.
  for (size_t i = 0; i < AnimatedComponents.size(); ++i) {
    CISComponent* c = AnimatedComponents[i];
    if (c && c != this) c->Animate();
  }
}

// ---------------------------------------------------------------------------
// Action

bool CISComponent::SetAction(const CISAction* action) {
  if (!action || action == Action.get()) return false;
  auto copy = std::make_unique<CISAction>(action->GetActionKind());
  if (!copy->CopyActionFrom(action)) return false;
  Action = std::move(copy);
  return true;
}

// ---------------------------------------------------------------------------
// The component block of records

void CISComponent::SaveComponentBlock(RecordWriter& w) const {
  w.PutI32(kComponentTypeAt, Type);
  w.PutI32(kStateAt, State);
  const ComponentRect* rects[2] = {&Design, &Bounds};
  for (int r = 0; r < 2; ++r) {
    const int32_t at = r == 0 ? kDesignRectAt : kRectAt;
    w.PutI32(at, rects[r]->X);
    w.PutI32(at + 4, rects[r]->Y);
    w.PutI32(at + 8, rects[r]->Width);
    w.PutI32(at + 12, rects[r]->Height);
  }
  w.PutI32(kMarginsAt, Margins.Left);
  w.PutI32(kMarginsAt + 4, Margins.Top);
  w.PutI32(kMarginsAt + 8, Margins.Right);
  w.PutI32(kMarginsAt + 12, Margins.Bottom);
  w.PutU8(kAnchorsAt, Anchors.Left);
  w.PutU8(kAnchorsAt + 1, Anchors.Top);
  w.PutU8(kAnchorsAt + 2, Anchors.Right);
  w.PutU8(kAnchorsAt + 3, Anchors.Bottom);
  w.PutU8(kFlagAt, UserFlag);
}

bool CISComponent::LoadComponentBlock(const RecordBuffer& buffer, int32_t offset) {
  const int64_t base = offset;
  if (!buffer.Has(base, kBlockEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const auto byte = [&](int32_t at) {
    uint8_t v = 0;
    buffer.ReadU8(base + at, v);
    return v;
  };
  Type = word(kComponentTypeAt);
  State = word(kStateAt);
  Design = {word(kDesignRectAt), word(kDesignRectAt + 4), word(kDesignRectAt + 8),
            word(kDesignRectAt + 12)};
  Bounds = {word(kRectAt), word(kRectAt + 4), word(kRectAt + 8), word(kRectAt + 12)};
  Margins = {word(kMarginsAt), word(kMarginsAt + 4), word(kMarginsAt + 8), word(kMarginsAt + 12)};
  Anchors = {byte(kAnchorsAt), byte(kAnchorsAt + 1), byte(kAnchorsAt + 2), byte(kAnchorsAt + 3)};
  UserFlag = byte(kFlagAt);
  return true;
}

int32_t CISComponent::FromPercent(int32_t reference, float percent) {
  // Single precision, as the records store it: 29 % of 100 gives 29.
  const float v = (percent / 100.0f) * static_cast<float>(reference);
  if (!std::isfinite(v) || v <= -2147483648.0f || v >= 2147483648.0f) return 0;
  return static_cast<int32_t>(v);  // truncates towards zero
}

}  // namespace kv
