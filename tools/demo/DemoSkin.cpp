#include "tools/demo/DemoSkin.h"

#include <cstring>
#include <filesystem>

#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/Texture.h"

namespace kv::demo {

namespace {

using nlohmann::ordered_json;

// File name endings of the four state pictures: normal, rollover, pressed, disabled.
constexpr const char* kStateEndings[4] = {"", "-over", "-down", "-off"};
constexpr const char* kStateKeys[4] = {"normal", "rollover", "pressed", "disabled"};
constexpr uint32_t kTrackColours[4] = {0xFF5A6B7C, 0xFF7A8FA4, 0xFF1E88E5, 0xFF3A3F45};

ordered_json Pair(int32_t a, int32_t b) { return ordered_json::array({a, b}); }

// Writes the four state pictures that `draw(state)` gives and returns the
// manifest's "images" object naming them.
template <typename Draw>
ordered_json WriteStates(const std::string& folder, const std::string& subfolder,
                         const std::string& base, const Draw& draw, std::string* error) {
  ordered_json images = ordered_json::object();
  for (int32_t state = 0; state < 4; ++state) {
    const std::string name = subfolder + "/" + base + kStateEndings[state] + ".png";
    if (!WritePng(draw(state), (std::filesystem::path(folder) / name).string())) {
      if (error) *error = "cannot write the picture " + name;
      return nullptr;
    }
    images[kStateKeys[state]] = name;
  }
  return images;
}

}  // namespace

bool WritePng(const skinart::Picture& picture, const std::string& path) {
  auto texture = Texture::Create(picture.width, picture.height);
  if (!texture) return false;
  LockedRect locked;
  if (!texture->Lock(locked)) return false;
  const size_t row = static_cast<size_t>(picture.width) * 4u;
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                picture.bgra.data() + static_cast<size_t>(y) * row, row);
  texture->Unlock();
  return ImageFile::SaveToFile(*texture, path, ImageFileFormat::Png);
}

nlohmann::ordered_json WriteDemoSkin(const std::string& folder, const std::string& subfolder,
                                     const std::string& title, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder) / subfolder, ec);

  ordered_json skin;
  skin["size"] = Pair(kSkinWidth, kSkinHeight);

  const std::string frameName = subfolder + "/frame.png";
  if (!WritePng(skinart::DrawFrame(kSkinWidth, kSkinHeight, kSkinView[1], kSkinView),
                (std::filesystem::path(folder) / frameName).string())) {
    if (error) *error = "cannot write the picture " + frameName;
    return nullptr;
  }
  skin["background"] = {{"kind", "resizable"},
                        {"image", frameName},
                        {"bands",
                         {{"topLeft", kSkinCorners[0]},
                          {"topRight", kSkinCorners[1]},
                          {"bottomLeft", kSkinCorners[2]},
                          {"bottomRight", kSkinCorners[3]},
                          {"edges", "stretch"}}}};
  skin["view"] = ordered_json::array({kSkinView[0], kSkinView[1], kSkinView[2], kSkinView[3]});
  skin["initialSize"] = Pair(kSkinInitialSize[0], kSkinInitialSize[1]);
  skin["minimumSize"] = Pair(kSkinMinimumSize[0], kSkinMinimumSize[1]);
  skin["maximumSize"] = "screen";

  ordered_json buttons = ordered_json::array();
  for (const DemoButton& b : kDemoButtons) {
    ordered_json images = WriteStates(
        folder, subfolder, b.file,
        [&](int32_t state) {
          return skinart::DrawIcon(b.glyph, b.size, skinart::kStateLooks[state]);
        },
        error);
    if (images.is_null()) return nullptr;
    buttons.push_back({{"name", b.name},
                       {"at", Pair(b.x, b.y)},
                       {"size", Pair(b.size, b.size)},
                       {"images", std::move(images)},
                       {"command", b.command},
                       {"tooltip", b.tooltip}});
  }
  skin["buttons"] = std::move(buttons);

  ordered_json track = WriteStates(
      folder, subfolder, "track",
      [](int32_t state) {
        return skinart::DrawTrack(kSliderRect[2], kSliderRect[3], kTrackColours[state]);
      },
      error);
  ordered_json thumb = WriteStates(
      folder, subfolder, "thumb",
      [](int32_t state) {
        return skinart::DrawIcon(skinart::Glyph::Thumb, kThumbSide, skinart::kStateLooks[state]);
      },
      error);
  if (track.is_null() || thumb.is_null()) return nullptr;
  skin["slider"] = {
      {"at", Pair(kSliderRect[0], kSliderRect[1])},
      {"size", Pair(kSliderRect[2], kSliderRect[3])},
      {"images", std::move(track)},
      {"thumb", {{"size", Pair(kThumbSide, kThumbSide)}, {"images", std::move(thumb)}}},
      {"range", Pair(0, 1000)}};

  skin["texts"] = ordered_json::array({{{"name", "Title"},
                                        {"text", title},
                                        {"at", Pair(kTitleRect[0], kTitleRect[1])},
                                        {"size", Pair(kTitleRect[2], kTitleRect[3])}},
                                       // The player keeps it current: elapsed / total.
                                       {{"name", "VIDEO_TIME"},
                                        {"text", "0:00 / 0:00"},
                                        {"at", Pair(kTimeRect[0], kTimeRect[1])},
                                        {"size", Pair(kTimeRect[2], kTimeRect[3])}}});
  return skin;
}

}  // namespace kv::demo
