// CMainView: the application's view. The package's skin is read into one
// (the application's skin factory makes it), so the skin's buttons can also
// carry the three video commands "PLAY_PANORAMIC_VIDEO",
// "PAUSE_PANORAMIC_VIDEO" and "STOP_PANORAMIC_VIDEO" (exact words). A
// release over a control goes to the host window, which acts on every
// command word through the player's one command table (PlayerCommands.h):
// the video words reach the tour the window shows. The view's own video
// requests (PlayVideo, ...) give their word to the host in the same way.
//
// Main thread only.
#pragma once

#include <memory>

#include "skin/CISSkinnableView.h"

namespace kv {

class CMainView : public CISSkinnableView {
 public:
  static constexpr const char16_t* kPlayCommand = u"PLAY_PANORAMIC_VIDEO";
  static constexpr const char16_t* kPauseCommand = u"PAUSE_PANORAMIC_VIDEO";
  static constexpr const char16_t* kStopCommand = u"STOP_PANORAMIC_VIDEO";

  CMainView();
  ~CMainView() override;

  // The view area stays empty here: the main window draws the panorama there.
  void DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea, const Rect& rect) override;

  virtual bool PlayVideo();  // false without a host window that takes words
  virtual bool PauseVideo();
  virtual bool StopVideo();
  // The three words above; any other word: nothing.
  virtual void OnVideoCommand(const char16_t* word);

  std::unique_ptr<CISComponent> CreateInstance() const override;
};

}  // namespace kv
