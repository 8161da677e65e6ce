#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/CISParameterList.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutF32;
using test::PutI32;
using test::SaveBytes;
using test::View;

std::vector<uint8_t> SaveList(const CISParameterList& list, ChildDirectory* dir = nullptr) {
  return SaveBytes([&](CISFile& f, int32_t at) { return list.Save(&f, at, nullptr, dir); });
}

CISParameterList SampleList() {
  CISParameterList list;
  list.SetName(u"args");
  list.SetId(4);
  const int32_t width = 640;
  list.Add(CISParameter::kKindInteger, &width, 4, u"Width", 1);
  list.Add(CISParameter::kKindString, u"http://x", 18, u"URL", 2);
  return list;
}

TEST(ParameterList, SaveLoadSaveIsBitIdentical) {
  const CISParameterList list = SampleList();
  const auto bytes = SaveList(list);
  // Layout: header 56, name "args" 10 bytes, directory 2 x 16, two records.
  EXPECT_EQ(GetI32(bytes, rec::kTypeAt), rec::kParameterList);
  EXPECT_EQ(GetI32(bytes, rec::kNameSizeAt), 10);
  EXPECT_EQ(GetI32(bytes, rec::kChildCountAt), 2);
  EXPECT_EQ(GetI32(bytes, rec::kDirectoryOffsetAt), 56 + 10);
  EXPECT_EQ(GetI32(bytes, rec::kChildBytesAt), 0);
  EXPECT_EQ(GetI32(bytes, rec::kTotalSizeAt), static_cast<int32_t>(bytes.size()));
  const int32_t firstChild = 56 + 10 + 32;
  EXPECT_EQ(GetI32(bytes, 66 + 2 * 4 * 2), firstChild) << "offsets array, entry 0";
  EXPECT_EQ(GetI32(bytes, firstChild + 40), 68 + 12 + 4) << "parameter total = header + name + data";

  CISParameterList loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetAt(0)->AsInteger(), 640);
  EXPECT_EQ(std::u16string(loaded.GetAt(1)->AsString()), u"http://x");
  EXPECT_EQ(loaded.GetId(), 4);
  EXPECT_EQ(SaveList(loaded), bytes);
}

TEST(ParameterList, LookupIsExactAndAppendRefusesDuplicates) {
  CISParameterList list = SampleList();
  int32_t index = 99;
  EXPECT_EQ(list.FindByName(u"url", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_NE(list.FindByName(u"URL", &index), nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.FindById(1, &index), list.GetAt(0));

  CISParameter* p = new CISParameter(4, "abcd", 9, u"Extra", 3);
  EXPECT_TRUE(list.Append(p));
  EXPECT_FALSE(list.Append(p));
  EXPECT_FALSE(list.Append(static_cast<CISParameter*>(nullptr)));
  EXPECT_EQ(list.GetCount(), 3);

  CISParameter* first = list.GetAt(0);
  CISParameter* third = list.GetAt(2);
  EXPECT_TRUE(list.Remove(list.GetAt(1)));
  EXPECT_EQ(list.GetAt(0), first);
  EXPECT_EQ(list.GetAt(1), third);
  EXPECT_EQ(list.GetAt(2), nullptr);
}

TEST(ParameterList, ParameterWithoutDataIsNotSaved) {
  CISParameterList list;
  list.Append(new CISParameter());  // kind 0, no data
  const auto bytes = SaveList(list);
  EXPECT_EQ(GetI32(bytes, rec::kChildCountAt), 1);
  CISParameterList loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetCount(), 0);
}

TEST(ParameterList, EmptyListHasNoDirectory) {
  const auto bytes = SaveList(CISParameterList());
  EXPECT_EQ(bytes.size(), 56u);
  EXPECT_EQ(GetI32(bytes, rec::kChildCountAt), 0);
  EXPECT_EQ(GetI32(bytes, rec::kDirectoryOffsetAt), 0);
}

TEST(Parameter, StringSizeCountsTerminatorAndCopyRules) {
  CISParameter p(6, u"ab", CISParameter::kKindString, u"S", 5);
  EXPECT_EQ(p.GetDataSize(), 6);
  EXPECT_EQ(p.GetSavedSize(), 136 + 6 + 4);

  CISParameter target(4, "zzzz", 3, u"Keep", 9);
  CISParameter empty;
  EXPECT_FALSE(target.CopyFrom(&empty)) << "no data to copy";
  EXPECT_EQ(std::u16string(target.GetName()), u"Keep");
  EXPECT_EQ(target.GetKind(), 3);
  EXPECT_TRUE(target.CopyFrom(&p));
  EXPECT_EQ(target.GetKind(), CISParameter::kKindString);
  EXPECT_EQ(target.GetId(), 5);
  EXPECT_FALSE(target.CopyFrom(&target));
  EXPECT_FALSE(target.SetData(nullptr, 4));
  EXPECT_FALSE(target.SetData("x", 0));
  EXPECT_EQ(target.GetDataSize(), 6);
  // Data taken from inside the parameter's own block.
  ASSERT_TRUE(target.SetData(static_cast<const uint8_t*>(target.GetData()) + 2, 4));
  EXPECT_EQ(target.GetDataSize(), 4);
  EXPECT_EQ(std::u16string(target.AsString()), u"b");
}

TEST(Parameter, IntegerReadsAtMostFourBytes) {
  EXPECT_EQ(CISParameter(2, "\x01\x02", 3, nullptr, -1).AsInteger(), 0x0201);
  EXPECT_EQ(CISParameter(6, "\x01\x00\x00\x00\xFF\xFF", 3, nullptr, -1).AsInteger(), 1);
  EXPECT_EQ(CISParameter(2, "ab", 4, nullptr, -1).AsString(), nullptr) << "no terminator";
}

// The common header rules, checked through the parameter-list loader.
TEST(RecordHeader, ValidationTable) {
  const auto good = SaveList(SampleList());
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
    bool accepted;
  };
  const Case cases[] = {
      {"version 3.0", [](auto&) {}, true},
      {"version 3.5", [](auto& b) { PutF32(b, 4, 3.5f); }, true},
      {"version 2.9", [](auto& b) { PutF32(b, 4, 2.9f); }, false},
      {"version NaN", [](auto& b) { PutF32(b, 4, std::numeric_limits<float>::quiet_NaN()); }, false},
      {"wrong magic", [](auto& b) { PutI32(b, 0, 0x12345678); }, false},
      {"wrong type", [](auto& b) { PutI32(b, 12, 5); }, false},
      {"kind not checked", [](auto& b) { PutI32(b, 16, 99); }, true},
      {"directory past the end", [](auto& b) { PutI32(b, 48, static_cast<int32_t>(b.size()) - 8); }, false},
      {"huge child count", [](auto& b) { PutI32(b, 44, 0x7FFFFFFF); }, false},
      {"name without terminator", [](auto& b) {
         PutI32(b, 28, static_cast<int32_t>(b.size()) - 2);
         b[b.size() - 2] = 'x';
         b[b.size() - 1] = 0;
       }, false},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    c.patch(bytes);
    CISParameterList list;
    EXPECT_EQ(list.Load(View(bytes), 0, nullptr), c.accepted) << c.what;
  }
}

TEST(RecordHeader, NameSizeZeroMeansNoNameEvenWithTextAtTheOffset) {
  auto bytes = SaveList(SampleList());
  PutI32(bytes, rec::kNameSizeAt, 0);  // the offset still points at "args"
  CISParameterList list;
  list.SetName(u"old");
  ASSERT_TRUE(list.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(list.GetName(), nullptr);
}

TEST(RecordHeader, ChildOfWrongTypeIsSkipped) {
  auto bytes = SaveList(SampleList());
  const int32_t dir = GetI32(bytes, rec::kDirectoryOffsetAt);
  PutI32(bytes, dir + 0, 13);  // types[0]
  CISParameterList list;
  ASSERT_TRUE(list.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(std::u16string(list.GetAt(0)->GetName()), u"URL");
}

TEST(RecordHeader, BrokenChildrenAreDroppedNotFatal) {
  auto bytes = SaveList(SampleList());
  const int32_t dir = GetI32(bytes, rec::kDirectoryOffsetAt);
  const struct {
    const char* what;
    int32_t offset;
  } cases[] = {
      {"child past the end", static_cast<int32_t>(bytes.size()) + 100},
      {"child overlapping the end", static_cast<int32_t>(bytes.size()) - 10},
      {"negative offset", -40},
      {"child at its own parent", 0},
  };
  for (const auto& c : cases) {
    auto patched = bytes;
    PutI32(patched, dir + 2 * 2 * 4, c.offset);  // offsets[0]
    CISParameterList list;
    ASSERT_TRUE(list.Load(View(patched), 0, nullptr)) << c.what;
    EXPECT_EQ(list.GetCount(), 1) << c.what;
  }
}

TEST(RecordHeader, TruncatedBuffersFailCleanly) {
  const auto bytes = SaveList(SampleList());
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CISParameterList list;
    const bool ok = list.Load(RecordBuffer(cut.data(), cut.size()), 0, nullptr);
    if (n < 56) {
      EXPECT_FALSE(ok) << n;
    }
    EXPECT_LE(list.GetCount(), 2);
  }
}

TEST(SaveProtocol, CapacityZeroCountsRecords) {
  const CISParameterList list = SampleList();
  ChildDirectory counter(0);
  SaveList(list, &counter);
  EXPECT_EQ(counter.index, 1);

  ChildDirectory one(1);
  one.index = 0;
  CISParameter p(4, "abcd", 3, nullptr, -1);
  CISMemoryFile f;
  EXPECT_EQ(p.Save(&f, 100, nullptr, &one), 100 + 68 + 4);
  EXPECT_EQ(p.Save(&f, 200, nullptr, &one), 200 + 68 + 4);
  EXPECT_EQ(one.index, 2) << "counted past the capacity";
  EXPECT_EQ(one.offsets[0], 100) << "only the first entry is stored";
  EXPECT_EQ(one.types[0], 5);
}

TEST(SaveProtocol, NestedSaveAtAnOffsetUsesAbsoluteOffsets) {
  const CISParameterList list = SampleList();
  const auto bytes = SaveBytes([&](CISFile& f, int32_t at) { return list.Save(&f, at, nullptr, nullptr); }, 1000);
  EXPECT_EQ(GetI32(bytes, 1000 + rec::kNameOffsetAt), 1056);
  CISParameterList loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 1000, nullptr));
  EXPECT_EQ(loaded.GetCount(), 2);
}

TEST(SaveProtocol, NoFileOrFailedSeekWritesNothing) {
  uint8_t small[4];
  CISMemoryFile f;
  f.Close();
  EXPECT_EQ(SampleList().Save(&f, 12, nullptr, nullptr), 12);
  EXPECT_EQ(SampleList().Save(nullptr, 12, nullptr, nullptr), 12);
  (void)small;
}

}  // namespace
}  // namespace kv
