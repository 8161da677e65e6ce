// Test clips made on the fly: small videos of solid colours that change
// every frame (so frames can be told apart after decoding), written into a
// temporary folder that is removed with the fixture. Shared by the engine,
// video and media tests; header-only so each test binary can use it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "authoring/clip/TestClipWriter.h"

namespace kv::test {

// A colour per frame that stays distinct after lossy coding: the red,
// green and blue steps are large and each frame differs from the next.
inline uint32_t FrameColour(int32_t frame) {
  static const uint32_t kPalette[8] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020,
                                       0x20E0E0, 0xE020E0, 0xF0F0F0, 0x202020};
  return kPalette[frame % 8];
}

// Index in the palette of the colour closest to 0xRRGGBB `rgb`.
inline int32_t NearestPaletteIndex(uint32_t rgb) {
  int32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int32_t i = 0; i < 8; ++i) {
    const uint32_t c = FrameColour(i);
    int64_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int64_t a = (rgb >> shift) & 0xFF, b = (c >> shift) & 0xFF;
      d += (a - b) * (a - b);
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Writes a clip of `seconds` at `fps`, frame n painted colourForFrame(n)
// (FrameColour when unset). Container from the extension.
inline bool MakeTestClip(const std::string& path, int32_t width, int32_t height, int32_t fps,
                         double seconds, bool withAudio,
                         std::function<uint32_t(int32_t)> colourForFrame = FrameColour) {
  TestClipOptions clip;
  clip.width = width;
  clip.height = height;
  clip.fps = fps;
  clip.seconds = seconds;
  clip.withAudio = withAudio;
  clip.colourForFrame = std::move(colourForFrame);
  clip.gop = 10;
  return WriteTestClip(path, clip);
}

// A fresh folder under the system's temporary directory, removed on destruction.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvclipXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }
  bool Ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The whole file's bytes (empty when it cannot be read).
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Polls `done` every millisecond until it holds or `timeout` passes.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kv::test
