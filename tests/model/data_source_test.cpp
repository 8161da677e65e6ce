#include <gtest/gtest.h>

#include "model/CIDataSource.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

std::vector<uint8_t> Save(const CIDataSource& s, int32_t at = 0) {
  return test::SaveBytes([&](CISFile& f, int32_t o) { return s.Save(&f, o, nullptr, nullptr); }, at);
}

TEST(DataSource, FileSourceLayout) {
  CIDataSource s;
  s.SetKind(CIDataSource::kKindFile);
  s.SetLocation(u"video1.mp4");  // 10 characters
  const auto bytes = Save(s, 8);
  EXPECT_EQ(GetI32(bytes, 8 + 40), 130);
  EXPECT_EQ(GetI32(bytes, 8 + 60), 8 + 130) << "block offset after the strings";
  EXPECT_EQ(GetI32(bytes, 8 + 16), 1);
  EXPECT_EQ(GetI32(bytes, 8 + 56), 1);
  EXPECT_EQ(GetI32(bytes, 8 + 76), 22);
  EXPECT_EQ(GetI32(bytes, 8 + 80), 8 + 108);
  EXPECT_EQ(GetI32(bytes, 8 + 20), 0) << "no id";
}

TEST(DataSource, RoundTripWithEveryField) {
  CIDataSource s;
  s.SetKind(7);
  s.SetLocation(u"a.mp4");
  s.SetString2(u"two");
  s.SetString4(u"four");
  s.SetValue1(-3);
  s.SetValue2(9);
  s.SetBlock("\x01\x02\x03", 3);
  const auto bytes = Save(s);
  CIDataSource loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetKind(), 7);
  EXPECT_EQ(std::u16string(loaded.GetLocation()), u"a.mp4");
  EXPECT_EQ(loaded.GetString3(), nullptr);
  EXPECT_EQ(std::u16string(loaded.GetString4()), u"four");
  EXPECT_EQ(loaded.GetValue1(), -3);
  EXPECT_EQ(loaded.GetBlockSize(), 3);
  EXPECT_EQ(Save(loaded), bytes);
  EXPECT_EQ(s.GetSavedSize(), 216 + 12 + 8 + 10 + 3);
}

TEST(DataSource, KindComesFromTheCopyAt56) {
  CIDataSource s;
  s.SetKind(1);
  auto bytes = Save(s);
  PutI32(bytes, 16, 0);
  PutI32(bytes, 56, 2);
  CIDataSource loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetKind(), 2);
  PutI32(bytes, 12, 6);
  EXPECT_FALSE(loaded.Load(View(bytes), 0, nullptr)) << "type must be 13";
}

TEST(DataSource, BlockPastTheEndRefusesTheRecord) {
  CIDataSource s;
  s.SetBlock("abcd", 4);
  auto bytes = Save(s);
  PutI32(bytes, 64, 400);
  CIDataSource loaded;
  EXPECT_FALSE(loaded.Load(View(bytes), 0, nullptr));
  auto cut = Save(s);
  cut.resize(100);
  EXPECT_FALSE(loaded.Load(View(cut), 0, nullptr)) << "header shorter than 108 bytes";
}

TEST(DataSource, SetterAndCopyRules) {
  CIDataSource s;
  ASSERT_TRUE(s.SetBlock("abcd", 4));
  EXPECT_FALSE(s.SetBlock(s.GetBlock(), 8)) << "the stored block cannot grow in place";
  EXPECT_TRUE(s.SetBlock(s.GetBlock(), 4));
  EXPECT_EQ(s.GetBlockSize(), 4);
  EXPECT_FALSE(s.SetBlock(nullptr, 4));

  s.SetLocation(u"mine.mp4");
  CIDataSource other;
  other.SetKind(1);
  ASSERT_TRUE(s.CopyFrom(&other));
  EXPECT_EQ(std::u16string(s.GetLocation()), u"mine.mp4") << "absent in the source: kept";
  EXPECT_EQ(s.GetKind(), 1);
  EXPECT_FALSE(s.CopyFrom(&s));

  auto clone = s.Clone();
  EXPECT_EQ(std::u16string(clone->GetLocation()), u"mine.mp4");
  EXPECT_EQ(clone->GetBlockSize(), 4);
}

}  // namespace
}  // namespace kv
