#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "Fixtures.h"
#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"
#include "model/CISMemoryFile.h"
#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/ImageFile.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::Bytes;

std::unique_ptr<CISImage> Solid(GraphicsDevice* device, int w, int h, uint8_t red) {
  auto image = std::make_unique<CISImage>(device, w, h);
  image->Fill(red, 10, 20, 255);
  return image;
}

std::vector<int32_t> Ids(const CISIconList& list) {
  std::vector<int32_t> ids;
  for (const auto& icon : list.GetIcons()) ids.push_back(icon->GetIconId());
  return ids;
}

template <typename T>
Bytes SaveRecord(const T& object) {
  CISMemoryFile file;
  const int32_t end = object.Save(&file, 0, CISImage::FormatContext(2), nullptr);
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

TEST(IconList, IdRules) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 2, 2, 100);
  CISIconList list;
  EXPECT_EQ(list.GetLastIconId(), -1);
  int32_t id = 99;
  ASSERT_TRUE(list.AddImage(image.get(), &id));
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(list.AddImage(image.get(), &id));
  EXPECT_EQ(id, 1);
  EXPECT_FALSE(list.AddImage(nullptr, &id));
  EXPECT_EQ(id, -1);
  EXPECT_NE(list.GetAt(0)->GetIconImage(), image.get());  // a copy

  // Without ids every new icon gets the last id + 1 of the list before the call.
  const CISImage* three[3] = {image.get(), image.get(), image.get()};
  CISIconList empty;
  ASSERT_TRUE(empty.ReplaceFromImages(3, three, nullptr));
  EXPECT_EQ(Ids(empty), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_TRUE(list.ReplaceFromImages(3, three, nullptr));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 2, 2}));
  const int32_t given[3] = {7, -4, 7};
  ASSERT_TRUE(list.ReplaceFromImages(3, three, given));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{7, -4, 7}));
  EXPECT_EQ(list.GetLastIconId(), 7);
  EXPECT_EQ(list.FindIconById(7), list.GetAt(0));  // the earliest
  EXPECT_EQ(list.FindIconById(5), nullptr);

  // Refused replacements leave the list as it was.
  EXPECT_FALSE(list.ReplaceFromImages(0, three, nullptr));
  EXPECT_FALSE(list.ReplaceFromImages(3, nullptr, nullptr));
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(IconList, ReplaceFromImagesMakesAnIconForEveryEntryEvenANullOne) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 2, 2, 100);
  CISIconList list;
  ASSERT_TRUE(
      list.ReplaceFromImages(1, std::array<const CISImage*, 1>{image.get()}.data(), nullptr));

  // A null entry gives an icon without a picture that keeps its id.
  const CISImage* mixed[3] = {nullptr, image.get(), nullptr};
  const int32_t ids[3] = {4, 5, 6};
  ASSERT_TRUE(list.ReplaceFromImages(3, mixed, ids));
  ASSERT_EQ(Ids(list), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(list.GetAt(0)->GetIconImage(), nullptr);
  EXPECT_FALSE(list.GetAt(0)->IsValid());
  EXPECT_TRUE(list.GetAt(1)->IsValid());
  EXPECT_EQ(list.FindIconById(6)->GetWidth(), 0);

  // Only null entries still replace the list.
  const CISImage* none[2] = {nullptr, nullptr};
  ASSERT_TRUE(list.ReplaceFromImages(2, none, nullptr));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{7, 7}))
      << "the last id + 1 of the list before the call";
  EXPECT_EQ(list.GetAt(1)->GetIconImage(), nullptr);
}

TEST(IconList, OwnershipRules) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 2, 2, 1);
  CISIconList list;
  auto* icon = new CISIcon(image.get(), 3);
  EXPECT_TRUE(list.AddIcon(icon));
  EXPECT_FALSE(list.AddIcon(icon));
  EXPECT_FALSE(list.AddIcon(static_cast<CISIcon*>(nullptr)));
  EXPECT_TRUE(list.ContainsIcon(icon));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(1), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  int32_t count = 0;
  std::vector<CISImage*> images;
  std::vector<int32_t> ids;
  list.GetIconArrays(&count, &images, &ids);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(images[0], icon->GetIconImage());
  EXPECT_EQ(ids[0], 3);
  EXPECT_TRUE(list.RemoveIcon(icon));  // deleted with it
  EXPECT_FALSE(list.RemoveIcon(nullptr));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(IconList, ReplaceFromMemoryKeepsIconsWhosePictureFailed) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 3, 2, 50);
  std::vector<uint8_t> png;
  ASSERT_TRUE(ImageFile::SaveToMemory(*image->GetTexture(), ImageFileFormat::Png, png));
  const uint8_t junk[4] = {1, 2, 3, 4};
  const uint8_t* datas[2] = {png.data(), junk};
  const int32_t sizes[2] = {static_cast<int32_t>(png.size()), 4};
  const int32_t ids[2] = {10, 11};
  CISIconList list;
  EXPECT_FALSE(list.ReplaceFromMemory(2, nullptr, datas, sizes, 0, 1, ids));
  EXPECT_FALSE(list.ReplaceFromMemory(2, device.get(), datas, nullptr, 0, 1, ids));
  ASSERT_TRUE(list.ReplaceFromMemory(2, device.get(), datas, sizes, 0, 1, ids));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.GetAt(0)->IsValid());
  EXPECT_EQ(list.GetAt(0)->GetWidth(), 3);
  EXPECT_FALSE(list.GetAt(1)->IsValid());
  EXPECT_EQ(list.GetAt(1)->GetIconId(), 11);
  EXPECT_EQ(list.GetAt(1)->GetWidth(), 0);

  const char16_t* paths[1] = {u"/nonexistent.png"};
  ASSERT_TRUE(list.ReplaceFromFiles(1, device.get(), paths, 0, 1, nullptr));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{12}));
  const int32_t resources[1] = {4711};
  ASSERT_TRUE(list.ReplaceFromResources(1, device.get(), u"PNG", resources, 0, 1, nullptr));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{13}));
  EXPECT_FALSE(list.GetAt(0)->IsValid());
}

TEST(IconRecord, IconSavesAndLoads) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 4, 3, 200);
  CISIcon icon(image.get(), 42);
  icon.SetName(u"rollover");
  icon.SetId(5);
  const Bytes rec = SaveRecord(icon);
  ASSERT_FALSE(rec.empty());
  RecordBuffer buf(rec.data(), rec.size());
  // Every field where the stored layout puts it, the offsets written out as
  // numbers.
  const test::I32At fields[] = {
      {8, 68},                                 // header size
      {12, 3},                                 // record type: icon
      {16, 3},                                 // kind: icon
      {20, 5},                                 // id
      {24, 18},                                // name size: "rollover" and its terminator
      {28, 68},                                // the name right after the header
      {40, static_cast<int32_t>(rec.size())},  // total size
      {44, 0},                                 // unused
      {48, buf.I32(32) + buf.I32(36)},         // the end of the parameter list
      {52, 0},                                 // unused
      {56, 68 + 18},                           // the image record right after the name
      {64, 42},                                // icon id
  };
  EXPECT_EQ(test::MisplacedI32s(rec, fields), "");
  EXPECT_EQ(buf.I32(68 + 18 + 12), 2) << "an image record where +56 says";
  EXPECT_EQ(buf.I32(60), buf.I32(68 + 18 + 40)) << "its size, as the image record says";

  CISIcon loaded;
  ASSERT_TRUE(loaded.Load(buf, 0, device.get()));
  EXPECT_EQ(loaded.GetIconId(), 42);
  EXPECT_EQ(loaded.GetId(), 5);
  EXPECT_EQ(std::u16string(loaded.GetName()), u"rollover");
  EXPECT_EQ(loaded.GetWidth(), 4);
  EXPECT_EQ(loaded.GetHeight(), 3);

  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Case bad[] = {
      {"type 4", rec::kTypeAt, 4},
      {"image inside the header", CISIcon::kImageOffsetAt, 20},
      {"image size 0", CISIcon::kImageSizeAt, 0},
      {"image past the end", CISIcon::kImageOffsetAt, 1 << 24},
  };
  for (const Case& k : bad) {
    Bytes b = rec;
    test::SetI32(b, k.at, k.value);
    CISIcon target(image.get(), 1);
    EXPECT_FALSE(target.Load(RecordBuffer(b.data(), b.size()), 0, device.get())) << k.what;
    EXPECT_EQ(target.GetIconId(), 1) << k.what;
    EXPECT_TRUE(target.IsValid()) << k.what;
  }
  CISIcon noDevice;
  EXPECT_FALSE(noDevice.Load(buf, 0, nullptr));
}

TEST(IconRecord, IconWithoutAPictureSavesNothing) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  CISIcon empty;
  CISMemoryFile file;
  EXPECT_EQ(empty.Save(&file, 8, nullptr, nullptr), 8);
  CISImage blank(device.get(), CISImage::kFilterNone);  // no texture
  CISIcon withEmpty(&blank, 3);
  EXPECT_FALSE(withEmpty.IsValid());
  EXPECT_EQ(withEmpty.Save(&file, 8, nullptr, nullptr), 8);

  // In a list it leaves no directory entry; the others keep theirs.
  auto image = Solid(device.get(), 2, 2, 10);
  CISIconList list;
  list.AddIcon(std::make_unique<CISIcon>(image.get(), 0));
  list.AddIcon(std::make_unique<CISIcon>(&blank, 1));
  list.AddIcon(std::make_unique<CISIcon>(image.get(), 2));
  list.SetName(u"states");
  const Bytes rec = SaveRecord(list);
  RecordBuffer buf(rec.data(), rec.size());
  EXPECT_EQ(buf.I32(rec::kChildCountAt), 3);
  EXPECT_EQ(buf.I32(rec::kChildBytesAt), 0);
  const int32_t dir = buf.I32(rec::kDirectoryOffsetAt);
  EXPECT_EQ(rec::ReadDirectoryEntry(buf, dir, 3, 0).type, 3);
  EXPECT_EQ(rec::ReadDirectoryEntry(buf, dir, 3, 1).type, 3);
  EXPECT_EQ(rec::ReadDirectoryEntry(buf, dir, 3, 2).type, 0);
  EXPECT_EQ(buf.I32(rec::kTotalSizeAt), static_cast<int32_t>(rec.size()));

  CISIconList loaded;
  loaded.AddIcon(std::make_unique<CISIcon>(image.get(), 77));  // replaced by the load
  ASSERT_TRUE(loaded.Load(buf, 0, device.get()));
  EXPECT_EQ(Ids(loaded), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(std::u16string(loaded.GetName()), u"states");
}

TEST(IconRecord, ListLoadSkipsWhatDoesNotLoad) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 2, 2, 10);
  CISIconList list;
  for (int i = 0; i < 3; ++i) list.AddIcon(std::make_unique<CISIcon>(image.get(), i));
  const Bytes good = SaveRecord(list);
  RecordBuffer buf(good.data(), good.size());
  const int32_t dir = buf.I32(rec::kDirectoryOffsetAt);

  Bytes b = good;
  test::SetI32(b, static_cast<size_t>(dir) + 4 * 1, 9);                  // entry 1: type 9
  test::SetI32(b, static_cast<size_t>(dir) + 4 * (2 * 3 + 2), 1 << 28);  // entry 2: offset outside
  CISIconList loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(b.data(), b.size()), 0, device.get()));
  EXPECT_EQ(Ids(loaded), (std::vector<int32_t>{0}));

  // A directory that does not fit the buffer refuses the record unchanged.
  Bytes huge = good;
  test::SetI32(huge, rec::kChildCountAt, 1 << 26);
  CISIconList kept;
  kept.AddIcon(std::make_unique<CISIcon>(image.get(), 5));
  EXPECT_FALSE(kept.Load(RecordBuffer(huge.data(), huge.size()), 0, device.get()));
  EXPECT_EQ(Ids(kept), (std::vector<int32_t>{5}));
  EXPECT_FALSE(kept.Load(buf, 0 + 4, device.get()));
  // Without a device no picture loads, so every icon is left out.
  CISIconList noDevice;
  EXPECT_TRUE(noDevice.Load(buf, 0, nullptr));
  EXPECT_EQ(noDevice.GetCount(), 0);

  // Copies are deep.
  CISIconList copy;
  ASSERT_TRUE(copy.CopyIconListFrom(&list));
  EXPECT_FALSE(copy.CopyIconListFrom(&copy));
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_NE(copy.GetAt(0)->GetIconImage(), list.GetAt(0)->GetIconImage());
  auto clone = list.Clone();
  EXPECT_EQ(Ids(*dynamic_cast<CISIconList*>(clone.get())), (std::vector<int32_t>{0, 1, 2}));
}

TEST(IconRecord, LegacyIconReadsItsImageRecord) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  const Bytes pixels = {9, 9, 9, 255};
  uLongf size = compressBound(4);
  Bytes z(size);
  compress(z.data(), &size, pixels.data(), 4);
  z.resize(size);
  // Legacy icon (type 3, id at +20, image record offset at +24), then the image record.
  Bytes rec(40, 0);
  test::SetI32(rec, 4, 3);
  test::SetI32(rec, 20, 6);
  test::SetI32(rec, 24, 40);
  Bytes image = test::LegacyImageRecord(2, z, 1, 1);
  test::SetI32(image, 24, 40 + 260);
  rec.insert(rec.end(), image.begin(), image.end());
  CISIcon icon;
  ASSERT_TRUE(icon.LoadLegacy(RecordBuffer(rec.data(), rec.size()), 0, 100, 100, device.get()));
  EXPECT_EQ(icon.GetIconId(), 6);
  EXPECT_EQ(icon.GetWidth(), 1);
  Bytes wrong = rec;
  test::SetI32(wrong, 4, 2);
  EXPECT_FALSE(icon.LoadLegacy(RecordBuffer(wrong.data(), wrong.size()), 0, 0, 0, device.get()));
  Bytes broken = rec;
  test::SetI32(broken, 24, 1 << 20);
  CISIcon other;
  EXPECT_FALSE(other.LoadLegacy(RecordBuffer(broken.data(), broken.size()), 0, 0, 0, device.get()));
  EXPECT_EQ(other.GetIconImage(), nullptr);
}

TEST(Icon, CopyAndSetters) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto image = Solid(device.get(), 2, 3, 10);
  CISIcon icon;
  EXPECT_EQ(icon.GetIconId(), -1);
  EXPECT_FALSE(icon.SetIconImage(nullptr));
  EXPECT_TRUE(icon.SetImageAndId(image.get(), 4));
  EXPECT_FALSE(icon.SetIconImage(icon.GetIconImage()));
  EXPECT_EQ(icon.GetHeight(), 3);
  CISIcon copy;
  EXPECT_FALSE(copy.CopyIconFrom(nullptr));
  EXPECT_FALSE(copy.CopyIconFrom(&copy));
  ASSERT_TRUE(copy.CopyIconFrom(&icon));
  EXPECT_EQ(copy.GetIconId(), 4);
  EXPECT_NE(copy.GetIconImage(), icon.GetIconImage());
  CISIcon none;
  ASSERT_TRUE(copy.CopyIconFrom(&none));
  EXPECT_EQ(copy.GetIconImage(), nullptr);
  icon.ReleaseAll();
  EXPECT_EQ(icon.GetIconImage(), nullptr);
  EXPECT_EQ(icon.GetSavedSize(), 136 + icon.GetParametersSavedSize());
}

}  // namespace
}  // namespace kv
