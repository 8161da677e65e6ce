// The video decoder thread: decodes, hands each frame to a free surface (lent
// planes or a conversion) and queues it for presentation.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/FrameConverter.h"
#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/sys/ThreadName.h"

namespace kv {
namespace {

// The YUV matrix a frame's colours were made with.
YuvMatrix MatrixOf(const AVFrame* picture) {
  return picture->colorspace == AVCOL_SPC_BT709 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
}

}  // namespace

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
  FramePtr downloadHandle(av_frame_alloc());
  if (!frameHandle || !downloadHandle) return;
  const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  FrameConverter converter(config.decodeThreads > 0 ? std::min(config.decodeThreads, cores)
                                                    : cores);
  VideoDecoding d;
  d.frame = frameHandle.get();
  d.download = downloadHandle.get();
  d.converter = &converter;
  d.timeBase = format->streams[videoIndex]->time_base;
  d.outFormat = ConversionFormat(surfaceFormat);
  d.planar = surfaceFormat == surface_format::I420;
  d.outW = std::min(videoWidth, surfaceWidth);
  d.outH = std::min(videoHeight, surfaceHeight);
  d.allocator = renderer->Allocator(&d.userId);

  while (true) {
    PacketEntry entry;
    const auto ready = [this] { return !videoQ.entries.empty(); };
    if (!NextPacket(videoQ, videoCodec.get(), d.run, ready, &entry)) break;
    if (SkipToKeyFrame(d.run, entry)) continue;
    const bool stale =
        !DecodePacket(videoCodec.get(), entry.packet.get(), d.frame, [&] { return PassFrame(d); });
    const bool endOfStream = entry.packet == nullptr;
    entry.packet.reset();
    if (endOfStream && !stale) EndOfStream(videoCodec.get(), d.run, &videoDoneSerial);
  }
}

bool PlaybackGraph::Impl::SkipToKeyFrame(DecoderRun& run, const PacketEntry& entry) {
  if (!run.toKeyFrame || !entry.packet) return false;
  if ((entry.packet->flags & AV_PKT_FLAG_KEY) == 0) return true;  // (counted by the gap)
  // What the decoder still holds is older still: start afresh here.
  run.toKeyFrame = false;
  avcodec_flush_buffers(videoCodec.get());
  return false;
}

bool PlaybackGraph::Impl::PassFrame(VideoDecoding& d) {
  AVFrame* frame = d.frame;
  const FrameTimes t = NextFrameTimes(d);
  if (t.pts + t.dur / 2 < d.run.dropUntil || frame->width <= 0 || frame->height <= 0) {
    av_frame_unref(frame);
    return true;
  }
  if (config.decodeDelayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(config.decodeDelayMs));
  int index = -1;
  const SurfaceTake take = TakeSurface(d, t, &index);
  if (take != SurfaceTake::Taken) return take == SurfaceTake::Dropped;
  // A frame decoded on the GPU comes to memory first (NV12 or the like;
  // it is converted into the surface, never lent).
  const bool onGpu = frame->format == AV_PIX_FMT_VAAPI;
  AVFrame* picture = onGpu ? DownloadFrame(d) : frame;
  EngineRef<VideoSurface> surface;
  const bool converted = FillSurface(d, picture, index, &surface);
  if (converted) {
    MediaSample sample;
    sample.kind = StreamKind::Video;
    sample.startTime = t.pts;
    sample.endTime = t.pts + t.dur;
    sample.width = frame->width;
    sample.height = frame->height;
    CallGrabber(sample);
  }
  if (onGpu) av_frame_unref(picture);
  av_frame_unref(frame);
  QueueFrame(d.run, index, std::move(surface), t, converted, onGpu);
  return true;
}

PlaybackGraph::Impl::FrameTimes PlaybackGraph::Impl::NextFrameTimes(VideoDecoding& d) {
  const AVFrame* frame = d.frame;
  FrameTimes t;
  t.pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
              ? ToMediaTime(frame->best_effort_timestamp, d.timeBase) - startOffset
              : d.run.nextPts;
  t.dur = frame->pkt_duration > 0 ? ToMediaTime(frame->pkt_duration, d.timeBase) : frameDuration;
  if (t.dur <= 0) t.dur = frameDuration;
  t.expected = d.run.nextPts;
  d.run.nextPts = t.pts + t.dur;
  return t;
}

PlaybackGraph::Impl::SurfaceTake PlaybackGraph::Impl::TakeSurface(VideoDecoding& d,
                                                                  const FrameTimes& t, int* index) {
  DecoderRun& run = d.run;
  std::unique_lock<std::mutex> lock(mu);
  if (run.skipped && t.pts > t.expected + t.dur / 2)
    stats.framesSkipped += (t.pts - t.expected + t.dur / 2) / t.dur;
  if (serial == run.serial && ClockRunsLocked() && CatchUpLocked(run, t)) {
    ++stats.framesDecoded;
    ++stats.framesDropped;
    av_frame_unref(d.frame);
    return SurfaceTake::Dropped;
  }
  run.lastPassedPts = t.pts;
  cv.wait(lock, [&] { return abort || serial != run.serial || FreeSurfaceLocked() >= 0; });
  if (abort || serial != run.serial) {
    av_frame_unref(d.frame);
    return SurfaceTake::Stale;
  }
  *index = FreeSurfaceLocked();
  surfaceBusy[static_cast<size_t>(*index)] = true;
  return SurfaceTake::Taken;
}

bool PlaybackGraph::Impl::CatchUpLocked(DecoderRun& run, const FrameTimes& t) {
  // Behind the clock, the decoder skips what no other frame needs until it
  // has caught up. A late frame is still passed on: it is the newest picture
  // there is, and the presentation drops it when a newer one is due as well
  // (dropping it here would save no decoding). Too far behind even so, the
  // decoder jumps to the next key frame; the frames still coming out before
  // it are dropped (unless the picture has stood still too long).
  const MediaTime behind = clock.Now() - t.pts;
  if (!run.skipping && behind > kSkipBehindFrames * frameDuration) {
    run.skipping = run.skipped = true;
    videoCodec->skip_frame = AVDISCARD_NONREF;
  } else if (run.skipping && behind <= 0) {
    run.skipping = false;
    videoCodec->skip_frame = AVDISCARD_DEFAULT;
  }
  // (Only to a key frame the demuxer has read already: with long groups of
  // pictures the jump would otherwise freeze the picture for seconds.)
  if (run.skipping && behind > kKeyFrameJumpBehind && KeyFrameQueuedLocked(run.serial))
    run.toKeyFrame = true;
  // (The first frame after a start or a seek is always passed on.)
  const bool stillTooLong =
      run.lastPassedPts < 0 || t.pts - run.lastPassedPts >= kLongestStillFrames * t.dur;
  return run.toKeyFrame && behind >= t.dur && !stillTooLong;
}

AVFrame* PlaybackGraph::Impl::DownloadFrame(VideoDecoding& d) {
  AVFrame* picture = d.download;
  if (av_hwframe_transfer_data(picture, d.frame, 0) < 0 ||
      av_frame_copy_props(picture, d.frame) < 0)
    av_frame_unref(picture);
  return picture;
}

bool PlaybackGraph::Impl::FillSurface(VideoDecoding& d, AVFrame* picture, int index,
                                      EngineRef<VideoSurface>* surface) {
  VideoSurface* raw = nullptr;
  bool converted = false;
  if (picture->width > 0 && d.allocator &&
      Succeeded(d.allocator->GetSurface(d.userId, index, 0, &raw)) && raw) {
    SurfaceLock sl;
    if (d.planar && FrameConverter::LendPlanes(picture, raw, d.outW, d.outH)) {
      // The surface shows the decoder's own buffers: nothing to copy.
      raw->SetYuvMatrix(MatrixOf(picture));
      converted = true;
    } else if (raw->Lock(sl)) {
      if (d.planar && sl.uBits != nullptr && sl.vBits != nullptr) {
        uint8_t* const planes[3] = {sl.bits, sl.uBits, sl.vBits};
        const int32_t pitches[3] = {sl.pitch, sl.uPitch, sl.vPitch};
        converted = d.converter->ConvertToPlanes(picture, planes, pitches, d.outW, d.outH);
        raw->SetYuvMatrix(MatrixOf(picture));
      } else if (!d.planar) {
        converted = d.converter->Convert(picture, sl.bits, sl.pitch, d.outW, d.outH, d.outFormat);
      }
      raw->Unlock();
    }
  }
  *surface = EngineRef<VideoSurface>::Adopt(raw);
  return converted;
}

void PlaybackGraph::Impl::QueueFrame(const DecoderRun& run, int index,
                                     EngineRef<VideoSurface> surface, const FrameTimes& t,
                                     bool converted, bool onGpu) {
  std::lock_guard<std::mutex> lock(mu);
  if (converted && serial == run.serial && !abort) {
    frames.push_back({index, std::move(surface), t.pts, t.dur, run.serial});
    ++stats.framesDecoded;
    stats.hardwareDecode = onGpu;
  } else {
    surfaceBusy[static_cast<size_t>(index)] = false;
  }
  cv.notify_all();
}

}  // namespace kv
