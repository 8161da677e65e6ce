#include "app/PlayerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kv {
namespace {

// A whole finite number from `text`, nothing after it.
std::optional<double> Number(std::string_view text) {
  const std::string copy(text);
  if (copy.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<PlayerView> View(std::string_view text) {
  PlayerView view;
  double* parts[3] = {&view.pan, &view.tilt, &view.fov};
  for (int i = 0; i < 3; ++i) {
    const size_t comma = i < 2 ? text.find(',') : std::string_view::npos;
    if (i < 2 && comma == std::string_view::npos) return std::nullopt;
    const auto value = Number(text.substr(0, comma));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  if (view.fov <= 0 || view.fov >= 180) return std::nullopt;
  return view;
}

ParseOutcome Refuse(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return ParseOutcome::Usage;
}

}  // namespace

const char* PlayerUsage() {
  return "usage: kestrava [PATH] [OPTIONS]\n"
         "  PATH                a package file (any name), a folder holding imedia.zip,\n"
         "                      or a video file; none: imedia.zip in the current folder\n"
         "  --loop              start the video again at its end\n"
         "  --start SECONDS     start at that time\n"
         "  --view PAN,TILT,FOV the first view, in degrees: PAN a heading to the right of\n"
         "                      straight ahead, TILT up, FOV 0 to 180 (of the normal view)\n"
         "  --view-mode normal|little-planet|fisheye\n"
         "                      the first view mode (default normal; V goes to the next)\n"
         "  --mute              start with the sound muted (M turns it on)\n"
         "  --fullscreen        start full screen (F or Escape ends it)\n"
         "  --projection auto|equirect|cubemap|ring|flat|eac|dual-fisheye[:FOV]|fisheye[:FOV]\n"
         "                      how a video file lies on the sphere (default auto:\n"
         "                      as the file says, else by the picture's shape)\n"
         "  --help              this text\n"
         "  --version           the program's version\n";
}

ParseOutcome ParsePlayerArguments(int argc, const char* const* argv, PlayerOptions& options,
                                  std::string* error) {
  bool pathSeen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
    if (arg == "--version") return ParseOutcome::Version;
    if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--fullscreen") {
      options.fullScreen = true;
    } else if (arg == "--projection") {
      const auto text = value();
      if (!text ||
          !ParseProjectionChoice(std::string(*text), &options.projection, &options.lensFov))
        return Refuse(error,
                      "--projection needs auto, equirect, cubemap, ring, flat, eac, "
                      "dual-fisheye[:FOV] (FOV 180 to 360) or fisheye[:FOV] (FOV 60 to 360)");
    } else if (arg == "--start") {
      const auto text = value();
      const auto seconds = text ? Number(*text) : std::nullopt;
      if (!seconds || *seconds < 0 || *seconds > 1e7)
        return Refuse(error, "--start needs a number of seconds, 0 or more");
      options.startSeconds = seconds;
    } else if (arg == "--view") {
      const auto text = value();
      const auto view = text ? View(*text) : std::nullopt;
      if (!view)
        return Refuse(error, "--view needs PAN,TILT,FOV in degrees (FOV above 0, below 180)");
      options.view = view;
    } else if (arg == "--view-mode") {
      const auto text = value();
      const auto mode = text ? ViewModeFromWord(*text) : std::nullopt;
      if (!mode) return Refuse(error, "--view-mode needs normal, little-planet or fisheye");
      options.viewMode = *mode;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Refuse(error, "unknown option " + std::string(arg));
    } else {
      if (pathSeen) return Refuse(error, "one path only (" + std::string(arg) + " is a second)");
      if (arg.empty()) return Refuse(error, "an empty path");
      pathSeen = true;
      options.path = std::string(arg);
    }
  }
  return ParseOutcome::Play;
}

}  // namespace kv
