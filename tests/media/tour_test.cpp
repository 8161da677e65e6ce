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
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/media/HostEventQueue.h"
#include "platform/sys/ManualClock.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"
#include "support/Colours.h"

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

TEST(SceneList, ParametersAndTheListLoadWhateverTheirSizeWordsSay) {
  // Records written by other tools may leave a child's size word 0; the tour
  // reads only the offsets of its parameter list and scene list, the scene
  // list only the offset of its parameter list.
  const int32_t value = 5;
  CIVirtualTour tour;
  ASSERT_TRUE(tour.AddParameter(CISParameter::kKindInteger, &value, 4, u"TourLevel", 1));
  ASSERT_TRUE(tour.AddScene(NewScene(u"Hall", CIScene::kKindRectangular, u"hall.mp4")));
  ASSERT_TRUE(tour.GetSceneList()->AddParameter(CISParameter::kKindInteger, &value, 4, u"ListLevel", 2));
  auto bytes = Save(tour);
  const int32_t list = GetI32(bytes, 68);
  PutI32(bytes, 36, 0);         // the tour's parameter-list size
  PutI32(bytes, 72, 0);         // the scene-list size
  PutI32(bytes, list + 36, 0);  // the scene list's parameter-list size
  CIVirtualTour loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetParameterCount(), 1);
  EXPECT_EQ(std::u16string(loaded.GetParameterAt(0)->GetName()), u"TourLevel");
  ASSERT_NE(loaded.GetSceneList(), nullptr);
  EXPECT_EQ(loaded.GetSceneCount(), 1);
  ASSERT_EQ(loaded.GetSceneList()->GetParameterCount(), 1);
  EXPECT_EQ(std::u16string(loaded.GetSceneList()->GetParameterAt(0)->GetName()), u"ListLevel");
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

TEST(SceneList, CopyListFromClonesTheScenesInOrder) {
  CISceneList source;
  source.SetName(u"Rooms");
  source.SetDescription(u"Theirs");
  source.SetId(9);
  source.Add(NewScene(u"A", CIScene::kKindRectangular, u"a.mp4"));
  source.Add(NewScene(u"B", CIScene::kKindCircular, u"b.mp4"));
  source.Add(NewScene(u"C", CIScene::kKindRectangular));
  source.GetAt(1)->SetInitialPan(45);
  source.GetAt(1)->SetId(21);
  const auto sourceBytes = Save(source);

  CISceneList target;
  target.SetDescription(u"Mine");
  target.Add(NewScene(u"Old", 2));
  EXPECT_FALSE(target.CopyListFrom(nullptr));
  EXPECT_FALSE(target.CopyListFrom(&target));
  EXPECT_EQ(target.GetCount(), 1) << "refused copies change nothing";

  ASSERT_TRUE(target.CopyListFrom(&source));
  ASSERT_EQ(target.GetCount(), 3) << "the old scene is gone";
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NE(target.GetAt(i), source.GetAt(i)) << i << ": a copy, not the same scene";
    EXPECT_EQ(Save(*target.GetAt(i)), Save(*source.GetAt(i))) << i;
  }
  EXPECT_EQ(std::u16string(target.GetName()), u"Rooms");
  EXPECT_EQ(target.GetId(), 9);
  EXPECT_EQ(std::u16string(target.GetDescription()), u"Mine") << "the description is not taken";
  EXPECT_EQ(Save(source), sourceBytes) << "the source is untouched";

  const auto clone = source.Clone();
  const auto* list = dynamic_cast<const CISceneList*>(clone.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(std::u16string(list->GetAt(2)->GetName()), u"C");
  EXPECT_EQ(Save(*list->GetAt(1)), Save(*source.GetAt(1)));
  EXPECT_EQ(list->GetId(), 9);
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

TEST(Tour, CameraOperationsGoToTheViewerOperationOfTheSameName) {
  // Every pair gets its own value through the tour, then another through
  // the viewer: a pair wired to the wrong viewer operation shows up.
  struct Pair {
    const char* what;
    std::function<void(CIVirtualTour&, double)> set;
    std::function<double(const CIVirtualTour&)> get;
    std::function<void(CIViewer&, double)> viewerSet;
    std::function<double(const CIViewer&)> viewerGet;
  };
#define KV_PAIR(Name)                                                                 \
  Pair{#Name, [](CIVirtualTour& t, double v) { t.Set##Name(v); },                     \
       [](const CIVirtualTour& t) { return t.Get##Name(); },                           \
       [](CIViewer& w, double v) { w.Set##Name(v); },                                  \
       [](const CIViewer& w) { return w.Get##Name(); }}
  const Pair pairs[] = {
      KV_PAIR(DragSpeed), KV_PAIR(ButtonSpeed), KV_PAIR(Damping), KV_PAIR(Pan),
      KV_PAIR(Tilt),      KV_PAIR(Fov),         KV_PAIR(PanMin),  KV_PAIR(PanMax),
      KV_PAIR(TiltMin),   KV_PAIR(TiltMax),     KV_PAIR(FovMin),  KV_PAIR(FovMax),
  };
#undef KV_PAIR
  ManualClock clock;
  CIVirtualTour tour(&clock);
  CIViewer& viewer = *tour.GetViewer();
  for (size_t i = 0; i < std::size(pairs); ++i) pairs[i].set(tour, 250.0 * (i + 1));
  for (size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_DOUBLE_EQ(pairs[i].viewerGet(viewer), 250.0 * (i + 1)) << "set through the tour: " << pairs[i].what;
  for (size_t i = 0; i < std::size(pairs); ++i) pairs[i].viewerSet(viewer, -125.0 * (i + 1));
  for (size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_DOUBLE_EQ(pairs[i].get(tour), -125.0 * (i + 1)) << "read through the tour: " << pairs[i].what;
  tour.SetViewFlag(7);
  EXPECT_EQ(viewer.GetViewFlag(), 7);
  viewer.SetViewFlag(3);
  EXPECT_EQ(tour.GetViewFlag(), 3);

  // Commands: each leaves the viewer in the state of its own operation.
  const struct {
    const char* what;
    std::function<void(CIVirtualTour&)> command;
    double panTarget, tiltTarget, zoomTarget;
  } commands[] = {
      {"pan left", [](CIVirtualTour& t) { t.PanLeft(); }, 100, 0, 0},
      {"pan right", [](CIVirtualTour& t) { t.PanRight(); }, -100, 0, 0},
      {"tilt up", [](CIVirtualTour& t) { t.TiltUp(); }, 0, -50, 0},
      {"tilt down", [](CIVirtualTour& t) { t.TiltDown(); }, 0, 50, 0},
      {"motion", [](CIVirtualTour& t) { t.SetMotion(0.5, 0.25, 0.5); }, 15, -7.5, 25},
      {"stop", [](CIVirtualTour& t) { t.SetMotion(1, 1, 0); t.StopMotion(); }, 0, 0, 0},
      {"zoom in", [](CIVirtualTour& t) { t.ZoomInStart(); }, 0, 0, -0.3125},
      {"zoom out", [](CIVirtualTour& t) { t.ZoomOutStart(); }, 0, 0, 0.3125},
      {"end zoom", [](CIVirtualTour& t) { t.ZoomOutStart(); t.EndZoom(); }, 0, 0, 0},
      {"drag", [](CIVirtualTour& t) { t.MouseDown(10, 10); t.MouseMove(20, 30); }, -100, 100, 0},
      {"release", [](CIVirtualTour& t) { t.MouseDown(10, 10); t.MouseUp(0, 0); t.MouseMove(20, 30); }, 0, 0, 0},
  };
  for (const auto& c : commands) {
    CIVirtualTour t(&clock);
    c.command(t);
    EXPECT_EQ(t.GetViewer()->GetPanTarget(), c.panTarget) << c.what;
    EXPECT_EQ(t.GetViewer()->GetTiltTarget(), c.tiltTarget) << c.what;
    EXPECT_EQ(t.GetViewer()->GetZoomTarget(), c.zoomTarget) << c.what;
  }

  // A wheel notch each way: four fixed steps (plus less than one of inertia).
  for (int sign : {-1, +1}) {
    CIVirtualTour t(&clock);
    t.SetFov(70);
    if (sign < 0)
      t.ZoomInSteps(4);
    else
      t.ZoomOutSteps(4);
    const double change = sign * (t.GetViewer()->GetFov() - 70);
    EXPECT_GE(change, 4 * 0.3125) << sign;
    EXPECT_LT(change, 5 * 0.3125) << sign;
  }

  // Clamping and the camera step reach the viewer too.
  CIVirtualTour t(&clock);
  t.SetPan(-10);
  t.ClampView();
  EXPECT_EQ(t.GetViewer()->GetPan(), 350.0);
  t.PanLeft();
  clock.Advance(50);
  t.UpdateView();
  EXPECT_GT(t.GetViewer()->GetPan(), 350.0);
}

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
    if (!device_) GTEST_SKIP() << "no headless graphics device";
    ASSERT_TRUE(test::MakeTestClip(folder_.File("rect.mp4"), 64, 32, 20, 3.0, false, RedThenGreen));
    ASSERT_TRUE(test::MakeTestClip(folder_.File("ring.mp4"), 64, 64, 20, 3.0, false, BlueThenYellow));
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
    return test::WaitFor([&] {
      Pump();
      const uint32_t c = DrawCentre();
      if (seen) *seen = c;
      for (uint32_t want : colours)
        if (test::ColoursNear(c, want, 40)) return true;
      return false;
    }, std::chrono::milliseconds(30000));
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
  // Stored view settings that the viewer does not take.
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
  EXPECT_EQ(viewer.GetPanMin(), 0.0);
  EXPECT_EQ(viewer.GetFovMax(), 165.0);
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
