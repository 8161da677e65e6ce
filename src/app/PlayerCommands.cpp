#include "app/PlayerCommands.h"

#include <algorithm>

#include "app/CMainWindow.h"
#include "media/CIVirtualTour.h"

namespace kv {

namespace {

// The tour the window shows, or null.
CIVirtualTour* Tour(CMainWindow& window) { return window.GetMedia(); }

template <void (CIVirtualTour::*Step)()>
void OnTour(CMainWindow& window) {
  if (CIVirtualTour* tour = Tour(window)) (tour->*Step)();
}

template <bool (CIVirtualTour::*Request)()>
void OnVideo(CMainWindow& window) {
  if (CIVirtualTour* tour = Tour(window)) (tour->*Request)();
}

using Target = PlayerCommand::Target;

const PlayerCommand kCommands[] = {
    {u"MAXIMIZE", Target::Window, nullptr, [](CMainWindow& w) { w.MaximizeWindow(); }},
    {u"MINIMIZE", Target::Window, nullptr, [](CMainWindow& w) { w.MinimizeWindow(); }},
    {u"RESTORE", Target::Window, nullptr, [](CMainWindow& w) { w.RestoreWindow(); }},
    {u"CLOSE", Target::Window, nullptr, [](CMainWindow& w) { w.Close(); }},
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
};

}  // namespace

std::span<const PlayerCommand> PlayerCommands() { return kCommands; }

const PlayerCommand* FindPlayerCommand(std::u16string_view word) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [word](const PlayerCommand& c) { return c.word == word; });
  return it != std::end(kCommands) ? it : nullptr;
}

}  // namespace kv
