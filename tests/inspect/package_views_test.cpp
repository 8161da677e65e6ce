// The inspector over whole packages: the root, the tour, the skin tree
// (current and legacy), and a golden JSON dump that stays the same from
// build to build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "authoring/packagewriter/PackageWriter.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "components/CISCommand.h"
#include "controls/CISButton.h"
#include "inspect/Inspector.h"
#include "inspect/SummaryViews.h"
#include "skin/CISSkin.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

#ifndef KV_GOLDEN_DIR
// This fallback is a relative path, so it works when the test is started from the directory that
// contains tests.
#define KV_GOLDEN_DIR "tests/inspect/golden"
#endif

namespace kv {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

PackageDesc Desc() {
  PackageDesc desc;
  desc.name = u"Demo";
  desc.description = u"Inspector";
  desc.id = 3;
  desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular}};
  return desc;
}

TEST(InspectorPackage, ALegacySkinPackageShowsRootTourAndSkinTree) {
  // The callback receives the offset at which the skin will lie in the package, so that the skin
  // can be written for that place. Further down the same writer is called without an offset to
  // give a skin that stands alone.
  const auto bytes =
      WritePackageWithLegacySkin(Desc(), [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  const std::string tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "package root")) << tree;
  EXPECT_TRUE(Has(tree, "virtual tour"));
  EXPECT_TRUE(Has(tree, "name: \"Hall\""));
  EXPECT_TRUE(Has(tree, "skin (legacy)"));
  EXPECT_TRUE(Has(tree, "class name: \"SimpleKestravaSkin\""));
  EXPECT_TRUE(Has(tree, "design size: \"680 x 520\""));
  EXPECT_TRUE(Has(tree, "initial size: \"640 x 480\""));
  EXPECT_TRUE(Has(tree, "child count: 10"));
  EXPECT_TRUE(Has(tree, "\"VIDEO_POSITION\""));
  EXPECT_TRUE(Has(tree, "\"Play Panoramic Video\""));
  EXPECT_TRUE(Has(tree, "resizable background (legacy)"));
  EXPECT_FALSE(Has(tree, "problem:")) << tree;

  // The built-in skin alone.
  const auto skin = skinart::WriteSimpleSkin();
  // Here the skin record is the first thing in the bytes, so the inspector has to accept it as a
  // starting point without a package root around it.
  const std::string alone = inspect::FormatTree(inspect::InspectPackage(skin.data(), skin.size()));
  EXPECT_TRUE(Has(alone, "skin (legacy)")) << alone;
}

// A package whose skin holds no pictures (nothing compressed), so its dump
// does not depend on the image libraries.
std::vector<uint8_t> PlainPackage() {
  CISSkin skin(nullptr, CISSkin::kBackgroundResizable);
  skin.SetName(u"Plain");
  skin.InitialWidth = 640;
  skin.InitialHeight = 480;
  auto button = std::make_unique<CISButton>();
  button->SetName(u"Close");
  button->SetPlacement({640, 10, 20, 20});
  // AddChild takes a raw pointer, and release() gives up ownership, so from here on the button is
  // no longer deleted by this function.
  skin.AddChild(button.release());
  return WritePackage(Desc(), skin);
}

TEST(InspectorPackage, CurrentSkinPackageJsonMatchesTheGoldenFile) {
  const auto bytes = PlainPackage();
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  const std::string json = inspect::FormatJson(report);
  const std::string tree = inspect::FormatTree(report);
  // The line break after the word tells the current skin from the legacy one, which is shown as
  // "skin (legacy)". Problems are not ruled out here, because this package has one: the last
  // summary test expects it.
  EXPECT_TRUE(Has(tree, "skin\n")) << tree;
  EXPECT_TRUE(Has(tree, "background kind: \"resizable\""));
  EXPECT_TRUE(Has(tree, "initial size: \"640 x 480\""));
  EXPECT_TRUE(Has(tree, "name: \"Close\""));
  const std::string path = std::string(KV_GOLDEN_DIR) + "/package_plain.json";
  // Only the presence of the variable counts, so even KV_UPDATE_GOLDEN=0 rewrites the file.
  // GTEST_SKIP then returns, and neither comparison below runs.
  if (std::getenv("KV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << json;
    GTEST_SKIP() << "golden file written: " << path;
  }
  // Read and written in binary mode, so line ends are not translated and the comparison is byte
  // for byte.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with KV_UPDATE_GOLDEN=1 to write it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(json, golden.str());
  // A second walk over the same bytes must give the same text; output that depended on addresses
  // or on leftover state would differ.
  EXPECT_EQ(inspect::FormatJson(inspect::InspectPackage(bytes.data(), bytes.size())), json)
      << "two dumps of the same bytes";
}

// Compares `text` with the golden file `name` (KV_UPDATE_GOLDEN=1 writes it).
void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(KV_GOLDEN_DIR) + "/" + name;
  if (std::getenv("KV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    // The skip leaves only this helper, not the test that called it, so a caller's later
    // statements would still run. The ASSERT below behaves the same way.
    GTEST_SKIP() << "golden file written: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with KV_UPDATE_GOLDEN=1 to write it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

TEST(InspectorSummary, ShowsTheToursScenesAndTheSkinsControlsAtAGlance) {
  PackageDesc desc = Desc();
  // Desc() has one rectangular scene; the added circular one lets the summary show both kinds and
  // a count of 2.
  desc.scenes.push_back({u"Ring", u"ring.mp4", CIScene::kKindCircular});
  const auto bytes =
      WritePackageWithLegacySkin(desc, [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  const std::string summary =
      inspect::FormatSummary(inspect::InspectPackage(bytes.data(), bytes.size()));
  for (const char* line : {"package \"Demo\" (Inspector)\n", "tour \"Tour\": 2 scenes\n",
                           "  scene \"Hall\": rectangular, video \"hall.mp4\"\n",
                           "  scene \"Ring\": circular, video \"ring.mp4\"\n",
                           "skin (legacy) \"SimpleKestravaSkin\"", "\"VIDEO_POSITION\"",
                           "command \"PLAY_PANORAMIC_VIDEO\", tooltip \"Play\"\n", "no problems\n"})
    EXPECT_TRUE(Has(summary, line)) << line << "\n" << summary;
  // Controls sit one level below the skin, their commands one level below them.
  EXPECT_TRUE(Has(summary, "\n  button (legacy) \"")) << summary;
  // The leading line break pins the indent to exactly four spaces, against two for the button
  // above.
  EXPECT_TRUE(Has(summary, "\n    command \"")) << summary;
  ExpectGolden(summary, "package_legacy_summary.txt");
}

TEST(InspectorSummary, NamesTheWebAddressACommandOpensAndEndsWithTheProblems) {
  // A legacy button whose one command opens a web address.
  test::LegacyBuffer b;
  // The fixed part is reserved first, so that its fields can be filled at offsets from the button.
  // The directory comes last because it needs the position of the finished command.
  const int32_t button = b.Reserve(CISButton::kLegacyRecordEnd);
  b.I32(button + 4, CISButton::kLegacyType);
  b.F32(button + CISButton::kLegacyXAt, 50);
  b.F32(button + CISButton::kLegacyYAt, 25);
  b.I32(button + CISButton::kLegacyWidthAt, 32);
  b.I32(button + CISButton::kLegacyHeightAt, 16);
  b.String(button, CISButton::kLegacyNameAt, u"Home");
  test::LegacyCommandDesc command;
  command.word = u"HOME_PAGE";
  command.hasAction = 1;
  command.actionType = 0;  // a web address
  command.url = u"https://example.org/tour";
  command.states = {{0, 0}};
  const int32_t commandAt = test::LegacyCommand(b, command);
  b.Directory(button, {{CISCommand::kLegacyType, commandAt}});
  const std::string summary =
      inspect::FormatSummary(inspect::InspectPackage(b.bytes.data(), b.bytes.size()));
  // The position written as 50 and 25 is shown in percent, while the size carries no unit. The
  // button is the outermost record here, so it has no indent and its command has two spaces.
  EXPECT_TRUE(Has(summary, "button (legacy) \"Home\" at 50%, 25% size 32 x 16\n")) << summary;
  EXPECT_TRUE(Has(summary,
                  "  command \"HOME_PAGE\", opens "
                  "\"https://example.org/tour\"\n"))
      << summary;
  EXPECT_TRUE(Has(summary, "no problems")) << summary;

  // The current skin without a background picture: its problem closes the summary.
  const auto plain = PlainPackage();
  const std::string current =
      inspect::FormatSummary(inspect::InspectPackage(plain.data(), plain.size()));
  EXPECT_TRUE(Has(current, "skin \"Plain\": resizable background, initial size 640 x 480\n"))
      << current;
  // The button is expected deeper than in the legacy summary, where controls have an indent of two
  // spaces.
  EXPECT_TRUE(Has(current, "    button \"Close\" at 640, 10 size 20 x 20\n")) << current;
  // Pins the count to one, with the singular word, and requires the problem to begin with its
  // offset.
  EXPECT_TRUE(Has(current, "1 problem:\n  offset ")) << current;
}

}  // namespace
}  // namespace kv
