// CMainView: the application's view. The package's skin is read into one
// (the application's skin factory makes it), so the skin's buttons can also
// carry the three video commands "PLAY_PANORAMIC_VIDEO",
// "PAUSE_PANORAMIC_VIDEO" and "STOP_PANORAMIC_VIDEO" (exact words). A
// release over a control first runs the view's own release handling (the
// host window acts on window and camera words and ends zooming), then the
// control's command word goes to OnVideoCommand, which sends the request to
// the application (VideoRequests).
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
  void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;

  virtual bool PlayVideo();   // false without an application to ask
  virtual bool PauseVideo();
  virtual bool StopVideo();
  // The three words above; any other word: nothing.
  virtual void OnVideoCommand(const char16_t* word);

  std::unique_ptr<CISComponent> CreateInstance() const override;
};

}  // namespace kv
