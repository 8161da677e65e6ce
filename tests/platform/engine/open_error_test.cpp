// A file the engine cannot open is a failure with FFmpeg's reason, which the
// player shows the user; a later file opens as if nothing had happened.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/engine/PlaybackGraph.h"
#include "support/TestClips.h"

namespace kv {
namespace {

TEST(PlaybackOpenError, AFileThatCannotBeOpenedSaysWhy) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  {
    std::ofstream junk(folder.File("junk.mp4"), std::ios::binary);
    for (int i = 0; i < 4096; ++i) junk.put(static_cast<char>(i * 37));
  }
  std::ofstream(folder.File("empty.mp4"), std::ios::binary).close();
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", folder.File("missing.mp4")},
      {"not a video", folder.File("junk.mp4")},
      {"empty", folder.File("empty.mp4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRef<PlaybackGraph> graph = PlaybackGraph::Create();
    EXPECT_EQ(graph->RenderFile(c.path), EngineResult::Failed);
    EXPECT_FALSE(graph->OpenError().empty());
  }
  EngineRef<PlaybackGraph> graph = PlaybackGraph::Create();
  graph->RenderFile(folder.File("missing.mp4"));
  EXPECT_EQ(graph->OpenError(), "No such file or directory");
}

}  // namespace
}  // namespace kv
