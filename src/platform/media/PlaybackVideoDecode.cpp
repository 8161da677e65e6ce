// The video decoder thread: decodes, hands each frame to a free surface (lent
// planes or a conversion) and queues it for presentation.
#include <algorithm>
#include <thread>

#include "platform/media/FrameConverter.h"
#include "platform/media/PlaybackGraphImpl.h"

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
  FramePtr frameHandle(av_frame_alloc());
  if (!frameHandle) return;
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
    const bool stale = !DecodePacket(videoCodec.get(), entry.packet.get(), frame, [&] {
      const MediaTime pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                ? ToMediaTime(frame->best_effort_timestamp, tb) - startOffset
                                : run.nextPts;
      MediaTime dur =
          frame->pkt_duration > 0 ? ToMediaTime(frame->pkt_duration, tb) : frameDuration;
      if (dur <= 0) dur = frameDuration;
      run.nextPts = pts + dur;
      if (pts + dur / 2 < run.dropUntil || frame->width <= 0 || frame->height <= 0) {
        av_frame_unref(frame);
        return true;
      }
      // A free surface, unless a seek or shutdown makes this frame stale.
      int index = -1;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return abort || serial != run.serial || FreeSurfaceLocked() >= 0; });
        if (abort || serial != run.serial) {
          av_frame_unref(frame);
          return false;
        }
        index = FreeSurfaceLocked();
        surfaceBusy[static_cast<size_t>(index)] = true;
      }
      VideoSurface* raw = nullptr;
      bool converted = false;
      if (allocator && Succeeded(allocator->GetSurface(userId, index, 0, &raw)) && raw) {
        SurfaceLock sl;
        if (planar && FrameConverter::LendPlanes(frame, raw, outW, outH)) {
          // The surface shows the decoder's own buffers: nothing to copy.
          raw->SetYuvMatrix(frame->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                 : YuvMatrix::Bt601);
          converted = true;
        } else if (raw->Lock(sl)) {
          if (planar && sl.uBits != nullptr && sl.vBits != nullptr) {
            uint8_t* const planes[3] = {sl.bits, sl.uBits, sl.vBits};
            const int32_t pitches[3] = {sl.pitch, sl.uPitch, sl.vPitch};
            converted = converter.ConvertToPlanes(frame, planes, pitches, outW, outH);
            raw->SetYuvMatrix(frame->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709
                                                                   : YuvMatrix::Bt601);
          } else if (!planar) {
            converted = converter.Convert(frame, sl.bits, sl.pitch, outW, outH, outFormat);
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
      av_frame_unref(frame);
      std::lock_guard<std::mutex> lock(mu);
      if (converted && serial == run.serial && !abort) {
        frames.push_back({index, std::move(surface), pts, dur, run.serial});
        ++stats.framesDecoded;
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
