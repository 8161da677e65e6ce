/*
 * Makes, in one folder, the clip and the package that a player under test opens. Write encodes the
 * clip with PaintFrame as its painter, then has Skin assemble the background, buttons and slider
 * on a headless device, and Package joins that skin to a tour of one scene and saves the whole as
 * bytes. The requested damage is applied at different stages: by leaving a step out, by building
 * the skin differently, or by spoiling the finished bytes. The helpers report failure as a null
 * pointer or an empty vector, which Write turns into false and a message.
 */
#include "app/e2e/PlayerPackage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/CISkinnableMedia.h"
#include "authoring/clip/TestClipWriter.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISFixedSizeBackground.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISSlider.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CIDataSource.h"
#include "model/CISMemoryFile.h"
#include "platform/gfx/GraphicsDevice.h"
#include "skin/CISSkin.h"
#include "support/LegacyComponentRecords.h"

namespace kv::test {

namespace {

// The width is a multiple of 8, so the meridians drawn at every eighth of it fall on whole pixels,
// 32 apart.
constexpr int kClipWidth = 256, kClipHeight = 128;
constexpr int kMeridianWidth = 4;
// Colours are 0xRRGGBB without alpha and all differ, so a pixel of the picture tells which second
// is showing. The assertion below keeps one entry for each second of the clip.
constexpr uint32_t kSeconds[] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0,
                                 0xF0F0F0, 0xE08020, 0x8020E0, 0x20E080, 0xE02080, 0x80E020};
static_assert(std::size(kSeconds) == PlayerPackage::kClipSeconds);

// Fills one frame with the colour of its second: at 10 frames a second frame 37 belongs to second
// 3 and is 0xE0E020. Bytes go out as blue, green, red, alpha.
void PaintFrame(int32_t n, uint8_t* bgra, int32_t pitch, int32_t w, int32_t h) {
  const uint32_t c = PlayerPackage::ColourOfSecond(n / PlayerPackage::kClipFps);
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stepped by the pitch, which need not equal 4 * w.
    uint8_t* row = bgra + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < w; ++x) {
      // With w = 256 the black columns are 0 to 3, 32 to 35, and so on. A width below 8 would
      // divide by zero.
      const bool meridian = (x % (w / 8)) < kMeridianWidth;
      const uint32_t p = meridian ? 0x000000 : c;
      row[4 * x + 0] = static_cast<uint8_t>(p);
      row[4 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(p >> 16);
      row[4 * x + 3] = 0xFF;
    }
  }
}

// Makes a button from four flat 2 by 2 pictures, one for each state kind. A `pressed` of 0 means
// the third picture repeats the normal colour. Returns null when the button refuses the
// description.
std::unique_ptr<CISButton> Button(GraphicsDevice* device, const char16_t* name,
                                  const char16_t* word, const ComponentRect& r, uint32_t colour,
                                  uint32_t pressed = 0) {
  auto icons =
      SolidIcons(device, {colour, colour, pressed != 0 ? pressed : colour, 0xFF808080}, 2, 2);
  auto button = std::make_unique<CISButton>();
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.name = word;
  desc.id = 1;
  desc.width = r.Width;
  desc.height = r.Height;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  if (!button->CreateFromIconList(desc, icons.get())) return nullptr;
  button->SetName(name);
  button->SetPlacement(r);
  button->SetDesignPlacement(r);
  return button;
}

// The thumb is itself a Button, 8 wide and as high as the track. It is tested before Configure
// because Configure takes it over.
std::unique_ptr<CISSlider> PositionSlider(GraphicsDevice* device, const ComponentRect& r) {
  auto thumb = Button(device, u"Thumb", u"THUMB", {0, 0, 8, r.Height}, 0xFFFFFFFF);
  auto icons = SolidIcons(device, {0xFF404040, 0xFF505050, 0xFF606060, 0xFF303030}, 2, 2);
  auto slider = std::make_unique<CISSlider>();
  const int32_t ids[4] = {0, 1, 2, 3}, states[4] = {0, 1, 2, 3};
  if (!thumb ||
      !slider->Configure(CISSlider::kHorizontal, icons.get(), ids, states, std::move(thumb)))
    return nullptr;
  slider->SetName(u"VIDEO_POSITION");
  slider->SetPlacement(r);
  slider->SetDesignPlacement(r);
  return slider;
}

std::unique_ptr<CISSkin> Skin(GraphicsDevice* device, bool unusable) {
  auto skin = std::make_unique<CISSkin>(nullptr, CISSkin::kBackgroundResizable);
  // The background is exchanged first, so that the picture and name set below land on the one the
  // skin keeps.
  if (unusable && !skin->SetBackground(std::make_unique<CISFixedSizeBackground>())) return nullptr;
  const uint32_t c = PlayerPackage::kFrameColour;
  CISImage picture(device, CISResizableBackground::kAuthoredWidth,
                   CISResizableBackground::kAuthoredHeight);
  // Fill takes separate channels: 0x336699 is split into 0x33, 0x66 and 0x99.
  picture.Fill(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
               0xFF);
  CISBackground* background = skin->GetBackground();
  if (background == nullptr || !background->SetImage(&picture)) return nullptr;
  background->SetName(u"Frame");
  struct Desc {
    const char16_t* name;
    const char16_t* word;
    ComponentRect rect;
    uint32_t colour;
    uint32_t pressed = 0;
  };
  // Maximize and Restore have the same rectangle, so only their colours tell a test which one is
  // showing. The colours shared with tests carry no alpha, hence the 0xFF000000 added here.
  const Desc buttons[] = {
      {u"Play", u"PLAY_PANORAMIC_VIDEO", PlayerPackage::kPlayButton, 0xFF10A010},
      {u"Pause", u"PAUSE_PANORAMIC_VIDEO", PlayerPackage::kPauseButton, 0xFFA0A010},
      {u"Stop", u"STOP_PANORAMIC_VIDEO", PlayerPackage::kStopButton, 0xFFA01010},
      {u"Close", u"CLOSE", PlayerPackage::kCloseButton, 0xFFC0C0C0},
      {u"Resize", u"RESIZE", PlayerPackage::kResizeGrip, 0xFF000000 | PlayerPackage::kGripColour},
      {u"Maximize", u"MAXIMIZE", PlayerPackage::kMaximizeButton,
       0xFF000000 | PlayerPackage::kMaximizeColour},
      {u"Restore", u"RESTORE", PlayerPackage::kMaximizeButton,
       0xFF000000 | PlayerPackage::kRestoreColour},
      {u"Minimize", u"MINIMIZE", PlayerPackage::kMinimizeButton, 0xFF406080},
      {u"ZoomIn", u"ZOOM_IN", PlayerPackage::kZoomInButton,
       0xFF000000 | PlayerPackage::kZoomInColour, 0xFF000000 | PlayerPackage::kZoomInPressedColour},
  };
  for (const Desc& b : buttons) {
    auto button = Button(device, b.name, b.word, b.rect, b.colour, b.pressed);
    // AddChild takes over the button only when it succeeds. The release comes after it, so a
    // refused button is still deleted by its unique_ptr.
    if (!button || !skin->AddChild(button.get())) return nullptr;
    button.release();
  }
  auto slider = PositionSlider(device, PlayerPackage::kPositionSlider);
  if (!slider || !skin->AddChild(slider.get())) return nullptr;
  slider.release();

  skin->SetName(u"Test skin");
  // For the unusable skin only these rectangles are empty; the limits and the initial size below
  // are set all the same.
  const ComponentRect size =
      unusable ? ComponentRect{0, 0, 0, 0}
               : ComponentRect{0, 0, PlayerPackage::kInitialWidth, PlayerPackage::kInitialHeight};
  skin->SetDesignPlacement(size);
  skin->SetPlacement(size);
  skin->MinSizeEnabled = 1;
  skin->MinWidth = PlayerPackage::kMinWidth;
  skin->MinHeight = PlayerPackage::kMinHeight;
  skin->MaxSizeEnabled = 1;
  skin->MaxWidth = PlayerPackage::kMaxWidth;
  skin->MaxHeight = PlayerPackage::kMaxHeight;
  skin->InitialWidth = PlayerPackage::kInitialWidth;
  skin->InitialHeight = PlayerPackage::kInitialHeight;
  return skin;
}

// The root (made by the package writer) with one scene showing the clip on
// the whole sphere at a 90-degree field of view, and `skin` (adopted; none
// when null), saved as one package.
std::vector<uint8_t> Package(std::unique_ptr<CISSkin> skin) {
  PackageDesc desc;
  desc.name = u"Test package";
  // The scene names the clip by its bare file name, which must match the one Write gives the
  // encoded file.
  desc.scenes = {{u"Clip", u"clip.mp4", CIScene::kKindRectangular}};
  std::unique_ptr<CISkinnableMedia> root = BuildRoot(desc);
  CIScene* scene = root && root->GetTour() ? root->GetTour()->GetSceneAt(0) : nullptr;
  if (scene == nullptr) return {};
  scene->SetInitialPan(0);
  scene->SetInitialTilt(0);
  scene->SetInitialFov(90);
  CLens lens;
  // The lens spans -90 to 90 degrees, and the curve from (0, 0) to (1, 1) leaves positions in that
  // range undistorted.
  lens.SetAngles(-90.0f, 90.0f);
  CSpline straight;
  const float xs[2] = {0.0f, 1.0f}, ys[2] = {0.0f, 1.0f};
  straight.SetPoints(xs, ys, 2);
  lens.SetCurve(&straight);
  scene->SetLens(&lens);
  if (skin && !root->SetSkin(skin.release())) return {};
  CISMemoryFile file;
  // Save starts at offset 0, so the end it returns is also the record's length; zero or less means
  // failure.
  const int32_t end = root->Save(&file, 0, CISImage::FormatContext(2), nullptr);
  if (end <= 0) return {};
  return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + end);
}

}  // namespace

// Seconds past the end wrap: 12 gives entry 0 again and 13 gives entry 1.
uint32_t PlayerPackage::ColourOfSecond(int second) {
  return kSeconds[static_cast<size_t>(second) % std::size(kSeconds)];
}

bool PlayerPackage::Write(const std::string& folder, const Options& options, std::string* error) {
  const std::filesystem::path dir(folder);
  TestClipOptions clip;
  clip.width = kClipWidth;
  clip.height = kClipHeight;
  clip.fps = kClipFps;
  clip.seconds = kClipSeconds;
  clip.withAudio = true;
  // A key frame interval of one second puts a key frame where each new colour begins.
  clip.gop = kClipFps;
  clip.painter = PaintFrame;
  if (options.damage != Damage::NoClip && !WriteTestClip((dir / "clip.mp4").string(), clip, error))
    return false;
  // Success, since an absent package is what was asked for. The folder is not cleared, so it must
  // not already hold an imedia.zip.
  if (options.damage == Damage::Missing) return true;

  std::string reason;
  auto device = GraphicsDevice::CreateHeadless(64, 64, &reason);
  if (!device) {
    if (error != nullptr) *error = "no headless device: " + reason;
    return false;
  }
  std::unique_ptr<CISSkin> skin;
  // A null skin is right for NoSkin and is passed on to Package; after a call to Skin it means
  // failure.
  if (options.damage != Damage::NoSkin) {
    skin = Skin(device.get(), options.damage == Damage::UnusableSkin);
    if (!skin) {
      if (error != nullptr) *error = "the skin could not be made";
      return false;
    }
  }
  std::vector<uint8_t> bytes = Package(std::move(skin));
  if (bytes.empty()) {
    if (error != nullptr) *error = "the package could not be saved";
    return false;
  }
  if (options.damage == Damage::Corrupt) {
    // A package of 3000 bytes becomes 1000, with bytes 100, 107, 114 and so on changed. The first
    // 100 bytes stay as saved, so the damage is found beyond the 96-byte header or through the
    // sizes stored in it.
    bytes.resize(bytes.size() / 3);
    for (size_t i = 100; i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
  }
  // The saved record is written as it is; despite the file's name no archive is made around it.
  std::ofstream out(dir / "imedia.zip", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    if (error != nullptr) *error = "imedia.zip could not be written";
    return false;
  }
  return true;
}

}  // namespace kv::test
