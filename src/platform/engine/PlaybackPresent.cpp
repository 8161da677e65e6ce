// The presentation thread (each frame at its time through the presenter, the
// end of the stream as an event), event posting and the sample grabber.
#include <algorithm>
#include <chrono>

#include "platform/engine/PlaybackGraphImpl.h"
#include "platform/sys/ThreadName.h"

namespace kv {

void PlaybackGraph::Impl::PresentLoop() {
  SetThreadName("kv-present");
  uintptr_t userId = 0;
  renderer->Allocator(&userId);
  EngineRef<ImagePresenter> presenter = renderer->Presenter();
  std::unique_lock<std::mutex> lock(mu);
  while (!abort) {
    while (!frames.empty() && frames.front().serial != serial) DropFrontFrameLocked();
    bool show = false;
    if (state == EngineState::Running) {
      if (awaitVideo) {
        // Play starts with a full frame queue, so that the first frames are
        // not late; a decoder that produces nothing for a second is not
        // waited for.
        const MediaTime left = awaitVideoSince + kVideoStartWait - WallNow();
        if (!StartFramesReadyLocked() && left > 0) {
          cv.wait_for(lock, std::chrono::microseconds(left / 10 + 1));
          continue;
        }
        awaitVideo = false;
        if (decodeAudio)
          clock.AwaitAudio();
        else
          clock.Start(clock.Base());
        cv.notify_all();
        continue;
      }
      if (clock.AwaitsAudio()) {
        const MediaTime left = clock.AwaitingSince() + kAudioStartWait - WallNow();
        if (left > 0) {
          cv.wait_for(lock, std::chrono::microseconds(left / 10 + 1));
          continue;
        }
        clock.Start(clock.Base());  // the device is slow to start: go without it
      }
      if (!frames.empty()) {
        const FrameEntry& f = frames.front();
        if (config.unpaced) {
          show = true;
        } else {
          const MediaTime now = clock.Now();
          if (f.pts > now) {
            const auto wait =
                std::chrono::microseconds(std::min<MediaTime>((f.pts - now) / 10, 50000));
            cv.wait_for(lock, wait);
            continue;
          }
          // Late: skip it when the next frame is due as well.
          if (frames.size() > 1 && frames[1].serial == serial && frames[1].pts <= now) {
            DropFrontFrameLocked();
            ++stats.framesDropped;
            cv.notify_all();
            continue;
          }
          show = true;
        }
      } else {
        // A decoder still behind when the clock reaches the end of the
        // stream does not hold the end back: the rest would only be late.
        const bool videoBehindEnd =
            videoIndex >= 0 && ClockRunsLocked() && duration > 0 && clock.Now() >= duration;
        const bool videoDone = videoIndex < 0 || videoDoneSerial == serial || videoBehindEnd;
        const bool audioDone = !decodeAudio || (audioDoneSerial == serial && audioChunks.empty());
        const bool timeDone =
            config.unpaced || videoIndex >= 0 || decodeAudio || clock.Now() >= duration;
        const bool shownLongEnough =
            config.unpaced || videoIndex < 0 || clock.Now() >= lastFrameEnd;
        if (!eosPosted && videoDone && audioDone && timeDone && shownLongEnough) {
          eosPosted = true;
          lock.unlock();
          PostEvent(EngineEvent::Complete);
          lock.lock();
          continue;
        }
        cv.wait_for(lock, std::chrono::milliseconds(eosPosted ? 200 : 5));
        continue;
      }
    } else if (previewPending && !frames.empty()) {  // paused or stopped after a seek
      previewPending = false;
      show = true;
    }
    if (!show) {
      cv.wait(lock);
      continue;
    }
    FrameEntry f = std::move(frames.front());
    frames.pop_front();
    lastFrameEnd = f.pts + f.duration;
    stepFrom = f.pts;
    stepLength = f.duration;
    // The shown surface stays out of use until the next one replaces it (the
    // drawing side may still read it); the one shown before is free again.
    lastPresented = f.index;
    surfaceBusy[static_cast<size_t>(f.index)] = false;
    const MediaTime offset = WallNow() - f.pts;
    const MediaTime lateness = clock.Now() - f.pts;
    if (stats.framesPresented == 0) {
      stats.minOffset = stats.maxOffset = offset;
      stats.minLateness = stats.maxLateness = lateness;
    } else {
      stats.minOffset = std::min(stats.minOffset, offset);
      stats.maxOffset = std::max(stats.maxOffset, offset);
      stats.minLateness = std::min(stats.minLateness, lateness);
      stats.maxLateness = std::max(stats.maxLateness, lateness);
    }
    stats.lateness = lateness;
    ++stats.framesPresented;
    cv.notify_all();
    lock.unlock();
    PresentationInfo info;
    info.surface = f.surface.Get();
    info.startTime = f.pts;
    info.endTime = f.pts + f.duration;
    if (presenter) presenter->PresentImage(userId, &info);
    f.surface = nullptr;
    lock.lock();
  }
}

void PlaybackGraph::Impl::PostEvent(EngineEvent code) {
  // Posted under eventMu, so that once SetNotifyTarget(null) returns no
  // notification for the old target can still arrive.
  std::lock_guard<std::mutex> lock(eventMu);
  events.push_back(code);
  if (notifyQueue) notifyQueue->Post(notifyMessage, 0, notifyParam);
  eventCv.notify_all();
}

void PlaybackGraph::Impl::CallGrabber(const MediaSample& sample) {
  std::lock_guard<std::mutex> lock(grabberMu);
  if (!grabberCallback) return;
  const double seconds = static_cast<double>(sample.startTime) / kMediaTimePerSecond;
  if (grabberMode == SampleGrabber::kSampleMode)
    grabberCallback->SampleCB(seconds, &sample);
  else
    grabberCallback->BufferCB(seconds, nullptr, 0);
}

}  // namespace kv
