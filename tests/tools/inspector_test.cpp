#include <gtest/gtest.h>

#include "model/CIDataSource.h"
#include "model/CISParameterList.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"
#include "tools/Inspector.h"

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
  params.Add(CISParameter::kKindString, u"http://example.org", 38, u"URL", 2);
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"scene1.mp4");

  return test::SaveBytes([&](CISFile& f, int32_t offset) {
    OwnedString name;
    name.Set(u"root");
    RecordWriter w(&f, offset, 56, rec::kComponentList, rec::kComponentList, 5);
    w.Begin();
    w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, name);
    w.SaveNested(rec::kParamOffsetAt, rec::kParamSizeAt,
                 [&](int32_t at) { return params.Save(&f, at, nullptr, nullptr); });
    ChildDirectory& dir = w.BeginDirectory(2);
    w.Advance(source.Save(&f, w.Position(), nullptr, &dir) - w.Position());
    {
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
  PutI32(bytes, dir + 2 * 2 * 4 + 0, 0);  // both children point back at the root
  PutI32(bytes, dir + 2 * 2 * 4 + 4, 0);
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(report.problems.back().find("nested too deeply"), std::string::npos) << report.problems.back();
}

TEST(Inspector, EveryTruncationIsReportedWithAnOffset) {
  const auto bytes = SamplePackage();
  for (size_t n = 1; n < bytes.size(); n += 3) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const inspect::Report report = inspect::InspectPackage(cut.data(), cut.size());
    ASSERT_FALSE(report.problems.empty()) << n;
    EXPECT_EQ(report.problems.front().rfind("offset ", 0), 0u) << report.problems.front();
  }
}

TEST(Inspector, HeaderProblemsNameWhatIsWrong) {
  auto bytes = SamplePackage();
  test::PutF32(bytes, rec::kVersionAt, 2.5f);
  auto report = inspect::InspectPackage(bytes.data(), bytes.size());
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("below 3.0"), std::string::npos);

  bytes = SamplePackage();
  PutI32(bytes, rec::kMagicAt, 0);
  report = inspect::InspectPackage(bytes.data(), bytes.size());
  EXPECT_NE(report.problems[0].find("no record magic"), std::string::npos);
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
  const auto bytes = test::SaveBytes([&](CISFile& f, int32_t at) { return tour.Save(&f, at, nullptr, nullptr); });

  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  const std::string text = inspect::FormatTree(report);
  EXPECT_TRUE(report.problems.empty()) << text;
  for (const char* expected : {"virtual tour", "name: \"Museum\"", "scene list", "child count: 1",
                               "scene", "name: \"Atrium\"", "picture: \"circular\"", "outer radius: 480",
                               "initial fov: 75", "location: \"atrium.mp4\"", "lens", "Ring lens"}) {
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
  const auto bytes = test::SaveBytes([&](CISFile& f, int32_t at) { return icons.Save(&f, at, nullptr, nullptr); });
  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  EXPECT_TRUE(report.problems.empty()) << inspect::FormatTree(report);
  EXPECT_NE(inspect::FormatTree(report).find("icon list"), std::string::npos);
}

}  // namespace
}  // namespace kv
