#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/CISComponentList.h"
#include "controls/CISButton.h"
#include "controls/CISCompositeButton.h"
#include "controls/ControlFactory.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/Canvas.h"
#include "support/ComponentTestKit.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Lines;
using test::Panel;
using test::PointerStep;
using test::Trace;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080,
                   kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return object.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

// A command over (x, y, w, h) of its button whose states show icons 0..3.
std::unique_ptr<CISCommand> Region(const char16_t* word, int32_t x, int32_t y, int32_t w,
                                   int32_t h) {
  auto c = std::make_unique<CISCommand>();
  c->SetName(word);
  c->SetPlacement({x, y, w, h});
  c->SetDesignPlacement({x, y, w, h});
  return c;
}

// --- state machine, without a device ----------------------------------------

// After each step: the state of every command of the probed button, and the
// name of its current command.
struct Expect {
  std::vector<int32_t> states;
  std::string current;
};

void Check(const CISButton& button, const Expect& e, size_t step) {
  std::vector<int32_t> states;
  for (const auto& c : button.GetCommands()) states.push_back(c->GetState());
  EXPECT_EQ(states, e.states) << "step " << step;
  EXPECT_EQ(test::ComponentLabel(button.GetCurrentCommand()), e.current) << "step " << step;
}

// A root 200 x 100 holding a button at (20, 10), 40 x 20, whose command
// covers it all; the command carries a web-address action.
struct PlainRig {
  test::InputStateGuard guard;
  Trace trace;
  Panel root{u"root", {0, 0, 200, 100}};
  CISButton* button = nullptr;
  PlainRig() {
    auto b = std::make_unique<CISButton>();
    b->SetName(u"btn");
    b->SetPlacement({20, 10, 40, 20});
    auto cmd = Region(u"PLAY", 0, 0, 40, 20);
    CISAction action(CISAction::kWebAddress);
    cmd->SetAction(&action);
    b->AddCommand(std::move(cmd));
    button = root.Adopt(std::move(b));
    trace.ListenToInput(root);
    trace.ListenToInput(*button);
  }
};

TEST(ButtonInput, PointerSequencesOnAPlainButton) {
  struct Sequence {
    const char* name;
    std::vector<PointerStep> steps;
    std::vector<Expect> after;
  };
  // The command reports in button coordinates; the button passes the
  // notification on in the root's, with the command as the source.
  const std::vector<Sequence> sequences = {
      {"enter, press, drag off, drag back, release inside, leave",
       {{'m', 25, 15, true, {"root entered PLAY@25,15", "btn entered PLAY@25,15"}},
        {'m', 26, 15, true, {"root moved PLAY@26,15", "btn moved PLAY@26,15"}},
        {'d',
         26,
         15,
         true,
         {"btn focused PLAY", "root pressed PLAY@26,15", "btn pressed PLAY@26,15"}},
        {'m', 150, 80, true, {}},  // held: the pressed command keeps the pointer
        {'m', 30, 20, true, {}},
        {'u',
         30,
         20,
         true,
         {"root released PLAY@30,20", "btn released PLAY@30,20", "root command PLAY action3",
          "btn command PLAY action3"}},
        {'m', 150, 80, true, {"root left PLAY@150,80", "btn left PLAY@150,80"}}},
       {{{1}, "PLAY"},
        {{1}, "PLAY"},
        {{2}, "PLAY"},
        {{2}, "PLAY"},
        {{2}, "PLAY"},
        {{1}, "PLAY"},
        {{0}, "PLAY"}}},
      {"press and release outside: nothing",
       {{'d', 150, 80, true, {}}, {'u', 150, 80, true, {}}},
       {{{0}, "PLAY"}, {{0}, "PLAY"}}},
      {"press inside, release outside: no release, no action",
       {{'m', 21, 11, true, {"root entered PLAY@21,11", "btn entered PLAY@21,11"}},
        {'d',
         21,
         11,
         true,
         {"btn focused PLAY", "root pressed PLAY@21,11", "btn pressed PLAY@21,11"}},
        {'u', 150, 80, false, {}},
        // The root cleared the flag: the next move leaves the command.
        {'m', 150, 80, true, {"root left PLAY@150,80", "btn left PLAY@150,80"}}},
       {{{1}, "PLAY"}, {{2}, "PLAY"}, {{2}, "PLAY"}, {{0}, "PLAY"}}},
      {"the right and bottom edges are inside",
       {{'m', 60, 30, true, {"root entered PLAY@60,30", "btn entered PLAY@60,30"}},
        {'m', 61, 30, true, {"root left PLAY@61,30", "btn left PLAY@61,30"}}},
       {{{1}, "PLAY"}, {{0}, "PLAY"}}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    PlainRig rig;
    test::Drive(rig.root, rig.trace, seq.steps,
                [&](size_t i) { Check(*rig.button, seq.after[i], i); });
  }
}

TEST(ButtonInput, DisabledAndHiddenButtonsIgnoreInput) {
  PlainRig rig;
  rig.button->Disable();
  EXPECT_EQ(rig.button->GetCommandAt(0)->GetState(), kStateDisabled);
  test::Drive(rig.root, rig.trace,
              {{'m', 25, 15, true, {}}, {'d', 25, 15, true, {}}, {'u', 25, 15, true, {}}},
              [&](size_t i) {
                Check(*rig.button, {{3}, "PLAY"}, i);
              });
  rig.button->Enable();
  EXPECT_EQ(rig.button->GetState(), kStateNormal);
  rig.button->Hide();
  EXPECT_TRUE(rig.button->GetCommandAt(0)->IsHidden());
  EXPECT_FALSE(rig.button->OnMouseMove(25, 15, 0));
  rig.button->Show();
  test::Drive(rig.root, rig.trace,
              {{'m', 25, 15, true, {"root entered PLAY@25,15", "btn entered PLAY@25,15"}}},
              [&](size_t i) {
                Check(*rig.button, {{1}, "PLAY"}, i);
              });
}

// A record may place a button anywhere: a point far from it (the other end
// of the coordinate range) misses it without the sums overflowing.
TEST(ButtonInput, APointAtTheFarEndOfTheRangeMissesAButtonPlacedAtTheOther) {
  PlainRig rig;
  rig.button->SetPlacement({-2000000000, -2000000000, 10, 10});
  const int32_t far = 2000000000;
  EXPECT_FALSE(rig.button->OnMouseMove(far, far, 0));
  EXPECT_FALSE(rig.button->OnMouseDown(far, far, 1));
  EXPECT_FALSE(rig.button->OnMouseUp(far, far, 0));
  EXPECT_FALSE(rig.button->OnMouseWheel(120, far, far, 0));
  rig.button->Render(nullptr, far, far, 0xFFFFFFFF);
}

TEST(ButtonInput, PressOnOneButtonReleaseOnAnother) {
  test::InputStateGuard guard;
  Trace trace;
  Panel root(u"root", {0, 0, 200, 100});
  auto* a = root.Adopt(std::make_unique<CISButton>());
  a->SetName(u"A");
  a->SetPlacement({0, 0, 50, 50});
  a->AddCommand(Region(u"CA", 0, 0, 50, 50));
  auto* b = root.Adopt(std::make_unique<CISButton>());
  b->SetName(u"B");
  b->SetPlacement({100, 0, 50, 50});
  b->AddCommand(Region(u"CB", 0, 0, 50, 50));
  trace.Listen(root, {kEventPressed, kEventReleased, kEventCommand});
  trace.Listen(*a, {kEventChildFocused, kEventChildUnfocused});
  trace.Listen(*b, {kEventChildFocused, kEventChildUnfocused});
  test::Drive(root, trace,
              {{'d', 10, 10, true, {"A focused CA", "root pressed CA@10,10"}},
               {'m', 110, 10, true, {}},
               {'u', 110, 10, false, {}},
               // Focus moves to B on its press; A hears its command lost it.
               {'d', 110, 10, true, {"A unfocused CA", "B focused CB", "root pressed CB@110,10"}}});
  EXPECT_EQ(a->GetCommandAt(0)->GetState(), kStatePressed);  // never released
  EXPECT_EQ(b->GetCommandAt(0)->GetState(), kStatePressed);
}

TEST(ButtonInput, CompositeRegionsTakeTheCurrentCommand) {
  test::InputStateGuard guard;
  Trace trace;
  Panel root(u"root", {0, 0, 200, 100});
  auto* pad = root.Adopt(std::make_unique<CISCompositeButton>());
  pad->SetName(u"pad");
  pad->SetPlacement({0, 0, 100, 50});
  pad->AddCommand(Region(u"A", 0, 0, 50, 50));
  pad->AddCommand(Region(u"B", 40, 0, 60, 50));  // overlaps A on 40..50
  ASSERT_EQ(pad->GetCommandCount(), 2);
  trace.Listen(root, {kEventEntered, kEventLeft});
  test::Drive(root, trace,
              {
                  {'m', 10, 10, true, {"root entered A@10,10"}},
                  // A to B: A reports leaving first, then B is entered.
                  {'m', 70, 10, true, {"root left A@70,10", "root entered B@70,10"}},
                  {'m', 150, 10, true, {"root left B@150,10"}},
                  // Straight into the overlap: A (earlier) takes it.
                  {'m', 45, 10, true, {"root entered A@45,10"}},
                  {'m', 70, 10, true, {"root left A@70,10", "root entered B@70,10"}},
                  // B to A: A consumes the move; B is not told and stays rollover.
                  {'m', 20, 10, true, {"root entered A@20,10"}},
                  // Leaving: each command that counts the pointer inside
                  // reports, in order; the last to report is current.
                  {'m', 150, 10, true, {"root left A@150,10", "root left B@150,10"}},
              },
              [&](size_t i) {
                const std::vector<Expect> after = {{{1, 0}, "A"}, {{0, 1}, "B"}, {{0, 0}, "B"},
                                                   {{1, 0}, "A"}, {{0, 1}, "B"}, {{1, 1}, "A"},
                                                   {{0, 0}, "B"}};
                Check(*pad, after[i], i);
              });
}

TEST(Buttons, CommandsAndIcons) {
  CISButton plain;
  auto first = Region(u"ONE", 0, 0, 1, 1);
  CISCommand* one = first.get();
  ASSERT_TRUE(plain.AddCommand(std::move(first)));
  EXPECT_EQ(one->GetParent(), &plain);
  EXPECT_FALSE(plain.AddCommand(one));
  EXPECT_EQ(plain.GetCurrentCommand(), one);
  ASSERT_TRUE(plain.AddCommand(Region(u"TWO", 0, 0, 1, 1)));  // replaces ONE
  EXPECT_EQ(plain.GetCommandCount(), 1);
  EXPECT_EQ(test::ComponentLabel(plain.GetCurrentCommand()), "TWO");
  EXPECT_FALSE(plain.SetCurrentCommandByName(u"two"));
  EXPECT_TRUE(plain.SetCurrentCommandAt(0));
  EXPECT_TRUE(plain.RemoveCommand(plain.GetCommandAt(0)));
  EXPECT_EQ(plain.GetCurrentCommand(), nullptr);
  EXPECT_FALSE(plain.Render(nullptr, 0, 0, kWhite));

  CISCompositeButton pad;
  pad.AddCommand(Region(u"ONE", 0, 0, 1, 1));
  pad.AddCommand(Region(u"TWO", 0, 0, 1, 1));
  EXPECT_EQ(pad.GetCommandCount(), 2);
  EXPECT_EQ(pad.FindCommandByName(u"TWO"), pad.GetCommandAt(1));
  auto clone = pad.CloneComponent();
  EXPECT_EQ(clone->GetComponentType(), kComponentCompositeButton);
  EXPECT_EQ(static_cast<CISButton*>(clone.get())->GetCommandCount(), 2);
  EXPECT_FALSE(plain.CopyFrom(&pad));  // another component type
  CISComponent bare;
  EXPECT_FALSE(pad.CopyFrom(&bare));

  pad.ReleaseAll();
  EXPECT_EQ(pad.GetIconCount(), 0);
  EXPECT_FALSE(pad.AddIcon(nullptr));
  EXPECT_EQ(pad.GetLastIconId(), -1);
  pad.ResetToDefaults();
  EXPECT_EQ(pad.GetComponentType(), kComponentCompositeButton);
  EXPECT_NE(pad.GetIconList(), nullptr);
}

// --- drawing and records, on the headless device ---------------------------

// A plain button of 20 x 10 at (5, 5) whose four states show red, green,
// blue and grey.
std::unique_ptr<CISButton> Coloured(GraphicsDevice* device) {
  auto icons = test::SolidIcons(device, {kRed, kGreen, kBlue, kGrey}, 2, 2);
  auto button = std::make_unique<CISButton>();
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.name = u"PLAY";
  desc.id = 4;
  desc.width = 20;
  desc.height = 10;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  EXPECT_TRUE(button->CreateFromIconList(desc, icons.get()));
  button->SetName(u"btn");
  button->SetPlacement({5, 5, 20, 10});
  button->SetDesignPlacement({5, 5, 20, 10});
  return button;
}

uint32_t DrawnAt(GraphicsDevice& device, CISButton& button, int32_t x, int32_t y) {
  test::Canvas canvas(device);
  button.Render(&canvas.sprites, 0, 0, kWhite);
  return canvas.Finish().At(x, y).Argb();
}

TEST(ButtonDrawing, TheCurrentCommandsStatePicture) {
  KV_HEADLESS_DEVICE(device, 40, 30);
  auto button = Coloured(device.get());
  EXPECT_EQ(button->Placement().Width, 20);
  EXPECT_EQ(DrawnAt(*device, *button, 10, 10), kRed);
  EXPECT_EQ(DrawnAt(*device, *button, 3, 3), kBlack);  // outside the button

  button->GetCommandAt(0)->SetState(kStatePressed);
  EXPECT_EQ(DrawnAt(*device, *button, 24, 14), kBlue);
  button->SetState(kStateRollover);  // drawn rollover whatever the pointer does
  EXPECT_EQ(DrawnAt(*device, *button, 10, 10), kGreen);
  button->Disable();
  EXPECT_EQ(DrawnAt(*device, *button, 10, 10), kGrey);
  button->Enable();
  EXPECT_EQ(DrawnAt(*device, *button, 10, 10), kRed);

  // With a render listener the button draws nothing and reports its
  // absolute rectangle instead.
  static std::vector<int32_t> reported;
  reported.clear();
  button->AddListener(
      [](CISEvent* e) {
        auto* r = static_cast<CISRenderEvent*>(e);
        reported = {r->X, r->Y, r->Width, r->Height, r->Phase};
      },
      kEventRender, 0);
  test::Canvas canvas(*device);
  EXPECT_TRUE(button->Render(&canvas.sprites, 100, 200, kWhite));
  EXPECT_EQ(canvas.Finish().At(10, 10).Argb(), kBlack);
  EXPECT_EQ(reported, (std::vector<int32_t>{105, 205, 20, 10, 0}));
  button->Hide();
  EXPECT_FALSE(button->Render(nullptr, 0, 0, kWhite));
}

// When a button's icon list is replaced by an empty one, its commands refuse
// the new list; they must not keep pointing at the old one, which is gone.
// They are left without a list, so the button draws nothing and finds no
// icon instead of reading freed memory.
TEST(ButtonDrawing, AButtonWhoseIconListIsEmptiedDrawsNothing) {
  KV_HEADLESS_DEVICE(device, 40, 30);
  struct Case {
    const char* name;
    void (*empty)(CISButton& button, GraphicsDevice* device);
  };
  const Case cases[] = {
      {"SetIconList with an empty list",
       [](CISButton& button, GraphicsDevice*) {
         CISIconList none;
         EXPECT_TRUE(button.SetIconList(&none));
       }},
      {"CopyButton from a button whose list was emptied",
       [](CISButton& button, GraphicsDevice* d) {
         auto source = Coloured(d);
         source->RemoveAllIcons();
         EXPECT_TRUE(button.CopyButton(source.get()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = Coloured(device.get());
    ASSERT_EQ(DrawnAt(*device, *button, 10, 10), kRed);
    c.empty(*button, device.get());
    EXPECT_EQ(button->GetIconCount(), 0);
    ASSERT_EQ(button->GetCommandCount(), 1);
    const CISCommand* command = button->GetCommandAt(0);
    EXPECT_EQ(command->GetIconList(), nullptr);
    for (int32_t kind = 0; kind < 4; ++kind)
      EXPECT_EQ(command->GetStateByKind(kind)->GetIconList(), nullptr) << kind;
    EXPECT_EQ(button->GetCurrentStateIcon(kStateNormal), nullptr);
    EXPECT_EQ(button->GetNormalIcon(), nullptr);
    EXPECT_EQ(button->CountIconIdUses(0), 0);
    EXPECT_EQ(DrawnAt(*device, *button, 10, 10), kBlack);
  }
}

// Building a composite button again from new icons replaces its icon list;
// the commands it already had move onto the new list with the new one.
TEST(ButtonDrawing, ACompositeBuiltAgainDrawsEarlierCommandsFromTheNewIcons) {
  KV_HEADLESS_DEVICE(device, 40, 30);
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.width = 20;
  desc.height = 10;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  CISCompositeButton pad;
  desc.name = u"FIRST";
  auto reds = test::SolidIcons(device.get(), {kRed, kRed, kRed, kRed}, 2, 2);
  ASSERT_TRUE(pad.CreateFromIconList(desc, reds.get()));
  desc.name = u"SECOND";
  auto blues = test::SolidIcons(device.get(), {kBlue, kBlue, kBlue, kBlue}, 2, 2);
  ASSERT_TRUE(pad.CreateFromIconList(desc, blues.get()));
  ASSERT_EQ(pad.GetCommandCount(), 2);
  for (const auto& command : pad.GetCommands())
    EXPECT_EQ(command->GetIconList(), pad.GetIconList()) << test::ComponentLabel(command.get());
  pad.SetPlacement({5, 5, 20, 10});
  ASSERT_TRUE(pad.SetCurrentCommandByName(u"FIRST"));
  EXPECT_EQ(DrawnAt(*device, pad, 10, 10), kBlue);
}

TEST(ButtonRecords, CurrentRecordsRoundTripToIdenticalBytes) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  for (bool composite : {false, true}) {
    SCOPED_TRACE(composite ? "composite" : "plain");
    std::unique_ptr<CISButton> button = Coloured(device.get());
    if (composite) {
      auto pad = std::make_unique<CISCompositeButton>();
      pad->SetIconList(button->GetIconList());
      pad->SetName(u"pad");
      pad->AddCommand(Region(u"LEFT", 0, 0, 10, 10));
      pad->AddCommand(Region(u"RIGHT", 10, 0, 10, 10));
      // Every state shows an icon (a state without one is not saved).
      for (const auto& c : pad->GetCommands())
        for (int32_t kind = 0; kind < 4; ++kind) c->SetStateIcon(kind, 3 - kind);
      button = std::move(pad);
    }
    button->Anchors = {0, 1, 0, 1};
    button->Margins = {5, 6, 7, 8};
    const Bytes first = Saved(*button);
    ASSERT_GE(first.size(), 192u);
    // Every field where the stored layout puts it, the offsets written out
    // as numbers; after the header: the name, the icon list, the parameter
    // list, the command directory, the commands.
    const auto at = [&](int32_t offset) { return test::GetI32(first, offset); };
    const int32_t kind = composite ? 9 : 8, count = button->GetCommandCount();
    const test::I32At fields[] = {
        {8, 192},                                  // header size
        {12, 1},                                   // record type: component
        {16, kind},                                // kind: button or composite button
        {28, 192},                                 // the name right after the header
        {40, static_cast<int32_t>(first.size())},  // total size
        {44, count},                               // command count
        {52, 0},                                   // unused
        {56, kind},                                // component type again
        {96, 5},                                   // margins: left
        {100, 6},                                  // top
        {104, 7},                                  // right
        {108, 8},                                  // bottom
        {120, 192 + at(24)},                       // the icon list right after the name
        {32, at(120) + at(124)},                   // the parameter list after the icon list
        {48, at(32) + at(36)},                     // the directory after the parameter list
    };
    EXPECT_EQ(test::MisplacedI32s(first, fields), "");
    EXPECT_EQ((Bytes{first[112], first[113], first[114], first[115]}), (Bytes{0, 1, 0, 1}));
    EXPECT_GT(at(124), 0) << "icon-list size";
    for (int32_t i = 0; i < count; ++i) {  // the directory: types, kinds, offsets, sizes
      const int32_t dir = at(48);
      EXPECT_EQ(at(dir + 4 * i), 1);
      EXPECT_EQ(at(dir + 4 * (count + i)), 7);
      EXPECT_EQ(at(dir + 4 * (2 * count + i)),
                i == 0 ? dir + 16 * count
                       : at(dir + 4 * (2 * count + i - 1)) + at(dir + 4 * (3 * count + i - 1)));
    }
    EXPECT_LE(static_cast<int32_t>(first.size()), button->GetSavedSize());

    auto loaded = ControlFactory().CreateComponent(button->GetComponentType());
    ASSERT_TRUE(loaded->Load(test::View(first), 0, device.get()));
    const Bytes second = Saved(*loaded);
    EXPECT_EQ(second, first);
    auto* b = static_cast<CISButton*>(loaded.get());
    EXPECT_EQ(b->GetCommandCount(), button->GetCommandCount());
    EXPECT_EQ(b->GetCommandAt(0)->GetIconList(), b->GetIconList());
    EXPECT_EQ(b->GetCommandAt(0)->GetParent(), b);

    // A record without an icon list is refused and changes nothing.
    Bytes noIcons = first;
    test::PutI32(noIcons, CISButton::kIconListSizeAt, 0);
    EXPECT_FALSE(b->Load(test::View(noIcons), 0, device.get()));
    EXPECT_EQ(b->GetIconCount(), 4);
    // A plain button does not load a composite record and the other way round.
    auto other =
        ControlFactory().CreateComponent(composite ? kComponentButton : kComponentCompositeButton);
    EXPECT_FALSE(other->Load(test::View(first), 0, device.get()));
  }
}

TEST(ButtonRecords, ListsOfButtonsLoadThroughTheControlFactory) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISComponentList list;
  list.Add(Coloured(device.get()));
  auto pad = std::make_unique<CISCompositeButton>();
  pad->SetIconList(static_cast<CISButton*>(list.GetAt(0))->GetIconList());
  pad->AddCommand(Region(u"X", 0, 0, 5, 5));
  for (int32_t kind = 0; kind < 4; ++kind) pad->GetCommandAt(0)->SetStateIcon(kind, 2);
  list.Add(std::move(pad));
  const Bytes first = Saved(list);

  CISComponentList plainFactory;  // the default factory knows no buttons yet
  ComponentFactory bare;
  plainFactory.SetFactory(&bare);
  ASSERT_TRUE(plainFactory.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(plainFactory.GetCount(), 0);

  CISComponentList loaded;
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(first), 0, device.get()));
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetAt(1)->GetComponentType(), kComponentCompositeButton);
  EXPECT_EQ(Saved(loaded), first);
}

TEST(ButtonRecords, LegacyButtonsWithPercentagesFollowThePointer) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  for (int32_t composite : {0, 1}) {
    SCOPED_TRACE(composite);
    test::LegacyBuffer b;
    const int32_t at = b.Reserve(CISButton::kLegacyRecordEnd);
    b.I32(at + 4, CISButton::kLegacyType);
    b.F32(at + 20, 95.7442f);  // of 680: 651
    b.F32(at + 24, 10.0f);     // of 50: 5
    b.I32(at + 28, 20);
    b.I32(at + 32, 10);
    b.I32(at + 36, composite);
    b.I32(at + 40, 77);
    b.String(at, 44, u"legacy");
    // Tooltip-style record (legacy type 42).
    const int32_t tip = b.Reserve(212);
    b.I32(tip + 4, 42);
    b.I32(tip + 52, 9);   // font size
    b.I32(tip + 112, 4);  // padding
    b.I32(at + 88, tip);
    std::vector<std::pair<int32_t, int32_t>> children;
    const std::vector<uint32_t> colours = {kRed, kGreen, kBlue};
    for (int32_t i = 0; i < 3; ++i) {
      CISImage image(device.get(), 2, 2);
      image.Fill(static_cast<uint8_t>(colours[static_cast<size_t>(i)] >> 16),
                 static_cast<uint8_t>(colours[static_cast<size_t>(i)] >> 8),
                 static_cast<uint8_t>(colours[static_cast<size_t>(i)]), 255);
      const int32_t icon = b.Reserve(28);
      b.I32(icon + 4, 3);
      b.I32(icon + 20, i);
      b.I32(icon + 24, test::AppendSaved(b, image, CISImage::FormatContext(2)));
      children.push_back({3, icon});
    }
    test::LegacyCommandDesc desc;
    desc.word = u"PLAY";
    desc.x = 50;  // of the button's 20 x 10: the right half
    desc.width = 50;
    desc.states = {{0, 0}, {1, 1}, {2, 2}};
    children.push_back({2, test::LegacyCommand(b, desc)});
    children.push_back({2, 1 << 30});  // a broken child is dropped alone
    children.push_back({7, 0});        // another type is skipped
    b.Directory(at, children);

    auto button = ControlFactory().CreateLegacyComponent(test::View(b.bytes), at);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetComponentType(), composite ? kComponentCompositeButton : kComponentButton);
    ASSERT_TRUE(button->LoadLegacy(test::View(b.bytes), at, 680, 50, device.get()));
    auto* btn = static_cast<CISButton*>(button.get());
    EXPECT_EQ(btn->Placement(), (ComponentRect{651, 5, 20, 10}));
    EXPECT_EQ(btn->DesignPlacement(), btn->Placement());
    EXPECT_EQ(btn->GetId(), 77);
    EXPECT_EQ(std::u16string(btn->GetName()), u"legacy");
    EXPECT_EQ(btn->GetIconCount(), 3);
    EXPECT_EQ(btn->TooltipFontSize, 9);
    EXPECT_EQ(btn->TooltipPadding, 4);
    ASSERT_EQ(btn->GetCommandCount(), 1);
    EXPECT_EQ(btn->GetCommandAt(0)->Placement(), (ComponentRect{10, 0, 10, 10}));
    EXPECT_EQ(btn->GetCommandAt(0)->GetIconList(), btn->GetIconList());

    // Through the pointer protocol under a root.
    test::InputStateGuard guard;
    Trace trace;
    Panel root(u"root", {0, 0, 800, 100});
    btn->SetName(u"btn");
    root.Adopt(std::move(button));
    trace.Listen(root, {kEventEntered, kEventPressed, kEventReleased});
    test::Drive(root, trace,
                {{'m', 655, 5, true, {}},  // the left half has no command
                 {'m', 665, 5, true, {"root entered PLAY@665,5"}},
                 {'d', 665, 5, true, {"root pressed PLAY@665,5"}},
                 {'u', 665, 5, true, {"root released PLAY@665,5"}}},
                [&](size_t i) {
                  const int32_t want[] = {0, 1, 2, 1};
                  EXPECT_EQ(btn->GetCommandAt(0)->GetState(), want[i]);
                });
    // The rollover picture is the current one.
    test::Canvas canvas(*device);
    ASSERT_TRUE(btn->Render(&canvas.sprites, -650, 0, kWhite));
    EXPECT_EQ(canvas.Finish().At(3, 7).Argb(), kGreen);
  }
}

TEST(ButtonRecords, HostileRecordsFailCleanly) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto button = Coloured(device.get());
  const Bytes good = Saved(*button);
  for (size_t n = 0; n < good.size(); n += 7) {
    CISButton b;
    b.Load(RecordBuffer(good.data(), n), 0, device.get());
    CISCompositeButton c;
    c.LoadLegacy(RecordBuffer(good.data(), n), 0, 100, 100, device.get());
  }
  Bytes bad = good;
  test::PutI32(bad, rec::kChildCountAt, 1 << 28);  // beyond the bytes
  CISButton b;
  EXPECT_FALSE(b.Load(test::View(bad), 0, device.get()));
  EXPECT_EQ(b.GetCommandCount(), 0);
}

}  // namespace
}  // namespace kv
