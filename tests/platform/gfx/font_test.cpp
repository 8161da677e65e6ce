/*
 * Checks the sizes a font reports against one another and against the pixels it draws. Metrics and
 * measured widths are read without a device, so only the drawing test sets up a headless one;
 * there the batch is begun before the text goes in and ended before the frame is read back. Widths
 * are tested by sums, order and bounds rather than fixed numbers, because the face found can
 * differ between machines.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

// A failed creation is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value. The null pointer still reaches the caller, which has to check it before use.
std::unique_ptr<Font> MakeFont(int32_t height, uint32_t weight, const std::u16string& face) {
  FontDesc desc;
  desc.height = height;
  desc.weight = weight;
  desc.faceName = face;
  std::string error;
  auto font = Font::Create(desc, &error);
  EXPECT_NE(font, nullptr) << error;
  return font;
}

TEST(Font, MissingFaceFallsBackWithSaneMetrics) {
  auto font = MakeFont(20, 700, u"Verdana");  // rarely installed on Linux
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->FamilyName().empty());
  const TextMetrics tm = font->GetTextMetrics();
  EXPECT_EQ(tm.height, 20);  // positive height: the cell height
  EXPECT_EQ(tm.ascent + tm.descent, tm.height);
  EXPECT_GT(tm.ascent, tm.descent);
  EXPECT_GT(tm.descent, 0);
  EXPECT_GE(tm.aveCharWidth, 5);
  EXPECT_LE(tm.aveCharWidth, 16);
  EXPECT_GE(tm.maxCharWidth, tm.aveCharWidth);
  EXPECT_EQ(tm.weight, 700);
  EXPECT_EQ(tm.overhang, 0);
}

TEST(Font, NegativeHeightIsTheCharacterHeight) {
  auto em = MakeFont(-16, 400, u"");
  auto cell = MakeFont(16, 400, u"");
  ASSERT_TRUE(em && cell);
  EXPECT_GT(em->GetTextMetrics().height, 16);  // the cell adds leading to the em
  EXPECT_EQ(cell->GetTextMetrics().height, 16);
  EXPECT_GT(em->GetTextMetrics().internalLeading, 0);
}

TEST(Font, MeasuringAddsAdvancesAndTakesTheWidestLine) {
  auto font = MakeFont(20, 400, u"DejaVu Sans");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->MeasureText(u""), 0);
  const int32_t a = font->MeasureText(u"ab"), b = font->MeasureText(u"cd");
  // Holds only if nothing is kerned between b and c.
  EXPECT_EQ(font->MeasureText(u"abcd"), a + b);
  EXPECT_LT(font->MeasureText(u"iii"), font->MeasureText(u"WWW"));
  EXPECT_EQ(font->MeasureText(u"ab\nabcd"), a + b);
  EXPECT_GT(font->MeasureText(u"\u00e9\u4e2d\U0001F600"), 0);  // beyond ASCII, a surrogate pair
  EXPECT_GT(font->MeasureText(std::u16string(1, char16_t{0xD800})), 0);  // a lone surrogate
  // The non-zero corner shows that calculation keeps left and top and moves only right and bottom:
  // two lines of height 20 give a bottom of 7 + 40 = 47.
  Rect r{5, 7, 0, 0};
  EXPECT_EQ(font->DrawText(nullptr, u"ab\ncd", -1, &r, kTextCalcRect, 0),
            2 * font->GetTextMetrics().height);
  EXPECT_EQ(r.right, 5 + std::max(a, b));
  EXPECT_EQ(r.bottom, 7 + 2 * font->GetTextMetrics().height);
}

TEST(Font, DrawnTextStaysInsideItsBox) {
  KV_HEADLESS_DEVICE(device, 160, 64);
  auto font = MakeFont(20, 700, u"Verdana");
  ASSERT_NE(font, nullptr);
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  ASSERT_TRUE(sprites.Begin());
  const int32_t x = 10, y = 12;
  EXPECT_EQ(font->DrawText(sprites, u"Hello, gy!", x, y, 0xFFFFFFFF),
            font->GetTextMetrics().height);
  sprites.End();
  const test::Frame f = test::ReadFrame(*device);
  const int32_t right = x + font->MeasureText(u"Hello, gy!") + 2;
  const int32_t bottom = y + font->GetTextMetrics().height;
  int inside = 0, outside = 0;
  for (int32_t py = 0; py < f.height; ++py)
    for (int32_t px = 0; px < f.width; ++px) {
      // White text on a black clear: any red at all, even a faint edge, counts as drawn.
      if (f.At(px, py).r == 0) continue;
      const bool in = px >= x - 1 && px < right && py >= y && py < bottom;
      (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  Rect r{0, 0, 0, 0};
  EXPECT_EQ(font->DrawText(nullptr, u"x", -1, &r, kTextNoClip, 0xFFFFFFFF),
            0);  // drawing needs a batch
}

}  // namespace
}  // namespace kv
