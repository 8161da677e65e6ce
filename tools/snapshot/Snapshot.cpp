#include "tools/snapshot/Snapshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/CISSingleSkinnableViewWindow.h"
#include "app/CISSkinnableWindow.h"
#include "app/CISkinnableMedia.h"
#include "app/CKestravaApp.h"
#include "app/CMainView.h"
#include "app/FrameDrawing.h"
#include "app/OwnSkin.h"
#include "app/VideoScene.h"
#include "controls/DefaultFont.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/ViewHeading.h"
#include "model/CIDataSource.h"
#include "model/FileData.h"
#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/engine/PlaybackGraph.h"
#include "platform/engine/VideoProbe.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/sys/Utf.h"
#include "video/CIWindowsMedia.h"

namespace kv::snapshot {

const char* const kUsage =
    "usage: kestrava-snapshot PATH OUT.png [--size WxH] [--pan DEG] [--tilt DEG] [--fov DEG]\n"
    "                         [--at SECONDS] [--view-mode normal|little-planet|fisheye]\n"
    "                         [--projection auto|equirect|cubemap|ring|flat|eac|\n"
    "                                       dual-fisheye[:FOV]|fisheye[:FOV]]\n"
    "\n"
    "Draws the player's window without a display and writes it as a PNG. PATH is what\n"
    "the player opens: a package file (any name), a folder holding imedia.zip (the first\n"
    "scene's video is opened relative to the package's folder), or a video file, shown in\n"
    "the program's own skin with its projection read from the file (--projection\n"
    "overrides it).\n"
    "\n"
    "  --size WxH     window size (default: the skin's own size); a resizable skin keeps\n"
    "                 to its minimum and maximum, a fixed skin is always drawn at its size\n"
    "  --pan DEG      view heading (degrees to the right of straight ahead, as on a\n"
    "  --tilt DEG     compass), tilt (up) and field of view (default: the scene's initial\n"
    "  --fov DEG      view); held in the viewer's limits as the player holds them\n"
    "  --view-mode M  normal (default), little-planet (looking straight down, the\n"
    "                 horizon a circle) or fisheye; --fov is then the mode's (default\n"
    "                 200 and 180, the view's height)\n"
    "  --at SECONDS   video time of the frame shown (default 0); it must lie before the\n"
    "                 video's end and not within the last half frame, which has no frame\n"
    "                 to show (the tool then fails once it has waited for one)\n"
    "\n"
    "Exit status: 0 written; 1 failed, nothing written; 2 bad command line; 3 written, but\n"
    "the view is empty because the package has no scene or its video cannot be opened\n"
    "(the skin is drawn all the same, and a warning says why).\n";

uint32_t Picture::Argb(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
  return (uint32_t{bgra[i + 3]} << 24) | (uint32_t{bgra[i + 2]} << 16) |
         (uint32_t{bgra[i + 1]} << 8) | bgra[i];
}

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMaxSide = 8192;

CISSkin* MakeMainView(CISkinnableMedia*, void*) { return new (std::nothrow) CMainView(); }

std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Puts the working folder back when it goes.
class FolderGuard {
 public:
  FolderGuard() { previous_ = fs::current_path(ec_); }
  ~FolderGuard() {
    if (!ec_) {
      std::error_code ignored;
      fs::current_path(previous_, ignored);
    }
  }
  bool Enter(const fs::path& folder) {
    if (ec_) return false;
    std::error_code ec;
    fs::current_path(folder, ec);
    return !ec;
  }

 private:
  std::error_code ec_;
  fs::path previous_;
};

// Makes the process-wide default font when there is none, and lets go of
// the one it made.
class FontGuard {
 public:
  FontGuard() {
    if (DefaultFont::Get() == nullptr) {
      DefaultFont::Set(DefaultFont::Create());
      made_ = true;
    }
  }
  ~FontGuard() {
    if (made_) DefaultFont::Reset();
  }

 private:
  bool made_ = false;
};

// Counts the frames that reach the current scene and hands each on to the
// tour (the scene's sink in its place).
struct FrameWatch : VideoFrameSink {
  CIVirtualTour* tour = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  int64_t frames = 0;

  void OnFrame(const VideoFrame& frame) override {
    tour->OnFrame(frame);
    if (frame.IsEmpty()) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      ++frames;
    }
    cv.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mu);
    frames = 0;
  }
  bool WaitForFrame(int32_t ms) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return frames > 0; });
  }
};

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > INT32_MAX) return false;
  in.seekg(0, std::ios::beg);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Whether the bytes start with a package root record (not whether it loads).
bool LooksLikePackage(const RecordBuffer& buffer) {
  rec::Header header;
  int32_t classCode = 0;
  return rec::ReadHeader(buffer, 0, header) && rec::IsCurrent(header) &&
         buffer.Has(0, CISkinnableMedia::kHeaderSize) &&
         buffer.ReadI32(CISkinnableMedia::kClassCodeAt, classCode) &&
         classCode == CISkinnableMedia::kClassCode;
}

// Which part of a package that does not load is at fault.
std::string WhyNotLoaded(const RecordBuffer& buffer, GraphicsDevice* device) {
  int32_t tourAt = 0, skinAt = 0;
  buffer.ReadI32(CISkinnableMedia::kTourOffsetAt, tourAt);
  buffer.ReadI32(CISkinnableMedia::kSkinOffsetAt, skinAt);
  CIVirtualTour tour;
  if (!tour.Load(buffer.Nested(), tourAt, device)) return "its tour does not load";
  CMainView skin;
  if (!skin.Load(buffer.Nested(), skinAt, device)) return "its skin does not load";
  return "it does not load";
}

std::string SceneVideo(CIScene* scene) {
  const CIDataSource* source = scene->GetDataSource();
  if (source == nullptr || source->GetLocation() == nullptr) return {};
  return Utf16ToUtf8(source->GetLocation());
}

bool Fail(Report& report, const std::string& why) {
  report.error = why;
  return false;
}

// The file asked for and what it holds.
struct Source {
  fs::path file;
  fs::path absolute;
  fs::path folder;             // where a scene's video is looked for
  bool video = false;          // a video (or picture) file, not a package
  std::vector<uint8_t> bytes;  // the package
  VideoProbe probe;            // the video
};

// Finds the file and reads the package, or probes the video.
bool ReadSource(const std::string& package, Source& source, Report& report) {
  std::error_code ec;
  fs::path& file = source.file;
  file = package;
  if (fs::is_directory(file, ec)) file /= Utf16ToUtf8(CKestravaApp::kPackageFile);
  if (!fs::exists(file, ec)) return Fail(report, "not found: " + file.string());
  if (!fs::is_regular_file(file, ec)) return Fail(report, "not a file: " + file.string());
  // A file that does not start as a record is a video (or a picture),
  // shown in the program's own skin as the player shows it.
  source.video = !CKestravaApp::StartsWithRecordMark(file.string());
  if (!source.video && !ReadFile(file, source.bytes))
    return Fail(report, "cannot read " + file.string());
  if (!source.video && !LooksLikePackage(RecordBuffer(source.bytes.data(), source.bytes.size())))
    return Fail(report, file.string() + " is not a Kestrava package");
  source.absolute = fs::absolute(file, ec);
  source.folder = source.absolute.parent_path();
  std::string why;
  if (source.video && !ProbeVideo(source.absolute.string(), &source.probe, &why))
    return Fail(report,
                file.string() + " is not a Kestrava package, nor a video FFmpeg opens: " + why);
  for (const std::string& warning : source.probe.warnings) report.warnings.push_back(warning);
  return true;
}

// Loads the package into `root`, or for a video gives it the program's own
// skin and a tour of one scene; the skin and tour are there when true.
bool LoadPackage(Source& source, const Options& options, GraphicsDevice& device,
                 HostEventQueue& host, CISkinnableMedia& root, Report& report) {
  root.SetTour(new CIVirtualTour());  // adopted
  root.SetSkinFactory(&MakeMainView, nullptr);
  root.SetHostWindow(&host);
  root.SetDevice(&device);
  const RecordBuffer buffer(source.bytes.data(), source.bytes.size());
  if (source.video) {
    int32_t size = 0;
    const uint8_t* data = LoadResourceData(CISSingleSkinnableViewWindow::kSkinResourceType,
                                           CISSingleSkinnableViewWindow::kBuiltInSkinId, &size);
    auto own = std::make_unique<CMainView>();
    if (data == nullptr || !own->Load(RecordBuffer(data, static_cast<size_t>(size)), 0, &device))
      return Fail(report, "the program's own skin does not load");
    AddOwnSkinLines(*own);
    ShowVideoName(own.get(), source.file.filename().string());
    root.SetSkin(own.release());
    root.GetTour()->AddScene(
        MakeVideoScene(source.absolute.string(), source.probe, options.projection, options.lensFov)
            .release());
  } else if (!root.Load(buffer, 0, &device)) {
    return Fail(report,
                "cannot load " + source.file.string() + ": " + WhyNotLoaded(buffer, &device));
  }
  source.bytes.clear();
  if (root.GetSkin() == nullptr || root.GetTour() == nullptr)
    return Fail(report, "cannot load " + source.file.string());
  return true;
}

// Sizes the skin as the window would be (the size asked for, else the
// skin's own, within its limits) and the back buffer to match.
bool SizeWindow(CISSkin& skin, const Options& options, GraphicsDevice& device, SizePair& size,
                Report& report) {
  int32_t width = options.width, height = options.height;
  if (width <= 0 || height <= 0) {
    width = skin.DesignPlacement().Width;
    height = skin.DesignPlacement().Height;
    if (skin.GetBackgroundKind() == 1) {
      width = skin.InitialWidth;
      height = skin.InitialHeight;
    }
  }
  size = CISSkinnableWindow::FitSkin(skin, width, height, 0, 0);
  CISSkinnableWindow::ShowSizeButtons(skin, false);
  const std::string sizeText = std::to_string(size.Width) + "x" + std::to_string(size.Height);
  if (size.Width < 1 || size.Height < 1 || size.Width > kMaxSide || size.Height > kMaxSide)
    return Fail(report, "the skin's size " + sizeText + " cannot be drawn");
  if (options.width > 0 && (size.Width != options.width || size.Height != options.height)) {
    report.warnings.push_back(
        "the skin is drawn at " + sizeText +
        (skin.GetBackgroundKind() == 1 ? " (its size limits)" : " (its fixed size)"));
  }
  skin.SetSize(size.Width, size.Height);
  if (device.Reset(size.Width, size.Height) != ResetResult::Ok)
    return Fail(report, "no headless back buffer of " + sizeText);
  return true;
}

// Makes the first scene current, its video opened relative to the package's
// folder; when there is none or it does not open, the view is left empty
// with a warning.
void OpenFirstScene(CIVirtualTour& tour, HostEventQueue& host, GraphicsDevice& device,
                    const fs::path& folder, Report& report) {
  FolderGuard cwd;
  CIScene* scene = tour.GetSceneAt(0);
  if (scene == nullptr) {
    report.viewEmpty = true;
    report.warnings.push_back("the package has no scene: the view is empty");
  } else {
    // A picture has no sound: the video opens no audio device.
    scene->SetHostWindow(&host);
    scene->SetDevice(&device);
    if (CIWindowsMedia* media = scene->GetVideoMedia()) {
      EngineConfig config;
      config.noAudio = true;
      media->SetEngineConfig(config);
    }
  }
  if (scene != nullptr && (!cwd.Enter(folder) || !tour.SetCurrentScene(scene))) {
    report.viewEmpty = true;
    report.warnings.push_back("the video \"" + SceneVideo(scene) +
                              "\" of the first scene cannot be opened (looked for in " +
                              folder.string() + "): the view is empty");
  }
}

// Pauses the current scene's video (if any) at options.at and waits for
// that frame to reach the view.
bool ShowFrameAt(CIVirtualTour& tour, FrameWatch& watch, const Options& options, Report& report) {
  CIScene* scene = tour.GetCurrentScene();
  if (scene == nullptr) return true;
  scene->SetFrameSink(&watch);
  const int32_t duration = tour.GetDuration();
  const double ms = std::round(options.at * 1000.0);
  if (duration > 0 && ms >= duration)
    return Fail(report, "--at " + Number(options.at) + " is not before the video's end (" +
                            Number(duration / 1000.0) + " s)");
  // Paused, a seek shows exactly the frame at the new position (the engine
  // drops the ones before it), and no frame is shown before that.
  watch.Reset();
  if (!tour.Pause() || !tour.SeekTo(static_cast<int32_t>(ms)))
    return Fail(report, "the video cannot be paused at " + Number(options.at) + " s");
  if (!watch.WaitForFrame(options.frameWaitMs))
    return Fail(report, "the video's frame at " + Number(options.at) + " s did not arrive within " +
                            Number(options.frameWaitMs / 1000.0) + " s");
  return true;
}

// Warns when the view holds an angle other than the one asked for.
void WarnIfHeld(Report& report, const char* name, const std::optional<double>& asked, double got) {
  if (asked && std::isfinite(*asked) && std::fabs(*asked - got) > 1e-9 &&
      std::fabs(std::fmod(std::fabs(*asked - got), 360.0)) > 1e-9)
    report.warnings.push_back(std::string(name) + " " + Number(*asked) + " is held at " +
                              Number(got));
}

// Turns the view as asked, within the viewer's limits, and reports it.
void SetView(CIVirtualTour& tour, const Options& options, Report& report) {
  tour.SetViewMode(options.viewMode);
  if (options.pan) tour.SetPan(PanFromHeading(*options.pan));
  if (options.tilt) tour.SetTilt(*options.tilt);
  if (options.fov) tour.SetFov(*options.fov);
  tour.ClampView();
  report.pan = HeadingFromPan(tour.GetPan());
  report.tilt = tour.GetTilt();
  report.fov = tour.GetFov();
  WarnIfHeld(report, "pan", options.pan, report.pan);
  WarnIfHeld(report, "tilt", options.tilt, report.tilt);
  WarnIfHeld(report, "fov", options.fov, report.fov);
}

// Draws one frame of the main window and reads it back into picture.bgra.
bool DrawWindow(GraphicsDevice& device, CISSkin& skin, CIVirtualTour& tour, SizePair size,
                Picture& picture, Report& report) {
  SpriteBatch sprite(device);
  device.SetCullMode(CullMode::Clockwise);
  device.SetLighting(false);
  device.SetZEnable(true);
  Rect view{};
  FrameDesc frame;
  frame.device = &device;
  frame.sprite = &sprite;
  frame.skin = &skin;
  frame.media = &tour;
  frame.slider = skin.FindSliderByName(kPositionSlider);
  frame.timeLine = FindTimeLine(&skin);
  frame.width = size.Width;
  frame.height = size.Height;
  const bool drawn = DrawFrame(frame, &view);
  device.Present();
  report.viewLeft = view.left;
  report.viewTop = view.top;
  report.viewRight = view.right;
  report.viewBottom = view.bottom;
  if (!drawn || !device.ReadPixels(picture.bgra))
    return Fail(report, "the frame could not be drawn");
  return true;
}

}  // namespace

bool Render(const std::string& package, const Options& options, Picture& picture, Report& report) {
  report = Report{};
  picture = Picture{};
  Source source;
  if (!ReadSource(package, source, report)) return false;
  std::string why;
  std::unique_ptr<GraphicsDevice> device = GraphicsDevice::CreateHeadless(64, 64, &why);
  if (!device) return Fail(report, "no headless graphics device: " + why);
  FontGuard font;
  HostEventQueue host;
  FrameWatch watch;  // outlives the package, whose scene may still call it
  CISkinnableMedia root;
  if (!LoadPackage(source, options, *device, host, root, report)) return false;
  CISSkin& skin = *root.GetSkin();
  CIVirtualTour& tour = *root.GetTour();
  SizePair size;
  if (!SizeWindow(skin, options, *device, size, report)) return false;
  watch.tour = &tour;
  OpenFirstScene(tour, host, *device, source.folder, report);
  if (!ShowFrameAt(tour, watch, options, report)) {
    root.Stop();
    return false;
  }
  SetView(tour, options, report);
  if (!DrawWindow(*device, skin, tour, size, picture, report)) {
    root.Stop();
    return false;
  }
  root.Stop();
  picture.width = size.Width;
  picture.height = size.Height;
  for (size_t i = 3; i < picture.bgra.size(); i += 4) picture.bgra[i] = 0xFF;  // a window is opaque
  return true;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::unique_ptr<Texture> texture = Texture::Create(picture.width, picture.height);
  LockedRect locked;
  if (!texture || !texture->Lock(locked)) return fail("no picture to write");
  const size_t row = static_cast<size_t>(picture.width) * 4u;
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                picture.bgra.data() + static_cast<size_t>(y) * row, row);
  texture->Unlock();
  if (!ImageFile::SaveToFile(*texture, path, ImageFileFormat::Png))
    return fail("cannot write " + path);
  return true;
}

namespace {

bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseSize(const std::string& text, int32_t& w, int32_t& h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto side = [](const std::string& s, int32_t& out) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out = std::atoi(s.c_str());
    return out >= 1 && out <= kMaxSide;
  };
  return side(text.substr(0, x), w) && side(text.substr(x + 1), h);
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Arguments& out, std::string* error) {
  out = Arguments{};
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out.help = true;
      return true;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) return fail(a + " needs a value");
      const std::string& value = args[++i];
      double v = 0.0;
      if (a == "--size") {
        if (!ParseSize(value, out.options.width, out.options.height))
          return fail("--size wants WxH, each side 1 to " + std::to_string(kMaxSide) + ": " +
                      value);
      } else if (a == "--projection") {
        if (!ParseProjectionChoice(value, &out.options.projection, &out.options.lensFov))
          return fail(
              "--projection wants auto, equirect, cubemap, ring, flat, eac, dual-fisheye[:FOV] or "
              "fisheye[:FOV]: " +
              value);
      } else if (a == "--view-mode") {
        const std::optional<ViewMode> mode = ViewModeFromWord(value);
        if (!mode) return fail("--view-mode wants normal, little-planet or fisheye: " + value);
        out.options.viewMode = *mode;
      } else if (a == "--pan" || a == "--tilt" || a == "--fov" || a == "--at") {
        if (!ParseNumber(value, v)) return fail(a + " wants a number: " + value);
        if (a == "--pan") out.options.pan = v;
        if (a == "--tilt") out.options.tilt = v;
        if (a == "--fov") out.options.fov = v;
        if (a == "--at") {
          if (v < 0.0) return fail("--at cannot be negative: " + value);
          out.options.at = v;
        }
      } else {
        return fail("unknown option " + a);
      }
      continue;
    }
    positional.push_back(a);
  }
  if (positional.size() != 2) return fail("wants a package and an output file");
  out.package = positional[0];
  out.output = positional[1];
  return true;
}

int RunTool(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string error;
  if (!ParseArguments(args, arguments, &error)) {
    std::fprintf(stderr, "kestrava-snapshot: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    return kExitWritten;
  }
  Picture picture;
  Report report;
  const bool drawn = Render(arguments.package, arguments.options, picture, report);
  for (const std::string& w : report.warnings)
    std::fprintf(stderr, "kestrava-snapshot: warning: %s\n", w.c_str());
  if (!drawn) {
    std::fprintf(stderr, "kestrava-snapshot: %s\n", report.error.c_str());
    return kExitFailed;
  }
  if (!WritePng(picture, arguments.output, &error)) {
    std::fprintf(stderr, "kestrava-snapshot: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("%s: %dx%d, pan %s, tilt %s, fov %s, at %s s\n", arguments.output.c_str(),
              picture.width, picture.height, Number(report.pan).c_str(),
              Number(report.tilt).c_str(), Number(report.fov).c_str(),
              Number(arguments.options.at).c_str());
  return report.viewEmpty ? kExitViewEmpty : kExitWritten;
}

}  // namespace kv::snapshot
