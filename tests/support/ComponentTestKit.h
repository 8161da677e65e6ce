// Test kit for the component input protocol: a trace that listeners write
// into, and a small panel that hands pointer input to its children the way
// a container does, so that tests can drive component trees without a
// window or a device.
//
//   test::Trace trace;                          // one per test
//   test::Panel root(u"root", {0, 0, 200, 100});
//   root.Adopt(std::move(button));
//   trace.Listen(root, {kEventEntered, kEventPressed, kEventReleased});
//   root.Move(10, 10);
//   EXPECT_EQ(trace.Take(), (test::Lines{"root entered cmd@10,10"}));
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "components/CISComponent.h"
#include "platform/sys/Utf.h"

namespace kv::test {

using Lines = std::vector<std::string>;

inline std::string ComponentLabel(const CISComponent* c) {
  if (!c) return "null";
  if (!c->GetName()) return "unnamed";
  return Utf16ToUtf8(c->GetName());
}

inline const char* EventKindName(int32_t kind) {
  switch (kind) {
    case kEventEntered:
      return "entered";
    case kEventLeft:
      return "left";
    case kEventPressed:
      return "pressed";
    case kEventMovedInside:
      return "moved";
    case kEventEnteredPressed:
      return "entered-pressed";
    case kEventReleased:
      return "released";
    case kEventAnimatedRegistered:
      return "animated+";
    case kEventAnimatedUnregistered:
      return "animated-";
    case kEventCommand:
      return "command";
    case kEventRender:
      return "render";
    case kEventRenderPart:
      return "render-part";
    case kEventChildFocused:
      return "focused";
    case kEventChildUnfocused:
      return "unfocused";
    case kEventRangeChanged:
      return "range";
    case kEventScrollChanged:
      return "scroll";
    default:
      return "kind?";
  }
}

// Collects one line per event: "<listener> <kind> <source>[@x,y]"; range
// and scroll events end with " =value,minimum,maximum,phase". Only one
// Trace may exist at a time (listeners are plain functions; the user datum
// picks the listening component's label): use one per test.
class Trace {
 public:
  Trace() { Active() = this; }
  ~Trace() {
    if (Active() == this) Active() = nullptr;
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Registers the recorder on `component` for each kind, labelled with the
  // component's name as it is now.
  void Listen(CISComponent& component, std::initializer_list<int32_t> kinds) {
    labels_.push_back(ComponentLabel(&component));
    const auto datum = static_cast<uint32_t>(labels_.size() - 1);
    for (int32_t kind : kinds) component.AddListener(&Trace::Record, kind, datum);
  }
  // Every kind the base raises for pointer input, focus and commands.
  void ListenToInput(CISComponent& component) {
    Listen(component,
           {kEventEntered, kEventLeft, kEventPressed, kEventMovedInside, kEventEnteredPressed,
            kEventReleased, kEventCommand, kEventChildFocused, kEventChildUnfocused});
  }

  Lines Take() {
    Lines out;
    out.swap(lines_);
    return out;
  }
  const Lines& lines() const { return lines_; }

  static void Record(CISEvent* e) {
    Trace* t = Active();
    if (!t) return;
    std::string line = (e->UserData < t->labels_.size() ? t->labels_[e->UserData] : "?");
    line += std::string(" ") + EventKindName(e->EventKind) + " " + ComponentLabel(e->Source);
    if (e->EventKind >= kEventEntered && e->EventKind <= kEventReleased) {
      const auto* m = static_cast<const CISMouseEvent*>(e);
      line += "@" + std::to_string(m->X) + "," + std::to_string(m->Y);
    }
    if (e->EventKind == kEventRangeChanged || e->EventKind == kEventScrollChanged) {
      const auto* r = static_cast<const CISRangeControlEvent*>(e);
      line += " =" + std::to_string(r->Values[0]) + "," + std::to_string(r->Values[1]) + "," +
              std::to_string(r->Values[2]) + "," + std::to_string(r->Values[3]);
    }
    if (e->EventKind == kEventCommand) {
      const auto* a = static_cast<const CISActionEvent*>(e);
      line += a->Command ? " action" + std::to_string(a->Command->GetActionKind()) : " none";
    }
    t->lines_.push_back(std::move(line));
  }

 private:
  static Trace*& Active() {
    static Trace* active = nullptr;
    return active;
  }
  std::vector<std::string> labels_;
  Lines lines_;
};

// A root or intermediate component that owns children and hands them pointer
// input in order (coordinates made relative to itself), as a container does;
// input no child takes falls to the panel's own base behaviour. As a root it
// clears the mouse-button flag after every release and counts repaints.
class Panel : public CISComponent {
 public:
  Panel(const char16_t* name, ComponentRect rect, CISComponent* parent = nullptr)
      : CISComponent(parent) {
    SetName(name);
    SetPlacement(rect);
  }

  template <typename T>
  T* Adopt(std::unique_ptr<T> child) {
    T* raw = child.get();
    raw->SetParent(this);
    children_.push_back(std::move(child));
    return raw;
  }
  void Drop(CISComponent* child) {
    for (size_t i = 0; i < children_.size(); ++i)
      if (children_[i].get() == child) children_.erase(children_.begin() + static_cast<long>(i));
  }

  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override {
    return Route(x, y,
                 [&](CISComponent& c, int32_t cx, int32_t cy) {
                   return c.OnMouseMove(cx, cy, keys);
                 }) ||
           CISComponent::OnMouseMove(x, y, keys);
  }
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override {
    return Route(x, y,
                 [&](CISComponent& c, int32_t cx, int32_t cy) {
                   return c.OnMouseDown(cx, cy, keys);
                 }) ||
           CISComponent::OnMouseDown(x, y, keys);
  }
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override {
    const bool taken =
        Route(x, y,
              [&](CISComponent& c, int32_t cx, int32_t cy) { return c.OnMouseUp(cx, cy, keys); }) ||
        CISComponent::OnMouseUp(x, y, keys);
    if (!GetParent()) SetMouseButtonDown(false);  // the root ends every press
    return taken;
  }
  void Invalidate(CISComponent* component, int32_t flag) override {
    if (!GetParent()) ++repaints;
    CISComponent::Invalidate(component, flag);
  }
  std::unique_ptr<CISComponent> CreateInstance() const override {
    return std::make_unique<Panel>(nullptr, ComponentRect{});
  }

  // Pointer input as the window would give it to the root (root coordinates).
  bool Move(int32_t x, int32_t y) { return OnMouseMove(x, y, 0); }
  bool Down(int32_t x, int32_t y) { return OnMouseDown(x, y, 1); }
  bool Up(int32_t x, int32_t y) { return OnMouseUp(x, y, 0); }

  int repaints = 0;

 private:
  template <typename Handler>
  bool Route(int32_t x, int32_t y, const Handler& handler) {
    if (IsInert()) return false;
    const int32_t cx = x - Placement().X, cy = y - Placement().Y;
    for (size_t i = 0; i < children_.size(); ++i)
      if (handler(*children_[i], cx, cy)) return true;
    return false;
  }
  std::vector<std::unique_ptr<CISComponent>> children_;
};

// One step of a pointer sequence fed to a root panel: the operation ('m'
// move, 'd' down, 'u' up), the point in root coordinates, whether the root
// reports it handled, and the trace lines it must produce.
struct PointerStep {
  char op;
  int32_t x, y;
  bool handled;
  Lines trace;
};

// Feeds the steps in order and checks each one's result and trace.
// `after(i)` (optional) checks the state after step i.
template <typename After>
void Drive(Panel& root, Trace& trace, const std::vector<PointerStep>& steps, const After& after) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const PointerStep& s = steps[i];
    bool handled = false;
    switch (s.op) {
      case 'm':
        handled = root.Move(s.x, s.y);
        break;
      case 'd':
        handled = root.Down(s.x, s.y);
        break;
      default:
        handled = root.Up(s.x, s.y);
        break;
    }
    EXPECT_EQ(handled, s.handled) << "step " << i;
    EXPECT_EQ(trace.Take(), s.trace) << "step " << i;
    after(i);
  }
}
inline void Drive(Panel& root, Trace& trace, const std::vector<PointerStep>& steps) {
  Drive(root, trace, steps, [](size_t) {});
}

// A component whose clone always fails (its copy step refuses), counting
// the instances alive, so that a test sees a copy that cannot be whole
// refused and nothing of it left behind.
class UncloneableComponent : public CISComponent {
 public:
  UncloneableComponent() { ++Alive(); }
  ~UncloneableComponent() override { --Alive(); }
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  bool CopyFrom(const CISComponent*) override { return false; }
  std::unique_ptr<CISComponent> CreateInstance() const override {
    return std::make_unique<UncloneableComponent>();
  }
};

// A clean process-wide input state for each test.
struct InputStateGuard {
  InputStateGuard() { CISComponent::ResetInputState(); }
  ~InputStateGuard() { CISComponent::ResetInputState(); }
};

}  // namespace kv::test
