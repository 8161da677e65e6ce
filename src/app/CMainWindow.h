// CMainWindow: the application's only window. It holds the media it shows
// (the tour, not owned) and draws a frame under its frame lock whenever
// something changed (see OnIdle): one camera step, the skin's background,
// the panorama into the skin's view area, the skin's controls and overlay,
// present. At rest (paused, a still view, no input) it draws nothing and the
// loop sleeps. Pointer input
// goes to the skin first; a press no control takes goes to the tour inside
// the view area and moves the window elsewhere. The command words of the
// skin's buttons act through the player's command table (PlayerCommands.h:
// window words, camera words such as "ZOOM_IN" on press and "PAN_LEFT" on
// release, the video words); every release ends zooming, wherever it happens; one wheel notch is
// four zoom steps and an end of zoom. Graph notifications (0x8001) reach OnMediaEvent between
// frames.
//
// The skin's slider "VIDEO_POSITION" follows the video: once per frame its
// value is set from the position (minimum + position x range / duration;
// the minimum without a known duration), except while the user drags it;
// a value the user chooses (a track press, the end of a drag) seeks there.
//
//   CMainWindow window;
//   window.Create(-1, -1, 800, 600, "Kestrava");
//   window.SetSkin(skin, false);
//   window.SetMedia(tour);
//   window.Run();
//
// The frame itself is drawn by FrameDrawing.h; the window adds the lock, the
// present, and the counts of what it showed.
//
// Threads: main thread; WaitForFrame from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/CISSingleSkinnableViewWindow.h"
#include "app/FrameDrawing.h"
#include "app/PlayerActions.h"
#include "app/ScrubSeeks.h"
#include "media/ViewPath.h"
#include "platform/sys/RecursiveLock.h"

namespace kv {

class CISSlider;
class CISTextLine;
struct PlayerCommand;
class CIVirtualTour;
struct ViewPicture;
struct VideoInformation;

class CMainWindow : public CISSingleSkinnableViewWindow, public PlayerActions {
 public:
  static constexpr int32_t kWheelZoomSteps = 4;
  static constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);

  CMainWindow();
  ~CMainWindow() override;

  // Borrowed. Each new video frame of the tour wakes the window's loop.
  void SetMedia(CIVirtualTour* media);
  CIVirtualTour* GetMedia() const override { return Media; }
  Rect GetViewRect() const { return ViewRect; }

  // Returns once no frame is being drawn.
  void WaitForFrame();
  // A control carrying `word` was pressed: the word's press action.
  virtual void OnPressCommand(const char16_t* word);
  // `object`: a video media with graph events. Drains them (an end of stream
  // rewinds, and replays when looping); kInvalidArgument for null or a
  // media without events, else 0.
  virtual int32_t OnMediaEvent(uintptr_t param, void* object);

  // A control carrying `word` was released: the word's release action
  // (every word the player knows, window words included).
  void OnNamedCommand(const char16_t* word) override;
  void OnControlPressed(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                        int32_t keys) override;
  // The control's word with its number, if it takes one (see PlayerCommands.h).
  void OnControlReleased(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                         int32_t keys) override;
  // The position slider's chosen value seeks the tour's video.
  void OnRangeChanged(CISSkinnableView* view, CISComponent* source, int32_t a, int32_t b, int32_t c,
                      int32_t d) override;
  bool CanClose() override { return true; }
  // The window's own steps, as the command words ask for them.
  void MaximizeWindow() override { CISSingleSkinnableViewWindow::MaximizeWindow(); }
  void MinimizeWindow() override { CISSingleSkinnableViewWindow::MinimizeWindow(); }
  void RestoreWindow() override { CISSingleSkinnableViewWindow::RestoreWindow(); }
  void Close() override { CISSingleSkinnableViewWindow::Close(); }
  // Draws a frame only when something changed since the last one: an
  // event of this turn (input, size, exposure, a posted message), a video
  // frame that arrived, a camera that moves, a running animation, a message
  // set for the view. A bare wake-up of the loop draws nothing. A minimised
  // or hidden window draws nothing.
  void OnIdle() override;
  bool FrameDue() const;
  // Nothing due: the loop sleeps until news, or until a notice shown in the
  // view is due to go.
  int32_t IdleWaitMs() const override;
  // The next turn draws a frame whatever else happened.
  void RedrawNext() { Dirty = true; }
  bool Render() override;
  bool MouseMove(int32_t x, int32_t y, uint32_t keys) override;
  bool LButtonDown(int32_t x, int32_t y, uint32_t keys) override;
  bool LButtonUp(int32_t x, int32_t y, uint32_t keys) override;
  // A double click in the view area (anywhere in full screen) turns full
  // screen on or off.
  void OnLButtonDoubleClick(int32_t x, int32_t y, uint32_t keys) override;
  void MouseWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys) override;
  // The player's keys (PlayerKeys.h): a key's word acts when it goes down
  // (a held word from its press to its release; one whose release does
  // nothing, a zoom, ends zooming then, as a button's release does).
  // Repeats of a held key are ignored.
  void OnFreeKey(uint32_t virtualKey, bool down, bool repeat) override;
  void OnQueuedMessage(uint32_t message, uintptr_t param, void* object) override;
  // Always a CMainView, whatever the class name.
  std::unique_ptr<CISSkinnableView> CreateView(const char16_t* className, const uint8_t* buffer,
                                               int32_t offset) override;

  // Frames drawn so far (a counter for tests and measurements; any thread).
  uint64_t FrameCount() const { return Frames.load(std::memory_order_relaxed); }

  // Stage timing of Render's frames (off by default: it waits for the
  // device after each stage, which a frame otherwise never does).
  void SetStageTiming(bool on);
  FrameStageTimes GetStageTimes() const;

  // How the tour's video frames reached the screen, counted by Render: a
  // frame shown was drawn at least once; an unshown one was replaced by the
  // next before any draw; a late one was drawn more than `LateAfterMs`
  // after it arrived. Any thread.
  struct VideoShowStats {
    uint64_t shown = 0;
    uint64_t unshown = 0;
    uint64_t late = 0;
    double maxDelayMs = 0;  // arrival to present, the longest
  };
  VideoShowStats GetVideoShowStats() const;
  void SetLateAfterMs(double ms);

  // A file dropped on the window goes to the drop handler (the application
  // opens it in place of what plays); none: ignored.
  using DropHandler = std::function<void(const std::string& path)>;
  void SetDropHandler(DropHandler handler) { OnDrop = std::move(handler); }
  void OnDropFile(const char* path) override;
  // Full screen: the view fills the screen, the skin is hidden and every
  // pointer event goes to the panorama; the window comes back to its place
  // and size when it ends. Nothing without a window.
  void SetFullScreen(bool on) override;
  bool IsFullScreen() const override;
  // A short message shown in the view area (why no video plays); empty: none.
  void SetViewMessage(std::u16string message);
  // The view as the next frame draws it is saved as a PNG next to the
  // current scene's video (ViewPictures.h: the first free
  // kestrava-NNNN.png); its path, the view and the video time go to stderr
  // and the file's name to the view for a moment; a folder that cannot take
  // it is said in both places.
  void SaveViewPicture() override;
  // The overlays over the view, each on and off: what is known of the video
  // playing (kept current: it is made anew for every frame drawn), and the
  // player's keys.
  void ToggleInformation() override;
  void ToggleKeyList() override;
  // R: while recording, every video frame drawn adds a sample of the view
  // (heading, tilt, fov at the frame's time); stopping thins them to a view
  // path (ViewPath.h) written beside the video as NAME.path.json (the next
  // free NAME-2.path.json, ... when taken; never over a file), said in the
  // view and on stderr. A red mark shows in the view while recording.
  void ToggleViewRecording() override;
  bool IsRecordingView() const { return RecordingView; }
  bool ShowsInformation() const { return InformationShown; }
  bool ShowsKeyList() const { return KeyListShown; }
  // What the information overlay tells of the current scene's video now.
  VideoInformation GetVideoInformation() const;
  // A notice shown in the view area for `seconds` (the volume, a scene's
  // name), under a view message if there is one; a new notice replaces the
  // old.
  void ShowNotice(std::u16string notice, double seconds) override;
  // The notice shown now (empty once it is due to go).
  std::u16string_view GetNotice() const;
  const std::u16string& GetViewMessage() const { return ViewMessage; }

 private:
  bool InViewRect(int32_t x, int32_t y) const;
  // The position slider, looked up when the skin changes.
  CISSlider* PositionSlider();
  // While the position slider is dragged: the seek the scrub says is due.
  void SendScrubSeek();
  // Writes what SaveViewPicture asked for (see there).
  void WriteViewPicture(const ViewPicture& picture);
  // The time of the current scene's video frame shown last (its position
  // before one is shown), in milliseconds.
  int64_t CurrentFrameMs() const;
  // The current scene's video (absolute), its folder, or empty; its name
  // without the extension ("view" without a video).
  std::string VideoPath() const;
  std::string VideoFolder() const;
  std::string VideoStem() const;

  CIVirtualTour* Media = nullptr;  // not owned
  Rect ViewRect;                   // left, top, right, bottom; all 0 without a view area
  RecursiveLock FrameLock;
  CISSkin* SliderSkin = nullptr;    // the skin the slider was looked up in
  CISSlider* Slider = nullptr;      // one of its children, or null
  CISTextLine* TimeLine = nullptr;  // likewise
  std::atomic<uint64_t> Frames{0};
  // Counts for GetVideoShowStats and GetStageTimes (written by Render).
  mutable std::mutex StatsMutex;
  VideoShowStats ShowStats;
  double LateAfterMs = 1000.0 / 30;
  uint64_t LastDelivered = 0;  // the viewer's frame count at the last draw
  bool TimeStages = false;
  FrameStageTimes StageTimes;
  // The tour's video delivered a frame (or let go of one) since the last
  // draw: set by the delivery thread, which then wakes the loop.
  static void WakeForFrame();
  inline static std::atomic<bool> FrameNews{false};
  bool Dirty = true;          // a frame is due whatever else happened
  bool PictureAsked = false;  // the next frame's view is saved
  bool InformationShown = false;
  bool KeyListShown = false;
  bool RecordingView = false;
  std::vector<ViewSample> ViewSamples;  // while recording
  // Keys held down with the word they started (released in OnFreeKey).
  std::vector<std::pair<uint32_t, const PlayerCommand*>> HeldKeys;
  std::u16string ViewMessage;
  std::u16string Notice;
  ScrubSeeks Scrub;  // the position slider dragged
  static constexpr int32_t kScrubLookMs = 20;
  DropHandler OnDrop;
  std::chrono::steady_clock::time_point NoticeUntil;
};

}  // namespace kv
