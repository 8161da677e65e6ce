// PlayerPackage: the package and clip the player's end-to-end tests run on,
// written into a folder as "imedia.zip" and "clip.mp4".
//
// The skin: the resizable frame with its nine standard bands, opened at its
// authored 680 x 520 (minimum 400 x 300, maximum 800 x 600) in kFrameColour, with the view
// area, the buttons PLAY, PAUSE and STOP (the video words), CLOSE,
// MAXIMIZE / RESTORE, MINIMIZE, ZOOM_IN, a resize grip and the position slider, at the places below
// (client coordinates). The tour: one scene showing the clip on the whole sphere. The clip: 12 s at
// 10 frames a second with sound; second s is painted ColourOfSecond(s), crossed by dark meridians
// every 45 degrees.
#pragma once

#include <cstdint>
#include <string>

#include "components/CISComponent.h"
#include "platform/gfx/GfxTypes.h"

namespace kv::test {

struct PlayerPackage {
  static constexpr int kInitialWidth = 680, kInitialHeight = 520;
  static constexpr int kMinWidth = 400, kMinHeight = 300;
  static constexpr int kMaxWidth = 800, kMaxHeight = 600;  // enabled
  static constexpr Rect kViewArea{10, 56, 670, 400};       // the standard view-area band
  static constexpr ComponentRect kPlayButton{20, 440, 30, 30};
  static constexpr ComponentRect kPauseButton{60, 440, 30, 30};
  static constexpr ComponentRect kStopButton{100, 440, 30, 30};
  static constexpr ComponentRect kCloseButton{600, 440, 30, 30};
  // MAXIMIZE and RESTORE share a place (one is hidden); ZOOM_IN zooms while held.
  static constexpr ComponentRect kMaximizeButton{540, 440, 30, 30};
  static constexpr ComponentRect kZoomInButton{140, 440, 30, 30};
  static constexpr ComponentRect kMinimizeButton{500, 440, 30, 30};
  static constexpr uint32_t kMaximizeColour = 0x705030;
  static constexpr uint32_t kRestoreColour = 0x60A020;
  static constexpr uint32_t kZoomInColour = 0x503070;
  static constexpr uint32_t kZoomInPressedColour = 0xD0D0D0;
  static constexpr ComponentRect kResizeGrip{650, 490, 24, 24};
  static constexpr ComponentRect kPositionSlider{220, 450, 200, 10};
  static constexpr ComponentRect kEmptySpot{340, 28, 1, 1};
  static constexpr uint32_t kFrameColour = 0x336699;
  static constexpr uint32_t kGripColour = 0xFFCC00;
  static constexpr int kClipSeconds = 12;
  static constexpr int kClipFps = 10;

  enum class Damage {
    None,
    Missing,       // no imedia.zip at all
    Corrupt,       // the package's bytes cut short and scrambled
    NoSkin,        // a root record without a skin
    UnusableSkin,  // a fixed skin of no size: loads, but no window can take it
    NoClip,        // a good package whose video file is not there
  };
  struct Options {
    Damage damage = Damage::None;
  };

  static uint32_t ColourOfSecond(int second);
  // Writes the clip and the package into `folder`; false with *error.
  static bool Write(const std::string& folder, const Options& options, std::string* error);
};

}  // namespace kv::test
