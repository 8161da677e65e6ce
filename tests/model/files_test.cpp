#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "model/CISIOFile.h"
#include "model/CISMemoryFile.h"
#include "model/FileData.h"

namespace kv {
namespace {

// Borrowed through Attach or from the start (the constructor that makes no
// buffer of its own), the file behaves the same.
TEST(MemoryFile, BorrowedBufferRefusesGrowthAndReadsPartialItems) {
  for (const bool fromStart : {false, true}) {
    SCOPED_TRACE(fromStart ? "borrowed from the start" : "attached");
    uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::unique_ptr<CISMemoryFile> file =
        fromStart ? std::make_unique<CISMemoryFile>(bytes, 10) : std::make_unique<CISMemoryFile>();
    CISMemoryFile& f = *file;
    if (!fromStart) {
      ASSERT_TRUE(f.Attach(bytes, 10));
    }
    EXPECT_EQ(f.GetBuffer(), bytes);
    EXPECT_EQ(f.GetSize(), 10);
    const std::vector<uint8_t> eleven(11, 0xAA);
    EXPECT_EQ(f.Write(eleven.data(), 1, 11), 0);
    EXPECT_EQ(bytes[0], 0) << "a refused write leaves the buffer alone";

    ASSERT_TRUE(f.Seek(8, CISFile::kFromStart));
    uint8_t out[16] = {};
    EXPECT_EQ(f.Read(out, 4, 4), 0) << "2 bytes copied make no whole 4-byte item";
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.IsEnd());
    EXPECT_EQ(f.GetByte(), -1);
  }
}

TEST(MemoryFile, OwnedBufferGrowsInWholeMebibytesKeepingData) {
  CISMemoryFile f;
  EXPECT_EQ(f.GetSize(), 0x100000);
  std::vector<uint8_t> data(3 * 0x100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(f.Write(data.data(), 1, static_cast<int32_t>(data.size())),
            static_cast<int32_t>(data.size()));
  EXPECT_EQ(f.GetSize(), 3 * 0x100000);
  EXPECT_EQ(0, std::memcmp(f.GetBuffer(), data.data(), data.size()));

  // One more byte grows by a whole step.
  EXPECT_EQ(f.Write("x", 1, 1), 1);
  EXPECT_EQ(f.GetSize(), 4 * 0x100000);
  EXPECT_EQ(0, std::memcmp(f.GetBuffer(), data.data(), data.size()));
}

TEST(MemoryFile, SeekOriginsAndErrors) {
  std::vector<uint8_t> bytes(100);
  CISMemoryFile f;
  f.Attach(bytes.data(), 100);
  EXPECT_TRUE(f.Seek(-4, CISFile::kFromEnd));
  EXPECT_EQ(f.Tell(), 96);
  EXPECT_TRUE(f.Seek(10, CISFile::kFromCurrent));
  EXPECT_EQ(f.Tell(), 106) << "no clamping";
  EXPECT_EQ(f.GetError(), 1);
  EXPECT_FALSE(f.Seek(0, 3));
  EXPECT_EQ(f.SeekAndTell(5, 7), -1);

  // A position before the start reads and writes nothing.
  EXPECT_TRUE(f.Seek(-5, CISFile::kFromStart));
  uint8_t b = 0;
  EXPECT_EQ(f.Read(&b, 1, 1), 0);
  EXPECT_EQ(f.Write(&b, 1, 1), 0);
  EXPECT_FALSE(f.PutByte(1));
  EXPECT_EQ(f.GetByte(), -1);
}

TEST(MemoryFile, ReadBytesReportsShortReads) {
  std::vector<uint8_t> bytes(16, 1);
  CISMemoryFile f;
  f.Attach(bytes.data(), 16);
  f.Seek(10, CISFile::kFromStart);
  uint8_t out[10];
  int32_t read = -1;
  EXPECT_FALSE(f.ReadBytes(out, 10, &read));
  EXPECT_EQ(read, 6);
}

TEST(MemoryFile, ClosedOrBorrowedStates) {
  CISMemoryFile f;
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.GetSize(), -1);
  EXPECT_EQ(f.GetError(), -1);
  EXPECT_FALSE(f.Flush());
  EXPECT_TRUE(f.IsEnd());
  EXPECT_FALSE(f.Seek(0, 0));
  EXPECT_FALSE(f.Attach(reinterpret_cast<uint8_t*>(&f), 0))
      << "a borrowed empty buffer reports false";
  EXPECT_TRUE(f.Attach(nullptr, 0));
  EXPECT_EQ(f.GetSize(), 0x100000);
  EXPECT_TRUE(f.PutByte(0x1FF));
  EXPECT_EQ(f.GetBuffer()[0], 0xFF);
  // Its own buffer cannot be attached as a borrowed one; nothing changes.
  EXPECT_FALSE(f.Attach(f.GetBuffer(), 16));
  EXPECT_EQ(f.GetSize(), 0x100000);
  EXPECT_TRUE(f.Seek(0, 0));
  EXPECT_EQ(f.GetByte(), 0xFF);
}

class DiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kv_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::u16string Path(const char* name) { return Utf8ToUtf16((dir_ / name).string()); }
  std::filesystem::path dir_;
};

TEST_F(DiskFileTest, ClosedFileReportsItsState) {
  CISIOFile f;
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.GetSize(), -1);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.GetByte(), -1);
  EXPECT_FALSE(f.Open(nullptr, u"rb"));
  EXPECT_FALSE(f.Open(Path("missing").c_str(), u"rb"));
}

TEST_F(DiskFileTest, WriteThenReadBackAndSizeKeepsPosition) {
  const std::u16string path = Path("data.bin");
  {
    CISIOFile f;
    ASSERT_TRUE(f.Open(path.c_str(), u"wb"));
    EXPECT_FALSE(f.Open(path.c_str(), u"wb")) << "already open";
    EXPECT_EQ(f.Write("hello", 1, 5), 5);
    EXPECT_TRUE(f.PutByte('!'));
  }
  CISIOFile f;
  ASSERT_TRUE(f.Open(path.c_str(), u"rb"));
  EXPECT_EQ(f.GetByte(), 'h');
  EXPECT_EQ(f.GetSize(), 6);
  EXPECT_EQ(f.Tell(), 1);
  char rest[8] = {};
  EXPECT_EQ(f.Read(rest, 1, 8), 5);
  EXPECT_STREQ(rest, "ello!");
  EXPECT_TRUE(f.IsEnd());
}

TEST_F(DiskFileTest, ReadWholeFile) {
  int32_t size = -1;
  EXPECT_EQ(ReadWholeFile(Path("missing").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ReadWholeFile(nullptr, &size), nullptr);

  // A UTF-16 path with characters outside ASCII reaches the file system as UTF-8.
  const std::u16string name = Path("caf\u00e9.zip");
  std::ofstream(std::filesystem::path(Utf16ToUtf8(name)), std::ios::binary) << "abc";
  auto data = ReadWholeFile(name.c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(0, std::memcmp(data.get(), "abc", 3));

  std::ofstream(std::filesystem::path(Utf16ToUtf8(Path("empty"))), std::ios::binary);
  EXPECT_EQ(ReadWholeFile(Path("empty").c_str(), &size), nullptr) << "an empty file is no data";
}

TEST(Utf, RoundTripAndBrokenInput) {
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
}

const uint8_t kResourceBytes[] = {1, 2, 3};
const ResourceRegistration kTestResource(u"TEST", 7, kResourceBytes, 3);

TEST(Resources, FoundByTypeAndId) {
  int32_t size = -1;
  EXPECT_EQ(LoadResourceData(u"TEST", 7, &size), kResourceBytes);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(LoadResourceData(u"TEST", 8, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(LoadResourceData(u"test", 7, &size), nullptr) << "types compare exactly";
  EXPECT_EQ(LoadResourceData(nullptr, 7, &size), nullptr);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(Resources, TheBuildEmbedsFilesByTypeAndId) {
  int32_t size = 0;
  const uint8_t* data = LoadResourceData(u"TESTDATA", 135, &size);
  ASSERT_NE(data, nullptr);
  int32_t fileSize = 0;
  const std::u16string path = Utf8ToUtf16(KV_EMBEDDED_FILE);
  auto file = ReadWholeFile(path.c_str(), &fileSize);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(size, fileSize);
  EXPECT_EQ(0, std::memcmp(data, file.get(), static_cast<size_t>(size)));
}

}  // namespace
}  // namespace kv
