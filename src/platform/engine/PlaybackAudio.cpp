// The audio decoder thread (decode, resample to the output's stereo floats,
// buffer) and the audio output's fill, which plays the buffer and steers the
// playback clock toward the sound.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/sys/ThreadName.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kv {

void PlaybackGraph::Impl::AudioLoop() {
  SetThreadName("kv-audio");
  FramePtr frameHandle(av_frame_alloc());
  if (!frameHandle) return;
  AVFrame* frame = frameHandle.get();
  ResamplerPtr swr;
  int swrRate = 0, swrFormat = -1;
  AVChannelLayout swrLayout{};
  const AVRational tb = format->streams[audioIndex]->time_base;
  DecoderRun run;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;

  while (true) {
    PacketEntry entry;
    // Decoding waits while enough sound is buffered, unless the packet is
    // stale and only needs throwing away.
    const auto ready = [this] {
      return !audioQ.entries.empty() &&
             (audioBuffered < kAudioBufferTarget || audioQ.entries.front().serial != serial);
    };
    if (!NextPacket(audioQ, audioCodec.get(), run, ready, &entry)) break;
    DecodePacket(audioCodec.get(), entry.packet.get(), frame, [&] {
      if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
        av_frame_unref(frame);
        return true;
      }
      if (!swr || swrRate != frame->sample_rate || swrFormat != frame->format ||
          av_channel_layout_compare(&swrLayout, &frame->ch_layout) != 0) {
        swr.reset();
        av_channel_layout_uninit(&swrLayout);
        SwrContext* made = nullptr;
        if (swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, audioRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(made) < 0) {
          swr_free(&made);
          av_frame_unref(frame);
          return true;
        }
        swr.reset(made);
        swrRate = frame->sample_rate;
        swrFormat = frame->format;
        av_channel_layout_copy(&swrLayout, &frame->ch_layout);
      }
      const MediaTime pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                ? ToMediaTime(frame->best_effort_timestamp, tb) - startOffset
                                : run.nextPts;
      const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
      AudioChunk chunk;
      chunk.pts = pts;
      chunk.serial = run.serial;
      if (capacity > 0) {
        chunk.samples.resize(static_cast<size_t>(capacity) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
        const int n =
            swr_convert(swr.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        chunk.samples.resize(n > 0 ? static_cast<size_t>(n) * 2 : 0);
      }
      run.nextPts = pts + av_rescale(frame->nb_samples, kMediaTimePerSecond, frame->sample_rate);
      if (grabbed.kind == StreamKind::Audio) {
        MediaSample sample;
        sample.kind = StreamKind::Audio;
        sample.startTime = pts;
        sample.endTime = run.nextPts;
        sample.sampleCount = frame->nb_samples;
        CallGrabber(sample);
      }
      av_frame_unref(frame);
      if (chunk.samples.empty() || run.nextPts <= run.dropUntil) return true;
      std::lock_guard<std::mutex> lock(mu);
      if (serial == run.serial && !abort) {
        audioBuffered += av_rescale(static_cast<int64_t>(chunk.samples.size() / 2),
                                    kMediaTimePerSecond, audioRate);
        audioChunks.push_back(std::move(chunk));
      }
      return true;
    });
    const bool endOfStream = entry.packet == nullptr;
    entry.packet.reset();
    if (endOfStream) EndOfStream(audioCodec.get(), run, &audioDoneSerial);
  }
  av_channel_layout_uninit(&swrLayout);
}

void PlaybackGraph::Impl::FillAudioThunk(void* self, float* out, int floats) {
  static_cast<Impl*>(self)->FillAudio(out, floats);
}

void PlaybackGraph::Impl::FillAudio(float* out, int floats) {
  int written = 0;
  float gain = 1.0f;
  {
    std::lock_guard<std::mutex> lock(mu);
    gain = volume;
    // While the clock waits for the first frames the sound waits too.
    if (state == EngineState::Running && !abort && !awaitVideo) {
      bool first = true;
      while (written < floats && !audioChunks.empty()) {
        AudioChunk& c = audioChunks.front();
        if (c.serial != serial) {
          audioChunks.pop_front();
          continue;
        }
        if (first) {
          // The samples written now are heard after the buffer already queued.
          const MediaTime heard =
              c.pts +
              av_rescale(static_cast<int64_t>(c.consumed / 2), kMediaTimePerSecond, audioRate) -
              av_rescale(floats / 2, kMediaTimePerSecond, audioRate);
          // The first samples after a start or a seek start the clock.
          // After that the clock is steered toward the audio position: a
          // large gap is closed at once, small ones an eighth at a time so
          // that the jitter of the callback's timing does not reach the video.
          const MediaTime error = heard - clock.Now();
          if (clock.AwaitsAudio())
            clock.Start(heard);
          else if (std::llabs(error) > kClockResync)
            clock.Set(heard);
          else
            clock.Set(clock.Now() + error / 8);
          first = false;
        }
        const size_t n =
            std::min(static_cast<size_t>(floats - written), c.samples.size() - c.consumed);
        std::memcpy(out + written, c.samples.data() + c.consumed, n * sizeof(float));
        written += static_cast<int>(n);
        c.consumed += n;
        audioBuffered -= av_rescale(static_cast<int64_t>(n / 2), kMediaTimePerSecond, audioRate);
        if (c.consumed >= c.samples.size()) audioChunks.pop_front();
      }
      if (audioBuffered < 0) audioBuffered = 0;
      if (written < floats && clock.Running() && audioDoneSerial != serial) ++stats.audioGaps;
      // No sound left to wait for.
      if (clock.AwaitsAudio() && audioDoneSerial == serial && audioChunks.empty())
        clock.Start(clock.Base());
      cv.notify_all();
    }
  }
  for (int i = 0; i < written; ++i) out[i] *= gain;
  std::fill(out + written, out + floats, 0.0f);
  // The buffer already queued plays first (the same assumption the clock makes).
  if (config.audioTap)
    config.audioTap(out, floats / 2, audioRate,
                    WallNow() + av_rescale(floats / 2, kMediaTimePerSecond, audioRate));
}

}  // namespace kv
