/*
 * Saves backgrounds in the current and the legacy layout and checks how InspectPackage and
 * FormatTree show their bands, strips, view area and children. The current one goes through the
 * real control classes and needs a headless device for its picture; the legacy one is put together
 * record by record with LegacyRecordWriter. The legacy bytes are then damaged to check that an
 * impossible band count is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/CISBackground.h"
#include "controls/CISResizableBackground.h"
#include "controls/LegacyRecordWriter.h"
#include "imaging/CISImage.h"
#include "inspect/Inspector.h"
#include "model/CISMemoryFile.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InspectorLayout, BackgroundWithBandsStripsViewAreaAndChildren) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISResizableBackground bg;
  CISImage picture(device.get(), 16, 16);
  picture.Fill(10, 20, 30, 255);
  bg.SetImage(&picture);
  bg.FindBandByName(kBottomPadding, nullptr)->SplitIntoStrips(CISPartition::kSideBySide, 2, 1);
  auto panel = std::make_unique<CISContainer>();
  panel->SetName(u"panel");
  bg.AddChild(std::move(panel));
  bg.ResizeTo(800, 600);
  const auto bytes = test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return bg.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
  const std::string tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "resizable background")) << tree;
  EXPECT_TRUE(Has(tree, "band count: 9")) << tree;
  // Read as left, top, width and height, this leaves 800 - 10 - 780 = 10 on the right and 600 - 56
  // - 424 = 120 below.
  EXPECT_TRUE(Has(tree, "view area: \"10, 56, 780, 424\"")) << tree;
  EXPECT_TRUE(Has(tree, "bands\n      type: 7"));
  EXPECT_TRUE(Has(tree, "partition strip"));
  EXPECT_TRUE(Has(tree, "tile mode: 1"));
  EXPECT_TRUE(Has(tree, "name: \"panel\""));
  EXPECT_FALSE(Has(tree, "problem:")) << tree;
}

TEST(InspectorLayout, LegacyBackgroundWithItsBands) {
  LegacyRecordWriter w;
  const int32_t root = w.WriteContainer({});  // the walk starts at offset 0
  LegacyBackgroundDesc desc;
  desc.name = u"Background";
  desc.bands = {DescribeLegacyBand(8, {10, 56, 11, 120}, 680, 520, 10, 120)};
  const int32_t image = w.Reserve(40);  // a legacy image record of nothing
  w.PutI32(image + 4, 3);
  const int32_t bg = w.WriteBackground(desc, image);
  // The root was written before the background existed, so its directory can be filled in only now
  // that the child's offset is known.
  w.PutDirectory(root, {{legacy_background::kType, bg}});
  std::vector<uint8_t> all = w.Bytes();
  const std::string tree = inspect::FormatTree(inspect::InspectPackage(all.data(), all.size()));
  EXPECT_TRUE(Has(tree, "container (legacy)")) << tree;
  EXPECT_TRUE(Has(tree, "resizable background (legacy)")) << tree;
  EXPECT_TRUE(Has(tree, "name: \"VIEW_AREA\""));
  EXPECT_TRUE(Has(tree, "name: \"Background\""));

  // A band count beyond the buffer is a problem, not a read.
  test::PutI32(all, static_cast<size_t>(bg) + 8, 1 << 28);
  // The count written above is 268435456, far more bands than these bytes could hold.
  EXPECT_FALSE(inspect::InspectPackage(all.data(), all.size()).problems.empty());
}

}  // namespace
}  // namespace kv
