// View paths: the camera between keyframes, thinning a recording to the
// keys that reproduce it, and the JSON file read back or refused with its
// line and field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/ViewPath.h"

namespace kv {
namespace {

// Keys listed in rising time go through Add one by one, and the tests then sample the path with At
// and compare the camera with numbers worked out by hand. Thinning runs the other way: Record
// samples a motion, Thin makes a path of it, and ExpectWithin holds that path against every
// sample. Pans that may lie on both sides of the 0/360 seam are compared through Turn, the other
// values directly.
ViewPath Path(std::vector<ViewKey> keys) {
  ViewPath path;
  for (const ViewKey& k : keys) path.Add(k);
  return path;
}

// The signed short way from a to b, from -180 to 180 degrees: Turn(350, 10) is remainder(-340,
// 360) = 20. A pan just below 360 therefore counts as close to 0.
double Turn(double a, double b) { return std::remainder(b - a, 360.0); }

TEST(ViewPath, TheCameraBetweenKeys) {
  using M = ViewKey::Motion;
  const struct {
    const char* what;
    std::vector<ViewKey> keys;
    double time;
    // The camera expected at `time`. In the steady turn, 1 s of 4 is a quarter of the way: pan 40
    // / 4 = 10, tilt 20 / 4 = 5, fov 90 - 40 / 4 = 80.
    double pan, tilt, fov;
  } cases[] = {
      {"before the first key", {{1, 10, 5, 80}, {2, 20, 5, 80}}, 0.0, 10, 5, 80},
      {"after the last key", {{1, 10, 5, 80}, {2, 20, 5, 80}}, 9.0, 20, 5, 80},
      {"two keys: a steady turn", {{0, 0, 0, 90}, {4, 40, 20, 50}}, 1.0, 10, 5, 80},
      {"across the seam the short way", {{0, 350, 0, 90}, {2, 10, 0, 90}}, 1.0, 0, 0, 90},
      {"back across the seam", {{0, 10, 0, 90}, {2, 350, 0, 90}}, 0.5, 5, 0, 90},
      {"a hold keeps still", {{0, 0, 0, 90, M::Hold}, {2, 90, 0, 60}}, 1.9, 0, 0, 90},
      {"a cut holds until its time", {{0, 0, 0, 90}, {2, 90, 10, 60, M::Cut}}, 1.99, 0, 0, 90},
      {"a cut jumps at its time", {{0, 0, 0, 90}, {2, 90, 10, 60, M::Cut}}, 2.0, 90, 10, 60},
  };
  for (const auto& c : cases) {
    const ViewKey at = Path(c.keys).At(c.time);
    EXPECT_NEAR(Turn(at.pan, c.pan), 0.0, 1e-6) << c.what << ": pan " << at.pan;
    EXPECT_NEAR(at.tilt, c.tilt, 1e-6) << c.what;
    EXPECT_NEAR(at.fov, c.fov, 1e-6) << c.what;
    // Turn takes 360 or -10 as readily as 0 or 350, so the range of the returned pan needs its own
    // check.
    EXPECT_GE(at.pan, 0.0) << c.what;
    EXPECT_LT(at.pan, 360.0) << c.what;
  }
}

TEST(ViewPath, NothingOvershootsItsKeys) {
  // A zoom in and out, and a turn that stops and turns back: between keys
  // every value stays between the two keys around it.
  const ViewPath path =
      Path({{0, 0, 0, 90}, {1, 40, 30, 40}, {2, 40, 30, 100}, {3, 0, -10, 100}, {5, 20, 0, 60}});
  const auto& keys = path.Keys();
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    for (double s = 0.0; s <= 1.0; s += 0.05) {
      const ViewKey at = path.At(keys[i].time + s * (keys[i + 1].time - keys[i].time));
      // The slack of 1e-9 allows for rounding only; where both keys hold the same value, the
      // camera has to stay on it.
      auto within = [](double v, double a, double b) {
        return v >= std::min(a, b) - 1e-9 && v <= std::max(a, b) + 1e-9;
      };
      EXPECT_TRUE(within(at.fov, keys[i].fov, keys[i + 1].fov)) << i << " " << s << " " << at.fov;
      EXPECT_TRUE(within(at.tilt, keys[i].tilt, keys[i + 1].tilt)) << i << " " << s;
      // Plain comparison works here because the pans stay from 0 to 40. An undershoot below 0 that
      // wrapped to nearly 360 would fail as well.
      EXPECT_TRUE(within(at.pan, keys[i].pan, keys[i + 1].pan)) << i << " " << s << " " << at.pan;
    }
}

// Samples every 1/30 s of a motion given as a function of time.
template <typename Motion>
std::vector<ViewSample> Record(double seconds, Motion motion) {
  std::vector<ViewSample> samples;
  // Both ends are included, so 3 s give 91 samples. Each time is computed from i, not summed up,
  // so the last one is exactly 3.0.
  for (int i = 0; i <= static_cast<int>(seconds * 30); ++i) samples.push_back(motion(i / 30.0));
  return samples;
}

void ExpectWithin(const ViewPath& path, const std::vector<ViewSample>& samples, double tolerance) {
  for (const ViewSample& s : samples) {
    const ViewKey at = path.At(s.time);
    // Samples carry unwrapped pans, such as 390 at the end of the steady turn; Turn matches that
    // with 30 on the path.
    EXPECT_LE(std::fabs(Turn(at.pan, s.pan)), tolerance) << "at " << s.time;
    EXPECT_LE(std::fabs(at.tilt - s.tilt), tolerance) << "at " << s.time;
    EXPECT_LE(std::fabs(at.fov - s.fov), tolerance) << "at " << s.time;
  }
}

TEST(ViewPath, ThinningKeepsOnlyTheKeysAMotionNeeds) {
  // A steady turn across the seam: two keys.
  const auto steady = Record(3.0, [](double t) { return ViewSample{t, 330.0 + 20.0 * t, 0, 90}; });
  const ViewPath turn = ViewPath::Thin(steady);
  EXPECT_EQ(turn.Keys().size(), 2u);
  ExpectWithin(turn, steady, 0.5);

  // Turn, stop, turn on: at most four keys, the still part a hold.
  const auto stops = Record(3.0, [](double t) {
    // Pan 0 to 90 in the first second, still for the next, then on to 180: at t = 2.5 it is 90 +
    // 45 = 135.
    const double pan = t < 1 ? 90 * t : t < 2 ? 90 : 90 + 90 * (t - 2);
    return ViewSample{t, pan, 0, 90};
  });
  const ViewPath stopping = ViewPath::Thin(stops);
  EXPECT_LE(stopping.Keys().size(), 4u);
  ExpectWithin(stopping, stops, 0.5);

  // A smooth wander in all three: few keys, still within half a degree.
  const auto wander = Record(6.0, [](double t) {
    return ViewSample{t, 60 * std::sin(t), 20 * std::sin(0.7 * t), 80 + 10 * std::cos(t)};
  });
  const ViewPath wandering = ViewPath::Thin(wander);
  // 6 s make 181 samples, and 181 / 4 is 45 in whole numbers, so at most 44 keys pass.
  EXPECT_LT(wandering.Keys().size(), wander.size() / 4);
  ExpectWithin(wandering, wander, 0.5);
}

TEST(ViewPath, AFileReadsBackAsItWasWritten) {
  const ViewPath path = Path({{0, 0, 0, 90},
                              {1.5, 45.25, -10, 70, ViewKey::Motion::Hold},
                              {3, 300, 20, 60, ViewKey::Motion::Cut}});
  const std::string text = WriteViewPath(path);
  ViewPath read;
  std::string error;
  ASSERT_TRUE(ReadViewPath(text, &read, &error)) << error << "\n" << text;
  // Stops the test on a wrong count, since the lines below index keys 1 and 2.
  ASSERT_EQ(read.Keys().size(), 3u);
  // Exact equality is fair: 45.25 has an exact binary form.
  EXPECT_EQ(read.Keys()[1].pan, 45.25);
  EXPECT_EQ(read.Keys()[1].motion, ViewKey::Motion::Hold);
  EXPECT_EQ(read.Keys()[2].motion, ViewKey::Motion::Cut);
  // Writing the read path again also covers the times, tilts and fovs not compared one by one.
  EXPECT_EQ(WriteViewPath(read), text);
}

TEST(ViewPath, ABadFileIsRefusedWithItsLineAndField) {
  const struct {
    const char* text;
    // A part of the message that must appear in it, so a case may leave out the line number or the
    // wording after the field.
    const char* says;
  } cases[] = {
      {"{\"version\": 1,\n \"keys\": [\n  {\"time\": 0, \"pan\": 0, \"tilt\": 0, \"fov\": 90},\n"
       "  {\"time\": 1, \"pan\": 0, \"tilt\": 0, \"fov\": 500}]}",
       "line 4: keys[1].fov: must be a number from 1 to 179"},
      {"{\"version\": 1,\n \"keys\": [\n  {\"time\": 2, \"pan\": 0, \"tilt\": 0, \"fov\": 90},\n"
       "  {\"time\": 1, \"pan\": 0, \"tilt\": 0, \"fov\": 90}]}",
       "line 4: keys[1].time: must be later than the key before"},
      {"{\"version\": 1,\n \"keys\": [\n  {\"pan\": 0, \"tilt\": 0, \"fov\": 90}]}",
       "line 3: keys[0].time: missing"},
      {"{\"version\": 1, \"keys\": [{\"time\": 0, \"pan\": 0, \"tilt\": 0, \"fov\": 90, "
       "\"motion\": \"zoom\"}]}",
       "keys[0].motion"},
      {"{\"version\": 2, \"keys\": []}", "version: 2 is not one this program reads"},
      {"{\"keys\": []}", "version"},
      {"{\"version\": 1, \"keys\": []}", "keys: must be a list"},
      {"{\"version\": 1,\n \"keys\": [\n", "line 3: not JSON"},
  };
  for (const auto& c : cases) {
    ViewPath path;
    std::string error;
    EXPECT_FALSE(ReadViewPath(c.text, &path, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << "got: " << error;
  }
}

}  // namespace
}  // namespace kv
