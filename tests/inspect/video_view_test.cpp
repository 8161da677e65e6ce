// kestrava-inspect on a video file: what the player makes of it (the
// declared projection and stereo layout, the mesh's span, the eye's crop,
// the first view), and the program taking the player's forms of a path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "authoring/clip/TestClipWriter.h"
#include "inspect/VideoView.h"

namespace kv {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InspectVideo, SaysWhatThePlayerMakesOfTheFile) {
  VideoProbe probe;
  probe.width = 2048;
  probe.height = 2048;
  probe.projection = VideoProbe::Projection::Equirectangular;
  // A quarter is cut from each side, which leaves the middle half of a full turn: -180 + 0.25 *
  // 360 = -90 up to 90 degrees of yaw.
  probe.boundLeft = probe.boundRight = 0.25;
  probe.yaw = 30;
  probe.roll = 5;
  // Only one eye is drawn, so the crop ends at 0.5 of the height while the picture line still
  // gives the full 2048 x 2048.
  probe.stereo = VideoProbe::Stereo::TopBottom;
  const std::string text = inspect::FormatVideo("/v/clip.mp4", probe, false);
  EXPECT_TRUE(Has(text, "picture: 2048 x 2048")) << text;
  EXPECT_TRUE(Has(text, "declared projection: equirectangular")) << text;
  EXPECT_TRUE(Has(text, "yaw, pitch, roll: 30, 0, 5")) << text;
  EXPECT_TRUE(Has(text, "pose applied (yaw, pitch, roll): 30, 0, 5")) << text;
  EXPECT_TRUE(Has(text, "stereo: top-bottom (one eye shown)")) << text;
  EXPECT_TRUE(Has(text, "drawn as: equirectangular, yaw -90 to 90, pitch -90 to 90")) << text;
  EXPECT_TRUE(Has(text, "eye crop (left, top, right, bottom): 0, 0, 1, 0.5")) << text;
  // The pose turns the picture; the first view is straight ahead of the world.
  EXPECT_TRUE(Has(text, "first view (heading, tilt, fov): 0, 0, 90")) << text;

  // The last argument selects JSON, where each quote in the path must come out with a backslash
  // before it.
  const std::string json = inspect::FormatVideo("/v/\"odd\".mp4", probe, true);
  EXPECT_TRUE(Has(json, "\"file\": \"/v/\\\"odd\\\".mp4\"")) << json;
  EXPECT_TRUE(Has(json, "\"cube padding\"") == false) << json;

  // Starting from a fresh probe keeps the bounds, pose and stereo layout above from leaking into
  // the undeclared case, which is drawn as a whole sphere.
  probe = VideoProbe{};
  probe.width = 640;
  probe.height = 480;
  const std::string plain = inspect::FormatVideo("/v/a.mkv", probe, false, ProjectionChoice::Auto);
  EXPECT_TRUE(Has(plain, "declared projection: none declared")) << plain;
  EXPECT_TRUE(Has(plain, "drawn as: equirectangular, yaw -180 to 180, pitch -90 to 90")) << plain;
}

#ifdef KV_INSPECT_PROGRAM
// Runs the program through the shell and returns its output, with stderr merged in so that error
// messages can be searched too. The single quotes let a path hold spaces, but not a single quote.
// The process id in the output name keeps parallel test processes apart. The code is the exit
// status, or -1 if the program did not exit normally.
std::string RunInspect(const std::string& path, int* code) {
  const std::string out = ::testing::TempDir() + "inspect_video.out." + std::to_string(getpid());
  const int status = std::system(
      (std::string("'") + KV_INSPECT_PROGRAM + "' '" + path + "' > '" + out + "' 2>&1").c_str());
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Exit code 0 means the file was understood, 2 that it was not.
TEST(InspectVideo, TheProgramTakesAVideoFileAndSaysWhenAFileIsNeither) {
  const std::string dir = ::testing::TempDir() + "inspect_video." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  TestClipOptions clip;
  clip.width = 96;
  clip.height = 64;
  clip.seconds = 0.2;
  clip.projection = TestClipOptions::Projection::Cubemap;
  std::string error;
  ASSERT_TRUE(WriteTestClip(dir + "/cube.mkv", clip, &error)) << error;
  int code = -1;
  const std::string text = RunInspect(dir + "/cube.mkv", &code);
  EXPECT_EQ(code, 0) << text;
  EXPECT_TRUE(Has(text, "declared projection: cubemap")) << text;
  EXPECT_TRUE(Has(text, "drawn as: cube")) << text;

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(dir + "/notes.txt") << "neither a package nor a video";
  const std::string neither = RunInspect(dir + "/notes.txt", &code);
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(Has(neither, "neither a package nor a video")) << neither;
  // A folder stands for the package in it.
  const std::string folder = RunInspect(dir, &code);
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(Has(folder, "imedia.zip")) << folder;
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace kv
