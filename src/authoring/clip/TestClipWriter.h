// TestClipWriter: writes small synthetic media files with FFmpeg's encoders
// (tests and benchmarks make their clips with it instead of keeping files;
// a tools library, never linked into the player).
// Every frame is a picture painted by the caller, or a solid colour that the
// caller chooses per frame so that frames can be told apart after decoding.
// The container follows the file's extension (.mp4, .mkv, .ts, .wav, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv {

struct TestClipOptions {
  enum class Codec { Mpeg4, H264 };  // H264 needs the x264 encoder in FFmpeg's build
  int32_t width = 64;
  int32_t height = 32;
  int32_t fps = 25;
  double seconds = 1.0;
  bool withVideo = true;
  bool withAudio = false;  // a sine tone (toneHz), 48 kHz stereo
  double toneHz = 440.0;
  // Whether the tone sounds at a time in seconds; unset: throughout.
  std::function<bool(double seconds)> toneGate;
  Codec codec = Codec::Mpeg4;
  int32_t gop = 12;     // frames between key frames
  int32_t bFrames = 0;  // B-frames in a row between references (1: no frame refers to them)
  int32_t bitRate = 0;  // 0: encoder default (H264: constant quality)
  int32_t threads = 0;  // encoder threads, 0: automatic
  // 0xRRGGBB of frame n; unset: black.
  std::function<uint32_t(int32_t frame)> colourForFrame;
  // Paints frame n into a B, G, R, A canvas (overrides colourForFrame).
  std::function<void(int32_t frame, uint8_t* bgra, int32_t pitch, int32_t width, int32_t height)>
      painter;
  // From this frame on the picture has the second size (-1: never). Only for
  // containers that carry a size change in-band (.ts).
  int32_t resizeAtFrame = -1;
  int32_t resizeWidth = 0;
  int32_t resizeHeight = 0;
  // Spherical-video side data on the video stream, as cameras write it (MP4
  // and Matroska keep it).
  enum class Projection { None, Equirectangular, Cubemap };
  Projection projection = Projection::None;
  double yaw = 0.0, pitch = 0.0, roll = 0.0;  // degrees
  // Fractions of a whole equirectangular surface cut away at each edge.
  double boundLeft = 0.0, boundTop = 0.0, boundRight = 0.0, boundBottom = 0.0;
  int32_t cubePadding = 0;
  enum class Stereo { Mono, TopBottom, SideBySide };
  Stereo stereo = Stereo::Mono;
};

// False (with a reason in *error) when the file or an encoder cannot be made.
bool WriteTestClip(const std::string& path, const TestClipOptions& clip,
                   std::string* error = nullptr);
// Whether FFmpeg's build has an H.264 encoder.
bool HasH264Encoder();
// Decodes every frame of the file's best video stream with FFmpeg alone (no
// conversion, nothing shown) on `threads` decoder threads (0: automatic);
// the reference that playback throughput is measured against. -1 on failure.
int64_t DecodeAllFrames(const std::string& path, int32_t threads);

}  // namespace kv
