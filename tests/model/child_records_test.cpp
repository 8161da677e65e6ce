/*
 * Tests both directions of a list record's child directory: ChildDirectoryReader parses hand-built
 * buffers, and SaveChildren writes a directory that the same reader then parses. The directory is
 * four parallel int32 arrays (types, kinds, offsets, sizes), not a row of entry structs.
 * Directory() forges such blocks, broken ones included, while SaveWithChildren() gets real ones
 * through RecordWriter. Directory offsets count from the start of the buffer, not from the record.
 */
#include "model/ChildRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/CISParameter.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::SaveBytes;
using test::View;

// A list block at `record` naming `count` entries at `directory`, in a buffer
// of `size` bytes; entry i has type 10 + i, kind 20 + i, offset 30 + i, size
// 40 + i wherever it fits.
std::vector<uint8_t> Directory(int32_t record, int32_t count, int32_t directory, size_t size) {
  std::vector<uint8_t> b(size);
  // Positions are 64-bit so that a huge count cannot overflow them. A value that does not fit
  // whole is dropped, which leaves zeros or a cut header for the reader to judge.
  const auto put = [&](int64_t at, int32_t v) {
    if (at >= 0 && static_cast<size_t>(at) + 4 <= size) PutI32(b, static_cast<size_t>(at), v);
  };
  put(int64_t{record} + rec::kChildCountAt, count);
  put(int64_t{record} + rec::kDirectoryOffsetAt, directory);
  // With count 2, entry 1 keeps its offset at directory + (2 * 2 + 1) * 4 = directory + 20,
  // holding 10 * 3 + 1 = 31. The limit of 8 stops a count of 0x7FFFFFFF from looping two billion
  // times.
  for (int32_t i = 0; i < count && i < 8; ++i)
    for (int32_t array = 0; array < 4; ++array)
      put(directory + (int64_t{array} * count + i) * 4, 10 * (array + 1) + i);
  return b;
}

TEST(ChildDirectoryReader, AcceptsOnlyADirectoryInsideTheBuffer) {
  constexpr int32_t kAfterHeader = rec::kListHeaderSize;
  struct Case {
    const char* what;
    int32_t record, count, directory;
    size_t size;
    int32_t children;  // -1: refused
  };
  // An entry takes 16 bytes, so two fill the 32 after the header exactly and three would need 48.
  // The record at 100 fits its 216 bytes only because directory offset 200 is absolute: 200 + 16 =
  // 216. For the huge count, 0x7FFFFFFF * 16 wraps to -16 in 32 bits, which a plain upper-limit
  // check would let through.
  const Case cases[] = {
      {"two entries right after the header", 0, 2, kAfterHeader, kAfterHeader + 32, 2},
      {"a record further in", 100, 1, 200, 216, 1},
      {"no children", 0, 0, 0, kAfterHeader, 0},
      {"a negative count reads as none", 0, -3, 0, kAfterHeader, 0},
      {"count beyond the buffer", 0, 3, kAfterHeader, kAfterHeader + 32, -1},
      {"huge count", 0, 0x7FFFFFFF, kAfterHeader, kAfterHeader + 32, -1},
      {"offset beyond the buffer", 0, 2, kAfterHeader + 4, kAfterHeader + 32, -1},
      {"negative offset", 0, 1, -8, kAfterHeader + 32, -1},
      {"header cut before the directory offset", 0, 0, 0, rec::kDirectoryOffsetAt + 2, -1},
      {"header cut before the count", 0, 0, 0, rec::kChildCountAt, -1},
      {"record outside the buffer", 200, 0, 0, kAfterHeader, -1},
  };
  for (const Case& c : cases) {
    const auto bytes = Directory(c.record, c.count, c.directory, c.size);
    ChildDirectoryReader reader;
    EXPECT_EQ(reader.Read(View(bytes), c.record), c.children >= 0) << c.what;
    EXPECT_EQ(reader.Count(), c.children >= 0 ? c.children : 0) << c.what;
  }
}

TEST(ChildDirectoryReader, GivesEachEntryAndKeepsItsDirectoryOnARefusal) {
  const auto good = Directory(0, 2, rec::kListHeaderSize, rec::kListHeaderSize + 32);
  ChildDirectoryReader reader;
  ASSERT_TRUE(reader.Read(View(good), 0));
  const rec::DirectoryEntry second = reader.Entry(1);
  EXPECT_EQ(second.type, 11);
  EXPECT_EQ(second.kind, 21);
  EXPECT_EQ(second.offset, 31);
  EXPECT_EQ(second.size, 41);
  // The indexes just outside 0..1 must give a zeroed entry; the OR is 0 only when all four fields
  // are.
  for (const int32_t outside : {-1, 2}) {
    const rec::DirectoryEntry none = reader.Entry(outside);
    EXPECT_EQ(none.type | none.kind | none.offset | none.size, 0) << outside;
  }

  // Nine entries need 144 bytes and only 32 follow the header, so this read fails after a good
  // one.
  const auto bad = Directory(0, 9, rec::kListHeaderSize, rec::kListHeaderSize + 32);
  EXPECT_FALSE(reader.Read(View(bad), 0));
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Entry(0).type, 10) << "the directory read before is kept";
}

// A list record of `children` alone (no strings or nested records).
std::vector<uint8_t> SaveWithChildren(const std::vector<std::unique_ptr<CISParameter>>& children) {
  return SaveBytes([&](CISFile& file, int32_t at) {
    RecordWriter writer(&file, at, rec::kListHeaderSize, rec::kParameterList, 0, -1);
    if (!writer.Begin()) return at;
    SaveChildren(writer, children, nullptr);
    return writer.Finish(nullptr);
  });
}

TEST(SaveChildren, WritesTheDirectoryThenEachChildAfterIt) {
  std::vector<std::unique_ptr<CISParameter>> children;
  const int32_t value = 7;
  children.push_back(
      std::make_unique<CISParameter>(4, &value, CISParameter::kKindInteger, u"a", 1));
  children.push_back(std::make_unique<CISParameter>());  // no data: saves nothing
  children.push_back(
      std::make_unique<CISParameter>(4, &value, CISParameter::kKindInteger, u"b", 2));
  const auto bytes = SaveWithChildren(children);

  // The directory reserves room for all three children, including the one that saves nothing, so
  // the first child's data starts after three entries rather than two.
  constexpr int32_t kFirstChild = rec::kListHeaderSize + 3 * rec::kDirectoryEntrySize;
  EXPECT_EQ(GetI32(bytes, rec::kChildCountAt), 3);
  EXPECT_EQ(GetI32(bytes, rec::kDirectoryOffsetAt), rec::kListHeaderSize);
  ChildDirectoryReader reader;
  ASSERT_TRUE(reader.Read(View(bytes), 0));
  const rec::DirectoryEntry first = reader.Entry(0), second = reader.Entry(1);
  EXPECT_EQ(first.type, rec::kParameter);
  EXPECT_EQ(first.offset, kFirstChild);
  EXPECT_EQ(second.offset, first.offset + first.size) << "the unsaved child takes no room";
  EXPECT_EQ(reader.Entry(2).type, 0) << "its entry is left empty, at the end";
  EXPECT_EQ(static_cast<int32_t>(bytes.size()), second.offset + second.size);
  EXPECT_EQ(GetI32(bytes, rec::kTotalSizeAt), static_cast<int32_t>(bytes.size()));

  // An empty list is a bare header: with no directory to point at, its offset stays 0.
  const auto none = SaveWithChildren({});
  EXPECT_EQ(none.size(), static_cast<size_t>(rec::kListHeaderSize));
  EXPECT_EQ(GetI32(none, rec::kChildCountAt), 0);
  EXPECT_EQ(GetI32(none, rec::kDirectoryOffsetAt), 0);
}

}  // namespace
}  // namespace kv
