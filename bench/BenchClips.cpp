/*
 * Makes noisy H.264 test clips on demand and takes small readings of picture, sound and process
 * for the benchmarks. PrepareClip looks for a file named after the spec and has Probe check it;
 * failing that, an Encoder writes a .part file, which is renamed and probed in turn.
 * Encoder::Write shifts one prepared panorama further for each frame, adds grain, stamps the frame
 * number on top and sends picture and tone to the muxer in step. FrameNumberOf undoes the stamp,
 * so both must keep the same square size and bit count.
 */
#include "BenchClips.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <SDL2/SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kv::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kSquare = 64;  // side of a frame-number square
constexpr int32_t kBits = 16;
constexpr int32_t kAudioRate = 48000;
constexpr int32_t kProfileHigh = 100;  // H.264 High profile as FFmpeg numbers it
// Bumped whenever the picture or the encoder settings change, so that an
// old cached clip is not taken for a new one.
constexpr const char* kGeneration = "g3";

// Mixes two cell numbers into 32 bits that look random yet are the same on every run; unsigned
// overflow simply wraps. Callers take the top bits: >> 26 gives 0 to 63, so minus 32 gives -32 to
// 31.
uint32_t Hash(uint32_t a, uint32_t b) {
  uint32_t h = a * 73856093u ^ b * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The panorama before motion and grain: smooth bands, coarse and fine
// texture. Periodic in x (its left and right edges meet).
struct Panorama {
  int32_t width, height;
  std::vector<uint8_t> y, u, v;

  Panorama(int32_t w, int32_t h) : width(w), height(h) {
    y.resize(static_cast<size_t>(w) * h);
    u.resize(static_cast<size_t>(w / 2) * (h / 2));
    v.resize(u.size());
    const int32_t coarse = std::max(8, w / 160), fine = std::max(2, w / 1280);
    for (int32_t r = 0; r < h; ++r) {
      const double fy = static_cast<double>(r) / h;
      for (int32_t c = 0; c < w; ++c) {
        const double fx = static_cast<double>(c) / w;
        // Whole numbers of waves across the width make the band end where it began. The sum below
        // stays between 110 - 50 - 32 - 8 = 20 and 110 + 50 + 31 + 7 = 198, which leaves room for
        // the grain.
        const double band = 50 * std::sin(2 * kPi * 3 * fx + 1.3 * std::sin(2 * kPi * 2 * fy)) *
                            std::cos(2 * kPi * 2 * fy);
        const int32_t blocks = static_cast<int32_t>(Hash(c / coarse, r / coarse) >> 26) - 32;
        const int32_t grit = static_cast<int32_t>(Hash(c / fine + 7, r / fine + 3) >> 28) - 8;
        y[static_cast<size_t>(r) * w + c] = Clamp(110 + static_cast<int32_t>(band) + blocks + grit);
      }
    }
    for (int32_t r = 0; r < h / 2; ++r)
      for (int32_t c = 0; c < w / 2; ++c) {
        const double a = 2 * kPi * (2.0 * c / (w / 2) + 1.5 * r / (h / 2));
        const int32_t tint =
            static_cast<int32_t>(Hash(c / (coarse / 2), r / (coarse / 2) + 11) >> 28) - 8;
        u[static_cast<size_t>(r) * (w / 2) + c] =
            Clamp(128 + static_cast<int32_t>(30 * std::sin(a)) + tint);
        v[static_cast<size_t>(r) * (w / 2) + c] =
            Clamp(128 + static_cast<int32_t>(30 * std::cos(a)) - tint);
      }
  }
};

// xorshift64: grain fast enough for 8K frames.
struct Grain {
  // The start must not be zero, since shifts and xors of zero stay zero. Being fixed, it gives the
  // same grain on every run.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Plane `dst` (w x h, pitch) = `src` (w x h, periodic) moved by (dx, dy) plus
// grain of +-amplitude (a power of two).
void PaintPlane(const uint8_t* src, int32_t w, int32_t h, int32_t dx, int32_t dy, uint8_t* dst,
                int32_t pitch, int32_t amplitude, Grain& grain) {
  // With amplitude 16 the mask is 31 and the noise runs from -16 to 15. Each pixel uses its own
  // byte of the random word, so amplitudes up to 128 fit.
  const uint32_t mask = static_cast<uint32_t>(2 * amplitude - 1);
  for (int32_t r = 0; r < h; ++r) {
    // % keeps the sign of its left side and dy is negative for half of each bob, hence the second
    // step: row 0 with dy = -3 and h = 1920 gives -3, then 1917.
    const uint8_t* row = src + static_cast<size_t>(((r + dy) % h + h) % h) * w;
    uint8_t* out = dst + static_cast<size_t>(r) * pitch;
    const int32_t start = ((dx % w) + w) % w;
    uint64_t bits = 0;
    for (int32_t c = 0; c < w; ++c) {
      if ((c & 7) == 0) bits = grain.Next();
      int32_t s = start + c;
      if (s >= w) s -= w;
      const int32_t noise = static_cast<int32_t>(bits & mask) - amplitude;
      bits >>= 8;
      out[c] = Clamp(row[s] + noise);
    }
  }
}

void PaintFrameNumber(AVFrame* f, int32_t number) {
  for (int32_t b = 0; b < kBits; ++b) {
    const uint8_t luma = (number >> b) & 1 ? 235 : 16;
    for (int32_t r = 0; r < kSquare; ++r)
      std::fill_n(f->data[0] + static_cast<size_t>(r) * f->linesize[0] + b * kSquare, kSquare,
                  luma);
    // Neutral chroma leaves the squares without colour, so in RGB all three colour bytes carry the
    // same value and FrameNumberOf may read any of them.
    for (int32_t p = 1; p <= 2; ++p)
      for (int32_t r = 0; r < kSquare / 2; ++r)
        std::fill_n(f->data[p] + static_cast<size_t>(r) * f->linesize[p] + b * kSquare / 2,
                    kSquare / 2, uint8_t{128});
  }
}

// The name holds the settings that shape the clip, so a changed spec leads to a new file; the
// accepted bit rate range only judges the result and is left out. The 4k60 clip becomes
// noisy-4k60-3840x1920-60fps-5000ms-42000k-a-grain2-g3.mp4.
std::string FileName(const ClipSpec& s) {
  return "noisy-" + s.name + "-" + std::to_string(s.width) + "x" + std::to_string(s.height) + "-" +
         std::to_string(s.fps) + "fps-" + std::to_string(static_cast<int>(s.seconds * 1000)) +
         "ms-" + std::to_string(s.bitRate / 1000) + "k" + (s.withAudio ? "-a" : "") +
         (s.grain != 16 ? "-grain" + std::to_string(s.grain) : "") + "-" + kGeneration + ".mp4";
}

// Reads the file's video packets: frame count, bit rate, size and profile.
bool Probe(const std::string& path, const ClipSpec& spec, ClipInfo* info, std::string* error) {
  AVFormatContext* fmt = nullptr;
  // On failure avformat_open_input frees the context itself, so there is nothing to close on this
  // path.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    *error = "cannot open " + path;
    return false;
  }
  bool ok = false;
  const int index = avformat_find_stream_info(fmt, nullptr) >= 0
                        ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  if (index < 0) {
    *error = "no video stream in " + path;
  } else {
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    AVPacket* packet = av_packet_alloc();
    int64_t bytes = 0, frames = 0;
    while (packet && av_read_frame(fmt, packet) >= 0) {
      if (packet->stream_index == index) {
        bytes += packet->size;
        ++frames;
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    info->frames = frames;
    info->profile = par->profile;
    // Mean frame size times the frame rate asked for: 150 frames in 31,250,000 bytes at 30 fps
    // make 50 Mbit/s.
    info->videoBitRate = frames > 0 ? static_cast<double>(bytes) * 8 * spec.fps / frames : 0;
    // The frame count is rounded just as Write rounds it, so 5 s at 60 fps must give exactly 300.
    // Profile and bit rate are left for PrepareClip to judge.
    ok = par->codec_id == AV_CODEC_ID_H264 && par->width == spec.width &&
         par->height == spec.height &&
         frames == static_cast<int64_t>(std::lround(spec.seconds * spec.fps));
    if (!ok) *error = "unexpected video in " + path;
  }
  avformat_close_input(&fmt);
  return ok;
}

// Holds the FFmpeg objects of one clip and frees them however Write ends, so Write can return at
// any point. The two streams belong to out and go with it. Write expects the members unset, so
// each clip needs an Encoder of its own.
struct Encoder {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  std::string error;

  ~Encoder() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  // One frame in may give no packet or several, since the encoder holds frames back for B-frames.
  // EAGAIN means it wants more input; a null frame starts draining, which ends with AVERROR_EOF,
  // and after that no more frames are taken.
  bool Send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(ctx, frame) < 0) return Fail("the encoder refused a frame");
    while (true) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("the encoder failed");
      // The encoder counts in its own time base, while avformat_write_header may have picked
      // another for the stream. From 1/30 to 1/15360, for instance, time stamp 3 becomes 1536.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank for the next round. It also holds
      // packets back as needed to put sound and picture in decoding order.
      if (av_interleaved_write_frame(out, packet) < 0) return Fail("writing failed");
    }
  }

  bool Write(const ClipSpec& spec, const std::string& path) {
    if (!packet) return Fail("out of memory");
    // The muxer is named outright because PrepareClip's path ends in .part, from which FFmpeg
    // could not guess it.
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out)
      return Fail("no mp4 muxer");
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return Fail("FFmpeg has no x264 encoder");
    video = avcodec_alloc_context3(h264);
    if (!video) return Fail("out of memory");
    video->width = spec.width;
    video->height = spec.height;
    video->time_base = AVRational{1, spec.fps};
    video->framerate = AVRational{spec.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = spec.fps;
    video->bit_rate = spec.bitRate;
    // Peaks may go a fifth above the mean, 60 Mbit/s for a 50 Mbit/s clip, against a buffer of one
    // second. That buffer size is an int, hence the cap below.
    video->rc_max_rate = spec.bitRate + spec.bitRate / 5;
    video->rc_buffer_size = static_cast<int>(std::min<int64_t>(spec.bitRate, INT32_MAX));
    video->thread_count = 0;
    // mp4 keeps the codec headers in the file header. The flag makes the encoder put them in
    // extradata, so it must be set before avcodec_open2, and the parameters copied to the stream
    // after it.
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // veryfast keeps CABAC, B-frames and 8x8 transforms (High profile) and
    // makes an 8K clip in a few minutes on two cores; the grain tuning keeps
    // the grain in B-frames too (fewer skipped blocks). Left to itself, x264
    // answers fresh grain on every frame with P-frames only; the fixed
    // I/P B B pattern (B-frames no other frame refers to) is that of camera
    // and broadcast encoders, and what lets a player skip frames undecoded.
    av_opt_set(video->priv_data, "preset", "veryfast", 0);
    av_opt_set(video->priv_data, "tune", "grain", 0);
    av_opt_set(video->priv_data, "profile", "high", 0);
    av_opt_set(video->priv_data, "x264-params", "bframes=2:b-adapt=0:b-pyramid=none", 0);
    if (avcodec_open2(video, h264, nullptr) < 0) return Fail("x264 refused the settings");
    videoStream = avformat_new_stream(out, nullptr);
    if (!videoStream) return Fail("no stream");
    videoStream->time_base = video->time_base;
    avcodec_parameters_from_context(videoStream->codecpar, video);

    if (spec.withAudio) {
      const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
      if (!aac) return Fail("no AAC encoder");
      audio = avcodec_alloc_context3(aac);
      if (!audio) return Fail("out of memory");
      audio->sample_rate = kAudioRate;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&audio->ch_layout, &stereo);
      audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
      audio->bit_rate = 128000;
      audio->time_base = AVRational{1, kAudioRate};
      audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(audio, aac, nullptr) < 0) return Fail("the AAC encoder refused");
      audioStream = avformat_new_stream(out, nullptr);
      if (!audioStream) return Fail("no stream");
      audioStream->time_base = audio->time_base;
      avcodec_parameters_from_context(audioStream->codecpar, audio);
    }
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
      return Fail("cannot create " + path);
    if (avformat_write_header(out, nullptr) < 0) return Fail("the muxer refused the header");

    const Panorama pano(spec.width, spec.height);
    Grain grain;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> pcm(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
    if (!frame || !pcm) return Fail("out of memory");
    const int32_t frames = static_cast<int32_t>(std::lround(spec.seconds * spec.fps));
    const int64_t samples = std::llround(spec.seconds * kAudioRate);
    int64_t samplesWritten = 0;
    // A pan of a full turn in 20 s and a slow bob of 1/120 of the height.
    const double panPerFrame = spec.width / 20.0 / spec.fps;
    for (int32_t n = 0; n < frames; ++n) {
      // The encoder may still refer to the last picture's buffer, so it is let go and a new one
      // allocated rather than painted over. Unref also clears format and size, which must be set
      // again.
      av_frame_unref(frame.get());
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = spec.width;
      frame->height = spec.height;
      if (av_frame_get_buffer(frame.get(), 0) < 0 || av_frame_make_writable(frame.get()) < 0)
        return Fail("out of memory");
      const double t = static_cast<double>(n) / spec.fps;
      // Worked out from n each time, so rounding does not add up: at 6.4 pixels a frame the shifts
      // are 6, 13, 19.
      const int32_t dx = static_cast<int32_t>(std::lround(n * panPerFrame));
      const int32_t dy =
          static_cast<int32_t>(std::lround(spec.height / 120.0 * std::sin(2 * kPi * t / 3)));
      PaintPlane(pano.y.data(), spec.width, spec.height, dx, dy, frame->data[0], frame->linesize[0],
                 spec.grain, grain);
      // Chroma has half the size, so it moves half as far. The floor of 1 matters: amplitude 0
      // would turn the mask into all ones and swamp the picture.
      PaintPlane(pano.u.data(), spec.width / 2, spec.height / 2, dx / 2, dy / 2, frame->data[1],
                 frame->linesize[1], std::max(1, spec.grain / 2), grain);
      PaintPlane(pano.v.data(), spec.width / 2, spec.height / 2, dx / 2, dy / 2, frame->data[2],
                 frame->linesize[2], std::max(1, spec.grain / 2), grain);
      PaintFrameNumber(frame.get(), n);
      frame->pts = n;
      if (!Send(video, videoStream, frame.get())) return false;
      if (!audio) continue;
      // Sound is written up to the end of the picture just sent, so neither runs far ahead. At 30
      // fps with chunks of 1024, frame 0 allows 1600 samples and one chunk goes out; frame 1
      // allows 3200 and two more follow.
      const int64_t until = std::min<int64_t>(samples, (int64_t{n} + 1) * kAudioRate / spec.fps);
      const int chunk = audio->frame_size > 0 ? audio->frame_size : 1024;
      // Only the last picture lets a short chunk through, as the AAC encoder takes one only at the
      // very end: of 240000 samples, 234 full chunks leave 384.
      while (samplesWritten + chunk <= until || (n == frames - 1 && samplesWritten < until)) {
        const int count = static_cast<int>(std::min<int64_t>(chunk, until - samplesWritten));
        av_frame_unref(pcm.get());
        pcm->format = audio->sample_fmt;
        pcm->nb_samples = count;
        pcm->sample_rate = kAudioRate;
        av_channel_layout_copy(&pcm->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(pcm.get(), 0) < 0) return Fail("out of memory");
        for (int i = 0; i < count; ++i) {
          const float s = static_cast<float>(
              0.2 *
              std::sin(2 * kPi * 440.0 * static_cast<double>(samplesWritten + i) / kAudioRate));
          reinterpret_cast<float*>(pcm->data[0])[i] = s;
          reinterpret_cast<float*>(pcm->data[1])[i] = s;
        }
        pcm->pts = samplesWritten;
        samplesWritten += count;
        if (!Send(audio, audioStream, pcm.get())) return false;
      }
    }
    // Draining brings out the frames still held in the encoder; without it the clip would lack its
    // last pictures and fail the frame count. The trailer comes after, as it completes the index
    // an mp4 cannot be read without.
    if (!Send(video, videoStream, nullptr)) return false;
    if (audio && !Send(audio, audioStream, nullptr)) return false;
    if (av_write_trailer(out) < 0) return Fail("the muxer refused the trailer");
    return true;
  }
};

}  // namespace

std::string ClipFolder() {
  const char* folder = std::getenv("KV_BENCH_CLIPS");
  return folder && *folder ? folder : KV_BENCH_CLIP_DIR;
}

// The 4K60 clip is the light end of the range (42 Mbit/s, fine grain): on a
// two-core machine FFmpeg decodes it at a little over 60 fps, so it shows
// whether the engine keeps every frame on time when decoding just keeps up;
// the 8K30 clip is the one decoding cannot keep up with.
std::vector<ClipSpec> BenchmarkClips() {
  return {
      {"4k30", 3840, 1920, 30, 5.0, 50'000'000},
      {"4k60", 3840, 1920, 60, 5.0, 42'000'000, 40'000'000, 100'000'000, true, 2},
      {"8k30", 7680, 3840, 30, 5.0, 90'000'000},
  };
}

bool PrepareClip(const ClipSpec& spec, const std::string& folder, ClipInfo* info,
                 std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  info->path = (std::filesystem::path(folder) / FileName(spec)).string();
  info->reused = false;
  info->makeSeconds = 0;
  std::string why;
  bool ok = std::filesystem::exists(info->path) && Probe(info->path, spec, info, &why);
  if (ok) {
    info->reused = true;
  } else {
    // Written under another name and renamed when complete, so a run broken off midway leaves no
    // half clip where the next one would look.
    const std::string part = info->path + ".part";
    const auto start = std::chrono::steady_clock::now();
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are not wanted
    std::string failure;
    {
      Encoder encoder;
      if (!encoder.Write(spec, part)) failure = encoder.error.empty() ? "failed" : encoder.error;
    }  // (the encoder prints its statistics as it closes)
    av_log_set_level(level);
    if (!failure.empty()) {
      *error = spec.name + ": " + failure;
      std::filesystem::remove(part, ec);
      return false;
    }
    info->makeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::rename(part, info->path, ec);
    if (ec) {
      *error = "cannot rename " + part;
      return false;
    }
    if (!Probe(info->path, spec, info, &why)) {
      *error = spec.name + ": " + why;
      return false;
    }
  }
  // From here a reused clip is judged like a new one. A clip refused for its profile or bit rate
  // stays in the folder.
  if (info->profile != kProfileHigh) {
    *error = spec.name + ": the video is not High profile (profile " +
             std::to_string(info->profile) + ")";
    return false;
  }
  if (info->videoBitRate < static_cast<double>(spec.minBitRate) ||
      info->videoBitRate > static_cast<double>(spec.maxBitRate)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: video bit rate %.1f Mbit/s is outside %.0f..%.0f Mbit/s",
                  spec.name.c_str(), info->videoBitRate / 1e6, spec.minBitRate / 1e6,
                  spec.maxBitRate / 1e6);
    *error = text;
    return false;
  }
  return true;
}

// Reads one sample from the middle of each square, row 32 and columns 32, 96, 160 and so on, where
// blur from the neighbours matters least. The threshold of 128 lies about halfway between 16 and
// 235. Bright samples at columns 32 and 160 alone give 1 + 4 = 5. Both pitch and step are in
// bytes.
int32_t FrameNumberOf(const uint8_t* pixels, int32_t pitch, int32_t step, int32_t width,
                      int32_t height) {
  if (!pixels || width < kBits * kSquare || height < kSquare) return -1;
  int32_t number = 0;
  const uint8_t* row = pixels + static_cast<size_t>(kSquare / 2) * pitch;
  for (int32_t b = 0; b < kBits; ++b)
    if (row[static_cast<size_t>(b * kSquare + kSquare / 2) * step] >= 128) number |= 1 << b;
  return number;
}

std::string ChooseAudioDriver() {
  const char* set = std::getenv("SDL_AUDIODRIVER");
  if (set && *set) return set;
  std::string driver;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id != 0) {
      SDL_CloseAudioDevice(id);
      const char* current = SDL_GetCurrentAudioDriver();
      driver = current ? current : "default";
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (!driver.empty()) return driver;
  // Reached when audio does not start or no device opens. SDL reads the variable when audio is
  // next initialised, and child processes inherit it.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return "dummy";
}

int64_t StatusField(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  // The colon must follow the name, so that a field does not match a longer one that begins with
  // it. atoll skips the blanks before the number and stops at the unit.
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::atoll(line.c_str() + n + 1);
  return -1;
}

int64_t ResidentKb() { return StatusField("VmRSS"); }
int32_t ThreadCount() { return static_cast<int32_t>(StatusField("Threads")); }

}  // namespace kv::bench
