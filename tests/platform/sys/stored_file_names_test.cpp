// Stored file names: backslashes are folder separators and a name that
// differs only in case is found, but a file that exists as named wins.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/StoredFileNames.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(StoredFileNames, BackslashesAndCaseFindTheFileAndAnExactNameWins) {
  std::string pattern = (fs::temp_directory_path() / "kvnamesXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "Media" / "Sub");
  for (const fs::path& p : {root / "Media" / "Clip.MP4", root / "Media" / "Sub" / "b.mp4",
                            root / "dir\\c.mp4", root / "Exact.mp4", root / "exact.mp4"})
    std::ofstream(p) << "x";
  const std::string r = root.string();
  const struct {
    std::string stored;
    std::string found;
  } cases[] = {
      {r + "/Media/Clip.MP4", r + "/Media/Clip.MP4"},    // as named
      {r + "\\Media\\Clip.MP4", r + "/Media/Clip.MP4"},  // backslashes
      {r + "\\media\\clip.mp4", r + "/Media/Clip.MP4"},  // and case
      {r + "/MEDIA/SUB/B.MP4", r + "/Media/Sub/b.mp4"},  // every folder
      {r + "/dir\\c.mp4", r + "/dir\\c.mp4"},            // a backslash in a name here
      {r + "/exact.mp4", r + "/exact.mp4"},              // the exact name, not its twin
      {r + "/EXACT.mp4", r + "/Exact.mp4"},              // twins: the first in name order
      {r + "\\missing\\x.mp4", r + "/missing/x.mp4"},    // nothing: said with slashes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveStoredFileName(c.stored), c.found) << c.stored;
  // A relative name is looked for from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(ResolveStoredFileName("media\\CLIP.mp4"), "Media/Clip.MP4");
  fs::current_path(before);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace kv
