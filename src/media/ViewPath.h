// A view path: where the camera looks while a video plays, as keyframes of
// time, heading, tilt and field of view, kept in a small JSON file:
//
//   {"version": 1,
//    "keys": [{"time": 0, "pan": 0, "tilt": 0, "fov": 90},
//             {"time": 4, "pan": 90, "tilt": 10, "fov": 70, "motion": "hold"},
//             {"time": 6, "pan": 180, "tilt": 0, "fov": 70, "motion": "cut"}]}
//
// Angles are what the user sees (ViewHeading.h): pan is a heading, 0 straight
// ahead, growing to the right. Between keys the camera moves smoothly along a
// cubic curve through them whose slopes never overshoot a key where the
// motion stops or turns back; pan goes the short way round. A key's "motion"
// says how the camera leaves it: "smooth" (the default), "hold" (it stays
// still until the next key); a key that says "cut" is jumped to at its time
// from the key before, which is held until then.
//
//   ViewPath path;
//   std::string error;
//   if (!ReadViewPath(text, &path, &error)) ...  // "line 3: keys[1].fov: ..."
//   ViewKey at = path.At(2.5);
//
// Threads: any; a path is a plain value.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct ViewKey {
  enum class Motion { Smooth, Hold, Cut };
  double time = 0.0;  // seconds of the video
  double pan = 0.0;   // heading, degrees
  double tilt = 0.0;  // degrees up
  double fov = 90.0;  // degrees
  Motion motion = Motion::Smooth;
};

// One sample of the camera while recording.
struct ViewSample {
  double time = 0.0, pan = 0.0, tilt = 0.0, fov = 90.0;
};

class ViewPath {
 public:
  static constexpr int kVersion = 1;

  // Keys in time order (Add keeps them so; a key at the time of another
  // replaces it).
  const std::vector<ViewKey>& Keys() const { return keys_; }
  void Add(const ViewKey& key);
  bool Empty() const { return keys_.empty(); }

  // The camera at `time`: the first key before the first, the last after
  // the last; pan in [0, 360).
  ViewKey At(double time) const;

  // The fewest keys (greedily) whose path stays within `tolerance` degrees
  // of every sample in pan, tilt and fov; a still stretch becomes a hold.
  static ViewPath Thin(const std::vector<ViewSample>& samples, double tolerance = 0.5);

 private:
  std::vector<ViewKey> keys_;
};

// The JSON text (a version field and the keys).
std::string WriteViewPath(const ViewPath& path);
// False with *error naming the line and the field ("line 4: keys[1].fov:
// must be a number from 1 to 179") for a text that is not such a path: not
// JSON, another version, a key without time, times not increasing, a value
// out of range, an unknown motion.
bool ReadViewPath(const std::string& text, ViewPath* path, std::string* error);

}  // namespace kv
