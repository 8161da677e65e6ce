// kestrava-pack MANIFEST.json -o imedia.zip: builds a package from a manifest
// (format: docs/MANIFEST.md). Exit codes: 0 written, 1 a fault in the
// manifest or its pictures (each printed, nothing written), 2 usage.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/gfx/GraphicsDevice.h"
#include "tools/pack/Manifest.h"
#include "tools/pack/PackageBuilder.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kestrava-pack MANIFEST.json -o PACKAGE\n"
               "Builds a package (normally imedia.zip) from a manifest; the manifest's format is\n"
               "described in docs/MANIFEST.md.\n");
  return 2;
}

int Fail(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (errors.size() >= kv::pack::kMaxErrors) std::fprintf(stderr, "(more errors not shown)\n");
  std::fprintf(stderr, "kestrava-pack: nothing written\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifestPath, outPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    }
    if (arg == "-o" && i + 1 < argc && outPath.empty()) {
      outPath = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && manifestPath.empty()) {
      manifestPath = arg;
    } else {
      return Usage();
    }
  }
  if (manifestPath.empty() || outPath.empty()) return Usage();

  kv::pack::ManifestResult read = kv::pack::ReadManifest(manifestPath);
  if (!read.errors.empty()) return Fail(read.errors);

  std::string why;
  auto device = kv::GraphicsDevice::CreateHeadless(16, 16, &why);
  if (!device)
    return Fail({"kestrava-pack: no graphics device to decode pictures with (" + why + ")"});

  const bool terminal = isatty(STDERR_FILENO) == 1;
  int shown = -1;
  kv::pack::Progress progress;
  if (terminal)
    progress = [&](double done) {
      const int percent = static_cast<int>(done * 100.0);
      if (percent == shown) return;
      shown = percent;
      std::fprintf(stderr, "\rMaking the package: %3d%%", percent);
      std::fflush(stderr);
    };
  kv::pack::BuildResult built = kv::pack::BuildPackage(read.manifest, device.get(), progress);
  if (terminal && shown >= 0) std::fprintf(stderr, "\n");
  if (!built.errors.empty()) return Fail(built.errors);
  // The file on disk is opened once more, as the player opens it, before it
  // takes the package's name.
  if (!kv::pack::WriteFileReplacing(outPath, built.bytes, &why, [&](const std::string& written) {
        return kv::pack::PackageFileOpens(written, device.get());
      }))
    return Fail({why});
  std::fprintf(stderr, "Package written to %s (%zu bytes)\n", outPath.c_str(), built.bytes.size());
  std::vector<std::string> warnings = built.warnings;
  for (std::string& w : kv::pack::MissingVideos(read.manifest, outPath))
    warnings.push_back(std::move(w));
  for (const std::string& w : warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  return 0;
}
