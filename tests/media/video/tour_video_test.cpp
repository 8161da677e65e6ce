// The tour with real videos, drawn on a headless device: each scene shows
// its own video, and no switch, removal or reload ever leaves the viewer a
// texture of a video that went away.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numbers>
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "media/SphereMesh.h"
#include "model/CISIOFile.h"
#include "model/RecordFormat.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/sys/ManualClock.h"
#include "support/Colours.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/SceneTestKit.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

using test::NewScene;
using test::Save;

// A tour over generated clips, drawn headless. Each clip shows its first
// colour for 1 s and its second for 2 s; a draw loop slowed down by a loaded
// or instrumented machine may miss either stretch, so a test that must see
// both lets the video loop.
class TourVideoTest : public ::testing::Test {
 protected:
  static uint32_t RedThenGreen(int32_t frame) { return frame < 20 ? 0xE02020 : 0x20E020; }
  static uint32_t BlueThenYellow(int32_t frame) { return frame < 20 ? 0x2020E0 : 0xE0E020; }

  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(64, 64);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    ASSERT_TRUE(test::MakeTestClip(folder_.File("rect.mp4"), 64, 32, 20, 3.0, false, RedThenGreen));
    ASSERT_TRUE(
        test::MakeTestClip(folder_.File("ring.mp4"), 64, 64, 20, 3.0, false, BlueThenYellow));
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.File(""));  // scenes name their files relative to it

    tour_ = std::make_unique<CIVirtualTour>();
    tour_->SetHostWindow(&host_);
    tour_->SetDevice(device_.get());
    rect_ = NewScene(u"Rect", CIScene::kKindRectangular, u"rect.mp4");
    ring_ = NewScene(u"Ring", CIScene::kKindCircular, u"ring.mp4");
    tour_->AddScene(rect_);
    tour_->AddScene(ring_);
  }
  void TearDown() override {
    tour_.reset();
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }

  // One frame of the window: camera step, draw, read the centre.
  uint32_t DrawCentre() {
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    tour_->UpdateView();
    tour_->RenderView(Rect{0, 0, 64, 64});
    device_->EndScene();
    device_->Present();
    return test::PixelAt(*device_, 32, 32).Argb() & 0xFFFFFF;
  }
  void Pump() {
    HostEvent e;
    while (host_.Poll(e))
      if (e.message == CIWindowsMedia::kGraphNotifyMessage)
        static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();
  }
  // Draws until the centre shows a colour near one of `colours` (the limit
  // is for a machine that is loaded and instrumented at once).
  bool DrawUntil(std::initializer_list<uint32_t> colours, uint32_t* seen = nullptr) {
    return test::WaitFor(
        [&] {
          Pump();
          const uint32_t c = DrawCentre();
          if (seen) *seen = c;
          for (uint32_t want : colours)
            if (test::ColoursNear(c, want, 40)) return true;
          return false;
        },
        std::chrono::milliseconds(30000));
  }
  test::TempFolder folder_;
  std::filesystem::path cwd_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  std::unique_ptr<CIVirtualTour> tour_;
  CIScene* rect_ = nullptr;
  CIScene* ring_ = nullptr;
};

TEST_F(TourVideoTest, EachSceneShowsItsOwnVideoAtTheCentre) {
  ring_->SetCircleCenterX(32);
  ring_->SetCircleCenterY(32);
  ring_->SetInnerRadius(4);
  ring_->SetOuterRadius(30);

  ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  EXPECT_TRUE(tour_->IsViewReady());
  EXPECT_EQ(tour_->GetCurrentScene(), rect_);
  // Looping, the video comes back to each of its colours however late the
  // draw loop looks (played once, it would end rewound, stopped on the first).
  rect_->GetVideoMedia()->SetLoop(true);
  ASSERT_TRUE(tour_->Play());
  uint32_t seen = 0;
  EXPECT_TRUE(DrawUntil({0xE02020}, &seen)) << std::hex << seen;
  EXPECT_TRUE(DrawUntil({0x20E020}, &seen)) << "the colour follows the video: " << std::hex << seen;

  ASSERT_TRUE(tour_->SetCurrentScene(ring_));
  EXPECT_EQ(rect_->GetVideoTexture(), nullptr) << "the left scene's video is gone";
  EXPECT_FALSE(rect_->IsMediaOpen());
  ASSERT_TRUE(tour_->Play());
  EXPECT_TRUE(DrawUntil({0x2020E0, 0xE0E020}, &seen)) << std::hex << seen;
  EXPECT_TRUE(tour_->SetCurrentScene(ring_)) << "the current scene itself: nothing happens";
  EXPECT_TRUE(ring_->IsMediaOpen());
}

TEST_F(TourVideoTest, SceneThatCannotOpenKeepsTheCurrentOne) {
  ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  CIScene* broken = NewScene(u"Broken", 2, u"missing.mp4");
  tour_->AddScene(broken);
  EXPECT_FALSE(tour_->SetCurrentScene(broken));
  EXPECT_EQ(tour_->GetCurrentScene(), rect_);
  EXPECT_TRUE(rect_->IsMediaOpen());
  EXPECT_FALSE(tour_->SetCurrentScene(nullptr));
}

TEST_F(TourVideoTest, RemovingTheCurrentSceneLeavesNoneAndAnUntexturedSphere) {
  ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  ASSERT_TRUE(tour_->Play());
  ASSERT_TRUE(DrawUntil({0xE02020, 0x20E020}));
  ASSERT_TRUE(tour_->RemoveScene(rect_));
  EXPECT_EQ(tour_->GetCurrentScene(), nullptr);
  EXPECT_EQ(tour_->GetViewer()->GetFrameTexture(), nullptr);
  EXPECT_FALSE(tour_->Play());
  DrawCentre();  // draws without the deleted video's texture
  EXPECT_EQ(tour_->GetSceneCount(), 1);
}

TEST_F(TourVideoTest, SwitchingScenesWhileFramesArrive) {
  // Each switch deletes a playing video while its frames are being
  // presented; the viewer must never draw a texture of a deleted video.
  for (int round = 0; round < 6; ++round) {
    CIScene* next = round % 2 ? ring_ : rect_;
    ASSERT_TRUE(tour_->SetCurrentScene(next)) << round;
    ASSERT_TRUE(tour_->Play());
    for (int i = 0; i < 5; ++i) {
      Pump();
      DrawCentre();
    }
  }
  tour_->RemoveAllScenes();
  EXPECT_EQ(tour_->GetViewer()->GetFrameTexture(), nullptr);
  DrawCentre();
}

TEST_F(TourVideoTest, DirectOperationsOnTheCurrentSceneNeverLeaveTheViewerAFreedTexture) {
  // The window and the package root may open, activate, deactivate, renew
  // or reset the current scene themselves; each lets the old video go, and
  // the viewer must let go of its texture first (drawing afterwards reads
  // freed memory otherwise, which the sanitizer build reports).
  const struct {
    const char* what;
    std::function<void(CIScene&)> apply;
  } cases[] = {
      {"OpenFile", [](CIScene& s) { EXPECT_TRUE(s.OpenFile(u"ring.mp4")); }},
      {"Activate", [](CIScene& s) { EXPECT_TRUE(s.Activate()); }},
      {"Deactivate", [](CIScene& s) { s.Deactivate(); }},
      {"CreateVideoMedia", [](CIScene& s) { EXPECT_TRUE(s.CreateVideoMedia()); }},
      {"ResetToDefaults", [](CIScene& s) { s.ResetToDefaults(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CIScene* scene = NewScene(c.what == std::string("OpenFile") ? u"Open" : u"Other",
                              CIScene::kKindRectangular, u"rect.mp4");
    tour_->AddScene(scene);
    ASSERT_TRUE(tour_->SetCurrentScene(scene));
    ASSERT_TRUE(tour_->Play());
    ASSERT_TRUE(test::WaitFor([&] { return tour_->GetViewer()->GetFrameTexture() != nullptr; }));
    Texture* old = tour_->GetViewer()->GetFrameTexture();
    c.apply(*scene);
    EXPECT_NE(tour_->GetViewer()->GetFrameTexture(), old);
    EXPECT_EQ(tour_->GetViewer()->GetFrameTexture(), nullptr);
    DrawCentre();  // untextured until a new frame comes
    if (scene->IsMediaOpen() && tour_->GetCurrentScene() == scene && scene->Play()) {
      EXPECT_TRUE(test::WaitFor([&] { return tour_->GetViewer()->GetFrameTexture() != nullptr; }))
          << "frames of the new video reach the viewer";
    }
    ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  }
}

// The viewer's vertices, read back from its buffer.
std::vector<Vertex> MeshOf(const CIViewer& viewer) {
  std::vector<Vertex> out;
  auto* buffer = const_cast<VertexBuffer*>(viewer.GetVertexBuffer());  // read only
  void* bytes = nullptr;
  if (!buffer || !buffer->Lock(0, 0, &bytes)) return out;
  out.resize(buffer->Size() / sizeof(Vertex));
  std::memcpy(out.data(), bytes, out.size() * sizeof(Vertex));
  buffer->Unlock();
  return out;
}

TEST_F(TourVideoTest, ANewCurrentSceneGivesTheViewerItsGeometryLensAndView) {
  // A circular scene whose numbers all differ, on a picture that is wider
  // than high, so that any two of them passed in each other's place change
  // the mesh.
  ASSERT_TRUE(test::MakeTestClip(folder_.File("wide.mp4"), 96, 64, 20, 0.5, false));
  CIScene* scene = NewScene(u"Wide", CIScene::kKindCircular, u"wide.mp4");
  scene->SetHorizontalOrientation(11);
  scene->SetVerticalOrientation(12);
  scene->SetCircleCenterX(50);
  scene->SetCircleCenterY(30);
  scene->SetInnerRadius(6);
  scene->SetOuterRadius(28);
  scene->SetInitialPan(33);
  scene->SetInitialTilt(-12);
  scene->SetInitialFov(55);
  // Stored view limits, which the viewer takes, and speeds, which it does not.
  scene->SetPanMin(40);
  scene->SetFovMax(100);
  scene->SetDragSpeed(1000);
  scene->SetDamping(2);
  CLens lens;
  lens.SetAngles(-30.0f, 60.0f);
  CSpline square;  // a curve that bends the rings
  std::vector<float> xs, ys;
  for (int i = 0; i <= 8; ++i) {
    xs.push_back(i / 8.0f);
    ys.push_back(i * i / 64.0f);
  }
  ASSERT_TRUE(square.SetPoints(xs.data(), ys.data(), 9));
  ASSERT_TRUE(lens.SetCurve(&square));
  ASSERT_TRUE(scene->SetLens(&lens));
  tour_->AddScene(scene);

  ASSERT_TRUE(tour_->SetCurrentScene(scene));
  const CIViewer& viewer = *tour_->GetViewer();
  EXPECT_TRUE(viewer.IsViewReady());
  EXPECT_EQ(tour_->GetPan(), 33.0);
  EXPECT_EQ(tour_->GetTilt(), -12.0);
  EXPECT_EQ(tour_->GetFov(), 55.0);
  EXPECT_EQ(viewer.GetHorizontalOrientation(), 11);
  EXPECT_EQ(viewer.GetVerticalOrientation(), 12);
  EXPECT_EQ(viewer.GetPanMin(), 40.0);
  EXPECT_EQ(viewer.GetFovMax(), 100.0);
  EXPECT_EQ(viewer.GetDragSpeed(), 750.0);
  EXPECT_EQ(viewer.GetDamping(), 4.0);

  SphereMeshLayout want;
  want.kind = CIScene::kKindCircular;
  want.az0 = -std::numbers::pi;
  want.az1 = std::numbers::pi;
  want.el0 = -30 * std::numbers::pi / 180;
  want.el1 = 60 * std::numbers::pi / 180;
  want.radius = 32;
  want.resolution = 128;
  want.horizontalCode = 11;
  want.verticalCode = 12;
  want.flipV = 1;
  want.width = 96;
  want.height = 64;
  want.centerX = 50;
  want.centerY = 30;
  want.innerRadius = 6;
  want.outerRadius = 28;
  std::vector<Vertex> expected;
  ASSERT_TRUE(BuildSphereMesh(want, &square, expected));
  const std::vector<Vertex> mesh = MeshOf(viewer);
  ASSERT_EQ(mesh.size(), expected.size());
  int mismatches = 0;
  for (size_t i = 0; i < mesh.size() && mismatches < 5; ++i) {
    const Vertex &a = mesh[i], &b = expected[i];
    const bool same = std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f &&
                      std::abs(a.z - b.z) < 1e-4f && std::abs(a.u - b.u) < 1e-5f &&
                      std::abs(a.v - b.v) < 1e-5f;
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "vertex " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ") u " << a.u
                    << " v " << a.v << ", want (" << b.x << ", " << b.y << ", " << b.z << ") u "
                    << b.u << " v " << b.v;
    }
  }
}

TEST_F(TourVideoTest, LoadingOverAPlayingSceneLetsItGo) {
  CIVirtualTour other;
  other.AddScene(NewScene(u"Loaded", CIScene::kKindCircular, u"ring.mp4"));
  const auto record = Save(other);

  ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  ASSERT_TRUE(tour_->Play());
  ASSERT_TRUE(DrawUntil({0xE02020, 0x20E020}));

  // A refused record changes nothing: the scene plays on.
  auto refused = record;
  PutI32(refused, 56, 15);
  EXPECT_FALSE(tour_->Load(View(refused), 0, device_.get()));
  EXPECT_EQ(tour_->GetCurrentScene(), rect_);
  EXPECT_TRUE(rect_->IsMediaOpen());
  EXPECT_TRUE(DrawUntil({0xE02020, 0x20E020}));

  ASSERT_TRUE(tour_->Load(View(record), 0, device_.get()));
  rect_ = ring_ = nullptr;  // deleted with the old list
  EXPECT_EQ(tour_->GetCurrentScene(), nullptr);
  EXPECT_EQ(tour_->GetViewer()->GetFrameTexture(), nullptr);
  EXPECT_FALSE(tour_->IsMediaOpen()) << "the old videos are gone, the loaded scene is not open";
  EXPECT_FALSE(tour_->Play());
  ASSERT_EQ(tour_->GetSceneCount(), 1);
  EXPECT_EQ(std::u16string(tour_->GetSceneAt(0)->GetName()), u"Loaded");
  for (int i = 0; i < 5; ++i) {
    Pump();
    DrawCentre();  // no frame of the deleted video reaches the viewer
  }
  EXPECT_EQ(tour_->GetViewer()->GetFrameTexture(), nullptr);

  // The loaded scene can be made current and shows its own video.
  CIScene* loaded = tour_->GetSceneAt(0);
  loaded->SetCircleCenterX(32);
  loaded->SetCircleCenterY(32);
  loaded->SetInnerRadius(4);
  loaded->SetOuterRadius(30);
  ASSERT_TRUE(tour_->SetCurrentScene(loaded));
  ASSERT_TRUE(tour_->Play());
  uint32_t seen = 0;
  EXPECT_TRUE(DrawUntil({0x2020E0, 0xE0E020}, &seen)) << std::hex << seen;
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A scene's stored view limits reach the viewer when it becomes current,
// where they make sense; a scene that stores none leaves the viewer's own.
TEST_F(TourVideoTest, AScenesUsableViewLimitsBecomeTheViewersWhenItIsCurrent) {
  rect_->SetFovMin(30);
  rect_->SetFovMax(60);
  rect_->SetTiltMin(-20);
  rect_->SetTiltMax(20);
  ring_->SetFovMin(0);  // nothing stored
  ring_->SetFovMax(0);
  ring_->SetTiltMin(40);  // crossed
  ring_->SetTiltMax(-40);
  ASSERT_TRUE(tour_->SetCurrentScene(rect_));
  EXPECT_EQ(tour_->GetFovMin(), 30);
  EXPECT_EQ(tour_->GetFovMax(), 60);
  EXPECT_EQ(tour_->GetTiltMin(), -20);
  tour_->SetFov(120);
  tour_->ClampView();
  EXPECT_EQ(tour_->GetFov(), 60);
  ASSERT_TRUE(tour_->SetCurrentScene(ring_));
  const ViewLimits defaults;
  EXPECT_EQ(tour_->GetFovMin(), defaults.fovMin);
  EXPECT_EQ(tour_->GetFovMax(), defaults.fovMax);
  EXPECT_EQ(tour_->GetTiltMin(), defaults.tiltMin);
  EXPECT_EQ(tour_->GetTiltMax(), defaults.tiltMax);
}

}  // namespace
}  // namespace kv
