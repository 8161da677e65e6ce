/*
 * Pins the binary layout of a data source record and the rules for loading, setting and copying
 * one. The record is a 108-byte header, then the strings in order, then a raw block; strings are
 * UTF-16 with a terminator, and their sizes are in bytes. Most tests save through the Save()
 * helper, read or patch header slots with GetI32 and PutI32, and load the bytes back. Offsets
 * stored in the record count from the start of the buffer, so several tests save at a nonzero
 * position to tell them from record-relative ones.
 */
#include <gtest/gtest.h>

#include "model/CIDataSource.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

// The record starts at `at`, and the returned buffer includes the bytes before it, so header slots
// are read at `at` plus the field offset.
std::vector<uint8_t> Save(const CIDataSource& s, int32_t at = 0) {
  return test::SaveBytes([&](CISFile& f, int32_t o) { return s.Save(&f, o, nullptr, nullptr); },
                         at);
}

TEST(DataSource, FileSourceLayout) {
  CIDataSource s;
  s.SetKind(CIDataSource::kKindFile);
  // Ten characters and the terminator take 11 * 2 = 22 bytes, which makes the record 108 + 22 =
  // 130 bytes long. The block offset is written even though no block is set.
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

TEST(DataSource, EveryFieldAtItsOwnOffset) {
  // Strings of four different lengths, so that two swapped slots show.
  CIDataSource s;
  s.SetKind(5);
  s.SetLocation(u"a");    // 4 bytes
  s.SetString2(u"bb");    // 6
  s.SetString3(u"ccc");   // 8
  s.SetString4(u"dddd");  // 10
  s.SetBlock("\x11\x22\x33\x44\x55", 5);
  s.SetValue1(111);
  s.SetValue2(-222);
  const int32_t at = 12;
  const auto bytes = Save(s, at);
  // The strings take 4 + 6 + 8 + 10 = 28 bytes and the block 5, so the record is 141 bytes and the
  // buffer 12 + 141 = 153. The total size field holds 141, without the leading 12.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(at + 108 + 28 + 5));
  const struct {
    const char* what;
    int32_t field;
    int32_t value;
  } fields[] = {
      {"type", 12, 13},
      {"kind", 16, 5},
      {"id", 20, 0},
      {"name size", 24, 0},
      {"name offset", 28, 0},
      {"parameter-list offset", 32, 0},
      {"parameter-list size", 36, 0},
      {"total size", 40, 108 + 28 + 5},
      {"+44", 44, 0},
      {"+48", 48, 0},
      {"+52", 52, 0},
      {"kind again", 56, 5},
      {"block offset", 60, at + 108 + 28},
      {"block size", 64, 5},
      {"value 1", 68, 111},
      {"value 2", 72, -222},
      {"location size", 76, 4},
      {"location offset", 80, at + 108},
      {"string 2 size", 84, 6},
      {"string 2 offset", 88, at + 108 + 4},
      {"string 3 size", 92, 8},
      {"string 3 offset", 96, at + 108 + 10},
      {"string 4 size", 100, 10},
      {"string 4 offset", 104, at + 108 + 18},
  };
  for (const auto& f : fields) EXPECT_EQ(GetI32(bytes, at + f.field), f.value) << f.what;
  // String 3 follows the 4 and 6 bytes of the two before it; its first byte is 'c' because the
  // UTF-16 units are stored low byte first.
  EXPECT_EQ(bytes[at + 108 + 10], 'c') << "String3's text where its offset says";
  EXPECT_EQ(bytes[at + 108 + 28], 0x11) << "the block after the fourth string";
  EXPECT_EQ(bytes[at + 108 + 28 + 4], 0x55);

  // The loader reads the same slots: every string, value and the block.
  CIDataSource loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), at, nullptr));
  EXPECT_EQ(std::u16string(loaded.GetLocation()), u"a");
  EXPECT_EQ(std::u16string(loaded.GetString2()), u"bb");
  EXPECT_EQ(std::u16string(loaded.GetString3()), u"ccc");
  EXPECT_EQ(std::u16string(loaded.GetString4()), u"dddd");
  EXPECT_EQ(loaded.GetValue1(), 111);
  EXPECT_EQ(loaded.GetValue2(), -222);
  ASSERT_EQ(loaded.GetBlockSize(), 5);
  EXPECT_EQ(loaded.GetBlock()[4], 0x55);
}

TEST(DataSource, LoadReplacesWhatTheObjectHeld) {
  // A record that holds only a kind and a location, loaded into a data source
  // that already has every field: nothing of the old values may survive.
  CIDataSource stored;
  stored.SetKind(1);
  stored.SetLocation(u"new.mp4");
  const auto withLocation = Save(stored);
  // Clearing the location gives a second record that holds the kind alone, so the load must also
  // reset the one string that the first record supplies.
  stored.ClearLocation();
  const auto empty = Save(stored);

  const auto fill = [](CIDataSource& s) {
    s.SetKind(7);
    s.SetLocation(u"old.mp4");
    s.SetString2(u"two");
    s.SetString3(u"three");
    s.SetString4(u"four");
    s.SetValue1(8);
    s.SetValue2(9);
    s.SetBlock("xyz", 3);
  };
  for (const auto* bytes : {&withLocation, &empty}) {
    CIDataSource s;
    fill(s);
    ASSERT_TRUE(s.Load(View(*bytes), 0, nullptr));
    // The pointer tells which of the two records is being loaded; everything but the location must
    // come out the same for both.
    if (bytes == &withLocation) {
      EXPECT_EQ(std::u16string(s.GetLocation()), u"new.mp4");
    } else {
      EXPECT_EQ(s.GetLocation(), nullptr) << "a stale location would reopen the old video";
    }
    EXPECT_EQ(s.GetKind(), 1);
    EXPECT_EQ(s.GetString2(), nullptr);
    EXPECT_EQ(s.GetString3(), nullptr);
    EXPECT_EQ(s.GetString4(), nullptr);
    EXPECT_EQ(s.GetValue1(), 0);
    EXPECT_EQ(s.GetValue2(), 0);
    EXPECT_EQ(s.GetBlock(), nullptr);
    EXPECT_EQ(s.GetBlockSize(), 0);
  }
}

// String3 is left unset between strings that are set, to show that an absent string loads as null
// and does not shift the ones after it.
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
  // Saving the loaded copy must give identical bytes, which also covers String2 and Value2, not
  // compared one by one above.
  EXPECT_EQ(Save(loaded), bytes);
  // The strings take 12, 8 and 10 bytes and the block 3, so this is 249, while the record itself
  // is 108 + 33 = 141 bytes. Do not use GetSavedSize() as the exact record length.
  EXPECT_EQ(s.GetSavedSize(), 216 + 12 + 8 + 10 + 3);
}

TEST(DataSource, KindComesFromTheCopyAt56) {
  CIDataSource s;
  s.SetKind(1);
  auto bytes = Save(s);
  // The kind is stored at both 16 and 56. Giving the two slots different values shows which one
  // the loader takes.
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
  // The whole record is 108 + 4 = 112 bytes, so a block of 400 would run far past the end of the
  // buffer.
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
  // The source here is the object's own storage, which holds 4 bytes, so taking 8 would read past
  // it. Passing the same pointer with the size it already has is accepted.
  EXPECT_FALSE(s.SetBlock(s.GetBlock(), 8)) << "the stored block cannot grow in place";
  EXPECT_TRUE(s.SetBlock(s.GetBlock(), 4));
  EXPECT_EQ(s.GetBlockSize(), 4);
  EXPECT_FALSE(s.SetBlock(nullptr, 4));

  s.SetLocation(u"mine.mp4");
  CIDataSource other;
  other.SetKind(1);
  // Only the kind is set in `other`. It overwrites the kind here, while a string the source lacks
  // leaves the target's own in place, unlike Load, which clears it.
  ASSERT_TRUE(s.CopyFrom(&other));
  EXPECT_EQ(std::u16string(s.GetLocation()), u"mine.mp4") << "absent in the source: kept";
  EXPECT_EQ(s.GetKind(), 1);
  EXPECT_FALSE(s.CopyFrom(&s));

  auto clone = s.Clone();
  EXPECT_EQ(std::u16string(clone->GetLocation()), u"mine.mp4");
  // The block is still 4 bytes long: neither the refused null pointer nor the copy from a source
  // without a block removed it.
  EXPECT_EQ(clone->GetBlockSize(), 4);
}

}  // namespace
}  // namespace kv
