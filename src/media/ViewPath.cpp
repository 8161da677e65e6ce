/*
 * Interpolates camera keyframes, reduces recorded samples to keyframes, and converts paths to and
 * from JSON. At blends the two keys around a time with a cubic whose slopes also depend on the
 * neighbouring segments, so changing one key can alter up to two segments on either side of it.
 * Thin calls At to measure how far a candidate path strays from the samples. The interpolation
 * needs keys_ sorted by strictly increasing time, because segment lengths are divisors.
 */
#include "media/ViewPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "media/ViewHeading.h"

namespace kv {

namespace {

using json = nlohmann::json;

// The difference b - a of two headings, the short way round: (-180, 180].
double Turn(double a, double b) {
  // For a = 350 and b = 10 the remainder is -340, and adding 360 gives 20. Exactly half a turn
  // comes out as 180 whatever its sign.
  double d = std::fmod(b - a, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

// The slope at a key from the slopes of the moving segments beside it:
// one of them when only one moves; the weighted harmonic mean when both
// move the same way (so the curve never overshoots a key); 0 at a turn back.
double Slope(bool leftMoves, double hl, double sl, bool rightMoves, double hr, double sr) {
  if (leftMoves && rightMoves) {
    // This test also keeps zero slopes out of the divisions below. With both lengths 1 and slopes
    // 1 and 3, the mean is 6 / (3 / 1 + 3 / 3) = 1.5, nearer the flatter side.
    if (sl * sr <= 0.0) return 0.0;
    return 3.0 * (hl + hr) / ((2.0 * hr + hl) / sl + (hr + 2.0 * hl) / sr);
  }
  if (leftMoves) return sl;
  if (rightMoves) return sr;
  return 0.0;
}

// s runs from 0 at p0 to 1 at p1; the slopes are per second, so each is scaled by the segment
// length h.
double Hermite(double p0, double m0, double p1, double m1, double h, double s) {
  const double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * h * m0 + (-2 * s3 + 3 * s2) * p1 +
         (s3 - s2) * h * m1;
}

// The text's line (from 1) at byte `at`.
int LineAt(const std::string& text, size_t at) {
  // The clamp lets callers pass npos from a failed search: it becomes the text's length, so the
  // last line is reported.
  at = std::min(at, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The line where the `index`th element of the "keys" array begins (the
// line of "keys" when it cannot be found).
int KeyLine(const std::string& text, size_t index) {
  const size_t keys = text.find("\"keys\"");
  if (keys == std::string::npos) return 1;
  size_t at = text.find('[', keys);
  if (at == std::string::npos) return LineAt(text, keys);
  int depth = 0;
  size_t seen = 0;
  bool inString = false;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\')
        ++at;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{' || c == '[') {
      // Only brackets opened directly inside the array count as elements; nested ones merely raise
      // depth. Strings are skipped above so that a brace inside one cannot upset the count.
      if (depth == 0 && seen++ == index) return LineAt(text, at);
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth-- == 0) break;
    }
  }
  return LineAt(text, keys);
}

std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

const char* MotionWord(ViewKey::Motion m) {
  switch (m) {
    case ViewKey::Motion::Hold:
      return "hold";
    case ViewKey::Motion::Cut:
      return "cut";
    case ViewKey::Motion::Smooth:
      break;
  }
  return "smooth";
}

}  // namespace

void ViewPath::Add(const ViewKey& key) {
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const ViewKey& k, double t) { return k.time < t; });
  if (at != keys_.end() && at->time == key.time)
    *at = key;
  else
    keys_.insert(at, key);
}

ViewKey ViewPath::At(double time) const {
  if (keys_.empty()) return ViewKey{};
  // Used for results without motion. The copy keeps the key's own time, not the time asked for,
  // whereas a moving segment returns the asked time.
  auto still = [](ViewKey k) {
    k.pan = WrapDegrees(k.pan);
    k.motion = ViewKey::Motion::Smooth;
    return k;
  };
  if (time <= keys_.front().time) return still(keys_.front());
  if (time >= keys_.back().time) return still(keys_.back());
  // upper_bound finds the first key later than time, so a time equal to a key's belongs to the
  // segment starting there. With keys at 0, 4 and 6, time 4 gives i = 1; this is why a cut takes
  // effect exactly at its own time.
  const size_t i =
      static_cast<size_t>(std::upper_bound(keys_.begin(), keys_.end(), time,
                                           [](double t, const ViewKey& k) { return t < k.time; }) -
                          keys_.begin() - 1);
  const ViewKey& a = keys_[i];
  const ViewKey& b = keys_[i + 1];
  // Whether the segment from key j to key j + 1 moves.
  auto moves = [&](size_t j) {
    // The bounds test answers false past the last segment; nothing guards against an index below
    // 0, so callers check i > 0 first.
    return j + 1 < keys_.size() && keys_[j].motion != ViewKey::Motion::Hold &&
           keys_[j + 1].motion != ViewKey::Motion::Cut;
  };
  if (!moves(i)) return still(a);
  const double h = b.time - a.time, s = (time - a.time) / h;
  // Pan unwrapped along the four keys around the segment, the short way.
  const double pa = a.pan, pb = pa + Turn(a.pan, b.pan);
  auto component = [&](auto value, double va, double vb) {
    // A neighbour's slope is computed even when that segment is still; Slope then ignores it
    // through the flag passed with it.
    const double sl = i > 0 ? (va - value(i - 1, va)) / (a.time - keys_[i - 1].time) : 0.0;
    const double sm = (vb - va) / h;
    const double sr =
        i + 2 < keys_.size() ? (value(i + 2, vb) - vb) / (keys_[i + 2].time - b.time) : 0.0;
    const double m0 =
        Slope(i > 0 && moves(i - 1), i > 0 ? a.time - keys_[i - 1].time : 0.0, sl, true, h, sm);
    const double m1 = Slope(true, h, sm, moves(i + 1),
                            i + 2 < keys_.size() ? keys_[i + 2].time - b.time : 0.0, sr);
    return Hermite(va, m0, vb, m1, h, s);
  };
  ViewKey out;
  out.time = time;
  // value(j, near): key j's value, a pan unwrapped next to `near`.
  out.pan = WrapDegrees(
      component([&](size_t j, double near) { return near + Turn(near, keys_[j].pan); }, pa, pb));
  out.tilt = component([&](size_t j, double) { return keys_[j].tilt; }, a.tilt, b.tilt);
  out.fov = component([&](size_t j, double) { return keys_[j].fov; }, a.fov, b.fov);
  return out;
}

ViewPath ViewPath::Thin(const std::vector<ViewSample>& in, double tolerance) {
  // Samples in time order, pans unwrapped from one to the next.
  std::vector<ViewSample> samples;
  for (const ViewSample& s : in) {
    if (!std::isfinite(s.time) || !std::isfinite(s.pan) || !std::isfinite(s.tilt) ||
        !std::isfinite(s.fov) || (!samples.empty() && s.time <= samples.back().time))
      continue;
    ViewSample u = s;
    if (!samples.empty()) u.pan = samples.back().pan + Turn(samples.back().pan, s.pan);
    samples.push_back(u);
  }
  ViewPath path;
  if (samples.empty()) return path;
  std::vector<size_t> chosen = {0};
  if (samples.size() > 1) chosen.push_back(samples.size() - 1);
  auto differs = [&](const ViewSample& a, const ViewSample& b) {
    return std::max(
        {std::fabs(a.pan - b.pan), std::fabs(a.tilt - b.tilt), std::fabs(a.fov - b.fov)});
  };
  // Each round rebuilds the path, measures it at every sample and adds the worst one as a key.
  // Pans 0, 10, 0 at times 0, 1, 2 start as a flat path with an error of 10 at time 1; adding that
  // sample ends the search. The round limit bounds the loop whatever the errors do.
  for (size_t round = 0; round <= samples.size(); ++round) {
    path.keys_.clear();
    for (size_t c = 0; c < chosen.size(); ++c) {
      const ViewSample& s = samples[chosen[c]];
      ViewKey key{s.time, WrapDegrees(s.pan), s.tilt, s.fov, ViewKey::Motion::Smooth};
      // Still from this key to the next: a hold.
      if (c + 1 < chosen.size()) {
        bool still = true;
        for (size_t j = chosen[c]; j <= chosen[c + 1] && still; ++j)
          still = differs(samples[j], s) <= tolerance;
        // At least one sample must lie between the two keys to show stillness; two neighbouring
        // samples stay a smooth segment.
        if (still && chosen[c + 1] > chosen[c] + 1) key.motion = ViewKey::Motion::Hold;
      }
      path.keys_.push_back(key);
    }
    double worst = tolerance;
    size_t worstAt = 0;
    bool outside = false;
    for (size_t j = 0; j < samples.size(); ++j) {
      const ViewKey at = path.At(samples[j].time);
      // At returns a wrapped pan while the samples are unwrapped, so 361 against 1 has to go
      // through Turn, which gives 0.
      const double error =
          std::max({std::fabs(Turn(samples[j].pan, at.pan)), std::fabs(samples[j].tilt - at.tilt),
                    std::fabs(samples[j].fov - at.fov)});
      if (error > worst) {
        worst = error;
        worstAt = j;
        outside = true;
      }
    }
    if (!outside) break;  // every sample within the tolerance
    // Keeping chosen sorted lets the next round push keys straight into keys_ in time order,
    // without Add.
    chosen.insert(std::upper_bound(chosen.begin(), chosen.end(), worstAt), worstAt);
  }
  return path;
}

std::string WriteViewPath(const ViewPath& path) {
  std::string text = "{\n  \"version\": " + std::to_string(ViewPath::kVersion) + ",\n  \"keys\": [";
  const auto& keys = path.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const ViewKey& k = keys[i];
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"time\": " + NumberText(k.time) +
            ", \"pan\": " + NumberText(k.pan) + ", \"tilt\": " + NumberText(k.tilt) +
            ", \"fov\": " + NumberText(k.fov);
    if (k.motion != ViewKey::Motion::Smooth)
      text += std::string(", \"motion\": \"") + MotionWord(k.motion) + "\"";
    text += "}";
  }
  return text + "\n  ]\n}\n";
}

bool ReadViewPath(const std::string& text, ViewPath* path, std::string* error) {
  auto fail = [&](int line, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    return fail(LineAt(text, e.byte > 0 ? e.byte - 1 : 0),
                "not JSON (" + std::string(e.what()) + ")");
  }
  if (!doc.is_object()) return fail(1, "the path must be a JSON object");
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer())
    return fail(1, "version: must be given, a whole number");
  if (version->get<int64_t>() != ViewPath::kVersion)
    return fail(LineAt(text, text.find("\"version\"")),
                "version: " + version->dump() + " is not one this program reads (" +
                    std::to_string(ViewPath::kVersion) + ")");
  const auto keys = doc.find("keys");
  if (keys == doc.end() || !keys->is_array() || keys->empty())
    return fail(LineAt(text, text.find("\"keys\"")), "keys: must be a list of at least one key");
  // Keys gather in a local path that is moved out only after the last one passes, so a refused
  // text leaves *path as it was.
  ViewPath read;
  // Lies below the lowest permitted time, so a first key at 0 passes the increasing-time test.
  double last = -1.0;
  for (size_t i = 0; i < keys->size(); ++i) {
    const json& k = (*keys)[i];
    const std::string where = "keys[" + std::to_string(i) + "]";
    const int line = KeyLine(text, i);
    if (!k.is_object()) return fail(line, where + ": must be an object");
    ViewKey key;
    const struct {
      const char* name;
      double* out;
      double lo, hi;
      bool required;
    } fields[] = {{"time", &key.time, 0.0, 1e7, true},
                  {"pan", &key.pan, -360.0, 720.0, true},
                  {"tilt", &key.tilt, -90.0, 90.0, true},
                  {"fov", &key.fov, 1.0, 179.0, true}};
    for (const auto& f : fields) {
      const auto v = k.find(f.name);
      if (v == k.end()) return fail(line, where + "." + f.name + ": missing");
      if (!v->is_number() || !(v->get<double>() >= f.lo && v->get<double>() <= f.hi))
        return fail(line, where + "." + f.name + ": must be a number from " + NumberText(f.lo) +
                              " to " + NumberText(f.hi));
      *f.out = v->get<double>();
    }
    if (const auto m = k.find("motion"); m != k.end()) {
      const std::string word = m->is_string() ? m->get<std::string>() : std::string();
      if (word == "hold")
        key.motion = ViewKey::Motion::Hold;
      else if (word == "cut")
        key.motion = ViewKey::Motion::Cut;
      else if (word != "smooth")
        return fail(line, where + ".motion: must be \"smooth\", \"hold\" or \"cut\"");
    }
    // Checked here because Add would silently sort an earlier key into place and overwrite one
    // with an equal time.
    if (key.time <= last) return fail(line, where + ".time: must be later than the key before");
    last = key.time;
    key.pan = WrapDegrees(key.pan);
    read.Add(key);
  }
  if (path != nullptr) *path = std::move(read);
  return true;
}

}  // namespace kv
