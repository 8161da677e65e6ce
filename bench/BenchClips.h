// BenchClips: the clips the playback benchmark and the soak driver play,
// made with FFmpeg's libraries the first time they are needed and kept in a
// folder of the build tree (reused while they still check out).
//
// Each clip looks like camera footage as far as the decoder is concerned: a
// textured panorama that pans and bobs, with fresh grain on every frame, so
// that hardly any block can be skipped; H.264 High profile (x264, B-frames,
// one key frame a second) at a set bit rate, AAC stereo tone alongside. The
// top-left corner carries the frame number as sixteen black or white
// squares, 64 pixels a side (FrameNumberOf reads it back from a decoded
// frame), so that a presented frame can be told without its time stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::bench {

struct ClipSpec {
  std::string name;  // short tag, e.g. "4k30"
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  double seconds = 0;
  int64_t bitRate = 0;              // video bits per second asked of the encoder
  int64_t minBitRate = 40'000'000;  // accepted range of the result
  int64_t maxBitRate = 100'000'000;
  bool withAudio = true;
  int32_t grain = 16;  // luma grain of +-grain (a power of two; chroma half of it)
};

struct ClipInfo {
  std::string path;
  int64_t frames = 0;
  double videoBitRate = 0;  // measured from the video packets, bits per second
  int32_t profile = 0;      // FFmpeg's profile code of the video stream (100: High)
  bool reused = false;      // found in the cache and still valid
  double makeSeconds = 0;   // time spent encoding (0 when reused)
};

// Where clips are kept: the folder named by KV_BENCH_CLIPS, else the build
// tree's bench-clips.
std::string ClipFolder();

// The three clips of the benchmark: 3840x1920 at 30 and 60 fps and
// 7680x3840 at 30 fps, five seconds each.
std::vector<ClipSpec> BenchmarkClips();

// The clip's file in `folder` (created if missing): reused when present and
// still matching `spec`, otherwise written anew. False (with the reason in
// *error) when it cannot be made or its measured bit rate is outside the
// spec's range or its profile is not High.
bool PrepareClip(const ClipSpec& spec, const std::string& folder, ClipInfo* info,
                 std::string* error);

// Frame number carried in the picture's corner, read from a decoded
// picture: its luma plane (step 1), or 32-bit texels (step 4, any colour
// byte). -1 when the picture is too small to carry it.
int32_t FrameNumberOf(const uint8_t* pixels, int32_t pitch, int32_t step, int32_t width,
                      int32_t height);

// Without a usable sound card the engine would play without sound; this
// chooses SDL's dummy audio driver (for this process and the processes it
// starts) unless SDL_AUDIODRIVER is set or a real device opens. Call before
// anything opens audio. Returns the driver in use.
std::string ChooseAudioDriver();

// A number field of /proc/self/status (VmRSS, VmHWM in kB, Threads), or -1.
int64_t StatusField(const char* field);
// Resident memory and thread count of this process (/proc/self/status;
// -1 when unreadable).
int64_t ResidentKb();
int32_t ThreadCount();

}  // namespace kv::bench
