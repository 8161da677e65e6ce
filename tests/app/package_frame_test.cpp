// One headless frame of a loaded package, drawn the way the main window
// draws: the skin's background pass, the tour's panorama into the skin's view
// area, then the controls and the overlay (tooltip) passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/CISkinnableMedia.h"
#include "app/FrameDrawing.h"
#include "app/ViewPictures.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "controls/DefaultFont.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "skin/CursorMetrics.h"
#include "support/Colours.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

// Has no alpha, so pixels are masked to 24 bits before comparison. A tolerance of 40 allows for
// the shift that video coding gives a colour.
constexpr uint32_t kClipColour = 0x20E020;

// Gives each test a folder with a clip, a device and an event queue. The tests create root_
// themselves, and TearDown releases it while the device and queue it was given still exist.
class PackageFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(640, 480);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    ASSERT_TRUE(test::MakeTestClip(folder_.File("hall.mp4"), 64, 32, 20, 2.0, false,
                                   [](int32_t) { return kClipColour; }));
    // Scenes name their clip as "hall.mp4" without a folder, so the process must work inside the
    // temporary one. The old directory is kept for TearDown.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.File(""));
    // Input state is shared by all components, so whatever an earlier test left there is cleared.
    CISComponent::ResetInputState();
  }
  void TearDown() override {
    root_.reset();
    // cwd_ is empty when SetUp stopped before changing the directory; then there is nothing to
    // restore.
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }

  // Empties the queue without waiting. The message is checked before the cast because only a graph
  // notification is known to carry a CIWindowsMedia in lparam.
  void Pump() {
    HostEvent e;
    while (host_.Poll(e))
      if (e.message == CIWindowsMedia::kGraphNotifyMessage)
        static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();
  }

  // The main window's frame.
  test::Frame DrawFrame() {
    CISSkin* skin = root_->GetSkin();
    CIVirtualTour* tour = root_->GetTour();
    SpriteBatch sprites(*device_);
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    tour->UpdateView();
    sprites.Begin();
    skin->RenderBackgroundPass(&sprites, 0, 0, 0xFFFFFFFF);
    // The batch is ended before the panorama and begun again after it, so the picture lies over
    // the background and under the controls.
    sprites.End();
    tour->RenderView(skin->GetViewArea()->GetRect());
    // The panorama was drawn for the view area alone; the viewport is set back to the whole window
    // so that controls outside that area can be drawn.
    device_->SetViewport({0, 0, 640, 480, 0.0f, 1.0f});
    sprites.Begin();
    skin->RenderControlsPass(&sprites, 0, 0, 0xFFFFFFFF);
    skin->RenderOverlayPass(&sprites, 0, 0, 0xFFFFFFFF);
    sprites.End();
    device_->EndScene();
    device_->Present();
    return test::ReadFrame(*device_);
  }

  test::TempFolder folder_;
  std::filesystem::path cwd_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  // Declared last so that it is destroyed before the device and the queue it points to, even
  // without TearDown.
  std::unique_ptr<CISkinnableMedia> root_;
};

TEST_F(PackageFrameTest, ViewAreaButtonsAndTooltipWhereTheyBelong) {
  PackageDesc desc;
  desc.name = u"Frame";
  desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular}};
  const auto bytes =
      WritePackageWithLegacySkin(desc, [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  root_ = std::make_unique<CISkinnableMedia>();
  // The queue is set before loading and playing, so that the clip's notifications arrive where
  // Pump reads them.
  root_->SetHostWindow(&host_);
  root_->SetDevice(device_.get());
  ASSERT_TRUE(root_->Load(test::View(bytes), 0, device_.get()));
  CISSkin* skin = root_->GetSkin();
  ASSERT_EQ(skin->GetSize(), (SizePair{640, 480}));
  CIVirtualTour* tour = root_->GetTour();
  ASSERT_TRUE(tour->SetCurrentScene(tour->GetSceneAt(0)));
  ASSERT_TRUE(root_->Play());

  const Rect view = skin->GetViewArea()->GetRect();
  const int32_t cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
  test::Frame frame;
  // The first video picture arrives some time after Play, so events are handled and the frame
  // redrawn for up to ten seconds. `frame` keeps the last try, which the checks below read.
  ASSERT_TRUE(test::WaitFor(
      [&] {
        Pump();
        frame = DrawFrame();
        return test::ColoursNear(frame.At(cx, cy).Argb() & 0xFFFFFF, kClipColour, 40);
      },
      std::chrono::milliseconds(10000)))
      << std::hex << frame.At(cx, cy).Argb();

  // The frame around the view area, the buttons' normal pictures in their
  // laid-out places.
  EXPECT_EQ(frame.At(cx, 20).Argb(), skinart::kTitleColour);
  // Three pixels left of the view area the clip's colour would mean that the panorama spilled over
  // the skin.
  EXPECT_FALSE(test::ColoursNear(frame.At(view.left - 3, cy).Argb() & 0xFFFFFF, kClipColour, 40));
  for (const skinart::SimpleSkinButton& b : skinart::kSimpleSkinButtons) {
    const ComponentRect r = skin->FindChildByName(b.name, nullptr)->Placement();
    EXPECT_EQ(frame.At(r.X + 2, r.Y + b.size / 2).Argb(), skinart::kNormalLook.tile)
        << static_cast<int>(b.glyph);
  }

  // Hovering "Play" shows its tooltip at the next frame, over everything.
  const ComponentRect play = skin->FindChildByName(u"Play Panoramic Video", nullptr)->Placement();
  // The pointer is 4 pixels inside the button's corner; the tooltip's expected place below is
  // counted from this point.
  ASSERT_TRUE(skin->OnMouseMove(play.X + 4, play.Y + 4, 0));
  frame = DrawFrame();
  ASSERT_EQ(skin->GetTooltipState(), CISSkin::kTooltipShown);
  const ComponentRect tip = skin->GetTooltip()->Placement();
  EXPECT_EQ(tip.X, play.X + 4);
  EXPECT_EQ(tip.Y, play.Y + 4 + kDefaultCursorHeight) << "below the pointer by the cursor height";
  // This pixel is 2 from the button's left edge while the tooltip starts at 4, so the tooltip
  // cannot cover it.
  EXPECT_EQ(frame.At(play.X + 2, play.Y + play.Height / 2).Argb(), skinart::kRolloverLook.tile)
      << "the hovered button shows its rollover picture";
  // Made opaque, since pixels read back from the frame are compared with their alpha.
  const uint32_t fill = 0xFF000000 | (skin->GetTooltip()->TooltipBackgroundColour & 0xFFFFFF);
  int32_t filled = 0;
  // Four pixels at the right and bottom are left out of the count. The text covers part of the
  // box, so a third is enough: for a tooltip of 104 by 24, more than 666 of 2000 pixels.
  for (int32_t y = tip.Y; y < tip.Y + tip.Height - 4; ++y)
    for (int32_t x = tip.X; x < tip.X + tip.Width - 4; ++x)
      if (frame.At(x, y).Argb() == fill) ++filled;
  EXPECT_GT(filled, (tip.Width - 4) * (tip.Height - 4) / 3)
      << "the tooltip's box in its background colour";

  // A press hides it again.
  skin->OnMouseDown(300, 200, 1);
  skin->OnMouseUp(300, 200, 0);
  DrawFrame();
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
  root_->Stop();
}

// The picture of the view (the S key) is the view area as the panorama
// left it: the message over the view is in the frame but not in it.
TEST_F(PackageFrameTest, TheViewsPictureIsThePanoramaWithoutTheMessageOverIt) {
  PackageDesc desc;
  desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular}};
  const auto bytes =
      WritePackageWithLegacySkin(desc, [](int32_t at) { return skinart::WriteSimpleSkin(at); });
  root_ = std::make_unique<CISkinnableMedia>();
  root_->SetHostWindow(&host_);
  root_->SetDevice(device_.get());
  ASSERT_TRUE(root_->Load(test::View(bytes), 0, device_.get()));
  CIVirtualTour* tour = root_->GetTour();
  ASSERT_TRUE(tour->SetCurrentScene(tour->GetSceneAt(0)));
  ASSERT_TRUE(root_->Play());
  // The message over the view is text and needs a font. The default font is global, so it is reset
  // further down, ahead of the remaining assertions that could leave the test early.
  DefaultFont::Set(DefaultFont::Create());
  SpriteBatch sprite(*device_);
  FrameDesc frame;
  frame.device = device_.get();
  frame.sprite = &sprite;
  frame.skin = root_->GetSkin();
  frame.media = tour;
  frame.width = 640;
  frame.height = 480;
  frame.viewMessage = u"MMMMMMMM";
  ViewPicture picture;
  // The drawing code fills `picture` through this pointer on each try, so it must outlive the
  // wait.
  frame.viewPicture = &picture;
  const Rect view = root_->GetSkin()->GetViewArea()->GetRect();
  auto clipColoured = [](uint32_t argb) {
    return test::ColoursNear(argb & 0xFFFFFF, kClipColour, 40);
  };
  ASSERT_TRUE(test::WaitFor(
      [&] {
        Pump();
        Rect drawn{};
        // The qualifier is needed: inside the fixture a plain DrawFrame would mean its own method.
        // A try counts once the drawn area matches the view, a picture was taken and the clip's
        // colour has reached the view's corner.
        return kv::DrawFrame(frame, &drawn) && drawn.left == view.left &&
               drawn.bottom == view.bottom && !picture.bgra.empty() &&
               clipColoured(test::ReadFrame(*device_).At(view.left + 2, view.top + 2).Argb());
      },
      std::chrono::milliseconds(10000)));
  root_->Stop();
  DefaultFont::Reset();

  ASSERT_EQ(picture.width, view.right - view.left);
  ASSERT_EQ(picture.height, view.bottom - view.top);
  // Nothing has been drawn since the last try, so this reads the same frame that `picture` was
  // taken from.
  const test::Frame drawn = test::ReadFrame(*device_);
  int32_t lettersInFrame = 0, otherInPicture = 0;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) {
      // Rows follow each other without padding, 4 bytes a pixel: in a picture 600 wide, x = 3, y =
      // 2 begins at byte 4812.
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x) * 4u;
      const uint32_t own = (uint32_t{picture.bgra[i + 3]} << 24) |
                           (uint32_t{picture.bgra[i + 2]} << 16) |
                           (uint32_t{picture.bgra[i + 1]} << 8) | picture.bgra[i];
      // clipColoured ignores alpha, so opacity is tested separately.
      if (own >> 24 != 0xFF || !clipColoured(own)) ++otherInPicture;
      if (!clipColoured(drawn.At(view.left + x, view.top + y).Argb())) ++lettersInFrame;
    }
  EXPECT_EQ(otherInPicture, 0);
  EXPECT_GT(lettersInFrame, 30) << "the message is drawn over the view in the frame";
}

}  // namespace
}  // namespace kv
