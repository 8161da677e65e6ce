#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "Fixtures.h"
#include "imaging/CISImage.h"
#include "model/CISMemoryFile.h"
#include "model/FileData.h"
#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/ImageFile.h"
#include "support/HeadlessDevice.h"
#include "support/ImagePixels.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::Bytes;
using test::Frame;
using test::PixelOf;
using test::ReadFrame;
using test::SetPixel;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                   kBlue = 0xFF0000FF;

void FillArgb(CISImage& image, uint32_t argb) {
  ASSERT_TRUE(image.Fill(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)));
}

// Saves `image` as a record at offset 0 and returns the bytes.
Bytes SaveRecord(const CISImage& image, int32_t format) {
  CISMemoryFile file;
  const int32_t end = image.Save(&file, 0, CISImage::FormatContext(format), nullptr);
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

// ---------------------------------------------------------------------------
// Records

TEST(ImageRecord, SavedPictureLoadsBackWithNameIdAndParameters) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 5, 3);
  ASSERT_TRUE(image.IsValid());
  FillArgb(image, kGreen);
  SetPixel(image, 4, 2, kRed);
  image.SetName(u"band");
  image.SetId(17);
  image.AddParameter(3, "\x05\0\0\0", 4, u"n", 1);

  for (int32_t format : {0, 2, 4}) {
    const Bytes rec = SaveRecord(image, format);
    ASSERT_FALSE(rec.empty()) << format;
    RecordBuffer buf(rec.data(), rec.size());
    // Every field where the stored layout puts it, the offsets written out
    // as numbers: the name, the image file and the parameter list follow
    // one another.
    const int32_t fileSize = buf.I32(64), paramOffset = 80 + 10 + fileSize;
    const test::I32At fields[] = {
        {8, 80},                                 // header size
        {12, 2},                                 // record type: image
        {16, 2},                                 // kind: image
        {20, 17},                                // id
        {24, 10},                                // name size: "band" and its terminator
        {28, 80},                                // the name right after the header
        {32, paramOffset},                       // parameter-list offset
        {40, static_cast<int32_t>(rec.size())},  // total size
        {44, 0},                                 // unused
        {48, paramOffset},                       // the parameter-list offset again
        {52, 0},                                 // unused
        {56, format},                            // image file format code
        {60, 80 + 10},                           // the image file right after the name
        {68, 5},                                 // width
        {72, 3},                                 // height
        {76, 32},                                // bits per pixel
    };
    EXPECT_EQ(test::MisplacedI32s(rec, fields), "");
    EXPECT_GT(fileSize, 0);
    EXPECT_EQ(buf.I32(40), paramOffset + buf.I32(36));

    CISImage loaded;
    ASSERT_TRUE(loaded.Load(buf, 0, device.get())) << format;
    EXPECT_EQ(loaded.GetWidth(), 5);
    EXPECT_EQ(loaded.GetHeight(), 3);
    EXPECT_EQ(loaded.GetDevice(), device.get());
    EXPECT_EQ(PixelOf(loaded, 0, 0), kGreen);
    EXPECT_EQ(PixelOf(loaded, 4, 2), kRed);
    EXPECT_EQ(std::u16string(loaded.GetName()), u"band");
    EXPECT_EQ(loaded.GetId(), 17);
    EXPECT_EQ(loaded.GetParameterCount(), 1);
  }
}

TEST(ImageRecord, OpaqueBlackIsKeyedToTransparent) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 2, 2);
  FillArgb(image, kBlack);
  SetPixel(image, 1, 1, kBlue);
  SetPixel(image, 1, 0, 0x80000000);  // black but not opaque: kept
  const Bytes rec = SaveRecord(image, 2);
  CISImage loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(rec.data(), rec.size()), 0, device.get()));
  EXPECT_EQ(PixelOf(loaded, 0, 0), 0x00000000u);
  EXPECT_EQ(PixelOf(loaded, 1, 0), 0x80000000u);
  EXPECT_EQ(PixelOf(loaded, 1, 1), kBlue);
}

TEST(ImageRecord, SavedSizeIsThePictureNotItsTexture) {
  // A picture loaded into a power-of-two texture (5 x 3 in 8 x 4) saves and
  // reloads at 5 x 3.
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 5, 3);
  FillArgb(image, kRed);
  const Bytes rec = SaveRecord(image, 2);
  CISImage loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(rec.data(), rec.size()), 0, device.get()));
  ASSERT_EQ(loaded.GetTexture()->Width(), 8);
  const Bytes again = SaveRecord(loaded, 2);
  CISImage reloaded;
  ASSERT_TRUE(reloaded.Load(RecordBuffer(again.data(), again.size()), 0, device.get()));
  EXPECT_EQ(reloaded.GetWidth(), 5);
  EXPECT_EQ(reloaded.GetHeight(), 3);
}

TEST(ImageRecord, DamagedRecordsAreRefusedAndChangeNothing) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage source(device.get(), 3, 3);
  FillArgb(source, kRed);
  source.SetName(u"pic");
  const Bytes good = SaveRecord(source, 2);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"format code 7, valid PNG bytes", CISImage::kFormatAt, 7},
      {"negative format code", CISImage::kFormatAt, -1},
      {"data inside the header", CISImage::kDataOffsetAt, 40},
      {"empty data", CISImage::kDataSizeAt, 0},
      {"data past the end", CISImage::kDataSizeAt, 1 << 20},
      {"data offset past the end", CISImage::kDataOffsetAt, 1 << 30},
      {"zero width", CISImage::kWidthAt, 0},
      {"zero height", CISImage::kHeightAt, 0},
      {"24 bits", CISImage::kBitsAt, 24},
      {"record type 3", rec::kTypeAt, 3},
      {"name offset past the end", rec::kNameOffsetAt, 1 << 30},
  };
  for (const Case& k : cases) {
    Bytes bad = good;
    test::SetI32(bad, k.at, k.value);
    CISImage image(device.get(), 2, 2);
    FillArgb(image, kBlue);
    image.SetName(u"old");
    EXPECT_FALSE(image.Load(RecordBuffer(bad.data(), bad.size()), 0, device.get())) << k.what;
    EXPECT_EQ(image.GetWidth(), 2) << k.what;
    EXPECT_EQ(PixelOf(image, 0, 0), kBlue) << k.what;
    EXPECT_EQ(std::u16string(image.GetName()), u"old") << k.what;
  }
  // Image bytes that do not decode.
  Bytes garbage = good;
  const auto dataAt =
      static_cast<size_t>(RecordBuffer(good.data(), good.size()).I32(CISImage::kDataOffsetAt));
  std::memset(garbage.data() + dataAt, 0x5A, 16);
  CISImage image;
  EXPECT_FALSE(image.Load(RecordBuffer(garbage.data(), garbage.size()), 0, device.get()));
  EXPECT_FALSE(image.IsValid());
  // A record cut anywhere before the end of its image bytes fails cleanly.
  const size_t dataEnd =
      dataAt +
      static_cast<size_t>(RecordBuffer(good.data(), good.size()).I32(CISImage::kDataSizeAt));
  for (size_t n = 0; n < dataEnd; n += 7) {
    CISImage cut;
    EXPECT_FALSE(cut.Load(RecordBuffer(good.data(), n), 0, device.get())) << n;
  }
}

Bytes ZlibRecord(int32_t w, int32_t h, const Bytes& pixels) {
  uLongf size = compressBound(static_cast<uLong>(pixels.size()));
  Bytes z(size);
  compress(z.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()));
  z.resize(size);
  return test::LegacyImageRecord(2, z, w, h);
}

TEST(ImageRecord, LegacyRecordFillsThePictureOnly) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  // 2 x 2 pixels, rows in stored order; alpha all 0 so they become opaque.
  const Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  const Bytes rec = ZlibRecord(2, 2, pixels);
  CISImage image;
  image.SetName(u"kept");
  image.SetId(9);
  ASSERT_TRUE(image.Load(RecordBuffer(rec.data(), rec.size()), 0, device.get()));
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(PixelOf(image, 0, 0), 0xFF030201u);
  EXPECT_EQ(PixelOf(image, 1, 1), 0xFF0C0B0Au);
  EXPECT_EQ(std::u16string(image.GetName()), u"kept");
  EXPECT_EQ(image.GetId(), 9);
}

TEST(ImageRecord, LegacyPicturesStandUpright) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  const auto red = [](uint32_t v) { return (v >> 16) & 0xFF; };
  const auto blue = [](uint32_t v) { return v & 0xFF; };
  // JPEG: top half red, bottom half blue.
  const Bytes jpeg = test::LegacyImageRecord(1, test::MakeJpeg({.width = 16, .height = 8}));
  CISImage fromJpeg;
  ASSERT_TRUE(fromJpeg.Load(RecordBuffer(jpeg.data(), jpeg.size()), 0, device.get()));
  EXPECT_GT(red(PixelOf(fromJpeg, 4, 0)), 200u);
  EXPECT_GT(blue(PixelOf(fromJpeg, 4, 7)), 200u);
  // Packed DIB, bottom-up rows: the first stored row is the bottom one.
  const Bytes rows = {255, 0, 0, 0, /* top */ 0, 0, 255, 0};
  const Bytes dib = test::LegacyImageRecord(0, test::PackedDib(1, 2, 24, {}, rows));
  CISImage fromDib;
  ASSERT_TRUE(fromDib.Load(RecordBuffer(dib.data(), dib.size()), 0, device.get()));
  EXPECT_EQ(PixelOf(fromDib, 0, 0), kRed);
  EXPECT_EQ(PixelOf(fromDib, 0, 1), kBlue);
  // GIF data under another encoding number are still read top-down.
  test::GifFrame f;
  f.width = 1;
  f.height = 2;
  f.indices = {0, 1};
  Bytes gif = test::GifHeader(1, 2, {0xFF0000, 0x0000FF}, 0, true);
  test::PutGifFrame(gif, f);
  gif.push_back(';');
  const Bytes gifAsJpeg = test::LegacyImageRecord(1, gif);
  CISImage fromGif;
  ASSERT_TRUE(fromGif.Load(RecordBuffer(gifAsJpeg.data(), gifAsJpeg.size()), 0, device.get()));
  EXPECT_EQ(PixelOf(fromGif, 0, 0), kBlack);  // two colours: black and white
  EXPECT_EQ(PixelOf(fromGif, 0, 1), kWhite);
}

TEST(ImageRecord, WithoutADeviceNothingLoads) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage source(device.get(), 2, 2);
  FillArgb(source, kRed);
  const Bytes current = SaveRecord(source, 2);
  const Bytes legacy = ZlibRecord(1, 1, {1, 2, 3, 4});
  for (const Bytes* rec : {&current, &legacy}) {
    CISImage image;
    EXPECT_FALSE(image.Load(RecordBuffer(rec->data(), rec->size()), 0, nullptr));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetTexture(), nullptr);
  }
}

TEST(ImageRecord, InvalidImageSavesNothing) {
  CISImage empty;
  CISMemoryFile file;
  EXPECT_EQ(empty.Save(&file, 12, CISImage::FormatContext(2), nullptr), 12);
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 2, 2);
  EXPECT_EQ(image.Save(nullptr, 12, nullptr, nullptr), 12);
}

TEST(ImageRecord, SavedSizeBoundsWhatEveryFormatWrites) {
  // Noise is the hardest picture to compress; a single pixel is all headers.
  KV_HEADLESS_DEVICE(device, 8, 8);
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 23}}) {
    CISImage image(device.get(), w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        SetPixel(image, x, y, seed | 0xFF000000u);
      }
    for (int32_t format = 0; format < CISImage::kRecordFormatCount; ++format) {
      CISMemoryFile file;
      const int32_t end = image.Save(&file, 0, CISImage::FormatContext(format), nullptr);
      ASSERT_GT(end, 0) << w << "x" << h << " format " << format;
      EXPECT_LE(end, image.GetSavedSize()) << w << "x" << h << " format " << format;
    }
  }
}

// ---------------------------------------------------------------------------
// Creation, state and pixels

TEST(Image, CreateBlankKeepsPixelsOfTheSameSize) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 4, 3);
  FillArgb(image, kRed);
  Texture* before = image.GetTexture();
  EXPECT_TRUE(image.CreateBlank(4, 3));
  EXPECT_EQ(image.GetTexture(), before);
  EXPECT_EQ(PixelOf(image, 3, 2), kRed);
  EXPECT_TRUE(image.CreateBlank(5, 3));
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(image.GetRowBytes(), 20);
  EXPECT_FALSE(image.CreateBlank(0, 3));
  EXPECT_FALSE(image.CreateBlank(3, -1));
  EXPECT_EQ(image.GetWidth(), 5);
  CISImage noDevice;
  EXPECT_FALSE(noDevice.CreateBlank(2, 2));
}

TEST(Image, SecondDeviceIsRefused) {
  KV_HEADLESS_DEVICE(first, 8, 8);
  KV_HEADLESS_DEVICE(second, 8, 8);
  CISImage image;
  EXPECT_FALSE(image.SetDevice(nullptr));
  EXPECT_TRUE(image.SetDevice(first.get()));
  EXPECT_FALSE(image.SetDevice(second.get()));
  EXPECT_EQ(image.GetDevice(), first.get());
  image.Reset(second.get(), CISImage::kFilterLinear);  // Reset does replace it
  EXPECT_EQ(image.GetDevice(), second.get());
  EXPECT_EQ(image.GetLoadFilter(), CISImage::kFilterLinear);
}

TEST(Image, LoadsFromMemoryIntoAPowerOfTwoTexture) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage source(device.get(), 3, 5);
  FillArgb(source, kBlack);
  SetPixel(source, 2, 4, kGreen);
  std::vector<uint8_t> png;
  ASSERT_TRUE(ImageFile::SaveToMemory(*source.GetTexture(), ImageFileFormat::Png, png));

  CISImage image(device.get(), png.data(), static_cast<int32_t>(png.size()), 0u,
                 CISImage::kFilterNone);
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 5);
  EXPECT_EQ(image.GetTexture()->Width(), 4);
  EXPECT_EQ(image.GetTexture()->Height(), 8);
  EXPECT_EQ(PixelOf(image, 0, 0), kBlack);  // no colour key
  EXPECT_EQ(PixelOf(image, 2, 4), kGreen);
  EXPECT_EQ(PixelOf(image, 3, 0), 0u);  // outside the picture: transparent

  // A failed load keeps the picture.
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(image.LoadFromMemory(junk, 8, 0));
  EXPECT_FALSE(image.LoadFromMemory(nullptr, 8, 0));
  EXPECT_FALSE(image.LoadFromMemory(junk, 0, 0));
  EXPECT_FALSE(image.LoadFromFile(nullptr, 0));
  EXPECT_FALSE(image.LoadFromFile(u"/nonexistent/picture.png", 0));
  EXPECT_FALSE(image.LoadFromResource(u"PNG", 4711, 0));
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(PixelOf(image, 2, 4), kGreen);
}

TEST(Image, LoadsFromAnEmbeddedResource) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  // The resource must outlive the registration: it lives for the process.
  static std::vector<uint8_t> png;
  if (png.empty()) {
    CISImage source(device.get(), 3, 2);
    FillArgb(source, kBlack);
    SetPixel(source, 2, 1, kRed);
    ASSERT_TRUE(ImageFile::SaveToMemory(*source.GetTexture(), ImageFileFormat::Png, png));
    static const ResourceRegistration registration(u"PNG", 9001, png.data(),
                                                   static_cast<int32_t>(png.size()));
  }
  CISImage image(device.get(), u"PNG", 9001, kBlack, CISImage::kFilterNone);
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(PixelOf(image, 0, 0), 0u);  // keyed
  EXPECT_EQ(PixelOf(image, 2, 1), kRed);
  EXPECT_FALSE(image.LoadFromResource(nullptr, 9001, 0));
  EXPECT_FALSE(image.LoadFromResource(u"PNG", 9002, 0));
  EXPECT_FALSE(CISImage().LoadFromResource(u"PNG", 9001, 0));  // no device
}

TEST(Image, SaveToFileWritesThePicture) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 3, 2);
  FillArgb(image, kBlue);
  const std::string path = ::testing::TempDir() + "kv_image_save.png";
  std::u16string wide(path.begin(), path.end());
  ASSERT_TRUE(image.SaveToFile(wide.c_str(), static_cast<int32_t>(ImageFileFormat::Png)));
  CISImage loaded(device.get(), wide.c_str(), 0u, CISImage::kFilterNone);
  ASSERT_TRUE(loaded.IsValid());
  EXPECT_EQ(loaded.GetWidth(), 3);
  EXPECT_EQ(PixelOf(loaded, 2, 1), kBlue);
  std::remove(path.c_str());
  EXPECT_FALSE(CISImage().SaveToFile(wide.c_str(), 3));
}

TEST(Image, FlipsAndPixelWrites) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 3, 3);
  // Row y, column x holds 0xFF0000yx.
  std::vector<uint8_t> pixels(3 * 3 * 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(y << 4 | x);
      std::memcpy(&pixels[static_cast<size_t>((y * 3 + x) * 4)], &v, 4);
    }
  ASSERT_TRUE(image.WritePixels(pixels.data()));
  EXPECT_FALSE(image.WritePixels(nullptr));
  ASSERT_TRUE(image.FlipVertical());
  EXPECT_EQ(PixelOf(image, 0, 0), 0xFF000020u);
  EXPECT_EQ(PixelOf(image, 1, 1), 0xFF000011u);  // the middle row stays
  EXPECT_EQ(PixelOf(image, 2, 2), 0xFF000002u);
  ASSERT_TRUE(image.FlipHorizontal());
  EXPECT_EQ(PixelOf(image, 0, 0), 0xFF000022u);
  EXPECT_EQ(PixelOf(image, 1, 1), 0xFF000011u);
  EXPECT_EQ(PixelOf(image, 2, 2), 0xFF000000u);

  CISImage empty;
  EXPECT_FALSE(empty.FlipVertical());
  EXPECT_FALSE(empty.Fill(1, 2, 3, 4));
  EXPECT_EQ(empty.LockPixels().bits, nullptr);
  EXPECT_FALSE(empty.UnlockPixels());
}

TEST(Image, CopyAndCloneTakeEverything) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISImage image(device.get(), 4, 2);
  FillArgb(image, kGreen);
  image.SetName(u"orig");
  image.SetLoadFilter(CISImage::kFilterLinear);
  auto clone = image.Clone();
  auto* copy = dynamic_cast<CISImage*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsValid());
  EXPECT_NE(copy->GetTexture(), image.GetTexture());
  EXPECT_EQ(copy->GetWidth(), 4);
  EXPECT_EQ(copy->GetLoadFilter(), CISImage::kFilterLinear);
  EXPECT_EQ(std::u16string(copy->GetName()), u"orig");
  EXPECT_EQ(PixelOf(*copy, 3, 1), kGreen);
  CISImage other;
  EXPECT_FALSE(other.CopyImageFrom(nullptr));
  EXPECT_FALSE(other.CopyImageFrom(&other));
  const CISImage blank;
  EXPECT_FALSE(other.CopyImageFrom(&blank));
  EXPECT_EQ(blank.Clone(), nullptr);  // nothing to copy: no half-made image
  EXPECT_TRUE(other.CopyImageFrom(&image));
  EXPECT_EQ(other.GetDevice(), device.get());
  image.ReleaseAll();
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetName(), nullptr);
}

// ---------------------------------------------------------------------------
// Drawing (read back from the headless device)

struct Canvas {
  GraphicsDevice& device;
  SpriteBatch sprites;
  explicit Canvas(GraphicsDevice& d) : device(d), sprites(d) {
    device.BeginScene();
    device.Clear(kClearTarget, kBlack, 1.0f, 0);
    sprites.Begin();
  }
  Frame Finish() {
    sprites.End();
    device.EndScene();
    return ReadFrame(device);
  }
};

TEST(ImageDrawing, FittedKeepsProportionsAndCentres) {
  KV_HEADLESS_DEVICE(device, 100, 100);
  CISImage image(device.get(), 200, 100);
  FillArgb(image, kWhite);
  Canvas canvas(*device);
  ASSERT_TRUE(image.DrawFitted(&canvas.sprites, Rect{0, 0, 100, 100}, kWhite));
  const Frame f = canvas.Finish();
  EXPECT_EQ(f.At(50, 24).Argb(), kBlack);
  EXPECT_EQ(f.At(50, 25).Argb(), kWhite);
  EXPECT_EQ(f.At(0, 50).Argb(), kWhite);
  EXPECT_EQ(f.At(99, 74).Argb(), kWhite);
  EXPECT_EQ(f.At(50, 75).Argb(), kBlack);
}

TEST(ImageDrawing, StretchedScaledSizedAndAt) {
  KV_HEADLESS_DEVICE(device, 40, 40);
  CISImage image(device.get(), 4, 2);
  FillArgb(image, kGreen);
  Canvas canvas(*device);
  const Matrix before = canvas.sprites.GetTransform();
  EXPECT_TRUE(image.DrawStretched(&canvas.sprites, Rect{0, 0, 8, 8}, Rect{0, 0, 4, 2}, kWhite));
  EXPECT_TRUE(canvas.sprites.GetTransform() == before);                      // restored
  EXPECT_TRUE(image.DrawAt(&canvas.sprites, 20, 0, kWhite));                 // 4 x 2
  EXPECT_TRUE(image.DrawScaled(&canvas.sprites, 20, 10, 2.5, 3.0, kWhite));  // 10 x 6
  EXPECT_TRUE(image.DrawSized(&canvas.sprites, 10, 30, -5, 5, kWhite));      // (5, 30)-(10, 35)
  EXPECT_FALSE(image.DrawAt(nullptr, 0, 0, kWhite));
  EXPECT_FALSE(CISImage().DrawAt(&canvas.sprites, 0, 0, kWhite));
  const Frame f = canvas.Finish();
  EXPECT_EQ(f.At(7, 7).Argb(), kGreen);
  EXPECT_EQ(f.At(8, 7).Argb(), kBlack);
  EXPECT_EQ(f.At(23, 1).Argb(), kGreen);
  EXPECT_EQ(f.At(24, 1).Argb(), kBlack);
  EXPECT_EQ(f.At(23, 2).Argb(), kBlack);
  EXPECT_EQ(f.At(29, 15).Argb(), kGreen);
  EXPECT_EQ(f.At(30, 15).Argb(), kBlack);
  EXPECT_EQ(f.At(29, 16).Argb(), kBlack);
  EXPECT_EQ(f.At(5, 30).Argb(), kGreen);
  EXPECT_EQ(f.At(4, 30).Argb(), kBlack);
  EXPECT_EQ(f.At(9, 34).Argb(), kGreen);
  EXPECT_EQ(f.At(10, 34).Argb(), kBlack);
}

// A 10 x 4 picture whose first column is red and the rest green.
std::unique_ptr<CISImage> StripedPicture(GraphicsDevice* device) {
  auto image = std::make_unique<CISImage>(device, 10, 4);
  FillArgb(*image, kGreen);
  for (int y = 0; y < 4; ++y) SetPixel(*image, 0, y, kRed);
  return image;
}

TEST(ImageDrawing, TiledAcrossCutsTheLastTile) {
  KV_HEADLESS_DEVICE(device, 40, 20);
  auto image = StripedPicture(device.get());
  Canvas canvas(*device);
  ASSERT_TRUE(image->DrawTiled(&canvas.sprites, Rect{0, 2, 25, 12}, Rect{0, 0, 10, 4}, 1, kWhite));
  const Frame f = canvas.Finish();
  // Tiles of widths 10, 10 and 5: a red column starts each.
  for (int x : {0, 10, 20}) EXPECT_EQ(f.At(x, 6).Argb(), kRed) << x;
  for (int x : {1, 9, 11, 19, 21, 24}) EXPECT_EQ(f.At(x, 6).Argb(), kGreen) << x;
  EXPECT_EQ(f.At(25, 6).Argb(), kBlack);
  EXPECT_EQ(f.At(5, 11).Argb(), kGreen);  // stretched to the full height
  EXPECT_EQ(f.At(5, 12).Argb(), kBlack);
}

TEST(ImageDrawing, TiledSourceIsMovedInsideThePicture) {
  KV_HEADLESS_DEVICE(device, 40, 20);
  auto image = StripedPicture(device.get());
  SetPixel(*image, 9, 0, kBlue);
  Canvas canvas(*device);
  // A 2 x 1 source hanging off the right and top: moved to (8, 0)-(10, 1)
  // keeping its distance from the bottom (clamped), tiled both ways.
  ASSERT_TRUE(
      image->DrawTiled(&canvas.sprites, Rect{0, 0, 5, 3}, Rect{30, -10, 32, -9}, 3, kWhite));
  const Frame f = canvas.Finish();
  EXPECT_EQ(f.At(0, 0).Argb(), kGreen);
  EXPECT_EQ(f.At(1, 0).Argb(), kBlue);
  EXPECT_EQ(f.At(3, 2).Argb(), kBlue);
  EXPECT_EQ(f.At(4, 1).Argb(), kGreen);  // last column cropped to 1 pixel
  EXPECT_EQ(f.At(5, 0).Argb(), kBlack);
  EXPECT_EQ(f.At(0, 3).Argb(), kBlack);
}

TEST(ImageDrawing, TiledDownAndModeChecks) {
  KV_HEADLESS_DEVICE(device, 40, 40);
  auto image = std::make_unique<CISImage>(device.get(), 4, 10);
  FillArgb(*image, kGreen);
  for (int x = 0; x < 4; ++x) SetPixel(*image, x, 0, kRed);
  Canvas canvas(*device);
  ASSERT_TRUE(image->DrawTiled(&canvas.sprites, Rect{0, 0, 8, 25}, Rect{0, 0, 4, 10}, 2, kWhite));
  EXPECT_FALSE(image->DrawTiled(&canvas.sprites, Rect{0, 0, 8, 25}, Rect{0, 0, 4, 10}, 4, kWhite));
  EXPECT_TRUE(image->DrawTiled(&canvas.sprites, Rect{30, 0, 30, 10}, Rect{0, 0, 4, 10}, 1, kWhite));
  const Frame f = canvas.Finish();
  for (int y : {0, 10, 20}) EXPECT_EQ(f.At(7, y).Argb(), kRed) << y;
  EXPECT_EQ(f.At(7, 24).Argb(), kGreen);
  EXPECT_EQ(f.At(7, 25).Argb(), kBlack);
}

}  // namespace
}  // namespace kv
