// Builds a package from a read manifest: loads its pictures, checks what
// depends on their sizes (the skin's size, the view area and every control
// inside it, the bands, the slider's travel), makes the skin object tree and
// the tour, saves the package root with the classes' own Save, then loads
// the bytes again with the package root's loader and compares what it reads
// with the manifest. Only a package that passes is returned.
//
//   auto device = GraphicsDevice::CreateHeadless(64, 64, &why);  // pictures are textures
//   BuildResult built = BuildPackage(manifest, device.get(), [](double done) { ... });
//   if (built.errors.empty()) WriteFileReplacing("imedia.zip", built.bytes, &why);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/pack/Manifest.h"

namespace kv {
class GraphicsDevice;
}

namespace kv::pack {

struct BuildResult {
  std::vector<uint8_t> bytes;         // empty when there are errors
  std::vector<std::string> errors;    // "manifest path: what"
  std::vector<std::string> warnings;  // built all the same: a skin without CLOSE, see-through black
};

// Told the fraction of the work done (0..1): loading the pictures, encoding
// the package and reading it back, weighted by the pictures' pixels.
using Progress = std::function<void(double done)>;

BuildResult BuildPackage(const Manifest& manifest, GraphicsDevice* device,
                         const Progress& progress = {});

// Writes bytes to a temporary file in the folder of `path`, calls `check`
// (when given) with the temporary file's path, then renames it to `path`.
// False (and no file left behind) when anything fails or the check says no;
// why says what.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string* why,
                        const std::function<bool(const std::string& written)>& check = {});

// The scenes whose video is not where the player will look for it: next
// to the package at `packagePath` ("manifest path: what", one per scene).
std::vector<std::string> MissingVideos(const Manifest& manifest, const std::string& packagePath);

// True when the package file at path opens with the package root (as the
// player opens it) with a tour of at least one scene and a skin.
bool PackageFileOpens(const std::string& path, GraphicsDevice* device);

}  // namespace kv::pack
