#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/ImageFile.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

using test::FromWords;
using test::Words;

// A smooth 16x8 picture with varied alpha (a gradient survives lossy coding well).
std::vector<uint32_t> Gradient() {
  std::vector<uint32_t> words;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      words.push_back(((255 - y * 20) << 24) | ((x * 16) << 16) | ((y * 30) << 8) | (128 + x * 4));
  return words;
}

ImageLoadOptions Exact() {
  ImageLoadOptions o;
  o.size = ImageSize::Exact;
  return o;
}

int MaxChannelDifference(uint32_t a, uint32_t b, bool withAlpha) {
  int worst = 0;
  for (int k = 0; k < (withAlpha ? 4 : 3); ++k)
    worst = std::max(worst, std::abs(static_cast<int>((a >> (8 * k)) & 0xFF) - static_cast<int>((b >> (8 * k)) & 0xFF)));
  return worst;
}

TEST(ImageFile, EverySaveFormatReadsBack) {
  struct Case {
    ImageFileFormat format;
    bool keepsAlpha;
    int tolerance;  // 0: bit for bit
  };
  const Case cases[] = {
      {ImageFileFormat::Bmp, true, 0}, {ImageFileFormat::Dib, true, 0}, {ImageFileFormat::Png, true, 0},
      {ImageFileFormat::Tga, true, 0}, {ImageFileFormat::Dds, true, 0}, {ImageFileFormat::Ppm, false, 0},
      {ImageFileFormat::Pfm, false, 0}, {ImageFileFormat::Hdr, false, 2}, {ImageFileFormat::Jpg, false, 24},
  };
  const std::vector<uint32_t> original = Gradient();
  auto tex = FromWords(16, 8, original);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ImageFile::SaveToMemory(*tex, c.format, bytes));
    ImageInfo info;
    std::string error;
    auto back = ImageFile::LoadFromMemory(bytes.data(), bytes.size(), Exact(), &info, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    if (c.format != ImageFileFormat::Dib && c.format != ImageFileFormat::Tga) {
      EXPECT_EQ(info.format, c.format);
    }
    const std::vector<uint32_t> got = Words(*back);
    ASSERT_EQ(got.size(), original.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (c.tolerance == 0 && c.keepsAlpha) {
        ASSERT_EQ(got[i], original[i]) << "texel " << i;
      } else {
        ASSERT_LE(MaxChannelDifference(got[i], original[i], c.keepsAlpha), c.tolerance) << "texel " << i;
        if (!c.keepsAlpha) {
          ASSERT_EQ(got[i] >> 24, 0xFFu);
        }
      }
    }
  }
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Unknown, bytes));
}

TEST(ImageFile, ColourKeyAndPowerOfTwoPlacement) {
  const uint32_t key = 0xFF000000;
  auto tex = FromWords(3, 2, {0xFF112233, key, 0x80445566, 0xFF000001, 0xFFFFFFFF, key});
  std::vector<uint8_t> png;
  ASSERT_TRUE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Png, png));
  ImageLoadOptions options;
  options.colourKey = key;
  ImageInfo info;
  auto loaded = ImageFile::LoadFromMemory(png.data(), png.size(), options, &info);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(info.width, 3);  // the picture's own size
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(loaded->Width(), 4);
  EXPECT_EQ(loaded->Height(), 2);
  EXPECT_EQ(Words(*loaded), (std::vector<uint32_t>{0xFF112233, 0, 0x80445566, 0,  //
                                                   0xFF000001, 0xFFFFFFFF, 0, 0}));
  options.colourKey = 0;  // keying off
  loaded = ImageFile::LoadFromMemory(png.data(), png.size(), options);
  EXPECT_EQ(Words(*loaded)[1], key);
}

TEST(ImageFile, FilteredLoadStretchesOverThePowerOfTwoTexture) {
  auto tex = FromWords(3, 3, std::vector<uint32_t>(9, 0xFF40C080));
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Bmp, bmp));
  ImageLoadOptions options;
  options.filter = Filter::Linear;
  auto loaded = ImageFile::LoadFromMemory(bmp.data(), bmp.size(), options);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Width(), 4);
  for (uint32_t w : Words(*loaded)) EXPECT_EQ(w, 0xFF40C080u);
}

TEST(ImageFile, FilesOnDiskRoundTrip) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv_gfx_image_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto tex = FromWords(16, 8, Gradient());
  const std::string path = (dir / "picture.png").string();
  ASSERT_TRUE(ImageFile::SaveToFile(*tex, path, ImageFileFormat::Png));
  auto back = ImageFile::LoadFromFile(path, Exact());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Words(*back), Gradient());
  std::string error;
  EXPECT_EQ(ImageFile::LoadFromFile((dir / "missing.png").string(), {}, nullptr, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ImageFile::SaveToFile(*tex, (dir / "no" / "such" / "dir.png").string(), ImageFileFormat::Png));
  std::filesystem::remove_all(dir);
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(ImageFile, DamagedOrAbsurdFilesAreRefused) {
  auto tex = FromWords(16, 8, Gradient());
  std::vector<uint8_t> png, jpg, bmp, dds, pfm, dib;
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Png, png);
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Jpg, jpg);
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Bmp, bmp);
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Dds, dds);
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Pfm, pfm);
  ImageFile::SaveToMemory(*tex, ImageFileFormat::Dib, dib);

  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  cases.emplace_back("noise", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  cases.emplace_back("png cut in the header", std::vector<uint8_t>(png.begin(), png.begin() + 30));
  cases.emplace_back("png cut in the data", std::vector<uint8_t>(png.begin(), png.end() - 20));
  cases.emplace_back("jpeg signature only", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 4));
  auto hugeBmp = bmp;
  PutLe32(hugeBmp, 18, 100000);
  PutLe32(hugeBmp, 22, 100000);
  cases.emplace_back("bmp 100000 x 100000", hugeBmp);
  auto hugeDds = dds;
  PutLe32(hugeDds, 12, 16000);
  PutLe32(hugeDds, 16, 16000);
  cases.emplace_back("dds larger than its data", hugeDds);
  auto wideDds = dds;
  PutLe32(wideDds, 16, 0x7FFFFFFF);
  cases.emplace_back("dds of absurd width", wideDds);
  cases.emplace_back("dds cut in the pixels", std::vector<uint8_t>(dds.begin(), dds.end() - 1));
  cases.emplace_back("pfm cut in the pixels", std::vector<uint8_t>(pfm.begin(), pfm.end() - 4));
  const std::string bigPfm = "PF\n100000 100000\n-1.0\n";
  cases.emplace_back("pfm of absurd size", std::vector<uint8_t>(bigPfm.begin(), bigPfm.end()));
  const std::string badPfm = "PF\nx 2\n-1.0\n";
  cases.emplace_back("pfm with a broken header", std::vector<uint8_t>(badPfm.begin(), badPfm.end()));
  cases.emplace_back("dib header only", std::vector<uint8_t>(dib.begin(), dib.begin() + 40));

  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_EQ(ImageFile::LoadFromMemory(bytes.data(), bytes.size(), {}, nullptr, &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_EQ(ImageFile::LoadFromMemory(nullptr, 10), nullptr);
  EXPECT_EQ(ImageFile::LoadFromMemory(png.data(), 0), nullptr);
}

TEST(ImageFile, NextPowerOfTwo) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
  for (auto [n, p] : cases) EXPECT_EQ(ImageFile::NextPowerOfTwo(n), p) << n;
}

}  // namespace
}  // namespace kv
