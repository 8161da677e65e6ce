#include <gtest/gtest.h>

#include <filesystem>

#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "model/CISIOFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/media/HostEventQueue.h"
#include "platform/sys/ManualClock.h"
#include "platform/gfx/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "video/CIWindowsMedia.h"
#include "video/TestClips.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

std::vector<uint8_t> Save(const CISObject& o) {
  return test::SaveBytes([&](CISFile& f, int32_t at) { return o.Save(&f, at, nullptr, nullptr); });
}

CIScene* NewScene(const char16_t* name, int32_t kind, const char16_t* file = nullptr) {
  auto* s = new CIScene();
  s->SetName(name);
  s->SetMediaKind(kind);
  if (file) {
    CIDataSource source;
    source.SetKind(CIDataSource::kKindFile);
    source.SetLocation(file);
    s->SetDataSource(&source);
  }
  return s;
}

TEST(SceneList, SavesADirectoryOfScenesAndReadsItBack) {
  CIVirtualTour tour;
  tour.SetName(u"Tour");
  tour.SetDescription(u"Two rooms");
  ASSERT_TRUE(tour.AddScene(NewScene(u"Hall", CIScene::kKindRectangular, u"hall.mp4")));
  ASSERT_TRUE(tour.AddScene(NewScene(u"Dome", CIScene::kKindCircular, u"dome.mp4")));
  const auto bytes = Save(tour);
  EXPECT_EQ(GetI32(bytes, rec::kTypeAt), 1);
  EXPECT_EQ(GetI32(bytes, rec::kKindAt), 13);
  EXPECT_EQ(GetI32(bytes, 56), 16) << "class code";
  const int32_t list = GetI32(bytes, 68);
  EXPECT_EQ(GetI32(bytes, list + rec::kTypeAt), 15);
  EXPECT_EQ(GetI32(bytes, list + rec::kChildCountAt), 2);
  const int32_t dir = GetI32(bytes, list + rec::kDirectoryOffsetAt);
  EXPECT_EQ(GetI32(bytes, dir + 0), 14);
  EXPECT_EQ(GetI32(bytes, dir + 4), 14);
  EXPECT_EQ(GetI32(bytes, dir + 8), 2) << "kinds";
  EXPECT_EQ(GetI32(bytes, dir + 12), 3);
  EXPECT_EQ(GetI32(bytes, dir + 16), dir + 32) << "first scene right after the directory";

  CIVirtualTour loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetSceneCount(), 2);
  EXPECT_EQ(loaded.GetSceneAt(1)->GetMediaKind(), CIScene::kKindCircular);
  EXPECT_EQ(std::u16string(loaded.GetDescription()), u"Two rooms");
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(SceneList, EmptyListAndForeignEntries) {
  CIVirtualTour tour;
  const auto empty = Save(tour);
  const int32_t list = GetI32(empty, 68);
  EXPECT_EQ(GetI32(empty, list + rec::kChildCountAt), 0);
  EXPECT_EQ(GetI32(empty, list + rec::kDirectoryOffsetAt), 0);
  CIVirtualTour loaded;
  ASSERT_TRUE(loaded.Load(View(empty), 0, nullptr));
  EXPECT_NE(loaded.GetSceneList(), nullptr);
  EXPECT_EQ(loaded.GetSceneCount(), 0);

  tour.AddScene(NewScene(u"A", 2));
  tour.AddScene(NewScene(u"B", 2));
  auto bytes = Save(tour);
  const int32_t dir = GetI32(bytes, GetI32(bytes, 68) + rec::kDirectoryOffsetAt);
  PutI32(bytes, dir, 13);  // the first entry claims to be a data source
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetSceneCount(), 1);
  EXPECT_EQ(std::u16string(loaded.GetSceneAt(0)->GetName()), u"B");
}

TEST(Tour, LoadChecksTypeAndClassCode) {
  CIVirtualTour tour;
  tour.AddScene(NewScene(u"A", 2));
  const auto good = Save(tour);
  for (auto [at, value] : {std::pair{12, 0}, std::pair{56, 15}}) {
    auto bytes = good;
    PutI32(bytes, at, value);
    CIVirtualTour target;
    target.AddScene(NewScene(u"Mine", 2));
    EXPECT_FALSE(target.Load(View(bytes), 0, nullptr)) << at;
    EXPECT_EQ(target.GetSceneCount(), 1) << "unchanged";
  }
  auto damaged = good;
  PutI32(damaged, 68, 1 << 28);  // scene list far away
  CIVirtualTour target;
  ASSERT_TRUE(target.Load(View(damaged), 0, nullptr));
  EXPECT_EQ(target.GetSceneList(), nullptr);
  EXPECT_EQ(target.GetSceneAt(0), nullptr);
  EXPECT_FALSE(target.SetCurrentScene(target.GetSceneAt(0)));
}

TEST(Tour, FindByNameIsCaseSensitive) {
  CIVirtualTour tour;
  tour.AddScene(NewScene(u"Hall", 2));
  int32_t index = 7;
  EXPECT_EQ(tour.FindSceneByName(u"hall", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_NE(tour.FindSceneByName(u"Hall", &index), nullptr);
  EXPECT_EQ(index, 0);
  CIScene* s = tour.GetSceneAt(0);
  EXPECT_FALSE(tour.AddScene(s)) << "no duplicates";
  EXPECT_FALSE(tour.AddScene(nullptr));
}

TEST(Tour, CameraForwardingWithoutVideo) {
  ManualClock clock;
  CIVirtualTour tour(&clock);
  tour.SetPan(100.0);
  tour.SetFov(50.0);
  tour.SetDragSpeed(600.0);
  EXPECT_EQ(tour.GetViewer()->GetPan(), 100.0);
  EXPECT_EQ(tour.GetFov(), 50.0);
  EXPECT_DOUBLE_EQ(tour.GetViewer()->GetDragSpeed(), 600.0);
  EXPECT_FALSE(tour.Play()) << "no current scene";
  EXPECT_EQ(tour.GetDuration(), 0);
}

// A tour over generated clips, drawn headless.
class TourVideoTest : public ::testing::Test {
 protected:
  static uint32_t RedThenGreen(int32_t frame) { return frame < 8 ? 0xE02020 : 0x20E020; }
  static uint32_t BlueThenYellow(int32_t frame) { return frame < 8 ? 0x2020E0 : 0xE0E020; }

  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(64, 64);
    if (!device_) GTEST_SKIP() << "no headless graphics device";
    ASSERT_TRUE(test::MakeTestClip(folder_.File("rect.mp4"), 64, 32, 20, 1.0, false, RedThenGreen));
    ASSERT_TRUE(test::MakeTestClip(folder_.File("ring.mp4"), 64, 64, 20, 1.0, false, BlueThenYellow));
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
  // Draws until the centre shows a colour near one of `colours`.
  bool DrawUntil(std::initializer_list<uint32_t> colours, uint32_t* seen = nullptr) {
    return test::WaitFor([&] {
      Pump();
      const uint32_t c = DrawCentre();
      if (seen) *seen = c;
      for (uint32_t want : colours)
        if (Near(c, want)) return true;
      return false;
    }, std::chrono::milliseconds(8000));
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 40 || d < -40) return false;
    }
    return true;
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

}  // namespace
}  // namespace kv
