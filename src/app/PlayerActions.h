// PlayerActions: what the player's command words (PlayerCommands.h) ask of
// the window that shows the tour. The main window implements it; the
// command table knows nothing else of the window, so commands are tested
// against a recording stand-in.
// Main thread only.
#pragma once

#include <string>

namespace kv {

class CIVirtualTour;

class PlayerActions {
 public:
  virtual ~PlayerActions() = default;

  // The tour shown (borrowed), or null.
  virtual CIVirtualTour* GetMedia() const = 0;
  virtual void MaximizeWindow() = 0;
  virtual void MinimizeWindow() = 0;
  virtual void RestoreWindow() = 0;
  virtual void Close() = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  // The view as the next frame draws it, saved beside the video.
  virtual void SaveViewPicture() = 0;
  virtual void ToggleInformation() = 0;
  virtual void ToggleKeyList() = 0;
  // Starts recording where the view looks, every video frame; again: stops
  // and saves the view path beside the video.
  virtual void ToggleViewRecording() = 0;
  // A notice over the view for `seconds`.
  virtual void ShowNotice(std::u16string notice, double seconds) = 0;
};

}  // namespace kv
