#include "app/CMainWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/CMainView.h"
#include "app/PlayerCommands.h"
#include "app/PlayerKeys.h"
#include "app/ViewOverlays.h"
#include "app/ViewPictures.h"
#include "components/CISCommand.h"
#include "controls/CISPartition.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "controls/DefaultFont.h"
#include "media/CIScene.h"
#include "media/CIViewer.h"
#include "media/CIVirtualTour.h"
#include "media/ViewHeading.h"
#include "model/CIDataSource.h"
#include "model/CISParameter.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/StoredFileNames.h"
#include "platform/sys/Utf.h"
#include "skin/CISSkin.h"
#include "video/CIWindowsMedia.h"

namespace kv {

CMainWindow::CMainWindow() = default;
CMainWindow::~CMainWindow() = default;

void CMainWindow::WaitForFrame() { RecursiveLockGuard guard(FrameLock); }

void CMainWindow::SetMedia(CIVirtualTour* media) {
  if (Media != nullptr && Media != media) Media->SetFrameWakeup(nullptr);
  Media = media;
  // The video delivery thread wakes the loop: the new frame is drawn then.
  if (Media != nullptr) Media->SetFrameWakeup(&CMainWindow::WakeForFrame);
  Dirty = true;
}

void CMainWindow::WakeForFrame() {
  FrameNews.store(true, std::memory_order_release);
  PlatformWindow::Wake();
}

bool CMainWindow::FrameDue() const {
  if (Dirty || FrameNews.load(std::memory_order_acquire) || (Window && Window->TurnEvents() > 0))
    return true;
  // A notice that is due to go is drawn away.
  if (!Notice.empty() && std::chrono::steady_clock::now() >= NoticeUntil) return true;
  if (Media != nullptr && Media->IsViewMoving()) return true;
  return Skin != nullptr && Skin->GetAnimatedCount() > 0;
}

void CMainWindow::OnIdle() {
  if (!Window) return;
  if (Window->IsMinimized() || Window->IsHidden()) {
    // Nothing is drawn, so a notice that is due to go goes now: the loop
    // then waits for news instead of for a notice that never leaves.
    if (!Notice.empty() && std::chrono::steady_clock::now() >= NoticeUntil) {
      Notice.clear();
      Dirty = true;  // drawn away when the window shows again
    }
    return;
  }
  SendScrubSeek();
  if (FrameDue()) Render();
}

void CMainWindow::OnPressCommand(const char16_t* word) {
  if (word == nullptr) return;
  if (const PlayerCommand* command = FindPlayerCommand(word); command && command->onPress)
    command->onPress(*this);
}

int32_t CMainWindow::OnMediaEvent(uintptr_t, void* object) {
  if (object == nullptr) return kInvalidArgument;
  auto* media = static_cast<CIWindowsMedia*>(object);
  if (media->GetEvents() == nullptr) return kInvalidArgument;
  media->ProcessGraphEvents();
  if (const int32_t at = media->TakeEarlyEnd(); at >= 0) {
    const std::string message = "The video ended early, at " + Utf16ToUtf8(FormatVideoTime(at)) +
                                " of " + Utf16ToUtf8(FormatVideoTime(media->GetDuration())) +
                                ": the file may be cut short";
    std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
    std::fflush(stderr);
    ShowNotice(Utf8ToUtf16(message), 5.0);
  }
  return 0;
}

void CMainWindow::OnQueuedMessage(uint32_t message, uintptr_t param, void* object) {
  CISSingleSkinnableViewWindow::OnQueuedMessage(message, param, object);
  if (message == HostEventQueue::kGraphNotify) OnMediaEvent(param, object);
}

void CMainWindow::OnNamedCommand(const char16_t* word) {
  if (word == nullptr) return;
  if (const PlayerCommand* command = FindPlayerCommand(word); command && command->onRelease)
    command->onRelease(*this);
}

void CMainWindow::OnControlPressed(CISSkinnableView* view, CISComponent* control, int32_t x,
                                   int32_t y, int32_t keys) {
  CISSingleSkinnableViewWindow::OnControlPressed(view, control, x, y, keys);
  if (CISCommand* command = CommandOf(control)) OnPressCommand(command->GetName());
}

void CMainWindow::OnControlReleased(CISSkinnableView* view, CISComponent* control, int32_t x,
                                    int32_t y, int32_t keys) {
  CISSingleSkinnableViewWindow::OnControlReleased(view, control, x, y, keys);
  // A word with a number takes it from the control's command.
  if (CISCommand* command = CommandOf(control); command && command->GetName()) {
    const PlayerCommand* word = FindPlayerCommand(command->GetName());
    const CISParameter* number = command->FindParameterByName(kCommandNumber);
    if (word && word->onReleaseWithNumber && number &&
        number->GetKind() == CISParameter::kKindInteger && number->GetDataSize() == 4)
      word->onReleaseWithNumber(*this, number->AsInteger());
  }
  if (Media != nullptr) Media->EndZoom();
}

void CMainWindow::SetViewMessage(std::u16string message) {
  ViewMessage = std::move(message);
  Dirty = true;
}

void CMainWindow::ShowNotice(std::u16string notice, double seconds) {
  Notice = std::move(notice);
  const double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
  NoticeUntil = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(s));
  Dirty = true;
}

std::u16string_view CMainWindow::GetNotice() const {
  if (Notice.empty() || std::chrono::steady_clock::now() >= NoticeUntil) return {};
  return Notice;
}

int32_t CMainWindow::IdleWaitMs() const {
  // A scrub waiting for its seek's frame looks again soon (the frame's
  // arrival wakes the loop; a seek that shows none is sent again).
  if (Scrub.Waiting()) return kScrubLookMs;
  if (Notice.empty()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        NoticeUntil - std::chrono::steady_clock::now())
                        .count();
  return static_cast<int32_t>(std::clamp<int64_t>(left + 1, 0, 3600 * 1000));
}

void CMainWindow::OnRangeChanged(CISSkinnableView* view, CISComponent* source, int32_t value,
                                 int32_t minimum, int32_t maximum, int32_t phase) {
  CISSingleSkinnableViewWindow::OnRangeChanged(view, source, value, minimum, maximum, phase);
  if (source == nullptr || source != PositionSlider()) return;
  if (Media == nullptr || maximum <= minimum) return;
  const int64_t duration = Media->GetDuration();
  if (duration <= 0) return;
  int64_t target = (static_cast<int64_t>(value) - minimum) * duration / (maximum - minimum);
  if (target < 0) target = 0;
  if (target > duration) target = duration;
  if (phase != 0) {
    // The thumb moves under the pointer: the picture follows, thinned.
    Scrub.Want(static_cast<int32_t>(target));
    SendScrubSeek();
    return;
  }
  Scrub.End();
  Media->SeekTo(static_cast<int32_t>(target));
}

void CMainWindow::SendScrubSeek() {
  if (Media == nullptr || !Scrub.Waiting()) return;
  const CIViewer* viewer = Media->GetViewer();
  const uint64_t delivered = viewer != nullptr ? viewer->GetDeliveredFrames() : 0;
  if (const auto at = Scrub.Due(delivered, ScrubSeeks::Clock::now())) Media->SeekTo(*at);
}

CISSlider* CMainWindow::PositionSlider() {
  if (Skin != SliderSkin) {
    SliderSkin = Skin;
    Slider = Skin != nullptr ? Skin->FindSliderByName(kPositionSlider) : nullptr;
    TimeLine = FindTimeLine(Skin);
  }
  return Slider;
}

void CMainWindow::SetStageTiming(bool on) {
  std::lock_guard<std::mutex> guard(StatsMutex);
  TimeStages = on;
}

FrameStageTimes CMainWindow::GetStageTimes() const {
  std::lock_guard<std::mutex> guard(StatsMutex);
  return StageTimes;
}

CMainWindow::VideoShowStats CMainWindow::GetVideoShowStats() const {
  std::lock_guard<std::mutex> guard(StatsMutex);
  return ShowStats;
}

void CMainWindow::SetLateAfterMs(double ms) {
  std::lock_guard<std::mutex> guard(StatsMutex);
  LateAfterMs = ms;
}

bool CMainWindow::Render() {
  if (Media == nullptr) return false;
  RecursiveLockGuard guard(FrameLock);
  if (!IsDeviceReady()) return false;
  Dirty = false;
  FrameNews.store(false, std::memory_order_release);  // a frame arriving from now on draws again
  const CIViewer* viewer = Media->GetViewer();
  // Read before drawing: a frame that arrives meanwhile counts at the next draw.
  const uint64_t delivered = viewer != nullptr ? viewer->GetDeliveredFrames() : 0;
  const int64_t arrival = viewer != nullptr ? viewer->GetLastArrivalNs() : 0;
  bool timing = false;
  {
    std::lock_guard<std::mutex> stats(StatsMutex);
    timing = TimeStages;
  }
  FrameStageTimes stages;
  FrameDesc desc;
  desc.device = GetDevice();
  desc.sprite = Sprite.get();
  desc.skin = Skin;
  desc.media = Media;
  desc.slider = PositionSlider();
  desc.timeLine = TimeLine;
  desc.placeholder = &Placeholder;
  desc.width = Window->ClientWidth();
  desc.height = Window->ClientHeight();
  // A notice due to go is gone from this frame on.
  if (!Notice.empty() && std::chrono::steady_clock::now() >= NoticeUntil) Notice.clear();
  std::u16string combined;  // built only while a notice shows
  if (!Notice.empty()) combined = ViewMessage + (ViewMessage.empty() ? u"" : u"\n") + Notice;
  desc.viewMessage = Notice.empty() ? std::u16string_view(ViewMessage) : combined;
  std::u16string overlay;  // made anew for every frame while an overlay shows
  if (InformationShown) overlay = InformationText(GetVideoInformation());
  if (KeyListShown) overlay += (overlay.empty() ? u"" : u"\n\n") + KeysText();
  desc.viewOverlay = overlay;
  desc.stages = timing ? &stages : nullptr;
  desc.viewFillsWindow = IsFullScreen();
  ViewPicture picture;
  const bool takePicture = std::exchange(PictureAsked, false);
  desc.viewPicture = takePicture ? &picture : nullptr;
  desc.recording = RecordingView;
  // The time of the frame this draw shows (read before a newer one arrives).
  const int64_t frameMs = takePicture || RecordingView ? CurrentFrameMs() : 0;
  DrawFrame(desc, &ViewRect);
  // Recording: one sample for each new video frame drawn, at its time.
  if (RecordingView && delivered != LastDelivered)
    ViewSamples.push_back({static_cast<double>(frameMs) / 1000.0, HeadingFromPan(Media->GetPan()),
                           Media->GetTilt(), Media->GetFov()});
  Frames.fetch_add(1, std::memory_order_relaxed);
  const auto presentStart = std::chrono::steady_clock::now();
  const bool presented = Window->Present();
  const auto presentEnd = std::chrono::steady_clock::now();
  if (takePicture) {
    picture.frameMs = frameMs;
    WriteViewPicture(picture);
  }

  std::lock_guard<std::mutex> stats(StatsMutex);
  if (timing) {
    stages.present = std::chrono::duration<double, std::milli>(presentEnd - presentStart).count();
    StageTimes.frames += stages.frames;
    StageTimes.update += stages.update;
    StageTimes.background += stages.background;
    StageTimes.view += stages.view;
    StageTimes.controls += stages.controls;
    StageTimes.present += stages.present;
  }
  if (delivered != LastDelivered) {
    if (delivered > LastDelivered) ShowStats.unshown += delivered - LastDelivered - 1;
    LastDelivered = delivered;
    ++ShowStats.shown;
    const double delayMs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   presentEnd.time_since_epoch())
                                                   .count() -
                                               arrival) /
                           1e6;
    if (delayMs > LateAfterMs) ++ShowStats.late;
    ShowStats.maxDelayMs = std::max(ShowStats.maxDelayMs, delayMs);
  }
  return presented;
}

void CMainWindow::ToggleInformation() {
  InformationShown = !InformationShown;
  Dirty = true;
}

void CMainWindow::ToggleKeyList() {
  KeyListShown = !KeyListShown;
  Dirty = true;
}

void CMainWindow::ToggleViewRecording() {
  Dirty = true;
  if (!RecordingView) {
    if (VideoFolder().empty()) {
      ShowNotice(u"No video: nothing to record", 2.0);
      return;
    }
    RecordingView = true;
    ViewSamples.clear();
    ShowNotice(u"Recording the view (R again saves it)", 2.0);
    return;
  }
  RecordingView = false;
  const std::vector<ViewSample> samples = std::move(ViewSamples);
  ViewSamples.clear();
  const std::string folder = VideoFolder();
  if (samples.empty() || folder.empty()) {
    ShowNotice(u"No video frame was shown while recording: no view path saved", 3.0);
    return;
  }
  const ViewPath path = ViewPath::Thin(samples);
  const std::string text = WriteViewPath(path);
  const std::string stem = VideoStem();
  std::string file, error;
  const bool written = WriteFirstFreeFile(
      folder,
      [&](int32_t n) {
        return stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".path.json";
      },
      9999, std::vector<uint8_t>(text.begin(), text.end()), &file, &error);
  const std::string message =
      written ? "View path saved as " + file + " (" + std::to_string(path.Keys().size()) +
                    " keyframes from " + std::to_string(samples.size()) + " frames)"
              : "Cannot save the view path in " + folder + ": " + error;
  std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
  std::fflush(stderr);
  const size_t slash = file.find_last_of('/');
  ShowNotice(Utf8ToUtf16(written ? "View path saved as " + file.substr(slash + 1) : message), 4.0);
}

VideoInformation CMainWindow::GetVideoInformation() const {
  VideoInformation info;
  CIScene* scene = Media != nullptr ? Media->GetCurrentScene() : nullptr;
  CIWindowsMedia* video = scene != nullptr ? scene->GetVideoMedia() : nullptr;
  PlaybackGraph* graph = video != nullptr ? video->GetGraph() : nullptr;
  const CIDataSource* source = scene != nullptr ? scene->GetDataSource() : nullptr;
  if (graph == nullptr || source == nullptr || source->GetLocation() == nullptr) return info;
  // The name as stored may use backslashes (a package made on another desktop).
  std::string name = Utf16ToUtf8(std::u16string_view(source->GetLocation()));
  std::replace(name.begin(), name.end(), '\\', '/');
  info.file = std::filesystem::path(name).filename().string();
  const VideoStreamInfo stream = graph->GetVideoStreamInfo();
  const PlaybackStats stats = graph->GetStats();
  info.width = stream.width;
  info.height = stream.height;
  info.frameRate = stream.frameRate;
  info.decoder = stream.codec;
  info.onGpu = stats.hardwareDecode;
  info.shown = stats.framesPresented;
  info.dropped = stats.framesDropped;
  info.skipped = stats.framesSkipped;
  info.sound = graph->HasAudioOutput();
  info.offsetMs = static_cast<double>(stats.lateness) / kMediaTimePerMs;
  info.hasView = true;
  info.heading = HeadingFromPan(Media->GetPan());
  info.tilt = Media->GetTilt();
  info.fov = Media->GetFov();
  info.mode = Media->GetViewMode();
  return info;
}

void CMainWindow::SaveViewPicture() {
  PictureAsked = true;
  Dirty = true;
}

int64_t CMainWindow::CurrentFrameMs() const {
  CIScene* scene = Media != nullptr ? Media->GetCurrentScene() : nullptr;
  CIWindowsMedia* video = scene != nullptr ? scene->GetVideoMedia() : nullptr;
  const int32_t at = video != nullptr ? video->GetFrameTime() : -1;
  return at >= 0 ? at : (Media != nullptr ? Media->GetPosition() : 0);
}

std::string CMainWindow::VideoPath() const {
  CIScene* scene = Media != nullptr ? Media->GetCurrentScene() : nullptr;
  const CIDataSource* source = scene != nullptr ? scene->GetDataSource() : nullptr;
  if (source == nullptr || source->GetLocation() == nullptr || *source->GetLocation() == u'\0')
    return {};
  // A stored name is found as the scene's video finds it (from the package's folder).
  const std::string video =
      ResolveStoredFileName(Utf16ToUtf8(std::u16string_view(source->GetLocation())));
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(video, error);
  return error ? std::string() : absolute.lexically_normal().string();
}

std::string CMainWindow::VideoFolder() const {
  const std::string video = VideoPath();
  return video.empty() ? std::string() : std::filesystem::path(video).parent_path().string();
}

std::string CMainWindow::VideoStem() const {
  const std::string video = VideoPath();
  return video.empty() ? std::string("view") : std::filesystem::path(video).stem().string();
}

void CMainWindow::WriteViewPicture(const ViewPicture& picture) {
  if (picture.bgra.empty()) {
    ShowNotice(u"No view to save", 2.0);
    return;
  }
  const std::string folder = VideoFolder();
  if (folder.empty()) {
    ShowNotice(u"No video: the view is not saved", 2.0);
    return;
  }
  std::string path, error;
  if (!kv::WriteViewPicture(folder, picture, &path, &error)) {
    const std::string message = "Cannot save the view in " + folder + ": " + error;
    std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
    std::fflush(stderr);
    ShowNotice(Utf8ToUtf16(message), 5.0);
    return;
  }
  // The view and the frame's time, as kestrava-snapshot is told them.
  const std::string report =
      ViewPictureReport(path, HeadingFromPan(Media->GetPan()), Media->GetTilt(), Media->GetFov(),
                        picture.frameMs, Media->GetViewMode());
  std::fprintf(stderr, "Kestrava: %s\n", report.c_str());
  std::fflush(stderr);
  ShowNotice(u"Saved " + Utf8ToUtf16(std::filesystem::path(path).filename().string()), 2.0);
}

bool CMainWindow::InViewRect(int32_t x, int32_t y) const {
  return x >= ViewRect.left && x <= ViewRect.right && y >= ViewRect.top && y <= ViewRect.bottom;
}

void CMainWindow::OnLButtonDoubleClick(int32_t x, int32_t y, uint32_t) {
  if (IsFullScreen() || InViewRect(x, y)) SetFullScreen(!IsFullScreen());
}

void CMainWindow::OnDropFile(const char* path) {
  if (path != nullptr && OnDrop) OnDrop(path);
  Dirty = true;
}

void CMainWindow::SetFullScreen(bool on) {
  if (!Window || on == Window->IsFullScreen()) return;
  Window->SetFullScreen(on);
  Dirty = true;
}

bool CMainWindow::IsFullScreen() const { return Window && Window->IsFullScreen(); }

bool CMainWindow::MouseMove(int32_t x, int32_t y, uint32_t keys) {
  if (IsFullScreen()) {
    if (Media != nullptr) Media->MouseMove(x, y);
    return true;
  }
  const bool taken = CISSingleSkinnableViewWindow::MouseMove(x, y, keys);
  if (!taken && Media != nullptr) Media->MouseMove(x, y);
  return InViewRect(x, y) || taken;
}

bool CMainWindow::LButtonDown(int32_t x, int32_t y, uint32_t keys) {
  if (IsFullScreen()) {
    if (Media != nullptr) Media->MouseDown(x, y);
    return true;
  }
  if (CISSingleSkinnableViewWindow::LButtonDown(x, y, keys)) return true;
  if (InViewRect(x, y)) {
    if (Media != nullptr) Media->MouseDown(x, y);
    return true;
  }
  return false;
}

bool CMainWindow::LButtonUp(int32_t x, int32_t y, uint32_t keys) {
  if (IsFullScreen()) {
    // Every release ends every press: one the skin took before full screen
    // (a slider's thumb, a held zoom button, a scrollbar's arrow) is let go
    // of where no control lies, so that it neither acts nor stays held.
    CISSingleSkinnableViewWindow::LButtonUp(kNowhere, kNowhere, keys);
    if (Media != nullptr) {
      Media->MouseUp(x, y);
      Media->EndZoom();
    }
    return true;
  }
  const bool taken = CISSingleSkinnableViewWindow::LButtonUp(x, y, keys);
  if (Media != nullptr) {
    if (!taken) Media->MouseUp(x, y);
    // Zooming ends on every release, wherever it happens (a zoom button
    // pressed and let go elsewhere included).
    Media->EndZoom();
  }
  return InViewRect(x, y) || taken;
}

void CMainWindow::OnFreeKey(uint32_t virtualKey, bool down, bool repeat) {
  const auto held = std::find_if(HeldKeys.begin(), HeldKeys.end(),
                                 [virtualKey](const auto& h) { return h.first == virtualKey; });
  if (!down) {
    if (held == HeldKeys.end()) return;
    const PlayerCommand* command = held->second;
    HeldKeys.erase(held);
    if (command->onRelease != nullptr)
      command->onRelease(*this);
    else if (Media != nullptr)
      Media->EndZoom();
    Dirty = true;
    return;
  }
  if (repeat || held != HeldKeys.end()) return;
  const std::u16string_view word = PlayerKeyWord(virtualKey, Window ? Window->KeyModifiers() : 0u);
  const PlayerCommand* command = word.empty() ? nullptr : FindPlayerCommand(word);
  if (command == nullptr) return;
  Dirty = true;
  if (command->onPress != nullptr) {
    HeldKeys.emplace_back(virtualKey, command);
    command->onPress(*this);
  } else if (command->onRelease != nullptr) {
    command->onRelease(*this);
  }
}

void CMainWindow::MouseWheel(int32_t delta, int32_t, int32_t, uint32_t) {
  if (Media == nullptr) return;
  for (int32_t i = 0; i < kWheelZoomSteps; ++i) {
    if (delta > 0)
      Media->ZoomInStart();
    else
      Media->ZoomOutStart();
  }
  Media->EndZoom();
}

std::unique_ptr<CISSkinnableView> CMainWindow::CreateView(const char16_t*, const uint8_t*,
                                                          int32_t) {
  return std::make_unique<CMainView>();
}

}  // namespace kv
