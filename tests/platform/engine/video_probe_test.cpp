// The file's pose as the probe reads it, against FFmpeg's own reading of the
// same file: a clip written with a yaw, pitch and roll reads back with the
// same signs through the probe and through ffprobe, so that the player's
// turn of the picture (a positive yaw moves what lies ahead to the right)
// follows the metadata's definition.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "platform/engine/VideoProbe.h"
#include "support/TestClips.h"

namespace kv {
namespace {

// What a command prints on its standard output; empty when it cannot run.
std::string Output(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
    text.append(buffer.data(), n);
  return text;
}

TEST(VideoProbe, TheFilesPoseReadsBackWithFFmpegsSigns) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::string path = folder.File("pose.mp4");
  TestClipOptions clip;
  clip.width = 128;
  clip.height = 64;
  clip.fps = 5;
  clip.seconds = 0.4;
  clip.projection = TestClipOptions::Projection::Equirectangular;
  clip.yaw = 90.0;
  clip.pitch = 30.0;
  clip.roll = -20.0;
  std::string error;
  ASSERT_TRUE(WriteTestClip(path, clip, &error)) << error;

  VideoProbe probe;
  ASSERT_TRUE(ProbeVideo(path, &probe, &error)) << error;
  EXPECT_EQ(probe.projection, VideoProbe::Projection::Equirectangular);
  EXPECT_NEAR(probe.yaw, 90.0, 1e-3);
  EXPECT_NEAR(probe.pitch, 30.0, 1e-3);
  EXPECT_NEAR(probe.roll, -20.0, 1e-3);

  // ffprobe prints the side data's angles as "yaw=90" and so on.
  if (Output("command -v ffprobe").empty())
    GTEST_SKIP() << "no ffprobe (scripts/setup.sh installs it)";
  const std::string shown =
      Output("ffprobe -v error -select_streams v:0 -show_streams '" + path + "'");
  for (const auto& [field, value] : {std::pair{"yaw", 90}, {"pitch", 30}, {"roll", -20}}) {
    std::smatch m;
    const std::string text = shown;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(std::string("\\b") + field + "=(-?[0-9.]+)")))
        << field << " not in:\n"
        << shown;
    EXPECT_NEAR(std::stod(m[1].str()), value, 1e-3) << field;
  }
}

}  // namespace
}  // namespace kv
