// The built-in skin as the generator writes it: its values, its ten
// controls by name, its pictures where they belong.
#include <gtest/gtest.h>

#include <string>

#include "authoring/skinart/LegacySkinWriter.h"
#include "controls/CISButton.h"
#include "controls/CISSlider.h"
#include "platform/gfx/SpriteBatch.h"
#include "skin/CISSkin.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

// Generates the skin's bytes in memory and loads them through CISSkin on a headless device, so the
// writer and the loader are checked against each other. One test reads the loaded object: sizes,
// view area, and the controls by name and command. The other draws the background pass and then
// the controls pass into one scene and compares single pixels with the generator's own colours and
// icons. Both need the device before the skin, because Load is given it.
TEST(BuiltInSkin, LoadsWithItsSizesAndTenControlsByName) {
  KV_HEADLESS_DEVICE(device, 640, 480);
  const auto bytes = skinart::WriteSimpleSkin();
  EXPECT_EQ(CISSkin::GetSkinClassName(test::View(bytes), 0), u"SimpleKestravaSkin");
  CISSkin skin;
  ASSERT_TRUE(skin.Load(test::View(bytes), 0, device.get()));
  EXPECT_EQ(skin.GetBackgroundKind(), 1);
  EXPECT_EQ(skin.GetBackground()->GetComponentType(), kComponentResizableBackground);
  EXPECT_EQ(skin.DesignPlacement(), (ComponentRect{0, 0, 680, 520}));
  EXPECT_EQ(skin.GetSize(), (SizePair{640, 480}));
  EXPECT_EQ(skin.InitialWidth, 640);
  EXPECT_EQ(skin.InitialHeight, 480);
  EXPECT_EQ(skin.MinSizeEnabled, 1);
  EXPECT_EQ(skin.MaxSizeEnabled, 0);
  EXPECT_EQ(skin.MinWidth, 600);
  EXPECT_EQ(skin.MinHeight, 420);
  EXPECT_EQ(skin.MaxHeight, 1024);
  ASSERT_NE(skin.GetViewArea(), nullptr);
  // Follows from the loaded size of 640 x 480, not the design size: 640 less 10 on either side is
  // 620, and 480 less 56 above and 120 below is 304.
  EXPECT_EQ(skin.GetViewArea()->Placement(), (ComponentRect{10, 56, 620, 304}));

  EXPECT_EQ(skin.GetChildCount(), 10);
  CISSlider* slider = skin.FindSliderByName(u"VIDEO_POSITION");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(skin.GetChild(0), slider);
  for (const skinart::SimpleSkinButton& b : skinart::kSimpleSkinButtons) {
    const std::string name(b.name, b.name + std::char_traits<char16_t>::length(b.name));
    CISComponent* child = skin.FindChildByName(b.name, nullptr);
    ASSERT_NE(child, nullptr) << name;
    EXPECT_EQ(child->GetComponentType(), kComponentButton) << name;
    EXPECT_EQ(skin.FindButtonByCommand(b.word), child) << name;
    EXPECT_EQ(child->DesignPlacement().Width, b.size) << name;
  }
}

TEST(BuiltInSkin, DrawsItsFrameAndItsButtonsNormalPictures) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  CISSkin skin;
  ASSERT_TRUE(skin.Load(test::View(skinart::WriteSimpleSkin()), 0, device.get()));
  // Back to the design size, so that the table's b.x and b.y can be used as frame pixels below; at
  // the loaded 640 x 480 the bands would have moved the buttons.
  skin.SetSize(680, 520);
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
  sprites.Begin();
  EXPECT_TRUE(skin.RenderBackgroundPass(&sprites, 0, 0, 0xFFFFFFFF));
  EXPECT_TRUE(skin.RenderControlsPass(&sprites, 0, 0, 0xFFFFFFFF));
  sprites.End();
  device->EndScene();
  const test::Frame f = test::ReadFrame(*device);
  EXPECT_EQ(f.At(300, 20).Argb(), skinart::kTitleColour);
  EXPECT_EQ(f.At(300, 440).Argb(), skinart::kFrameColour);
  EXPECT_EQ(f.At(300, 200).Argb(), skinart::kViewAreaColour);
  for (const skinart::SimpleSkinButton& b : skinart::kSimpleSkinButtons) {
    const skinart::Picture normal = skinart::DrawIcon(b.glyph, b.size, skinart::kNormalLook);
    EXPECT_EQ(f.At(b.x + 2, b.y + b.size / 2).Argb(), normal.At(2, b.size / 2))
        << static_cast<int>(b.glyph);
    // Ties the sampled point to the button's tile, two pixels in from the left at half height, so
    // the comparison above does not depend on the glyph's strokes.
    EXPECT_EQ(normal.At(2, b.size / 2), skinart::kNormalLook.tile);
  }
}

}  // namespace
}  // namespace kv
