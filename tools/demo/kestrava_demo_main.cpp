// kestrava-demo OUTDIR [--ring] [--seconds N] [--size WxH]: writes a demo
// video, its skin's pictures and the manifest (manifest.json) into OUTDIR,
// showing the encoding's progress; `kestrava-pack OUTDIR/manifest.json -o
// OUTDIR/imedia.zip` then makes the package. --ring makes the ring demo.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/demo/DemoScene.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kestrava-demo OUTDIR [--ring] [--seconds N] [--size WxH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kv::demo::DemoOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ring") {
      options.kind = kv::demo::DemoKind::Ring;
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      options.seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(options.seconds > 0.0) || options.seconds > 600.0) return Usage();
    } else if (arg == "--size" && i + 1 < argc) {
      int w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 32 || w > 8192 ||
          h > 4096)
        return Usage();
      options.width = w;
      options.height = h;
    } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();

  int shown = -1;
  options.progress = [&](double done) {
    const int percent = static_cast<int>(done * 100.0);
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "\rMaking the demo video: %3d%%", percent);
    std::fflush(stderr);
  };
  std::string error;
  const bool ok = kv::demo::WriteDemo(folder, options, &error);
  std::fprintf(stderr, "\n");
  if (!ok) {
    std::fprintf(stderr, "kestrava-demo: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "Demo written to %s (%s)\n", folder.c_str(), kv::demo::kManifestFile);
  return 0;
}
