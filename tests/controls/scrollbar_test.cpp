#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "components/CISComponentList.h"
#include "controls/CISScrollbar.h"
#include "controls/ControlFactory.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/ManualClock.h"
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

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000,
                   kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00, kCyan = 0xFF00FFFF,
                   kMagenta = 0xFFFF00FF;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return object.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

// A part whose one command (named `word`) covers w x h.
std::unique_ptr<CISButton> Part(const char16_t* word, int32_t w, int32_t h) {
  auto part = std::make_unique<CISButton>();
  auto command = std::make_unique<CISCommand>();
  command->SetName(word);
  command->SetPlacement({0, 0, w, h});
  command->SetDesignPlacement({0, 0, w, h});
  part->AddCommand(std::move(command));
  return part;
}

// A root 600 x 100 holding the scrollbar "bar" at (10, 20), 512 x 16, range
// 0..100, steps 1 and 10, on a manual clock. Root x: decrement arrow
// 10..26, thumb 26 + offset .. 50 + offset, increment arrow 506..522.
struct BarRig {
  test::InputStateGuard guard;
  Trace trace;
  ManualClock clock{1000};
  Panel root{u"root", {0, 0, 600, 100}};
  CISScrollbar* bar = nullptr;
  explicit BarRig(int32_t width = 512, int32_t height = 16) {
    auto s = std::make_unique<CISScrollbar>();
    s->SetName(u"bar");
    s->SetPlacement({10, 20, width, height});
    s->SetThumb(Part(u"THUMB", 24, 16));
    s->SetDecrementArrow(Part(u"DEC", 16, 16));
    s->SetIncrementArrow(Part(u"INC", 16, 16));
    s->SetClock(&clock);
    bar = root.Adopt(std::move(s));
    bar->LayoutParts();
    trace.Listen(root, {kEventPressed, kEventReleased, kEventChildFocused, kEventScrollChanged});
  }
  Lines Tick() {
    root.Animate();
    return trace.Take();
  }
};

TEST(ScrollbarInput, ArrowsAndTrackPresses) {
  struct Sequence {
    const char* name;
    int32_t start;
    std::vector<PointerStep> steps;
    std::vector<int32_t> values;
  };
  const std::vector<Sequence> sequences = {
      // The arrow's command reports first (point in scrollbar coordinates,
      // passed up unchanged), then the scrollbar takes the focus.
      {"quick click on the increment arrow",
       0,
       {{'d',
         510,
         28,
         true,
         {"root scroll bar =1,0,100,0", "root pressed INC@500,8", "root focused bar",
          "root pressed bar@510,28"}},
        {'u', 510, 28, true, {"root released bar@510,28"}}},
       {1, 1}},
      {"quick click on the decrement arrow",
       5,
       {{'d',
         12,
         21,
         true,
         {"root scroll bar =4,0,100,0", "root pressed DEC@2,1", "root focused bar",
          "root pressed bar@12,21"}},
        {'u', 12, 21, true, {"root released bar@12,21"}}},
       {4, 4}},
      // The thumb is placed by the next frame; until then a press compares
      // with where it was drawn.
      {"track right of the thumb, then left of it",
       50,  // thumb at 254..278
       {{'d',
         300,
         28,
         true,
         {"root focused bar", "root pressed bar@300,28", "root scroll bar =60,0,100,0"}},
        {'u', 300, 28, true, {"root released bar@300,28"}},
        {'d', 100, 28, true, {"root pressed bar@100,28", "root scroll bar =50,0,100,0"}},
        {'u', 100, 28, true, {"root released bar@100,28"}}},
       {60, 60, 50, 50}},
      {"drag the thumb past both ends, release outside",
       0,
       {{'d',
         30,
         28,
         true,
         {"root pressed THUMB@20,8", "root focused bar", "root pressed bar@30,28"}},
        {'m', 258, 28, true, {"root scroll bar =50,0,100,1"}},   // 228 of 456
        {'m', 630, 90, true, {"root scroll bar =131,0,100,1"}},  // reported, then clamped
        {'m', -200, 28, true, {"root scroll bar =-50,0,100,1"}},
        {'u', 300, 90, false, {"root scroll bar =0,0,100,0"}}},
       {0, 50, 100, 0, 0}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    BarRig rig;
    rig.bar->SetValue(seq.start);
    rig.bar->LayoutParts();
    test::Drive(rig.root, rig.trace, seq.steps,
                [&](size_t i) { EXPECT_EQ(rig.bar->GetValue(), seq.values[i]) << "step " << i; });
    // Every release ended the repeat and left the tick.
    EXPECT_EQ(rig.root.GetAnimatedCount(), 0);
    EXPECT_TRUE(rig.Tick().empty());
  }
}

TEST(ScrollbarInput, HoldingRepeatsOnTheTickAfterTheFirstDelay) {
  BarRig rig;
  rig.bar->SetValue(97);
  rig.root.Down(510, 28);  // the increment arrow
  EXPECT_EQ(rig.bar->GetValue(), 98);
  EXPECT_EQ(rig.root.GetAnimatedCount(), 1);
  EXPECT_TRUE(rig.bar->IsRepeatPending());
  rig.trace.Take();

  // Nothing before 50 ms, however often the tick comes.
  EXPECT_TRUE(rig.Tick().empty());
  rig.clock.Advance(49);
  EXPECT_TRUE(rig.Tick().empty());
  EXPECT_TRUE(rig.Tick().empty());
  // Then one small step per tick, reported with phase 2; at the maximum
  // the value stays and the report still comes.
  rig.clock.Advance(1);
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =99,0,100,2"}));
  EXPECT_TRUE(rig.bar->IsRepeating());
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =100,0,100,2"}));
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =100,0,100,2"}));

  // Released elsewhere: the repeat ends and the tick forgets the bar.
  rig.root.Up(300, 90);
  EXPECT_FALSE(rig.bar->IsRepeating());
  EXPECT_EQ(rig.bar->GetRepeatDirection(), 0);
  EXPECT_EQ(rig.root.GetAnimatedCount(), 0);
  EXPECT_TRUE(rig.Tick().empty());

  // A held track press repeats by the small step, not the page; the clock
  // may wrap between press and tick.
  rig.clock.Set(0xFFFFFFF0u);
  rig.bar->SetValue(50);
  rig.bar->LayoutParts();  // thumb at 254..278
  rig.root.Down(100, 28);
  EXPECT_EQ(rig.bar->GetValue(), 40);
  rig.trace.Take();
  rig.clock.Advance(60);
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =39,0,100,2"}));
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =38,0,100,2"}));
  rig.root.Up(100, 28);
  EXPECT_EQ(rig.root.GetAnimatedCount(), 0);

  // A press in the middle of the thumb's span (the thumb at its place but
  // not taking it) steps 0 and keeps the direction: here none.
  rig.bar->GetThumb()->GetCommandAt(0)->SetPlacement({0, 0, 1, 1});
  rig.bar->LayoutParts();  // value 38: thumb at 26 + 173 = 199 .. 223
  rig.root.Down(210, 28);
  EXPECT_EQ(rig.bar->GetValue(), 38);
  rig.clock.Advance(100);
  rig.trace.Take();
  EXPECT_EQ(rig.Tick(), (Lines{"root scroll bar =38,0,100,2"}));
  rig.root.Up(210, 28);
}

TEST(ScrollbarInput, ARepeatIsRegisteredOnceAndAScrollbarWithoutParentNeverTicks) {
  BarRig rig;
  rig.root.Down(510, 28);
  // A second press whose first release never came.
  CISComponent::SetMouseButtonDown(false);
  rig.root.Down(510, 28);
  EXPECT_EQ(rig.root.GetAnimatedCount(), 1);
  rig.root.Up(510, 28);
  EXPECT_EQ(rig.root.GetAnimatedCount(), 0);

  test::InputStateGuard guard;
  CISScrollbar lone;
  lone.SetThumb(Part(u"THUMB", 24, 16));
  lone.SetDecrementArrow(Part(u"DEC", 16, 16));
  lone.SetIncrementArrow(Part(u"INC", 16, 16));
  lone.LayoutParts();
  EXPECT_TRUE(lone.OnMouseDown(505, 5, 1));
  EXPECT_EQ(lone.GetValue(), 1);
  EXPECT_FALSE(lone.IsRepeatPending());
  EXPECT_EQ(lone.GetAnimatedCount(), 0);
}

TEST(ScrollbarInput, DisabledScrollbarsIgnoreInputButStillEndARepeat) {
  BarRig rig;
  rig.bar->Disable();
  EXPECT_EQ(rig.bar->GetIncrementArrow()->GetCommandAt(0)->GetState(), kStateDisabled);
  test::Drive(rig.root, rig.trace,
              {{'m', 510, 28, true, {}},
               {'d', 510, 28, true, {}},
               {'u', 510, 28, true, {}},
               {'d', 300, 28, true, {}},
               {'d', 30, 28, true, {}}});
  EXPECT_EQ(rig.bar->GetValue(), 0);

  test::InputStateGuard guard;
  rig.bar->Enable();
  rig.root.Down(510, 28);
  EXPECT_EQ(rig.bar->GetValue(), 1);
  rig.bar->Disable();
  EXPECT_FALSE(rig.bar->OnMouseUp(510, 28, 0));
  EXPECT_EQ(rig.root.GetAnimatedCount(), 0);
  EXPECT_FALSE(rig.bar->IsRepeatPending());
}

// Bars too short for the thumb to travel: a drag keeps the value and its
// moves report nothing, but the release still sends the final report; the
// arrows still step.
TEST(ScrollbarInput, NoTravelKeepsTheValue) {
  for (int32_t width : {56, 40}) {
    SCOPED_TRACE(width);
    BarRig rig(width);
    rig.bar->SetValue(30);
    rig.bar->LayoutParts();
    EXPECT_LE(rig.bar->GetTrackLength(), 0);
    const ComponentRect t = rig.bar->GetThumb()->Placement();
    EXPECT_EQ(t.X, 16);  // at the track's start, not before it
    const int32_t tx = 10 + t.X + 2;
    rig.root.Down(tx, 28);
    rig.trace.Take();
    rig.root.Move(tx + 100, 28);
    rig.root.Move(tx - 100, 28);
    rig.root.Up(tx + 100, 28);
    EXPECT_EQ(rig.bar->GetValue(), 30);
    EXPECT_EQ(rig.trace.Take(), (Lines{"root scroll bar =30,0,100,0"}));
    rig.root.Down(10 + 2, 28);  // the decrement arrow
    EXPECT_EQ(rig.bar->GetValue(), 29);
    rig.root.Up(10 + 2, 28);
  }
  // Vertical: 48 pixels high leave no travel; 200 leave 152.
  BarRig tall(16, 48);
  tall.bar->SetOrientation(CISScrollbar::kVertical);
  EXPECT_EQ(tall.bar->GetTrackLength(), 0);
  tall.bar->SetPlacement({10, 20, 16, 200});
  EXPECT_EQ(tall.bar->GetTrackLength(), 152);
}

// A bar of another orientation has no thumb travel: its drag moves report
// the value it started with, and the release sends the final report whatever
// the bar's size.
TEST(ScrollbarInput, EveryDragReleaseSendsItsFinalReport) {
  struct Bar {
    int32_t orientation, width, height;
  };
  for (const Bar& b : {Bar{2, 512, 16}, Bar{2, 16, 48}, Bar{-1, 16, 30}, Bar{7, 16, 200}}) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << b.orientation << ", " << b.width << " x " << b.height);
    BarRig rig(b.width, b.height);
    rig.bar->SetOrientation(b.orientation);
    rig.bar->SetValue(30);
    rig.bar->GetThumb()->SetPlacement({0, 0, 16, 16});  // not laid out in this orientation
    rig.root.Down(12, 22);
    ASSERT_TRUE(rig.bar->IsDragging());
    rig.trace.Take();
    rig.root.Move(300, 90);
    EXPECT_EQ(rig.trace.Take(), (Lines{"root scroll bar =30,0,100,1"}));
    rig.root.Up(300, 90);
    EXPECT_FALSE(rig.bar->IsDragging());
    EXPECT_EQ(rig.trace.Take(), (Lines{"root scroll bar =30,0,100,0"}));
    EXPECT_EQ(rig.bar->GetValue(), 30);
  }
}

TEST(ScrollbarInput, StepsSaturateAtTheIntegerRange) {
  CISScrollbar bar;
  bar.SetMinimum(INT32_MIN);
  bar.SetMaximum(INT32_MAX);
  bar.SetValue(INT32_MAX - 1);
  bar.StepBy(INT32_MAX, 0);
  EXPECT_EQ(bar.GetValue(), INT32_MAX);
  bar.SetValue(INT32_MIN + 1);
  bar.StepBy(INT32_MIN, 0);
  EXPECT_EQ(bar.GetValue(), INT32_MIN);
}

TEST(Scrollbars, PartsCopiesAndIcons) {
  CISScrollbar bar;
  EXPECT_EQ(bar.Placement(), (ComponentRect{0, 0, 512, 16}));
  bar.SetState(kStateRollover);
  ASSERT_TRUE(bar.SetThumb(Part(u"T", 24, 16)));
  EXPECT_EQ(bar.GetThumb()->GetState(), kStateRollover);
  EXPECT_EQ(bar.GetThumb()->GetParent(), &bar);
  EXPECT_FALSE(bar.SetDecrementArrow(nullptr));
  CISButton* thumb = bar.GetThumb();
  EXPECT_FALSE(bar.SetThumb(std::unique_ptr<CISButton>(thumb)));
  EXPECT_EQ(bar.GetThumb(), thumb);

  CISIconList icons;
  auto icon = std::make_unique<CISIcon>();
  icon->SetIconId(2);
  icons.AddIcon(std::move(icon));
  const int32_t ids[4] = {2, 2, 2, 2}, states[4] = {0, 1, 2, 3};
  ASSERT_TRUE(
      bar.Configure(1, &icons, ids, states, Part(u"T", 1, 1), Part(u"D", 1, 1), Part(u"I", 1, 1)));
  EXPECT_EQ(bar.CountIconUsesAt(0), 4);
  bar.SetSmallStep(3);
  bar.SetPageStep(30);
  bar.SetValue(20);
  auto clone = bar.CloneComponent();
  auto* copy = dynamic_cast<CISScrollbar*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSmallStep(), 3);
  EXPECT_EQ(copy->GetPageStep(), 30);
  EXPECT_EQ(copy->GetValue(), 20);
  EXPECT_EQ(copy->GetOrientation(), 1);
  ASSERT_NE(copy->GetIncrementArrow(), nullptr);
  EXPECT_EQ(copy->GetIncrementArrow()->GetParent(), copy);
  EXPECT_EQ(test::ComponentLabel(copy->GetDecrementArrow()->GetCommandAt(0)), "D");
  bar.ReleaseAll();
  EXPECT_EQ(bar.GetThumb(), nullptr);
  EXPECT_FALSE(bar.Render(nullptr, 0, 0, kWhite));
}

// --- drawing and records, on the headless device ---------------------------

std::unique_ptr<CISButton> ColouredPart(GraphicsDevice* device, uint32_t colour, int32_t w,
                                        int32_t h) {
  // Every state shows the icon (a state without one saves nothing, and its
  // empty directory entry would not survive a reload).
  auto icons = test::SolidIcons(device, {colour}, 2, 2);
  auto part = std::make_unique<CISButton>();
  const int32_t ids[4] = {0, 0, 0, 0}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.name = u"PART";
  desc.width = w;
  desc.height = h;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  EXPECT_TRUE(part->CreateFromIconList(desc, icons.get()));
  return part;
}

// Track red (normal) / green (rollover); arrows blue and cyan; thumb yellow.
std::unique_ptr<CISScrollbar> Coloured(GraphicsDevice* device) {
  auto icons = test::SolidIcons(device, {kRed, kGreen, kMagenta, kWhite}, 2, 2);
  auto bar = std::make_unique<CISScrollbar>();
  const int32_t ids[4] = {0, 1, 2, 3}, states[4] = {0, 1, 2, 3};
  EXPECT_TRUE(bar->Configure(
      CISScrollbar::kHorizontal, icons.get(), ids, states, ColouredPart(device, kYellow, 24, 16),
      ColouredPart(device, kBlue, 16, 16), ColouredPart(device, kCyan, 16, 16)));
  bar->SetName(u"bar");
  return bar;
}

uint32_t At(GraphicsDevice& device, CISScrollbar& bar, int32_t x, int32_t y) {
  device.BeginScene();
  device.Clear(kClearTarget, kBlack, 1.0f, 0);
  SpriteBatch sprites(device);
  sprites.Begin();
  bar.Render(&sprites, 0, 0, kWhite);
  sprites.End();
  device.EndScene();
  return test::ReadFrame(device).At(x, y).Argb();
}

TEST(ScrollbarDrawing, PartsByGeometryAndValue) {
  KV_HEADLESS_DEVICE(device, 520, 20);
  auto bar = Coloured(device.get());
  bar->SetValue(50);  // thumb at 16 + trunc(0.5 x 456) = 244
  EXPECT_EQ(At(*device, *bar, 8, 8), kBlue);
  EXPECT_EQ(At(*device, *bar, 504, 8), kCyan);
  EXPECT_EQ(At(*device, *bar, 243, 8), kRed);
  EXPECT_EQ(At(*device, *bar, 244, 8), kYellow);
  EXPECT_EQ(At(*device, *bar, 267, 8), kYellow);
  EXPECT_EQ(At(*device, *bar, 268, 8), kRed);
  EXPECT_EQ(bar->GetThumb()->DesignPlacement(), (ComponentRect{244, 0, 24, 16}));
  bar->SetState(kStateRollover);
  EXPECT_EQ(At(*device, *bar, 300, 8), kGreen);
  // An inverted range: the thumb stays on the track.
  bar->SetMinimum(100);
  bar->SetMaximum(0);
  EXPECT_EQ(At(*device, *bar, 20, 8), kYellow);
  // A bar too short for its thumb draws the thumb at the track's start.
  bar->SetPlacement({0, 0, 40, 16});
  EXPECT_EQ(At(*device, *bar, 17, 8), kYellow);
}

// Every field of a saved scrollbar sits where the stored layout puts it, the
// offsets written out as numbers: a field that the saver and the loader both
// put at a wrong offset through a shared constant would still round-trip.
TEST(ScrollbarRecords, EveryFieldSitsWhereTheStoredLayoutPutsIt) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto bar = Coloured(device.get());  // icon ids 0, 1, 2, 3
  bar->SetId(77);
  bar->SetPlacement({5, 6, 150, 16});
  bar->SetDesignPlacement({7, 8, 151, 17});
  bar->Margins = {41, 42, 43, 44};
  bar->Anchors = {0, 1, 0, 1};
  bar->SetState(kStateRollover);
  bar->SetMinimum(-3);
  bar->SetMaximum(60);
  bar->SetValue(12);
  bar->SetSmallStep(5);
  bar->SetPageStep(20);
  const Bytes b = Saved(*bar);
  ASSERT_GE(b.size(), 192u);
  EXPECT_EQ(static_cast<uint32_t>(test::GetI32(b, 0)), 0xEF77537Au);
  EXPECT_EQ(test::GetI32(b, 4), 0x40400000);  // 3.0f
  const int32_t paramOffset = test::GetI32(b, 32);
  const test::I32At fields[] = {
      // The record header.
      {8, 192},                              // header size
      {12, 1},                               // record type: component
      {16, 10},                              // kind: scrollbar
      {20, 77},                              // id
      {24, 8},                               // name size: "bar" and its terminator
      {28, 192},                             // the name right after the header
      {40, static_cast<int32_t>(b.size())},  // total size
      {44, 0},
      {48, paramOffset + test::GetI32(b, 36)},  // just past the parameter list
      {52, 0},
      // The component's fields: type again, state, design rectangle,
      // rectangle, margins.
      {56, 10},
      {60, kStateRollover},
      {64, 7},
      {68, 8},
      {72, 151},
      {76, 17},
      {80, 5},
      {84, 6},
      {88, 150},
      {92, 16},
      {96, 41},
      {100, 42},
      {104, 43},
      {108, 44},
      // The scrollbar's: the thumb right after the name, the normal,
      // rollover, pressed and disabled icon ids, minimum, maximum, value,
      // small step, page step, orientation.
      {128, 192 + 8},
      {152, 0},
      {156, 1},
      {160, 2},
      {164, 3},
      {168, -3},
      {172, 60},
      {176, 12},
      {180, 5},
      {184, 20},
      {188, CISScrollbar::kHorizontal},
  };
  EXPECT_EQ(test::MisplacedI32s(b, fields), "");
  EXPECT_EQ((Bytes{b[112], b[113], b[114], b[115]}), (Bytes{0, 1, 0, 1}));  // the anchors
  // After the name: the thumb, the decrement arrow, the increment arrow, the
  // icon list and the parameter list, each where the one before ends.
  const int32_t order[][2] = {{128, 132}, {136, 140}, {144, 148}, {120, 124}};
  for (size_t i = 1; i < std::size(order); ++i)
    EXPECT_EQ(test::GetI32(b, order[i][0]),
              test::GetI32(b, order[i - 1][0]) + test::GetI32(b, order[i - 1][1]))
        << "record at +" << order[i][0];
  EXPECT_EQ(paramOffset, test::GetI32(b, 120) + test::GetI32(b, 124));
  for (int32_t size : {test::GetI32(b, 132), test::GetI32(b, 140), test::GetI32(b, 148)})
    EXPECT_GT(size, 0);
}

TEST(ScrollbarRecords, CurrentRecordsRoundTripToIdenticalBytes) {
  KV_HEADLESS_DEVICE(device, 520, 20);
  auto bar = Coloured(device.get());
  bar->SetMinimum(-10);
  bar->SetMaximum(1000);
  bar->SetSmallStep(4);
  bar->SetPageStep(40);
  bar->SetValue(300);
  At(*device, *bar, 0, 0);  // the parts placed by a frame
  const Bytes first = Saved(*bar);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(test::GetI32(first, rec::kHeaderSizeAt), CISScrollbar::kHeaderSize);
  EXPECT_EQ(test::GetI32(first, rec::kKindAt), kComponentScrollbar);
  EXPECT_EQ(test::GetI32(first, CISScrollbar::kSmallStepAt), 4);
  EXPECT_EQ(test::GetI32(first, CISScrollbar::kPageStepAt), 40);
  EXPECT_EQ(test::GetI32(first, rec::kTotalSizeAt), static_cast<int32_t>(first.size()));
  EXPECT_EQ(test::GetI32(first, CISScrollbar::kPastParametersAt),
            test::GetI32(first, rec::kParamOffsetAt) + test::GetI32(first, rec::kParamSizeAt));
  // Name, thumb, decrement, increment, icon list, parameters in order.
  const int32_t order[] = {CISScrollbar::kThumbOffsetAt, CISScrollbar::kDecrementOffsetAt,
                           CISScrollbar::kIncrementOffsetAt, CISScrollbar::kIconListOffsetAt,
                           rec::kParamOffsetAt};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_EQ(test::GetI32(first, static_cast<size_t>(order[i])) +
                  test::GetI32(first, static_cast<size_t>(order[i]) + 4),
              test::GetI32(first, static_cast<size_t>(order[i + 1])));
  EXPECT_LE(static_cast<int32_t>(first.size()), bar->GetSavedSize());

  CISComponentList list;
  list.Add(std::move(bar));
  const Bytes listed = Saved(list);
  CISComponentList again;
  again.SetFactory(&ControlFactory());
  ASSERT_TRUE(again.Load(test::View(listed), 0, device.get()));
  ASSERT_EQ(again.GetCount(), 1);
  auto* loaded = dynamic_cast<CISScrollbar*>(again.GetAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Saved(again), listed);
  EXPECT_EQ(loaded->GetPageStep(), 40);
  EXPECT_EQ(loaded->GetThumb()->GetParent(), loaded);
  EXPECT_EQ(At(*device, *loaded, 100, 8), kRed);

  Bytes bad = first;
  test::PutI32(bad, CISScrollbar::kIconListSizeAt, 0);
  EXPECT_FALSE(loaded->Load(test::View(bad), 0, device.get()));
  EXPECT_NE(loaded->GetThumb(), nullptr);
  // A missing part leaves its place empty; the rest loads.
  bad = first;
  test::PutI32(bad, CISScrollbar::kDecrementSizeAt, 0);
  ASSERT_TRUE(loaded->Load(test::View(bad), 0, device.get()));
  EXPECT_EQ(loaded->GetDecrementArrow(), nullptr);
  EXPECT_NE(loaded->GetIncrementArrow(), nullptr);
  for (size_t n = 0; n < first.size(); n += 7) {
    CISScrollbar s;
    s.Load(RecordBuffer(first.data(), n), 0, device.get());
  }
}

TEST(ScrollbarRecords, ALegacyScrollbarRecordMakesNoScrollbar) {
  test::LegacyBuffer b;
  const int32_t at = b.Reserve(128);
  b.I32(at + 4, CISScrollbar::kLegacyType);
  b.I32(at + 28, 100);
  b.I32(at + 32, 16);
  auto made = ControlFactory().CreateLegacyComponent(test::View(b.bytes), at);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetComponentType(), kComponentScrollbar);
  EXPECT_FALSE(made->LoadLegacy(test::View(b.bytes), at, 680, 50, nullptr));
}

}  // namespace
}  // namespace kv
