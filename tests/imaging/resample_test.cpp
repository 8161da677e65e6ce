/*
 * Checks how pictures are copied and resampled, first through CISImage on a headless device, then
 * by calling ResamplePixels and ResampleTexture directly. Sources are painted so that a pixel's
 * value tells where it came from, and targets that may stay partly unwritten are filled with a
 * marker first. The expected values pin truncation, edge handling and refusals exactly, so a
 * change in rounding or in a bounds check shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/CISImage.h"
#include "imaging/ImageResampler.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/HeadlessDevice.h"
#include "support/ImagePixels.h"

namespace kv {
namespace {

using test::Paint;
using test::PixelOf;

// Neither helper below can produce this value: Coordinates sets the top byte to 0xFF and Grey
// repeats one byte four times. A pixel that still holds it was therefore not written.
constexpr uint32_t kMarker = 0x12345678;

// A grey level in all four bytes.
uint32_t Grey(uint32_t v) { return v * 0x01010101u; }

// Picture whose pixel (x, y) encodes its coordinates: 0xFF00yyxx.
std::unique_ptr<CISImage> Coordinates(GraphicsDevice* device, int w, int h) {
  auto image = std::make_unique<CISImage>(device, w, h);
  // Holds only for coordinates up to 255; a larger x would spill into the byte that carries y.
  Paint(*image, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); });
  return image;
}

// ---------------------------------------------------------------------------
// Public operations

TEST(ImageCopy, ExtractRectGivesThatPartOnTheSameDevice) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Coordinates(device.get(), 40, 40);
  auto part = image->ExtractRect(Rect{10, 10, 20, 30});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetWidth(), 10);
  EXPECT_EQ(part->GetHeight(), 20);
  EXPECT_EQ(part->GetDevice(), device.get());
  EXPECT_EQ(PixelOf(*part, 0, 0), 0xFF000A0Au);
  // The last pixel of the 10 x 20 part is source pixel (10 + 9, 10 + 19) = (19, 29), that is 0x13
  // and 0x1D.
  EXPECT_EQ(PixelOf(*part, 9, 19), 0xFF001D13u);

  auto region = image->ExtractRegion(30, 5, -10, 2);  // normalised to (20, 5)-(30, 7)
  ASSERT_TRUE(region);
  EXPECT_EQ(region->GetWidth(), 10);
  EXPECT_EQ(PixelOf(*region, 0, 0), 0xFF000514u);

  // Left equals right, so the rectangle has no width and no image is made at all.
  EXPECT_EQ(image->ExtractRect(Rect{5, 5, 5, 9}), nullptr);
  EXPECT_EQ(CISImage().ExtractRect(Rect{0, 0, 2, 2}), nullptr);
  // A rectangle outside the picture gives an image, empty.
  auto outside = image->ExtractRect(Rect{35, 35, 45, 45});
  // A non-null result only says that a target was made, not that pixels were copied into it.
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->GetWidth(), 10);  // the target was made, the copy refused
  auto resampled = image->ResampleRegion(2, 3, 4, 5);
  ASSERT_TRUE(resampled);
  EXPECT_EQ(resampled->GetWidth(), 4);
  // Pixel (3, 4) comes from (2 + 3, 3 + 4) = (5, 7): the arguments are a corner and a size, and at
  // equal size nothing is scaled.
  EXPECT_EQ(PixelOf(*resampled, 3, 4), 0xFF000705u);
}

TEST(ImageCopy, CopyIntoAnEmptyTargetMakesItTheRectangleSize) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Coordinates(device.get(), 16, 16);
  // Has a device but no size yet, which is what lets the copy below choose the size.
  CISImage target(device.get(), CISImage::kFilterNone);
  ASSERT_TRUE(
      image->CopyRectToOnDevice(&target, Rect{3, 4, 9, 8}, Rect{2, 2, 8, 6}, CISImage::kCopyPoint));
  // The target rectangle 3..9 by 4..8 supplies only its size, 6 x 4; its offset is dropped,
  // because the new picture is no larger than the rectangle itself.
  EXPECT_EQ(target.GetWidth(), 6);
  EXPECT_EQ(target.GetHeight(), 4);
  EXPECT_EQ(PixelOf(target, 0, 0), 0xFF000202u);  // filled from its corner
  EXPECT_EQ(PixelOf(target, 5, 3), 0xFF000507u);

  // The "from" direction never resizes; both rectangles must fit.
  CISImage small(device.get(), 4, 4);
  Paint(small, [](int, int) { return kMarker; });
  // The source rectangle fits, but the target one reaches 5 in a picture 4 wide.
  EXPECT_FALSE(small.CopyRectFromOnDevice(image.get(), Rect{0, 0, 4, 4}, Rect{1, 1, 5, 5}, 0));
  // Here the target fits and the source rectangle reaches 18 in a picture 16 wide.
  EXPECT_FALSE(small.CopyRectFromOnDevice(image.get(), Rect{14, 14, 18, 18}, Rect{0, 0, 4, 4}, 0));
  EXPECT_FALSE(small.CopyRectFromOnDevice(nullptr, Rect{0, 0, 4, 4}, Rect{0, 0, 4, 4}, 0));
  // A picture cannot be copied onto itself, even when the two rectangles do not overlap.
  EXPECT_FALSE(small.CopyRectFromOnDevice(&small, Rect{0, 0, 2, 2}, Rect{2, 2, 4, 4}, 0));
  EXPECT_EQ(PixelOf(small, 0, 0), kMarker);
  // With both rectangles inside, the target offset is honoured: (3, 3) receives source (9, 9),
  // while (1, 1) lies outside the rectangle and keeps the marker.
  ASSERT_TRUE(small.CopyRectFromOnDevice(image.get(), Rect{8, 8, 10, 10}, Rect{2, 2, 4, 4}, 0));
  EXPECT_EQ(PixelOf(small, 3, 3), 0xFF000909u);
  EXPECT_EQ(PixelOf(small, 1, 1), kMarker);
}

TEST(ImageCopy, ResampleRectToWritesFromTheTargetsCorner) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Coordinates(device.get(), 20, 20);
  CISImage target(device.get(), 20, 20);
  Paint(target, [](int, int) { return kMarker; });
  // The target's left and top are taken as 0 while right and bottom stay 15, so the written area
  // is 15 x 15 and matches the source in size. Had the offset of 5 been kept, (0, 0) would still
  // hold the marker and the picture would be shrunk to 10 x 10.
  ASSERT_TRUE(image->ResampleRectTo(&target, Rect{5, 5, 15, 15}, Rect{0, 0, 15, 15}, 0));
  EXPECT_EQ(PixelOf(target, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelOf(target, 14, 14), 0xFF000E0Eu);
  EXPECT_EQ(PixelOf(target, 15, 15), kMarker);
  // Column 15 is the first one past the right edge, which is exclusive.
  EXPECT_EQ(PixelOf(target, 15, 0), kMarker);
  // The source rectangle must fit; nothing is written otherwise.
  EXPECT_FALSE(image->ResampleRectTo(&target, Rect{0, 0, 4, 4}, Rect{18, 18, 22, 22}, 0));
  EXPECT_EQ(PixelOf(target, 15, 15), kMarker);
}

TEST(ImageCopy, ResampleToTheSameSizeLeavesThePixels) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Coordinates(device.get(), 6, 4);
  // Kept only to compare addresses later: a call that asks for the present size must succeed
  // without replacing the texture, whatever the mode.
  Texture* before = image->GetTexture();
  for (int32_t mode : {0, 1, 3, 7}) {
    EXPECT_TRUE(image->Resample(6, 4, mode));
    EXPECT_TRUE(image->ResizeOnDevice(6, 4, mode));
  }
  EXPECT_EQ(image->GetTexture(), before);
  EXPECT_EQ(PixelOf(*image, 5, 3), 0xFF000305u);
  // A zero side is refused, and so is a picture that has neither device nor pixels.
  EXPECT_FALSE(image->Resample(0, 4, 0));
  EXPECT_FALSE(CISImage().Resample(2, 2, 0));
}

TEST(ImageCopy, ResizeOnDeviceAndResampleChangeTheSize) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 2, 2);
  // The four source values are 10 and 110 in the top row, 30 and 130 in the bottom row.
  Paint(image, [](int x, int y) { return Grey(static_cast<uint32_t>(10 + 100 * x + 20 * y)); });
  ASSERT_TRUE(image.ResizeOnDevice(4, 4, CISImage::kCopyPoint));
  EXPECT_EQ(image.GetWidth(), 4);
  EXPECT_EQ(image.GetRowBytes(), 16);
  // Doubling by points turns each source pixel into a 2 x 2 block, so (1, 1) still belongs to
  // source (0, 0) and (2, 3) to source (1, 1).
  EXPECT_EQ(PixelOf(image, 1, 1), Grey(10));
  EXPECT_EQ(PixelOf(image, 2, 3), Grey(130));
  // Halving picks positions 0 and 2 on each axis, one from each block, so the round trip gives the
  // first values back.
  ASSERT_TRUE(image.Resample(2, 2, CISImage::kResampleNearest));
  EXPECT_EQ(PixelOf(image, 1, 0), Grey(110));
  EXPECT_EQ(PixelOf(image, 1, 1), Grey(130));
}

TEST(ImageCopy, AreaEnlargementLeavesTheOuterRimUnwritten) {
  // 2 x 2 -> 8 x 8: sample positions (x + 0.5) / 4 - 0.5 fall between the two
  // source pixels only for x = 2..5; the rim keeps what was there.
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage source(device.get(), 2, 2);
  Paint(source, [](int x, int y) { return Grey(static_cast<uint32_t>(x * 200 + y * 40)); });
  CISImage target(device.get(), 8, 8);
  // The resampler does not clear its target, so the marker is what makes the untouched rim
  // visible.
  Paint(target, [](int, int) { return kMarker; });
  ASSERT_TRUE(target.ResampleRectFrom(&source, Rect{0, 0, 2, 2}, Rect{0, 0, 8, 8},
                                      CISImage::kResampleArea));
  // Checks two columns and two rows on each side along their whole length, corners included.
  for (int i = 0; i < 8; ++i) {
    for (int rim : {0, 1, 6, 7}) {
      EXPECT_EQ(PixelOf(target, rim, i), kMarker) << rim << "," << i;
      EXPECT_EQ(PixelOf(target, i, rim), kMarker) << i << "," << rim;
    }
  }
  // x = 2: fx = 0.125, a = 32; y = 2 likewise: b = 32, w11 = 4, w10 = w01 = 28,
  // w00 = 196 -> (0*196 + 200*28 + 40*28 + 240*4) >> 8 = 30.
  EXPECT_EQ(PixelOf(target, 2, 2), Grey(30));
  // x = 5: fx = 0.875, a = 224; y = 2: b = 32 -> (0*28 + 200*196 + 40*4 + 240*28) >> 8 = 180.
  EXPECT_EQ(PixelOf(target, 5, 2), Grey(180));
}

// ---------------------------------------------------------------------------
// The resampler on memory

struct Plane {
  int w, h;
  std::vector<uint32_t> px;
  // Starts out filled with the marker unless told otherwise, so a result shows which pixels the
  // resampler skipped.
  Plane(int width, int height, uint32_t fill = kMarker)
      : w(width), h(height), px(static_cast<size_t>(width * height), fill) {}
  // Rows are stored without padding, top row first. Nothing checks the coordinates, so callers
  // must stay inside w and h.
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
};

// Resamples the given region of src into a fresh tw x th plane. The modes are bare numbers here: 0
// picks the nearest pixel, 1 blends neighbours, 3 averages by area.
Plane Resampled(Plane& src, const Rect& region, int tw, int th, int mode) {
  Plane dst(tw, th);
  // Strides are in bytes, hence four times the width for 32-bit pixels. The source stride is that
  // of the whole plane and not of the region.
  ResamplePixels(reinterpret_cast<const uint8_t*>(src.px.data()), src.w * 4, region,
                 reinterpret_cast<uint8_t*>(dst.px.data()), tw * 4, tw, th, mode);
  return dst;
}

TEST(Resampler, NearestPicksTruncatedPositions) {
  Plane src(5, 1);
  for (int x = 0; x < 5; ++x) src.at(x, 0) = Grey(static_cast<uint32_t>(x * 10));
  // Positions count from the region's left edge: target 0 and 1 map to 0 and 2, which are source
  // pixels 1 and 3.
  Plane down = Resampled(src, Rect{1, 0, 5, 1}, 2, 1, 0);  // region 10, 20, 30, 40; ratio 2
  EXPECT_EQ(down.at(0, 0), Grey(10));
  EXPECT_EQ(down.at(1, 0), Grey(30));
  // The positions are 0, 0.4, 0.8, 1.2 and 1.6. Since 0.8 gives pixel 0 and 1.6 gives pixel 1, the
  // fraction is cut off and not rounded.
  Plane up = Resampled(src, Rect{0, 0, 2, 1}, 5, 1, 0);  // ratio 0.4
  const uint32_t want[5] = {Grey(0), Grey(0), Grey(0), Grey(10), Grey(10)};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(up.at(x, 0), want[x]) << x;
}

TEST(Resampler, BilinearFollowsTheWeights) {
  Plane src(3, 2);
  const uint32_t v[2][3] = {{0, 100, 200}, {50, 150, 250}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.at(x, y) = Grey(v[y][x]);
  // 3 x 2 -> 2 x 1: x = 1 samples 1.5 between 100 and 200.
  Plane a = Resampled(src, Rect{0, 0, 3, 2}, 2, 1, 1);
  EXPECT_EQ(a.at(0, 0), Grey(0));
  // With a ratio of 2 to 1 downwards the only row samples y = 0, so the second source row has no
  // part in this value.
  EXPECT_EQ(a.at(1, 0), Grey(150));
  // 3 x 2 -> 4 x 3: (x, y) = (3, 2) has fx = 2.25 >= 2 -> 1 (w 0),
  // fy = 1.33 >= 1 -> 0 (w 0): the pixel (1, 0) = 100.
  Plane b = Resampled(src, Rect{0, 0, 3, 2}, 4, 3, 1);
  EXPECT_EQ(b.at(3, 2), Grey(100));
  // (1, 1): fx = 0.75, fy = 0.667: 0 + 75 + 33.3 + 0 = 108.3 -> 108.
  EXPECT_EQ(b.at(1, 1), Grey(108));
  // A region one pixel high or wide uses its one row or column.
  Plane c = Resampled(src, Rect{0, 1, 3, 2}, 5, 2, 1);
  // The region starts at source row 1, so both target rows repeat that row and 50 is its first
  // value.
  EXPECT_EQ(c.at(0, 1), Grey(50));
  EXPECT_EQ(c.at(2, 0), Grey(170));  // fx = 1.2: 150 + 100 * 0.2
}

TEST(Resampler, AreaShrinkAveragesCoveredPixels) {
  // 4 x 4 -> 2 x 2: each target is the mean of its 2 x 2 block.
  Plane src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.at(x, y) = Grey(static_cast<uint32_t>(10 * (x + 4 * y)));
  Plane a = Resampled(src, Rect{0, 0, 4, 4}, 2, 2, 3);
  EXPECT_EQ(a.at(0, 0), Grey(25));   // 0, 10, 40, 50
  EXPECT_EQ(a.at(1, 1), Grey(125));  // 100, 110, 140, 150
  // 3 -> 2 across: the middle pixel is split half and half.
  Plane row(3, 1);
  row.at(0, 0) = Grey(30);
  row.at(1, 0) = Grey(60);
  row.at(2, 0) = Grey(90);
  // Each target pixel covers 1.5 source pixels, so the sum is divided by 1.5 and not by the number
  // of pixels touched.
  Plane b = Resampled(row, Rect{0, 0, 3, 1}, 2, 1, 3);
  EXPECT_EQ(b.at(0, 0), Grey(40));  // (30 + 60 / 2) / 1.5
  EXPECT_EQ(b.at(1, 0), Grey(80));  // (60 / 2 + 90) / 1.5
  // Averages are truncated: (10 + 11) / 2 -> 10, (10 + 10 + 11) / 3 -> 10, (11 + 11 + 12) / 3
  // -> 11.
  Plane odd(3, 1);
  odd.at(0, 0) = Grey(10);
  odd.at(1, 0) = Grey(11);
  // The region ends before the third pixel, which still holds the marker and would spoil the
  // average if it were read.
  EXPECT_EQ(Resampled(odd, Rect{0, 0, 2, 1}, 1, 1, 3).at(0, 0), Grey(10));
  odd.at(1, 0) = Grey(10);
  odd.at(2, 0) = Grey(11);
  EXPECT_EQ(Resampled(odd, Rect{0, 0, 3, 1}, 1, 1, 3).at(0, 0), Grey(10));
  odd.at(0, 0) = odd.at(1, 0) = Grey(11);
  odd.at(2, 0) = Grey(12);
  EXPECT_EQ(Resampled(odd, Rect{0, 0, 3, 1}, 1, 1, 3).at(0, 0), Grey(11));
  // Mixed directions (shrink across, enlarge down) use the enlarging branch.
  Plane c = Resampled(row, Rect{0, 0, 3, 1}, 2, 4, 3);
  // Row 0 samples above the only source row, so it stays unwritten; the shrinking branch would
  // have put 40 here.
  EXPECT_EQ(c.at(0, 0), kMarker);
}

TEST(Resampler, UnknownModeCopiesOnlyTheSameSize) {
  Plane src(2, 2, Grey(7));
  // Mode 2 matches no resampling method: equal sizes are copied straight across, while a different
  // size leaves the target as it was.
  Plane same = Resampled(src, Rect{0, 0, 2, 2}, 2, 2, 2);
  EXPECT_EQ(same.at(1, 1), Grey(7));
  Plane other = Resampled(src, Rect{0, 0, 2, 2}, 3, 3, 2);
  EXPECT_EQ(other.at(1, 1), kMarker);
}

TEST(Resampler, TextureChecks) {
  auto a = Texture::Create(4, 4);
  auto b = Texture::Create(4, 4);
  auto swapped = Texture::Create(4, 4, TextureFormat::A8B8G8R8);
  Rect target{1, 1, 4, 4};
  EXPECT_TRUE(ResampleTexture(a.get(), Rect{0, 0, 4, 4}, b.get(), target, 0));
  // The rectangle is passed by reference and comes back with its corner moved to the origin, so
  // callers must not rely on the offset they passed in.
  EXPECT_EQ(target.left, 0);
  EXPECT_EQ(target.top, 0);
  Rect t2{0, 0, 4, 4};
  EXPECT_TRUE(ResampleTexture(swapped.get(), Rect{0, 0, 4, 4}, b.get(), t2, 0));
  // The formats are not treated alike: A8B8G8R8 is accepted as a source but refused as a target.
  EXPECT_FALSE(ResampleTexture(a.get(), Rect{0, 0, 4, 4}, swapped.get(), t2, 0));
  // Source and target must be different textures.
  EXPECT_FALSE(ResampleTexture(a.get(), Rect{0, 0, 4, 4}, a.get(), t2, 0));
  EXPECT_FALSE(ResampleTexture(nullptr, Rect{0, 0, 4, 4}, b.get(), t2, 0));
  EXPECT_FALSE(ResampleTexture(a.get(), Rect{0, 0, 5, 4}, b.get(), t2, 0));
  Rect tooBig{0, 0, 5, 4};
  EXPECT_FALSE(ResampleTexture(a.get(), Rect{0, 0, 4, 4}, b.get(), tooBig, 0));
  // A texture this thread holds locked cannot take part.
  LockedRect held;
  ASSERT_TRUE(b->Lock(held));
  EXPECT_FALSE(ResampleTexture(a.get(), Rect{0, 0, 4, 4}, b.get(), t2, 0));
  // Released before the last check, so that its refusal comes from the missing device and not from
  // the held lock.
  b->Unlock();
  EXPECT_FALSE(
      CopyTextureOnDevice(nullptr, a.get(), Rect{0, 0, 4, 4}, b.get(), Rect{0, 0, 4, 4}, 0));
}

}  // namespace
}  // namespace kv
