// OwnSkin: what the program adds to its own skin (resource "SKIN" 135) when
// it shows a video opened on its own: a line with the video's file name in
// the title strip and the time line (kTimeTextLine, "elapsed /
// total", which the main window keeps current) beside the position slider.
// The skin's stored records hold pictures, buttons and the slider only; the
// lines are made here, in its 680 x 520 design frame, and follow the frame's
// bands when the window is resized.
//
//   window->LoadSkinFromResource(CMainWindow::kBuiltInSkinId, CMainWindow::kSkinResourceType);
//   AddOwnSkinLines(*window->GetSkin());
//   ShowVideoName(window->GetSkin(), "harbour.mp4");
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

class CISSkin;

// The text line that shows the name of the video playing.
inline constexpr const char16_t* kVideoNameTextLine = u"VIDEO_NAME";
// Where the lines go in the own skin's design frame: x, y, width, height.
inline constexpr int32_t kVideoNameRect[4] = {16, 18, 380, 20};
inline constexpr int32_t kVideoTimeRect[4] = {504, 410, 140, 20};

// Adds the name and the time line to the skin (once: a skin that has them
// keeps them) and lays them out at the skin's size. False without a
// background.
bool AddOwnSkinLines(CISSkin& skin);
// Shows `name` (UTF-8) in the skin's name line, shortened in its middle
// ("start…end.mp4") when it is wider than the line in the line's font (or
// the default font); nothing in a skin without a name line.
void ShowVideoName(CISSkin* skin, std::string_view name);

}  // namespace kv
