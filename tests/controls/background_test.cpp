/*
 * Checks how backgrounds lay out their bands and children, draw them, and store them in current
 * and legacy records. Layout tests compare rectangles worked out by hand. Drawing tests use a
 * picture whose colours encode their own position, so each pixel drawn can be traced back to the
 * texel it came from. Record tests save, load and save again, expecting identical bytes, and then
 * damage single fields to see what is refused and what is skipped. A last test writes sample
 * records to disk when an environment variable asks for them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISFixedSizeBackground.h"
#include "controls/CISResizableBackground.h"
#include "controls/ControlFactory.h"
#include "controls/LegacyBackground.h"
#include "controls/LegacyRecordWriter.h"
#include "imaging/CISImage.h"
#include "model/CISMemoryFile.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/Canvas.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

// A view area anchored on every edge: its design rectangle, the left and
// top margins its position gives, and the right and bottom margins given.
BandLayout ViewBand(ComponentRect design, int32_t marginRight, int32_t marginBottom) {
  // The right and bottom margins cannot be worked out here, because the background's size is not
  // known. The caller passes what is left over: for {5, 5, 110, 80} in 120 x 90 that is 120 - 5 -
  // 110 = 5 and 90 - 5 - 80 = 5.
  return {.name = kViewArea,
          .replace = true,
          .design = design,
          .anchorLeft = true,
          .anchorTop = true,
          .anchorRight = true,
          .anchorBottom = true,
          .marginLeft = design.X,
          .marginTop = design.Y,
          .marginRight = marginRight,
          .marginBottom = marginBottom};
}

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Opaque black, the colour of canvas pixels that nothing was drawn on. The frame picture cannot
// produce it, since its blue is 0x40 throughout.
constexpr uint32_t kClear = 0xFF000000;

// Takes any object with this Save signature, so backgrounds, clones and band lists all go through
// the same call and their bytes can be compared.
template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return object.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

// A missing band gives a rectangle of -1s, so a comparison fails with a readable message where a
// null pointer would end the test run.
ComponentRect BandRect(const CISBackground& bg, const char16_t* name) {
  const CISPartition* band = bg.FindBandByName(name, nullptr);
  return band ? band->Placement() : ComponentRect{-1, -1, -1, -1};
}

// --- the standard frame, without a device --------------------------------------

TEST(BackgroundLayout, TheStandardFrameResizesByItsBandAnchors) {
  CISResizableBackground bg;
  EXPECT_EQ(bg.GetBandCount(), 9);
  // The bottom corners set the width, 160 + 200 = 360, being wider together than the top ones at
  // 160 + 160. The height is the top row plus the bottom row, 56 + 120 = 176.
  EXPECT_EQ(bg.GetMinimumSize(), (BackgroundSize{360, 176}));
  bg.ResizeTo(800, 600);
  EXPECT_EQ(bg.GetSize(), (BackgroundSize{800, 600}));
  // What the edges leave over: 800 - 10 - 10 = 780 wide and 600 - 56 - 120 = 424 high.
  EXPECT_EQ(BandRect(bg, kViewArea), (ComponentRect{10, 56, 780, 424}));
  EXPECT_EQ(BandRect(bg, kTopPadding), (ComponentRect{160, 0, 480, 56}));
  EXPECT_EQ(BandRect(bg, kTopRightBand), (ComponentRect{640, 0, 160, 56}));
  EXPECT_EQ(BandRect(bg, kBottomLeftBand), (ComponentRect{0, 480, 160, 120}));
  EXPECT_EQ(BandRect(bg, kBottomRightBand), (ComponentRect{600, 480, 200, 120}));
  EXPECT_EQ(BandRect(bg, kRightPadding), (ComponentRect{790, 56, 10, 424}));
  EXPECT_EQ(bg.FindBandByName(kTopPadding, nullptr)->GetTileMode(), 1);
  int32_t w = 0, h = 0;
  // Either output pointer may be null when only one size is wanted.
  bg.GetSizeOut(&w, nullptr);
  bg.GetSizeOutAgain(nullptr, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  // A missing edge band: no minimum.
  bg.RemoveBand(bg.FindBandByName(kLeftPadding, nullptr));
  EXPECT_EQ(bg.GetMinimumSize(), (BackgroundSize{0, 0}));

  // A fixed-size background keeps its authored size.
  CISFixedSizeBackground fixed;
  fixed.SetDesignPlacement({0, 0, 120, 90});
  fixed.AddBand(ViewBand({5, 5, 110, 80}, 5, 5));
  // The request is ignored altogether: neither the background nor its band moves.
  fixed.ResizeTo(500, 400);
  EXPECT_EQ(fixed.GetSize(), (BackgroundSize{120, 90}));
  EXPECT_EQ(BandRect(fixed, kViewArea), (ComponentRect{5, 5, 110, 80}));
}

TEST(BackgroundLayout, ChildrenFollowTheBandTheyWereAuthoredIn) {
  CISResizableBackground bg;
  // A centred row of two buttons in the bottom padding, and a free child
  // authored in the bottom-right corner.
  bg.FindBandByName(kBottomPadding, nullptr)->SetArrangeMode(kArrangeCentredRow);
  bg.FindBandByName(kBottomPadding, nullptr)->SetSpacing(10);
  // The third child lies in the bottom-right band, 120 right of and 50 below the band's corner at
  // (480, 400). Keeping that offset gives 800 + 120 = 920 and 580 + 50 = 630 after the resize.
  const ComponentRect authored[] = {{200, 420, 40, 20}, {300, 420, 40, 20}, {600, 450, 30, 30}};
  for (const ComponentRect& r : authored) {
    auto c = std::make_unique<CISButton>();
    c->SetDesignPlacement(r);
    c->SetPlacement(r);
    bg.AddChild(std::move(c));
  }
  bg.ResizeTo(1000, 700);
  // Bottom padding becomes (160, 580, 640, 120): a row of 90 centred in it.
  EXPECT_EQ(bg.GetChild(0)->Placement(), (ComponentRect{435, 600, 40, 20}));
  // One button and one gap further on: 435 + 40 + 10 = 485. The row sets only X; both buttons stay
  // 20 below the band's top, as authored (420 - 400), so Y is 580 + 20 = 600.
  EXPECT_EQ(bg.GetChild(1)->Placement(), (ComponentRect{485, 600, 40, 20}));
  // Bottom-right band moves from (480, 400) to (800, 580).
  EXPECT_EQ(bg.GetChild(2)->Placement(), (ComponentRect{920, 630, 30, 30}));
}

// Works through the legacy conversion by hand. For the view area over 680 x 520, 1.5 % of 680 is
// 10.2, so X is 10, and 1.2 % is 8.16, cut to 8 and then widened by one to 9.
TEST(BackgroundLegacy, ABandsPercentagesGiveItsRectangleAndMargins) {
  struct Case {
    int32_t role;
    float left, top, width, height;
    ComponentRect design;
    ComponentMargins margins;
  };
  const Case cases[] = {
      // The view area stores its right and bottom margins as width and height.
      {8, 1.5f, 10.2f, 1.2f, 20.1f, {10, 53, 9, 105}, {10, 53, 8, 105}},
      // Top padding: trunc(680 x 50 %) + 1 wide; right margin 680 - 160 - 340 - 1.
      {1, 23.6f, 0.0f, 50.0f, 10.0f, {160, 0, 341, 53}, {160, 0, 179, 467}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    LegacyRecordWriter w;
    LegacyBandDesc band;
    band.role = c.role;
    band.left = c.left;
    band.top = c.top;
    band.width = c.width;
    band.height = c.height;
    band.tileMode = 1;
    band.hasArrangement = 1;
    band.arrangement = 1;  // a centred column, strips side by side
    band.stripCount = 2;
    band.spacing = 6;
    LegacyBackgroundDesc desc;
    desc.bands = {band};
    const int32_t image = w.Reserve(4);  // no image: the reader is refused
    const int32_t at = w.WriteBackground(desc, image);
    CISResizableBackground bg;
    const RecordBuffer view(w.Bytes().data(), w.Bytes().size());
    // The refusal comes before the existing bands are touched, so the nine standard ones must
    // still be there.
    EXPECT_FALSE(bg.LoadLegacyBackground(view, at, 680, 520, nullptr));
    EXPECT_EQ(bg.GetBandCount(), 9);  // unchanged
    // The geometry alone, as the reader computes it.
    const int32_t left = LegacyPercentOf(680, c.left);
    const int32_t top = LegacyPercentOf(520, c.top);
    // The two sizes are handled differently: the height has its extra pixel added here, the width
    // only where it is compared. So for the top padding hpx is 52 + 1 = 53 while wpx stays 340 and
    // the design width is 341.
    const int32_t wpx = LegacyScaledPercent(680, c.width);
    const int32_t hpx = LegacyScaledPercent(520, c.height) + 1;
    EXPECT_EQ(left, c.design.X);
    EXPECT_EQ(top, c.design.Y);
    EXPECT_EQ(wpx + 1, c.design.Width);
    // For role 8 the stored size is itself the margin. For other roles the margin is what remains
    // to the right: 680 - 160 - 340 - 1 = 179.
    EXPECT_EQ(c.role == 8 ? wpx : 680 - left - wpx - 1, c.margins.Right);
    EXPECT_EQ(c.role == 8 ? hpx : 520 - top - hpx, c.margins.Bottom);
  }
}

// The writer has to pick a percentage that the reader turns back into the same whole pixel. For
// 160 of 680 the exact value is 23.529... %; a float slightly too low would be cut to 159.
// Negative counts and counts beyond the reference are included on purpose.
TEST(BackgroundLegacy, WriterPercentagesReadBackAsTheSamePixels) {
  for (int32_t reference : {1, 7, 520, 640, 680, 1920, 4096}) {
    for (int32_t pixels : {-3, 0, 1, 9, 53, 105, 159, 160, 343, 519, 679, 4095}) {
      // Positions and sizes have separate conversions in both directions, so each pair is checked
      // on its own.
      EXPECT_EQ(LegacyPercentOf(reference, LegacyPositionPercent(pixels, reference)), pixels)
          << pixels << " of " << reference;
      EXPECT_EQ(LegacyScaledPercent(reference, LegacySizePercent(pixels, reference)), pixels)
          << pixels << " of " << reference;
    }
  }
}

// --- pixels on the headless device -----------------------------------------------

// Every pixel of the frame picture names its own position: red = 10x + 1,
// green = 10y + 1, blue 0x40, opaque (never the colour key).
constexpr int32_t kFrameW = 20, kFrameH = 16;
// Ten steps per texel leave room to recognise blended colours. The largest values here are 191 and
// 151; a picture wider or taller than 26 would overflow the byte, as 10 x 26 + 1 is 261.
uint32_t FrameColour(int32_t x, int32_t y) {
  return 0xFF000040u | (uint32_t(10 * x + 1) << 16) | (uint32_t(10 * y + 1) << 8);
}
struct Source {
  int32_t x, y;
};
// Inverts FrameColour. The division drops the remainder, so a blend between columns 6 (red 61) and
// 7 (red 71) reads as 6 until it reaches 71 in full.
Source Decode(uint32_t argb) {
  return {static_cast<int32_t>(((argb >> 16) & 0xFF) - 1) / 10,
          static_cast<int32_t>(((argb >> 8) & 0xFF) - 1) / 10};
}

std::unique_ptr<CISImage> FramePicture(GraphicsDevice* device) {
  auto image = std::make_unique<CISImage>(device, kFrameW, kFrameH);
  std::vector<uint8_t> px(kFrameW * kFrameH * 4);
  for (int32_t y = 0; y < kFrameH; ++y)
    for (int32_t x = 0; x < kFrameW; ++x) {
      const uint32_t c = FrameColour(x, y);
      uint8_t* p = &px[static_cast<size_t>((y * kFrameW + x) * 4)];
      // Bytes go in as blue, green, red, alpha, the order WritePixels is given them in here;
      // swapping them would make Decode read the wrong channel.
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
    }
  // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(image->WritePixels(px.data()));
  return image;
}

// Nine bands over the 20 x 16 picture: columns 0..5 | 6..14 | 15..19, rows
// 0..3 | 4..10 | 11..15. The top edge tiles across, the right edge tiles
// down, the bottom and left edges stretch, the view area tiles both ways.
struct BandDesc {
  const char16_t* name;
  // Which edges the band is anchored to: left, top, right, bottom. A band anchored on two opposite
  // edges grows along that axis; a corner holds one edge per axis and keeps its size.
  bool l, t, r, b;
  ComponentRect design;
  int32_t tile;
};
// The order is part of the test: clockwise from the top-left corner, then the view area last. The
// drawing test works out each band's grid cell from its index, so moving an entry breaks it.
const BandDesc kNine[] = {
    {kTopLeftBand, 1, 1, 0, 0, {0, 0, 6, 4}, 0},
    {kTopPadding, 1, 1, 1, 0, {6, 0, 9, 4}, 1},
    {kTopRightBand, 0, 1, 1, 0, {15, 0, 5, 4}, 0},
    {kRightPadding, 0, 1, 1, 1, {15, 4, 5, 7}, 2},
    {kBottomRightBand, 0, 0, 1, 1, {15, 11, 5, 5}, 0},
    {kBottomPadding, 1, 0, 1, 1, {6, 11, 9, 5}, 0},
    {kBottomLeftBand, 1, 0, 0, 1, {0, 11, 6, 5}, 0},
    {kLeftPadding, 1, 1, 0, 1, {0, 4, 6, 7}, 0},
    {kViewArea, 1, 1, 1, 1, {6, 4, 9, 7}, 3},
};

std::unique_ptr<CISBackground> NineBandBackground(GraphicsDevice* device) {
  auto bg = std::make_unique<CISBackground>();
  bg->SetName(u"frame");
  bg->SetDesignPlacement({0, 0, kFrameW, kFrameH});
  bg->SetPlacement({0, 0, kFrameW, kFrameH});
  for (const BandDesc& s : kNine) {
    const ComponentRect& d = s.design;
    // Margins follow from the design rectangle, so at 20 x 16 the layout reproduces the picture
    // exactly. For the top padding the right margin is 20 - 6 - 9 = 5.
    CISPartition* band = bg->AddBand({.name = s.name,
                                      .replace = true,
                                      .design = d,
                                      .anchorLeft = s.l,
                                      .anchorTop = s.t,
                                      .anchorRight = s.r,
                                      .anchorBottom = s.b,
                                      .marginLeft = d.X,
                                      .marginTop = d.Y,
                                      .marginRight = kFrameW - d.X - d.Width,
                                      .marginBottom = kFrameH - d.Y - d.Height});
    EXPECT_NE(band, nullptr);
    band->SetTileMode(s.tile);
  }
  // The picture is a temporary that dies at the end of this statement, so the background cannot
  // rely on this pointer afterwards.
  EXPECT_TRUE(bg->SetImage(FramePicture(device).get()));
  return bg;
}

// Checks every pixel of band `s` drawn at target rectangle t (absolute):
// corners 1:1, tiled axes repeat the source with its period (both exact),
// stretched axes follow the centre rule within a texel (sprites sample
// linearly, so a stretched edge blends with the neighbouring texel).
void CheckBand(const test::Frame& frame, const BandDesc& s, const Rect& t) {
  const ComponentRect& d = s.design;
  const bool tileX = s.tile == 1 || s.tile == 3, tileY = s.tile == 2 || s.tile == 3;
  // Stops after five bad pixels per band, so one wrong band does not flood the output.
  int failures = 0;
  for (int32_t y = t.top; y < t.bottom && failures < 5; ++y) {
    for (int32_t x = t.left; x < t.right && failures < 5; ++x) {
      const Source got = Decode(frame.At(x, y).Argb());
      const int32_t ox = x - t.left, oy = y - t.top;
      // A stretched axis samples at pixel centres. With 9 source columns from 6 over 26 pixels,
      // the last pixel gives (2 x 25 + 1) x 9 / 52 = 8, so column 14. A tiled axis wraps instead:
      // pixel 10 shows column 6 + 10 % 9 = 7.
      const int32_t wantX =
          tileX ? d.X + ox % d.Width : d.X + (2 * ox + 1) * d.Width / (2 * t.Width());
      const int32_t wantY =
          tileY ? d.Y + oy % d.Height : d.Y + (2 * oy + 1) * d.Height / (2 * t.Height());
      const bool exactX = tileX || t.Width() == d.Width;
      const bool exactY = tileY || t.Height() == d.Height;
      const bool okX = exactX ? got.x == wantX : std::abs(got.x - wantX) <= 1;
      const bool okY = exactY ? got.y == wantY : std::abs(got.y - wantY) <= 1;
      // Only exact axes must stay within the band's own texels. On a stretched axis linear
      // sampling may mix in the edge texel of the band next to it.
      const bool insideX = !exactX || (got.x >= d.X && got.x < d.X + d.Width);
      const bool insideY = !exactY || (got.y >= d.Y && got.y < d.Y + d.Height);
      if (!okX || !okY || !insideX || !insideY) {
        ++failures;
        // Narrows the first four characters for the message, so each name in the table has to be
        // at least that long.
        ADD_FAILURE() << "band " << std::string(s.name, s.name + 4) << "... pixel (" << x << ", "
                      << y << ") shows source (" << got.x << ", " << got.y << "), expected ("
                      << wantX << ", " << wantY << ")";
      }
    }
  }
}

TEST(BackgroundDrawing, NineBandsKeepCornersAndTileOrStretchAtEverySize) {
  KV_HEADLESS_DEVICE(device, 96, 72);
  auto bg = NineBandBackground(device.get());
  // Static because the listener is a lambda without captures.
  static std::vector<int32_t> viewArea;
  bg->FindBandByName(kViewArea, nullptr)
      ->AddListener(
          [](CISEvent* e) {
            auto* r = static_cast<CISRenderEvent*>(e);
            viewArea = {r->X, r->Y, r->Width, r->Height};
          },
          kEventRenderPart, 0);
  const int32_t ox = 3, oy = 2;  // where the parent puts the background
  // Starts at the picture's own size and one pixel above it, where rounding errors show first. The
  // largest, 90 x 68 at offset (3, 2), still leaves pixel (93, 70) on the 96 x 72 canvas for the
  // check outside the frame.
  for (auto [w, h] : {std::pair{20, 16}, {21, 17}, {37, 29}, {64, 40}, {90, 68}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    bg->ResizeTo(w, h);
    // Without this a size that raised no part event would be compared with the values of the size
    // before.
    viewArea.clear();
    test::Canvas canvas(*device);
    EXPECT_TRUE(bg->RenderBands(&canvas.sprites, ox, oy, kWhite));
    const test::Frame frame = canvas.Finish();
    // Grid lines of the resized frame: the corners keep 6 and 5 columns and 4 and 5 rows, and the
    // middle takes the rest.
    const int32_t cols[4] = {0, 6, w - 5, w}, rows[4] = {0, 4, h - 5, h};
    for (int i = 0; i < 9; ++i) {
      // Turns the clockwise index into a column and the next line into a row. Index 3, the right
      // edge, gives column 2 and row 1; index 8, the view area, gives the centre cell.
      const int32_t cx = i == 8 ? 1 : (i == 0 || i == 6 || i == 7) ? 0 : (i == 1 || i == 5) ? 1 : 2;
      const int32_t cy = i == 8 ? 1 : (i <= 2) ? 0 : (i == 3 || i == 7) ? 1 : 2;
      const Rect t{ox + cols[cx], oy + rows[cy], ox + cols[cx + 1], oy + rows[cy + 1]};
      // Band rectangles are relative to the background, so the parent's offset is added before
      // comparing with canvas positions.
      EXPECT_EQ(bg->GetBand(i)->GetRect().left + ox, t.left) << i;
      CheckBand(frame, kNine[i], t);
    }
    EXPECT_EQ(frame.At(ox - 1, oy).Argb(), kClear);  // nothing outside
    EXPECT_EQ(frame.At(ox + w, oy + h).Argb(), kClear);
    // The part event carries canvas coordinates. The size lacks both fixed edges: 6 + 5 = 11
    // columns and 4 + 5 = 9 rows.
    EXPECT_EQ(viewArea, (std::vector<int32_t>{ox + 6, oy + 4, w - 11, h - 9}));
  }
}

// A render listener replaces the background's own drawing: all three calls report success, raise
// an event and put nothing on the canvas. The phase tells them apart: 0 for the whole, 1 for the
// bands, 2 for the children.
TEST(BackgroundDrawing, RenderListenersTakeTheWholeDrawing) {
  KV_HEADLESS_DEVICE(device, 32, 32);
  auto bg = NineBandBackground(device.get());
  // The event position is this placement plus the offset passed to the call: 4 + 1 = 5 and 5 + 1 =
  // 6.
  bg->SetPlacement({4, 5, kFrameW, kFrameH});
  static std::vector<std::vector<int32_t>> events;
  events.clear();
  bg->AddListener(
      [](CISEvent* e) {
        auto* r = static_cast<CISRenderEvent*>(e);
        events.push_back({r->X, r->Y, r->Width, r->Height, r->Phase});
      },
      kEventRender, 0);
  test::Canvas canvas(*device);
  EXPECT_TRUE(bg->Render(&canvas.sprites, 1, 1, kWhite));
  EXPECT_TRUE(bg->RenderBands(&canvas.sprites, 1, 1, kWhite));
  EXPECT_TRUE(bg->RenderChildren(&canvas.sprites, 1, 1, kWhite));
  EXPECT_EQ(canvas.Finish().At(10, 10).Argb(), kClear);  // nothing drawn
  EXPECT_EQ(events, (std::vector<std::vector<int32_t>>{
                        {5, 6, 20, 16, 0}, {5, 6, 20, 16, 1}, {5, 6, 20, 16, 2}}));
  // Hiding wins over the listener, which is still registered when these calls return false.
  bg->SetHidden(1);
  EXPECT_FALSE(bg->Render(&canvas.sprites, 0, 0, kWhite));
  EXPECT_FALSE(bg->RenderBands(&canvas.sprites, 0, 0, kWhite));
}

TEST(BackgroundDrawing, AFixedSizeBackgroundDrawsItsPictureUnscaled) {
  KV_HEADLESS_DEVICE(device, 64, 48);
  CISFixedSizeBackground fixed;
  fixed.SetImage(FramePicture(device.get()).get());
  fixed.SetDesignPlacement({0, 0, kFrameW, kFrameH});
  fixed.AddBand(ViewBand({6, 4, 9, 7}, 5, 5));
  static std::vector<int32_t> part;
  fixed.AddListener(
      [](CISEvent* e) {
        auto* r = static_cast<CISRenderEvent*>(e);
        part = {r->X, r->Y, r->Width, r->Height};
      },
      kEventRenderPart, 0);
  // Has no effect on this class, which is why each pixel can be compared exactly below without
  // allowing for blending.
  fixed.ResizeTo(50, 40);
  test::Canvas canvas(*device);
  EXPECT_TRUE(fixed.Render(&canvas.sprites, 10, 8, kWhite));
  const test::Frame frame = canvas.Finish();
  for (int32_t y = 0; y < kFrameH; ++y)
    for (int32_t x = 0; x < kFrameW; ++x)
      ASSERT_EQ(frame.At(10 + x, 8 + y).Argb(), FrameColour(x, y)) << x << ", " << y;
  // The first column right of the picture. It would be covered if the resize to 50 had been taken
  // up.
  EXPECT_EQ(frame.At(10 + kFrameW, 8).Argb(), kClear);
  // The band at (6, 4) seen from the drawing offset: 10 + 6 = 16 and 8 + 4 = 12, with its authored
  // size.
  EXPECT_EQ(part, (std::vector<int32_t>{16, 12, 9, 7}));
}

// --- records -------------------------------------------------------------------

TEST(BackgroundRecords, CurrentRecordsRoundTripToIdenticalBytes) {
  // Builds a record with all optional parts filled (name, image, bands, children), checks its
  // layout field by field, then that loading and cloning lose nothing.
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto bg = NineBandBackground(device.get());
  bg->SetId(12);
  // Gives one band strips, so the round trip covers nested band data as well.
  bg->FindBandByName(kBottomPadding, nullptr)->SplitIntoStrips(CISPartition::kSideBySide, 3, 1);
  auto child = std::make_unique<CISContainer>();
  child->SetName(u"panel");
  child->SetDesignPlacement({7, 12, 3, 2});
  bg->AddChild(std::move(child));
  bg->ResizeTo(40, 30);

  const Bytes first = Saved(*bg);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(test::GetI32(first, 8), 144);  // header size
  EXPECT_EQ(test::GetI32(first, 16), kComponentBackground);
  EXPECT_EQ(test::GetI32(first, 20), 12);                                  // id
  EXPECT_EQ(test::GetI32(first, 40), static_cast<int32_t>(first.size()));  // total size
  // Order, each part where the one before ends, offsets written out as
  // numbers: header, name, image (+136), bands (+128), parameters (+32),
  // children (+120), which end the record.
  const int32_t parts[][2] = {{28, 24}, {136, 140}, {128, 132}, {32, 36}, {120, 124}};
  EXPECT_EQ(test::GetI32(first, 28), 144);
  // Each pair holds the header positions of a part's offset and size. A part has to begin where
  // the one before it ends, so a gap or an overlap fails here.
  for (size_t i = 1; i < std::size(parts); ++i)
    EXPECT_EQ(test::GetI32(first, parts[i][0]),
              test::GetI32(first, parts[i - 1][0]) + test::GetI32(first, parts[i - 1][1]))
        << "part at +" << parts[i][0];
  EXPECT_EQ(test::GetI32(first, 120) + test::GetI32(first, 124),
            static_cast<int32_t>(first.size()));
  const int32_t image = test::GetI32(first, 136), bands = test::GetI32(first, 128);
  EXPECT_EQ(test::GetI32(first, image + 12), 2) << "an image record where +136 says";
  EXPECT_GT(test::GetI32(first, 132), 0) << "a band list";
  // The list's size is stored twice, in the background's header and at +40 of its own record, and
  // both have to agree.
  EXPECT_EQ(test::GetI32(first, bands + 40), test::GetI32(first, 132));
  // GetSavedSize is an upper bound and not the exact length, so it can size a buffer but not
  // replace the total in the header.
  EXPECT_LE(static_cast<int32_t>(first.size()), bg->GetSavedSize());

  CISBackground loaded;
  // Set before loading because the record holds a container child that the factory has to make.
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(first), 0, device.get()));
  EXPECT_TRUE(loaded.HasImage());
  ASSERT_EQ(loaded.GetBandCount(), 9);
  EXPECT_EQ(loaded.GetBand(0)->GetParent(), &loaded);
  // The same pointer, not an equal picture: the bands draw from the background's image.
  EXPECT_EQ(loaded.GetBand(0)->GetImage(), loaded.GetImage());
  EXPECT_EQ(loaded.GetChildCount(), 1);
  // The placement at the saved size of 40 x 30 comes back, not the design one: 40 - 11 = 29 and 30
  // - 9 = 21.
  EXPECT_EQ(BandRect(loaded, kViewArea), (ComponentRect{6, 4, 29, 21}));
  EXPECT_EQ(Saved(loaded), first);
  EXPECT_EQ(Saved(*loaded.CloneComponent()), first);

  // Another class's kind, and a record without an image, are refused.
  CISResizableBackground resizable;
  EXPECT_FALSE(resizable.Load(test::View(first), 0, device.get()));
  Bytes noImage = first;
  test::PutI32(noImage, CISBackground::kImageSizeAt, 0);
  EXPECT_FALSE(loaded.Load(test::View(noImage), 0, device.get()));
  EXPECT_FALSE(loaded.Load(test::View(first), 0, nullptr));  // no device: no image
  // Both refused loads left the object as the earlier successful load had made it.
  EXPECT_EQ(loaded.GetBandCount(), 9);
}

// A damaged band list leaves the background with an empty one, as a record
// without a list does: it saves and reads back to the same bytes.
TEST(BackgroundRecords, ADamagedBandListLeavesAnEmptyOneThatSavesTheSame) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto bg = NineBandBackground(device.get());
  Bytes damaged = Saved(*bg);
  // The header gives the list's offset; overwriting its first four bytes spoils the list while the
  // background's own header stays intact.
  const int32_t bands = test::GetI32(damaged, CISBackground::kBandListOffsetAt);
  test::PutI32(damaged, bands, 0x12345678);  // the list's record mark
  CISBackground loaded;
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(damaged), 0, device.get()));
  // The list object exists even with no bands in it, so code that walks it needs no special case.
  ASSERT_NE(loaded.GetBandList(), nullptr);
  EXPECT_EQ(loaded.GetBandCount(), 0);
  const Bytes first = Saved(loaded);
  CISBackground again;
  again.SetFactory(&ControlFactory());
  ASSERT_TRUE(again.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(Saved(again), first);
}

TEST(BackgroundRecords, LegacyBackgroundsAndTheirChildrenLoadAndSaveAsCurrentRecords) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  // The standard frame over a 680 x 520 legacy parent, described in legacy
  // terms, with a legacy button child in the bottom-right band.
  auto source = std::make_unique<CISResizableBackground>();
  source->SetName(u"Background");
  source->SetId(3);
  source->FindBandByName(kBottomPadding, nullptr)->SetArrangeMode(kArrangeCentredRowMiddle);
  source->FindBandByName(kBottomPadding, nullptr)
      ->SplitIntoStrips(CISPartition::kSideBySide, 2, kArrangeCentredRowMiddle);
  // Expresses the current frame in legacy terms, so the nine bands of the source double as the
  // expected result after loading.
  LegacyBackgroundDesc desc = DescribeLegacyBackground(*source, 680, 520);
  ASSERT_EQ(desc.bands.size(), 9u);

  LegacyRecordWriter w;
  const int32_t button = w.Reserve(CISButton::kLegacyRecordEnd);
  w.PutI32(button + 4, CISButton::kLegacyType);
  // Legacy positions are percentages of the parent, stored as floats, whereas the width and height
  // below are whole pixels.
  w.PutF32(button + CISButton::kLegacyXAt, LegacyPositionPercent(600, 680));
  w.PutF32(button + CISButton::kLegacyYAt, LegacyPositionPercent(450, 520));
  w.PutI32(button + CISButton::kLegacyWidthAt, 30);
  w.PutI32(button + CISButton::kLegacyHeightAt, 30);
  w.PutString(button, CISButton::kLegacyNameAt, u"Close");
  // The button is reachable only through this container's directory, which pairs a legacy type
  // with a record offset. The loader is given the container's offset to find the children.
  const int32_t root = w.WriteContainer({{CISButton::kLegacyType, button}});
  CISImage picture(device.get(), 680, 520);
  picture.Fill(0x20, 0x40, 0x60, 0xFF);
  const int32_t image = w.AppendSaved(picture, CISImage::FormatContext(2));
  // A negative offset means the picture was not appended; going on would write a background that
  // points at no image.
  ASSERT_GE(image, 0);
  const int32_t at = w.WriteBackground(desc, image);
  // Holds a pointer and a length taken once, so it is made only after the last write to the
  // writer.
  const RecordBuffer view(w.Bytes().data(), w.Bytes().size());

  auto bg = CreateBackgroundFromLegacy(view, at, root, 680, 520, device.get(), &ControlFactory());
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->GetComponentType(), kComponentResizableBackground);
  EXPECT_EQ(std::u16string(bg->GetName()), u"Background");
  EXPECT_EQ(bg->GetId(), 3);
  EXPECT_EQ(bg->DesignPlacement(), (ComponentRect{0, 0, 680, 520}));
  ASSERT_EQ(bg->GetBandCount(), 9);
  for (int32_t i = 0; i < source->GetBandCount(); ++i) {
    const CISPartition* want = source->GetBand(i);
    // Bands are matched by name, so their order in the loaded background is not tested.
    const CISPartition* got = bg->FindBandByName(want->GetName(), nullptr);
    ASSERT_NE(got, nullptr);
    // Labels failures with the first six characters of the name, narrowed to plain chars.
    SCOPED_TRACE(std::string(got->GetName(), got->GetName() + 6));
    EXPECT_EQ(got->Anchors, want->Anchors);
    EXPECT_EQ(got->GetTileMode(), want->GetTileMode());
    if (std::u16string_view(want->GetName()) == kViewArea) {
      // The view area's stored size is its margins.
      EXPECT_EQ(got->Margins, want->Margins);
      continue;
    }
    EXPECT_EQ(got->DesignPlacement(), want->DesignPlacement());
    // The reader's margins count the band's last column and row in.
    EXPECT_EQ(got->Margins.Left, want->DesignPlacement().X);
  }
  const CISPartition* bottom = bg->FindBandByName(kBottomPadding, nullptr);
  EXPECT_EQ(bottom->GetStripCount(), 2);
  EXPECT_EQ(bottom->GetArrangeMode(), kArrangeCentredRowMiddle);
  ASSERT_EQ(bg->GetChildCount(), 1);
  EXPECT_EQ(bg->GetChild(0)->GetParent(), bg.get());

  // Resizing moves the button with its corner; the legacy load saves as a
  // current record that reloads to the same bytes.
  bg->ResizeTo(640, 480);
  // At 640 x 480 the bottom-right band starts at (440, 360). The button keeps its offset of (120,
  // 50) within it, which gives (560, 410).
  EXPECT_EQ(bg->GetChild(0)->Placement(), (ComponentRect{560, 410, 30, 30}));
  const Bytes first = Saved(*bg);
  CISResizableBackground reloaded;
  reloaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(reloaded.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(Saved(reloaded), first);

  // The skin's factory takes legacy type 27 only.
  Bytes other = w.Bytes();
  // The legacy type sits four bytes into the record. Only that field changes, so the null result
  // is due to the type and nothing else.
  test::PutI32(other, static_cast<size_t>(at) + 4, legacy_background::kFixedType);
  EXPECT_EQ(
      CreateBackgroundFromLegacy(test::View(other), at, root, 680, 520, device.get(), nullptr),
      nullptr);
}

// Separates damage that refuses the whole record from damage that costs only one band or one
// property.
TEST(BackgroundRecords, DamagedLegacyRecordsAreRefusedOrBounded) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  LegacyRecordWriter w;
  CISImage picture(device.get(), 4, 4);
  picture.Fill(1, 2, 3, 255);
  const int32_t image = w.AppendSaved(picture, CISImage::FormatContext(2));
  LegacyBackgroundDesc desc;
  desc.width = 20;
  desc.height = 16;
  desc.name = u"frame";
  desc.bands = {DescribeLegacyBand(1, {6, 0, 9, 4}, 20, 16)};
  desc.bands[0].stripCount = 0x7FFFFFFF;  // far more strips than pixels
  const int32_t at = w.WriteBackground(desc, image);
  // Offsets in the cases are counted from here, because the image was written first and the
  // background does not start the buffer.
  const size_t base = static_cast<size_t>(at);

  CISBackground bg;
  ASSERT_TRUE(bg.LoadLegacyBackground(test::View(w.Bytes()), at, 20, 16, device.get()));
  ASSERT_EQ(bg.GetBandCount(), 1);
  // An impossible strip count drops the split only; the band keeps its geometry.
  EXPECT_EQ(bg.GetBand(0)->GetStripCount(), 0);  // not split
  EXPECT_EQ(bg.GetBand(0)->DesignPlacement(), (ComponentRect{6, 0, 9, 4}));

  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    bool loads;
  };
  const Case cases[] = {
      {"no bands", base + 8, 0, false},
      {"band count beyond the buffer", base + 8, 0x40000000, false},
      {"band directory past the end", base + 12, 1 << 30, false},
      {"image record past the end", base + 108, 1 << 30, false},
      {"name past the end", base + 128, 1 << 30, false},
      {"another legacy type", base + 4, 31, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = w.Bytes();
    test::PutI32(bad, c.at, c.value);
    // A fresh target for each case, so a band count of zero shows that nothing was kept from a
    // load that failed midway.
    CISBackground target;
    EXPECT_EQ(target.LoadLegacyBackground(test::View(bad), at, 20, 16, device.get()), c.loads);
    EXPECT_EQ(target.GetBandCount(), 0);
  }
  // A band entry of another type or role is skipped alone.
  Bytes skipped = w.Bytes();
  // Two hops: the field at +12 leads to the band directory, and the second number of its first
  // entry, after the type, is the band record's offset.
  const int32_t bandAt =
      test::GetI32(skipped, static_cast<size_t>(test::GetI32(skipped, base + 12) + 4));
  test::PutI32(skipped, static_cast<size_t>(bandAt) + legacy_band::kRoleAt, 9);
  CISBackground target;
  // Skipping the only band still counts as a successful load, unlike a record that declares no
  // bands, which is refused above.
  EXPECT_TRUE(target.LoadLegacyBackground(test::View(skipped), at, 20, 16, device.get()));
  EXPECT_EQ(target.GetBandCount(), 0);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Writes the layout seeds of the package fuzz target into the directory that
// KV_WRITE_LAYOUT_SEEDS names (skipped otherwise). The fuzz target tries
// offset 0 and the offset in the last four bytes.
TEST(LayoutSeeds, WrittenWhenAsked) {
  const char* dir = std::getenv("KV_WRITE_LAYOUT_SEEDS");
  if (!dir) GTEST_SKIP() << "set KV_WRITE_LAYOUT_SEEDS to a directory to write the seeds";
  KV_HEADLESS_DEVICE(device, 8, 8);
  // Takes the bytes by value so that the offset added at the end does not change the caller's
  // record.
  const auto write = [&](const char* name, Bytes bytes, int32_t second) {
    test::PutI32(bytes, bytes.size(), second);
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    // A fatal failure here leaves only this lambda; the test goes on to the next seed.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  CISResizableBackground bg;
  CISImage picture(device.get(), 4, 4);
  picture.Fill(1, 2, 3, 255);
  bg.SetImage(&picture);
  bg.FindBandByName(kBottomPadding, nullptr)->SplitIntoStrips(CISPartition::kSideBySide, 2, 1);
  auto panel = std::make_unique<CISContainer>();
  panel->AddChild(std::make_unique<CISPartition>());
  bg.AddChild(std::move(panel));
  const Bytes current = Saved(bg);
  write("layout_background.rec", current, 0);
  write("layout_partition_list.rec", Saved(*bg.GetBandList()), 0);

  LegacyRecordWriter w;
  // Written empty at first, since the background's offset is not known until its record exists;
  // the directory is filled in at the end.
  const int32_t root = w.WriteContainer({});
  const int32_t image = w.AppendSaved(picture, CISImage::FormatContext(2));
  LegacyBackgroundDesc desc = DescribeLegacyBackground(bg, 680, 520);
  desc.name = u"Background";
  const int32_t at = w.WriteBackground(desc, image);
  w.PutDirectory(root, {{legacy_background::kType, at}});
  // The legacy background does not start at offset 0, so its real offset goes into the last four
  // bytes.
  write("layout_legacy_background.rec", w.Bytes(), at);
}

}  // namespace
}  // namespace kv
