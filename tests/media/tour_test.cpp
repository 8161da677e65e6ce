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

TEST(SceneList, SavesADirectoryOfScenesAndReadsItBack) {
  CIVirtualTour tour;
  tour.SetName(u"Tour");
  tour.SetDescription(u"Two rooms");
  ASSERT_TRUE(tour.AddScene(NewScene(u"Hall", CIScene::kKindRectangular, u"hall.mp4")));
  ASSERT_TRUE(tour.AddScene(NewScene(u"Dome", CIScene::kKindCircular, u"dome.mp4")));
  const auto bytes = Save(tour);
  EXPECT_EQ(GetI32(bytes, 12), 1);   // record type
  EXPECT_EQ(GetI32(bytes, 16), 13);  // record kind
  EXPECT_EQ(GetI32(bytes, 56), 16) << "class code";
  const int32_t list = GetI32(bytes, 68);
  EXPECT_EQ(GetI32(bytes, list + 12), 15);       // the scene list's record type
  EXPECT_EQ(GetI32(bytes, list + 44), 2);        // child count
  const int32_t dir = GetI32(bytes, list + 48);  // directory offset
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
  ASSERT_TRUE(
      tour.GetSceneList()->AddParameter(CISParameter::kKindInteger, &value, 4, u"ListLevel", 2));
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
  EXPECT_EQ(GetI32(empty, list + 44), 0);  // child count
  EXPECT_EQ(GetI32(empty, list + 48), 0);  // directory offset
  CIVirtualTour loaded;
  ASSERT_TRUE(loaded.Load(View(empty), 0, nullptr));
  EXPECT_NE(loaded.GetSceneList(), nullptr);
  EXPECT_EQ(loaded.GetSceneCount(), 0);

  tour.AddScene(NewScene(u"A", 2));
  tour.AddScene(NewScene(u"B", 2));
  auto bytes = Save(tour);
  const int32_t dir = GetI32(bytes, GetI32(bytes, 68) + 48);  // the list's directory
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
#define KV_PAIR(Name)                                                            \
  Pair {                                                                         \
#Name, [](CIVirtualTour& t, double v) { t.Set##Name(v); },                     \
       [](const CIVirtualTour& t) { return t.Get##Name(); },                           \
       [](CIViewer& w, double v) { w.Set##Name(v); },                                  \
       [](const CIViewer& w) { return w.Get##Name(); } \
  }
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
    EXPECT_DOUBLE_EQ(pairs[i].viewerGet(viewer), 250.0 * (i + 1))
        << "set through the tour: " << pairs[i].what;
  for (size_t i = 0; i < std::size(pairs); ++i) pairs[i].viewerSet(viewer, -125.0 * (i + 1));
  for (size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_DOUBLE_EQ(pairs[i].get(tour), -125.0 * (i + 1))
        << "read through the tour: " << pairs[i].what;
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
      {"stop",
       [](CIVirtualTour& t) {
         t.SetMotion(1, 1, 0);
         t.StopMotion();
       },
       0, 0, 0},
      {"zoom in", [](CIVirtualTour& t) { t.ZoomInStart(); }, 0, 0, -0.3125},
      {"zoom out", [](CIVirtualTour& t) { t.ZoomOutStart(); }, 0, 0, 0.3125},
      {"end zoom",
       [](CIVirtualTour& t) {
         t.ZoomOutStart();
         t.EndZoom();
       },
       0, 0, 0},
      {"drag",
       [](CIVirtualTour& t) {
         t.MouseDown(10, 10);
         t.MouseMove(20, 30);
       },
       -100, 100, 0},
      {"release",
       [](CIVirtualTour& t) {
         t.MouseDown(10, 10);
         t.MouseUp(0, 0);
         t.MouseMove(20, 30);
       },
       0, 0, 0},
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

}  // namespace
}  // namespace kv
