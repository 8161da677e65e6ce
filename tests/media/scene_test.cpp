/*
 * Saves scenes to bytes, loads them back, and opens generated clips to check what a scene records
 * and plays. The record is a fixed header of 188 bytes followed by the name, the description and
 * the children, which the header finds through offsets. The layout tests read or patch single
 * header words, then save or load again to see the effect. A bad header makes Load fail and change
 * nothing, while a bad child offset only gives that child its defaults. The video tests share a
 * fixture that provides a folder with a clip, a device and a host event queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>

#include "imaging/CISImage.h"
#include "media/CIScene.h"
#include "media/CLens.h"
#include "model/CISIOFile.h"
#include "model/RecordFormat.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/DeviceRequirement.h"
#include "support/RecordTestUtil.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

// With no directory given, only the record's bytes are produced and no entry is filled.
std::vector<uint8_t> Save(const CISObject& o, ChildDirectory* dir = nullptr) {
  return test::SaveBytes([&](CISFile& f, int32_t at) { return o.Save(&f, at, nullptr, dir); });
}

void Fill(CIScene& s) {
  s.SetName(u"Hall");
  s.SetDescription(u"Main hall");
  s.SetId(3);
  s.SetMediaKind(CIScene::kKindCircular);
  s.SetHorizontalOrientation(11);
  s.SetVerticalOrientation(12);
  s.SetCircleCenterX(320);
  s.SetInnerRadius(40);
  s.SetOuterRadius(200);
  // Fractions on both sides of zero tell truncation from rounding down: the record must hold 12
  // and -12, where rounding down would give -13.
  s.SetInitialPan(12.9);
  s.SetInitialTilt(-12.9);
  s.SetFovMin(20.5);
  s.SetViewFlag(5);
  s.SetDragSpeed(750.0);  // stored 1.5
  s.SetDamping(4.9);
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"hall.mp4");
  // Source and lens are locals of this function, so the scene has to keep its own copies of both.
  s.SetDataSource(&source);
  CLens lens;
  lens.SetLensName(u"Fisheye");
  lens.SetAngles(-30.0f, 60.0f);
  s.SetLens(&lens);
}

TEST(Scene, RecordStoresWholeDegreesAndScaledSpeeds) {
  CIScene scene;
  Fill(scene);
  ChildDirectory dir(1);
  const auto bytes = Save(scene, &dir);
  EXPECT_EQ(GetI32(bytes, 12), 0);                       // record type
  EXPECT_EQ(GetI32(bytes, 16), CIScene::kKindCircular);  // record kind
  // The name comes right after the header. "Hall" with its terminator is 5 units of 2 bytes, which
  // puts the description at 198.
  EXPECT_EQ(GetI32(bytes, 28), 188);                     // name offset
  EXPECT_EQ(GetI32(bytes, 160), 188 + 10) << "description follows the name";
  EXPECT_EQ(GetI32(bytes, 100), 12);
  EXPECT_EQ(GetI32(bytes, 104), -12);
  EXPECT_EQ(GetI32(bytes, 128), 20) << "FovMin";
  EXPECT_EQ(GetI32(bytes, 136), 1) << "view flag as 0 or 1";
  EXPECT_EQ(GetI32(bytes, 140), 1) << "drag speed's stored 1.5 truncated";
  EXPECT_EQ(GetI32(bytes, 152), 4);
  EXPECT_EQ(GetI32(bytes, 40), static_cast<int32_t>(bytes.size()));  // total size
  EXPECT_EQ(dir.types[0], CIScene::kClassCode) << "directory entry named by class code";
  EXPECT_EQ(dir.kinds[0], CIScene::kKindCircular);
  EXPECT_EQ(dir.sizes[0], static_cast<int32_t>(bytes.size()));

  CIScene loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetInitialPan(), 12.0);
  EXPECT_EQ(loaded.GetInitialTilt(), -12.0);
  // 750 is 1.5 times 500. The record keeps only the 1, so the speed comes back as 500.
  EXPECT_EQ(loaded.GetDragSpeed(), 500.0);
  EXPECT_EQ(loaded.GetButtonSpeed(), 500.0);
  EXPECT_EQ(loaded.GetViewFlag(), 1);
  EXPECT_EQ(loaded.GetMediaKind(), CIScene::kKindCircular);
  EXPECT_EQ(loaded.GetOuterRadius(), 200);
  EXPECT_EQ(std::u16string(loaded.GetDescription()), u"Main hall");
  EXPECT_EQ(std::u16string(loaded.GetDataSource()->GetLocation()), u"hall.mp4");
  EXPECT_EQ(loaded.GetLens()->GetLensName(), u"Fisheye");
  EXPECT_EQ(loaded.GetLens()->GetMaxAngle(), 60.0f);
  EXPECT_EQ(Save(loaded), Save(loaded)) << "stable";
  // Fractions are lost in the first save. From then on the values are whole, and another round
  // must not change a byte.
  CIScene again;
  ASSERT_TRUE(again.Load(View(Save(loaded)), 0, nullptr));
  EXPECT_EQ(Save(again), Save(loaded)) << "save, load, save gives the same bytes";
}

TEST(Scene, EveryHeaderFieldHasItsOwnPlace) {
  // Each field gets a value that no other field has, so two fields read or
  // written at each other's place show up.
  using Get = std::function<double(const CIScene&)>;
  // The speed getters return 500 times the stored word, so their entries divide by 500 to compare
  // with it. The view flag at 136 is not listed because it cannot hold a distinct value: it reads
  // back as 0 or 1.
  const struct {
    const char* what;
    size_t at;
    Get get;
  } fields[] = {
      {"image width", 64, [](const CIScene& s) { return s.GetImageWidth(); }},
      {"image height", 68, [](const CIScene& s) { return s.GetImageHeight(); }},
      {"bit depth", 72, [](const CIScene& s) { return s.GetImageBitDepth(); }},
      {"horizontal code", 76, [](const CIScene& s) { return s.GetHorizontalOrientation(); }},
      {"vertical code", 80, [](const CIScene& s) { return s.GetVerticalOrientation(); }},
      {"centre x", 84, [](const CIScene& s) { return s.GetCircleCenterX(); }},
      {"centre y", 88, [](const CIScene& s) { return s.GetCircleCenterY(); }},
      {"inner radius", 92, [](const CIScene& s) { return s.GetInnerRadius(); }},
      {"outer radius", 96, [](const CIScene& s) { return s.GetOuterRadius(); }},
      {"initial pan", 100, [](const CIScene& s) { return s.GetInitialPan(); }},
      {"initial tilt", 104, [](const CIScene& s) { return s.GetInitialTilt(); }},
      {"initial fov", 108, [](const CIScene& s) { return s.GetInitialFov(); }},
      {"pan min", 112, [](const CIScene& s) { return s.GetPanMin(); }},
      {"pan max", 116, [](const CIScene& s) { return s.GetPanMax(); }},
      {"tilt min", 120, [](const CIScene& s) { return s.GetTiltMin(); }},
      {"tilt max", 124, [](const CIScene& s) { return s.GetTiltMax(); }},
      {"fov min", 128, [](const CIScene& s) { return s.GetFovMin(); }},
      {"fov max", 132, [](const CIScene& s) { return s.GetFovMax(); }},
      {"drag speed", 140, [](const CIScene& s) { return s.GetDragSpeed() / 500; }},
      {"button speed", 144, [](const CIScene& s) { return s.GetButtonSpeed() / 500; }},
      {"view mode", 148, [](const CIScene& s) { return s.GetViewMode(); }},
      {"damping", 152, [](const CIScene& s) { return s.GetDamping(); }},
  };
  auto bytes = Save(CIScene());
  // The 22 fields get the values 101 to 122 in table order, so a wrong value also tells which
  // field it came from.
  for (size_t i = 0; i < std::size(fields); ++i)
    PutI32(bytes, fields[i].at, 101 + static_cast<int32_t>(i));
  // The low byte is 0xA7. The other three are filled to show that they are ignored on reading and
  // written as zero.
  PutI32(bytes, 60, 0x5A5A5AA7);  // only the low byte is the user flag
  PutI32(bytes, 136, 9);          // any non-zero view flag reads as 1
  CIScene loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(fields[i].get(loaded), 101.0 + i) << "read: " << fields[i].what;
  EXPECT_EQ(loaded.GetFlag(), 0xA7);
  EXPECT_EQ(loaded.GetViewFlag(), 1);

  // Saved again, each value goes back to its own place.
  const auto saved = Save(loaded);
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(GetI32(saved, fields[i].at), 101 + static_cast<int32_t>(i))
        << "written: " << fields[i].what;
  EXPECT_EQ(GetI32(saved, 60), 0xA7) << "the flag's other three bytes are zero";
  EXPECT_EQ(GetI32(saved, 136), 1);
  // The words at 44, 48, 52 and 56 belong to none of the fields above and are saved as zero.
  for (size_t at = 44; at < 60; at += 4) EXPECT_EQ(GetI32(saved, at), 0) << at;
}

TEST(Scene, RefusedRecordsChangeNothing) {
  CIScene scene;
  Fill(scene);
  const auto good = Save(scene);
  const struct {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {{"type 1", 12, 1}, {"type 14", 12, 14}, {"magic", 0, 7}};
  // Every case starts from the good bytes and a new target, whose name would turn into "Hall" if a
  // refused record were applied in part.
  for (const auto& c : cases) {
    auto bytes = good;
    PutI32(bytes, c.at, c.value);
    CIScene target;
    target.SetName(u"Keep");
    EXPECT_FALSE(target.Load(View(bytes), 0, nullptr)) << c.what;
    EXPECT_EQ(std::u16string(target.GetName()), u"Keep") << c.what;
  }
  auto cut = good;
  // 150 is less than the 188 bytes of the header, so the words that locate the texts and children
  // are missing.
  cut.resize(150);
  CIScene target;
  EXPECT_FALSE(target.Load(View(cut), 0, nullptr)) << "header cut short";
}

TEST(Scene, BrokenChildrenFallBackToDefaults) {
  CIScene scene;
  Fill(scene);
  auto bytes = Save(scene);
  // Offset words, not sizes: the scene still loads, and only the lens and the data source lose
  // what was saved.
  PutI32(bytes, 172, 1 << 30);  // lens far outside
  PutI32(bytes, 164, -8);       // data source before the buffer
  CIScene loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetLens()->GetLensName(), CLens().GetLensName());
  EXPECT_EQ(loaded.GetDataSource()->GetLocation(), nullptr);
  EXPECT_EQ(std::u16string(loaded.GetName()), u"Hall");
}

TEST(Scene, ChildrenLoadFromTheirOffsetsWhateverTheirSizeWordsSay) {
  // Records written by other tools may leave a child's size word 0; the
  // scene reads only the offsets of its parameter list, data source and lens.
  CIScene scene;
  Fill(scene);
  const int32_t value = 7;
  // An added parameter is needed here, because an empty list would look the same whether it was
  // loaded or skipped.
  ASSERT_TRUE(scene.AddParameter(CISParameter::kKindInteger, &value, 4, u"Level", 1));
  auto bytes = Save(scene);
  // Size words of the parameter list, the data source and the lens, in that order. The offset
  // words stay as saved.
  for (size_t sizeWord : {size_t{36}, size_t{168}, size_t{176}}) PutI32(bytes, sizeWord, 0);
  CIScene loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetParameterCount(), 1) << "parameter list";
  EXPECT_EQ(std::u16string(loaded.GetParameterAt(0)->GetName()), u"Level");
  ASSERT_NE(loaded.GetDataSource(), nullptr);
  ASSERT_NE(loaded.GetDataSource()->GetLocation(), nullptr) << "data source";
  EXPECT_EQ(std::u16string(loaded.GetDataSource()->GetLocation()), u"hall.mp4");
  EXPECT_EQ(loaded.GetLens()->GetLensName(), u"Fisheye") << "lens";
}

TEST(Scene, ResetImageCircleFromPictureSize) {
  CIScene scene;
  auto bytes = Save(scene);
  // The picture size is patched into a record and loaded, so no video has to be opened for it.
  PutI32(bytes, 64, 1024);
  PutI32(bytes, 68, 512);
  ASSERT_TRUE(scene.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(scene.ResetImageCircle(), 64);
  // The centre is half of each side, 1024 / 2 and 512 / 2. The outer radius of 256 is the largest
  // that fits the height.
  EXPECT_EQ(scene.GetCircleCenterX(), 512);
  EXPECT_EQ(scene.GetCircleCenterY(), 256);
  EXPECT_EQ(scene.GetOuterRadius(), 256);
}

// Differs from a plain scene only in its media type, which is enough for CopySceneFrom to refuse.
class OtherMedia : public CIScene {
 public:
  OtherMedia() { MediaType = 1; }
};

TEST(Scene, CopyNeedsTheSameMediaType) {
  CIScene source;
  Fill(source);
  OtherMedia other;
  other.SetName(u"Other");
  EXPECT_FALSE(other.CopySceneFrom(&source));
  EXPECT_EQ(std::u16string(other.GetName()), u"Other");
  // The source's pan is 12.9, so the default 0 shows that nothing was copied before the refusal.
  EXPECT_EQ(other.GetInitialPan(), 0.0);

  CIScene copy;
  ASSERT_TRUE(copy.CopySceneFrom(&source));
  // A copy does not pass through the record, so it keeps the 12.9 that a save and load would cut
  // to 12.
  EXPECT_EQ(copy.GetInitialPan(), 12.9) << "stored values, no truncation";
  EXPECT_EQ(copy.GetDragSpeed(), 750.0);
  EXPECT_EQ(copy.GetMediaKind(), CIScene::kKindCircular);
  EXPECT_EQ(copy.GetLens()->GetLensName(), u"Fisheye");
  // The copy owns a separate lens, so a change to one scene's lens does not reach the other.
  EXPECT_NE(copy.GetLens(), source.GetLens());
  EXPECT_FALSE(copy.CopySceneFrom(&copy));
  auto clone = source.Clone();
  // Clones are compared through their saved bytes, which covers the stored header, texts and
  // children at once.
  EXPECT_EQ(Save(*clone), Save(source));
}

// Scenes that open real (generated) video files.
class SceneVideoTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so the tests can use the
  // device and the clip without checking them again.
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(16, 16);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    ASSERT_TRUE(test::MakeTestClip(folder_.File("clip one.mp4"), 64, 32, 25, 1.0, false));
    scene_.SetHostWindow(&host_);
    scene_.SetDevice(device_.get());
  }
  std::u16string Path(const std::string& name) { return Utf8ToUtf16(folder_.File(name)); }

  // Members are destroyed in reverse order. The scene holds plain pointers to the device and the
  // host queue, so it must stay declared after both, and the folder comes first so that it
  // outlives the open clip.
  test::TempFolder folder_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  CIScene scene_;
};

TEST_F(SceneVideoTest, OpenFileRecordsTheFileAndTheVideoSize) {
  ASSERT_TRUE(scene_.OpenFile(Path("clip one.mp4").c_str()));
  EXPECT_EQ(scene_.GetImageWidth(), 64);
  EXPECT_EQ(scene_.GetImageHeight(), 32);
  EXPECT_EQ(scene_.GetImageBitDepth(), 32);
  EXPECT_TRUE(scene_.IsMediaOpen());
  EXPECT_EQ(scene_.GetDataSource()->GetKind(), CIDataSource::kKindFile);
  // The data source keeps only the file name, while the source path keeps the whole path. Name and
  // description are the file name without its extension.
  EXPECT_EQ(std::u16string(scene_.GetDataSource()->GetLocation()), u"clip one.mp4");
  EXPECT_EQ(std::u16string(scene_.GetName()), u"clip one");
  EXPECT_EQ(std::u16string(scene_.GetDescription()), u"clip one");
  EXPECT_EQ(std::u16string(scene_.GetSourcePath()), Path("clip one.mp4"));

  // A record that claims 16 bits per pixel makes the open video unusable.
  auto bytes = Save(scene_);
  // Offset 72 is the bit depth, which was 32 after opening. Loading into the same scene that has
  // the clip open is what makes the effect visible.
  PutI32(bytes, 72, 16);
  ASSERT_TRUE(scene_.Load(View(bytes), 0, nullptr));
  EXPECT_FALSE(scene_.IsMediaOpen());
}

TEST_F(SceneVideoTest, AStoredFrameImageSurvivesSavingAndCopyingWithoutAVideo) {
  // The record without a picture is the baseline: the saved picture must make the second one
  // longer.
  const auto without = Save(scene_);
  CISImage picture(device_.get(), 4, 2);
  ASSERT_TRUE(scene_.SetFrameImage(&picture));
  const auto with = Save(scene_);
  EXPECT_GT(with.size(), without.size()) << "the picture is saved";

  CIScene loaded;
  // The record holds a picture and images are created on a device, so this load passes one instead
  // of null.
  ASSERT_TRUE(loaded.Load(View(with), 0, device_.get()));
  EXPECT_EQ(Save(loaded), with) << "and saved again after loading";
  CIScene copy;
  ASSERT_TRUE(copy.CopySceneFrom(&loaded));
  EXPECT_EQ(Save(copy), with);
  EXPECT_EQ(Save(*loaded.Clone()), with);
}

TEST_F(SceneVideoTest, FailedOpenLeavesTheSceneAlone) {
  scene_.SetName(u"Keep");
  EXPECT_FALSE(scene_.OpenFile(Path("missing.mp4").c_str()));
  EXPECT_FALSE(scene_.OpenFile(nullptr));
  EXPECT_EQ(std::u16string(scene_.GetName()), u"Keep");
  EXPECT_EQ(scene_.GetImageWidth(), 0);
  // The failed calls left no location behind, so Activate below has no file to open.
  EXPECT_EQ(scene_.GetDataSource()->GetLocation(), nullptr);
  EXPECT_FALSE(scene_.Activate()) << "no file data source";
}

TEST_F(SceneVideoTest, ActivateAfterDeactivateOpensAgainFromTheDataSource) {
  // The current directory belongs to the whole process. Both activation results are kept in
  // variables and checked after it is restored, so that later tests do not run in the clip's
  // folder.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder_.File(""));
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(u"clip one.mp4");  // resolved against the current directory
  scene_.SetDataSource(&source);
  const bool first = scene_.Activate();
  scene_.Deactivate();
  // Deactivate must drop the video texture; otherwise the second Activate could succeed on what
  // the first one left.
  EXPECT_EQ(scene_.GetVideoTexture(), nullptr);
  const bool second = scene_.Activate();
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second) << "the new video media got the host's resources";
  EXPECT_TRUE(scene_.IsMediaOpen());
}

TEST_F(SceneVideoTest, FramesReachTheSinkUnderTheScenesLock) {
  // The counters are atomic because OnFrame may run on another thread than the test that reads
  // them. The locked flag starts true and turns false as soon as an empty frame arrives, so at the
  // end it tells whether each frame had content.
  struct Log : VideoFrameSink {
    std::atomic<int> frames{0};
    std::atomic<bool> locked{true};
    std::atomic<int> width{0};
    void OnFrame(const VideoFrame& frame) override {
      if (frame.IsEmpty()) locked = false;
      width = frame.width;
      ++frames;
    }
  } log;
  scene_.SetFrameSink(&log);
  ASSERT_TRUE(scene_.OpenFile(Path("clip one.mp4").c_str()));
  // Compares the pointers: the video has to use the very lock object of the scene, not one of its
  // own.
  EXPECT_EQ(scene_.GetVideoMedia()->GetLock(), scene_.GetLock())
      << "the video shares the scene's lock";
  ASSERT_TRUE(scene_.Play());
  ASSERT_TRUE(test::WaitFor([&] { return log.frames >= 3; }));
  // The sink is local to this test while the scene belongs to the fixture and lives longer, so it
  // must be detached before the test returns.
  scene_.SetFrameSink(nullptr);
  const int seen = log.frames;
  EXPECT_TRUE(log.locked);
  EXPECT_EQ(log.width, 64);
  EXPECT_TRUE(scene_.Stop());
  // One more frame is allowed, for a delivery that was already under way when the count was read.
  EXPECT_LE(log.frames, seen + 1) << "no frames after the listener is removed";
}

TEST(SceneName, PathsSplitOnEitherSeparator) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  auto device = GraphicsDevice::CreateHeadless(8, 8);
  if (!device) KV_DEVICE_MISSING("no headless graphics device");
  // Only the first path needs a folder. On Linux the second clip is a single file in the top
  // folder whose name contains the backslash.
  std::filesystem::create_directories(folder.File("sub"));
  // On Linux a backslash can be part of a file name; the scene still splits there.
  for (const char* name : {"sub/a.b.mp4", "dir\\c.mp4"})
    ASSERT_TRUE(test::MakeTestClip(folder.File(name), 16, 16, 10, 0.3, false));
  HostEventQueue host;
  // Only the last extension is removed from the name, so "a.b.mp4" becomes "a.b".
  const struct {
    const char* path;
    std::u16string file, base;
  } cases[] = {{"sub/a.b.mp4", u"a.b.mp4", u"a.b"}, {"dir\\c.mp4", u"c.mp4", u"c"}};
  for (const auto& c : cases) {
    // A new scene for each path, because a successful open replaces the name and location. It is
    // declared after the host and the device, so it is gone before they are.
    CIScene scene;
    scene.SetHostWindow(&host);
    scene.SetDevice(device.get());
    ASSERT_TRUE(scene.OpenFile(Utf8ToUtf16(folder.File(c.path)).c_str())) << c.path;
    EXPECT_EQ(std::u16string(scene.GetDataSource()->GetLocation()), c.file);
    EXPECT_EQ(std::u16string(scene.GetName()), c.base);
  }
}

}  // namespace
}  // namespace kv
