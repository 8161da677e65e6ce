// The demo's skin, drawn by code: a resizable frame with a title strip, the
// view area, the video buttons and the position slider at the bottom left,
// the scene buttons (previous, next) and the camera buttons (zoom, turn,
// tilt, stop turning) at the bottom right,
// the window buttons at the top right and the resize grip in the corner.
// Every button has a picture per state and a tooltip.
//
// WriteDemoSkin draws the pictures as PNG files into a folder and returns
// the manifest's "skin" object naming them (paths relative to the
// manifest's folder), in the package maker's manifest format.
//
//   std::string error;
//   nlohmann::ordered_json skin = WriteDemoSkin("build/demo", "skin", u8"Kestrava demo", &error);
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "authoring/skinart/SkinArt.h"

namespace kv::demo {

// The authored frame and its view area (x, y, width, height).
inline constexpr int32_t kSkinWidth = 800;
inline constexpr int32_t kSkinHeight = 520;
inline constexpr int32_t kSkinView[4] = {8, 44, 784, 404};
inline constexpr int32_t kSkinInitialSize[2] = {960, 640};
inline constexpr int32_t kSkinMinimumSize[2] = {
    780, 400};  // the slider must not reach the right-hand buttons

struct DemoButton {
  const char* name;
  const char* command;  // the command word
  const char* tooltip;
  skinart::Glyph glyph;
  const char* file;    // base of its pictures' file names
  int32_t x, y, size;  // in the authored frame
};

inline constexpr DemoButton kDemoButtons[] = {
    {"Play", "PLAY_PANORAMIC_VIDEO", "Play", skinart::Glyph::Play, "play", 16, 462, 32},
    {"Pause", "PAUSE_PANORAMIC_VIDEO", "Pause", skinart::Glyph::Pause, "pause", 52, 462, 32},
    {"Stop", "STOP_PANORAMIC_VIDEO", "Stop and go back to the start", skinart::Glyph::Stop, "stop",
     88, 462, 32},
    {"Previous scene", "PREVIOUS_SCENE", "The previous scene", skinart::Glyph::PreviousScene,
     "previous-scene", 454, 464, 28},
    {"Next scene", "NEXT_SCENE", "The next scene", skinart::Glyph::NextScene, "next-scene", 486,
     464, 28},
    {"Zoom out", "ZOOM_OUT", "Zoom out (hold)", skinart::Glyph::ZoomOut, "zoom-out", 530, 464, 28},
    {"Zoom in", "ZOOM_IN", "Zoom in (hold)", skinart::Glyph::ZoomIn, "zoom-in", 562, 464, 28},
    {"Turn left", "PAN_LEFT", "Turn left", skinart::Glyph::PanLeft, "pan-left", 602, 464, 28},
    {"Look up", "TILT_UP", "Look up", skinart::Glyph::TiltUp, "tilt-up", 634, 464, 28},
    {"Stop turning", "STOP", "Stop turning", skinart::Glyph::StopTurning, "stop-turning", 666, 464,
     28},
    {"Look down", "TILT_DOWN", "Look down", skinart::Glyph::TiltDown, "tilt-down", 698, 464, 28},
    {"Turn right", "PAN_RIGHT", "Turn right", skinart::Glyph::PanRight, "pan-right", 730, 464, 28},
    {"Minimize", "MINIMIZE", "Minimise", skinart::Glyph::Minimise, "minimise", 684, 8, 28},
    // Maximise and restore share a place: the window shows one of them.
    {"Maximize", "MAXIMIZE", "Maximise", skinart::Glyph::Maximise, "maximise", 720, 8, 28},
    {"Restore", "RESTORE", "Restore", skinart::Glyph::Restore, "restore", 720, 8, 28},
    {"Close", "CLOSE", "Close", skinart::Glyph::Close, "close", 760, 8, 28},
    {"Resize", "RESIZE", "Drag to resize", skinart::Glyph::Resize, "resize", 776, 496, 20},
};

// The position slider's track (x, y, width, height) and its thumb's side.
inline constexpr int32_t kSliderRect[4] = {140, 470, 290, 16};
inline constexpr int32_t kThumbSide = 16;
// The title line in the title strip, and after it the video's time
// (VIDEO_TIME: elapsed / total).
inline constexpr int32_t kTitleRect[4] = {16, 12, 500, 20};
inline constexpr int32_t kTimeRect[4] = {548, 12, 124, 20};
// Widths of the frame's corner bands (top left, top right, bottom left,
// bottom right): the video controls stay at the left, the scene, camera and
// window buttons at the right.
inline constexpr int32_t kSkinCorners[4] = {200, 160, 200, 352};

// Draws the skin's pictures into `folder`/`subfolder` (made when missing)
// and returns the manifest's "skin" object; null with *error when a picture
// cannot be written. `title` is the title line's text.
nlohmann::ordered_json WriteDemoSkin(const std::string& folder, const std::string& subfolder,
                                     const std::string& title, std::string* error);

// Writes a picture as a PNG file; false when it cannot be encoded or written.
bool WritePng(const skinart::Picture& picture, const std::string& path);

}  // namespace kv::demo
