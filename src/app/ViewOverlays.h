// ViewOverlays: the text the player draws over the view on request: what it
// knows of the video playing (I) and the list of its keys (? or F1). The
// texts are made here from plain values, so that they can be checked
// without a window, and laid out by DrawViewOverlay.
//
//   std::u16string text = InformationText(info) + u"\n" + KeysText();
//   DrawViewOverlay(sprite, viewArea, text);  // inside the sprite batch's Begin/End
//   OverlayLayout at = LayOutViewOverlay(viewArea, text);  // where it goes, no device
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/ViewMode.h"
#include "platform/gfx/GfxTypes.h"

namespace kv {

class SpriteBatch;

// What the information overlay tells; zero or empty where it is not known.
struct VideoInformation {
  std::string file;  // the video's file name; empty: no video plays
  int32_t width = 0;
  int32_t height = 0;
  double frameRate = 0.0;
  std::string decoder;   // the decoder's name ("h264")
  bool onGpu = false;    // the frames are decoded on the graphics card
  int64_t shown = 0;     // frames presented since the video was opened
  int64_t dropped = 0;   // decoded, never shown (late)
  int64_t skipped = 0;   // not decoded (the decoder catching up)
  bool sound = false;    // the video's sound plays and sets the clock
  double offsetMs = 0;   // the frame shown last against the sound: + late, - early
  bool hasView = false;  // a view to tell of:
  double heading = 0;    // degrees to the right of straight ahead (ViewHeading.h)
  double tilt = 0;       // degrees up
  double fov = 0;        // degrees
  // The view mode, told when it is not the normal one.
  ViewMode mode = ViewMode::Normal;
};

// Lines ("\n" between them); a tab divides a line into its two columns.
std::u16string InformationText(const VideoInformation& info);
// Every key of the player (PlayerKeys.h), keys of one word on one line:
// "Left, A<tab>turn left (held)".
std::u16string KeysText();

// The type sizes (cell heights in pixels, the distance between lines) the
// overlay is laid out in, largest first: the default font's, then smaller
// ones for a view too small to hold every line.
inline constexpr int32_t kOverlayTypeHeights[] = {20, 17, 15, 13, 11};

// One piece of the overlay's text (a line, or one of its two columns): its
// top-left corner in window pixels and its measured width.
struct OverlayText {
  std::u16string_view text;
  int32_t x = 0, y = 0;
  int32_t width = 0;
};

// Where the overlay's text goes in a view.
struct OverlayLayout {
  int32_t typeHeight = 0;  // the type chosen (one of kOverlayTypeHeights)
  std::vector<OverlayText> texts;
  std::vector<Rect> backdrops;  // the dark box behind each block of lines
  bool fits = false;            // every line lies whole inside the view
};

// A text's width in pixels in the type of the given height.
using OverlayMeasure = std::function<int32_t(int32_t typeHeight, std::u16string_view text)>;

// Lays `text` out in the view, from its top-left corner: lines under each
// other in blocks side by side (as few blocks as the view's height allows,
// the lines shared evenly among them), the second columns of a block lined
// up. The largest type in which every line fits inside the view is taken;
// when none does, the smallest (and `fits` is false). Pure: `measure` is
// the only thing asked of fonts.
OverlayLayout LayOutViewOverlay(const Rect& view, std::u16string_view text,
                                const OverlayMeasure& measure);
// The same with the overlay's own fonts (the default font at 20, bold faces
// of the same family below it); an empty layout without a default font.
OverlayLayout LayOutViewOverlay(const Rect& view, std::u16string_view text);

// Draws `text` laid out by LayOutViewOverlay: each block on a dark
// translucent backdrop (so that the white text reads on a white picture
// too), the text white with a dark shadow. Nothing without a default font
// or an empty view. Flushes the batch (its backdrop texture is its own).
void DrawViewOverlay(SpriteBatch& sprite, const Rect& view, std::u16string_view text);

// Draws a dark translucent box over `rect` (inside Begin/End; flushes).
void DrawOverlayBackdrop(SpriteBatch& sprite, const Rect& rect);
// `rect` filled with one colour (ARGB), drawn at once.
void FillViewRect(SpriteBatch& sprite, const Rect& rect, uint32_t argb);
inline constexpr uint32_t kRecordingMarkColour = 0xFFE02020;

}  // namespace kv
