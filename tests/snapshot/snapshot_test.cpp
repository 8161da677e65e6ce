// Snapshots of the demo package: the compass point at each quarter pan in
// the middle of the view, the markers at two video times, the skin drawn
// around an empty view when the video is missing, clear failures for what
// is not a usable package, and the tool itself run without a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "app/CISkinnableMedia.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/ImageFile.h"
#include "support/Colours.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"
#include "tools/demo/DemoScene.h"
#include "tools/demo/DemoSkin.h"
#include "tools/pack/Manifest.h"
#include "tools/pack/PackageBuilder.h"
#include "tools/snapshot/Snapshot.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The stream closes when the function returns, so the whole file is on disk before a caller hands
// its path to Render. Binary mode keeps every byte as given.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies four bytes in the machine's own byte order, which also works at an unaligned position.
// Nothing is range-checked here: the caller must know that at + 4 lies within the bytes.
int32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// One short, small demo for the whole suite (encoding it is the slow part).
class SnapshotTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. A failure is only recorded in demoMade_ and demoError_;
  // SetUp then reports it in each test.
  static void SetUpTestSuite() {
    folder_ = new test::TempFolder();
    demo::DemoOptions options;
    options.width = 640;
    options.height = 320;
    options.fps = 10;
    // The tests lean on this length: 0.5, 1 and 2.5 s must lie inside the video, and 3.0 s must be
    // the end that is refused.
    options.seconds = 3.0;
    // The order matters: WriteDemo leaves the manifest that PackDemo reads. The chain stops at the
    // first failure, so demoError_ keeps the reason from the step that failed.
    demoMade_ = folder_->Ok() && demo::WriteDemo(folder_->File("demo"), options, &demoError_) &&
                PackDemo(folder_->File("demo"), &demoError_);
  }
  // Makes the demo's package from the manifest the demo tool wrote.
  static bool PackDemo(const std::string& demoFolder, std::string* error) {
    const pack::ManifestResult read = pack::ReadManifest(demoFolder + "/" + demo::kManifestFile);
    std::string why;
    auto device = GraphicsDevice::CreateHeadless(16, 16, &why);
    // A manifest error takes precedence over a missing device, and only the first one is passed
    // on.
    if (!read.errors.empty() || !device) {
      *error = read.errors.empty() ? why : read.errors.front();
      return false;
    }
    const pack::BuildResult built = pack::BuildPackage(read.manifest, device.get());
    if (!built.errors.empty()) {
      *error = built.errors.front();
      return false;
    }
    return WriteFileBytes(demoFolder + "/" + demo::kPackageFile, built.bytes);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can take the demo folder
    // and its package as present.
    ASSERT_TRUE(demoMade_) << demoError_;
    // Kept so that TearDown can tell whether the test left the process in another folder, which
    // would break relative paths in whatever runs next.
    cwd_ = fs::current_path();
  }
  void TearDown() override {
    EXPECT_EQ(fs::current_path(), cwd_) << "the working folder is put back";
  }

  // This is the demo's folder, not the package file. Render is given either form in these tests
  // and looks for the package inside a folder.
  static std::string Demo() { return folder_->File("demo"); }

  // Renders or skips when this machine has no headless device.
  bool Shoot(const std::string& package, const snapshot::Options& options,
             snapshot::Picture& picture, snapshot::Report& report) {
    // False comes back both for a missing device and for a real failure, so callers must look at
    // skip_ before treating false as an error. The rfind call with position 0 tests whether the
    // error starts with that text.
    const bool ok = snapshot::Render(package, options, picture, report);
    if (!ok && report.error.rfind("no headless graphics device", 0) == 0) skip_ = true;
    return ok;
  }

  // Shared by all tests of the suite, so a test that needs a damaged or lone package makes it in a
  // TempFolder of its own and leaves this one usable.
  static test::TempFolder* folder_;
  static bool demoMade_;
  static std::string demoError_;
  fs::path cwd_;
  // Starts false for every test, because the framework builds a new fixture object each time.
  bool skip_ = false;
};

test::TempFolder* SnapshotTest::folder_ = nullptr;
bool SnapshotTest::demoMade_ = false;
std::string SnapshotTest::demoError_;

// A macro rather than a function because ASSERT_TRUE returns from the function it stands in, which
// must be the test body. The skip is checked first, or a machine without a device would count as a
// failure.
#define SHOOT_OR_SKIP(package, options, picture, report)       \
  do {                                                         \
    const bool ok_ = Shoot(package, options, picture, report); \
    if (skip_) KV_DEVICE_MISSING(report.error);                \
    ASSERT_TRUE(ok_) << report.error;                          \
  } while (0)

TEST_F(SnapshotTest, EachQuarterHeadingShowsItsCompassPointInTheMiddle) {
  static constexpr const char* kNames[4] = {"N", "E", "S", "W"};
  struct Case {
    double pan;
    int point;  // index into the demo's compass colours
  };
  // The tool's pan is a heading, as on a compass: a quarter turn to the right
  // of north (90) shows east; a heading past a full turn wraps.
  const Case cases[] = {{0.0, 0}, {90.0, 1}, {180.0, 2}, {270.0, 3}, {450.0, 1}, {-90.0, 3}};
  // The last two cases test the wrapping: 450 is 360 + 90, so it shows point 1 (east), and -90 is
  // the same heading as 270, point 3 (west).
  for (const Case& c : cases) {
    snapshot::Options options;
    options.pan = c.pan;
    options.tilt = 0.0;
    options.fov = 60.0;
    snapshot::Picture picture;
    snapshot::Report report;
    SHOOT_OR_SKIP(Demo(), options, picture, report);
    EXPECT_FALSE(report.viewEmpty);
    // With the tilt at 0 the middle of the view looks straight along the heading, so one pixel is
    // enough to tell which compass point is shown.
    const int32_t cx = (report.viewLeft + report.viewRight) / 2;
    const int32_t cy = (report.viewTop + report.viewBottom) / 2;
    ASSERT_GT(report.viewRight - report.viewLeft, 16) << "the demo's skin has a view area";
    // The mask drops the alpha byte, leaving red, green and blue to compare with the demo's
    // colour.
    EXPECT_TRUE(test::ColoursNear(picture.Argb(cx, cy) & 0xFFFFFF, demo::kCompassColours[c.point]))
        << "pan " << c.pan << " should show " << kNames[c.point] << ", got " << std::hex
        << picture.Argb(cx, cy);
  }
}

TEST_F(SnapshotTest, TheMarkersMoveBetweenTwoVideoTimes) {
  // The columns of the view where a marker shows, looked at from above the
  // markers' circle so that every marker in front is in view.
  auto markerColumns = [&](double at, snapshot::Report& report) {
    snapshot::Options options;
    options.pan = 0.0;
    options.tilt = demo::kMarkerTilt;
    options.fov = 100.0;
    options.at = at;
    snapshot::Picture picture;
    std::vector<bool> lit;
    // An empty result means the render failed; a successful one has an entry for each column of
    // the view. The callers below rely on that difference.
    if (!Shoot(Demo(), options, picture, report)) return lit;
    for (int32_t x = report.viewLeft; x < report.viewRight; ++x) {
      // One matching pixel lights the column, and the inner loop stops there. The right and bottom
      // edges of the view are exclusive.
      bool any = false;
      for (int32_t y = report.viewTop; y < report.viewBottom && !any; ++y)
        any = test::ColoursNear(picture.Argb(x, y) & 0xFFFFFF, demo::kMarkerColour, 40);
      lit.push_back(any);
    }
    return lit;
  };
  snapshot::Report early, late;
  const std::vector<bool> a = markerColumns(0.5, early);
  // The lambda returns a vector, so SHOOT_OR_SKIP cannot be used inside it. The skip is handled
  // here instead, ahead of the assertion that would report the empty result as a failure.
  if (skip_) KV_DEVICE_MISSING(early.error);
  ASSERT_FALSE(a.empty()) << early.error;
  const std::vector<bool> b = markerColumns(2.5, late);
  ASSERT_FALSE(b.empty()) << late.error;
  // The columns are compared index by index below, which needs both views to be equally wide.
  ASSERT_EQ(a.size(), b.size());
  int32_t litA = 0, litB = 0, moved = 0;
  for (size_t x = 0; x < a.size(); ++x) {
    litA += a[x];
    litB += b[x];
    // Counts columns that changed either way, both those left and those newly covered. A marker on
    // columns 5 to 14 that moves to 15 to 24 gives 20; a shift of 3 gives only 6, too few for the
    // check below.
    moved += a[x] != b[x];
  }
  EXPECT_GT(litA, 0) << "a marker in view at 0.5 s";
  EXPECT_GT(litB, 0) << "a marker in view at 2.5 s";
  EXPECT_GT(moved, 8) << "the markers are where they were";

  // The same time twice gives the same picture.
  snapshot::Report again;
  EXPECT_EQ(markerColumns(2.5, again), b);
}

TEST_F(SnapshotTest, WithoutItsVideoTheSkinIsDrawnAroundAnEmptyView) {
  snapshot::Options options;
  snapshot::Picture full, empty;
  snapshot::Report fullReport, emptyReport;
  SHOOT_OR_SKIP(Demo(), options, full, fullReport);

  // The package alone in another folder: its video is not there.
  test::TempFolder other;
  ASSERT_TRUE(other.Ok());
  fs::copy_file(fs::path(Demo()) / demo::kPackageFile, other.File(demo::kPackageFile));
  // A missing video is not a failed render: Render still returns true, and the report carries
  // viewEmpty and a warning naming the video file.
  SHOOT_OR_SKIP(other.File(demo::kPackageFile), options, empty, emptyReport);
  EXPECT_TRUE(emptyReport.viewEmpty);
  ASSERT_FALSE(emptyReport.warnings.empty());
  EXPECT_NE(emptyReport.warnings[0].find(demo::kVideoFile), std::string::npos)
      << emptyReport.warnings[0];
  // The loops below run over the full picture's size and read both pictures at the same position,
  // so the sizes must agree first.
  ASSERT_EQ(empty.width, full.width);
  ASSERT_EQ(empty.height, full.height);

  // Outside the view area both pictures are the same skin (but for the
  // video's time, which only one of them knows); inside, only the one with
  // its video shows the panorama.
  int32_t outsideDiffer = 0, insideDiffer = 0, outside = 0, inside = 0;
  for (int32_t y = 0; y < full.height; ++y)
    for (int32_t x = 0; x < full.width; ++x) {
      // The rectangle is used as left, top, width and height, with the far edges exclusive. Its
      // pixels are left out of both counts.
      const bool time = x >= demo::kTimeRect[0] && x < demo::kTimeRect[0] + demo::kTimeRect[2] &&
                        y >= demo::kTimeRect[1] && y < demo::kTimeRect[1] + demo::kTimeRect[3];
      if (time) continue;
      // The view area of the full render serves for both pictures, so each pixel falls on the same
      // side in both.
      const bool in = x >= fullReport.viewLeft && x < fullReport.viewRight &&
                      y >= fullReport.viewTop && y < fullReport.viewBottom;
      const bool differ = !test::ColoursNear(full.Argb(x, y), empty.Argb(x, y), 8);
      (in ? inside : outside) += 1;
      (in ? insideDiffer : outsideDiffer) += differ;
    }
  EXPECT_EQ(outsideDiffer, 0) << "of " << outside << " pixels around the view";
  // More than half must differ, not all, since parts of the panorama may happen to be close to the
  // empty view's colour. A view without any pixels also fails, as 0 is not greater than 0.
  EXPECT_GT(insideDiffer, inside / 2);
}

TEST_F(SnapshotTest, WhatCannotBeDrawnIsNamed) {
  test::TempFolder bad;
  ASSERT_TRUE(bad.Ok());
  const std::vector<uint8_t> package = test::ReadFileBytes(fs::path(Demo()) / demo::kPackageFile);
  ASSERT_GT(package.size(), 200u);

  // This file exists and can be read but holds one repeated byte, so the error must be about its
  // content and not about a missing file.
  WriteAll(bad.File("noise.zip"), std::vector<uint8_t>(300, 0x5A));
  // A package whose skin (or tour) record has lost its header.
  std::vector<uint8_t> noSkin = package, noTour = package;
  // The record positions are read from the package itself, so the test needs no fixed offsets. The
  // two assertions keep the eight bytes cleared below inside the copies.
  const size_t skinAt = static_cast<size_t>(Word(package, CISkinnableMedia::kSkinOffsetAt));
  const size_t tourAt = static_cast<size_t>(Word(package, CISkinnableMedia::kTourOffsetAt));
  ASSERT_LT(skinAt + 8, package.size());
  ASSERT_LT(tourAt + 8, package.size());
  // Each copy loses just one record's header and stays otherwise intact, so the error has to name
  // the part that was damaged.
  std::memset(noSkin.data() + skinAt, 0, 8);
  std::memset(noTour.data() + tourAt, 0, 8);
  WriteAll(bad.File("noskin.zip"), noSkin);
  WriteAll(bad.File("notour.zip"), noTour);

  struct Case {
    std::string package;
    double at;
    std::string says;
  };
  const Case cases[] = {
      {bad.File("missing.zip"), 0.0, "not found: " + bad.File("missing.zip")},
      {bad.File(""), 0.0, "not found: " + bad.File("imedia.zip")},  // a folder without it
      {bad.File("noise.zip"), 0.0, "is not a Kestrava package"},
      {bad.File("noskin.zip"), 0.0, "its skin does not load"},
      {bad.File("notour.zip"), 0.0, "its tour does not load"},
      {Demo(), 3.0, "is not before the video's end"},
      {Demo(), 60.0, "is not before the video's end"},
  };
  for (const Case& c : cases) {
    snapshot::Options options;
    options.at = c.at;
    snapshot::Picture picture;
    snapshot::Report report;
    // This also holds without a device, since Render returns false then too. The skip has to come
    // before the message check, which would otherwise compare the wrong error.
    EXPECT_FALSE(snapshot::Render(c.package, options, picture, report)) << c.package;
    if (report.error.rfind("no headless graphics device", 0) == 0) KV_DEVICE_MISSING(report.error);
    EXPECT_NE(report.error.find(c.says), std::string::npos)
        << c.package << " at " << c.at << ": " << report.error;
    // A failed render hands back no pixels, not even a partly drawn picture.
    EXPECT_TRUE(picture.bgra.empty());
  }
}

TEST_F(SnapshotTest, ASizeTheSkinCannotTakeIsRaisedToItsRulesAndSaidSo) {
  snapshot::Options options;
  options.width = 17;
  options.height = 13;
  snapshot::Picture picture;
  snapshot::Report report;
  SHOOT_OR_SKIP(Demo(), options, picture, report);
  EXPECT_GT(picture.width, 17);
  EXPECT_GT(picture.height, 13);
  // Four bytes per pixel with no padding between rows. The cast comes first so that the whole
  // product is computed as size_t.
  EXPECT_EQ(picture.bgra.size(), static_cast<size_t>(picture.width) * picture.height * 4u);
  ASSERT_FALSE(report.warnings.empty());
  // The warning must name the size that was really drawn, so it is built from the picture and not
  // from the 17x13 asked for.
  EXPECT_NE(report.warnings[0].find("drawn at " + std::to_string(picture.width) + "x" +
                                    std::to_string(picture.height)),
            std::string::npos)
      << report.warnings[0];
}

TEST(SnapshotArguments, ParsedOrRefusedWithTheReason) {
  snapshot::Arguments args;
  std::string error;
  // The value -45.5 starts with a dash, yet it must be taken as the value of --pan and not as
  // another option.
  ASSERT_TRUE(
      snapshot::ParseArguments({"p", "o.png", "--size", "320x200", "--pan", "-45.5", "--tilt", "10",
                                "--fov", "90", "--at", "1.25", "--view-mode", "little-planet"},
                               args, &error))
      << error;
  EXPECT_EQ(args.package, "p");
  EXPECT_EQ(args.output, "o.png");
  EXPECT_EQ(args.options.width, 320);
  EXPECT_EQ(args.options.height, 200);
  // Exact comparison is fine here: -45.5, 10, 90 and 1.25 all have exact binary values.
  EXPECT_EQ(args.options.pan, -45.5);
  EXPECT_EQ(args.options.tilt, 10.0);
  EXPECT_EQ(args.options.fov, 90.0);
  EXPECT_EQ(args.options.at, 1.25);
  EXPECT_EQ(args.options.viewMode, ViewMode::LittlePlanet);

  // The same args object is used again on purpose of these checks: pan, size and view mode were
  // set by the parse above, so they pass only if each parse starts from the defaults.
  ASSERT_TRUE(snapshot::ParseArguments({"p", "o.png"}, args, &error));
  EXPECT_FALSE(args.options.pan.has_value()) << "unset: the scene's initial view";
  EXPECT_EQ(args.options.width, 0);
  EXPECT_EQ(args.options.viewMode, ViewMode::Normal);
  // Asking for help is valid without a package and an output file.
  ASSERT_TRUE(snapshot::ParseArguments({"--help"}, args, &error));
  EXPECT_TRUE(args.help);

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Some refusals are less obvious: "nan" is text that common number parsers accept, and "0x10"
  // reads as a width of 0 and a height of 10, not as a hexadecimal number.
  const Case cases[] = {
      {{"p"}, "wants a package and an output file"},
      {{"p", "o", "x"}, "wants a package and an output file"},
      {{"p", "o", "--pan"}, "--pan needs a value"},
      {{"p", "o", "--pan", "east"}, "--pan wants a number"},
      {{"p", "o", "--fov", "nan"}, "--fov wants a number"},
      {{"p", "o", "--at", "-1"}, "--at cannot be negative"},
      {{"p", "o", "--size", "640"}, "--size wants WxH"},
      {{"p", "o", "--size", "0x10"}, "--size wants WxH"},
      {{"p", "o", "--size", "99999x10"}, "--size wants WxH"},
      {{"p", "o", "--zoom", "2"}, "unknown option --zoom"},
      {{"p", "o", "--view-mode", "planet"}, "--view-mode wants normal, little-planet or fisheye"},
  };
  for (const Case& c : cases) {
    // Cleared so that a message left by the previous case cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(snapshot::ParseArguments(c.args, args, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The tool itself, with no display at all: a PNG of the skin's size.
TEST_F(SnapshotTest, TheToolWritesAPngWithoutADisplay) {
  snapshot::Picture picture;
  snapshot::Report report;
  // This render also supplies the expected size for the tool's PNG.
  SHOOT_OR_SKIP(Demo(), snapshot::Options{}, picture, report);  // skips without a device

  const std::string out = folder_->File("shot.png");
  // The variables are removed for the child process only. The quotes keep paths with spaces
  // together as single arguments.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY \"") +
                              KV_SNAPSHOT_TOOL + "\" \"" + Demo() + "\" \"" + out +
                              "\" --pan 90 --fov 70 --at 1 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code, and WEXITSTATUS means something only after
  // WIFEXITED has held.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), snapshot::kExitWritten);
  ImageInfo info;
  ASSERT_NE(ImageFile::LoadFromFile(out, {}, &info), nullptr);
  EXPECT_EQ(info.format, ImageFileFormat::Png);
  // The command gives no --size, so the tool must arrive at the same default size as the render
  // above; pan, fov and time do not affect it.
  EXPECT_EQ(info.width, picture.width);
  EXPECT_EQ(info.height, picture.height);

  // Without its video the tool still writes the picture, and says so.
  test::TempFolder other;
  fs::copy_file(fs::path(Demo()) / demo::kPackageFile, other.File(demo::kPackageFile));
  const std::string lone = std::string("\"") + KV_SNAPSHOT_TOOL + "\" \"" + other.File("") +
                           "\" \"" + other.File("lone.png") + "\" >/dev/null 2>&1";
  const int loneStatus = std::system(lone.c_str());
  ASSERT_TRUE(WIFEXITED(loneStatus));
  // The empty view has its own exit code, and the file is written all the same, so a caller must
  // not read this code as "no output".
  EXPECT_EQ(WEXITSTATUS(loneStatus), snapshot::kExitViewEmpty);
  EXPECT_TRUE(fs::exists(other.File("lone.png")));
}

}  // namespace
}  // namespace kv
