/*
 * Exercises components through pointer input, focus, listeners, animation, copying and parent
 * links. Pointer tests build small trees of panels and leaves, send events in at the root or
 * straight at a leaf, and compare the events heard with expected lines of text. The held-button
 * flag and the focused component are static state shared by all components, so tests that send
 * input or move focus first set up a guard. Listener tests instead fire events by hand and gather
 * the data of the listeners called through one global pointer, which has to be set before anything
 * fires.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/CISCommand.h"
#include "components/CISComponent.h"
#include "components/ComponentFactory.h"
#include "support/ComponentTestKit.h"

namespace kv {
namespace {

using test::Lines;
using test::Panel;
using test::Trace;

// Makes a plain component with no parent. The rectangle is in the coordinates of whichever panel
// takes it over; Adopt then owns it and hands back a raw pointer for the test to use.
std::unique_ptr<CISComponent> Leaf(const char16_t* name, ComponentRect rect) {
  auto c = std::make_unique<CISComponent>();
  c->SetName(name);
  c->SetPlacement(rect);
  return c;
}

// Both far edges count as inside. With X 10 and Width 30, x = 40 is still a hit and 41 is the
// first miss, so 31 columns answer; the same holds for rows 20 to 60.
TEST(ComponentBase, RectangleIncludesItsRightAndBottomEdges) {
  CISComponent c;
  c.SetRect(10, 20, 40, 60);  // X 10, Y 20, Width 30, Height 40
  struct Case {
    int32_t x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {40, 60, true},  {40, 20, true},  {25, 60, true},
               {9, 30, false}, {41, 30, false}, {25, 19, false}, {25, 61, false}};
  for (const Case& k : cases) EXPECT_EQ(c.Contains(k.x, k.y), k.inside) << k.x << "," << k.y;

  // Reversed edges are stored as given and read back ordered.
  c.SetRect(50, 50, 10, 20);
  // Width is right minus left with its sign kept: 10 - 50 = -40. Only GetRect puts the edges in
  // order.
  EXPECT_EQ(c.Placement().Width, -40);
  const Rect r = c.GetRect();
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int32_t>{10, 20, 50, 50}));
}

// The factory gives null for a code it has no class for, so callers have to test the result before
// using it.
TEST(ComponentBase, FactoryMakesOnlyTheClassesThatExist) {
  ComponentFactory factory;
  auto base = factory.CreateComponent(kComponentBase);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetComponentType(), kComponentBase);
  auto command = factory.CreateComponent(kComponentCommand);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetComponentType(), kComponentCommand);
  EXPECT_EQ(command->GetParent(), nullptr);
  // Classes not built here, the skin, and codes outside the table.
  for (int32_t type : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, -1, 16, 1000})
    EXPECT_EQ(factory.CreateComponent(type), nullptr) << type;
  // The maker passed here would work, so the refusal rests on the code alone: the skin's slot
  // cannot be filled and 16 is beyond the table.
  EXPECT_FALSE(factory.Register(kComponentSkin, [] { return std::make_unique<CISComponent>(); }));
  EXPECT_FALSE(factory.Register(16, [] { return std::make_unique<CISComponent>(); }));
}

using Step = test::PointerStep;

// Sends moves to the root and checks who is told. Each step's point is in root coordinates, while
// the lines show it in the coordinates of the reported component's parent: 16,16 less mid's origin
// 10,10 gives 6,6, which falls inside the leaf at 5,5.
TEST(ComponentBase, HoverRaisesEnteredMovedLeftOnEveryAncestor) {
  // Declared before the panels, so it is destroyed after them, once no component of this test can
  // touch the shared input state.
  test::InputStateGuard guard;
  Trace trace;
  Panel root(u"root", {0, 0, 200, 100});
  auto* mid = root.Adopt(std::make_unique<Panel>(u"mid", ComponentRect{10, 10, 100, 50}));
  auto* leaf = mid->Adopt(Leaf(u"leaf", {5, 5, 20, 10}));
  trace.ListenToInput(root);
  trace.ListenToInput(*mid);
  trace.ListenToInput(*leaf);  // a component hears nothing of its own hover

  test::Drive(root, trace,
              {
                  {'m', 16, 16, true, {"root entered leaf@6,6", "mid entered leaf@6,6"}},
                  {'m', 20, 18, true, {"root moved leaf@10,8", "mid moved leaf@10,8"}},
                  // Coordinates are the leaf's parent's (mid's), passed up unchanged.
                  // Out of the leaf, still inside mid: the leaf reports leaving, and
                  // mid itself is entered (it reports to root).
                  {'m',
                   60,
                   40,
                   true,
                   {"root left leaf@50,30", "mid left leaf@50,30", "root entered mid@60,40"}},
                  {'m', 150, 90, true, {"root left mid@150,90"}},
              });
  EXPECT_FALSE(leaf->IsHovered());
  EXPECT_GT(root.repaints, 0);
}

// Plays whole press and release sequences through the root. An action goes up only when the
// release lands on the component that took the press, even if the pointer wandered off in between.
TEST(ComponentBase, PressSequences) {
  // Two leaves side by side under one root; A carries an action.
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
    // Value expected of the shared button flag after the last step. It is false in each sequence,
    // since each ends with a release that the root sees.
    bool flagAfter;
  };
  const std::vector<Sequence> sequences = {
      {"click inside A",
       {{'m', 5, 5, true, {"root entered A@5,5"}},
        {'d', 5, 5, true, {"root focused A", "root pressed A@5,5"}},
        {'u', 6, 6, true, {"root released A@6,6", "root command A action3"}}},
       false},
      {"press A, drag off and back, release inside",
       {{'d', 5, 5, true, {"root focused A", "root pressed A@5,5"}},
        // While the button is held only the focused component answers moves,
        // and hover does not change.
        {'m', 150, 50, true, {}},
        {'m', 7, 7, true, {}},
        {'u', 7, 7, true, {"root released A@7,7", "root command A action3"}}},
       false},
      {"press A, release over B",
       {{'d', 5, 5, true, {"root focused A", "root pressed A@5,5"}},
        {'m', 55, 5, true, {}},
        // B is not focused and A is not under the pointer: nothing is
        // released and no action goes up; the root takes the release itself
        // (it is inside the root) and clears the flag.
        {'u', 55, 5, false, {}}},
       false},
      {"press outside every child falls to the root",
       {{'d', 150, 80, true, {}}, {'u', 150, 80, true, {}}},
       false},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    // Made anew for each sequence, so focus or a held button from one case cannot steer the next.
    test::InputStateGuard guard;
    Trace trace;
    Panel root(u"root", {0, 0, 200, 100});
    // A answers x from 0 to 40 and B from 50 to 90, both ends included, so x = 55 can hit only B
    // and 150 hits neither.
    auto* a = root.Adopt(Leaf(u"A", {0, 0, 40, 40}));
    root.Adopt(Leaf(u"B", {50, 0, 40, 40}));
    CISAction action(CISAction::kWebAddress);
    ASSERT_TRUE(a->SetAction(&action));
    trace.ListenToInput(root);
    test::Drive(root, trace, seq.steps);
    EXPECT_EQ(CISComponent::IsMouseButtonDown(), seq.flagAfter);
  }
}

// Calls the leaf directly, without going through the root. A leaf that refuses a release must not
// clear the flag, because clearing it is left to the root.
TEST(ComponentBase, ReleaseOutsideLeavesTheFlagToTheRoot) {
  test::InputStateGuard guard;
  Panel root(u"root", {0, 0, 100, 100});
  auto* a = root.Adopt(Leaf(u"A", {0, 0, 10, 10}));
  ASSERT_TRUE(a->OnMouseDown(5, 5, 0));
  EXPECT_TRUE(CISComponent::IsMouseButtonDown());
  EXPECT_EQ(CISComponent::GetFocusedComponent(), a);
  EXPECT_FALSE(a->OnMouseUp(50, 50, 0));  // outside: refused, the flag stays
  EXPECT_TRUE(CISComponent::IsMouseButtonDown());
  // A second press while the flag is set goes to the focused component only.
  EXPECT_TRUE(a->OnMouseDown(50, 50, 0));
}

// A component that is disabled, in state 7 or hidden refuses input itself. The calls go straight
// to A, so the refusal cannot come from the root's hit testing.
TEST(ComponentBase, InertComponentsRefuseInput) {
  struct Case {
    const char* name;
    int32_t state;
    int32_t hidden;
  } cases[] = {{"disabled", 3, 0}, {"state 7", 7, 0}, {"hidden", 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::InputStateGuard guard;
    Trace trace;
    Panel root(u"root", {0, 0, 100, 100});
    auto* a = root.Adopt(Leaf(u"A", {0, 0, 40, 40}));
    a->SetState(k.state);
    a->SetHidden(k.hidden);
    trace.ListenToInput(root);
    EXPECT_FALSE(a->OnMouseMove(5, 5, 0));
    EXPECT_FALSE(a->OnMouseDown(5, 5, 0));
    EXPECT_FALSE(a->OnMouseWheel(120, 5, 5, 0));
    // A refused press must leave no trace: no held button, no focus and no event at the parent.
    EXPECT_FALSE(CISComponent::IsMouseButtonDown());
    EXPECT_EQ(CISComponent::GetFocusedComponent(), nullptr);
    EXPECT_TRUE(trace.Take().empty());
  }
}

// TakeFocus returns the component that lost focus. It gives null both when nothing was focused and
// when the caller already had focus, so HasFocus is needed to tell who holds it.
TEST(ComponentBase, FocusMovesBetweenComponents) {
  test::InputStateGuard guard;
  Trace trace;
  Panel root(u"root", {0, 0, 200, 100});
  auto* left = root.Adopt(std::make_unique<Panel>(u"left", ComponentRect{0, 0, 100, 100}));
  auto* right = root.Adopt(std::make_unique<Panel>(u"right", ComponentRect{100, 0, 100, 100}));
  auto* a = left->Adopt(Leaf(u"A", {0, 0, 10, 10}));
  auto* b = right->Adopt(Leaf(u"B", {0, 0, 10, 10}));
  // The root listens as well, so an event passed further up than the direct parent would show as
  // an extra line.
  trace.Listen(root, {kEventChildFocused, kEventChildUnfocused});
  trace.Listen(*left, {kEventChildFocused, kEventChildUnfocused});
  trace.Listen(*right, {kEventChildFocused, kEventChildUnfocused});

  EXPECT_EQ(a->TakeFocus(), nullptr);
  EXPECT_TRUE(a->HasFocus());
  // Focus events go to the direct parent only.
  EXPECT_EQ(trace.Take(), (Lines{"left focused A"}));
  EXPECT_EQ(a->TakeFocus(), nullptr);  // already focused: no change
  EXPECT_TRUE(trace.Take().empty());
  EXPECT_EQ(b->TakeFocus(), a);
  // The order matters: the old holder's parent hears of the loss before the new holder's parent
  // hears of the gain.
  EXPECT_EQ(trace.Take(), (Lines{"left unfocused A", "right focused B"}));
  EXPECT_FALSE(a->HasFocus());

  // A destroyed component does not stay focused.
  right->Drop(b);
  EXPECT_EQ(CISComponent::GetFocusedComponent(), nullptr);
}

// --- listeners -------------------------------------------------------------

struct Calls {
  std::vector<uint32_t> data;
  CISComponent* target = nullptr;
};
// The callbacks below capture nothing and are matched by address on removal, so they find their
// record of calls here. Each test points it at a local Calls and resets it to null before that
// goes out of scope.
Calls* gCalls = nullptr;

// Notes which registration was called by its datum. It uses gCalls unchecked, so no event may
// reach it while that pointer is null.
void RecordDatum(CISEvent* e) { gCalls->data.push_back(e->UserData); }
// Takes out its own entry during the dispatch. Removal matches callback, kind and datum together,
// so other entries stay.
void RemoveSelf(CISEvent* e) {
  gCalls->data.push_back(e->UserData);
  gCalls->target->RemoveListener(&RemoveSelf, e->EventKind, e->UserData);
}
// Removes the RecordDatum entry whose datum is one higher, so tests have to number their listeners
// consecutively.
void RemoveNext(CISEvent* e) {
  gCalls->data.push_back(e->UserData);
  gCalls->target->RemoveListener(&RecordDatum, e->EventKind, e->UserData + 1);
}
// Removes the entry with datum 1, which has already been called by then; the dispatch must not
// skip an entry when the list closes up.
void RemoveFirst(CISEvent* e) {
  gCalls->data.push_back(e->UserData);
  gCalls->target->RemoveListener(&RecordDatum, e->EventKind, 1);
}
// The new entry's datum is 100 plus its maker's, so datum 1 adds 101 and can be told from the
// original entries.
void AddAnother(CISEvent* e) {
  gCalls->data.push_back(e->UserData);
  gCalls->target->AddListener(&RecordDatum, e->EventKind, 100 + e->UserData);
}
// Empties the list, its own entry included, while the dispatch is still walking it.
void RemoveAll(CISEvent* e) {
  gCalls->data.push_back(e->UserData);
  gCalls->target->RemoveAllListeners();
}

// Entries are called in the order they were added and only for their own kind. The same callback
// may be registered several times with different data, each one a separate entry.
TEST(ComponentListeners, DispatchInRegistrationOrderWithEachDatum) {
  CISComponent c;
  Calls calls{{}, &c};
  gCalls = &calls;
  c.AddListener(&RecordDatum, 12, 1);
  c.AddListener(&RecordDatum, 13, 2);  // another kind
  c.AddListener(&RecordDatum, 12, 3);
  c.FireRenderEvent(12, nullptr, 0, 0, 1, 1, 0);
  EXPECT_EQ(calls.data, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(c.GetRenderListenerCount(), 2);
  EXPECT_TRUE(c.RemoveListener(&RecordDatum, 12, 3));
  EXPECT_FALSE(c.RemoveListener(&RecordDatum, 12, 3));
  EXPECT_FALSE(c.RemoveListener(nullptr, 12, 1));
  EXPECT_EQ(c.GetRenderListenerCount(), 1);
  // Starts at 7 so that both results show: a hit writes the position, a miss writes -1 over it.
  int32_t index = 7;
  EXPECT_EQ(c.FindListener(&RecordDatum, 13, 2, &index), c.GetListener(1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.FindListener(&RecordDatum, 13, 9, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(c.GetListener(2), nullptr);
  c.RemoveAllListeners();
  EXPECT_EQ(c.GetRenderListenerCount(), 0);
  gCalls = nullptr;
}

// Fixes what happens when a callback edits the list being walked: a removed entry that was not
// reached yet is not called, the others are called once, and an added entry waits for the next
// dispatch.
TEST(ComponentListeners, ListChangesDuringDispatch) {
  struct Case {
    const char* name;
    std::vector<std::pair<EventCallback, uint32_t>> listeners;
    std::vector<uint32_t> firstCalls;
    std::vector<uint32_t> secondCalls;
  };
  const std::vector<Case> cases = {
      {"a listener removes itself",
       {{&RecordDatum, 1}, {&RemoveSelf, 2}, {&RecordDatum, 3}},
       {1, 2, 3},
       {1, 3}},
      {"a listener removes the next one",
       {{&RemoveNext, 1}, {&RecordDatum, 2}, {&RecordDatum, 3}},
       {1, 3},
       {1, 3}},
      {"a listener removes an earlier one",
       {{&RecordDatum, 1}, {&RemoveFirst, 2}, {&RecordDatum, 3}},
       {1, 2, 3},
       {2, 3}},
      {"a listener adds one: called from the next dispatch on",
       {{&AddAnother, 1}, {&RecordDatum, 2}},
       {1, 2},
       {1, 2, 101}},
      {"a listener removes every listener", {{&RemoveAll, 1}, {&RecordDatum, 2}}, {1}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CISComponent c;
    Calls calls{{}, &c};
    gCalls = &calls;
    for (const auto& [cb, datum] : k.listeners) c.AddListener(cb, kEventPressed, datum);
    c.FireMouseEvent(nullptr, kEventPressed, 1, 2, 0);
    EXPECT_EQ(calls.data, k.firstCalls);
    calls.data.clear();
    // The second dispatch: AddAnother adds again, so only look at the start.
    c.FireMouseEvent(nullptr, kEventPressed, 1, 2, 0);
    // Taking the smaller size means the vector is never lengthened, so a dispatch with too few
    // calls still differs from the expected data.
    calls.data.resize(std::min(calls.data.size(), k.secondCalls.size()));
    EXPECT_EQ(calls.data, k.secondCalls);
    gCalls = nullptr;
  }
}

TEST(ComponentListeners, EventsCarryTheirSourcesAndFields) {
  // Static so that the lambda can use it without a capture; it is cleared next because it would
  // keep its contents if the test were repeated in one process.
  static std::vector<std::string> seen;
  seen.clear();
  CISComponent c;
  c.SetName(u"c");
  CISComponent other;
  other.SetName(u"other");
  const EventCallback note = [](CISEvent* e) {
    std::string s = std::to_string(e->EventKind) + ":" + test::ComponentLabel(e->Source);
    // Values are added only when the event really has the derived type, so the text also shows
    // which event class was fired.
    if (auto* r = dynamic_cast<CISRangeControlEvent*>(e))
      for (int32_t v : r->Values) s += "," + std::to_string(v);
    if (auto* a = dynamic_cast<CISAnimatedComponentEvent*>(e))
      s += "," + test::ComponentLabel(a->Value);
    seen.push_back(s);
  };
  for (int32_t kind : {3, 8, 14, 16, 17}) c.AddListener(note, kind, 0);
  c.FireMouseEvent(nullptr, 3, 0, 0, 0);  // no source given: the firing component
  c.FireEvent(&other, 14);
  // Range and scroll changes arrive as kinds 16 and 17, with the four numbers in the order given.
  c.OnRangeChanged(&other, 1, 2, 3, 4);
  c.OnScrollChanged(&other, 5, 6, 7, 8);
  // Here the second argument is the event's value and not its source: the source stays c, hence
  // "8:c,other".
  c.FireAnimatedEvent(8, &other);
  EXPECT_EQ(seen, (std::vector<std::string>{"3:c", "14:other", "16:other,1,2,3,4",
                                            "17:other,5,6,7,8", "8:c,other"}));
}

// --- animated components ---------------------------------------------------

struct Ticker : CISComponent {
  using CISComponent::CISComponent;
  void Animate() override { ++ticks; }
  int ticks = 0;
};

// Registration can be asked of a component at any depth but is kept at the top of its tree. The
// middle panel listens too, so an event fired there would show up in the trace.
TEST(ComponentAnimated, TheListLivesOnTheRoot) {
  Trace trace;
  Panel root(u"root", {0, 0, 100, 100});
  auto* mid = root.Adopt(std::make_unique<Panel>(u"mid", ComponentRect{}));
  auto* deep = mid->Adopt(std::make_unique<Ticker>());
  deep->SetName(u"deep");
  trace.Listen(root, {kEventAnimatedRegistered, kEventAnimatedUnregistered});
  trace.Listen(*mid, {kEventAnimatedRegistered});

  EXPECT_TRUE(deep->RegisterAnimated(deep));
  EXPECT_EQ(trace.Take(), (Lines{"root animated+ root"}));  // fired at the root only
  EXPECT_EQ(root.GetAnimatedCount(), 1);
  EXPECT_EQ(deep->GetAnimated(0), deep);  // asked anywhere, answered by the root
  EXPECT_FALSE(root.RegisterAnimated(&root));
  EXPECT_FALSE(root.RegisterAnimated(nullptr));

  root.Animate();
  root.Animate();
  EXPECT_EQ(deep->ticks, 2);

  EXPECT_TRUE(mid->UnregisterAnimated(deep));
  EXPECT_FALSE(mid->UnregisterAnimated(deep));
  // One line only: neither the refused registrations nor the second removal fired an event.
  EXPECT_EQ(trace.Take(), (Lines{"root animated- root"}));

  // A registered component that is destroyed leaves the list.
  ASSERT_TRUE(deep->RegisterAnimated(deep));
  mid->Drop(deep);
  EXPECT_EQ(root.GetAnimatedCount(), 0);
  // Would call through a dangling pointer if destroying the component had left its entry in the
  // list.
  root.Animate();
}

// --- copies, parents, actions ----------------------------------------------

TEST(ComponentBase, CopiesAndParents) {
  // Shows what a copy takes along (parent, rectangles, anchors, listeners, action, name) and what
  // it does not (state), then which parents are refused.
  CISCommand command;
  CISComponent plain;
  EXPECT_FALSE(plain.CopyFrom(&command));  // another component type
  EXPECT_FALSE(plain.CopyFrom(&plain));

  Panel root(u"root", {});
  CISComponent source(&root);
  source.SetName(u"src");
  // The arguments are edges, not sizes: right is 3 and the width is 2.
  source.SetRect(1, 2, 3, 4);
  source.SetDesignRect(5, 6, 7, 8);
  source.Anchors.Right = 1;
  source.SetState(2);
  // gCalls is null here, so this listener is only counted; firing a render event on the source or
  // its clone would dereference null.
  source.AddListener(&RecordDatum, kEventRender, 1);
  CISAction action(CISAction::kNamedCommand);
  source.SetAction(&action);
  auto clone = source.CloneComponent();
  EXPECT_EQ(clone->GetParent(), &root);
  EXPECT_EQ(clone->GetRect().right, 3);
  EXPECT_EQ(clone->GetDesignRect().bottom, 8);
  EXPECT_TRUE(clone->HasAnchors());
  EXPECT_EQ(clone->GetState(), 0);  // state is not copied
  EXPECT_EQ(clone->GetRenderListenerCount(), 1);
  ASSERT_NE(clone->GetAction(), nullptr);
  // The clone has an action object of its own, so dropping it below leaves the source's action
  // alone.
  EXPECT_NE(clone->GetAction(), source.GetAction());
  EXPECT_EQ(std::u16string(clone->GetName()), u"src");
  // Copying from a component without an action drops the copy's action.
  CISComponent bare;
  EXPECT_TRUE(clone->CopyFrom(&bare));
  EXPECT_EQ(clone->GetAction(), nullptr);
  EXPECT_EQ(clone->GetRenderListenerCount(), 0);

  // SetParent: self and cycles are refused; a new parent is the anchor target.
  CISComponent a, b;
  b.SetParent(&a);
  EXPECT_EQ(b.GetAnchorTarget(), &a);
  // b already hangs under a, so accepting this would make the parent chain endless. The refusal is
  // silent and shows only in the parent staying null.
  a.SetParent(&b);  // would close a cycle
  EXPECT_EQ(a.GetParent(), nullptr);
  a.SetParent(&a);
  EXPECT_EQ(a.GetParent(), nullptr);
}

}  // namespace
}  // namespace kv
