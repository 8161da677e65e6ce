// The pictures of the view saved by the player: named after the first free
// number, never over a file, the pixels as given.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ViewPictures.h"
#include "platform/imagefile/ImageFile.h"
#include "support/TestClips.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

ViewPicture Gradient(int32_t width, int32_t height) {
  ViewPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 4u)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &p.bgra[static_cast<size_t>(y * width + x) * 4u];
      pixel[0] = static_cast<uint8_t>(x * 7);
      pixel[1] = static_cast<uint8_t>(y * 5);
      pixel[2] = static_cast<uint8_t>(x + y);
      pixel[3] = 0xFF;
    }
  return p;
}

// The line names the view and time as the snapshot tool takes them: angles
// rounded, never in exponent form, the frame's own time to the millisecond.
TEST(ViewPictures, TheReportRoundsTheAnglesAndNamesTheFramesTime) {
  const struct {
    double pan, tilt, fov;
    int64_t ms;
    ViewMode mode;
    const char* said;
  } cases[] = {
      {90, 7.08975e-07, 70, 18933, ViewMode::Normal, "(pan 90, tilt 0, fov 70, at 18.933 s)"},
      {359.996, -0.001, 45.5, 0, ViewMode::Normal, "(pan 360, tilt 0, fov 45.5, at 0.000 s)"},
      {12.345678, -30.25, 100, 1001, ViewMode::Normal,
       "(pan 12.35, tilt -30.25, fov 100, at 1.001 s)"},
      {30, 0, 200, 500, ViewMode::LittlePlanet,
       "(pan 30, tilt 0, fov 200, at 0.500 s, view-mode little-planet)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ViewPictureReport("/v/kestrava-0001.png", c.pan, c.tilt, c.fov, c.ms, c.mode),
              std::string("the view saved as /v/kestrava-0001.png ") + c.said);
}

TEST(ViewPictures, NamesCountFromOneWithFourDigitsAtLeast) {
  EXPECT_EQ(ViewPictureName(1), "kestrava-0001.png");
  EXPECT_EQ(ViewPictureName(42), "kestrava-0042.png");
  EXPECT_EQ(ViewPictureName(12345), "kestrava-12345.png");
}

TEST(ViewPictures, EachPictureTakesTheFirstFreeNameAndNoFileIsReplaced) {
  const struct {
    const char* name;
    std::vector<std::string> there;  // files (a trailing slash: a folder) before
    std::string written;
  } cases[] = {
      {"empty folder", {}, "kestrava-0001.png"},
      {"two taken", {"kestrava-0001.png", "kestrava-0002.png"}, "kestrava-0003.png"},
      {"a gap", {"kestrava-0002.png"}, "kestrava-0001.png"},
      {"a folder of that name", {"kestrava-0001.png/"}, "kestrava-0002.png"},
      {"other names", {"kestrava-1.png", "Kestrava-0001.png"}, "kestrava-0001.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    for (const std::string& f : c.there) {
      if (f.back() == '/')
        fs::create_directory(folder.File(f.substr(0, f.size() - 1)));
      else
        std::ofstream(folder.File(f)) << "kept";
    }
    std::string path, error;
    ASSERT_TRUE(WriteViewPicture(folder.File(""), Gradient(3, 2), &path, &error)) << error;
    EXPECT_EQ(fs::path(path), fs::path(folder.File(c.written)));
    for (const std::string& f : c.there) {
      if (f.back() == '/') continue;
      std::ifstream in(folder.File(f));
      std::string text;
      in >> text;
      EXPECT_EQ(text, "kept") << f;
    }
  }
}

TEST(ViewPictures, TheFileHoldsThePixelsAsGiven) {
  test::TempFolder folder;
  const ViewPicture picture = Gradient(37, 21);
  std::string path, error;
  ASSERT_TRUE(WriteViewPicture(folder.File(""), picture, &path, &error)) << error;
  ImageLoadOptions exact;
  exact.size = ImageSize::Exact;
  ImageInfo info;
  const auto texture = ImageFile::LoadFromFile(path, exact, &info);
  ASSERT_TRUE(texture);
  EXPECT_EQ(info.format, ImageFileFormat::Png);
  ASSERT_EQ(info.width, 37);
  ASSERT_EQ(info.height, 21);
  LockedRect locked;
  ASSERT_TRUE(texture->Lock(locked, kLockReadOnly));
  for (int32_t y = 0; y < 21; ++y)
    EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(locked.bits) + y * locked.pitch,
                             picture.bgra.data() + y * 37 * 4, 37 * 4))
        << "row " << y;
  texture->Unlock();
}

TEST(ViewPictures, AFolderThatCannotTakeItOrABadPictureIsSaidAndLeavesNothing) {
  test::TempFolder folder;
  std::string path = "unchanged", error;
  EXPECT_FALSE(WriteViewPicture(folder.File("missing"), Gradient(2, 2), &path, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(path, "unchanged");
  ViewPicture cut = Gradient(4, 4);
  cut.bgra.resize(cut.bgra.size() - 4);
  EXPECT_FALSE(WriteViewPicture(folder.File(""), cut, &path, &error));
  EXPECT_FALSE(WriteViewPicture(folder.File(""), ViewPicture{}, &path, &error));
  EXPECT_TRUE(fs::is_empty(folder.File("")));
}

}  // namespace
}  // namespace kv
