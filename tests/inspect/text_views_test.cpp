/*
 * Turns tooltip and text line records into the inspector's text tree and searches that text for
 * the expected parts. The records come either from the controls' own Save or from a buffer laid
 * out word by word, and both go through InspectPackage and then FormatTree. Shortened copies stop
 * at InspectPackage, whose list of problems must then not be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/CISTextLine.h"
#include "controls/CISTooltip.h"
#include "inspect/Inspector.h"
#include "model/CISMemoryFile.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

template <typename T>
std::vector<uint8_t> Saved(const T& object) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return object.Save(&f, at, nullptr, nullptr); });
}

TEST(InspectorText, TooltipWithItsTextLines) {
  CISTooltip tip;
  tip.SetName(u"tip");
  // The line break splits the text in two, which gives the child count of 2 below.
  tip.SetText(u"Full screen\r\nF11");
  const auto bytes = Saved(tip);
  const std::string tree = inspect::FormatTree(inspect::InspectPackage(bytes.data(), bytes.size()));
  EXPECT_TRUE(Has(tree, "tooltip")) << tree;
  EXPECT_TRUE(Has(tree, "text lines")) << tree;
  EXPECT_TRUE(Has(tree, "child count: 2"));
  EXPECT_TRUE(Has(tree, "text line"));
  EXPECT_TRUE(Has(tree, "text: \"F11\""));
  EXPECT_FALSE(Has(tree, "problem:")) << tree;

  // A text whose terminator is cut off is reported, not read past the end.
  CISTextLine line;
  line.SetText(u"cut");
  auto cut = Saved(line);
  // A UTF-16 unit is two bytes, so this drops the terminator and keeps all three letters.
  cut.resize(cut.size() - 2);
  const auto report = inspect::InspectPackage(cut.data(), cut.size());
  EXPECT_FALSE(report.problems.empty());
}

TEST(InspectorText, LegacyTooltipStyle) {
  test::LegacyBuffer b;
  const int32_t at = b.Reserve(212);
  b.I32(at + 4, 43);
  b.String(at, 44, u"Tahoma");
  b.I32(at + 52, 9);
  b.I32(at + 56, 1);
  // The value does not fit a positive int32_t. The cast stores the same bits, -31, and the tree
  // shows them as unsigned hex.
  b.I32(at + 80, static_cast<int32_t>(0xFFFFFFE1));
  b.I32(at + 112, 3);
  const std::string tree =
      inspect::FormatTree(inspect::InspectPackage(b.bytes.data(), b.bytes.size()));
  EXPECT_TRUE(Has(tree, "tooltip (legacy)")) << tree;
  EXPECT_TRUE(Has(tree, "font name: \"Tahoma\""));
  EXPECT_TRUE(Has(tree, "font size: 9"));
  EXPECT_TRUE(Has(tree, "bold: true"));
  EXPECT_TRUE(Has(tree, "background colour: \"0xFFFFFFE1\""));
  EXPECT_TRUE(Has(tree, "padding: 3"));

  // 100 bytes end before the padding word at offset 112, so the record is incomplete.
  std::vector<uint8_t> shortRecord(b.bytes.begin(), b.bytes.begin() + 100);
  const auto report = inspect::InspectPackage(shortRecord.data(), shortRecord.size());
  EXPECT_FALSE(report.problems.empty());
}

}  // namespace
}  // namespace kv
