// Frame drawing: one frame of the player's picture, as the main window draws
// it and as the snapshot tool draws it without a window. It needs a device
// and a sprite batch, nothing of a window: a headless device draws the same.
//
//   FrameDesc frame;
//   frame.device = &device;  frame.sprite = &sprite;
//   frame.skin = skin;       frame.media = &tour;
//   frame.width = 800;       frame.height = 600;
//   Rect view;
//   if (DrawFrame(frame, &view)) device.Present();
//
// The skin's slider "VIDEO_POSITION" and text line "VIDEO_TIME" follow the
// video once per frame (FollowPosition, FollowTime).
//
// Threads: the thread that owns the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gfx/GfxTypes.h"

namespace kv {

class CISSkin;
class CISSlider;
class CISTextLine;
class CISVisibleRectangle;
class CIVirtualTour;
class GraphicsDevice;
class SpriteBatch;
struct ViewPicture;

// The skin's slider with this name follows the video and seeks it.
inline constexpr const char16_t* kPositionSlider = u"VIDEO_POSITION";
// A text line of the skin with this name shows where the video is.
inline constexpr const char16_t* kTimeTextLine = u"VIDEO_TIME";

// Where the stages of a frame went, summed over the frames drawn while
// stage timing is on (milliseconds of wall time on the drawing thread,
// the device finished after each stage so that a stage's drawing counts
// in it and not in a later one). Uploads of new video frames happen in
// the view stage; GraphicsDevice::GetUploadStats gives them apart.
struct FrameStageTimes {
  uint64_t frames = 0;
  double update = 0;      // camera step, animation, position slider
  double background = 0;  // clear and the skin's background pass
  double view = 0;        // the panorama (with its upload)
  double controls = 0;    // controls, overlay, view message
  double present = 0;     // swap (and the display's pacing)
};

// One frame: one camera step of `media`, the skin's animation, `slider`
// (may be null) following the video, the skin's background pass (without a
// skin the placeholder, when given, over everything), the panorama into the
// skin's view area, the controls and overlay passes, `viewMessage` (may be
// empty) over the view area, centred, in the default font. Nothing is
// presented.
struct FrameDesc {
  GraphicsDevice* device = nullptr;  // a width x height back buffer
  SpriteBatch* sprite = nullptr;
  CISSkin* skin = nullptr;
  CIVirtualTour* media = nullptr;
  CISSlider* slider = nullptr;
  CISTextLine* timeLine = nullptr;  // shows "elapsed / total" (FollowTime)
  CISVisibleRectangle* placeholder = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  std::u16string_view viewMessage;
  FrameStageTimes* stages = nullptr;  // non-null: each stage timed into it
  bool viewFillsWindow = false;       // full screen: the panorama everywhere, no skin
  // Drawn over the view's top-left corner, clipped to the view
  // (ViewOverlays.h: the information and the keys), under the message.
  std::u16string_view viewOverlay;
  // Non-null: the view area's pixels read back as the panorama left them
  // (before the controls and the message), opaque; empty without a view.
  ViewPicture* viewPicture = nullptr;
  bool recording = false;  // a small red mark in the view's top-right corner
};

// False when the scene cannot begin (or the device, sprite batch or media
// is missing); else *viewRect (may be null) is the view area's rectangle,
// all 0 without one.
bool DrawFrame(const FrameDesc& desc, Rect* viewRect);

// The slider's value from the video's position: minimum + position x range
// / duration (the minimum without a known duration); a null slider, or one
// the user drags, is left alone.
void FollowPosition(CISSlider* slider, CIVirtualTour& media);
// The text line's text from the video's position and length,
// "elapsed / total" ("1:23 / 4:56"; hours when there are any: "1:02:03");
// set only when it changed. Without a known length: the elapsed time.
void FollowTime(CISTextLine* line, CIVirtualTour& media);
// "m:ss", or "h:mm:ss" from an hour on; negative times count as 0.
std::u16string FormatVideoTime(int64_t milliseconds);
// The skin's first text line named kTimeTextLine, or null.
CISTextLine* FindTimeLine(CISSkin* skin);

}  // namespace kv
