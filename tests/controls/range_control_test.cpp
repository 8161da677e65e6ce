// What the two range controls share: the track's hover state machine and
// where their range fields lie in a record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CISButton.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "imaging/CISIcon.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "support/ComponentTestKit.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Lines;
using test::Panel;
using test::Trace;

Bytes Saved(const CISComponent& control) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return control.Save(&f, at, nullptr, nullptr); });
}

struct Kind {
  const char* name;
  std::function<std::unique_ptr<CISRangeControl>()> make;
};

const Kind kKinds[] = {
    {"slider", [] { return std::make_unique<CISSlider>(); }},
    {"scrollbar", [] { return std::make_unique<CISScrollbar>(); }},
};

// A control without parts hovers on its track alone: both kinds answer the
// same moves with the same states and reports.
TEST(RangeControls, BothKindsHoverAlike) {
  struct Step {
    int32_t x, y;
    bool buttonHeld;
    int32_t state;
    Lines trace;
  };
  // The control spans x 10..110, y 20..36 of the root.
  const std::vector<Step> steps = {
      {50, 25, false, kStateRollover, {"root entered bar@50,25"}},
      {60, 30, false, kStateRollover, {}},  // still inside: no second report
      {150, 80, false, kStateNormal, {"root left bar@150,80"}},
      {110, 36, true, kStatePressed, {"root entered-pressed bar@110,36"}},  // edges inside
      {111, 36, true, kStateNormal, {"root left bar@111,36"}},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    test::InputStateGuard guard;
    Trace trace;
    Panel root(u"root", {0, 0, 200, 100});
    auto made = kind.make();
    made->SetName(u"bar");
    made->SetPlacement({10, 20, 100, 16});
    CISRangeControl* bar = root.Adopt(std::move(made));
    trace.Listen(root, {kEventEntered, kEventLeft, kEventEnteredPressed});
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      CISComponent::SetMouseButtonDown(s.buttonHeld);
      root.Move(s.x, s.y);
      EXPECT_EQ(bar->GetState(), s.state) << "step " << i;
      EXPECT_EQ(trace.Take(), s.trace) << "step " << i;
    }
    // Disabled, the control keeps its state whatever the pointer does.
    bar->Disable();
    CISComponent::SetMouseButtonDown(false);
    root.Move(50, 25);
    EXPECT_EQ(bar->GetState(), kStateDisabled);
    EXPECT_TRUE(trace.Take().empty());
  }
}

// A record may place a control anywhere: a point at the other end of the
// coordinate range misses it, and it draws there, without the sums
// overflowing.
TEST(RangeControls, APointAtTheFarEndOfTheRangeMissesAControlPlacedAtTheOther) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    test::InputStateGuard guard;
    auto bar = kind.make();
    bar->SetPlacement({-2000000000, -2000000000, 100, 16});
    const int32_t far = 2000000000;
    EXPECT_FALSE(bar->OnMouseDown(far, far, 1));
    EXPECT_FALSE(bar->OnMouseMove(far, far, 0));
    EXPECT_FALSE(bar->OnMouseUp(far, far, 0));
    bar->Render(nullptr, far, far, 0xFFFFFFFF);
  }
}

// A record's words may make a control's length and its thumb's anything:
// the track (the length less the thumb's and, for a scrollbar, the arrows')
// is formed in 64 bits. A slider INT32_MAX long with a thumb -1 long has a
// track of 2^31, on which a value places the thumb and a press picks a
// value; a control INT32_MIN long has no travel, its thumb at the track's
// start.
TEST(RangeControls, TrackLengthsFromExtremeLengthsAreFormedIn64Bits) {
  const auto slider = [](int32_t orientation, ComponentRect placement, ComponentRect thumbRect) {
    auto s = std::make_unique<CISSlider>();
    auto thumb = std::make_unique<CISButton>();
    thumb->SetPlacement(thumbRect);
    thumb->SetDesignPlacement(thumbRect);
    s->SetThumb(std::move(thumb));
    s->SetOrientation(orientation);
    s->SetPlacement(placement);
    return std::unique_ptr<CISRangeControl>(std::move(s));
  };
  const auto scrollbar = [](int32_t orientation, ComponentRect placement) {
    auto b = std::make_unique<CISScrollbar>();
    b->SetThumb(std::make_unique<CISButton>());
    b->SetDecrementArrow(std::make_unique<CISButton>());
    b->SetIncrementArrow(std::make_unique<CISButton>());
    b->SetOrientation(orientation);
    b->SetPlacement(placement);
    return std::unique_ptr<CISRangeControl>(std::move(b));
  };
  constexpr int32_t kH = CISSlider::kHorizontal, kV = CISSlider::kVertical;
  struct Case {
    const char* name;
    std::unique_ptr<CISRangeControl> control;
    int64_t track;
    int32_t thumbAt;  // along the track, after the parts are placed for value 50
    int32_t pressAt;  // a track press this far along (0: none), and the value it gives
    int32_t pressedValue;
  };
  Case cases[] = {
      {"slider INT32_MAX wide, thumb -1 wide", slider(kH, {0, 0, INT32_MAX, 10}, {0, 0, -1, 10}),
       int64_t{1} << 31, 1 << 30, 3 << 29, 75},
      {"slider INT32_MAX high, thumb -1 high", slider(kV, {0, 0, 10, INT32_MAX}, {0, 0, 10, -1}),
       int64_t{1} << 31, 1 << 30, 1 << 29, 25},
      {"slider INT32_MIN wide, thumb 1 wide", slider(kH, {0, 0, INT32_MIN, 10}, {0, 0, 1, 10}),
       int64_t{INT32_MIN} - 1, 0, 0, 0},
      {"scrollbar INT32_MIN wide", scrollbar(kH, {0, 0, INT32_MIN, 16}), int64_t{INT32_MIN} - 56,
       CISScrollbar::kArrowLength, 0, 0},
      {"scrollbar INT32_MIN high", scrollbar(kV, {0, 0, 16, INT32_MIN}), int64_t{INT32_MIN} - 48,
       CISScrollbar::kArrowLength, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InputStateGuard guard;
    CISRangeControl& control = *c.control;
    const bool horizontal = control.GetOrientation() == kH;
    auto* s = dynamic_cast<CISSlider*>(&control);
    auto* b = dynamic_cast<CISScrollbar*>(&control);
    const auto track = [&] { return s ? s->GetTrackLength() : b->GetTrackLength(); };
    const auto placeParts = [&] { s ? s->LayoutThumb() : b->LayoutParts(); };
    const auto thumbAt = [&] {
      const ComponentRect r = control.GetThumb()->Placement();
      return horizontal ? r.X : r.Y;
    };
    EXPECT_EQ(track(), c.track);
    control.SetValue(50);
    placeParts();
    EXPECT_EQ(thumbAt(), c.thumbAt);
    if (c.pressAt == 0) continue;
    control.SetValue(0);
    placeParts();
    const int32_t x = horizontal ? c.pressAt : 5, y = horizontal ? 5 : c.pressAt;
    EXPECT_TRUE(control.OnMouseDown(x, y, 1));
    EXPECT_EQ(control.GetValue(), c.pressedValue);
    control.OnMouseUp(x, y, 0);
  }
}

// The range fields at their offsets, written out as numbers: each is saved
// there and loaded from there.
TEST(RangeControls, RangeFieldsLieAtTheirOffsets) {
  struct Field {
    int32_t at;
    std::function<int32_t(const CISRangeControl&)> read;
  };
  const auto icon = [](int32_t state) {
    return [state](const CISRangeControl& c) { return c.GetStateIconId(state); };
  };
  const auto minimum = [](const CISRangeControl& c) { return c.GetMinimum(); };
  const auto maximum = [](const CISRangeControl& c) { return c.GetMaximum(); };
  const auto value = [](const CISRangeControl& c) { return c.GetValue(); };
  const auto orientation = [](const CISRangeControl& c) { return c.GetOrientation(); };
  const auto small = [](const CISRangeControl& c) {
    return static_cast<const CISScrollbar&>(c).GetSmallStep();
  };
  const auto page = [](const CISRangeControl& c) {
    return static_cast<const CISScrollbar&>(c).GetPageStep();
  };
  struct Layout {
    const Kind& kind;
    int32_t headerSize;
    std::vector<Field> fields;
  };
  const Layout layouts[] = {
      {kKinds[0],
       232,
       {{136, icon(0)},
        {140, icon(1)},
        {144, icon(2)},
        {148, icon(3)},
        {152, minimum},
        {156, maximum},
        {160, value},
        {164, orientation}}},
      {kKinds[1],
       192,
       {{152, icon(0)},
        {156, icon(1)},
        {160, icon(2)},
        {164, icon(3)},
        {168, minimum},
        {172, maximum},
        {176, value},
        {180, small},
        {184, page},
        {188, orientation}}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.kind.name);
    auto control = layout.kind.make();
    for (int32_t id = 11; id <= 14; ++id) {
      auto held = std::make_unique<CISIcon>();
      held->SetIconId(id);
      ASSERT_TRUE(control->AddIcon(held.release()));
    }
    for (int32_t state = 0; state < 4; ++state)
      ASSERT_TRUE(control->SetStateIcon(state, 11 + state));
    control->SetMinimum(-7);
    control->SetMaximum(93);
    control->SetValue(41);
    control->SetOrientation(1);
    if (auto* bar = dynamic_cast<CISScrollbar*>(control.get())) {
      bar->SetSmallStep(3);
      bar->SetPageStep(30);
    }
    const Bytes saved = Saved(*control);
    ASSERT_GE(saved.size(), static_cast<size_t>(layout.headerSize));
    EXPECT_EQ(test::GetI32(saved, rec::kHeaderSizeAt), layout.headerSize);
    for (const Field& f : layout.fields) {
      SCOPED_TRACE("+" + std::to_string(f.at));
      EXPECT_EQ(test::GetI32(saved, static_cast<size_t>(f.at)), f.read(*control));
      // A number stored at the offset is what the loaded control reads.
      Bytes patched = saved;
      test::PutI32(patched, static_cast<size_t>(f.at), 5000 + f.at);
      auto loaded = layout.kind.make();
      ASSERT_TRUE(loaded->Load(test::View(patched), 0, nullptr));
      EXPECT_EQ(f.read(*loaded), 5000 + f.at);
    }
  }
}

}  // namespace
}  // namespace kv
