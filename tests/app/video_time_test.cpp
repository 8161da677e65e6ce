// A skin's "VIDEO_TIME" text line shows where the video is, "elapsed / total".
#include <gtest/gtest.h>

#include <string>

#include "app/FrameDrawing.h"
#include "controls/CISTextLine.h"
#include "media/CIVirtualTour.h"

namespace kv {
namespace {

struct ClockTour : CIVirtualTour {
  int32_t position = 0, duration = 0;
  int32_t GetDuration() override { return duration; }
  int32_t GetPosition() override { return position; }
};

TEST(VideoTime, TimesReadAsMinutesAndSecondsAndHoursWhenThereAreAny) {
  const struct {
    int64_t ms;
    std::u16string text;
  } cases[] = {
      {0, u"0:00"},        {999, u"0:00"},        {83'000, u"1:23"},       {296'500, u"4:56"},
      {600'000, u"10:00"}, {3'599'999, u"59:59"}, {3'723'000, u"1:02:03"}, {-5'000, u"0:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatVideoTime(c.ms), c.text) << c.ms;
}

TEST(VideoTime, TheTextLineFollowsThePositionAndTheLength) {
  ClockTour tour;
  CISTextLine line;
  tour.position = 83'000;
  tour.duration = 296'000;
  FollowTime(&line, tour);
  EXPECT_EQ(std::u16string(line.GetText()), u"1:23 / 4:56");
  tour.duration = 0;  // not known (yet)
  FollowTime(&line, tour);
  EXPECT_EQ(std::u16string(line.GetText()), u"1:23");
  FollowTime(nullptr, tour);  // a skin without the line: nothing
}

}  // namespace
}  // namespace kv
