/*
 * Builds controls in memory, saves them or writes them as legacy records, and checks what the
 * inspector prints for the resulting bytes. Each test follows the same path: record bytes go to
 * InspectPackage, and its report is turned into text that is searched for expected fragments.
 * Problems count as much as fields, so sound records are checked for having none and damaged or
 * incomplete ones for having some.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/CISButton.h"
#include "controls/CISCompositeButton.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "controls/LegacySliderWriter.h"
#include "inspect/Inspector.h"
#include "inspect/SummaryViews.h"
#include "model/CISMemoryFile.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

// A plain, case-sensitive substring search; it does not tell which record of the tree the fragment
// came from.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InspectorComponents, ButtonWithItsIconsCommandsAndStates) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  // Declared before the button, so it is destroyed after it; the button is given only the raw
  // pointer.
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000, 0xFF00FF00});
  CISCompositeButton pad;
  pad.SetIconList(icons.get());
  pad.SetName(u"pad");
  auto command = std::make_unique<CISCommand>();
  command->SetName(u"ZOOM_IN");
  pad.AddCommand(std::move(command));
  // The command was moved into the button, so the local pointer is empty by now and the command
  // must be reached through its index.
  pad.GetCommandAt(0)->SetStateIcon(0, 1);
  pad.GetCommandAt(0)->GetNormalState()->SetTooltipText(u"Zoom");
  // The callback saves at the offset it is handed, and the bytes written come back as a vector
  // that serves both the tree and the summary.
  const auto bytes = test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return pad.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
  const std::string tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "composite button")) << tree;
  EXPECT_TRUE(Has(tree, "command count: 1"));
  EXPECT_TRUE(Has(tree, "name: \"ZOOM_IN\""));
  EXPECT_TRUE(Has(tree, "state count: 4"));  // three states without icons saved nothing
  EXPECT_TRUE(Has(tree, "tooltip text: \"Zoom\""));
  EXPECT_TRUE(Has(tree, "@200 icons"));
  EXPECT_FALSE(Has(tree, "problem:")) << tree;

  // The summary: the button, and below it the command word and its tooltip.
  const std::string summary =
      inspect::FormatSummary(inspect::InspectPackage(bytes.data(), bytes.size()));
  // The closing line break is part of the match, so it also proves that no tooltip follows on the
  // button's own line. Position and size are 0 because the test sets neither.
  EXPECT_TRUE(Has(summary, "composite button \"pad\" at 0, 0 size 0 x 0\n")) << summary;
  // The leading line break and two spaces pin the indentation that places the command one level
  // below the button.
  EXPECT_TRUE(Has(summary, "\n  command \"ZOOM_IN\" at 0, 0 size 0 x 0, tooltip \"Zoom\"\n"))
      << summary;
}

TEST(InspectorComponents, LegacyCommandShowsItsAction) {
  test::LegacyBuffer b;
  test::LegacyCommandDesc desc;
  desc.word = u"HOME";
  desc.hasAction = 1;
  // The stored type 0 with an address comes out as action kind 3, so the tree shows the converted
  // kind and not the stored number.
  desc.actionType = 0;
  desc.url = u"http://example.org/";
  desc.urlTarget = 1;
  desc.states = {{0, 5}};
  test::LegacyCommand(b, desc);
  const std::string tree =
      inspect::FormatTree(inspect::InspectPackage(b.bytes.data(), b.bytes.size()));
  EXPECT_TRUE(Has(tree, "command (legacy)")) << tree;
  EXPECT_TRUE(Has(tree, "command word: \"HOME\""));
  EXPECT_TRUE(Has(tree, "action kind: 3"));
  EXPECT_TRUE(Has(tree, "value: \"http://example.org/\""));
  EXPECT_TRUE(Has(tree, "name: \"URL_TARGET\""));
  EXPECT_TRUE(Has(tree, "icon id: 5"));

  // A broken string is reported, not read past the end.
  std::vector<uint8_t> bad = b.bytes;
  // Changes a copy, putting 1073741824 into the word at byte 60, far beyond the end of the buffer.
  test::PutI32(bad, 60, 1 << 30);
  const auto report = inspect::InspectPackage(bad.data(), bad.size());
  EXPECT_FALSE(report.problems.empty());
}

TEST(InspectorComponents, SlidersAndScrollbarsWithTheirParts) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000, 0xFF00FF00});
  CISSlider slider;
  slider.SetName(u"VIDEO_POSITION");
  slider.SetIconList(icons.get());
  slider.SetNormalIcon(1);
  slider.SetMaximum(250);
  slider.SetThumb(std::make_unique<CISButton>());
  // Takes the base class, so the same helper saves both the slider and the scrollbar below.
  const auto save = [](const CISComponent& c) {
    return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
      return c.Save(&f, at, CISImage::FormatContext(2), nullptr);
    });
  };
  auto bytes = save(slider);
  std::string tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "slider")) << tree;
  EXPECT_TRUE(Has(tree, "maximum: 250"));
  // Four icon ids are listed and only the normal one was set, to 1; the others show -1.
  EXPECT_TRUE(Has(tree, "track icon ids: \"1, -1, -1, -1\""));
  EXPECT_TRUE(Has(tree, "kind: 8"));  // the thumb
  EXPECT_FALSE(Has(tree, "problem:")) << tree;

  CISScrollbar bar;
  bar.SetIconList(icons.get());
  bar.SetPageStep(7);
  bar.SetDecrementArrow(std::make_unique<CISButton>());
  bytes = save(bar);
  tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "scrollbar")) << tree;
  EXPECT_TRUE(Has(tree, "page step: 7"));
  // A part that was not set is printed as none and does not vanish from the tree.
  EXPECT_TRUE(Has(tree, "thumb: \"none\""));
  EXPECT_TRUE(Has(tree, "kind: 8"));  // the decrement arrow

  // A legacy slider whose thumb is missing is shown with the problem.
  std::vector<uint8_t> legacy;
  LegacySliderDesc desc;
  desc.name = u"VIDEO_POSITION";
  // Appends to an empty vector, so the record starts at byte 0, where the inspector looks for the
  // root.
  AppendLegacySlider(legacy, desc);
  const auto report = inspect::InspectPackage(legacy.data(), legacy.size());
  tree = inspect::FormatTree(report);
  EXPECT_TRUE(Has(tree, "slider (legacy)")) << tree;
  EXPECT_TRUE(Has(tree, "name: \"VIDEO_POSITION\""));
  // Only the name was set above, so the width comes from the defaults of the descriptor and its
  // writer.
  EXPECT_TRUE(Has(tree, "width: 92"));
  // The problem does not cut the report short: the fields checked above are still printed.
  EXPECT_FALSE(report.problems.empty());
}

}  // namespace
}  // namespace kv
