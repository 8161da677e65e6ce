/*
 * Checks that pictures survive a trip through ImageFile and that damaged ones are refused. Small
 * pictures written as 32-bit words (alpha in the top byte, then red, green and blue) become
 * textures, are saved to memory or disk, loaded back and compared word by word. Many refusal tests
 * cut a freshly saved file or patch it at fixed byte offsets, so they depend on the layout the
 * writers produce. Hand-written byte sequences pin exact decoded values. Loads with Exact() keep
 * the picture's own size, which lets the words be compared without padding.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/imagefile/ImageFile.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

using test::FromWords;
using test::Words;

// A smooth 16x8 picture with varied alpha (a gradient survives lossy coding well).
std::vector<uint32_t> Gradient() {
  std::vector<uint32_t> words;
  // No channel spills into its neighbour: at the last texel (x 15, y 7) alpha is 255 - 140 = 115,
  // red 240, green 210 and blue 128 + 60 = 188.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      words.push_back(((255 - y * 20) << 24) | ((x * 16) << 16) | ((y * 30) << 8) | (128 + x * 4));
  return words;
}

// Without this a load may enlarge the texture to powers of two, as the 3 x 2 picture below becomes
// 4 x 2, and a word by word comparison would no longer line up.
ImageLoadOptions Exact() {
  ImageLoadOptions o;
  o.size = ImageSize::Exact;
  return o;
}

// Goes from the lowest byte up: blue, green, red, then alpha if asked for. The bytes become int
// before the subtraction so that a negative difference does not wrap; 0xFF102030 against
// 0xFF0E2033 gives 3.
int MaxChannelDifference(uint32_t a, uint32_t b, bool withAlpha) {
  int worst = 0;
  for (int k = 0; k < (withAlpha ? 4 : 3); ++k)
    worst = std::max(worst, std::abs(static_cast<int>((a >> (8 * k)) & 0xFF) -
                                     static_cast<int>((b >> (8 * k)) & 0xFF)));
  return worst;
}

TEST(ImageFile, EverySaveFormatReadsBack) {
  struct Case {
    ImageFileFormat format;
    bool keepsAlpha;
    int tolerance;  // 0: bit for bit
  };
  const Case cases[] = {
      {ImageFileFormat::Bmp, true, 0},   {ImageFileFormat::Dib, true, 0},
      {ImageFileFormat::Png, true, 0},   {ImageFileFormat::Tga, true, 0},
      {ImageFileFormat::Dds, true, 0},   {ImageFileFormat::Ppm, false, 0},
      {ImageFileFormat::Pfm, false, 0},  {ImageFileFormat::Hdr, false, 2},
      {ImageFileFormat::Jpg, false, 24},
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
    // For these two formats the test leaves the reported format open and checks only size and
    // texels.
    if (c.format != ImageFileFormat::Dib && c.format != ImageFileFormat::Tga) {
      EXPECT_EQ(info.format, c.format);
    }
    const std::vector<uint32_t> got = Words(*back);
    ASSERT_EQ(got.size(), original.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Exact formats with alpha compare whole words. The rest go channel by channel, even at
      // tolerance 0, because their alpha is not stored and must come back as 0xFF rather than as
      // the gradient's value.
      if (c.tolerance == 0 && c.keepsAlpha) {
        ASSERT_EQ(got[i], original[i]) << "texel " << i;
      } else {
        ASSERT_LE(MaxChannelDifference(got[i], original[i], c.keepsAlpha), c.tolerance)
            << "texel " << i;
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
  // Opaque black. Only an exact match is keyed, to 0 in all four channels; 0xFF000001, one step of
  // blue away, has to survive.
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
  // Each row of three is followed by one padding texel of 0, so the picture's second row starts at
  // word 4. Word 1 and word 6 are 0 through the key, words 3 and 7 through padding.
  EXPECT_EQ(Words(*loaded), (std::vector<uint32_t>{0xFF112233, 0, 0x80445566, 0,  //
                                                   0xFF000001, 0xFFFFFFFF, 0, 0}));
  options.colourKey = 0;  // keying off
  loaded = ImageFile::LoadFromMemory(png.data(), png.size(), options);
  EXPECT_EQ(Words(*loaded)[1], key);
}

TEST(ImageFile, FilteredLoadStretchesOverThePowerOfTwoTexture) {
  // One flat colour makes any blend of neighbours give the same word, so the result does not hang
  // on filter weights, while a padding texel of 0 would fail the check below.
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
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("kv_gfx_image_" + std::to_string(::getpid()));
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
  // Saving does not create missing directories; it reports failure.
  EXPECT_FALSE(ImageFile::SaveToFile(*tex, (dir / "no" / "such" / "dir.png").string(),
                                     ImageFileFormat::Png));
  std::filesystem::remove_all(dir);
}

// Overwrites four bytes in place, lowest first: 100000 (0x000186A0) becomes A0 86 01 00. The
// vector is not grown or range checked, so it must already hold at + 4 bytes.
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
  // The 8-byte signature and the 25-byte IHDR chunk need 33 bytes, so a cut at 30 falls inside the
  // chunk's checksum.
  cases.emplace_back("png cut in the header", std::vector<uint8_t>(png.begin(), png.begin() + 30));
  // The closing IEND chunk takes 12 bytes, so dropping 20 also removes the last 8 bytes of the
  // chunk before it.
  cases.emplace_back("png cut in the data", std::vector<uint8_t>(png.begin(), png.end() - 20));
  cases.emplace_back("jpeg signature only", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 4));
  auto hugeBmp = bmp;
  // Width and height sit 4 and 8 bytes into the info header, which follows a 14-byte file header.
  // At four bytes a pixel this size would need 40,000,000,000 bytes, more than 32 bits can count.
  PutLe32(hugeBmp, 18, 100000);
  PutLe32(hugeBmp, 22, 100000);
  cases.emplace_back("bmp 100000 x 100000", hugeBmp);
  auto hugeDds = dds;
  // A DDS header stores height at 12 and width at 16. The claimed size needs about 1 GB at four
  // bytes a texel, while the data still hold 16 x 8.
  PutLe32(hugeDds, 12, 16000);
  PutLe32(hugeDds, 16, 16000);
  cases.emplace_back("dds larger than its data", hugeDds);
  auto wideDds = dds;
  // Four bytes a texel times this width wraps to 0xFFFFFFFC in 32 bits, so a row size worked out
  // in 32 bits would be wrong.
  PutLe32(wideDds, 16, 0x7FFFFFFF);
  cases.emplace_back("dds of absurd width", wideDds);
  cases.emplace_back("dds cut in the pixels", std::vector<uint8_t>(dds.begin(), dds.end() - 1));
  cases.emplace_back("pfm cut in the pixels", std::vector<uint8_t>(pfm.begin(), pfm.end() - 4));
  const std::string bigPfm = "PF\n100000 100000\n-1.0\n";
  cases.emplace_back("pfm of absurd size", std::vector<uint8_t>(bigPfm.begin(), bigPfm.end()));
  const std::string badPfm = "PF\nx 2\n-1.0\n";
  cases.emplace_back("pfm with a broken header",
                     std::vector<uint8_t>(badPfm.begin(), badPfm.end()));
  // A DIB has no file header, so its first 40 bytes are the whole info header and no pixel
  // follows.
  cases.emplace_back("dib header only", std::vector<uint8_t>(dib.begin(), dib.begin() + 40));

  // A refusal has two parts: a null texture and a message for the caller.
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_EQ(ImageFile::LoadFromMemory(bytes.data(), bytes.size(), {}, nullptr, &error), nullptr)
        << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_EQ(ImageFile::LoadFromMemory(nullptr, 10), nullptr);
  EXPECT_EQ(ImageFile::LoadFromMemory(png.data(), 0), nullptr);
}

// Zero bytes belong in the tail: a string literal passed as text ends at its first zero.
std::vector<uint8_t> Bytes(const std::string& text, std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.insert(out.end(), tail);
  return out;
}

// The size is separate from the vector so that a test can offer just the first bytes without
// copying. It must not exceed bytes.size().
std::unique_ptr<Texture> Load(const std::vector<uint8_t>& bytes, size_t size,
                              ImageInfo* info = nullptr) {
  return ImageFile::LoadFromMemory(bytes.data(), size, Exact(), info);
}

// Each cut of a saved HDR file is refused, run-length coded scanlines (16
// wide) and plain ones (4 wide) alike; each load returns at once.
TEST(ImageFile, EveryCutOfAnHdrFileIsRefused) {
  for (const int32_t width : {16, 4}) {
    SCOPED_TRACE(width);
    std::vector<uint32_t> words;
    // The largest i is 127, and 127 x 0x020301 = 0xFF7D7F still fits in 24 bits, so alpha stays
    // 0xFF.
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * 8; ++i)
      words.push_back(0xFF000000u | (i * 0x020301u));
    auto tex = FromWords(width, 8, words);
    std::vector<uint8_t> hdr;
    ASSERT_TRUE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Hdr, hdr));
    // The whole file has to load first, or the refusals below would prove nothing about the cuts.
    ASSERT_NE(Load(hdr, hdr.size()), nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (size_t cut = 1; cut < hdr.size(); ++cut)
      EXPECT_EQ(Load(hdr, cut), nullptr) << "cut to " << cut << " of " << hdr.size() << " bytes";
    // The limit covers all cuts of one width together, not a single load.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

// Whole HDR files whose runs or header are damaged: each refused, among
// them a run count of zero (a stretch of no bytes, which takes the scanline
// no further).
TEST(ImageFile, DamagedHdrRunsAreRefused) {
  auto tex = FromWords(16, 8, Gradient());
  std::vector<uint8_t> hdr;
  ASSERT_TRUE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Hdr, hdr));
  const std::string text(hdr.begin(), hdr.end());
  const size_t resolution = text.find("-Y 8 +X 16\n");
  ASSERT_NE(resolution, std::string::npos);
  // The resolution line is 11 characters long with its line feed, so this is the first byte of
  // pixel data.
  const size_t scanline =
      resolution + 11;  // 2, 2, the width in two bytes, then the red channel's runs
  // Confirms the layout before bytes are patched by offset: a coded scanline opens with 2, 2, and
  // its width's low byte is 16.
  ASSERT_EQ(hdr[scanline], 2);
  ASSERT_EQ(hdr[scanline + 3], 16);
  ASSERT_NE(Load(hdr, hdr.size()), nullptr);

  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // A count byte above 128 repeats the next byte count - 128 times; a lower one says how many
  // plain bytes follow. So 128 + 17 and 17 both ask for 17 bytes in a scanline of 16. The row
  // count is the digit 3 characters into the resolution line, and 7 is the length of "FORMAT=".
  const Case cases[] = {
      {"a run count of zero", scanline + 4, 0},
      {"a run past the end of the scanline", scanline + 4, 128 + 17},
      {"plain bytes past the end of the scanline", scanline + 4, 17},
      {"a scanline of another width", scanline + 3, 15},
      {"more rows than the data hold", resolution + 3, '9'},
      {"no pixel format", text.find("FORMAT=") + 7, 'x'},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so that just one byte is wrong in each case.
    auto damaged = hdr;
    damaged[c.at] = c.value;
    EXPECT_EQ(Load(damaged, damaged.size()), nullptr) << c.name;
  }
  // The tail is a proper scanline start, as 0x3E80 is 16000, so only the size gives the file away:
  // 16000 rows cannot come from four bytes. Even GetInfo, which returns no pixels, has to refuse
  // it.
  const auto absurd =
      Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16000 +X 16000\n", {2, 2, 0x3E, 0x80});
  ImageInfo info;
  EXPECT_FALSE(ImageFile::GetInfo(absurd.data(), absurd.size(), info))
      << "a size the data cannot hold";
}

// A hand-made 8 x 2 HDR file: a coded scanline (runs and plain stretches)
// over a plain one. Channels are mantissa x 2^(exponent - 136), clamped to
// 0..1; exponent 0 is black.
TEST(ImageFile, HdrScanlinesDecodeCodedAndPlain) {
  // Channels are stored one after another across the row. With exponent 129 the scale is 2^-7: red
  // 128 gives 1.0 (FF), green 32 gives 0.25 (40) and 64 gives 0.5 (80), and blue 255 gives almost
  // 2, clamped to FF.
  auto hdr = Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n",
                   {2,       2,   0,  8,                            // coded, 8 wide
                    128 + 8, 128,                                   // red: 8 x 128
                    8,       0,   32, 64,  128, 0,   32,  64, 128,  // green: 8 plain bytes
                    128 + 4, 0,   4,  255, 255, 255, 255,  // blue: 4 x 0, then 4 plain bytes
                    128 + 8, 129});                        // exponent: 8 x 129 (1/128)
  // The plain row stores red, green, blue and exponent per pixel. Lit pixels have exponent 136, a
  // scale of 1, so red 1 is already full. The others keep mantissas of 200 and are black only
  // through exponent 0. The row opens with 1, 0 and so cannot pass for the 2, 2 of a coded
  // scanline.
  for (int i = 0; i < 8; ++i) {
    const bool lit = i % 2 == 0;
    hdr.insert(hdr.end(),
               {static_cast<uint8_t>(lit ? 1 : 200), 0, 200, static_cast<uint8_t>(lit ? 136 : 0)});
  }
  ImageInfo info;
  auto back = Load(hdr, hdr.size(), &info);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(info.format, ImageFileFormat::Hdr);
  EXPECT_EQ(Words(*back), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF4000, 0xFFFF8000, 0xFFFFFF00,  //
                                                 0xFFFF00FF, 0xFFFF40FF, 0xFFFF80FF, 0xFFFFFFFF,  //
                                                 0xFFFF00FF, 0xFF000000, 0xFFFF00FF, 0xFF000000,  //
                                                 0xFFFF00FF, 0xFF000000, 0xFFFF00FF, 0xFF000000}));
}

// A binary PPM or PGM body must hold every sample (two bytes each above a
// largest value of 255); a short one is refused, not half decoded. Samples
// are scaled from 0..largest value to 0..255.
TEST(ImageFile, BinaryPnmBodiesMustHoldEverySample) {
  auto tex = FromWords(16, 8, Gradient());
  std::vector<uint8_t> ppm;
  ASSERT_TRUE(ImageFile::SaveToMemory(*tex, ImageFileFormat::Ppm, ppm));
  for (size_t cut = 1; cut < ppm.size(); ++cut)
    EXPECT_EQ(Load(ppm, cut), nullptr) << "cut to " << cut;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> words;  // one row
  };
  // The two-byte samples repeat one byte because 0x1212 / 65535 is exactly 0x12 / 255, which
  // leaves no rounding to argue over. With a largest value of 15, a 5 becomes 5 x 255 / 15 = 85,
  // or 0x55. The headers vary their white space on purpose: line feeds, blanks and a carriage
  // return all separate fields.
  const Case cases[] = {
      {"grey with a comment",
       Bytes("P5\n# grey\n3 1\n255\n", {10, 20, 30}),
       {0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E}},
      {"colour, two bytes a sample",
       Bytes("P6 1 1 65535\n", {0x12, 0x12, 0x56, 0x56, 0x9A, 0x9A}),
       {0xFF12569A}},
      {"grey, two bytes a sample",
       Bytes("P5 3 1 65535\r", {0x01, 0x01, 0x02, 0x02, 0x1E, 0x1E}),
       {0xFF010101, 0xFF020202, 0xFF1E1E1E}},
      {"grey, largest value 15",
       Bytes("P5 3 1 15\n", {15, 5, 0}),
       {0xFFFFFFFF, 0xFF555555, 0xFF000000}},
  };
  for (const Case& c : cases) {
    ImageInfo info;
    auto whole = Load(c.bytes, c.bytes.size(), &info);
    ASSERT_NE(whole, nullptr) << c.name;
    // Grey P5 files are reported as Ppm too; there is no separate format for them here.
    EXPECT_EQ(info.format, ImageFileFormat::Ppm) << c.name;
    EXPECT_EQ(Words(*whole), c.words) << c.name;
    EXPECT_EQ(Load(c.bytes, c.bytes.size() - 1), nullptr) << c.name << ", one byte short";
  }
  const auto noSpace = Bytes("P5 3 1 255x", {10, 20, 30});
  EXPECT_EQ(Load(noSpace, noSpace.size()), nullptr) << "no white space after the largest value";
}

// A negative height in a bitmap's info header means rows stored top first:
// such a bitmap loads as the same picture stored bottom row first.
TEST(ImageFile, TopDownBitmapsLoadRightSideUp) {
  auto tex = FromWords(16, 8, Gradient());
  // A BMP puts 14 bytes of file header before the info header; a DIB starts with the info header
  // itself.
  const std::pair<ImageFileFormat, size_t> formats[] = {{ImageFileFormat::Bmp, 14},
                                                        {ImageFileFormat::Dib, 0}};
  for (const auto& [format, infoAt] : formats) {  // where the info header starts
    SCOPED_TRACE(static_cast<int>(format));
    std::vector<uint8_t> bottomUp;
    ASSERT_TRUE(ImageFile::SaveToMemory(*tex, format, bottomUp));
    auto topDown = bottomUp;
    // The height is 8 bytes into the info header; -8 is stored as F8 FF FF FF.
    PutLe32(topDown, infoAt + 8, static_cast<uint32_t>(-8));
    // Assumes what the writer produces here: a 40-byte info header followed directly by pixels of
    // four bytes. Rows of 64 bytes are already a multiple of 4, so there is no row padding to step
    // over.
    const size_t rowBytes = 16 * 4, pixelsAt = infoAt + 40;
    // Row 0 takes the old row 7, row 1 the old row 6, and so on. The source is the untouched
    // bottomUp, so no row is overwritten before it is copied.
    for (size_t y = 0; y < 8; ++y)
      std::memcpy(topDown.data() + pixelsAt + y * rowBytes,
                  bottomUp.data() + pixelsAt + (7 - y) * rowBytes, rowBytes);

    ImageInfo info;
    auto a = Load(bottomUp, bottomUp.size());
    auto b = Load(topDown, topDown.size(), &info);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(Words(*b), Words(*a));
    // Comparing with the gradient as well rules out both loads being upside down in the same way.
    EXPECT_EQ(Words(*b), Gradient());
    EXPECT_EQ(Load(topDown, topDown.size() - 1), nullptr) << "a top-down bitmap short of a byte";
    auto absurd = topDown;
    // This is -2147483648, whose positive counterpart does not fit in 32 signed bits, so it cannot
    // simply be negated to get a row count.
    PutLe32(absurd, infoAt + 8, 0x80000000u);
    EXPECT_EQ(Load(absurd, absurd.size()), nullptr) << "the most negative height";
  }
}

TEST(ImageFile, NextPowerOfTwo) {
  // A power of two maps to itself, and one more goes up to the next: 1024 stays, 1025 gives 2048.
  const std::pair<int32_t, int32_t> cases[] = {{1, 1},       {2, 2},       {3, 4},
                                               {1000, 1024}, {1024, 1024}, {1025, 2048}};
  for (auto [n, p] : cases) EXPECT_EQ(ImageFile::NextPowerOfTwo(n), p) << n;
}

}  // namespace
}  // namespace kv
