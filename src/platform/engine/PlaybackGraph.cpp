// The playback graph's public roles: control, seeking, events, volume and
// the sample grabber. The engine's threads and building live in the files
// listed in PlaybackGraphImpl.h.
#include "platform/engine/PlaybackGraph.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/PlaybackGraphImpl.h"

namespace kv {

PlaybackGraph::PlaybackGraph(const EngineConfig& config) : impl_(std::make_unique<Impl>(config)) {}
PlaybackGraph::~PlaybackGraph() = default;

EngineRef<PlaybackGraph> PlaybackGraph::Create(const EngineConfig& config) {
  return EngineRef<PlaybackGraph>::Adopt(new PlaybackGraph(config));
}

EngineResult PlaybackGraph::QueryInterface(InterfaceId id, void** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  switch (id) {
    case InterfaceId::Object:
      *out = static_cast<MediaControl*>(this);
      break;
    case InterfaceId::MediaControl:
      *out = static_cast<MediaControl*>(this);
      break;
    case InterfaceId::MediaSeeking:
      *out = static_cast<MediaSeeking*>(this);
      break;
    case InterfaceId::MediaEvents:
      *out = static_cast<MediaEvents*>(this);
      break;
    case InterfaceId::AudioControl:
      *out = static_cast<AudioControl*>(this);
      break;
    case InterfaceId::SampleGrabber:
      *out = static_cast<SampleGrabber*>(this);
      break;
    default:
      return EngineResult::NoInterface;
  }
  AddRef();
  return EngineResult::Ok;
}

uint32_t PlaybackGraph::AddRef() { return refs_.Add(); }

uint32_t PlaybackGraph::Release() {
  const uint32_t n = refs_.Drop();
  if (n == 0) delete this;
  return n;
}

EngineRef<SurfaceAllocatorNotify> PlaybackGraph::GetRendererNotify() {
  return EngineRef<SurfaceAllocatorNotify>(impl_->renderer.Get());
}

EngineResult PlaybackGraph::RenderFile(const std::string& path) {
  if (impl_->rendered) return EngineResult::NotReady;
  return impl_->Open(path);
}

std::string PlaybackGraph::OpenError() const { return impl_->openError; }

bool PlaybackGraph::Impl::StartPresentingOnce() {
  {
    std::lock_guard<std::mutex> lock(mu);
    if (videoIndex < 0 || presenting) return true;
  }
  uintptr_t userId = 0;
  renderer->Allocator(&userId);
  auto presenter = renderer->Presenter();
  if (!presenter || !Succeeded(presenter->StartPresenting(userId))) return false;
  std::lock_guard<std::mutex> lock(mu);
  presenting = true;
  // Paused from stopped, the frame where the video stands shows at once.
  if (state != EngineState::Running) previewPending = true;
  return true;
}

EngineResult PlaybackGraph::Run() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  if (!m.StartPresentingOnce()) return EngineResult::Failed;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.streaming = true;
    if (m.state != EngineState::Running) {
      m.state = EngineState::Running;
      m.eosPosted = false;
      m.StartPlayLocked();
    }
    m.previewPending = false;
  }
  m.cv.notify_all();
  m.audioOut.SetPaused(false);
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::Pause() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  m.audioOut.SetPaused(true);
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.clock.Hold();
    m.awaitVideo = false;
    m.state = EngineState::Paused;
    m.streaming = true;
  }
  // A video paused before it ever played (a scene changed to while paused)
  // shows its frame, as a paused video does.
  if (!m.StartPresentingOnce()) return EngineResult::Failed;
  m.cv.notify_all();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::Stop() {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  m.audioOut.SetPaused(true);
  bool wasPresenting = false;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.clock.Hold();
    m.awaitVideo = false;
    m.state = EngineState::Stopped;
    m.previewPending = false;
    wasPresenting = m.presenting;
    m.presenting = false;
  }
  m.cv.notify_all();
  if (wasPresenting) {
    uintptr_t userId = 0;
    m.renderer->Allocator(&userId);
    if (auto presenter = m.renderer->Presenter()) presenter->StopPresenting(userId);
  }
  return EngineResult::Ok;
}

EngineState PlaybackGraph::GetState() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->state;
}

EngineResult PlaybackGraph::GetDuration(MediaTime* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  *out = impl_->duration;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetCurrentPosition(MediaTime* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  std::lock_guard<std::mutex> lock(impl_->mu);
  MediaTime t = std::max<MediaTime>(impl_->clock.Now(), 0);
  if (impl_->duration > 0) t = std::min(t, impl_->duration);
  *out = t;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetPositions(MediaTime position) {
  Impl& m = *impl_;
  if (!m.rendered) return EngineResult::NotReady;
  position = std::max<MediaTime>(position, 0);
  if (m.duration > 0) position = std::min(position, m.duration);
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.SeekLocked(position);
  }
  m.cv.notify_all();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::StepFrames(int32_t count) {
  Impl& m = *impl_;
  if (!m.rendered || m.videoIndex < 0) return EngineResult::NotReady;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.state == EngineState::Running) return EngineResult::NotReady;
    const MediaTime length = m.stepLength > 0 ? m.stepLength : m.frameDuration;
    if (count == 0 || length <= 0) return EngineResult::Failed;
    // A seek to a frame's start shows that frame: the decoder drops only
    // frames whose middle lies before the target.
    const MediaTime target = m.stepFrom + count * length;
    if (target + length / 2 < 0) return EngineResult::Failed;  // before the first frame
    if (m.duration > 0 && target + length / 2 > m.duration) return EngineResult::Failed;
    m.SeekLocked(std::max<MediaTime>(target, 0));
  }
  m.cv.notify_all();
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetNotifyTarget(HostEventQueue* queue, uint32_t message, void* param) {
  std::lock_guard<std::mutex> lock(impl_->eventMu);
  impl_->notifyQueue = queue;
  impl_->notifyMessage = message;
  impl_->notifyParam = param;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetEvent(EngineEvent* code, intptr_t* param1, intptr_t* param2,
                                     int32_t timeoutMs) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return EngineResult::NullPointer;
  std::unique_lock<std::mutex> lock(impl_->eventMu);
  if (timeoutMs > 0)
    impl_->eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !impl_->events.empty(); });
  if (impl_->events.empty()) return EngineResult::NoMoreEvents;
  *code = impl_->events.front();
  impl_->events.pop_front();
  *param1 = 0;
  *param2 = 0;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::FreeEventParams(EngineEvent, intptr_t, intptr_t) {
  return EngineResult::Ok;  // events carry no owned parameters
}

EngineResult PlaybackGraph::SetVolume(float linear) {
  if (!(linear >= 0.0f && linear <= 1.0f)) return EngineResult::Failed;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->volume = linear;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetVolume(float* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  std::lock_guard<std::mutex> lock(impl_->mu);
  *out = impl_->volume;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::GetConnectedMediaType(MediaFormat* out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  if (!impl_->rendered) return EngineResult::NotReady;
  *out = impl_->grabbed;
  return EngineResult::Ok;
}

EngineResult PlaybackGraph::SetCallback(SampleGrabberCallback* callback, int32_t mode) {
  std::lock_guard<std::mutex> lock(impl_->grabberMu);
  impl_->grabberCallback = EngineRef<SampleGrabberCallback>(callback);
  impl_->grabberMode = mode;
  return EngineResult::Ok;
}

bool PlaybackGraph::HasAudioOutput() const { return impl_->decodeAudio; }

VideoStreamInfo PlaybackGraph::GetVideoStreamInfo() const {
  return impl_->rendered ? impl_->videoInfo : VideoStreamInfo{};
}

PlaybackStats PlaybackGraph::GetStats() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->stats;
}

void PlaybackGraph::ResetStats() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->stats = PlaybackStats{};
}

}  // namespace kv
