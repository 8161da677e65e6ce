#include "app/PlayerCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/PlayerActions.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "video/CIWindowsMedia.h"

namespace kv {

namespace {

constexpr double kNoticeSeconds = 1.5;
constexpr double kSceneNameSeconds = 2.0;

// The tour the window shows, or null.
CIVirtualTour* Tour(PlayerActions& window) { return window.GetMedia(); }

template <void (CIVirtualTour::*Step)()>
void OnTour(PlayerActions& window) {
  if (CIVirtualTour* tour = Tour(window)) (tour->*Step)();
}

template <bool (CIVirtualTour::*Request)()>
void OnVideo(PlayerActions& window) {
  if (CIVirtualTour* tour = Tour(window)) (tour->*Request)();
}

// The current scene's video, or null.
CIWindowsMedia* CurrentVideo(CIVirtualTour* tour) {
  CIScene* scene = tour != nullptr ? tour->GetCurrentScene() : nullptr;
  return scene != nullptr ? scene->GetVideoMedia() : nullptr;
}

bool IsPlaying(CIVirtualTour& tour) {
  CIWindowsMedia* media = CurrentVideo(&tour);
  return media != nullptr && media->GetPlayState() == CIMediaElement::kPlayStatePlaying;
}

void PlayOrPause(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  if (IsPlaying(*tour))
    tour->Pause();
  else
    tour->Play();
}

// The current scene's view as it starts, in the mode shown: its initial pan
// and tilt, and its field of view (the mode's own outside the normal mode),
// within the viewer's limits.
void InitialView(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  CIScene* scene = tour != nullptr ? tour->GetCurrentScene() : nullptr;
  if (scene == nullptr) return;
  tour->StopMotion();
  tour->SetInitialView(scene->GetInitialPan(), scene->GetInitialTilt(), scene->GetInitialFov());
  tour->ClampView();
}

// The next view mode (normal, little planet, fisheye, round again), its
// name shown for a moment.
void NextMode(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  tour->SetViewMode(NextViewMode(tour->GetViewMode()));
  tour->ClampView();
  const std::string name = ViewModeName(tour->GetViewMode());
  window.ShowNotice(std::u16string(name.begin(), name.end()), kNoticeSeconds);
}

// The scene at `index` becomes current at its initial view, playing if the
// current one played, else paused, and its name is shown for a moment.
// Nothing for the current scene or an index outside the list; a scene that
// cannot open leaves the current one.
void ShowScene(PlayerActions& window, int32_t index) {
  CIVirtualTour* tour = Tour(window);
  CIScene* next = tour != nullptr ? tour->GetSceneAt(index) : nullptr;
  if (next == nullptr || next == tour->GetCurrentScene()) return;
  const bool playing = IsPlaying(*tour);
  if (!tour->SetCurrentScene(next)) return;
  InitialView(window);
  if (const char16_t* name = next->GetName(); name != nullptr && *name != u'\0')
    window.ShowNotice(name, kSceneNameSeconds);
  if (playing)
    tour->Play();
  else
    tour->Pause();
}

// The scene `Step` places after the current one, wrapping round the list.
template <int Step>
void SwitchScene(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  const int32_t count = tour->GetSceneCount();
  if (count == 0) return;
  int32_t index = 0;
  while (index < count && tour->GetSceneAt(index) != tour->GetCurrentScene()) ++index;
  if (index == count) index = 0;
  ShowScene(window, ((index + Step) % count + count) % count);
}

// The video `Seconds` on from where it is (back when negative), held within
// the video; the new time shown for a moment.
template <int Seconds>
void SeekBy(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  const int64_t duration = tour->GetDuration();
  if (duration <= 0) return;
  const int64_t target =
      std::clamp<int64_t>(int64_t{tour->GetPosition()} + int64_t{Seconds} * 1000, 0, duration);
  tour->SeekTo(static_cast<int32_t>(target));
  const int64_t s = target / 1000;
  const std::string text =
      std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
  window.ShowNotice(std::u16string(text.begin(), text.end()), kNoticeSeconds);
}

// Paused (or stopped), `Frames` frames on from the one shown (back when
// negative); nothing while the video plays or at either end of it.
template <int Frames>
void StepFrames(PlayerActions& window) {
  CIWindowsMedia* media = CurrentVideo(Tour(window));
  if (media == nullptr || media->GetPlayState() == CIMediaElement::kPlayStatePlaying) return;
  media->StepFrames(Frames);
}

// Looping on and off for the current scene's video.
void ToggleLoop(PlayerActions& window) {
  CIWindowsMedia* media = CurrentVideo(Tour(window));
  if (media == nullptr) return;
  media->SetLoop(!media->GetLoop());
  window.ShowNotice(media->GetLoop() ? u"Loop on" : u"Loop off", kNoticeSeconds);
}

// The sound's state in the view for a moment.
void ShowSound(PlayerActions& window, CIVirtualTour& tour) {
  const int percent = static_cast<int>(std::lround(tour.GetVolume() * 100.0f));
  std::string text = tour.IsMuted() ? "Muted" : "Volume " + std::to_string(percent) + "%";
  window.ShowNotice(std::u16string(text.begin(), text.end()), kNoticeSeconds);
}

void ToggleMute(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  tour->SetMuted(!tour->IsMuted());
  ShowSound(window, *tour);
}

// One tenth of the full volume up or down (unmuting).
template <int Tenths>
void StepVolume(PlayerActions& window) {
  CIVirtualTour* tour = Tour(window);
  if (tour == nullptr) return;
  const float tenths = std::round(tour->GetVolume() * 10.0f) + static_cast<float>(Tenths);
  tour->SetMuted(false);
  tour->SetVolume(tenths / 10.0f);
  ShowSound(window, *tour);
}

using Target = PlayerCommand::Target;

const PlayerCommand kCommands[] = {
    {u"MAXIMIZE", Target::Window, nullptr, [](PlayerActions& w) { w.MaximizeWindow(); }},
    {u"MINIMIZE", Target::Window, nullptr, [](PlayerActions& w) { w.MinimizeWindow(); }},
    {u"RESTORE", Target::Window, nullptr, [](PlayerActions& w) { w.RestoreWindow(); }},
    {u"CLOSE", Target::Window, nullptr, [](PlayerActions& w) { w.Close(); }},
    {u"FULL_SCREEN", Target::Window, nullptr,
     [](PlayerActions& w) { w.SetFullScreen(!w.IsFullScreen()); }},
    {u"LEAVE_FULL_SCREEN", Target::Window, nullptr,
     [](PlayerActions& w) { w.SetFullScreen(false); }},
    {u"SNAPSHOT", Target::Window, nullptr, [](PlayerActions& w) { w.SaveViewPicture(); }},
    {u"INFORMATION", Target::Window, nullptr, [](PlayerActions& w) { w.ToggleInformation(); }},
    {u"KEYS", Target::Window, nullptr, [](PlayerActions& w) { w.ToggleKeyList(); }},
    {u"RECORD_VIEW", Target::Window, nullptr, [](PlayerActions& w) { w.ToggleViewRecording(); }},
    // The program's own skin's navigation button: how to look around and
    // move through the video, the keys' list.
    {u"NAVIGATOR", Target::Window, nullptr, [](PlayerActions& w) { w.ToggleKeyList(); }},
    // Zooming runs while the button is held: every release ends it (the
    // window ends it on any release, wherever the pointer is).
    {u"ZOOM_IN", Target::Camera, &OnTour<&CIVirtualTour::ZoomInStart>, nullptr},
    {u"ZOOM_OUT", Target::Camera, &OnTour<&CIVirtualTour::ZoomOutStart>, nullptr},
    // A turn goes on after the release until "STOP".
    {u"PAN_LEFT", Target::Camera, nullptr, &OnTour<&CIVirtualTour::PanLeft>},
    {u"PAN_RIGHT", Target::Camera, nullptr, &OnTour<&CIVirtualTour::PanRight>},
    {u"TILT_UP", Target::Camera, nullptr, &OnTour<&CIVirtualTour::TiltUp>},
    {u"TILT_DOWN", Target::Camera, nullptr, &OnTour<&CIVirtualTour::TiltDown>},
    {u"STOP", Target::Camera, nullptr, &OnTour<&CIVirtualTour::StopMotion>},
    {u"PLAY_PANORAMIC_VIDEO", Target::Video, nullptr, &OnVideo<&CIVirtualTour::Play>},
    {u"PAUSE_PANORAMIC_VIDEO", Target::Video, nullptr, &OnVideo<&CIVirtualTour::Pause>},
    {u"STOP_PANORAMIC_VIDEO", Target::Video, nullptr, &OnVideo<&CIVirtualTour::Stop>},
    {u"PLAY_PAUSE_PANORAMIC_VIDEO", Target::Video, nullptr, &PlayOrPause},
    {u"SEEK_BACK", Target::Video, nullptr, &SeekBy<-5>},
    {u"SEEK_FORWARD", Target::Video, nullptr, &SeekBy<5>},
    {u"SEEK_BACK_LONG", Target::Video, nullptr, &SeekBy<-60>},
    {u"SEEK_FORWARD_LONG", Target::Video, nullptr, &SeekBy<60>},
    {u"FRAME_FORWARD", Target::Video, nullptr, &StepFrames<1>},
    {u"FRAME_BACK", Target::Video, nullptr, &StepFrames<-1>},
    {u"LOOP", Target::Video, nullptr, &ToggleLoop},
    // Turning while held: from the press to the release.
    {u"TURN_LEFT", Target::Camera, &OnTour<&CIVirtualTour::PanLeft>,
     &OnTour<&CIVirtualTour::StopMotion>},
    {u"TURN_RIGHT", Target::Camera, &OnTour<&CIVirtualTour::PanRight>,
     &OnTour<&CIVirtualTour::StopMotion>},
    {u"TURN_UP", Target::Camera, &OnTour<&CIVirtualTour::TiltUp>,
     &OnTour<&CIVirtualTour::StopMotion>},
    {u"TURN_DOWN", Target::Camera, &OnTour<&CIVirtualTour::TiltDown>,
     &OnTour<&CIVirtualTour::StopMotion>},
    {u"INITIAL_VIEW", Target::Camera, nullptr, &InitialView},
    {u"VIEW_MODE", Target::Camera, nullptr, &NextMode},
    {u"MUTE", Target::Video, nullptr, &ToggleMute},
    {u"VOLUME_UP", Target::Video, nullptr, &StepVolume<1>},
    {u"VOLUME_DOWN", Target::Video, nullptr, &StepVolume<-1>},
    {u"NEXT_SCENE", Target::Scene, nullptr, &SwitchScene<1>},
    {u"PREVIOUS_SCENE", Target::Scene, nullptr, &SwitchScene<-1>},
    {u"SCENE", Target::Scene, nullptr, nullptr, &ShowScene},
};

}  // namespace

std::span<const PlayerCommand> PlayerCommands() { return kCommands; }

const PlayerCommand* FindPlayerCommand(std::u16string_view word) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [word](const PlayerCommand& c) { return c.word == word; });
  return it != std::end(kCommands) ? it : nullptr;
}

}  // namespace kv
