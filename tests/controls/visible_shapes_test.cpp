// Lines, outlines, handles and fills of the visible-line utilities, checked
// pixel by pixel on the headless device against a picture the test paints
// from the expected rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/CISVisibleRectangle.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"
#include "support/PaintedPicture.h"

namespace kv {
namespace {

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF,
                   kGreen = 0xFF00FF00;

struct ShapeCanvas {
  GraphicsDevice& device;
  SpriteBatch sprites;
  explicit ShapeCanvas(GraphicsDevice& d) : device(d), sprites(d) {
    device.BeginScene();
    device.Clear(kClearTarget, kBlack, 1.0f, 0);
    sprites.Begin();
  }
  test::Frame Finish() {
    sprites.End();
    device.EndScene();
    return test::ReadFrame(device);
  }
};

using test::Paint;

void ExpectPicture(const test::Frame& frame, const std::vector<Paint>& paints) {
  test::ExpectPicture(frame, kBlack, paints);
}

// Red dash image, white gap image.
struct Rig {
  std::unique_ptr<GraphicsDevice> device;
  CISVisibleRectangle shapes;
  bool Make(int32_t w, int32_t h, std::string* reason) {
    device = GraphicsDevice::CreateHeadless(w, h, reason);
    if (!device) return false;
    return shapes.CreateImages(device.get(), 255, 0, 0, 255, 255, 255, 255, 255);
  }
};

#define KV_SHAPE_RIG(rig, w, h)                                    \
  Rig rig;                                                         \
  {                                                                \
    std::string reason;                                            \
    if (!rig.Make((w), (h), &reason) && !rig.device)               \
      KV_DEVICE_MISSING("no headless graphics device: " + reason); \
  }

struct LineCase {
  const char* what;
  int32_t x1, y1, x2, y2, thickness, style, dash, gap;
  bool drawn;
  std::vector<Paint> picture;
};

std::vector<Paint> Dashes(int32_t count, int32_t start, int32_t period, int32_t dash, int32_t gap,
                          int32_t top, int32_t thickness, bool withGaps) {
  std::vector<Paint> out;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = start + i * period;
    out.push_back({{at, top, at + dash, top + thickness}, kRed});
    if (withGaps) out.push_back({{at + dash, top, at + dash + gap, top + thickness}, kWhite});
  }
  return out;
}

TEST(VisibleLine, PiecesLandOnTheirPixels) {
  KV_SHAPE_RIG(rig, 128, 64);
  const std::vector<LineCase> cases = {
      {"vertical solid", 10, 5, 10, 45, 2, 0, 1, 1, true, {{{10, 5, 12, 45}, kRed}}},
      {"reversed ends give the same line",
       10,
       45,
       10,
       5,
       2,
       0,
       1,
       1,
       true,
       {{{10, 5, 12, 45}, kRed}}},
      {"horizontal solid, thickness below 1 counts as 1",
       3,
       7,
       40,
       7,
       0,
       0,
       1,
       1,
       true,
       {{{3, 7, 40, 8}, kRed}}},
      {"diagonal draws nothing", 1, 1, 30, 30, 2, 0, 1, 1, false, {}},
      {"dashed: 20 dashes of 3 every 5", 4, 20, 104, 20, 1, 1, 3, 2, true,
       Dashes(20, 4, 5, 3, 2, 20, 1, false)},
      {"dashed shorter than a period still draws one dash", 4, 20, 6, 20, 2, 1, 3, 2, true,
       Dashes(1, 4, 5, 3, 2, 20, 2, false)},
      {"two colours, one period past a short line's end", 10, 30, 13, 30, 2, 2, 2, 2, true,
       Dashes(1, 10, 4, 2, 2, 30, 2, true)},
      {"two colours along a vertical line",
       50,
       2,
       50,
       14,
       3,
       2,
       4,
       2,
       true,
       {{{50, 2, 53, 6}, kRed},
        {{50, 6, 53, 8}, kWhite},
        {{50, 8, 53, 12}, kRed},
        {{50, 12, 53, 14}, kWhite}}},
      {"style 3 is refused", 4, 20, 60, 20, 1, 3, 3, 2, false, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeCanvas canvas(*rig.device);
    EXPECT_EQ(rig.shapes.GetLine().DrawLine(&canvas.sprites, c.x1, c.y1, c.x2, c.y2, c.thickness,
                                            c.style, c.dash, c.gap),
              c.drawn);
    ExpectPicture(canvas.Finish(), c.picture);
  }
  EXPECT_FALSE(rig.shapes.GetLine().DrawLine(nullptr, 0, 0, 0, 10, 1, 0, 1, 1));
  CISVisibleLine blank;  // no images yet
  ShapeCanvas canvas(*rig.device);
  EXPECT_FALSE(blank.DrawLine(&canvas.sprites, 0, 0, 0, 10, 1, 0, 1, 1));
  canvas.Finish();
}

TEST(VisibleRectangle, OutlinesHandlesAndFills) {
  KV_SHAPE_RIG(rig, 64, 64);
  {
    SCOPED_TRACE("outline: top and left inside, right and bottom outside");
    ShapeCanvas canvas(*rig.device);
    EXPECT_TRUE(rig.shapes.DrawOutlineRect(&canvas.sprites, Rect{10, 10, 30, 20}, 2, 0, 2, 2));
    ExpectPicture(canvas.Finish(), {{{10, 10, 30, 12}, kRed},
                                    {{30, 10, 32, 20}, kRed},
                                    {{10, 20, 32, 22}, kRed},
                                    {{10, 10, 12, 20}, kRed}});
  }
  {
    SCOPED_TRACE("handles of size 5 around a reversed box");
    ShapeCanvas canvas(*rig.device);
    // (40, 30) with -20 x -16 is the box 20..40 x 14..30; mid (30, 22), half 2.
    EXPECT_TRUE(rig.shapes.DrawHandles(&canvas.sprites, 40, 30, -20, -16, 5));
    ExpectPicture(canvas.Finish(), {{{40, 20, 45, 24}, kRed},
                                    {{15, 20, 20, 24}, kRed},
                                    {{28, 9, 32, 14}, kRed},
                                    {{28, 30, 32, 35}, kRed},
                                    {{15, 9, 20, 14}, kRed},
                                    {{15, 30, 20, 35}, kRed},
                                    {{40, 9, 45, 14}, kRed},
                                    {{40, 30, 45, 35}, kRed}});
  }
  {
    SCOPED_TRACE("fill");
    ShapeCanvas canvas(*rig.device);
    EXPECT_TRUE(rig.shapes.FillRect(&canvas.sprites, Rect{5, 6, 25, 16}));
    ExpectPicture(canvas.Finish(), {{{5, 6, 25, 16}, kRed}});
  }
  {
    SCOPED_TRACE("recoloured: the first device stays, later fills take the new colour");
    GraphicsDevice* first = rig.shapes.GetDevice();
    EXPECT_FALSE(rig.shapes.CreateImages(nullptr, 0, 0, 255, 255, 0, 255, 0, 255));
    EXPECT_EQ(rig.shapes.GetDevice(), first);
    EXPECT_EQ(rig.shapes.GetLine().GetDevice(), first);
    ShapeCanvas canvas(*rig.device);
    EXPECT_TRUE(rig.shapes.Fill(&canvas.sprites, 0, 0, 8, 8));
    EXPECT_TRUE(rig.shapes.GetLine().DrawLine(&canvas.sprites, 10, 0, 20, 0, 1, 2, 5, 5));
    ExpectPicture(canvas.Finish(),
                  {{{0, 0, 8, 8}, kBlue}, {{10, 0, 15, 1}, kBlue}, {{15, 0, 20, 1}, kGreen}});
  }
  // Without a device nothing is made; a later device is still taken.
  CISVisibleRectangle late;
  EXPECT_FALSE(late.CreateImages(nullptr, 1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_FALSE(late.Fill(nullptr, 0, 0, 4, 4));
  EXPECT_TRUE(late.CreateImages(rig.device.get(), 0, 0, 255, 255, 255, 255, 255, 255));
  ShapeCanvas canvas(*rig.device);
  EXPECT_TRUE(late.Fill(&canvas.sprites, 60, 60, 10, 10));  // runs off the surface
  ExpectPicture(canvas.Finish(), {{{60, 60, 64, 64}, kBlue}});
}

}  // namespace
}  // namespace kv
