// Writes a demo folder: the video, the skin's pictures and the manifest.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "authoring/clip/TestClipWriter.h"
#include "tools/demo/DemoScene.h"
#include "tools/demo/DemoSkin.h"
#include "tools/demo/RingPicture.h"

namespace kv::demo {

namespace {

using nlohmann::ordered_json;

// Settings shared by both kinds of demo video; the caller adds the painter. MPEG-4 is the fallback
// when there is no H.264 encoder, and it is the only case given a bit rate here.
TestClipOptions ClipOptions(int32_t w, int32_t h, const DemoOptions& options) {
  TestClipOptions clip;
  clip.width = w;
  clip.height = h;
  clip.fps = options.fps;
  clip.seconds = options.seconds;
  clip.withAudio = true;
  clip.toneHz = 880.0;
  // Subtracting the whole seconds leaves the part within the current second, so the tone sounds
  // for the first 0.12 s of each one: at 3.05 s it is on, at 3.5 s it is silent.
  clip.toneGate = [](double s) { return s - std::floor(s) < 0.12; };
  clip.codec = HasH264Encoder() ? TestClipOptions::Codec::H264 : TestClipOptions::Codec::Mpeg4;
  // As many frames as one second holds, so key frames come a second apart at any frame rate.
  clip.gop = options.fps;
  // Two bits per pixel for each second: 1920 x 960 gives 3,686,400.
  if (clip.codec == TestClipOptions::Codec::Mpeg4) clip.bitRate = w * h * 2;
  return clip;
}

// Rounded to the nearest frame and at least one, since the painters divide by it for their
// progress: 0.01 s at 30 frames a second rounds to 0 and becomes 1.
int32_t FrameCount(const DemoOptions& options) {
  return std::max(1, static_cast<int32_t>(std::lround(options.seconds * options.fps)));
}

// The equirectangular video: the still picture painted once, the moving
// parts over a copy of it in every frame.
// `done` turns the share of this video's frames written into the demo's.
bool WritePanoramaVideo(const std::string& path, int32_t w, int32_t h, const DemoOptions& options,
                        const PanoramaColours& colours, const std::function<double(double)>& done,
                        std::string* why) {
  // Four bytes per pixel with no padding between rows. The sizes are widened before multiplying so
  // that the product is not worked out in 32 bits.
  std::vector<uint8_t> still(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
  PaintPanoramaStill(still.data(), w * 4, w, h, colours);
  const int32_t frames = FrameCount(options);
  TestClipOptions clip = ClipOptions(w, h, options);
  // The painter refers to this function's locals, so it may run only until WriteTestClip returns.
  clip.painter = [&](int32_t n, uint8_t* bgra, int32_t pitch, int32_t, int32_t) {
    // Copied row by row because the encoder's pitch may differ from the still's w * 4. The fresh
    // copy also wipes the markers of the previous frame.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(bgra + static_cast<ptrdiff_t>(y) * pitch,
                  still.data() + static_cast<size_t>(y) * w * 4u, static_cast<size_t>(w) * 4u);
    PaintPanoramaMoving(bgra, pitch, w, h, n, options.fps);
    if (options.progress) options.progress(done(static_cast<double>(n + 1) / frames));
  };
  return WriteTestClip(path, clip, why);
}

// The ring video: each frame of a panorama twice as wide as the ring,
// projected into the ring.
bool WriteRingVideo(const std::string& path, const RingGeometry& geometry,
                    const DemoOptions& options, std::string* why) {
  // The longer side sets the panorama's height, and a full sphere is twice as wide as high: a 1024
  // x 1024 ring is taken from a 2048 x 1024 panorama.
  const int32_t ph = std::max(geometry.width, geometry.height), pw = 2 * ph;
  RingProjection projection;
  // The costly geometry is worked out once here; each frame then only looks pixels up. The
  // panorama size given must match the frame buffer below, because the map stores byte offsets
  // into it.
  if (!projection.Prepare(geometry, DemoRingLens(), pw, ph)) {
    *why = "the ring lens cannot be turned back";
    return false;
  }
  std::vector<uint8_t> still(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4u);
  PaintPanoramaStill(still.data(), pw * 4, pw, ph);
  std::vector<uint8_t> frame(still.size());
  const int32_t frames = FrameCount(options);
  TestClipOptions clip = ClipOptions(geometry.width, geometry.height, options);
  clip.painter = [&](int32_t n, uint8_t* bgra, int32_t pitch, int32_t, int32_t) {
    // Puts the still back before drawing, so markers do not leave trails. The buffer lives outside
    // the painter and is reused for every frame.
    frame = still;
    PaintPanoramaMoving(frame.data(), pw * 4, pw, ph, n, options.fps);
    projection.Project(frame.data(), bgra, pitch);
    if (options.progress) options.progress(static_cast<double>(n + 1) / frames);
  };
  return WriteTestClip(path, clip, why);
}

// JSON on one line: `value` when it holds no object or array nested two deep.
bool Inline(const ordered_json& value, std::string& out) {
  // Plain values end the recursion. When the answer is false, `out` may already hold part of the
  // text, so the caller has to throw it away.
  if (!value.is_structured()) {
    out += value.dump();
    return true;
  }
  const bool object = value.is_object();
  out += object ? "{" : "[";
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // Looks two levels down: {"centre": [512, 512]} passes, while {"picture": {"centre": [512,
    // 512]}} is refused because the array sits inside an inner object.
    if (it->is_structured())
      for (const auto& inner : *it)
        if (inner.is_structured()) return false;
    if (!first) out += ", ";
    first = false;
    // The key goes through the JSON library to get its quotes and escapes.
    if (object) out += ordered_json(it.key()).dump() + ": ";
    if (!Inline(*it, out)) return false;
  }
  out += object ? "}" : "]";
  return true;
}

// The manifest as a person would write it: one key a line, short lists and
// small objects on one line.
void Print(const ordered_json& value, int32_t indent, std::string& out) {
  constexpr size_t kWidth = 100;
  std::string line;
  // Inline gets a scratch string because a refusal leaves half a text in it. The width counts the
  // value and its indent, not the key already written before it.
  if (Inline(value, line) && line.size() + static_cast<size_t>(indent) <= kWidth) {
    out += line;
    return;
  }
  const bool object = value.is_object();
  out += object ? "{\n" : "[\n";
  // Counts down to the last entry, which must have no comma after it in JSON: with three entries
  // it reads 2, 1, 0.
  size_t left = value.size();
  for (auto it = value.begin(); it != value.end(); ++it) {
    out.append(static_cast<size_t>(indent) + 2, ' ');
    if (object) out += ordered_json(it.key()).dump() + ": ";
    Print(*it, indent + 2, out);
    out += --left > 0 ? ",\n" : "\n";
  }
  out.append(static_cast<size_t>(indent), ' ');
  out += object ? "}" : "]";
}

ordered_json PanoramaScene() {
  return {{"name", "Compass"},
          {"video", kVideoFile},
          {"picture", {{"kind", "rectangular"}}},
          {"view", {{"pan", 0}, {"tilt", 0}, {"fov", 70}}}};
}

// The second scene: the same panorama at dusk.
ordered_json DuskScene() {
  return {{"name", "Dusk"},
          {"video", kDuskVideoFile},
          {"picture", {{"kind", "rectangular"}}},
          {"view", {{"pan", 0}, {"tilt", 0}, {"fov", 70}}}};
}

ordered_json RingScene(const RingGeometry& g) {
  // The same lens and geometry that drew the video go into the manifest, so the player undoes
  // exactly that mapping. Changing only one side would bend the picture.
  const RingLens lens = DemoRingLens();
  ordered_json points = ordered_json::array();
  // Two numbers in braces become an array [t, r]; the library makes a key and value only when the
  // first one is a string.
  for (const auto& [t, r] : lens.curve) points.push_back({t, r});
  // The angles are rounded to whole degrees. Tilt is limited to the lens's own range because the
  // ring holds no picture beyond it.
  return {{"name", "Ring"},
          {"video", kRingVideoFile},
          {"picture",
           {{"kind", "circular"},
            {"centre", {g.centerX, g.centerY}},
            {"innerRadius", g.innerRadius},
            {"outerRadius", g.outerRadius}}},
          {"lens",
           {{"name", "Demo ring lens"},
            {"angles", {std::lround(lens.minAngle), std::lround(lens.maxAngle)}},
            {"points", std::move(points)}}},
          {"orientation", {{"horizontal", g.horizontalCode}, {"vertical", g.verticalCode}}},
          {"view", {{"pan", 0}, {"tilt", 0}, {"fov", 70}}},
          {"limits",
           {{"pan", {0, 360}},
            {"tilt", {std::lround(lens.minAngle), std::lround(lens.maxAngle)}},
            {"fov", {10, 120}}}}};
}

}  // namespace

// Checks the options, then writes the videos, the skin's pictures and last the manifest that names
// them, stopping at the first failure. Files already written stay in the folder. `error` may be
// null.
bool WriteDemo(const std::string& folder, const DemoOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const bool ring = options.kind == DemoKind::Ring;
  int32_t w = options.width, h = options.height;
  // The defaults apply only when both sides are 0; a single 0 fails the size check below.
  if (w == 0 && h == 0) {
    w = ring ? 1024 : 1920;
    h = ring ? 1024 : 960;
  }
  // The negated comparison also refuses a length that is not a number.
  if (w < 64 || h < 32 || (ring && h < 64) || options.fps < 1 || !(options.seconds > 0.0))
    return fail("unusable video size, rate or length");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The folder itself is tested rather than the call's result, since create_directories also
  // returns false when the folder already exists.
  if (!std::filesystem::is_directory(folder)) return fail("cannot make the folder " + folder);
  const std::filesystem::path dir(folder);

  std::string why;
  const RingGeometry geometry = RingGeometryFor(w, h);
  // The dusk scene's video at half the size (a quarter of the pixels) takes
  // about a fifth of the time to write.
  const int32_t duskW = std::max(64, w / 2 / 2 * 2), duskH = std::max(32, h / 2 / 2 * 2);
  // The second panorama is written only if the first succeeded, and they report 0 to 0.8 and 0.8
  // to 1 of the progress. Halving twice and doubling keeps the dusk sides even: 1922 gives 961,
  // then 480, then 960.
  const bool video =
      ring ? WriteRingVideo((dir / kRingVideoFile).string(), geometry, options, &why)
           : WritePanoramaVideo((dir / kVideoFile).string(), w, h, options, kDayColours,
                                [](double d) { return d * 0.8; }, &why) &&
                 WritePanoramaVideo((dir / kDuskVideoFile).string(), duskW, duskH, options,
                                    kDuskColours, [](double d) { return 0.8 + d * 0.2; }, &why);
  if (!video) return fail("cannot write the video: " + why);

  const std::string title = ring ? "Kestrava ring demo: a circular picture through a lens"
                                 : "Kestrava demo: a generated test panorama";
  ordered_json skin = WriteDemoSkin(folder, kSkinFolder, title, &why);
  if (skin.is_null()) return fail(why);

  ordered_json manifest;
  manifest["name"] = ring ? "Kestrava ring demo" : "Kestrava demo";
  manifest["description"] =
      ring ? "The test panorama seen through a ring lens, turned back by the player"
           : "A generated test panorama: grid, compass points, moving markers";
  // array() makes a list even of the single ring scene, where bare braces around one JSON value
  // could be read as a plain copy.
  manifest["tour"] = {{"name", "Demo"},
                      {"scenes", ring ? ordered_json::array({RingScene(geometry)})
                                      : ordered_json::array({PanoramaScene(), DuskScene()})}};
  manifest["skin"] = std::move(skin);

  const std::filesystem::path manifestPath = dir / kManifestFile;
  // Binary mode keeps the line ends as '\n' on every platform.
  std::ofstream out(manifestPath, std::ios::binary | std::ios::trunc);
  std::string text;
  Print(manifest, 0, text);
  out << text << '\n';
  // Closed before the test, so that a failure while flushing the last bytes is noticed too.
  out.close();
  if (!out) return fail("cannot write " + manifestPath.string());
  return true;
}

}  // namespace kv::demo
