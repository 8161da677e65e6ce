// The demuxer thread: reads packets into the video and audio queues, seeks,
// and marks the end of the stream; and the decoders' end-of-stream step.
#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/sys/ThreadName.h"

namespace kv {

void PlaybackGraph::Impl::DemuxLoop() {
  SetThreadName("kv-demux");
  PacketPtr packet(av_packet_alloc());
  if (!packet) return;
  while (true) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [this] {
      return abort ||
             (streaming && (seekPending || (eofSerial != demuxSerial && !QueuesFullLocked())));
    });
    if (abort) break;
    if (seekPending) {
      const MediaTime target = seekTarget;
      const int s = serial;
      seekPending = false;
      lock.unlock();
      const int64_t ts = av_rescale(target + startOffset, AV_TIME_BASE, kMediaTimePerSecond);
      avformat_seek_file(format.get(), -1, INT64_MIN, ts, ts, 0);
      // (A picture's first packet is read again from the start of its input.)
      if (rewindInputOnSeek) avio_seek(format->pb, 0, SEEK_SET);
      lock.lock();
      demuxSerial = s;
      eofSerial = -1;
      continue;
    }
    lock.unlock();
    const int r = av_read_frame(format.get(), packet.get());
    lock.lock();
    if (abort) break;
    if (seekPending) {
      av_packet_unref(packet.get());
      continue;
    }
    if (r < 0) {
      if (r == AVERROR(EAGAIN)) continue;
      if (videoIndex >= 0) videoQ.Push({nullptr, demuxSerial});
      if (decodeAudio) audioQ.Push({nullptr, demuxSerial});
      eofSerial = demuxSerial;
      cv.notify_all();
      continue;
    }
    const bool isVideo = packet->stream_index == videoIndex;
    const bool isAudio = decodeAudio && packet->stream_index == audioIndex;
    if (isVideo || isAudio) {
      PacketPtr copy(av_packet_alloc());
      if (copy) {
        av_packet_move_ref(copy.get(), packet.get());
        (isVideo ? videoQ : audioQ).Push({std::move(copy), demuxSerial});
        cv.notify_all();
      }
    }
    av_packet_unref(packet.get());
  }
}

// The end of the stream reached the decoder: it is told done for this serial
// unless a seek came in between.
void PlaybackGraph::Impl::EndOfStream(AVCodecContext* codec, const DecoderRun& run,
                                      int* doneSerial) {
  avcodec_flush_buffers(codec);
  std::lock_guard<std::mutex> lock(mu);
  if (serial == run.serial) *doneSerial = run.serial;
  cv.notify_all();
}

}  // namespace kv
