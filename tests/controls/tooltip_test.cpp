// The tooltip: its box, frame and text in the style it is given, how it
// measures, when it rebuilds its font, and its records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/CISTooltip.h"
#include "controls/ControlFactory.h"
#include "controls/DefaultFont.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/PaintedPicture.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kGround = 0xFF404040;  // the surface under the tooltip
constexpr uint32_t kYellow = 0xFFFFFFD2, kBlack = 0xFF000000, kBlue = 0xFF0000FF,
                   kGreen = 0xFF00FF00, kRed = 0xFFFF0000;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return object.Save(&f, at, nullptr, nullptr); });
}

struct TipCanvas {
  GraphicsDevice& device;
  SpriteBatch sprites;
  explicit TipCanvas(GraphicsDevice& d) : device(d), sprites(d) {
    device.BeginScene();
    device.Clear(kClearTarget, kGround, 1.0f, 0);
    sprites.Begin();
  }
  test::Frame Finish() {
    sprites.End();
    device.EndScene();
    return test::ReadFrame(device);
  }
};

// The box of a tooltip at (x, y) measuring w x h with padding p: the fill
// from (x - p, y - p), the frame's top and left strokes inside it, its right
// and bottom strokes just outside.
std::vector<test::Paint> Box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t p, uint32_t fill,
                             uint32_t frame) {
  const int32_t left = x - p, top = y - p, right = left + w, bottom = top + h;
  return {{{left, top, right, bottom}, fill},
          {{left, top, right, top + p}, frame},
          {{right, top, right + p, bottom}, frame},
          {{left, bottom, right + p, bottom + p}, frame},
          {{left, top, left + p, bottom}, frame}};
}

// How many pixels inside `area` are exactly `colour`.
int32_t Count(const test::Frame& f, Rect area, uint32_t colour) {
  int32_t n = 0;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) n += f.At(x, y).Argb() == colour;
  return n;
}

// How many pixels inside `area` are mostly ink (dark text on the fill).
int32_t Dark(const test::Frame& f, Rect area) {
  int32_t n = 0;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) n += f.At(x, y).r < 100;
  return n;
}

class TooltipDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    device = GraphicsDevice::CreateHeadless(200, 100, &reason);
    if (!device) KV_DEVICE_MISSING("no headless graphics device: " + reason);
    // The object whose tooltip is shown, in the default style.
    described.SetTooltipText(u"Play");
    ASSERT_TRUE(tip.ApplyStyle(described.GetTooltipStyle(), device.get()));
    if (!tip.GetFont()) GTEST_SKIP() << "no font face installed";
    tip.SetPlacement({20, 30, 0, 0});
  }
  std::string reason;
  std::unique_ptr<GraphicsDevice> device;
  CISObject described;
  CISTooltip tip;
};

TEST_F(TooltipDrawing, TheDefaultStyleBox) {
  const TextMetrics tm = tip.GetFont()->GetTextMetrics();
  EXPECT_EQ(tm.height - tm.internalLeading, 16);  // size 12 asks for a 16-pixel em
  ASSERT_TRUE(tip.SetText(described.GetTooltipText()));
  int32_t w = 0, h = 0;
  tip.MeasureTooltip(&w, &h);
  EXPECT_EQ(w, (tm.aveCharWidth + tm.overhang) * (4 + 3) + 4);
  EXPECT_EQ(h, tm.height + 4);

  TipCanvas canvas(*device);
  EXPECT_TRUE(tip.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF));
  const test::Frame f = canvas.Finish();
  // The text's rows, from its corner (20, 30): skipped by the picture,
  // and black ink on yellow inside them.
  const Rect text{20, 30, 20 + w - 4, 30 + tm.height};
  test::ExpectPicture(f, kGround, Box(20, 30, w, h, 2, kYellow, kBlack), {text});
  EXPECT_GT(Count(f, text, kBlack), 10);
  EXPECT_GT(Count(f, text, kYellow), 10);
}

TEST_F(TooltipDrawing, StyleChangesRebuildOnlyWhatTheyMust) {
  tip.SetText(u"Stop");
  Font* font = tip.GetFont();
  // The same style again: nothing is rebuilt.
  EXPECT_TRUE(tip.ApplyStyle(described.GetTooltipStyle(), device.get()));
  EXPECT_EQ(tip.GetFont(), font);
  // Only the text colour: no rebuild, and the next frame uses it.
  described.TooltipTextColour = kBlue;
  EXPECT_TRUE(tip.ApplyStyle(described.GetTooltipStyle(), device.get()));
  EXPECT_EQ(tip.GetFont(), font);
  int32_t w = 0, h = 0;
  tip.MeasureTooltip(&w, &h);
  {
    TipCanvas canvas(*device);
    tip.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF);
    const test::Frame f = canvas.Finish();
    EXPECT_GT(Count(f, {20, 30, 20 + w - 4, 30 + h - 4}, kBlue), 10);
  }
  // Background, frame and padding: recoloured and rebuilt.
  described.TooltipBackgroundColour = 0x8000FF00;  // drawn opaque
  described.TooltipFrameColour = kRed;
  described.TooltipPadding = 3;
  EXPECT_TRUE(tip.ApplyStyle(described.GetTooltipStyle(), device.get()));
  EXPECT_NE(tip.GetFont(), font);
  tip.MeasureTooltip(&w, &h);
  const int32_t textHeight = tip.GetFont()->GetTextMetrics().height;
  EXPECT_EQ(h, textHeight + 6);
  TipCanvas canvas(*device);
  EXPECT_TRUE(tip.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF));
  test::ExpectPicture(canvas.Finish(), kGround, Box(20, 30, w, h, 3, kGreen, kRed),
                      {{20, 30, 20 + w - 6, 30 + textHeight}});
  // A bigger bold face: the font is rebuilt from the size.
  described.TooltipFontSize = 16;
  described.TooltipBold = 1;
  EXPECT_TRUE(tip.ApplyStyle(described.GetTooltipStyle(), device.get()));
  const TextMetrics big = tip.GetFont()->GetTextMetrics();
  EXPECT_EQ(big.height - big.internalLeading, 21);
  EXPECT_EQ(big.weight, 700);
}

TEST_F(TooltipDrawing, TwoLinesOneFontHeightApart) {
  ASSERT_TRUE(tip.SetText(u"Zoom\r\nin"));
  ASSERT_EQ(tip.GetTextLines()->GetLineCount(), 2);
  const int32_t lh = tip.GetFont()->GetTextMetrics().height;
  int32_t w = 0, h = 0;
  tip.MeasureTooltip(&w, &h);
  EXPECT_EQ(h, 2 * lh + 4);
  TipCanvas canvas(*device);
  tip.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF);
  const test::Frame f = canvas.Finish();
  EXPECT_GT(Dark(f, {20, 30, 20 + w - 4, 30 + lh}), 5);
  EXPECT_GT(Dark(f, {20, 30 + lh, 20 + w - 4, 30 + 2 * lh}), 5);
  EXPECT_EQ(Dark(f, {20, 30 + 2 * lh, 20 + w - 4, 30 + 2 * lh + 2}), 0);  // no third row
}

TEST(Tooltip, MeasuresAndFailsWithoutItsResources) {
  CISTooltip tip;
  EXPECT_EQ(tip.GetTooltipFontName(), nullptr);  // the first style always rebuilds
  EXPECT_EQ(tip.TooltipFontSize, 0);
  tip.SetText(u"no font yet");
  int32_t w = -1, h = -1;
  tip.MeasureTooltip(&w, &h);  // without a font the text measures 0 x 0
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  CISObject described;
  described.TooltipPadding = 5;
  EXPECT_FALSE(tip.ApplyStyle(described.GetTooltipStyle(), nullptr));  // no device
  EXPECT_EQ(tip.GetFont(), nullptr);
  EXPECT_EQ(tip.TooltipPadding, 5);  // the style is taken all the same
  EXPECT_FALSE(tip.ApplyStyle(nullptr, nullptr));
  EXPECT_FALSE(tip.SetText(u""));
  EXPECT_EQ(tip.GetTextLines()->GetLineCount(), 1);

  // Hostile sizes and paddings stay within range.
  EXPECT_EQ(CISTooltip::FontHeightForSize(12), -16);
  EXPECT_EQ(CISTooltip::FontHeightForSize(16), -21);
  EXPECT_EQ(CISTooltip::FontHeightForSize(10), -13);
  EXPECT_EQ(CISTooltip::FontHeightForSize(INT32_MAX), INT32_MIN);
  tip.TooltipPadding = INT32_MAX;
  tip.MeasureTooltip(&w, &h);
  EXPECT_EQ(w, INT32_MAX);

  tip.ReleaseAll();
  EXPECT_EQ(tip.GetTextLines(), nullptr);
  // Its text cannot be copied, so there is no clone of it.
  EXPECT_EQ(tip.Clone(), nullptr);
  EXPECT_EQ(tip.CloneComponent(), nullptr);
  EXPECT_FALSE(tip.SetText(u"x"));
  EXPECT_FALSE(tip.Render(nullptr, 0, 0, 0));
  tip.MeasureTooltip(&w, &h);
  EXPECT_EQ(w, 0);
}

// A tooltip that has not built a font of its own draws its lines with the
// default font, so it measures them with that font too: the box is the
// text's size plus the padding, and all the ink lies inside it.
TEST(Tooltip, WithoutItsOwnFontMeasuresWithTheFontThatDraws) {
  std::string reason;
  auto device = GraphicsDevice::CreateHeadless(200, 100, &reason);
  if (!device) KV_DEVICE_MISSING("no headless graphics device: " + reason);
  struct ResetDefault {
    ~ResetDefault() { DefaultFont::Reset(); }
  } reset;
  DefaultFont::Set(DefaultFont::Create());
  if (!DefaultFont::Get()) GTEST_SKIP() << "no font face installed";
  const TextMetrics tm = DefaultFont::Get()->GetTextMetrics();

  CISTooltip tip;
  ASSERT_EQ(tip.GetFont(), nullptr);
  ASSERT_TRUE(tip.SetText(u"Play\nStop"));
  tip.SetPlacement({20, 30, 0, 0});
  int32_t w = 0, h = 0;
  tip.MeasureTooltip(&w, &h);
  const int32_t p = tip.TooltipPadding;
  EXPECT_EQ(w, (tm.aveCharWidth + tm.overhang) * (4 + 3) + 2 * p);
  EXPECT_EQ(h, 2 * tm.height + 2 * p);

  TipCanvas canvas(*device);
  ASSERT_TRUE(tip.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF));
  const test::Frame f = canvas.Finish();
  const Rect box{20 - p, 30 - p, 20 - p + w, 30 - p + h};
  const int32_t drawnInBox =
      (box.right - box.left) * (box.bottom - box.top) - Count(f, box, kGround);
  const int32_t drawn = 200 * 100 - Count(f, {0, 0, 200, 100}, kGround);
  EXPECT_GT(drawnInBox, 0);
  EXPECT_EQ(drawn, drawnInBox);  // no ink outside the box
}

TEST(TooltipRecords, RoundTripAndLegacy) {
  CISTooltip tip;
  tip.SetName(u"tip");
  tip.SetId(12);
  tip.SetText(u"Full screen\r\nF11");
  tip.SetPlacement({1, 2, 3, 4});
  const Bytes first = Saved(tip);
  ASSERT_FALSE(first.empty());
  // The fields and parts at offsets written out as numbers; after the
  // header: the name, the text-line list (+120, +124), the parameter list.
  EXPECT_EQ(test::GetI32(first, 8), 128);                                  // header size
  EXPECT_EQ(test::GetI32(first, 12), 1);                                   // component
  EXPECT_EQ(test::GetI32(first, 16), 15);                                  // kind: tooltip
  EXPECT_EQ(test::GetI32(first, 20), 12);                                  // id
  EXPECT_EQ(test::GetI32(first, 40), static_cast<int32_t>(first.size()));  // total size
  EXPECT_EQ(test::GetI32(first, 56), 15);                                  // component type
  EXPECT_EQ(test::GetI32(first, 80), 1);                                   // rectangle
  EXPECT_EQ(test::GetI32(first, 92), 4);
  EXPECT_EQ(test::GetI32(first, 28), 128);
  EXPECT_EQ(test::GetI32(first, 120), 128 + 8) << "the lines right after the name";
  EXPECT_EQ(test::GetI32(first, 32), test::GetI32(first, 120) + test::GetI32(first, 124))
      << "the parameter list after the lines";
  EXPECT_LE(static_cast<int32_t>(first.size()), tip.GetSavedSize());
  const int32_t listAt = test::GetI32(first, 120);
  EXPECT_EQ(test::GetI32(first, listAt + 12), 11) << "a text-line list record";

  auto loaded = ControlFactory().CreateComponent(kComponentTooltip);
  ASSERT_TRUE(loaded->Load(test::View(first), 0, nullptr));
  auto* t = static_cast<CISTooltip*>(loaded.get());
  ASSERT_EQ(t->GetTextLines()->GetLineCount(), 2);
  EXPECT_EQ(std::u16string(t->GetTextLines()->GetLineAt(1)->GetText()), u"F11");
  EXPECT_EQ(Saved(*t), first);
  auto clone = t->CloneComponent();
  EXPECT_EQ(Saved(*clone), first);

  // A text list that does not load leaves the text held; a wrong kind is
  // refused outright.
  Bytes broken = first;
  test::PutI32(broken, static_cast<size_t>(listAt) + rec::kTypeAt, 3);
  CISTooltip keeps;
  keeps.SetText(u"kept");
  ASSERT_TRUE(keeps.Load(test::View(broken), 0, nullptr));
  EXPECT_EQ(std::u16string(keeps.GetTextLines()->GetLineAt(0)->GetText()), u"kept");
  Bytes wrong = first;
  test::PutI32(wrong, 56, kComponentTextLine);
  EXPECT_FALSE(keeps.Load(test::View(wrong), 0, nullptr));
  for (size_t n = 0; n < first.size(); n += 5)
    CISTooltip().Load(RecordBuffer(first.data(), n), 0, nullptr);

  // Legacy tooltip records give an empty tooltip, whatever they hold.
  for (int32_t type : {42, 43, 44}) {
    test::LegacyBuffer b;
    const int32_t at = b.Reserve(16);
    b.I32(at + 4, type);
    auto legacy = ControlFactory().CreateLegacyComponent(test::View(b.bytes), at);
    ASSERT_NE(legacy, nullptr) << type;
    EXPECT_EQ(legacy->GetComponentType(), kComponentTooltip);
    EXPECT_TRUE(legacy->LoadLegacy(test::View(b.bytes), at, 100, 100, nullptr));
  }
  EXPECT_FALSE(CISTooltip().LoadLegacy(RecordBuffer(), 0, 100, 100, nullptr));
}

}  // namespace
}  // namespace kv
