#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
  EXPECT_EQ(GetI32(bytes, 12), 6);                                   // record type: parameter list
  EXPECT_EQ(GetI32(bytes, 24), 10);                                  // name size
  EXPECT_EQ(GetI32(bytes, 44), 2);                                   // child count
  EXPECT_EQ(GetI32(bytes, 48), 56 + 10);                             // directory offset
  EXPECT_EQ(GetI32(bytes, 52), 0);                                   // no child bytes told
  EXPECT_EQ(GetI32(bytes, 40), static_cast<int32_t>(bytes.size()));  // total size
  const int32_t firstChild = 56 + 10 + 32;
  EXPECT_EQ(GetI32(bytes, 66 + 2 * 4 * 2), firstChild) << "offsets array, entry 0";
  EXPECT_EQ(GetI32(bytes, firstChild + 40), 68 + 12 + 4)
      << "parameter total = header + name + data";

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
  EXPECT_EQ(GetI32(bytes, 44), 1);
  CISParameterList loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetCount(), 0);
}

TEST(ParameterList, EmptyListHasNoDirectory) {
  const auto bytes = SaveList(CISParameterList());
  EXPECT_EQ(bytes.size(), 56u);
  EXPECT_EQ(GetI32(bytes, 44), 0);
  EXPECT_EQ(GetI32(bytes, 48), 0);
}

TEST(ParameterList, CopyFromReplacesParametersWithClonesInOrder) {
  CISParameterList source = SampleList();
  source.Add(9, "\x01\x02\x03", 3, nullptr, 3);  // a kind with no meaning is carried too
  source.SetFlag(9);

  CISParameterList target;
  target.SetName(u"mine");
  target.SetId(1);
  target.SetFlag(3);
  target.Add(CISParameter::kKindInteger, "\x05\0\0\0", 4, u"Old", 7);

  ASSERT_TRUE(target.CopyFrom(&source));
  ASSERT_EQ(target.GetCount(), 3);
  EXPECT_EQ(target.FindByName(u"Old", nullptr), nullptr) << "own parameters are removed";
  const struct {
    const char16_t* name;
    int32_t kind;
    int32_t id;
  } want[] = {{u"Width", 3, 1}, {u"URL", 4, 2}, {nullptr, 9, 3}};
  for (int32_t i = 0; i < 3; ++i) {
    const CISParameter* copy = target.GetAt(i);
    const CISParameter* original = source.GetAt(i);
    EXPECT_NE(copy, original) << i;
    EXPECT_NE(copy->GetData(), original->GetData()) << "a private copy of the data, " << i;
    ASSERT_EQ(copy->GetDataSize(), original->GetDataSize()) << i;
    EXPECT_EQ(
        std::memcmp(copy->GetData(), original->GetData(), static_cast<size_t>(copy->GetDataSize())),
        0)
        << i;
    EXPECT_EQ(copy->GetKind(), want[i].kind) << i;
    EXPECT_EQ(copy->GetId(), want[i].id) << i;
    if (want[i].name) {
      EXPECT_EQ(std::u16string(copy->GetName()), want[i].name) << i;
    } else {
      EXPECT_EQ(copy->GetName(), nullptr) << i;
    }
  }
  EXPECT_EQ(std::u16string(target.GetName()), u"args");
  EXPECT_EQ(target.GetId(), 4);
  EXPECT_EQ(target.GetFlag(), 3) << "the flag is not copied";
  ASSERT_TRUE(target.GetAt(0)->SetData("\x09\0\0\0", 4));
  EXPECT_EQ(source.GetAt(0)->AsInteger(), 640) << "the source is not shared";
  EXPECT_EQ(source.GetCount(), 3);

  // A list without a name leaves the target's own name; its Id is still copied.
  CISParameterList unnamed;
  unnamed.SetId(8);
  ASSERT_TRUE(target.CopyFrom(&unnamed));
  EXPECT_EQ(target.GetCount(), 0);
  EXPECT_EQ(std::u16string(target.GetName()), u"args");
  EXPECT_EQ(target.GetId(), 8);

  ASSERT_TRUE(target.CopyFrom(&source));
  EXPECT_FALSE(target.CopyFrom(&target));
  EXPECT_FALSE(target.CopyFrom(nullptr));
  EXPECT_EQ(target.GetCount(), 3) << "a refused copy changes nothing";
}

TEST(Parameter, RecordFieldsAtTheirOffsets) {
  const int32_t at = 20;
  const int32_t value = 640;
  const struct {
    const char* what;
    const char16_t* name;
    int32_t nameSize;
  } cases[] = {{"named", u"Width", 12}, {"unnamed", nullptr, 0}};
  for (const auto& c : cases) {
    const CISParameter p(4, &value, CISParameter::kKindInteger, c.name, 6);
    const auto bytes =
        SaveBytes([&](CISFile& f, int32_t o) { return p.Save(&f, o, nullptr, nullptr); }, at);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(at + 68 + c.nameSize + 4)) << c.what;
    const struct {
      const char* field;
      int32_t offset;
      int32_t value;
    } fields[] = {
        {"header size", 8, 68},
        {"type", 12, 5},
        {"kind", 16, 5},
        {"id", 20, 6},
        {"name size", 24, c.nameSize},
        {"name offset", 28, at + 68},
        {"parameter-list offset", 32, 0},
        {"parameter-list size", 36, 0},
        {"total size", 40, 68 + c.nameSize + 4},
        {"+44", 44, 0},
        {"+48", 48, 0},
        {"+52", 52, 0},
        {"value kind", 56, CISParameter::kKindInteger},
        {"data offset", 60, at + 68 + c.nameSize},
        {"data size", 64, 4},
    };
    for (const auto& f : fields)
      EXPECT_EQ(GetI32(bytes, static_cast<size_t>(at + f.offset)), f.value)
          << c.what << ": " << f.field;
    EXPECT_EQ(GetI32(bytes, static_cast<size_t>(at + 68 + c.nameSize)), 640)
        << c.what << ": the data after the name";
  }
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
      {"version NaN", [](auto& b) { PutF32(b, 4, std::numeric_limits<float>::quiet_NaN()); },
       false},
      {"wrong magic", [](auto& b) { PutI32(b, 0, 0x12345678); }, false},
      {"wrong type", [](auto& b) { PutI32(b, 12, 5); }, false},
      {"kind not checked", [](auto& b) { PutI32(b, 16, 99); }, true},
      {"directory past the end", [](auto& b) { PutI32(b, 48, static_cast<int32_t>(b.size()) - 8); },
       false},
      {"huge child count", [](auto& b) { PutI32(b, 44, 0x7FFFFFFF); }, false},
      {"name without terminator",
       [](auto& b) {
         PutI32(b, 28, static_cast<int32_t>(b.size()) - 2);
         b[b.size() - 2] = 'x';
         b[b.size() - 1] = 0;
       },
       false},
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
  const int32_t dir = GetI32(bytes, 48);
  PutI32(bytes, dir + 0, 13);  // types[0]
  CISParameterList list;
  ASSERT_TRUE(list.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(std::u16string(list.GetAt(0)->GetName()), u"URL");
}

TEST(RecordHeader, BrokenChildrenAreDroppedNotFatal) {
  auto bytes = SaveList(SampleList());
  const int32_t dir = GetI32(bytes, 48);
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

TEST(RecordHeader, BrokenParameterIsDroppedAlone) {
  CISParameterList source = SampleList();
  source.Add(CISParameter::kKindInteger, "\x07\0\0\0", 4, u"Third", 3);
  const auto bytes = SaveList(source);
  const int32_t dir = GetI32(bytes, 48);
  const int32_t middle = GetI32(bytes, static_cast<size_t>(dir + (2 * 3 + 1) * 4));  // offsets[1]
  struct Case {
    const char* what;
    int32_t field;
    int32_t value;
    bool kept;
  };
  const Case cases[] = {
      {"data offset below the header size", 60, 40, false},
      {"data size 0", 64, 0, false},
      {"negative data size", 64, -18, false},
      {"record type of a list", rec::kTypeAt, 6, false},
      {"record kind is not checked", rec::kKindAt, 99, true},
  };
  for (const Case& c : cases) {
    auto patched = bytes;
    PutI32(patched, static_cast<size_t>(middle + c.field), c.value);
    CISParameterList list;
    ASSERT_TRUE(list.Load(View(patched), 0, nullptr)) << c.what;
    ASSERT_EQ(list.GetCount(), c.kept ? 3 : 2) << c.what;
    EXPECT_EQ(list.GetAt(0)->AsInteger(), 640) << c.what;
    EXPECT_EQ(std::u16string(list.GetAt(c.kept ? 2 : 1)->GetName()), u"Third") << c.what;
    EXPECT_EQ(list.GetAt(c.kept ? 2 : 1)->AsInteger(), 7) << c.what;
    if (c.kept) {
      EXPECT_EQ(std::u16string(list.GetAt(1)->AsString()), u"http://x") << c.what;
    }
  }
  {
    auto patched = bytes;
    PutF32(patched, static_cast<size_t>(middle + rec::kVersionAt), 2.9f);
    CISParameterList list;
    ASSERT_TRUE(list.Load(View(patched), 0, nullptr));
    EXPECT_EQ(list.GetCount(), 2) << "an old version drops the parameter only";
  }
  {
    // The value kind comes from +56 of the parameter record.
    auto patched = bytes;
    PutI32(patched, static_cast<size_t>(middle + 56), 9);
    CISParameterList list;
    ASSERT_TRUE(list.Load(View(patched), 0, nullptr));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(1)->GetKind(), 9);
    EXPECT_EQ(list.GetAt(0)->GetKind(), CISParameter::kKindInteger);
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
  const auto bytes =
      SaveBytes([&](CISFile& f, int32_t at) { return list.Save(&f, at, nullptr, nullptr); }, 1000);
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
