// The video decoder thread: decodes, hands each frame to a free surface (lent
// planes or a conversion) and queues it for presentation.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/FrameConverter.h"
#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/sys/ThreadName.h"

namespace kv {

AVPixelFormat ConversionFormat(uint32_t surfaceFormat) {
  switch (surfaceFormat) {
    case surface_format::A8R8G8B8:
    case surface_format::X8R8G8B8:
      return AV_PIX_FMT_BGRA;
    case surface_format::A8B8G8R8:
    case surface_format::X8B8G8R8:
      return AV_PIX_FMT_RGBA;
    case surface_format::R8G8B8:
      return AV_PIX_FMT_BGR24;
    case surface_format::YUY2:
      return AV_PIX_FMT_YUYV422;
    case surface_format::I420:
      return AV_PIX_FMT_YUV420P;
    default:
      return AV_PIX_FMT_NONE;
  }
}

void PlaybackGraph::Impl::VideoLoop() {
  SetThreadName("kv-video");
  FramePtr frameHandle(av_frame_alloc());
  FramePtr downloadHandle(av_frame_alloc());  // a GPU-decoded frame in memory
  if (!frameHandle || !downloadHandle) return;
  AVFrame* frame = frameHandle.get();
  const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  FrameConverter converter(config.decodeThreads > 0 ? std::min(config.decodeThreads, cores)
                                                    : cores);
  const AVRational tb = format->streams[videoIndex]->time_base;
  const AVPixelFormat outFormat = ConversionFormat(surfaceFormat);
  const bool planar = surfaceFormat == surface_format::I420;
  const int32_t outW = std::min(videoWidth, surfaceWidth);
  const int32_t outH = std::min(videoHeight, surfaceHeight);
  DecoderRun run;
  uintptr_t userId = 0;
  EngineRef<SurfaceAllocator> allocator = renderer->Allocator(&userId);

  while (true) {
    PacketEntry entry;
    const auto ready = [this] { return !videoQ.entries.empty(); };
    if (!NextPacket(videoQ, videoCodec.get(), run, ready, &entry)) break;
    if (run.toKeyFrame && entry.packet) {
      if ((entry.packet->flags & AV_PKT_FLAG_KEY) == 0) continue;  // (counted by the gap)
      // What the decoder still holds is older still: start afresh here.
      run.toKeyFrame = false;
      avcodec_flush_buffers(videoCodec.get());
    }
    const bool stale = !DecodePacket(videoCodec.get(), entry.packet.get(), frame, [&] {
      const MediaTime pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                ? ToMediaTime(frame->best_effort_timestamp, tb) - startOffset
                                : run.nextPts;
      MediaTime dur =
          frame->pkt_duration > 0 ? ToMediaTime(frame->pkt_duration, tb) : frameDuration;
      if (dur <= 0) dur = frameDuration;
      const MediaTime expectedPts = run.nextPts;
      run.nextPts = pts + dur;
      if (pts + dur / 2 < run.dropUntil || frame->width <= 0 || frame->height <= 0) {
        av_frame_unref(frame);
        return true;
      }
      if (config.decodeDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(config.decodeDelayMs));
      // A free surface, unless a seek or shutdown makes this frame stale.
      int index = -1;
      {
        std::unique_lock<std::mutex> lock(mu);
        if (run.skipped && pts > expectedPts + dur / 2)
          stats.framesSkipped += (pts - expectedPts + dur / 2) / dur;
        if (serial == run.serial && ClockRunsLocked()) {
          // Behind the clock, the decoder skips what no other frame needs
          // until it has caught up. A late frame is still passed on: it is
          // the newest picture there is, and the presentation drops it when
          // a newer one is due as well (dropping it here would save no
          // decoding). Too far behind even so, the decoder jumps to the next
          // key frame; the frames still coming out before it are dropped
          // (unless the picture has stood still too long).
          const MediaTime behind = clock.Now() - pts;
          if (!run.skipping && behind > kSkipBehindFrames * frameDuration) {
            run.skipping = run.skipped = true;
            videoCodec->skip_frame = AVDISCARD_NONREF;
          } else if (run.skipping && behind <= 0) {
            run.skipping = false;
            videoCodec->skip_frame = AVDISCARD_DEFAULT;
          }
          // (Only to a key frame the demuxer has read already: with long
          // groups of pictures the jump would otherwise freeze the picture
          // for seconds.)
          if (run.skipping && behind > kKeyFrameJumpBehind && KeyFrameQueuedLocked(run.serial))
            run.toKeyFrame = true;
          // (The first frame after a start or a seek is always passed on.)
          const bool stillTooLong =
              run.lastPassedPts < 0 || pts - run.lastPassedPts >= kLongestStillFrames * dur;
          if (run.toKeyFrame && behind >= dur && !stillTooLong) {
            ++stats.framesDecoded;
            ++stats.framesDropped;
            av_frame_unref(frame);
            return true;
          }
        }
        run.lastPassedPts = pts;
        cv.wait(lock, [&] { return abort || serial != run.serial || FreeSurfaceLocked() >= 0; });
        if (abort || serial != run.serial) {
          av_frame_unref(frame);
          return false;
        }
        index = FreeSurfaceLocked();
        surfaceBusy[static_cast<size_t>(index)] = true;
      }
      // A frame decoded on the GPU comes to memory first (NV12 or the like;
      // it is converted into the surface, never lent).
      AVFrame* picture = frame;
      const bool onGpu = frame->format == AV_PIX_FMT_VAAPI;
      if (onGpu) {
        picture = downloadHandle.get();
        if (av_hwframe_transfer_data(picture, frame, 0) < 0 ||
            av_frame_copy_props(picture, frame) < 0)
          av_frame_unref(picture);
      }
      VideoSurface* raw = nullptr;
      bool converted = false;
      if (picture->width > 0 && allocator &&
          Succeeded(allocator->GetSurface(userId, index, 0, &raw)) && raw) {
        SurfaceLock sl;
        if (planar && FrameConverter::LendPlanes(picture, raw, outW, outH)) {
          // The surface shows the decoder's own buffers: nothing to copy.
          raw->SetYuvMatrix(picture->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                   : YuvMatrix::Bt601);
          converted = true;
        } else if (raw->Lock(sl)) {
          if (planar && sl.uBits != nullptr && sl.vBits != nullptr) {
            uint8_t* const planes[3] = {sl.bits, sl.uBits, sl.vBits};
            const int32_t pitches[3] = {sl.pitch, sl.uPitch, sl.vPitch};
            converted = converter.ConvertToPlanes(picture, planes, pitches, outW, outH);
            raw->SetYuvMatrix(picture->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                     : YuvMatrix::Bt601);
          } else if (!planar) {
            converted = converter.Convert(picture, sl.bits, sl.pitch, outW, outH, outFormat);
          }
          raw->Unlock();
        }
      }
      EngineRef<VideoSurface> surface = EngineRef<VideoSurface>::Adopt(raw);
      if (converted) {
        MediaSample sample;
        sample.kind = StreamKind::Video;
        sample.startTime = pts;
        sample.endTime = pts + dur;
        sample.width = frame->width;
        sample.height = frame->height;
        CallGrabber(sample);
      }
      if (onGpu) av_frame_unref(picture);
      av_frame_unref(frame);
      std::lock_guard<std::mutex> lock(mu);
      if (converted && serial == run.serial && !abort) {
        frames.push_back({index, std::move(surface), pts, dur, run.serial});
        ++stats.framesDecoded;
        stats.hardwareDecode = onGpu;
      } else {
        surfaceBusy[static_cast<size_t>(index)] = false;
      }
      cv.notify_all();
      return true;
    });
    const bool endOfStream = entry.packet == nullptr;
    entry.packet.reset();
    if (endOfStream && !stale) EndOfStream(videoCodec.get(), run, &videoDoneSerial);
  }
}

}  // namespace kv
