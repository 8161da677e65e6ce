// ViewOverlays: the text the player draws over the view on request: what it
// knows of the video playing (I) and the list of its keys (? or F1). The
// texts are made here from plain values, so that they can be checked
// without a window, and laid out by DrawViewOverlay.
//
//   std::u16string text = InformationText(info) + u"\n" + KeysText();
//   DrawViewOverlay(sprite, viewArea, text);  // inside the sprite batch's Begin/End
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gfx/GfxTypes.h"

namespace kv {

class SpriteBatch;

// What the information overlay tells; zero or empty where it is not known.
struct VideoInformation {
  std::string file;  // the video's file name; empty: no video plays
  int32_t width = 0;
  int32_t height = 0;
  double frameRate = 0.0;
  std::string decoder;  // the decoder's name ("h264")
  bool onGpu = false;   // the frames are decoded on the graphics card
  int64_t shown = 0;    // frames presented since the video was opened
  int64_t dropped = 0;  // decoded, never shown (late)
  int64_t skipped = 0;  // not decoded (the decoder catching up)
  bool sound = false;   // the video's sound plays and sets the clock
  double offsetMs = 0;  // the frame shown last against the sound: + late, - early
};

// Lines ("\n" between them); a tab divides a line into its two columns.
std::u16string InformationText(const VideoInformation& info);
// Every key of the player (PlayerKeys.h), keys of one word on one line:
// "Left, A<tab>turn left (held)".
std::u16string KeysText();

// Draws `text` over the view's top-left corner, in the default font, white
// with a dark shadow: lines under each other, in as many blocks side by
// side as the view's height asks for, the second columns of a block lined
// up. Nothing without a default font or an empty view.
void DrawViewOverlay(SpriteBatch& sprite, const Rect& view, std::u16string_view text);

}  // namespace kv
