// The position slider dragged: seeks go out as fast as frames come back,
// the places asked for meanwhile thinned to the last, and a seek that shows
// nothing is sent on after a while.
#include <gtest/gtest.h>

#include <optional>

#include "app/ScrubSeeks.h"

namespace kv {
namespace {

using Ms = std::chrono::milliseconds;

TEST(ScrubSeeks, SeeksFollowTheThumbAtThePaceFramesComeBack) {
  const ScrubSeeks::Clock::time_point t0{};
  ScrubSeeks scrub;
  EXPECT_FALSE(scrub.Due(0, t0)) << "nothing asked for";
  const struct {
    std::optional<int32_t> want;  // a move of the thumb first, if any
    uint64_t delivered;           // the viewer's frames so far
    Ms at;
    std::optional<int32_t> sent;  // the seek due then
  } steps[] = {
      {1000, 0, Ms(0), 1000},                                   // the first move seeks at once
      {2000, 0, Ms(10), std::nullopt},                          // its frame has not come
      {3000, 0, Ms(20), std::nullopt},                          // still not: 2000 is dropped
      {std::nullopt, 1, Ms(30), 3000},                          // a frame came: the latest place
      {std::nullopt, 1, Ms(40), std::nullopt},                  // nothing new asked for
      {4000, 1, Ms(50), std::nullopt},                          // 3000 has shown nothing yet...
      {std::nullopt, 1, Ms(30) + ScrubSeeks::kPatience, 4000},  // ...and had its time
  };
  for (const auto& s : steps) {
    if (s.want) scrub.Want(*s.want);
    EXPECT_EQ(scrub.Due(s.delivered, t0 + s.at), s.sent) << "at " << s.at.count() << " ms";
  }
  scrub.Want(5000);
  EXPECT_TRUE(scrub.Waiting());
  scrub.End();  // the release seeks exactly on its own
  EXPECT_FALSE(scrub.Waiting());
  EXPECT_FALSE(scrub.Due(9, t0 + Ms(10000)));
}

}  // namespace
}  // namespace kv
