/*
 * Builds small GIF, JPEG, zlib and DIB images in memory, most of them with the fixture helpers,
 * decodes them and checks size, depth, stride and single pixels. Most tests go through Decode,
 * which forwards to DecodeImageData; others call ReadGif, DecodeJpeg or InflatePixels directly to
 * see a result before the common path has converted or replaced it. Pixels are then read from
 * memory by TopDownPixel for 32-bit results and by DibBgr for 24-bit ones, whose first memory row
 * is the bottom of the picture. The tests share no state, and the random data comes from fixed
 * seeds, so a failure repeats. The tests on damaged input mostly check that decoding returns at
 * all, and so say most when run under a memory checker.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <jpeglib.h>

#include "Fixtures.h"
#include "imaging/ImageDecodeContext.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/CISMemoryFile.h"
#include "model/RecordBuffer.h"

namespace kv {
namespace {

using test::Bytes;

// Colour of picture pixel (x, y) of a decoded 32-bit context whose rows are
// top-down in memory, as 0xAARRGGBB.
uint32_t TopDownPixel(const ImageDecodeContext& c, int x, int y) {
  // The row offset is computed in size_t so that a large y times Stride cannot overflow int.
  // Memory order is B, G, R, A, so bytes 1, 2, 3, 0xFF come back as 0xFF030201.
  const uint8_t* p = c.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(c.Stride) + 4 * x;
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The size arguments default to zero because GIF, JPEG and DIB data carry their own dimensions.
// Raw zlib pixels do not, so those tests must pass w and h.
bool Decode(int32_t encoding, const Bytes& data, ImageDecodeContext& c, int32_t w = 0,
            int32_t h = 0) {
  return DecodeImageData(encoding, data.data(), static_cast<int32_t>(data.size()), w, h, c);
}

// ---------------------------------------------------------------------------
// GIF

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080;

TEST(GifReader, SmallInterlacedImageWithLocalTable) {
  // 3 x 2, four-colour local table, interlaced (rows stored as 0 then 1).
  test::GifFrame f;
  f.width = 3;
  f.height = 2;
  f.indices = {0, 1, 2, 3, 3, 1};
  f.localTable = {kRed, kGreen, kBlue, kGrey};
  // The table holds 2 << bits entries, so 1 stands for the four colours above.
  f.localSizeBits = 1;
  f.interlaced = true;
  Bytes gif = test::GifHeader(3, 2, {}, 0, false);
  test::PutGifFrame(gif, f);
  gif.push_back(';');

  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  ASSERT_EQ(c.Width, 3);
  ASSERT_EQ(c.Height, 2);
  EXPECT_EQ(c.BitsPerPixel, 32);
  // Stored indices 0 1 2 and 3 3 1 looked up in the local table. With two rows the interlaced
  // order equals the plain one, so no row moves.
  const uint32_t want[2][3] = {{kRed, kGreen, kBlue}, {kGrey, kGrey, kGreen}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(TopDownPixel(c, x, y), 0xFF000000 | want[y][x]) << x << "," << y;
}

TEST(GifReader, InterlacedRowsLandInPassOrder) {
  // Each stored row has its own colour index; the picture row it lands on
  // shows the pass order: height 3 -> rows 0, 2, 1; height 4 -> 0, 2, 1, 3.
  const std::vector<uint32_t> table = {kRed, kGreen, kBlue, kGrey};
  struct Case {
    int height;
    std::vector<int> pictureRowOfStoredRow;
  };
  // The four passes take rows 0, 8, ... then 4, 12, ... then 2, 6, ... then the odd rows. Height 9
  // is the smallest here that puts a second row into the first pass, giving 0 8, 4, 2 6, 1 3 5 7.
  for (const Case& k :
       {Case{3, {0, 2, 1}}, Case{4, {0, 2, 1, 3}}, Case{9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}}) {
    test::GifFrame f;
    f.width = 2;
    f.height = k.height;
    f.interlaced = true;
    // Both pixels of stored row s get index s % 4, so the colour found in a picture row tells
    // which stored row landed there.
    for (int s = 0; s < k.height; ++s)
      f.indices.insert(f.indices.end(), 2, static_cast<uint8_t>(s % 4));
    Bytes gif = test::GifHeader(2, k.height, table, 1, true);
    test::PutGifFrame(gif, f);
    gif.push_back(';');
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingGif, gif, c)) << k.height;
    for (int s = 0; s < k.height; ++s)
      EXPECT_EQ(TopDownPixel(c, 1, k.pictureRowOfStoredRow[static_cast<size_t>(s)]),
                0xFF000000 | table[static_cast<size_t>(s % 4)])
          << "height " << k.height << " stored row " << s;
  }
}

// A DIB has no 2-bit depth in use here, so a four-entry table already moves up to 4 bits, and 32
// entries move up to 8. ReadGif is called directly because Decode would hand back 32-bit pixels
// and hide the depth.
TEST(GifReader, DepthFollowsTheTableSize) {
  struct Case {
    int sizeBits;  // table of 1 << (bits + 1) entries
    int depth;
  };
  for (const Case& k : {Case{0, 1}, Case{1, 4}, Case{3, 4}, Case{4, 8}, Case{7, 8}}) {
    test::GifFrame f;
    f.width = 5;
    f.height = 3;
    // GIF does not allow an LZW code size below 2, even for two-colour pictures, so size bits 0
    // cannot use the usual bits + 1.
    f.codeSize = k.sizeBits < 1 ? 2 : k.sizeBits + 1;
    // The modulus is the table size, which keeps the 15 indices in range: size bits 0 alternates 0
    // and 1, while size bits 7 gives 0 to 14 unchanged.
    for (int i = 0; i < 15; ++i) f.indices.push_back(static_cast<uint8_t>(i % (2 << k.sizeBits)));
    Bytes gif = test::GifHeader(5, 3, {kRed, kGreen}, k.sizeBits, true);
    test::PutGifFrame(gif, f);
    gif.push_back(';');
    CISMemoryFile file;
    ASSERT_TRUE(file.Attach(gif.data(), static_cast<int32_t>(gif.size())));
    ImageDecodeContext c;
    ASSERT_TRUE(ReadGif(c, file));
    EXPECT_EQ(c.BitsPerPixel, k.depth) << "table bits " << k.sizeBits;
    // The palette is sized by the depth and not by the file's table: four entries in the file
    // still give 16 here.
    EXPECT_EQ(c.PaletteCount, 1 << k.depth);
  }
}

// A two-entry table gives a 1-bit picture, and the conversion of 1-bit pixels ignores the palette.
// Index 0 becomes black and index 1 white, although the file says red and blue.
TEST(GifReader, TwoColourTableComesOutBlackAndWhite) {
  test::GifFrame f;
  f.width = 4;
  f.height = 1;
  f.indices = {0, 1, 1, 0};
  Bytes gif = test::GifHeader(4, 1, {kRed, kBlue}, 0, true);
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF000000u);
  EXPECT_EQ(TopDownPixel(c, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(TopDownPixel(c, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(TopDownPixel(c, 3, 0), 0xFF000000u);
}

TEST(GifReader, WithoutAnyTablePixelsAreOpaqueBlack) {
  test::GifFrame f;
  f.width = 3;
  f.height = 2;
  f.indices = {1, 2, 3, 4, 5, 6};
  // Three bits are needed for the indices 1 to 6. They are all non-zero, so the black result comes
  // from the absent table and not from index 0.
  f.codeSize = 3;
  Bytes gif = test::GifHeader(3, 2, {}, 2, false);  // size bits say 8 entries, no table
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(TopDownPixel(c, x, y), 0xFF000000u);
}

TEST(GifReader, LastImageWinsAtItsOwnSize) {
  test::GifFrame first, second;
  first.width = 4;
  first.height = 4;
  first.indices.assign(16, 0);
  second.width = 2;
  second.height = 3;
  second.indices = {1, 1, 2, 2, 3, 3};
  // The 8 x 8 screen size in the header matches neither frame, so a result of 2 x 3 can have come
  // only from the second frame's own descriptor.
  Bytes gif = test::GifHeader(8, 8, {kRed, kGreen, kBlue, kGrey}, 1, true);
  test::PutGifFrame(gif, first);
  test::PutGifFrame(gif, second);
  gif.push_back(';');
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  EXPECT_EQ(c.Width, 2);
  EXPECT_EQ(c.Height, 3);
  EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF000000 | kGreen);
  EXPECT_EQ(TopDownPixel(c, 1, 2), 0xFF000000 | kGrey);
}

TEST(GifReader, LongRunsExerciseTheGrowingCodeTable) {
  // 200 x 50 of repeating and random patterns: codes widen up to 12 bits and
  // strings reuse the entry just made.
  const int w = 200, h = 50;
  test::GifFrame f;
  f.width = w;
  f.height = h;
  f.codeSize = 8;
  std::mt19937 rng(7);
  // The first 5000 pixels are runs of 37 equal indices, which produce the case of a code that
  // refers to the entry still being built. The other 5000 are noise over 256 values, which fills
  // the table quickly.
  for (int i = 0; i < w * h; ++i)
    f.indices.push_back(static_cast<uint8_t>(i < w * h / 2 ? (i / 37) % 3 : rng() % 256));
  std::vector<uint32_t> table(256);
  // The red channel equals the index, so no two entries share a colour and a wrong index cannot
  // pass unnoticed.
  for (uint32_t i = 0; i < 256; ++i) table[i] = (i << 16) | ((255 - i) << 8) | (i ^ 0x5A);
  Bytes gif = test::GifHeader(w, h, table, 7, true);
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  // ASSERT stops at the first bad pixel. One wrong code spoils what follows it, and up to 10000
  // failures would bury the place where it began.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(TopDownPixel(c, x, y),
                0xFF000000 | table[f.indices[static_cast<size_t>(y * w + x)]])
          << x << "," << y;
}

TEST(GifReader, ClearCodesMidImageStartAFreshTable) {
  // After a clear code the encoder writes narrow codes again and reuses the
  // low table entries for new strings; a decoder that keeps its width or its
  // next free code reads the rest of the image wrongly.
  struct Case {
    const char* what;
    int codeSize;
    int clearEvery;
    bool clearWhenFull;
    int width, height;
  };
  // Code size 2 starts with 3-bit codes, so clearing at 5 bits forces the width back down.
  // Clearing after every code keeps strings from forming at all. The last case has the table reach
  // the 12-bit limit before it is cleared.
  const Case cases[] = {
      {"a clear after 20 codes, when codes are 5 bits wide", 2, 20, false, 24, 16},
      {"a clear after every code", 2, 1, false, 7, 3},
      {"8-bit data cleared each time the table fills", 8, 0, true, 200, 100},
  };
  for (const Case& k : cases) {
    const int colours = 1 << k.codeSize;
    test::GifFrame f;
    f.width = k.width;
    f.height = k.height;
    f.codeSize = k.codeSize;
    f.clearEvery = k.clearEvery;
    f.clearWhenFull = k.clearWhenFull;
    std::mt19937 rng(5);
    const int n = k.width * k.height;
    // Out of every 97 pixels the first 40 come in runs of 11 and the other 57 are noise.
    for (int i = 0; i < n; ++i)  // runs first, then noise: both before and after each clear
      f.indices.push_back(static_cast<uint8_t>(i % 97 < 40 ? (i / 11) % colours : rng() % colours));
    std::vector<uint32_t> table(static_cast<size_t>(colours));
    for (uint32_t i = 0; i < table.size(); ++i)
      table[i] = ((255 - i) << 16) | (((i * 0x3F) & 0xFF) << 8) | ((i * 5) & 0xFF);
    Bytes gif = test::GifHeader(k.width, k.height, table, k.codeSize - 1, true);
    test::PutGifFrame(gif, f);
    gif.push_back(';');
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingGif, gif, c)) << k.what;
    ASSERT_EQ(c.Width, k.width) << k.what;
    ASSERT_EQ(c.Height, k.height) << k.what;
    // The increment is reached only for a mismatch, because && checks the colour first. So wrong
    // counts the bad pixels while first keeps the position of the earliest one, and each case
    // reports a single failure.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < k.height; ++y)
      for (int x = 0; x < k.width; ++x)
        if (TopDownPixel(c, x, y) !=
                (0xFF000000 | table[f.indices[static_cast<size_t>(y * k.width + x)]]) &&
            wrong++ == 0)
          first = std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(wrong, 0) << k.what << "; first wrong pixel at " << first;
  }
}

TEST(GifReader, LocalTableStaysInForceForLaterImages) {
  // The global table has two colours (a 1-bit picture); the first image
  // brings 16 colours of its own, and the second image, which has no table,
  // is still read with those 16.
  Bytes gif = test::GifHeader(4, 4, {kRed, kBlue}, 0, true);
  test::GifFrame first;
  first.width = 2;
  first.height = 1;
  first.indices = {0, 1};
  first.localTable = {kGrey, kGreen, kBlue, kRed, 0x000000, 0x123456};
  // Size bits 3 declare 2 << 3 = 16 entries, of which six are given colours here. Both frames
  // therefore use code size 4.
  first.localSizeBits = 3;
  first.codeSize = 4;
  test::GifFrame second;
  second.width = 3;
  second.height = 2;
  // Indices 2, 3 and 5 do not exist in the two-colour global table, so falling back to it for this
  // frame could not give the expected colours.
  second.indices = {1, 2, 3, 5, 0, 1};
  second.codeSize = 4;
  test::PutGifFrame(gif, first);
  test::PutGifFrame(gif, second);
  gif.push_back(';');

  // The raw read shows the depth before conversion: 4 bits from the 16-entry local table, where
  // the global table alone would have given 1.
  CISMemoryFile file;
  ASSERT_TRUE(file.Attach(gif.data(), static_cast<int32_t>(gif.size())));
  ImageDecodeContext raw;
  ASSERT_TRUE(ReadGif(raw, file));
  EXPECT_EQ(raw.BitsPerPixel, 4) << "the depth follows the local table's size";

  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  ASSERT_EQ(c.Width, 3);
  ASSERT_EQ(c.Height, 2);
  // Indices 1 2 3 and 5 0 1 looked up in the first frame's table; 0x123456 is its entry 5.
  const uint32_t want[2][3] = {{kGreen, kBlue, kRed}, {0x123456, kGrey, kGreen}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(TopDownPixel(c, x, y), 0xFF000000 | want[y][x]) << x << "," << y;
}

TEST(GifReader, TwoColourRowsWiderThanEightPixelsPackAcrossBytes) {
  // At one bit per pixel, 9 pixels take 2 bytes, 19 take 3 and 33 take 5. With rows padded to 4
  // bytes, width 33 is also the one that needs 8 bytes per row. At 9 and 33 the last pixel stands
  // alone in its byte; at 19 the last byte holds three.
  for (int width : {9, 19, 33}) {
    const int height = 3;
    test::GifFrame f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f.indices.push_back((x * 7 + y * 3) % 5 < 2 ? 1 : 0);
    f.indices[static_cast<size_t>(width - 1)] =
        1;  // the last pixel of the first row, alone in its byte
    Bytes gif = test::GifHeader(width, height, {kRed, kBlue}, 0, true);
    test::PutGifFrame(gif, f);
    gif.push_back(';');
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingGif, gif, c)) << width;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        EXPECT_EQ(TopDownPixel(c, x, y),
                  f.indices[static_cast<size_t>(y * width + x)] ? 0xFFFFFFFFu : 0xFF000000u)
            << "width " << width << " at " << x << "," << y;
  }
}

TEST(GifReader, ReadWhenTheRecordNamesAnotherEncoding) {
  // Any encoding above 2, and data that the JPEG or zlib decoder refuses, are
  // read as a GIF file.
  Bytes gif = test::GifHeader(3, 2, {kRed, kGreen, kBlue, kGrey}, 1, true);
  test::GifFrame f;
  f.width = 3;
  f.height = 2;
  f.indices = {0, 1, 2, 3, 2, 1};
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  const uint32_t want[2][3] = {{kRed, kGreen, kBlue}, {kGrey, kBlue, kGreen}};
  // The size 3 x 2 is passed for the zlib case, which takes its dimensions from the caller. It
  // equals the GIF's own size, so the same checks hold for each encoding.
  for (int32_t encoding : {int32_t{kEncodingJpeg}, int32_t{kEncodingZlib}, 3, 5, 255, -1}) {
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(encoding, gif, c, 3, 2)) << encoding;
    ASSERT_EQ(c.Width, 3) << encoding;
    ASSERT_EQ(c.Height, 2) << encoding;
    EXPECT_EQ(c.BitsPerPixel, 32) << encoding;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(TopDownPixel(c, x, y), 0xFF000000 | want[y][x])
            << encoding << " at " << x << "," << y;
  }
  // The same fallback must work when the data arrives inside a record that claims to be JPEG.
  // Pixel (2, 1) is the last index, 1, hence green.
  const Bytes record = test::LegacyImageRecord(kEncodingJpeg, gif);
  ImageDecodeContext c;
  ASSERT_TRUE(DecodeLegacyImageRecord(RecordBuffer(record.data(), record.size()), 0, c));
  EXPECT_EQ(TopDownPixel(c, 2, 1), 0xFF000000 | kGreen);
}

TEST(GifReader, ExtensionsAreSkipped) {
  Bytes gif = test::GifHeader(2, 1, {kRed, kGreen, kBlue, kGrey}, 1, true);
  const Bytes control = {'!', 0xF9, 4, 0, 10, 0, 0, 0};
  const Bytes emptyComment = {'!', 0xFE, 0};
  // The comment text contains ',' and ';', the bytes that start an image and end the file. A
  // reader that searches for them instead of following the block lengths 3, 2 and 0 would stop in
  // the middle of the comment.
  const Bytes comment = {'!', 0xFE, 3, 'a', ',', ';', 2, ';', ',', 0};
  const Bytes netscape = {'!', 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                          'E', '2',  '.', '0', 3,   1,   0,   0,   0};
  const Bytes unknown = {'!', 0x01, 2, ',', ',', 0};
  for (const Bytes* e : {&control, &emptyComment, &comment, &netscape, &unknown})
    gif.insert(gif.end(), e->begin(), e->end());
  test::GifFrame f;
  f.width = 2;
  f.height = 1;
  f.indices = {2, 3};
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF000000 | kBlue);
  EXPECT_EQ(TopDownPixel(c, 1, 0), 0xFF000000 | kGrey);
}

TEST(GifReader, BadApplicationBlockEndsReadingBeforeTheImage) {
  Bytes gif = test::GifHeader(2, 1, {kRed, kGreen}, 0, true);
  // The block states a length of 10, where the Netscape block in the test above has 11. Its ten
  // data bytes and the terminator agree with that length, so the block itself is not cut short.
  const Bytes bad = {'!', 0xFF, 10, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
  gif.insert(gif.end(), bad.begin(), bad.end());
  test::GifFrame f;
  f.width = 2;
  f.height = 1;
  f.indices = {0, 1};
  test::PutGifFrame(gif, f);
  CISMemoryFile file;
  ASSERT_TRUE(file.Attach(gif.data(), static_cast<int32_t>(gif.size())));
  ImageDecodeContext c;
  // ReadGif returning true does not mean that there is a picture. A caller must also look at Dib,
  // and Decode reports the missing picture as a failure.
  EXPECT_TRUE(ReadGif(c, file));  // the read itself ends without error
  EXPECT_FALSE(c.Dib);
  ImageDecodeContext d;
  EXPECT_FALSE(Decode(kEncodingGif, gif, d));  // but there is no picture
}

TEST(GifReader, RefusesWhatIsNotAGifOrClaimsMoreThanItHolds) {
  ImageDecodeContext c;
  // The first input has a full 13-byte header but the version 79a, which is neither 87a nor 89a.
  // The second ends inside the signature.
  EXPECT_FALSE(Decode(5, Bytes{'G', 'I', 'F', '7', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, c));
  EXPECT_FALSE(Decode(3, Bytes{'G', 'I', 'F'}, c));
  // 60000 x 60000 pixels from a few bytes of data: refused before allocating.
  test::GifFrame f;
  // 60000 x 60000 is 3.6 thousand million pixels, more than a signed 32-bit count can hold, so the
  // size check must not be done in 32-bit arithmetic.
  f.width = 60000;
  f.height = 60000;
  f.indices = {0, 1};
  Bytes gif = test::GifHeader(1, 1, {kRed, kGreen}, 0, true);
  test::PutGifFrame(gif, f);
  EXPECT_FALSE(Decode(kEncodingGif, gif, c));
  // 1000 x 1000 is possible in principle but not from 20 bytes.
  f.width = 1000;
  f.height = 1000;
  // PutGifFrame appends to the buffer, so the file is started again from a new header; otherwise
  // the oversized frame would still come first.
  gif = test::GifHeader(1, 1, {kRed, kGreen}, 0, true);
  test::PutGifFrame(gif, f);
  EXPECT_FALSE(Decode(kEncodingGif, gif, c));
  EXPECT_FALSE(c.Dib);
}

TEST(GifReader, ShortDataKeepThePixelsWritten) {
  // 64 x 64 of indices 1..3 needs several data blocks; the file ends after the
  // first. Rows decoded by then stay; the rest keeps index 0 (black here).
  test::GifFrame f;
  f.width = 64;
  f.height = 64;
  std::mt19937 rng(3);
  // Index 0 is left out of the data, so a black pixel in the result can only be one that was not
  // written.
  for (int i = 0; i < 64 * 64; ++i) f.indices.push_back(static_cast<uint8_t>(1 + rng() % 3));
  const std::vector<uint32_t> table = {0, kRed, kGreen, kBlue};
  Bytes gif = test::GifHeader(64, 64, table, 1, true);
  test::PutGifFrame(gif, f);
  const Bytes lzw = test::GifLzw(f.indices, 2);
  ASSERT_GT(lzw.size(), 300u);
  // The frame's LZW section ends the file because no trailer was added. Of that section this keeps
  // the code size byte, the length byte of the first block and its 255 data bytes. The check above
  // guarantees that the resize shortens the file and does not extend it.
  gif.resize(gif.size() - lzw.size() + 1 + 1 + 255);
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingGif, gif, c));
  // The 255 bytes hold 2040 bits, which is at least 170 codes even at 12 bits each, so the 64
  // pixels of row 0 are covered. Row 63 starts at pixel 4032, far beyond what one block of this
  // noise can describe.
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(TopDownPixel(c, x, 0), 0xFF000000 | table[f.indices[static_cast<size_t>(x)]]);
    EXPECT_EQ(TopDownPixel(c, x, 63), 0xFF000000u);
  }
}

TEST(GifReader, DamagedFilesNeverReadOutside) {
  // Every single-byte change of a valid file decodes or fails cleanly.
  test::GifFrame f;
  f.width = 9;
  f.height = 7;
  f.interlaced = true;
  f.codeSize = 3;
  for (int i = 0; i < 63; ++i) f.indices.push_back(static_cast<uint8_t>((i * 5) % 8));
  f.localTable = {kRed, kGreen, kBlue, kGrey, 1, 2, 3, 4};
  f.localSizeBits = 2;
  Bytes gif = test::GifHeader(9, 7, {kRed, kGreen}, 0, true);
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  for (size_t i = 0; i < gif.size(); ++i) {
    // Three values are tried at each position: zero, 0xFF and the old byte with two bits flipped.
    // Each starts from a new copy, so damage does not add up.
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(gif[i] ^ 0x21)}) {
      Bytes bad = gif;
      bad[i] = v;
      ImageDecodeContext c;
      if (Decode(kEncodingGif, bad, c)) {
        ASSERT_TRUE(c.Dib);
        // A decode may succeed on damaged data, but the size it reports must then fit in the
        // memory it owns.
        EXPECT_LE(static_cast<size_t>(c.TotalBytes), c.Dib.size);
      }
    }
    Bytes cut(gif.begin(), gif.begin() + static_cast<ptrdiff_t>(i));
    ImageDecodeContext c;
    // The result is ignored because a shortened file may decode or fail. The empty prefix is left
    // out, since data() of an empty vector may be null.
    if (!cut.empty()) Decode(kEncodingGif, cut, c);
  }
}

// ---------------------------------------------------------------------------
// JPEG

// B, G, R of DIB pixel (x, y) where y counts memory rows.
std::array<int, 3> DibBgr(const PackedDib& dib, int width, int memoryRow, int x) {
  // A 24-bit DIB has no colour table here, so the pixels follow the header directly. Rows are
  // padded to 4 bytes, so the stride must be used and not 3 * width.
  const int64_t stride = PackedDib::Stride(24, width);
  const uint8_t* p = dib.data() + PackedDib::kHeaderSize + memoryRow * stride + 3 * x;
  return {p[0], p[1], p[2]};
}

// JPEG is lossy, so a channel may differ by up to 12 from the pure colour.
void ExpectNear(std::array<int, 3> got, std::array<int, 3> want, const char* what) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 12) << what;
}

TEST(JpegDecoder, BaselineAndProgressiveGiveBottomUpBgr) {
  for (bool progressive : {false, true}) {
    const Bytes jpeg = test::MakeJpeg({.width = 24, .height = 16, .progressive = progressive});
    const PackedDib dib = DecodeJpeg(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    ASSERT_TRUE(dib) << progressive;
    EXPECT_EQ(dib.I32(PackedDib::kWidthAt), 24);
    EXPECT_EQ(dib.I32(PackedDib::kHeightAt), 16);
    EXPECT_EQ(dib.U16(PackedDib::kBitCountAt), 24);
    // The last memory row is the top of the picture (red); the first the bottom (blue).
    ExpectNear(DibBgr(dib, 24, 15, 3), {0, 0, 255}, "top row red");
    ExpectNear(DibBgr(dib, 24, 0, 3), {255, 0, 0}, "bottom row blue");
  }
}

TEST(JpegDecoder, RowsOfWidthsThatNeedPaddingStayInPlace) {
  // 3 x width is not a multiple of 4 here, so every row carries padding.
  for (int width : {5, 7, 13}) {
    const int height = 16;
    const Bytes jpeg = test::MakeJpeg({.width = width, .height = height});
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingJpeg, jpeg, c)) << width;
    // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16, width 7 gets 24 for 21,
    // and width 13 gets 40 for 39. For width 5 the total is then 40 + 16 * 16 = 296.
    const int32_t stride = (3 * width + 3) / 4 * 4;
    EXPECT_EQ(c.Stride, stride) << width;
    EXPECT_EQ(c.TotalBytes, 40 + stride * height) << width;
    ASSERT_GE(c.Dib.size, static_cast<size_t>(c.TotalBytes)) << width;
    // Memory rows 0..5 are the bottom of the picture (blue), 10..15 the top
    // (red); every pixel, up to the last one before the padding.
    for (int row : {0, 3, 5, 10, 13, 15})
      for (int x = 0; x < width; ++x) {
        // The colours change between memory rows 7 and 8. The rows next to that edge, 6 to 9, are
        // not sampled, since compression may blur them.
        const std::array<int, 3> want =
            row < 8 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255};
        const std::string what = "width " + std::to_string(width) + " row " + std::to_string(row) +
                                 " x " + std::to_string(x);
        ExpectNear(DibBgr(c.Dib, width, row, x), want, what.c_str());
      }
  }
}

TEST(JpegDecoder, TruncatedStreamStillDecodes) {
  for (bool progressive : {false, true}) {
    const Bytes jpeg =
        test::MakeJpeg({.width = 64, .height = 64, .progressive = progressive, .noise = true});
    // A baseline stream stores the picture from the top down, so the cut costs its lower rows. A
    // progressive one stores the whole picture in successive scans and loses the later ones. In
    // both the top rows should survive.
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() * 3 / 4));
    const PackedDib dib = DecodeJpeg(cut.data(), static_cast<int32_t>(cut.size()));
    ASSERT_TRUE(dib) << progressive;
    EXPECT_EQ(dib.I32(PackedDib::kWidthAt), 64);
    EXPECT_EQ(dib.I32(PackedDib::kHeightAt), 64);
    // Memory row 63 is the top of the picture and element 2 is red. The limit is a loose 150
    // because the noise and the lost data rule out an exact value.
    EXPECT_GT(DibBgr(dib, 64, 63, 1)[2], 150) << "the top row survives";
  }
}

TEST(JpegDecoder, RefusesGreyCorruptAndOversizedStreams) {
  const Bytes grey = test::MakeJpeg({.grey = true});
  EXPECT_FALSE(DecodeJpeg(grey.data(), static_cast<int32_t>(grey.size())));

  // A fatal library error (a bogus marker right after the start) must come
  // back as a failed decode; the default error handling would end the process.
  const Bytes bogus = {0xFF, 0xD8, 0xFF, 0x01, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
  EXPECT_FALSE(DecodeJpeg(bogus.data(), static_cast<int32_t>(bogus.size())));
  const Bytes onlyStart = {0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_FALSE(DecodeJpeg(onlyStart.data(), 4));

  Bytes huge = test::MakeJpeg({});
  // Patch the frame header (FF C0, length, precision, height, width) to 60000 x 60000.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // 0xEA60 is 60000, high byte first. Counted from the marker, two marker bytes, two length
      // bytes and one precision byte come first, so height is at 5 and width at 7. The loop bound
      // i + 8 keeps the last of these inside the buffer.
      huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
      break;
    }
  }
  EXPECT_FALSE(DecodeJpeg(huge.data(), static_cast<int32_t>(huge.size())));
  EXPECT_FALSE(DecodeJpeg(nullptr, 100));
  const Bytes notJpeg = {0xFF, 0xD8, 0x00, 0x00};
  EXPECT_FALSE(DecodeJpeg(notJpeg.data(), 4));
}

TEST(JpegDecoder, DamagedStreamsFailOrDecodeCleanly) {
  const Bytes jpeg = test::MakeJpeg({.width = 16, .height = 16, .progressive = true});
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = jpeg;
    // The positions run from 3 to the last byte, so the opening FF D8 FF stays whole and the
    // damage lands in the stream behind it. Two of the three changes may hit the same byte.
    for (int k = 0; k < 3; ++k) bad[3 + rng() % (bad.size() - 3)] = static_cast<uint8_t>(rng());
    DecodeJpeg(bad.data(), static_cast<int32_t>(bad.size()));
  }
}

TEST(JpegDecoder, LegacyRecordGivesA24BitDibAndConverts) {
  const Bytes record = test::LegacyImageRecord(kEncodingJpeg, test::MakeJpeg({}));
  RecordBuffer buf(record.data(), record.size());
  ImageDecodeContext c;
  ASSERT_TRUE(DecodeLegacyImageRecord(buf, 0, c));
  EXPECT_EQ(c.BitsPerPixel, 24);
  // 48 is 16 pixels of 3 bytes with no padding, and 8 rows of it after the 40-byte header make 424
  // bytes. After conversion the same 16 pixels take 4 bytes each, hence the stride of 64 below.
  EXPECT_EQ(c.Stride, 48);
  EXPECT_EQ(c.PixelOffset, 40);
  EXPECT_EQ(c.TotalBytes, 40 + 48 * 8);
  ASSERT_TRUE(ConvertTo32Bit(c));
  EXPECT_EQ(c.BitsPerPixel, 32);
  EXPECT_EQ(c.Stride, 64);
  EXPECT_EQ(TopDownPixel(c, 0, 0) >> 24, 0xFFu);
}

// ---------------------------------------------------------------------------
// zlib pixels

Bytes Deflate(const Bytes& raw) {
  // compress reads size as the room available and overwrites it with the length used, so the
  // buffer starts at the worst case and is trimmed afterwards.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns Bytes.
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(InflatePixels, AllZeroAlphaBecomesOpaqueOtherwiseAlphaIsKept) {
  Bytes noAlpha = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  ImageDecodeContext c;
  ASSERT_TRUE(Decode(kEncodingZlib, Deflate(noAlpha), c, 2, 2));
  EXPECT_EQ(c.BitsPerPixel, 32);
  EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF030201u);
  EXPECT_EQ(TopDownPixel(c, 1, 1), 0xFF0C0B0Au);  // rows keep their stored order

  Bytes someAlpha = noAlpha;
  // Byte 7 is the alpha of pixel (1, 0). One non-zero alpha is enough to have the whole channel
  // taken as real, so pixel (0, 0) now stays fully transparent where it became opaque above.
  someAlpha[7] = 9;
  ImageDecodeContext d;
  ASSERT_TRUE(Decode(kEncodingZlib, Deflate(someAlpha), d, 2, 2));
  EXPECT_EQ(TopDownPixel(d, 0, 0), 0x00030201u);
  EXPECT_EQ(TopDownPixel(d, 1, 0), 0x09060504u);
}

TEST(InflatePixels, RefusesStreamsThatDoNotMatchTheRecordSize) {
  // 64 bytes fill exactly 4 x 4 pixels of 4 bytes; 2 x 2 has room for 16 and 8 x 8 needs 256.
  const Bytes raw(4 * 4 * 4, 0x11);
  const Bytes z = Deflate(raw);
  // Inflates to more than 2 x 2 pixels: refused, and not a GIF either.
  EXPECT_FALSE(InflatePixels(z.data(), static_cast<int32_t>(z.size()), 2, 2));
  ImageDecodeContext c;
  EXPECT_FALSE(Decode(kEncodingZlib, z, c, 2, 2));
  // A size no stream of that length can fill is refused before allocating.
  EXPECT_FALSE(InflatePixels(z.data(), static_cast<int32_t>(z.size()), 100000, 100000));
  // 900 million pixels still fit a signed 32-bit count, but their 3.6 thousand million bytes do
  // not, so a check on the pixel count alone would let this size through.
  EXPECT_FALSE(InflatePixels(z.data(), static_cast<int32_t>(z.size()), 30000, 30000));
  EXPECT_FALSE(InflatePixels(z.data(), static_cast<int32_t>(z.size()), -4, 4));
  // A stream that ends early leaves the rest of the picture zero, not undefined.
  const PackedDib big = InflatePixels(z.data(), static_cast<int32_t>(z.size()), 8, 8);
  ASSERT_TRUE(big);
  // The 64 inflated bytes occupy offsets 40 to 103 behind the header. These two checks look at the
  // last of them and at the first byte after it.
  EXPECT_EQ(big.data()[40 + 4 * 16 - 1], 0x11);
  EXPECT_EQ(big.data()[40 + 4 * 16], 0);
}

TEST(LegacyImageRecord, RecordChecks) {
  const Bytes raw(16, 0x7F);
  Bytes record = test::LegacyImageRecord(kEncodingZlib, Deflate(raw), 2, 2);
  RecordBuffer buf(record.data(), record.size());
  // One context serves the whole test on purpose: the first decode fills it, and the refused ones
  // that follow must leave it alone, as the last two checks confirm.
  ImageDecodeContext c;
  EXPECT_TRUE(DecodeLegacyImageRecord(buf, 0, c));
  EXPECT_FALSE(DecodeLegacyImageRecord(buf, -1, c));
  EXPECT_FALSE(DecodeLegacyImageRecord(RecordBuffer(), 0, c));

  Bytes wrongType = record;
  test::SetI32(wrongType, 4, 2);
  EXPECT_FALSE(DecodeLegacyImageRecord(RecordBuffer(wrongType.data(), wrongType.size()), 0, c));

  Bytes pastTheEnd = record;
  test::SetI32(pastTheEnd, 28, static_cast<int32_t>(record.size()));
  EXPECT_FALSE(DecodeLegacyImageRecord(RecordBuffer(pastTheEnd.data(), pastTheEnd.size()), 0, c));
  Bytes negative = record;
  test::SetI32(negative, 24, -8);
  EXPECT_FALSE(DecodeLegacyImageRecord(RecordBuffer(negative.data(), negative.size()), 0, c));

  // A failed decode leaves the previous picture in place.
  EXPECT_EQ(c.Width, 2);
  EXPECT_TRUE(c.Dib);
}

// ---------------------------------------------------------------------------
// Packed DIBs and conversion

TEST(PackedDibDecode, PaletteDepthsConvertToOpaqueBgra) {
  // 8 bits, two palette entries (biClrUsed 2): index 5 keeps the previous colour.
  {
    // Three pixels per row plus one padding byte. The last pixel of the first row and the middle
    // one of the second use index 5, and both follow a blue pixel.
    const Bytes rows = {0, 1, 5, 0, /* row 2 */ 1, 5, 0, 0};
    const Bytes dib = test::PackedDib(3, 2, 8, {kRed, kBlue}, rows, 2);
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingDib, dib, c));
    EXPECT_EQ(c.PaletteCount, 2);
    // The pixels start after the 40-byte header and two palette entries of 4 bytes, because the
    // used colour count of 2 replaces the full 256 entries.
    EXPECT_EQ(c.PixelOffset, 48);
    ASSERT_TRUE(ConvertTo32Bit(c));
    // Decoding and converting keep the stored row order, so y = 0 here is the first row in memory,
    // which in a DIB of positive height is the bottom of the picture.
    EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF000000 | kRed);
    EXPECT_EQ(TopDownPixel(c, 1, 0), 0xFF000000 | kBlue);
    EXPECT_EQ(TopDownPixel(c, 2, 0), 0xFF000000 | kBlue);
    EXPECT_EQ(TopDownPixel(c, 1, 1), 0xFF000000 | kBlue);
  }
  // 8 bits, index past the palette as the very first pixel: white.
  {
    const Bytes dib = test::PackedDib(1, 1, 8, {kRed}, {9, 0, 0, 0}, 1);
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingDib, dib, c));
    ASSERT_TRUE(ConvertTo32Bit(c));
    EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFFFFFFFFu);
  }
  // 4 bits: high nibble first.
  {
    std::vector<uint32_t> palette(16, 0);
    palette[1] = kGreen;
    palette[2] = kGrey;
    // The nibbles read 1, 2, 1 and a spare 0. Three pixels need two bytes, and two more pad the
    // row to 4.
    const Bytes dib = test::PackedDib(3, 1, 4, palette, {0x12, 0x10, 0, 0});
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingDib, dib, c));
    ASSERT_TRUE(ConvertTo32Bit(c));
    EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFF000000 | kGreen);
    EXPECT_EQ(TopDownPixel(c, 1, 0), 0xFF000000 | kGrey);
    EXPECT_EQ(TopDownPixel(c, 2, 0), 0xFF000000 | kGreen);
  }
  // 1 bit: the palette is not consulted.
  {
    // 0xA0 is 1010 0000 in binary, and the highest bit is the leftmost pixel, so the row reads
    // white, black, white despite the red and green palette.
    const Bytes dib = test::PackedDib(3, 1, 1, {kRed, kGreen}, {0xA0, 0, 0, 0});
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingDib, dib, c));
    ASSERT_TRUE(ConvertTo32Bit(c));
    EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(TopDownPixel(c, 1, 0), 0xFF000000u);
    EXPECT_EQ(TopDownPixel(c, 2, 0), 0xFFFFFFFFu);
  }
  // 16 bits 5-5-5 and 24 bits.
  {
    const uint16_t w = (31 << 10) | (1 << 5) | 2;  // R 31, G 1, B 2
    const Bytes dib = test::PackedDib(
        1, 1, 16, {}, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), 0, 0});
    ImageDecodeContext c;
    ASSERT_TRUE(Decode(kEncodingDib, dib, c));
    ASSERT_TRUE(ConvertTo32Bit(c));
    // Five bits become eight by a shift of 3 with no rescaling: 31 gives 0xF8 and not 0xFF, 1
    // gives 0x08 and 2 gives 0x10.
    EXPECT_EQ(TopDownPixel(c, 0, 0), 0xFFF80810u);
    const Bytes dib24 = test::PackedDib(1, 1, 24, {}, {1, 2, 3, 0});
    ImageDecodeContext d;
    ASSERT_TRUE(Decode(kEncodingDib, dib24, d));
    ASSERT_TRUE(ConvertTo32Bit(d));
    EXPECT_EQ(TopDownPixel(d, 0, 0), 0xFF030201u);
  }
}

TEST(PackedDibDecode, HeadersThatClaimMoreThanTheDataAreRefused) {
  struct Case {
    const char* what;
    int32_t width, height;
    int bits;
    int32_t colourUsed;
  };
  // Each header gets 64 bytes of pixel data. The 2 x 2 cases would fit in that, so they are
  // refused for the odd field and not for missing rows. 0x40000000 palette entries of 4 bytes are
  // 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
  const Case cases[] = {
      {"100000 x 100000", 100000, 100000, 24, 0},
      {"rows past the data", 64, 64, 32, 0},
      {"negative height", 2, -2, 32, 0},
      {"zero width", 0, 2, 32, 0},
      {"depth 7", 2, 2, 7, 0},
      {"palette past the data", 2, 2, 8, 0x40000000},
      {"negative palette", 2, 2, 8, -3},
  };
  for (const Case& k : cases) {
    const Bytes dib = test::PackedDib(k.width, k.height, k.bits, {}, Bytes(64, 0), k.colourUsed);
    ImageDecodeContext c;
    EXPECT_FALSE(Decode(kEncodingDib, dib, c)) << k.what;
    EXPECT_FALSE(c.Dib) << k.what;
  }
}

TEST(FlipRows, ReversesRowsOfEveryDepth) {
  Bytes rows = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};  // three 4-byte rows
  // The second argument is the number of rows and the last is the width in pixels: 8 bits by 3
  // pixels pads to 4 bytes. With an odd count the middle row stays where it is.
  ASSERT_TRUE(FlipRows(8, 3, rows.data(), 3));
  EXPECT_EQ(rows, (Bytes{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
  // One 1-bit pixel still takes a 4-byte row. Two rows are swapped and the third is left, so 3, 2,
  // 1 becomes 2, 3, 1.
  ASSERT_TRUE(FlipRows(1, 2, rows.data(), 1));  // 4-byte rows again
  EXPECT_EQ(rows[0], 2);
  EXPECT_FALSE(FlipRows(8, 3, nullptr, 3));
  EXPECT_FALSE(FlipRows(8, 0, rows.data(), 3));
  EXPECT_FALSE(FlipRows(8, 3, rows.data(), 0));
  // 12 is not a DIB depth, so the flip is refused although pointer and size are valid.
  EXPECT_FALSE(FlipRows(12, 3, rows.data(), 3));
}

TEST(ConvertTo32Bit, NeedsAPicture) {
  ImageDecodeContext empty;
  EXPECT_FALSE(ConvertTo32Bit(empty));
}

}  // namespace
}  // namespace kv
