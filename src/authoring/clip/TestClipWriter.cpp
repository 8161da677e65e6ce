/*
 * Encodes painted frames and a sine tone into a media file, and decodes a file's video to count
 * its frames. WriteTestClip opens the encoders and streams in a Writer, writes the header, then
 * for each frame paints a BGRA canvas, converts it to YUV 4:2:0, encodes it and adds the audio up
 * to that frame's end. Both encoders pass their packets through Writer::Drain to the one muxer.
 * They are flushed after the last frame and before the trailer, as the trailer ends the file.
 */
#include "authoring/clip/TestClipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
#include <libswscale/swscale.h>
}

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Owns the FFmpeg objects of one clip, so that each early return of WriteTestClip frees them. The
// two streams are not freed here: they belong to `out` and go with it.
struct Writer {
  AVFormatContext* out = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::string error;

  ~Writer() {
    // These calls accept null, so a Writer that was only partly set up can be destroyed too.
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (out) {
      // Formats marked AVFMT_NOFILE do not use `pb`. For the others the file is closed while
      // `out`, which holds the pointer, still exists.
      if (!(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Returns false so that a caller can record the reason and give up in one expression.
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  // Makes and opens a video encoder for one picture size. WriteTestClip calls it again when the
  // size changes; the old encoder is discarded here, so it must have been flushed before. The
  // stream stays the same.
  bool OpenVideo(const TestClipOptions& clip, int32_t width, int32_t height) {
    avcodec_free_context(&video);
    const AVCodec* codec = clip.codec == TestClipOptions::Codec::H264
                               ? avcodec_find_encoder(AV_CODEC_ID_H264)
                               : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return Fail("no video encoder");
    video = avcodec_alloc_context3(codec);
    if (!video) return Fail("out of memory");
    video->width = width;
    video->height = height;
    // One tick is one frame, so the frame's number serves as its timestamp.
    video->time_base = AVRational{1, clip.fps};
    video->framerate = AVRational{clip.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = clip.gop;
    video->max_b_frames = std::max(0, clip.bFrames);
    video->thread_count = clip.threads;
    if (clip.bitRate > 0) video->bit_rate = clip.bitRate;
    if (clip.codec == TestClipOptions::Codec::H264) {
      av_opt_set(video->priv_data, "preset", "ultrafast", 0);
      av_opt_set(video->priv_data, "tune", "zerolatency", 0);
      if (clip.bitRate <= 0) av_opt_set(video->priv_data, "crf", "28", 0);
    } else if (clip.bitRate <= 0) {
      // A quarter of a bit per pixel, at least 400000 a second: 64x32 at 25 fps would give 12800
      // and gets 400000, while 1920x1080 at 25 fps gets 12960000.
      video->bit_rate =
          std::max<int64_t>(400000, static_cast<int64_t>(width) * height * clip.fps / 4);
    }
    // A global header holds one set of codec parameters for the whole file. A clip that changes
    // size needs the new set inside the stream, so the flag is left off there.
    if (clip.resizeAtFrame < 0 && (out->oformat->flags & AVFMT_GLOBALHEADER))
      video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video, codec, nullptr) < 0) return Fail("video encoder refused the settings");
    return true;
  }

  // Sends one frame and writes every packet the encoder then has ready, which may be none or
  // several. A null `in` starts the flush: the delayed packets come out until AVERROR_EOF, and the
  // encoder takes no more frames after that.
  bool Drain(AVCodecContext* ctx, AVStream* stream, AVFrame* in) {
    if (avcodec_send_frame(ctx, in) < 0) return Fail("encoder refused a frame");
    while (true) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encoder failed");
      // Still in the encoder's ticks, where 1 is one frame, so it has to be set before the
      // rescaling below.
      if (packet->duration <= 0 && ctx->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
      // The muxer may have replaced the stream's time base in avformat_write_header, so it is read
      // here for each packet. From 1/25 to 1/12800, for example, timestamp 3 becomes 1536.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, ready for the next receive.
      if (av_interleaved_write_frame(out, packet) < 0) return Fail("write failed");
    }
  }
};

// The casts keep the lowest byte of each shift: 0x123456 is stored as 0x56, 0x34, 0x12, 255.
void PaintSolid(uint32_t rgb, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bgra + static_cast<size_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) {
      row[4 * x + 0] = static_cast<uint8_t>(rgb);
      row[4 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(rgb >> 16);
      row[4 * x + 3] = 255;
    }
  }
}

// Hands `bytes` (allocated with av_malloc) to the stream as side data.
bool AttachSideData(AVStream* stream, AVPacketSideDataType type, uint8_t* bytes, size_t size) {
  // Ownership of `bytes` ends here either way: the stream has them on success, and they are freed
  // below on failure, so callers must not free them.
  if (bytes == nullptr) return false;
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  // From libavformat 61 on the side data goes into the stream's codec parameters; the older call
  // attaches it to the stream itself.
  if (av_packet_side_data_add(&stream->codecpar->coded_side_data,
                              &stream->codecpar->nb_coded_side_data, type, bytes, size, 0))
    return true;
#else
  if (av_stream_add_side_data(stream, type, bytes, size) >= 0) return true;
#endif
  av_free(bytes);
  return false;
}

// Describes the projection and the stereo layout as two separate pieces of side data; a flat mono
// clip gets neither. It must run before the header is written, while the stream can still be
// described.
bool AddPanoramaSideData(AVStream* stream, const TestClipOptions& clip) {
  if (clip.projection != TestClipOptions::Projection::None) {
    size_t size = 0;
    AVSphericalMapping* map = av_spherical_alloc(&size);
    if (map == nullptr) return false;
    // A fraction as 0.32 fixed point: 0.25 becomes 1073741824. The clamp keeps 1.0 at 4294967295,
    // the largest value that fits.
    auto fixed32 = [](double fraction) {
      return static_cast<uint32_t>(std::llround(std::clamp(fraction, 0.0, 1.0) * 4294967295.0));
    };
    // Degrees as 16.16 fixed point: 90 becomes 5898240.
    auto fixed16 = [](double degrees) {
      return static_cast<int32_t>(std::lround(degrees * 65536.0));
    };
    // One cut edge is enough to make an equirectangular picture a tile of the whole sphere. A
    // cubemap keeps its own projection whatever the bounds are.
    const bool bounded =
        clip.boundLeft > 0 || clip.boundTop > 0 || clip.boundRight > 0 || clip.boundBottom > 0;
    map->projection = clip.projection == TestClipOptions::Projection::Cubemap ? AV_SPHERICAL_CUBEMAP
                      : bounded ? AV_SPHERICAL_EQUIRECTANGULAR_TILE
                                : AV_SPHERICAL_EQUIRECTANGULAR;
    map->yaw = fixed16(clip.yaw);
    map->pitch = fixed16(clip.pitch);
    map->roll = fixed16(clip.roll);
    map->bound_left = fixed32(clip.boundLeft);
    map->bound_top = fixed32(clip.boundTop);
    map->bound_right = fixed32(clip.boundRight);
    map->bound_bottom = fixed32(clip.boundBottom);
    map->padding = static_cast<uint32_t>(std::max(0, clip.cubePadding));
    if (!AttachSideData(stream, AV_PKT_DATA_SPHERICAL, reinterpret_cast<uint8_t*>(map), size))
      return false;
  }
  if (clip.stereo != TestClipOptions::Stereo::Mono) {
    AVStereo3D* stereo = av_stereo3d_alloc();
    if (stereo == nullptr) return false;
    stereo->type = clip.stereo == TestClipOptions::Stereo::TopBottom ? AV_STEREO3D_TOPBOTTOM
                                                                     : AV_STEREO3D_SIDEBYSIDE;
    if (!AttachSideData(stream, AV_PKT_DATA_STEREO3D, reinterpret_cast<uint8_t*>(stereo),
                        sizeof(AVStereo3D)))
      return false;
  }
  return true;
}

}  // namespace

// The same lookup as in OpenVideo: where this is false, a clip with Codec::H264 fails with "no
// video encoder".
bool HasH264Encoder() { return avcodec_find_encoder(AV_CODEC_ID_H264) != nullptr; }

int64_t DecodeAllFrames(const std::string& path, int32_t threads) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
  // Stays -1 until the decoder is open; from then on the result is a count, which may be 0. Each
  // failure above that point falls through to the shared cleanup, whose calls accept null.
  int64_t frames = -1;
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int index = avformat_find_stream_info(fmt, nullptr) >= 0
                        ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  const AVCodec* codec =
      index >= 0 ? avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id) : nullptr;
  if (codec && packet && frame && (ctx = avcodec_alloc_context3(codec)) != nullptr &&
      avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar) >= 0) {
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx, codec, nullptr) >= 0) {
      frames = 0;
      bool eof = false;
      while (!eof) {
        // Any read error counts as the end of the file. The pass that meets it still runs the loop
        // below, with a null packet that makes the decoder give out the frames it holds back.
        eof = av_read_frame(fmt, packet) < 0;
        if (!eof && packet->stream_index != index) {
          av_packet_unref(packet);
          continue;
        }
        // A full decoder answers EAGAIN; taking its frames makes room, and the same packet is sent
        // again, at most 64 times. Any other answer ends the loop, and reading goes on with the
        // next packet.
        for (int sent = AVERROR(EAGAIN), attempt = 0; sent == AVERROR(EAGAIN) && attempt < 64;
             ++attempt) {
          sent = avcodec_send_packet(ctx, eof ? nullptr : packet);
          while (avcodec_receive_frame(ctx, frame) >= 0) {
            ++frames;
            av_frame_unref(frame);
          }
        }
        av_packet_unref(packet);
      }
    }
  }
  avcodec_free_context(&ctx);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&fmt);
  return frames;
}

bool WriteTestClip(const std::string& path, const TestClipOptions& clip, std::string* error) {
  Writer w;
  // Copies the Writer's reason to the caller on failure and passes the result through; *error is
  // left alone on success.
  auto done = [&](bool ok) {
    if (!ok && error) *error = w.error;
    return ok;
  };
  // Both sides must be even because YUV 4:2:0 stores one chroma sample for each 2x2 pixels.
  if (clip.fps <= 0 || clip.seconds <= 0 || (!clip.withVideo && !clip.withAudio) ||
      clip.width <= 0 || clip.height <= 0 || (clip.width & 1) || (clip.height & 1))
    return done(w.Fail("bad clip settings"));
  if (avformat_alloc_output_context2(&w.out, nullptr, nullptr, path.c_str()) < 0 || !w.out)
    return done(w.Fail("unknown container"));
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.packet || !w.frame) return done(w.Fail("out of memory"));

  if (clip.withVideo) {
    if (!w.OpenVideo(clip, clip.width, clip.height)) return done(false);
    w.videoStream = avformat_new_stream(w.out, nullptr);
    if (!w.videoStream) return done(w.Fail("no stream"));
    w.videoStream->time_base = w.video->time_base;
    // Copied after the encoder is opened, since opening it may produce the header data (extradata)
    // the muxer needs.
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    if (!AddPanoramaSideData(w.videoStream, clip)) return done(w.Fail("side data refused"));
    // MP4 writes spherical boxes only when asked for what is not yet standard.
    if (clip.projection != TestClipOptions::Projection::None ||
        clip.stereo != TestClipOptions::Stereo::Mono)
      w.out->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  }
  if (clip.withAudio) {
    // WAV gets plain 16-bit samples, MPEG-TS gets MP2 and the other containers AAC. AAC is the one
    // fed with planar floats, which decides how the samples are stored below.
    const bool pcm = std::strcmp(w.out->oformat->name, "wav") == 0;
    const bool ts = std::strcmp(w.out->oformat->name, "mpegts") == 0;
    const AVCodec* codec = avcodec_find_encoder(pcm  ? AV_CODEC_ID_PCM_S16LE
                                                : ts ? AV_CODEC_ID_MP2
                                                     : AV_CODEC_ID_AAC);
    if (!codec) return done(w.Fail("no audio encoder"));
    w.audio = avcodec_alloc_context3(codec);
    if (!w.audio) return done(w.Fail("out of memory"));
    w.audio->sample_rate = 48000;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.audio->ch_layout, &stereo);
    w.audio->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : ts ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    w.audio->bit_rate = 128000;
    w.audio->time_base = AVRational{1, 48000};
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.audio, codec, nullptr) < 0) return done(w.Fail("audio encoder refused"));
    w.audioStream = avformat_new_stream(w.out, nullptr);
    if (!w.audioStream) return done(w.Fail("no stream"));
    w.audioStream->time_base = w.audio->time_base;
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
  }
  // Opened only after the encoders and streams were accepted, so settings refused before this
  // point leave no file behind.
  if (!(w.out->oformat->flags & AVFMT_NOFILE) &&
      avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    return done(w.Fail("cannot create the file"));
  if (avformat_write_header(w.out, nullptr) < 0) return done(w.Fail("header refused"));

  // Rounded to the nearest, halves upwards: 0.5 s at 25 fps is 12.5 and gives 13 frames, with
  // 24000 samples of sound.
  const int32_t frameCount = static_cast<int32_t>(std::lround(clip.seconds * clip.fps));
  const int64_t sampleCount = static_cast<int64_t>(std::llround(clip.seconds * 48000));
  int64_t samplesWritten = 0;
  int32_t width = clip.width, height = clip.height;
  std::vector<uint8_t> canvas;
  AVFrame* yuv = av_frame_alloc();
  AVFrame* pcm = av_frame_alloc();
  bool ok = yuv && pcm;
  // Runs by video frames even for a clip with sound only, where they just pace the audio. Failures
  // leave through `ok` and break, not return, so that the two frames freed after the loop are
  // reached.
  for (int32_t n = 0; ok && n < frameCount; ++n) {
    if (clip.withVideo && n < frameCount) {
      if (n == clip.resizeAtFrame && clip.resizeWidth > 0 && clip.resizeHeight > 0) {
        // The old encoder is flushed before OpenVideo discards it, or the frames it still holds
        // would be lost. The timestamps simply run on with `n`.
        ok = w.Drain(w.video, w.videoStream, nullptr);
        width = clip.resizeWidth;
        height = clip.resizeHeight;
        ok = ok && w.OpenVideo(clip, width, height);
        if (!ok) break;
      }
      const int32_t pitch = width * 4;
      canvas.assign(static_cast<size_t>(pitch) * height, 0);
      if (clip.painter)
        clip.painter(n, canvas.data(), pitch, width, height);
      else
        PaintSolid(clip.colourForFrame ? clip.colourForFrame(n) : 0, canvas.data(), pitch, width,
                   height);
      // A new buffer for each frame: the encoder may still hold a reference to the one before,
      // which must not be painted over.
      av_frame_unref(yuv);
      yuv->format = AV_PIX_FMT_YUV420P;
      yuv->width = width;
      yuv->height = height;
      if (av_frame_get_buffer(yuv, 0) < 0) {
        ok = w.Fail("out of memory");
        break;
      }
      // Returns the same converter while the size stays the same and replaces it after a size
      // change, freeing the old one.
      w.sws = sws_getCachedContext(w.sws, width, height, AV_PIX_FMT_BGRA, width, height,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
      if (!w.sws) {
        ok = w.Fail("no converter");
        break;
      }
      const uint8_t* src[4] = {canvas.data(), nullptr, nullptr, nullptr};
      const int srcStride[4] = {pitch, 0, 0, 0};
      sws_scale(w.sws, src, srcStride, 0, height, yuv->data, yuv->linesize);
      yuv->pts = n;
      ok = w.Drain(w.video, w.videoStream, yuv);
    }
    // Audio up to the end of this video frame.
    if (ok && clip.withAudio) {
      // Multiplied before dividing, so rounding does not add up: at 7 fps the ends are 6857, 13714
      // and 20571. Keeping the sound level with the picture lets the muxer interleave them without
      // holding much back.
      const int64_t until =
          std::min<int64_t>(sampleCount, (static_cast<int64_t>(n) + 1) * 48000 / clip.fps);
      const int chunk = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
      // An encoder with a fixed frame size gets full frames only: with 1024 and an end at 1920,
      // one frame goes out and the rest waits for the next pass. Without a fixed size the
      // remainder goes too, as 1024 and then 896 samples.
      while (ok && samplesWritten + (w.audio->frame_size > 0 ? chunk : 1) <= until) {
        const int count = static_cast<int>(std::min<int64_t>(chunk, until - samplesWritten));
        av_frame_unref(pcm);
        pcm->format = w.audio->sample_fmt;
        pcm->nb_samples = count;
        pcm->sample_rate = 48000;
        av_channel_layout_copy(&pcm->ch_layout, &w.audio->ch_layout);
        if (av_frame_get_buffer(pcm, 0) < 0) {
          ok = w.Fail("out of memory");
          break;
        }
        for (int i = 0; i < count; ++i) {
          // Counted from the start of the clip, so the sine runs on without a jump between chunks.
          const double t = static_cast<double>(samplesWritten + i) / 48000.0;
          const bool on = !clip.toneGate || clip.toneGate(t);
          const double v = on ? 0.25 * std::sin(2 * kPi * clip.toneHz * t) : 0.0;
          // Planar floats keep each channel in its own plane; the 16-bit formats alternate left
          // and right in plane 0.
          if (w.audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            reinterpret_cast<float*>(pcm->data[0])[i] = static_cast<float>(v);
            reinterpret_cast<float*>(pcm->data[1])[i] = static_cast<float>(v);
          } else {
            const int16_t s = static_cast<int16_t>(v * 32767);
            reinterpret_cast<int16_t*>(pcm->data[0])[2 * i] = s;
            reinterpret_cast<int16_t*>(pcm->data[0])[2 * i + 1] = s;
          }
        }
        // The position of the chunk's first sample, so it is set before the count moves on.
        pcm->pts = samplesWritten;
        samplesWritten += count;
        ok = w.Drain(w.audio, w.audioStream, pcm);
      }
    }
  }
  av_frame_free(&yuv);
  av_frame_free(&pcm);
  if (ok && w.video) ok = w.Drain(w.video, w.videoStream, nullptr);
  if (ok && w.audio) ok = w.Drain(w.audio, w.audioStream, nullptr);
  if (ok && av_write_trailer(w.out) < 0) ok = w.Fail("trailer refused");
  return done(ok);
}

}  // namespace kv
