// The program's own skin as a video opened on its own shows it: the name and
// time lines placed clear of its controls at every size from its minimum,
// and the overlays (? and I) laid out whole inside its view area, on a dark
// backdrop that keeps their white text readable on a white picture.
#include <gtest/gtest.h>

#include <string>

#include "app/CISSkinnableWindow.h"
#include "app/FrameDrawing.h"
#include "app/OwnSkin.h"
#include "app/ViewOverlays.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "controls/CISTextLine.h"
#include "controls/DefaultFont.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/Utf.h"
#include "skin/CISSkin.h"
#include "support/DeviceRequirement.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

Rect RectOf(const ComponentRect& r) { return {r.X, r.Y, r.X + r.Width, r.Y + r.Height}; }
bool Inside(const Rect& in, const Rect& r) {
  return r.left >= in.left && r.top >= in.top && r.right <= in.right && r.bottom <= in.bottom;
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class OwnSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = GraphicsDevice::CreateHeadless(64, 64, &reason_);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device: " + reason_);
    DefaultFont::Set(DefaultFont::Create());
    if (DefaultFont::Get() == nullptr) KV_DEVICE_MISSING("no font face installed");
    bytes_ = skinart::WriteSimpleSkin();
    ASSERT_TRUE(skin_.Load(test::View(bytes_), 0, device_.get()));
    ASSERT_TRUE(AddOwnSkinLines(skin_));
  }
  void TearDown() override { DefaultFont::Reset(); }
  // The sizes the window can take, from the skin's minimum up.
  std::vector<SizePair> Sizes() {
    const SizePair least = CISSkinnableWindow::FitSkin(skin_, 1, 1, 0, 0);
    return {least, {least.Width, 480}, {640, least.Height}, {640, 480}, {1024, 768}};
  }
  Rect ViewAt(SizePair size) {
    skin_.SetSize(size.Width, size.Height);
    return skin_.GetViewArea() != nullptr ? skin_.GetViewArea()->GetRect() : Rect{};
  }

  std::string reason_;
  std::unique_ptr<GraphicsDevice> device_;
  std::vector<uint8_t> bytes_;
  CISSkin skin_;
};

TEST_F(OwnSkin, ShowsTheVideosNameAndTimeClearOfItsControlsAtEverySize) {
  ShowVideoName(&skin_, "harbour at dusk.mp4");
  auto* name = dynamic_cast<CISTextLine*>(skin_.FindChildByName(kVideoNameTextLine, nullptr));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name->GetText()), u"harbour at dusk.mp4");
  CISTextLine* time = FindTimeLine(&skin_);
  ASSERT_NE(time, nullptr);  // the window keeps it current
  AddOwnSkinLines(skin_);    // a second time adds nothing
  EXPECT_EQ(skin_.GetChildCount(), 12);
  for (const SizePair size : Sizes()) {
    SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height));
    const Rect view = ViewAt(size);
    const Rect window{0, 0, size.Width, size.Height};
    for (CISTextLine* line : {name, time}) {
      const Rect r = RectOf(line->Placement());
      EXPECT_TRUE(Inside(window, r)) << (line == name ? "name" : "time") << " at " << r.left << ","
                                     << r.top << " to " << r.right << "," << r.bottom;
      EXPECT_FALSE(Overlap(r, view));
      for (int32_t i = 0; i < skin_.GetChildCount(); ++i) {
        CISComponent* other = skin_.GetChild(i);
        if (other == line || other == name || other == time) continue;
        EXPECT_FALSE(Overlap(r, RectOf(other->Placement())))
            << std::string(line == name ? "name" : "time") << " over child " << i;
      }
    }
  }
}

// A name wider than its line is shortened in its middle, keeping its start
// and its extension, and fits the line; a short one is shown whole.
TEST_F(OwnSkin, ALongVideoNameIsShortenedInItsMiddleToFitItsLine) {
  auto* line = dynamic_cast<CISTextLine*>(skin_.FindChildByName(kVideoNameTextLine, nullptr));
  ASSERT_NE(line, nullptr);
  const struct {
    std::string name;
    bool whole;
  } cases[] = {
      {"harbour.mp4", true},
      {"a panorama of the harbour at dusk taken from the lighthouse in winter.mp4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowVideoName(&skin_, c.name);
    const std::string shown = Utf16ToUtf8(line->GetText());
    EXPECT_LE(DefaultFont::Get()->MeasureText(line->GetText()), line->Placement().Width);
    if (c.whole) {
      EXPECT_EQ(shown, c.name);
    } else {
      EXPECT_EQ(shown.substr(0, 6), "a pano");
      EXPECT_EQ(shown.substr(shown.size() - 4), ".mp4");
      EXPECT_NE(shown.find("\u2026"), std::string::npos);
    }
  }
}

// At every size from the skin's minimum, every line of the key list (and of
// the information shown with it) lies whole inside the view area.
TEST_F(OwnSkin, TheOverlaysKeepEveryLineInsideTheViewAtEverySize) {
  VideoInformation info;
  info.file = "a rather long panorama file name.mp4";
  info.width = 3840;
  info.height = 1920;
  info.frameRate = 29.97;
  info.decoder = "hevc";
  const std::u16string texts[] = {KeysText(), InformationText(info) + u"\n\n" + KeysText()};
  for (const SizePair size : Sizes()) {
    const Rect view = ViewAt(size);
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height) + ", " +
                   std::to_string(text.size()) + " characters");
      const OverlayLayout layout = LayOutViewOverlay(view, text);
      EXPECT_TRUE(layout.fits);
      ASSERT_FALSE(layout.texts.empty());
      for (const OverlayText& t : layout.texts) {
        const Rect r{t.x, t.y, t.x + t.width, t.y + layout.typeHeight};
        EXPECT_TRUE(Inside(view, r)) << "cut: " << Utf16ToUtf8(t.text) << " at " << t.x << ","
                                     << t.y << " width " << t.width;
      }
      for (const Rect& box : layout.backdrops) EXPECT_TRUE(Inside(view, box));
    }
  }
}

// On a white picture the overlay's text stays readable: its block lies on a
// dark translucent box (the ground between the glyphs is dark), and the
// text itself is still white on it.
TEST_F(OwnSkin, TheOverlayTextReadsOnAWhitePicture) {
  const Rect view = ViewAt({640, 480});
  ASSERT_EQ(device_->Reset(640, 480), ResetResult::Ok);
  const OverlayLayout layout = LayOutViewOverlay(view, KeysText());
  ASSERT_FALSE(layout.backdrops.empty());
  SpriteBatch sprite(*device_);
  device_->BeginScene();
  device_->Clear(kClearTarget, 0xFFFFFFFF, 1.0f, 0);
  sprite.Begin();
  DrawViewOverlay(sprite, view, KeysText());
  sprite.End();
  device_->EndScene();
  const test::Frame frame = test::ReadFrame(*device_);
  auto brightness = [&](int32_t x, int32_t y) {
    const test::Pixel p = frame.At(x, y);
    return (p.r + p.g + p.b) / 3;
  };
  const Rect box = layout.backdrops.front();
  EXPECT_LT(brightness(box.left + 1, box.bottom - 2), 128);  // the ground between lines
  EXPECT_LT(brightness(box.right - 2, box.top + 1), 128);
  int32_t dark = 0, white = 0;
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x) {
      const int b = brightness(x, y);
      dark += b < 128;
      white += b > 224;
    }
  EXPECT_GT(white, 200);                                        // the glyphs
  EXPECT_GT(dark, 4 * white);                                   // on a dark ground
  EXPECT_EQ(brightness(view.right - 2, view.bottom - 2), 255);  // the picture outside the boxes
}

}  // namespace
}  // namespace kv
