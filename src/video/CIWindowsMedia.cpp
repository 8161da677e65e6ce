#include "video/CIWindowsMedia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "imaging/CISImage.h"
#include "imaging/ImageResampler.h"
#include "model/CISIOFile.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/imagefile/PlanarTexels.h"
#include "platform/imagefile/Texture.h"
#include "platform/sys/StoredFileNames.h"
#include "video/CISampleGrabberCallback.h"

namespace kv {

CIWindowsMedia::CIWindowsMedia() { CIWindowsMedia::ResetToDefaults(); }

CIWindowsMedia::~CIWindowsMedia() { CIWindowsMedia::ReleaseAll(); }

std::unique_ptr<CISObject> CIWindowsMedia::NewInstance() const {
  return std::make_unique<CIWindowsMedia>();
}

void CIWindowsMedia::ResetToDefaults() {
  ReleaseGraph();
  CIMediaElement::ResetToDefaults();
  FrameTexture = nullptr;
  FrameTime = -1;
  FrameWidth = FrameHeight = FrameFormat = 0;
  Loop = false;
  Sink = nullptr;
  std::lock_guard<std::mutex> lock(SampleMutex);
  SampleFunction = nullptr;
  SampleData = nullptr;
}

void CIWindowsMedia::ReleaseAll() {
  CIMediaElement::ReleaseAll();
  ReleaseGraph();
}

void CIWindowsMedia::SampleThunk(double time, const MediaSample* sample, void* data) {
  static_cast<CIWindowsMedia*>(data)->OnSample(time, sample);
}

EngineRef<CAllocator> CIWindowsMedia::CreateAllocator() {
  return EngineRef<CAllocator>::Adopt(new CAllocator(GetHostWindow(), GetDevice()));
}

bool CIWindowsMedia::OpenFile(const char16_t* path) {
  OpenError = "the video cannot be shown";
  if (path == nullptr || GetHostWindow() == nullptr || GetDevice() == nullptr) return false;

  // Build the new graph; on any failure it is dropped whole and the previous
  // graph stays.
  EngineRef<PlaybackGraph> graph = PlaybackGraph::Create(Config);
  EngineRef<SurfaceAllocatorNotify> notify = graph->GetRendererNotify();
  if (!notify) return false;
  EngineRef<CAllocator> allocator = CreateAllocator();
  if (!allocator) return false;
  // The allocator holds the renderer's notify interface and the renderer the
  // allocator: every failure from here on breaks that cycle, so that the new
  // graph and its allocator go away whole.
  const auto fail = [&allocator] {
    allocator->AdviseNotify(nullptr);
    return false;
  };
  if (!Succeeded(notify->AdviseSurfaceAllocator(0, allocator.Get())) ||
      !Succeeded(allocator->AdviseNotify(notify.Get())))
    return fail();
  auto control = QueryRole<MediaControl>(graph->AsObject(), InterfaceId::MediaControl);
  auto events = QueryRole<MediaEvents>(graph->AsObject(), InterfaceId::MediaEvents);
  auto audio = QueryRole<AudioControl>(graph->AsObject(), InterfaceId::AudioControl);
  auto seeking = QueryRole<MediaSeeking>(graph->AsObject(), InterfaceId::MediaSeeking);
  auto grabber = QueryRole<SampleGrabber>(graph->AsObject(), InterfaceId::SampleGrabber);
  if (!control || !seeking) return fail();
  // A name as a package stores it: backslashes, another case.
  const std::string utf8 = ResolveStoredFileName(Utf16ToUtf8(std::u16string_view(path)));
  if (!Succeeded(graph->RenderFile(utf8))) {
    OpenError = graph->OpenError();
    return fail();
  }
  OpenError.clear();

  ReleaseGraph();
  // The new allocator presents nothing before Run, so its callback can be set
  // before the media's lock is taken (the lock order is allocator, then media).
  allocator->SetFrameSink(this);
  {
    RecursiveLockGuard guard(GetLock());
    Graph = std::move(graph);
    AllocatorNotify = std::move(notify);
    Allocator = std::move(allocator);
    Control = std::move(control);
    Events = std::move(events);
    Audio = std::move(audio);
    ApplyVolume();
    Seeking = std::move(seeking);
    Grabber = std::move(grabber);
    FrameTexture = nullptr;
    FrameTime = -1;
    FrameWidth = FrameHeight = FrameFormat = 0;
    MediaTime t = 0;
    Duration = Succeeded(Seeking->GetDuration(&t)) ? static_cast<int32_t>(t / kMediaTimePerMs) : 0;
    Position =
        Succeeded(Seeking->GetCurrentPosition(&t)) ? static_cast<int32_t>(t / kMediaTimePerMs) : 0;
    MediaFormat format;
    if (Grabber && Succeeded(Grabber->GetConnectedMediaType(&format))) {
      if (format.kind == StreamKind::Audio) {
        MediaType = kMediaTypeAudio;
      } else if (format.kind == StreamKind::Video) {
        MediaType = kMediaTypeVideo;
        FrameWidth = format.width;
        FrameHeight = format.height;
        FrameFormat = format.bitsPerPixel;
      }
    }
    FollowSampleListener();
  }
  // End of stream reaches the host window as message 0x8001 with this media.
  NotifyQueue = GetHostWindow();
  if (Events) Events->SetNotifyTarget(NotifyQueue, kGraphNotifyMessage, this);
  return true;
}

bool CIWindowsMedia::IsMediaOpen() { return static_cast<bool>(Control); }

bool CIWindowsMedia::Play() {
  if (!Control || !Succeeded(Control->Run())) return false;
  PlayState = kPlayStatePlaying;
  return true;
}

bool CIWindowsMedia::Pause() {
  if (!Control || !Succeeded(Control->Pause())) return false;
  PlayState = kPlayStatePaused;
  return true;
}

bool CIWindowsMedia::Stop() {
  if (!Control || !Succeeded(Control->Stop())) return false;
  PlayState = kPlayStateStopped;
  if (Seeking) Seeking->SetPositions(0);
  Position = 0;
  return true;
}

int32_t CIWindowsMedia::GetDuration() {
  MediaTime t = 0;
  if (Seeking && Succeeded(Seeking->GetDuration(&t)))
    Duration = static_cast<int32_t>(t / kMediaTimePerMs);
  return Duration;
}

int32_t CIWindowsMedia::GetPosition() {
  MediaTime t = 0;
  if (Seeking && Succeeded(Seeking->GetCurrentPosition(&t)))
    Position = static_cast<int32_t>(t / kMediaTimePerMs);
  return Position;
}

bool CIWindowsMedia::SeekTo(int32_t milliseconds) {
  if (!Control || !Seeking) return false;
  return Succeeded(Seeking->SetPositions(static_cast<MediaTime>(milliseconds) * kMediaTimePerMs));
}

bool CIWindowsMedia::StepFrames(int32_t count) {
  return Control && Seeking && Succeeded(Seeking->StepFrames(count));
}

void CIWindowsMedia::SetVolume(float volume) {
  Volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  ApplyVolume();
}

void CIWindowsMedia::SetMuted(bool muted) {
  Muted = muted;
  ApplyVolume();
}

void CIWindowsMedia::ApplyVolume() {
  if (Audio) Audio->SetVolume(Muted ? 0.0f : Volume);
}

void CIWindowsMedia::SetFrameSink(VideoFrameSink* sink) {
  RecursiveLockGuard guard(GetLock());
  Sink = sink;
}

void CIWindowsMedia::SetSampleCallback(SampleCallback callback, void* data) {
  RecursiveLockGuard guard(GetLock());
  {
    std::lock_guard<std::mutex> lock(SampleMutex);
    SampleFunction = callback;
    SampleData = data;
  }
  FollowSampleListener();
}

void CIWindowsMedia::FollowSampleListener() {
  if (!Grabber) return;
  bool listened = false;
  {
    std::lock_guard<std::mutex> lock(SampleMutex);
    listened = SampleFunction != nullptr;
  }
  if (listened && !GrabberCallback) {
    GrabberCallback = EngineRef<CISampleGrabberCallback>::Adopt(
        new CISampleGrabberCallback(&CIWindowsMedia::SampleThunk, this));
    Grabber->SetCallback(GrabberCallback.Get(), SampleGrabber::kSampleMode);
  } else if (!listened && GrabberCallback) {
    Grabber->SetCallback(nullptr, SampleGrabber::kSampleMode);
    GrabberCallback = nullptr;
  }
}

bool CIWindowsMedia::CaptureFrame(int32_t width, int32_t height, int32_t format, int32_t filter) {
  RecursiveLockGuard guard(GetLock());
  if (FrameTexture == nullptr || width <= 0 || height <= 0) return false;
  // Only the resampler's own modes; another would leave a blank picture.
  if (filter != CISImage::kResampleNearest && filter != CISImage::kResampleBilinear &&
      filter != CISImage::kResampleArea)
    return false;
  // A planar frame is captured in its own format or as the 32-bit RGB it is drawn as.
  if (format != FrameFormat && !(FrameTexture->IsPlanar() && format == 32)) return false;
  auto image = std::make_unique<CISImage>(GetDevice(), width, height);
  if (!image->IsValid()) return false;
  Rect source{0, 0, FrameWidth, FrameHeight};
  Rect target{0, 0, width, height};
  Texture* texels = FrameTexture;
  std::unique_ptr<Texture> converted;
  if (FrameTexture->IsPlanar()) {  // planar frames are captured from their RGB
    converted = Texture::Create(FrameTexture->Width(), FrameTexture->Height());
    if (!converted || !CopyPlanarAsTexels(FrameTexture, converted.get())) return false;
    texels = converted.get();
  }
  if (!ResampleTexture(texels, source, image->GetTexture(), target, filter)) return false;
  ReleaseFrameImage();
  image->FlipVertical();
  FrameImage = std::move(image);
  return true;
}

void CIWindowsMedia::OnFrame(const VideoFrame& frame) {
  RecursiveLockGuard guard(GetLock());
  FrameTexture = frame.texture;
  FrameWidth = frame.width;
  FrameHeight = frame.height;
  FrameFormat = frame.format;
  FrameTime = frame.IsEmpty() ? -1 : frame.time;
  if (Sink != nullptr) Sink->OnFrame(frame);
}

void CIWindowsMedia::OnSample(double time, const MediaSample* sample) {
  std::lock_guard<std::mutex> lock(SampleMutex);
  if (SampleFunction) SampleFunction(time, sample, SampleData);
}

void CIWindowsMedia::OnEndOfStream() {
  {
    // A file whose pictures stop well before the length its header gives
    // was cut short (a copy that did not finish): said once, by TakeEarlyEnd.
    RecursiveLockGuard guard(GetLock());
    const int64_t lastMs = FrameTime < 0 ? -1 : FrameTime / kMediaTimePerMs;
    if (lastMs >= 0 && Duration > 0 && lastMs + kEarlyEndSlackMs < Duration)
      EarlyEndMs = static_cast<int32_t>(lastMs);
  }
  if (Loop) {
    SeekTo(0);
    Play();
    return;
  }
  // Stopped first, then rewound (Stop does both): a rewind while the graph
  // still runs would start playing the beginning, a few frames and a blip
  // of sound, until the stop caught up with it.
  Stop();
}

int32_t CIWindowsMedia::TakeEarlyEnd() {
  RecursiveLockGuard guard(GetLock());
  return std::exchange(EarlyEndMs, -1);
}

Texture* CIWindowsMedia::GetFrameTexture() {
  RecursiveLockGuard guard(GetLock());
  return FrameTexture;
}

int32_t CIWindowsMedia::GetFrameWidth() {
  RecursiveLockGuard guard(GetLock());
  return FrameWidth;
}

int32_t CIWindowsMedia::GetFrameHeight() {
  RecursiveLockGuard guard(GetLock());
  return FrameHeight;
}

int32_t CIWindowsMedia::GetFrameFormat() {
  RecursiveLockGuard guard(GetLock());
  return FrameFormat;
}

int32_t CIWindowsMedia::GetFrameTime() {
  RecursiveLockGuard guard(GetLock());
  return FrameTime < 0 ? -1 : static_cast<int32_t>(FrameTime / kMediaTimePerMs);
}

int64_t CIWindowsMedia::GetDroppedFrames() const {
  if (!Graph) return 0;
  const PlaybackStats stats = Graph->GetStats();
  return stats.framesDropped + stats.framesSkipped;
}

int32_t CIWindowsMedia::ProcessGraphEvents() {
  if (!Events) return -1;
  int32_t taken = 0;
  EngineEvent code{};
  intptr_t p1 = 0, p2 = 0;
  while (Events && Succeeded(Events->GetEvent(&code, &p1, &p2, 0))) {
    ++taken;
    Events->FreeEventParams(code, p1, p2);
    if (code == EngineEvent::Complete) OnEndOfStream();
  }
  return taken;
}

void CIWindowsMedia::ReleaseGraph() {
  if (Control) Control->Stop();
  if (Allocator) Allocator->SetFrameSink(nullptr);
  {
    // No frame arrives any more; whoever was told of one lets go of its
    // texture now, while the allocator still keeps it alive.
    RecursiveLockGuard guard(GetLock());
    const bool shown = FrameTexture != nullptr;
    FrameTexture = nullptr;
    FrameTime = -1;
    if (shown && Sink != nullptr) Sink->OnFrame(VideoFrame{});
  }
  if (Events) Events->SetNotifyTarget(nullptr, 0, nullptr);
  // A notification already posted must not reach a media that goes away.
  if (NotifyQueue != nullptr && Graph) NotifyQueue->RemoveFor(this);
  NotifyQueue = nullptr;
  EngineRef<PlaybackGraph> graph = std::move(Graph);
  AllocatorNotify = nullptr;
  Control = nullptr;
  Seeking = nullptr;
  Events = nullptr;
  Audio = nullptr;
  if (Grabber) Grabber->SetCallback(nullptr, SampleGrabber::kSampleMode);
  Grabber = nullptr;
  GrabberCallback = nullptr;
  graph = nullptr;  // the last reference: threads joined, FFmpeg freed
  Allocator = nullptr;
}

}  // namespace kv
