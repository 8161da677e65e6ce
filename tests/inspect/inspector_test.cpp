/*
 * Builds small records in memory with the model's own writers, passes the bytes to InspectPackage
 * and checks the resulting Report through its problem list and its tree and JSON texts.
 * SamplePackage supplies the well-formed bytes for the tests that damage a record: they overwrite
 * single fields, found through the rec:: constants or by following stored offsets, and look for
 * the wording of the problem. The later tests save a tour and an icon list instead. No buffer is
 * shared, so a change made in one test or table row cannot reach another.
 */
#include <gtest/gtest.h>

#include <functional>

#include "inspect/Inspector.h"
#include "model/CIDataSource.h"
#include "model/CISParameterList.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;

// A list record (type 10) named "root" with a parameter list and two
// children: a file data source and a second, empty list.
std::vector<uint8_t> SamplePackage() {
  CISParameterList params;
  const int32_t speed = 7;
  params.Add(CISParameter::kKindInteger, &speed, 4, u"Speed", 1);
  // The size is in bytes and counts the terminator: 18 characters plus one, at two bytes each,
  // make 38.
  params.Add(CISParameter::kKindString, u"http://example.org", 38, u"URL", 2);
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"scene1.mp4");
  source.SetString2(u"extra");

  return test::SaveBytes([&](CISFile& f, int32_t offset) {
    OwnedString name;
    name.Set(u"root");
    RecordWriter w(&f, offset, 56, rec::kComponentList, rec::kComponentList, 5);
    w.Begin();
    w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, name);
    w.SaveNested(rec::kParamOffsetAt, rec::kParamSizeAt,
                 [&](int32_t at) { return params.Save(&f, at, nullptr, nullptr); });
    // Room for two entries, which must match the two children written below: the data source and
    // the inner list each receive this directory.
    ChildDirectory& dir = w.BeginDirectory(2);
    // Save is not given the writer, so the writer has to be moved past the child by hand. Save
    // returns an end position: from 200 to 260, for example, Advance gets 60.
    w.Advance(source.Save(&f, w.Position(), nullptr, &dir) - w.Position());
    {
      // The second child starts where the data source ended. It has neither name nor children, and
      // handing the parent's directory to Finish is what links it to the root.
      RecordWriter inner(&f, w.Position(), 56, rec::kComponentList, rec::kComponentList, -1);
      inner.Begin();
      w.Advance(inner.Finish(&dir) - w.Position());
    }
    return w.Finish(nullptr, rec::kChildBytesAt);
  });
}

TEST(Inspector, DescribesTreeWithParametersAndDataSources) {
  const auto bytes = SamplePackage();
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  const std::string text = inspect::FormatTree(report);
  for (const char* expected : {"name: \"root\"", "child count: 2", "name: \"Speed\"", "value: 7",
                               "value: \"http://example.org\"", "location: \"scene1.mp4\"",
                               "source kind: 1", "@0 component list"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  const std::string json = inspect::FormatJson(report);
  EXPECT_NE(json.find("\"location\": \"scene1.mp4\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"problems\": []"), std::string::npos);
}

TEST(Inspector, SelfReferencingListEndsWithAProblem) {
  auto bytes = SamplePackage();
  const int32_t dir = GetI32(bytes, rec::kDirectoryOffsetAt);
  // For n children the directory holds 2 * n int32 values and then the n child offsets. With two
  // children the offsets start 16 bytes in, at +16 and +20; the values before them stay as saved,
  // so the entries still count as children.
  PutI32(bytes, dir + 2 * 2 * 4 + 0, 0);  // both children point back at the root
  PutI32(bytes, dir + 2 * 2 * 4 + 4, 0);
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(report.problems.back().find("nested too deeply"), std::string::npos)
      << report.problems.back();
}

TEST(Inspector, EveryTruncationIsReportedWithAnOffset) {
  const auto bytes = SamplePackage();
  // Tries the lengths 1, 4, 7 and so on, all shorter than the whole package, so the cut falls at
  // varying places inside fields and records.
  for (size_t n = 1; n < bytes.size(); n += 3) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const inspect::Report report = inspect::InspectPackage(cut.data(), cut.size());
    ASSERT_FALSE(report.problems.empty()) << n;
    // A search by rfind from position 0 can match only at the very start, so a result of 0 means
    // the problem begins with its offset.
    EXPECT_EQ(report.problems.front().rfind("offset ", 0), 0u) << report.problems.front();
  }
}

TEST(Inspector, HeaderProblemsNameWhatIsWrong) {
  auto bytes = SamplePackage();
  test::PutF32(bytes, rec::kVersionAt, 2.5f);
  auto report = inspect::InspectPackage(bytes.data(), bytes.size());
  // Exactly one problem: an old version must not bring a trail of follow-up messages about the
  // rest of the record.
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("below 3.0"), std::string::npos);

  bytes = SamplePackage();
  PutI32(bytes, rec::kMagicAt, 0);
  report = inspect::InspectPackage(bytes.data(), bytes.size());
  EXPECT_NE(report.problems[0].find("not a Kestrava record"), std::string::npos);
}

// Where the sample's records lie.
struct SampleOffsets {
  int32_t parameter0 = 0;  // the first parameter record
  int32_t dataSource = 0;  // the first child
};

SampleOffsets Locate(const std::vector<uint8_t>& bytes) {
  SampleOffsets at;
  // Stored offsets count from the start of the buffer, not from the record that holds them, so
  // each can be used as an index directly. The sample list has two parameters, so its first child
  // offset lies 2 * 2 * 4 = 16 bytes into its directory.
  const int32_t list = GetI32(bytes, rec::kParamOffsetAt);
  const int32_t listDir = GetI32(bytes, list + rec::kDirectoryOffsetAt);
  const int32_t listCount = GetI32(bytes, list + rec::kChildCountAt);
  at.parameter0 = GetI32(bytes, listDir + 2 * listCount * 4);
  const int32_t dir = GetI32(bytes, rec::kDirectoryOffsetAt);
  // The factor in the middle is the root's child count, fixed at two by SamplePackage.
  at.dataSource = GetI32(bytes, dir + 2 * 2 * 4);
  return at;
}

TEST(Inspector, ProblemsSayInWordsWhatIsWrong) {
  const auto sample = SamplePackage();
  const SampleOffsets at = Locate(sample);
  const auto size = static_cast<int32_t>(sample.size());
  // Each row damages one field and names both a text that must appear and one that must not. The
  // second catches a wrong reason: an offset of size + 2 has to be called past the end and not
  // negative, while -6 has to be called the reverse.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* expected;
    const char* unwanted;
  } kCases[] = {
      {"old version", [](auto& b) { test::PutF32(b, rec::kVersionAt, 2.9f); },
       "format version 2.9 is below 3.0", "2.900000"},
      {"no record mark", [](auto& b) { PutI32(b, rec::kMagicAt, 0x12345678); },
       "not a Kestrava record (it starts with 0x12345678)", "magic"},
      {"negative name offset", [](auto& b) { PutI32(b, rec::kNameOffsetAt, -6); },
       "text \"name\" has a negative offset (-6)", "past the end"},
      {"name past the end", [&](auto& b) { PutI32(b, rec::kNameOffsetAt, size + 2); },
       "text \"name\" reaches past the end of the package", "negative"},
      {"data source text",
       [&](auto& b) { PutI32(b, at.dataSource + CIDataSource::kString2At + 4, -2); },
       "text \"data source string 2\" has a negative offset", "string 2 string"},
      {"parameter without a value",
       [&](auto& b) { PutI32(b, at.parameter0 + CISParameter::kDataSizeAt, 0); },
       "parameter 0 is refused: it has no value (value size 0)", "parameter record refused"},
      {"parameter value before the record",
       [&](auto& b) { PutI32(b, at.parameter0 + CISParameter::kDataOffsetAt, -40); },
       "parameter 0 is refused: its value (4 bytes at offset -40) has a negative offset",
       "past the end"},
      {"parameter value offset below its header size",
       [&](auto& b) { PutI32(b, at.parameter0 + CISParameter::kDataOffsetAt, 8); },
       "parameter 0 is refused: its value offset 8 is below its header size (68)",
       "parameter record refused"},
      {"parameter of another type",
       [&](auto& b) { PutI32(b, at.parameter0 + rec::kTypeAt, rec::kIcon); },
       "parameter 0 is refused: it is an icon record (type 3), not a parameter (type 5)",
       "refused\n"},
  };
  for (const auto& c : kCases) {
    auto bytes = sample;
    c.change(bytes);
    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    std::string all;
    // The line break after each problem matters to the row whose unwanted text is "refused"
    // followed by a newline: it matches a message that stops there without giving a reason.
    for (const auto& p : report.problems) all += p + "\n";
    EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << "\n" << all;
    EXPECT_EQ(all.find(c.unwanted), std::string::npos) << c.what << "\n" << all;
  }
}

}  // namespace
}  // namespace kv

#include "media/CIVirtualTour.h"
#include "media/CLens.h"

namespace kv {
namespace {

TEST(Inspector, ShowsToursScenesLensesAndSources) {
  CIVirtualTour tour;
  tour.SetName(u"Museum");
  auto* scene = new CIScene();
  scene->SetName(u"Atrium");
  scene->SetMediaKind(CIScene::kKindCircular);
  scene->SetOuterRadius(480);
  scene->SetInitialFov(75.0);
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"atrium.mp4");
  scene->SetDataSource(&source);
  CLens lens;
  lens.SetLensName(u"Ring lens");
  scene->SetLens(&lens);
  tour.AddScene(scene);
  // The data source and lens are locals that are still alive here, so the save can read them
  // through the scene.
  const auto bytes =
      test::SaveBytes([&](CISFile& f, int32_t at) { return tour.Save(&f, at, nullptr, nullptr); });

  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  const std::string text = inspect::FormatTree(report);
  EXPECT_TRUE(report.problems.empty()) << text;
  for (const char* expected :
       {"virtual tour", "name: \"Museum\"", "scene list", "child count: 1", "scene",
        "name: \"Atrium\"", "picture: \"circular\"", "outer radius: 480", "initial fov: 75",
        "location: \"atrium.mp4\"", "lens", "Ring lens"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

}  // namespace
}  // namespace kv

#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"

namespace kv {
namespace {

TEST(Inspector, ListEntriesOfChildrenThatSavedNothingAreSkipped) {
  CISIconList icons;
  icons.AddIcon(new CISIcon());  // no picture: saves nothing, its entry stays zero
  const auto bytes =
      test::SaveBytes([&](CISFile& f, int32_t at) { return icons.Save(&f, at, nullptr, nullptr); });
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  // An entry with offset 0 that was followed would lead back to the list itself, as in the
  // self-reference test, and end in a nesting problem. An empty problem list shows that it was
  // passed over.
  EXPECT_TRUE(report.problems.empty()) << inspect::FormatTree(report);
  EXPECT_NE(inspect::FormatTree(report).find("icon list"), std::string::npos);
}

}  // namespace
}  // namespace kv
