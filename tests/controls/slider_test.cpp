#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/CISComponentList.h"
#include "controls/CISContainer.h"
#include "controls/CISSlider.h"
#include "controls/ControlFactory.h"
#include "controls/LegacySliderWriter.h"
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
                   kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00,
                   kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return object.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

// A thumb of w x h whose one command ("THUMB") covers (0, 0, cw, ch).
std::unique_ptr<CISButton> Thumb(int32_t w, int32_t h, int32_t cw, int32_t ch) {
  auto thumb = std::make_unique<CISButton>();
  thumb->SetName(u"thumb");
  thumb->SetPlacement({0, 0, w, h});
  thumb->SetDesignPlacement({0, 0, w, h});
  auto command = std::make_unique<CISCommand>();
  command->SetName(u"THUMB");
  command->SetPlacement({0, 0, cw, ch});
  command->SetDesignPlacement({0, 0, cw, ch});
  thumb->AddCommand(std::move(command));
  return thumb;
}

// A root 200 x 100 holding the slider "slider" at (10, 20), 92 x 10, range
// 0..100, with an 8 x 10 thumb (track 84) placed for its value.
struct SliderRig {
  test::InputStateGuard guard;
  Trace trace;
  Panel root{u"root", {0, 0, 200, 100}};
  CISSlider* slider = nullptr;
  explicit SliderRig(std::unique_ptr<CISButton> thumb = Thumb(8, 10, 8, 10), int32_t width = 92,
                     int32_t height = 10) {
    auto s = std::make_unique<CISSlider>();
    s->SetName(u"slider");
    s->SetPlacement({10, 20, width, height});
    s->SetThumb(std::move(thumb));
    slider = root.Adopt(std::move(s));
    slider->LayoutThumb();
    trace.Listen(root, {kEventPressed, kEventReleased, kEventEntered, kEventLeft,
                        kEventEnteredPressed, kEventChildFocused, kEventRangeChanged});
  }
};

// Value, State and dragging after a step.
struct After {
  int32_t value;
  int32_t state;
  bool dragging;
};

void DriveSlider(SliderRig& rig, const std::vector<PointerStep>& steps,
                 const std::vector<After>& after) {
  ASSERT_EQ(steps.size(), after.size());
  test::Drive(rig.root, rig.trace, steps, [&](size_t i) {
    EXPECT_EQ(rig.slider->GetValue(), after[i].value) << "step " << i;
    EXPECT_EQ(rig.slider->GetState(), after[i].state) << "step " << i;
    EXPECT_EQ(rig.slider->IsDragging(), after[i].dragging) << "step " << i;
  });
}

// --- pointer sequences, without a device ------------------------------------

TEST(SliderInput, PointerSequences) {
  struct Sequence {
    const char* name;
    int32_t start;  // the value the thumb is placed for
    std::vector<PointerStep> steps;
    std::vector<After> after;
  };
  // The slider spans x 10..102, y 20..30 of the root; the thumb's centre
  // lands under a track press: value = trunc((x - 4 - 10) / 84 x 100).
  const std::vector<Sequence> sequences = {
      {"press on the track right of the thumb, release inside",
       0,
       {{'m', 60, 25, true, {"root entered slider@60,25"}},
        {'d',
         60,
         25,
         true,
         {"root focused slider", "root pressed slider@60,25", "root range slider =54,0,100,0"}},
        {'u', 60, 25, true, {"root released slider@60,25"}},
        {'m', 150, 25, true, {"root left slider@150,25"}}},  // the root takes it
       {{0, 1, false}, {54, 2, false}, {54, 1, false}, {54, 0, false}}},
      {"press on the track left of the thumb",
       50,  // thumb at 52..60
       {{'d',
         20,
         25,
         true,
         {"root focused slider", "root pressed slider@20,25", "root range slider =7,0,100,0"}},
        {'u', 20, 25, true, {"root released slider@20,25"}}},
       {{7, 2, false}, {7, 1, false}}},
      {"presses at the track's ends give the ends",
       50,
       {{'d',
         10,
         25,
         true,
         {"root focused slider", "root pressed slider@10,25", "root range slider =0,0,100,0"}},
        {'u', 10, 25, true, {"root released slider@10,25"}},
        {'d', 102, 30, true, {"root pressed slider@102,30", "root range slider =100,0,100,0"}},
        {'u', 102, 30, true, {"root released slider@102,30"}}},
       {{0, 2, false}, {0, 1, false}, {100, 2, false}, {100, 1, false}}},
      {"drag the thumb past both ends, release outside",
       0,  // thumb at 10..18
       {{'d', 14, 25, true, {"root focused slider", "root pressed slider@14,25"}},
        {'m', 60, 25, true, {"root range slider =54,0,100,1"}},
        {'m', 150, 90, true, {"root range slider =161,0,100,1"}},  // unclamped while dragging
        {'m', -50, 25, true, {"root range slider =-76,0,100,1"}},
        // The drag ends before anything else, with the value in the range.
        {'u', 150, 80, false, {"root range slider =0,0,100,0"}},
        {'m', 150, 80, true, {}}},
       {{0, 0, true}, {54, 0, true}, {161, 0, true}, {-76, 0, true}, {0, 0, false}, {0, 0, false}}},
      {"a drag ending past the maximum reports the maximum",
       0,
       {{'d', 14, 25, true, {"root focused slider", "root pressed slider@14,25"}},
        {'m', 190, 25, true, {"root range slider =209,0,100,1"}},
        {'u', 190, 25, false, {"root range slider =100,0,100,0"}}},
       {{0, 0, true}, {209, 0, true}, {100, 0, false}}},
      {"a press outside takes nothing",
       0,
       {{'d', 150, 80, true, {}}, {'u', 150, 80, true, {}}},
       {{0, 0, false}, {0, 0, false}}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    SliderRig rig;
    rig.slider->SetValue(seq.start);
    rig.slider->LayoutThumb();
    DriveSlider(rig, seq.steps, seq.after);
  }
}

TEST(SliderInput, TheThumbKeepsItsPressedPictureUntilThePointerLeavesIt) {
  SliderRig rig;
  CISCommand* command = rig.slider->GetThumb()->GetCommandAt(0);
  rig.root.Move(14, 25);
  EXPECT_EQ(command->GetState(), kStateRollover);
  rig.root.Down(14, 25);
  EXPECT_EQ(command->GetState(), kStatePressed);
  EXPECT_EQ(CISComponent::GetFocusedComponent(), rig.slider);  // the drag comes to the slider
  rig.root.Up(14, 25);
  EXPECT_EQ(command->GetState(), kStatePressed);  // the release went to the slider
  rig.root.Move(150, 80);
  EXPECT_EQ(command->GetState(), kStateNormal);
  // The thumb's reports stop at the slider.
  for (const std::string& line : rig.trace.Take()) EXPECT_EQ(line.find("THUMB"), std::string::npos);
}

TEST(SliderInput, DisabledAndHiddenSlidersIgnoreInputAndEnableRestoresTheThumb) {
  SliderRig rig;
  rig.slider->Disable();
  EXPECT_EQ(rig.slider->GetThumb()->GetCommandAt(0)->GetState(), kStateDisabled);
  DriveSlider(rig,
              {{'m', 60, 25, true, {}},
               {'d', 60, 25, true, {}},
               {'u', 60, 25, true, {}},
               {'d', 14, 25, true, {}},
               {'m', 60, 25, true, {}},
               {'u', 60, 25, true, {}}},
              std::vector<After>(6, After{0, kStateDisabled, false}));

  rig.slider->Enable();
  rig.slider->Hide();
  EXPECT_FALSE(rig.slider->OnMouseDown(60, 25, 1));
  rig.slider->Show();
  // The thumb's command is enabled again with its button.
  DriveSlider(rig,
              {{'d', 14, 25, true, {"root focused slider", "root pressed slider@14,25"}},
               {'m', 18, 25, true, {"root range slider =4,0,100,1"}},
               {'u', 18, 25, true, {"root range slider =4,0,100,0", "root released slider@18,25"}}},
              {{0, 0, true}, {4, 0, true}, {4, 1, false}});
}

TEST(SliderInput, DisablingDuringADragStillEndsIt) {
  SliderRig rig;
  rig.root.Down(14, 25);
  rig.root.Move(60, 25);
  rig.slider->Disable();
  rig.trace.Take();
  EXPECT_FALSE(rig.slider->OnMouseUp(60, 25, 0));
  EXPECT_FALSE(rig.slider->IsDragging());
  EXPECT_EQ(rig.trace.Take(), (Lines{"root range slider =54,0,100,0"}));
}

// A slider without travel (its thumb as long as itself, or longer) and a
// collapsed range never divide by zero nor leave the range.
TEST(SliderInput, NoTravelKeepsTheValueAndReportsNothing) {
  struct Case {
    const char* name;
    int32_t thumbW, thumbH, commandW;
    int32_t orientation;
    int32_t sliderH;
  };
  const Case cases[] = {
      {"horizontal thumb as long as the slider", 92, 10, 8, CISSlider::kHorizontal, 10},
      {"horizontal thumb longer than the slider", 120, 10, 8, CISSlider::kHorizontal, 10},
      {"vertical thumb as long as the slider", 92, 10, 8, CISSlider::kVertical, 10},
      {"vertical thumb longer than the slider", 92, 40, 8, CISSlider::kVertical, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliderRig rig(Thumb(c.thumbW, c.thumbH, c.commandW, 10), 92, c.sliderH);
    rig.slider->SetOrientation(c.orientation);
    rig.slider->SetValue(30);
    rig.slider->LayoutThumb();
    EXPECT_LE(rig.slider->GetTrackLength(), 0);
    // The thumb's command covers its first 8 pixels: a press beyond it is a
    // track press; a press on it starts a drag.
    DriveSlider(rig,
                {{'d', 60, 25, true, {"root focused slider", "root pressed slider@60,25"}},
                 {'u', 60, 25, true, {"root released slider@60,25"}},
                 // The thumb's command takes the focus, then the slider.
                 {'d', 12, 22, true, {"root focused slider", "root pressed slider@12,22"}},
                 {'m', 90, 28, true, {}},
                 {'u', 90, 28, true, {"root released slider@90,28"}}},
                {{30, 2, false}, {30, 1, false}, {30, 1, true}, {30, 1, true}, {30, 1, false}});
  }

  // A collapsed range: every track press gives the minimum.
  SliderRig rig;
  rig.slider->SetMinimum(40);
  rig.slider->SetMaximum(40);
  rig.slider->SetValue(0);
  DriveSlider(
      rig,
      {{'d',
        90,
        25,
        true,
        {"root focused slider", "root pressed slider@90,25", "root range slider =40,40,40,0"}}},
      {{40, 2, false}});
}

TEST(SliderInput, ValuesFromOutsideAndOtherOrientations) {
  SliderRig rig;
  rig.slider->SetValue(150);
  EXPECT_EQ(rig.slider->GetValue(), 100);
  rig.slider->SetValue(-5);
  EXPECT_EQ(rig.slider->GetValue(), 0);
  EXPECT_TRUE(rig.trace.Take().empty());
  EXPECT_EQ(rig.root.repaints, 0);

  // A position display follows the value except while the user drags.
  EXPECT_TRUE(rig.slider->TrackValue(30));
  EXPECT_EQ(rig.slider->GetValue(), 30);
  rig.slider->LayoutThumb();  // thumb at 35..43
  rig.root.Down(38, 25);
  EXPECT_TRUE(rig.slider->IsDragging());
  EXPECT_FALSE(rig.slider->TrackValue(70));
  EXPECT_EQ(rig.slider->GetValue(), 30);
  rig.root.Up(38, 25);
  EXPECT_TRUE(rig.slider->TrackValue(70));
  EXPECT_TRUE(rig.trace.Take().size() > 0);

  // Orientation 2: drags leave the value where it started; track presses
  // give the minimum.
  rig.slider->SetOrientation(2);
  rig.slider->SetValue(70);
  rig.slider->GetThumb()->SetPlacement({0, 0, 8, 10});
  rig.root.Down(12, 25);
  rig.root.Move(80, 25);
  EXPECT_EQ(rig.slider->GetValue(), 70);
  rig.root.Up(80, 25);
  rig.root.Down(60, 25);
  EXPECT_EQ(rig.slider->GetValue(), 0);
  rig.root.Up(60, 25);
}

TEST(Sliders, CopiesIconsAndThumb) {
  CISSlider slider;
  EXPECT_EQ(slider.Placement(), (ComponentRect{0, 0, 90, 10}));
  EXPECT_EQ(slider.DesignPlacement(), slider.Placement());
  EXPECT_FALSE(slider.SetThumb(nullptr));
  ASSERT_TRUE(slider.SetThumb(Thumb(8, 10, 8, 10)));
  CISButton* thumb = slider.GetThumb();
  EXPECT_EQ(thumb->GetParent(), &slider);
  EXPECT_FALSE(slider.SetThumb(std::unique_ptr<CISButton>(thumb)));  // the thumb held
  EXPECT_EQ(slider.GetThumb(), thumb);
  EXPECT_FALSE(slider.SetNormalIcon(0));  // no such icon
  EXPECT_EQ(slider.GetStateIconId(0), -1);

  CISIconList icons;
  auto icon = std::make_unique<CISIcon>();
  icon->SetIconId(5);
  icons.AddIcon(std::move(icon));
  const int32_t ids[4] = {5, 5, 9, 5}, states[4] = {0, 1, 2, 3};
  EXPECT_FALSE(slider.Configure(1, nullptr, ids, states, Thumb(4, 4, 4, 4)));
  ASSERT_TRUE(slider.Configure(1, &icons, ids, states, Thumb(4, 4, 4, 4)));
  EXPECT_EQ(slider.GetOrientation(), 1);
  EXPECT_EQ(slider.GetStateIconId(0), 5);
  EXPECT_EQ(slider.GetStateIconId(2), -1);  // icon 9 is not in the list
  EXPECT_EQ(slider.CountIconUsesAt(0), 3);
  EXPECT_FALSE(slider.SetStateIcon(4, 5));

  slider.SetMinimum(10);
  slider.SetMaximum(20);
  slider.SetValue(15);
  auto clone = slider.CloneComponent();
  auto* copy = dynamic_cast<CISSlider*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetValue(), 15);
  EXPECT_EQ(copy->GetMinimum(), 10);
  EXPECT_EQ(copy->GetStateIconId(1), 5);
  ASSERT_NE(copy->GetThumb(), nullptr);
  EXPECT_NE(copy->GetThumb(), slider.GetThumb());
  EXPECT_EQ(copy->GetThumb()->GetParent(), copy);
  EXPECT_NE(copy->GetIconList(), slider.GetIconList());
  CISButton button;
  EXPECT_FALSE(slider.CopyFrom(&button));

  slider.ReleaseAll();
  EXPECT_EQ(slider.GetThumb(), nullptr);
  EXPECT_EQ(slider.GetIconCount(), 0);
  EXPECT_FALSE(slider.Render(nullptr, 0, 0, kWhite));
}

// --- drawing and records, on the headless device ---------------------------

// A thumb of 8 x 10 whose states show yellow, cyan, magenta, grey.
std::unique_ptr<CISButton> ColouredThumb(GraphicsDevice* device) {
  auto icons = test::SolidIcons(device, {kYellow, kCyan, kMagenta, kGrey}, 2, 2);
  auto thumb = std::make_unique<CISButton>();
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.name = u"THUMB";
  desc.width = 8;
  desc.height = 10;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  EXPECT_TRUE(thumb->CreateFromIconList(desc, icons.get()));
  thumb->SetPlacement({0, 0, 8, 10});
  thumb->SetDesignPlacement({0, 0, 8, 10});
  return thumb;
}

// The position slider: 92 x 10 at (4, 5), track red / green / blue / white
// for states 0..3 (normal is icon 1 as in the built-in skin).
std::unique_ptr<CISSlider> Coloured(GraphicsDevice* device) {
  auto icons = test::SolidIcons(device, {kRed, kGreen, kBlue, kWhite}, 2, 2);
  auto slider = std::make_unique<CISSlider>();
  const int32_t ids[4] = {1, 0, 2, 3}, states[4] = {0, 1, 2, 3};
  EXPECT_TRUE(
      slider->Configure(CISSlider::kHorizontal, icons.get(), ids, states, ColouredThumb(device)));
  slider->SetName(u"VIDEO_POSITION");
  slider->SetPlacement({4, 5, 92, 10});
  slider->SetDesignPlacement({4, 5, 92, 10});
  return slider;
}

// The colours along the slider's middle row, one letter per pixel: r g b
// w for the track, y c m a for the thumb's states, . for black.
std::string Row(GraphicsDevice& device, CISSlider& slider) {
  test::Canvas canvas(device);
  slider.Render(&canvas.sprites, 0, 0, kWhite);
  const test::Frame frame = canvas.Finish();
  std::string row;
  for (int32_t x = 2; x < 98; ++x) {
    switch (frame.At(x, 10).Argb()) {
      case kRed:
        row += 'r';
        break;
      case kGreen:
        row += 'g';
        break;
      case kBlue:
        row += 'b';
        break;
      case kWhite:
        row += 'w';
        break;
      case kYellow:
        row += 'y';
        break;
      case kCyan:
        row += 'c';
        break;
      case kMagenta:
        row += 'm';
        break;
      case kGrey:
        row += 'a';
        break;
      case kBlack:
        row += '.';
        break;
      default:
        row += '?';
        break;
    }
  }
  return row;
}

std::string Expected(char track, char thumb, int32_t thumbAt) {
  std::string row = ".." + std::string(92, track) + "..";
  for (int32_t i = 0; i < 8; ++i) row[static_cast<size_t>(2 + thumbAt + i)] = thumb;
  return row;
}

TEST(SliderDrawing, TrackByStateAndThumbByValue) {
  KV_HEADLESS_DEVICE(device, 100, 20);
  auto slider = Coloured(device.get());
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 0));
  slider->SetValue(50);  // trunc(0.5 x 84) = 42
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 42));
  slider->SetValue(100);
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 84));
  slider->SetState(kStateRollover);
  EXPECT_EQ(Row(*device, *slider), Expected('r', 'y', 84));
  slider->SetState(kStateNormal);

  // The range 10..110: its ends at the track's ends.
  slider->SetMinimum(10);
  slider->SetMaximum(110);
  slider->SetValue(10);
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 0));
  slider->SetValue(110);
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 84));

  // A drag past the end is clamped by the next frame.
  slider->SetMinimum(0);
  slider->SetMaximum(100);
  {
    test::InputStateGuard guard;
    Panel root(u"root", {0, 0, 100, 20});
    CISSlider* s = root.Adopt(std::move(slider));
    s->SetValue(0);
    s->LayoutThumb();
    root.Down(8, 10);
    root.Move(200, 10);
    EXPECT_GT(s->GetValue(), 100);
    EXPECT_EQ(Row(*device, *s), Expected('g', 'm', 84));  // the thumb's command is pressed
    EXPECT_EQ(s->GetValue(), 100);
    root.Up(200, 10);
    root.Drop(s);
  }
}

TEST(SliderDrawing, DisabledAndInvertedRanges) {
  KV_HEADLESS_DEVICE(device, 100, 20);
  auto slider = Coloured(device.get());
  slider->SetValue(50);
  slider->Disable();
  EXPECT_EQ(Row(*device, *slider), Expected('w', 'a', 42));
  // Enabled again, the thumb shows its normal picture, not the disabled one.
  slider->Enable();
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 42));

  // An inverted range holds the value at the maximum; the thumb stays on the
  // track (at its start) instead of far outside it.
  slider->SetMinimum(100);
  slider->SetMaximum(0);
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 0));
  EXPECT_EQ(slider->GetValue(), 0);

  // Orientation 2 draws the track only.
  slider->SetOrientation(2);
  EXPECT_EQ(Row(*device, *slider), std::string(".." + std::string(92, 'g') + ".."));

  // Render listeners draw instead.
  static int32_t fired = 0;
  fired = 0;
  slider->AddListener([](CISEvent*) { ++fired; }, kEventRender, 0);
  EXPECT_EQ(Row(*device, *slider), std::string(96, '.'));
  EXPECT_EQ(fired, 1);
}

// Every field of a saved slider sits where the stored layout puts it, the
// offsets written out as numbers: a field that the saver and the loader both
// put at a wrong offset through a shared constant would still round-trip.
TEST(SliderRecords, EveryFieldSitsWhereTheStoredLayoutPutsIt) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto slider = Coloured(device.get());  // icon ids 1, 0, 2, 3
  slider->SetId(4321);
  slider->SetPlacement({11, 12, 93, 14});
  slider->SetDesignPlacement({21, 22, 23, 24});
  slider->Margins = {31, 32, 33, 34};
  slider->Anchors = {1, 0, 1, 1};
  slider->SetState(kStatePressed);
  slider->SetMinimum(-7);
  slider->SetMaximum(900);
  slider->SetValue(345);
  const Bytes b = Saved(*slider);
  ASSERT_GE(b.size(), 232u);
  const uint32_t magic = static_cast<uint32_t>(test::GetI32(b, 0));
  EXPECT_EQ(magic, 0xEF77537Au);
  EXPECT_EQ(test::GetI32(b, 4), 0x40400000);  // 3.0f
  const int32_t nameOffset = test::GetI32(b, 28), paramOffset = test::GetI32(b, 32);
  const test::I32At fields[] = {
      // The record header.
      {8, 232},                              // header size
      {12, 1},                               // record type: component
      {16, 11},                              // kind: slider
      {20, 4321},                            // id
      {24, 30},                              // name size: "VIDEO_POSITION" and its terminator
      {28, 232},                             // the name right after the header
      {40, static_cast<int32_t>(b.size())},  // total size
      {44, 0},
      {48, paramOffset + test::GetI32(b, 36)},  // just past the parameter list
      {52, 0},
      // The component's fields: type again, state, design rectangle,
      // rectangle, margins.
      {56, 11},
      {60, kStatePressed},
      {64, 21},
      {68, 22},
      {72, 23},
      {76, 24},
      {80, 11},
      {84, 12},
      {88, 93},
      {92, 14},
      {96, 31},
      {100, 32},
      {104, 33},
      {108, 34},
      // The slider's: the thumb right after the name, the normal, rollover,
      // pressed and disabled icon ids, minimum, maximum, value, orientation.
      {128, nameOffset + 30},
      {136, 1},
      {140, 0},
      {144, 2},
      {148, 3},
      {152, -7},
      {156, 900},
      {160, 345},
      {164, CISSlider::kHorizontal},
  };
  EXPECT_EQ(test::MisplacedI32s(b, fields), "");
  EXPECT_EQ((Bytes{b[112], b[113], b[114], b[115]}), (Bytes{1, 0, 1, 1}));  // the anchors
  // The icon list follows the thumb; unused words are zero.
  EXPECT_EQ(test::GetI32(b, 120), test::GetI32(b, 128) + test::GetI32(b, 132));
  for (int32_t at = 168; at < 232; at += 4) EXPECT_EQ(test::GetI32(b, at), 0) << "at +" << at;
}

TEST(SliderRecords, CurrentRecordsRoundTripToIdenticalBytes) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto slider = Coloured(device.get());
  slider->SetMinimum(-5);
  slider->SetMaximum(500);
  slider->SetValue(77);
  slider->Margins = {1, 2, 3, 4};
  slider->Anchors = {1, 0, 1, 0};
  slider->SetState(kStateRollover);
  const Bytes first = Saved(*slider);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(test::GetI32(first, rec::kHeaderSizeAt), CISSlider::kHeaderSize);
  EXPECT_EQ(test::GetI32(first, rec::kKindAt), kComponentSlider);
  EXPECT_EQ(test::GetI32(first, CISSlider::kValueAt), 77);
  EXPECT_EQ(test::GetI32(first, CISSlider::kStateIconIdsAt), 1);
  EXPECT_EQ(test::GetI32(first, rec::kTotalSizeAt), static_cast<int32_t>(first.size()));
  EXPECT_EQ(test::GetI32(first, CISSlider::kPastParametersAt),
            test::GetI32(first, rec::kParamOffsetAt) + test::GetI32(first, rec::kParamSizeAt));
  // Name, thumb, icon list, parameter list, one after the other.
  EXPECT_EQ(test::GetI32(first, CISSlider::kThumbOffsetAt),
            CISSlider::kHeaderSize + test::GetI32(first, rec::kNameSizeAt));
  EXPECT_EQ(test::GetI32(first, CISSlider::kIconListOffsetAt),
            test::GetI32(first, CISSlider::kThumbOffsetAt) +
                test::GetI32(first, CISSlider::kThumbSizeAt));
  EXPECT_LE(static_cast<int32_t>(first.size()), slider->GetSavedSize());

  auto loaded = ControlFactory().CreateComponent(kComponentSlider);
  ASSERT_TRUE(loaded->Load(test::View(first), 0, device.get()));
  EXPECT_EQ(Saved(*loaded), first);

  // Drawn (the thumb moved along the track) and pressed, the slider still
  // saves, loads and saves to the same bytes: the thumb keeps its stored
  // place and state.
  {
    test::Canvas canvas(*device);
    slider->Render(&canvas.sprites, 0, 0, kWhite);
    canvas.Finish();
  }
  slider->GetThumb()->SetState(kStatePressed);
  ASSERT_NE(slider->GetThumb()->Placement().X, 0);
  const Bytes drawn = Saved(*slider);
  CISSlider reloaded;
  ASSERT_TRUE(reloaded.Load(test::View(drawn), 0, device.get()));
  EXPECT_EQ(Saved(reloaded), drawn);
  auto* s = static_cast<CISSlider*>(loaded.get());
  EXPECT_EQ(s->GetThumb()->GetParent(), s);
  EXPECT_EQ(s->GetMinimum(), -5);
  EXPECT_EQ(s->GetState(), kStateRollover);

  // In a component list through the control factory.
  CISComponentList list;
  list.Add(std::move(slider));
  const Bytes listed = Saved(list);
  CISComponentList again;
  again.SetFactory(&ControlFactory());
  ASSERT_TRUE(again.Load(test::View(listed), 0, device.get()));
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(again.GetAt(0)->GetComponentType(), kComponentSlider);
  EXPECT_EQ(Saved(again), listed);

  // Refused records change nothing: no icon list, another kind.
  for (auto [field, value] : {std::pair<int32_t, int32_t>{CISSlider::kIconListSizeAt, 0},
                              std::pair<int32_t, int32_t>{rec::kKindAt, 10}}) {
    Bytes bad = first;
    test::PutI32(bad, static_cast<size_t>(field), value);
    EXPECT_FALSE(s->Load(test::View(bad), 0, device.get()));
    EXPECT_EQ(s->GetIconCount(), 4);
    EXPECT_NE(s->GetThumb(), nullptr);
  }
  // A record without a thumb loads without one.
  Bytes thumbless = first;
  test::PutI32(thumbless, CISSlider::kThumbSizeAt, 0);
  ASSERT_TRUE(s->Load(test::View(thumbless), 0, device.get()));
  EXPECT_EQ(s->GetThumb(), nullptr);
}

// The built-in skin's position slider as a legacy record: track icons
// (legacy type 3), the thumb's legacy button record, a tooltip style.
struct LegacyPosition {
  test::LegacyBuffer b;
  LegacySliderDesc desc;
  int32_t at = 0;

  explicit LegacyPosition(GraphicsDevice* device) {
    const std::vector<uint32_t> colours = {kRed, kGreen, kBlue, kWhite, kYellow};
    std::vector<int32_t> icons;
    for (size_t i = 0; i < colours.size(); ++i) {
      CISImage image(device, 2, 2);
      image.Fill(static_cast<uint8_t>(colours[i] >> 16), static_cast<uint8_t>(colours[i] >> 8),
                 static_cast<uint8_t>(colours[i]), 255);
      const int32_t icon = b.Reserve(28);
      b.I32(icon + 4, CISIcon::kLegacyType);
      b.I32(icon + CISIcon::kLegacyIconIdAt, static_cast<int32_t>(i));
      b.I32(icon + 24, test::AppendSaved(b, image, CISImage::FormatContext(2)));
      icons.push_back(icon);
    }
    // The thumb: a legacy button of 8 x 10 whose command shows icon 4.
    const int32_t thumb = b.Reserve(CISButton::kLegacyRecordEnd);
    b.I32(thumb + 4, CISButton::kLegacyType);
    b.I32(thumb + CISButton::kLegacyWidthAt, 8);
    b.I32(thumb + CISButton::kLegacyHeightAt, 10);
    test::LegacyCommandDesc command;
    command.word = u"THUMB";
    command.states = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
    b.Directory(thumb, {{CISIcon::kLegacyType, icons[4]}, {2, test::LegacyCommand(b, command)}});
    const int32_t tip = b.Reserve(212);
    b.I32(tip + 4, 42);
    b.I32(tip + 52, 11);  // font size

    desc.xPercent = 50.0f;  // of 680: 340
    desc.yPercent = 90.0f;  // of 50: 45
    desc.id = 12;
    desc.name = u"VIDEO_POSITION";
    desc.tooltipText = u"Position";
    desc.thumbOffset = thumb;
    desc.tooltipOffset = tip;
    for (int32_t i = 0; i < 4; ++i)
      desc.children.push_back({CISIcon::kLegacyType, icons[static_cast<size_t>(i)]});
    desc.children.push_back({99, 0});  // another type is skipped
    at = AppendLegacySlider(b.bytes, desc);
  }
};

TEST(SliderRecords, TheLegacyPositionSlider) {
  KV_HEADLESS_DEVICE(device, 100, 20);
  LegacyPosition legacy(device.get());
  auto made = ControlFactory().CreateLegacyComponent(test::View(legacy.b.bytes), legacy.at);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->GetComponentType(), kComponentSlider);
  ASSERT_TRUE(made->LoadLegacy(test::View(legacy.b.bytes), legacy.at, 680, 50, device.get()));
  auto* slider = static_cast<CISSlider*>(made.get());
  EXPECT_EQ(slider->Placement(), (ComponentRect{340, 45, 92, 10}));
  EXPECT_EQ(slider->DesignPlacement(), slider->Placement());
  EXPECT_EQ(std::u16string(slider->GetName()), u"VIDEO_POSITION");
  EXPECT_EQ(std::u16string(slider->GetTooltipText()), u"Position");
  EXPECT_EQ(slider->TooltipFontSize, 11);
  EXPECT_EQ(slider->GetId(), 12);
  EXPECT_EQ(slider->GetOrientation(), CISSlider::kHorizontal);
  EXPECT_EQ(slider->GetIconCount(), 4);
  const int32_t want[4] = {1, 0, 2, 3};
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(slider->GetStateIconId(s), want[s]);
  EXPECT_EQ(slider->GetMinimum(), 0);
  EXPECT_EQ(slider->GetMaximum(), 100);
  ASSERT_NE(slider->GetThumb(), nullptr);
  EXPECT_EQ(slider->GetThumb()->Placement(), (ComponentRect{0, 0, 8, 10}));
  EXPECT_EQ(slider->GetTrackLength(), 84);

  // Drawn at its place: green track (normal = icon 1), yellow thumb.
  slider->SetPlacement({4, 5, 92, 10});
  slider->SetValue(50);
  EXPECT_EQ(Row(*device, *slider), Expected('g', 'y', 42));

  // Written again from what was read, the record is the same bytes.
  LegacySliderDesc back = legacy.desc;
  back.name = slider->GetName();
  back.tooltipText = slider->GetTooltipText();
  back.id = slider->GetId();
  back.orientation = slider->GetOrientation();
  for (int32_t s = 0; s < 4; ++s) back.stateIconIds[s] = slider->GetStateIconId(s);
  Bytes rewritten(legacy.b.bytes.begin(), legacy.b.bytes.begin() + legacy.at);
  EXPECT_EQ(AppendLegacySlider(rewritten, back), legacy.at);
  EXPECT_EQ(rewritten, legacy.b.bytes);

  // Saved in the current layout, it reloads and saves to the same bytes.
  const Bytes first = Saved(*slider);
  CISSlider again;
  ASSERT_TRUE(again.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(Saved(again), first);
}

TEST(SliderRecords, LegacyRecordsThatAreRefused) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  LegacyPosition legacy(device.get());
  const Bytes& good = legacy.b.bytes;
  const auto refused = [&](const Bytes& bytes) {
    CISSlider slider;
    slider.SetName(u"kept");
    if (slider.LoadLegacy(test::View(bytes), legacy.at, 680, 50, device.get())) return false;
    EXPECT_EQ(std::u16string(slider.GetName()), u"kept");
    EXPECT_EQ(slider.GetThumb(), nullptr);
    return true;
  };
  EXPECT_FALSE(refused(good));
  Bytes bad = good;
  test::PutI32(bad, static_cast<size_t>(legacy.at) + CISSlider::kLegacyThumbAt, 0);  // no thumb
  EXPECT_TRUE(refused(bad));
  bad = good;
  test::PutI32(bad, static_cast<size_t>(legacy.at) + 4, CISButton::kLegacyType);
  EXPECT_TRUE(refused(bad));
  bad = good;
  test::PutI32(bad, static_cast<size_t>(legacy.at) + CISSlider::kLegacyNameAt, 1 << 20);
  EXPECT_TRUE(refused(bad));
  bad = good;
  test::PutI32(bad, static_cast<size_t>(legacy.at) + CISSlider::kLegacyChildCountAt, 1 << 28);
  EXPECT_TRUE(refused(bad));
  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.size(); n += 5) {
    CISSlider slider;
    slider.LoadLegacy(RecordBuffer(good.data(), n), legacy.at, 680, 50, device.get());
  }
  auto slider = Coloured(device.get());
  const Bytes saved = Saved(*slider);
  for (size_t n = 0; n < saved.size(); n += 7) {
    CISSlider s;
    s.Load(RecordBuffer(saved.data(), n), 0, device.get());
  }
}

// A negative legacy child count reads as no children, in the slider as in
// the button and the container: the control loads without its children.
TEST(SliderRecords, ANegativeLegacyChildCountReadsAsNoChildren) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  LegacyPosition legacy(device.get());
  for (const int32_t count : {-1, -5, INT32_MIN}) {
    SCOPED_TRACE(count);
    Bytes bytes = legacy.b.bytes;
    test::PutI32(bytes, static_cast<size_t>(legacy.at) + CISSlider::kLegacyChildCountAt, count);
    CISSlider slider;
    ASSERT_TRUE(slider.LoadLegacy(test::View(bytes), legacy.at, 680, 50, device.get()));
    EXPECT_EQ(slider.GetIconCount(), 0);
    ASSERT_NE(slider.GetThumb(), nullptr);
    EXPECT_EQ(std::u16string(slider.GetName()), u"VIDEO_POSITION");
    EXPECT_EQ(slider.Placement(), (ComponentRect{340, 45, 92, 10}));
    const Bytes first = Saved(slider);
    CISSlider again;
    ASSERT_TRUE(again.Load(test::View(first), 0, device.get()));
    EXPECT_EQ(Saved(again), first);

    test::LegacyBuffer b;
    const int32_t button = b.Reserve(CISButton::kLegacyRecordEnd);
    b.I32(button + 4, CISButton::kLegacyType);
    b.I32(button + CISButton::kLegacyChildCountAt, count);
    const int32_t container = b.Reserve(CISContainer::kLegacyRecordEnd);
    b.I32(container + 4, CISContainer::kLegacyType);
    b.I32(container + CISContainer::kLegacyChildCountAt, count);
    CISButton plain;
    EXPECT_TRUE(plain.LoadLegacy(test::View(b.bytes), button, 680, 50, device.get()));
    EXPECT_EQ(plain.GetCommandCount(), 0);
    CISContainer holder;
    EXPECT_TRUE(holder.LoadLegacy(test::View(b.bytes), container, 680, 50, device.get()));
    EXPECT_EQ(holder.GetChildCount(), 0);
  }
}

}  // namespace
}  // namespace kv
