// Pictures of the built-in skin, drawn by code: flat icons for the player's
// buttons and the frame picture the nine bands are cut from. Pixels are
// B, G, R, A bytes, rows top first (what legacy zlib image records store).
// No device is needed; the generator and the tests share these.
//
//   skinart::Picture play = skinart::DrawIcon(skinart::Glyph::Play, 32, skinart::kNormalLook);
//   skinart::Picture frame = skinart::DrawFrame(680, 520);
#pragma once

#include <cstdint>
#include <vector>

namespace kv::skinart {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;                // width x height x 4
  uint32_t At(int32_t x, int32_t y) const;  // 0xAARRGGBB
};

enum class Glyph {
  Play,
  Pause,
  Stop,
  Minimise,
  Maximise,
  Restore,
  Close,
  Resize,
  Navigator,
  Thumb,  // the slider's thumb: a plain disc
  ZoomIn,
  ZoomOut,  // a magnifying glass with a plus / a minus
  PanLeft,
  PanRight,
  TiltUp,
  TiltDown,     // arrows
  StopTurning,  // a dot in a ring: the view holds still
  PreviousScene,
  NextScene,  // a triangle against a bar: the previous, the next scene
};

// The colours of one state of a button: the tile and the glyph on it.
struct Look {
  uint32_t tile;  // 0xAARRGGBB
  uint32_t glyph;
};
inline constexpr Look kNormalLook{0xFF2E3A48, 0xFFE8EEF4};
inline constexpr Look kRolloverLook{0xFF3E5A78, 0xFFFFFFFF};
inline constexpr Look kPressedLook{0xFF1E88E5, 0xFFFFFFFF};
inline constexpr Look kDisabledLook{0xFF3A3F45, 0xFF7A828A};
inline constexpr Look kStateLooks[4] = {kNormalLook, kRolloverLook, kPressedLook, kDisabledLook};

// The frame's colours.
inline constexpr uint32_t kFrameColour = 0xFF1B232C;      // panel
inline constexpr uint32_t kFrameEdgeColour = 0xFF4A5866;  // one-pixel outer edge
inline constexpr uint32_t kTitleColour = 0xFF24303C;      // the title strip
// Not opaque black: current image records key opaque black to transparent.
inline constexpr uint32_t kViewAreaColour = 0xFF080A0C;

// A size x size icon: a tile with rounded corners in look.tile, the glyph
// centred on it in look.glyph, edges smoothed by 4 x 4 supersampling.
// The tile's pixels at the middle of its left edge (x = 2, y = size / 2)
// are plain tile colour for every glyph.
Picture DrawIcon(Glyph glyph, int32_t size, const Look& look);
// A w x h slider track: a rounded groove in `colour` on a transparent ground.
Picture DrawTrack(int32_t w, int32_t h, uint32_t colour);
// The frame picture: the panel with a one-pixel edge, a title strip over
// the top band (titleHeight) and the view area (viewRect: x, y, w, h) black.
Picture DrawFrame(int32_t w, int32_t h, int32_t titleHeight = 56,
                  const int32_t (&viewRect)[4] = {10, 56, 660, 344});

}  // namespace kv::skinart
