// Faults found by reading packages from an independent writer: the
// inspector must judge a record as its loader does (a legacy picture inside
// an icon, scene-list entries of other types, a root whose skin or tour is
// refused), print stored floats exactly and say in words what is wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CISkinnableMedia.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "imaging/CISIcon.h"
#include "imaging/CISImage.h"
#include "imaging/LegacyImageDecoder.h"
#include "inspect/Inspector.h"
#include "inspect/ReportText.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "model/CIDataSource.h"
#include "model/RecordFormat.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;

using test::AllProblems;
using test::Has;

// A current-layout record header at `at` (no name, no parameters).
void PutHeader(std::vector<uint8_t>& b, int32_t at, int32_t headerSize, int32_t type,
               int32_t total) {
  PutI32(b, at + rec::kMagicAt, static_cast<int32_t>(rec::kMagic));
  test::PutF32(b, at + rec::kVersionAt, rec::kVersion);
  PutI32(b, at + rec::kHeaderSizeAt, headerSize);
  PutI32(b, at + rec::kTypeAt, type);
  PutI32(b, at + rec::kIdAt, -1);
  PutI32(b, at + rec::kNameOffsetAt, at + headerSize);
  PutI32(b, at + rec::kTotalSizeAt, total);
}

// A 2 x 2 packed DIB of 32-bit pixels.
std::vector<uint8_t> SmallDib() {
  std::vector<uint8_t> dib(40 + 16, 0x80);
  const int32_t header[] = {40, 2, 2};
  std::memcpy(dib.data(), header, sizeof header);
  const uint16_t planesAndBits[] = {1, 32};
  std::memcpy(dib.data() + 12, planesAndBits, sizeof planesAndBits);
  std::memset(dib.data() + 16, 0, 24);  // no compression, sizes and palette left to the reader
  return dib;
}

// A legacy image record (40 bytes) at `at` whose data follow it.
void PutLegacyImage(std::vector<uint8_t>& b, int32_t at, int32_t encoding,
                    const std::vector<uint8_t>& data, int32_t width = 0, int32_t height = 0) {
  b.resize(static_cast<size_t>(at) + LegacyImageRecord::kFieldsEnd + data.size());
  PutI32(b, at + LegacyImageRecord::kTypeAt, LegacyImageRecord::kLegacyType);
  PutI32(b, at + LegacyImageRecord::kEncodingAt, encoding);
  PutI32(b, at + LegacyImageRecord::kDataOffsetAt, at + LegacyImageRecord::kFieldsEnd);
  PutI32(b, at + LegacyImageRecord::kDataSizeAt, static_cast<int32_t>(data.size()));
  PutI32(b, at + LegacyImageRecord::kWidthAt, width);
  PutI32(b, at + LegacyImageRecord::kHeightAt, height);
  std::memcpy(b.data() + at + LegacyImageRecord::kFieldsEnd, data.data(), data.size());
}

TEST(InspectorFaults, AnIconWhosePictureIsALegacyImageIsDescribedAsTheIconLoadsIt) {
  // A current icon record whose picture is a legacy image record.
  std::vector<uint8_t> bytes(CISIcon::kHeaderSize, 0);
  PutLegacyImage(bytes, CISIcon::kHeaderSize, kEncodingDib, SmallDib());
  const auto pictureSize = static_cast<int32_t>(bytes.size()) - CISIcon::kHeaderSize;
  PutHeader(bytes, 0, CISIcon::kHeaderSize, rec::kIcon, static_cast<int32_t>(bytes.size()));
  PutI32(bytes, CISIcon::kImageOffsetAt, CISIcon::kHeaderSize);
  PutI32(bytes, CISIcon::kImageSizeAt, pictureSize);
  PutI32(bytes, CISIcon::kIconIdAt, 7);

  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  const std::string tree = inspect::FormatTree(report);
  EXPECT_TRUE(report.problems.empty()) << AllProblems(report) << tree;
  EXPECT_TRUE(Has(tree, "icon id: 7")) << tree;
  EXPECT_TRUE(Has(tree, "decoded width: 2")) << tree;

  std::string reason;
  if (auto device = test::MakeHeadlessDevice(16, 16, &reason)) {
    CISIcon icon;
    EXPECT_TRUE(icon.Load(test::View(bytes), 0, device.get()));
    EXPECT_EQ(icon.GetWidth(), 2);
  }

  // A current record of another type in the picture's place is refused.
  std::vector<uint8_t> wrong(CISIcon::kHeaderSize + 56, 0);
  PutHeader(wrong, 0, CISIcon::kHeaderSize, rec::kIcon, static_cast<int32_t>(wrong.size()));
  PutHeader(wrong, CISIcon::kHeaderSize, 56, rec::kComponentList, 56);
  PutI32(wrong, CISIcon::kImageOffsetAt, CISIcon::kHeaderSize);
  PutI32(wrong, CISIcon::kImageSizeAt, 56);
  const inspect::Report refused = inspect::InspectPackage(wrong.data(), wrong.size());
  EXPECT_TRUE(Has(AllProblems(refused), "not an image (type 2); it would be refused"))
      << AllProblems(refused);
}

std::vector<uint8_t> TwoSceneTour() {
  CIVirtualTour tour;
  tour.SetName(u"Tour");
  for (const char16_t* name : {u"Hall", u"Roof"}) {
    auto* scene = new CIScene();
    scene->SetName(name);
    tour.AddScene(scene);
  }
  return test::SaveBytes(
      [&](CISFile& f, int32_t at) { return tour.Save(&f, at, nullptr, nullptr); });
}

TEST(InspectorFaults, SceneListEntriesOfAnotherTypeAreReportedAsSkipped) {
  auto bytes = TwoSceneTour();
  const int32_t list = GetI32(bytes, CIVirtualTour::kSceneListAt);
  const int32_t dir = GetI32(bytes, list + rec::kDirectoryOffsetAt);
  ASSERT_EQ(GetI32(bytes, list + rec::kChildCountAt), 2);
  ASSERT_EQ(GetI32(bytes, dir + 4), CIScene::kClassCode);
  PutI32(bytes, dir + 4, rec::kIcon);  // the second entry is marked as an icon

  CIVirtualTour loaded;
  ASSERT_TRUE(loaded.Load(test::View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetSceneCount(), 1);

  const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
  const std::string tree = inspect::FormatTree(report);
  EXPECT_TRUE(Has(tree, "name: \"Hall\"")) << tree;
  EXPECT_FALSE(Has(tree, "name: \"Roof\"")) << tree;
  EXPECT_TRUE(Has(tree, "entry of type 3 (skipped)")) << tree;
  ASSERT_EQ(report.problems.size(), 1u) << AllProblems(report);
  EXPECT_TRUE(
      Has(report.problems[0], "scene-list entry 1 has type 3, not 14 (a scene); the list skips it"))
      << report.problems[0];
}

// The loaders read a tour's scene list and a scene's data source and lens
// at their offsets whatever the size words beside them say; a size word of 0
// must not hide the child that the loader reads.
TEST(InspectorFaults, ChildrenWhoseUnreadSizeWordIsZeroAreShownAsTheyLoad) {
  CIVirtualTour tour;
  auto* scene = new CIScene();
  scene->SetName(u"Hall");
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"hall.mp4");
  scene->SetDataSource(&source);
  CLens lens;
  lens.SetLensName(u"Ring lens");
  scene->SetLens(&lens);
  tour.AddScene(scene);
  const auto saved =
      test::SaveBytes([&](CISFile& f, int32_t at) { return tour.Save(&f, at, nullptr, nullptr); });
  const int32_t list = GetI32(saved, CIVirtualTour::kSceneListAt);
  const int32_t dir = GetI32(saved, list + rec::kDirectoryOffsetAt);
  const int32_t sceneAt = GetI32(saved, dir + 2 * 4);  // the offsets array of one entry
  struct Case {
    const char* name;
    int32_t sizeAt;
  };
  const Case cases[] = {
      {"the tour's scene-list size", CIVirtualTour::kSceneListAt + 4},
      {"the scene's data-source size", sceneAt + CIScene::kDataSourceAt + 4},
      {"the scene's lens size", sceneAt + CIScene::kLensAt + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = saved;
    ASSERT_NE(GetI32(bytes, c.sizeAt), 0);
    PutI32(bytes, c.sizeAt, 0);

    CIVirtualTour loaded;
    ASSERT_TRUE(loaded.Load(test::View(bytes), 0, nullptr));
    ASSERT_EQ(loaded.GetSceneCount(), 1);
    EXPECT_EQ(std::u16string(loaded.GetSceneAt(0)->GetDataSource()->GetLocation()), u"hall.mp4");
    EXPECT_EQ(loaded.GetSceneAt(0)->GetLens()->GetLensName(), u"Ring lens");

    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    const std::string tree = inspect::FormatTree(report);
    EXPECT_TRUE(report.problems.empty()) << AllProblems(report);
    for (const char* shown :
         {"scene list", "name: \"Hall\"", "location: \"hall.mp4\"", "Ring lens"})
      EXPECT_TRUE(Has(tree, shown)) << shown << "\n" << tree;
  }
}

// The scene loads its frame image at the offset stored whatever the size
// word beside it says, as it does its data source and lens: a frame image
// whose size word is 0 is shown. A scene saved without one stores size 0
// and the place where it would have started, where no image record lies:
// nothing is shown and nothing is reported.
TEST(InspectorFaults, AFrameImageWhoseSizeWordIsZeroIsShownAsTheSceneLoadsIt) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  struct Case {
    const char* name;
    bool withImage;
    bool zeroSize;
  };
  const Case cases[] = {
      {"saved with a frame image", true, false},
      {"a frame image whose size word is 0", true, true},
      {"saved without a frame image", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIVirtualTour tour;
    auto* scene = new CIScene();
    scene->SetName(u"Hall");
    CISImage picture(device.get(), 8, 4);
    if (c.withImage) {
      ASSERT_TRUE(scene->SetFrameImage(&picture));
    }
    tour.AddScene(scene);
    tour.AddScene(new CIScene());  // a record after the scene's end
    auto bytes = test::SaveBytes(
        [&](CISFile& f, int32_t at) { return tour.Save(&f, at, nullptr, nullptr); });
    const int32_t list = GetI32(bytes, CIVirtualTour::kSceneListAt);
    const int32_t dir = GetI32(bytes, list + rec::kDirectoryOffsetAt);
    const int32_t sceneAt = GetI32(bytes, dir + 2 * 2 * 4);  // the first of two offsets
    const int32_t sizeAt = sceneAt + CIScene::kFrameImageAt + 4;
    EXPECT_EQ(GetI32(bytes, sizeAt) != 0, c.withImage);
    if (c.zeroSize) PutI32(bytes, sizeAt, 0);

    CIVirtualTour loaded;
    ASSERT_TRUE(loaded.Load(test::View(bytes), 0, device.get()));
    ASSERT_EQ(loaded.GetSceneCount(), 2);
    // The frame image the scene keeps (no video is open to give one).
    const CISImage* frame = loaded.GetSceneAt(0)->CIMediaElement::GetFrameImage();
    ASSERT_EQ(frame != nullptr, c.withImage);
    if (frame) {
      EXPECT_EQ(frame->GetWidth(), 8);
    }

    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    const std::string tree = inspect::FormatTree(report);
    EXPECT_TRUE(report.problems.empty()) << AllProblems(report);
    EXPECT_EQ(Has(tree, "frame image"), c.withImage) << tree;
    if (c.withImage) {
      EXPECT_TRUE(Has(tree, "width: 8")) << tree;
    }
  }
}

PackageDesc Desc() {
  PackageDesc desc;
  desc.name = u"Demo";
  desc.description = u"Inspector";
  desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular}};
  return desc;
}

TEST(InspectorFaults, APackageTheRootRefusesIsReportedWithTheReason) {
  using Root = CISkinnableMedia;
  const auto good =
      WritePackageWithLegacySkin(Desc(), [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  const int32_t tourAt = GetI32(good, Root::kTourOffsetAt);
  const int32_t nameAt = GetI32(good, rec::kNameOffsetAt);
  const struct {
    const char* what;
    int32_t field;
    int32_t value;
    const char* expected;
  } kCases[] = {
      {"skin past the end", Root::kSkinOffsetAt, static_cast<int32_t>(good.size()) + 64,
       "skin record is not a skin"},
      {"the tour named as the skin", Root::kSkinOffsetAt, tourAt, "skin record is not a skin"},
      {"text named as the skin", Root::kSkinOffsetAt, nameAt, "neither a skin nor a legacy skin"},
      {"the skin named as the tour", Root::kTourOffsetAt, GetI32(good, Root::kSkinOffsetAt),
       "the package's tour record is not a tour"},
      {"another tour class", Root::kTourClassCodeAt, 15, "the tour's class code is 15, not 16"},
      {"another tour kind", Root::kTourKindAt, 2, "the tour's type and kind are 1 and 2"},
  };
  std::string reason;
  const auto device = test::MakeHeadlessDevice(16, 16, &reason);
  if (device) {
    Root root;
    EXPECT_TRUE(root.Load(test::View(good), 0, device.get())) << "the unchanged package loads";
  }
  EXPECT_TRUE(inspect::InspectPackage(good.data(), good.size()).problems.empty());
  for (const auto& c : kCases) {
    auto bytes = good;
    PutI32(bytes, c.field, c.value);
    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    const std::string problems = AllProblems(report);
    EXPECT_TRUE(Has(problems, c.expected)) << c.what << "\n" << problems;
    EXPECT_TRUE(Has(problems, "the player refuses the package")) << c.what << "\n" << problems;
    if (device) {
      Root root;
      EXPECT_FALSE(root.Load(test::View(bytes), 0, device.get())) << c.what;
    }
  }
}

#ifdef KV_INSPECT_PROGRAM
// The program's exit code and standard error for a package file.
struct ProgramRun {
  int code = -1;
  std::string errors;
};

ProgramRun Inspect(const std::vector<uint8_t>& bytes, const std::string& option) {
  const std::string dir = ::testing::TempDir();
  const std::string package = dir + "inspect_exit." + std::to_string(getpid()) + ".pkg";
  const std::string errors = dir + "inspect_exit." + std::to_string(getpid()) + ".err";
  EXPECT_TRUE(WriteFileBytes(package, bytes));
  const std::string command = std::string("'") + KV_INSPECT_PROGRAM + "' '" + package + "' " +
                              option + " > /dev/null 2> '" + errors + "'";
  ProgramRun run;
  const int status = std::system(command.c_str());
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

TEST(InspectorFaults, TheProgramFailsWithTheReasonWhenThePlayerWouldRefuseThePackage) {
  const auto good =
      WritePackageWithLegacySkin(Desc(), [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  auto refused = good;
  PutI32(refused, CISkinnableMedia::kSkinOffsetAt, GetI32(good, rec::kNameOffsetAt));
  for (const char* option : {"", "--tree", "--json"}) {
    const ProgramRun ok = Inspect(good, option);
    EXPECT_EQ(ok.code, 0) << option << "\n" << ok.errors;
    const ProgramRun bad = Inspect(refused, option);
    EXPECT_EQ(bad.code, 1) << option;
    EXPECT_TRUE(Has(bad.errors, "the player refuses the package")) << option << "\n" << bad.errors;
  }
}
#endif

// Reads back every number of a JSON text after `"name": `.
template <class T>
T JsonNumber(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const size_t at = json.find(key);
  if (at == std::string::npos) return T{-1};
  T v{};
  const char* first = json.data() + at + key.size();
  std::from_chars(first, json.data() + json.size(), v);
  return v;
}

TEST(InspectorFaults, JsonNumbersReadBackBitForBit) {
  inspect::Report report;
  const float floats[] = {0.1f, 1.0f / 3.0f, 16777216.0f, 1e-45f, -2.9f, 3.4028235e38f};
  const double doubles[] = {0.1, 1.0 / 3.0, 123456789.0123456789, 5e-324};
  for (size_t i = 0; i < std::size(floats); ++i)
    report.root.Add("f" + std::to_string(i), floats[i]);
  for (size_t i = 0; i < std::size(doubles); ++i)
    report.root.Add("d" + std::to_string(i), doubles[i]);
  const std::string json = inspect::FormatJson(report);
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(JsonNumber<float>(json, "f" + std::to_string(i))),
              std::bit_cast<uint32_t>(floats[i]))
        << i << "\n"
        << json;
  for (size_t i = 0; i < std::size(doubles); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(JsonNumber<double>(json, "d" + std::to_string(i))),
              std::bit_cast<uint64_t>(doubles[i]))
        << i << "\n"
        << json;
  EXPECT_TRUE(Has(json, "\"f0\": 0.1,")) << "the shortest form, not 0.100000001\n" << json;

  // Stored percentages of a legacy command come out as stored.
  test::LegacyBuffer b;
  test::LegacyCommandDesc command;
  command.word = u"PLAY";
  command.x = 12.345678f;
  command.width = 0.1f;
  test::LegacyCommand(b, command);
  const inspect::Report legacy = inspect::InspectPackage(b.bytes.data(), b.bytes.size());
  const std::string legacyJson = inspect::FormatJson(legacy);
  EXPECT_EQ(JsonNumber<float>(legacyJson, "x %"), 12.345678f) << legacyJson;
  EXPECT_EQ(JsonNumber<float>(legacyJson, "width %"), 0.1f) << legacyJson;
}

// A current image record holding `file` (format code 2, PNG).
std::vector<uint8_t> ImageRecord(const std::vector<uint8_t>& file, int32_t width, int32_t height) {
  std::vector<uint8_t> b(CISImage::kHeaderSize + file.size(), 0);
  PutHeader(b, 0, CISImage::kHeaderSize, rec::kImage, static_cast<int32_t>(b.size()));
  PutI32(b, CISImage::kFormatAt, 2);
  PutI32(b, CISImage::kDataOffsetAt, CISImage::kHeaderSize);
  PutI32(b, CISImage::kDataSizeAt, static_cast<int32_t>(file.size()));
  PutI32(b, CISImage::kWidthAt, width);
  PutI32(b, CISImage::kHeightAt, height);
  PutI32(b, CISImage::kBitsAt, 32);
  std::memcpy(b.data() + CISImage::kHeaderSize, file.data(), file.size());
  return b;
}

// The start of a PNG file: signature and header chunk (the loaders read the
// size from it before anything else).
std::vector<uint8_t> PngStart(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) png.push_back(v);  // depth, colour type, ..., CRC
  return png;
}

TEST(InspectorFaults, PicturesLargerThanTheDecodersTakeExceedTheSizeLimit) {
  std::vector<uint8_t> dibHeader = SmallDib();
  PutI32(dibHeader, 4, 20000);  // 20000 x 2 declared; the pixels are never read
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"PNG wider than a texture side", ImageRecord(PngStart(20000, 10), 20000, 10)},
      {"PNG too large once rounded to powers of two",
       ImageRecord(PngStart(9000, 9000), 9000, 9000)},
      {"legacy zlib pixels",
       [] {
         std::vector<uint8_t> b;
         PutLegacyImage(b, 0, kEncodingZlib, {0x78, 0x9C, 0x03, 0x00}, 40000, 1);
         return b;
       }()},
      {"legacy packed DIB",
       [&] {
         std::vector<uint8_t> b;
         PutLegacyImage(b, 0, kEncodingDib, dibHeader);
         return b;
       }()},
  };
  for (const auto& c : kCases) {
    // The picture inside an icon, so that the legacy records are reached as
    // the loader reaches them.
    std::vector<uint8_t> bytes(CISIcon::kHeaderSize, 0);
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    if (GetI32(c.bytes, 0) == 0) {  // a legacy record: its data offset moves with it
      PutI32(bytes, CISIcon::kHeaderSize + LegacyImageRecord::kDataOffsetAt,
             CISIcon::kHeaderSize + LegacyImageRecord::kFieldsEnd);
    } else {
      PutI32(bytes, CISIcon::kHeaderSize + CISImage::kDataOffsetAt,
             CISIcon::kHeaderSize + CISImage::kHeaderSize);
      PutI32(bytes, CISIcon::kHeaderSize + rec::kNameOffsetAt,
             CISIcon::kHeaderSize + CISImage::kHeaderSize);
    }
    PutHeader(bytes, 0, CISIcon::kHeaderSize, rec::kIcon, static_cast<int32_t>(bytes.size()));
    PutI32(bytes, CISIcon::kImageOffsetAt, CISIcon::kHeaderSize);
    PutI32(bytes, CISIcon::kImageSizeAt, static_cast<int32_t>(c.bytes.size()));
    const std::string problems = AllProblems(inspect::InspectPackage(bytes.data(), bytes.size()));
    EXPECT_TRUE(Has(problems, "exceeds the size limit")) << c.what << "\n" << problems;
    EXPECT_FALSE(Has(problems, "damaged")) << c.what << "\n" << problems;
    EXPECT_FALSE(Has(problems, "not a picture file")) << c.what << "\n" << problems;
  }
}

TEST(InspectorFaults, EveryLegacyControlTheFactoryKnowsHasAView) {
  // Legacy types 2 (command), 4 (button), 6 (slider), 8 (scrollbar), 25
  // (band), 26 and 27 (backgrounds), 31 (container) and 42 to 44
  // (tooltips): each gets its own label, never "skipped".
  for (int32_t type : {2, 4, 6, 8, 25, 26, 27, 31, 42, 43, 44}) {
    std::vector<uint8_t> bytes(512, 0);
    PutI32(bytes, 4, type);
    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    EXPECT_TRUE(Has(report.root.label, "(legacy)")) << type << ": " << report.root.label;
    EXPECT_FALSE(Has(report.root.label, "skipped")) << type;
  }
  // A legacy scrollbar is dropped by its container, and the report says so.
  std::vector<uint8_t> scrollbar(64, 0);
  PutI32(scrollbar, 4, 8);
  EXPECT_TRUE(Has(AllProblems(inspect::InspectPackage(scrollbar.data(), scrollbar.size())),
                  "loads no scrollbar"));
}

}  // namespace
}  // namespace kv
