// The player's command line: what each form asks for, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PlayerOptions.h"

namespace kv {
namespace {

ParseOutcome Parse(std::vector<const char*> args, PlayerOptions& options, std::string* error) {
  args.insert(args.begin(), "kestrava");
  return ParsePlayerArguments(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(PlayerOptions, EachFormAsksForWhatItSays) {
  PlayerOptions o;
  std::string error;
  EXPECT_EQ(Parse({}, o, &error), ParseOutcome::Play);
  EXPECT_TRUE(o.path.empty());
  EXPECT_FALSE(o.loop || o.mute || o.fullScreen || o.startSeconds || o.view);
  EXPECT_EQ(o.viewMode, ViewMode::Normal);

  o = {};
  ASSERT_EQ(Parse({"clip.mp4", "--loop", "--mute", "--fullscreen", "--start", "12.5", "--view",
                   "90,-10.5,75", "--projection", "cubemap"},
                  o, &error),
            ParseOutcome::Play)
      << error;
  EXPECT_EQ(o.path, "clip.mp4");
  EXPECT_TRUE(o.loop);
  EXPECT_TRUE(o.mute);
  EXPECT_TRUE(o.fullScreen);
  EXPECT_EQ(o.startSeconds, 12.5);
  ASSERT_TRUE(o.view);
  EXPECT_EQ(o.view->pan, 90);
  EXPECT_EQ(o.view->tilt, -10.5);
  EXPECT_EQ(o.view->fov, 75);
  EXPECT_EQ(o.projection, ProjectionChoice::Cubemap);

  EXPECT_EQ(Parse({"--version", "--bogus"}, o, &error), ParseOutcome::Version);
  EXPECT_EQ(Parse({"x", "--help"}, o, &error), ParseOutcome::Help);
}

TEST(PlayerOptions, AProjectionWordMayNameItsLensesFieldOfView) {
  const struct {
    const char* word;
    ProjectionChoice choice;
    double fov;
  } cases[] = {{"eac", ProjectionChoice::Eac, 0},
               {"dual-fisheye", ProjectionChoice::DualFisheye, 190},
               {"dual-fisheye:200", ProjectionChoice::DualFisheye, 200},
               {"fisheye", ProjectionChoice::Fisheye, 180},
               {"fisheye:220.5", ProjectionChoice::Fisheye, 220.5}};
  for (const auto& c : cases) {
    PlayerOptions o;
    std::string error;
    ASSERT_EQ(Parse({"--projection", c.word}, o, &error), ParseOutcome::Play) << c.word << error;
    EXPECT_EQ(o.projection, c.choice) << c.word;
    EXPECT_EQ(o.lensFov, c.fov) << c.word;
  }
}

TEST(PlayerOptions, TheViewModeIsNamedByItsWord) {
  const struct {
    const char* word;
    ViewMode mode;
  } cases[] = {{"normal", ViewMode::Normal},
               {"little-planet", ViewMode::LittlePlanet},
               {"fisheye", ViewMode::Fisheye}};
  for (const auto& c : cases) {
    PlayerOptions o;
    o.viewMode = ViewMode::Fisheye;
    std::string error;
    ASSERT_EQ(Parse({"--view-mode", c.word, "clip.mp4"}, o, &error), ParseOutcome::Play)
        << c.word << error;
    EXPECT_EQ(o.viewMode, c.mode) << c.word;
    EXPECT_EQ(o.path, "clip.mp4");
  }
}

TEST(PlayerOptions, BadFormsAreUsageErrorsThatSayWhy) {
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},
      {"-x"},
      {"--start"},
      {"--start", "-1"},
      {"--start", "1s"},
      {"--start", "nan"},
      {"--view", "1,2"},
      {"--view", "1,2,3,4"},
      {"--view", "a,b,c"},
      {"--view", "0,0,0"},
      {"--view", "0,0,180"},
      {"--projection"},
      {"--projection", "fisheye:30"},
      {"--projection", "dual-fisheye:170"},
      {"--projection", "dual-fisheye:"},
      {"--projection", "fisheye:wide"},
      {"--projection", "eac:90"},
      {"--projection", "Cubemap"},
      {"--view-mode"},
      {"--view-mode", "planet"},
      {"--view-mode", "Fisheye"},
      {"a.mp4", "b.mp4"},
      {""},
  };
  for (const auto& args : bad) {
    PlayerOptions o;
    std::string error;
    EXPECT_EQ(Parse(args, o, &error), ParseOutcome::Usage) << args.front();
    EXPECT_FALSE(error.empty()) << args.front();
  }
}

}  // namespace
}  // namespace kv
