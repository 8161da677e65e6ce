// The package root: whole packages (tour + current or legacy skin) load,
// save to identical bytes and through files; malformed packages are refused
// with the root unchanged; skin ownership and the skin factory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CISkinnableMedia.h"
#include "authoring/packagewriter/PackageWriter.h"
#include "authoring/skinart/LegacySkinWriter.h"
#include "model/RecordFormat.h"
#include "skin/CBrindleSkin.h"
#include "skin/CISSkinnableView.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/SkinTestKit.h"
#include "support/TestClips.h"

namespace kv {
namespace {

// One colour for each of a button's four state pictures.
constexpr uint32_t kPlayColours[4] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFF808080};

// Saves any object with the context used for files, so the result can be compared byte for byte
// with a written package.
std::vector<uint8_t> Save(const CISObject& o) {
  return test::SaveBytes([&](CISFile& f, int32_t at) {
    return o.Save(&f, at, reinterpret_cast<void*>(CISkinnableMedia::kFileContext), nullptr);
  });
}

// Supplies one scene of each of two kinds. The clips named here are not created, which is enough
// because no test in this file plays a loaded package. Several checks rely on the name, id and
// description.
PackageDesc TwoScenes() {
  PackageDesc desc;
  desc.name = u"Demo";
  desc.description = u"Two rooms";
  desc.id = 5;
  desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular},
                 {u"Dome", u"dome.mp4", CIScene::kKindCircular}};
  return desc;
}

std::unique_ptr<CISSkin> CurrentSkin(GraphicsDevice* device) {
  auto skin = std::make_unique<CISSkin>();
  auto frame = test::SolidFrame(device, 0xFF336699);
  // The button goes onto the frame before the frame is moved into the skin; afterwards `frame` is
  // null.
  frame->AddChild(test::SolidButton(device, u"Play", u"PLAY_PANORAMIC_VIDEO", {600, 460, 30, 30},
                                    kPlayColours, u"Play"));
  skin->SetBackground(std::move(frame));
  skin->SetName(u"Skin");
  skin->InitialWidth = 640;
  skin->InitialHeight = 480;
  return skin;
}

std::vector<uint8_t> LegacyPackage() {
  return WritePackageWithLegacySkin(TwoScenes(),
                                    [](int32_t at) { return skinart::WriteSimpleSkin(at); });
}

// Both packages are loaded, saved, loaded again and saved again. The second save must equal the
// first, which also holds for a legacy skin whose first save need not match the bytes it came
// from.
TEST(PackageRecords, SaveLoadSaveGivesTheSameBytesWithCurrentAndLegacySkins) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  const auto current = WritePackage(TwoScenes(), *CurrentSkin(device.get()));
  const auto legacy = LegacyPackage();
  for (const auto* original : {&current, &legacy}) {
    ASSERT_FALSE(original->empty());
    EXPECT_EQ(test::GetI32(*original, rec::kTotalSizeAt), static_cast<int32_t>(original->size()));
    CISkinnableMedia root;
    ASSERT_TRUE(root.Load(test::View(*original), 0, device.get()));
    const auto saved = Save(root);
    EXPECT_EQ(test::GetI32(saved, rec::kHeaderSizeAt), 96);
    EXPECT_EQ(test::GetI32(saved, rec::kTypeAt), 9);
    EXPECT_EQ(test::GetI32(saved, rec::kKindAt), 16);
    EXPECT_EQ(test::GetI32(saved, CISkinnableMedia::kClassCodeAt), 17);
    EXPECT_EQ(test::GetI32(saved, CISkinnableMedia::kTourClassCodeAt), 16);
    EXPECT_EQ(test::GetI32(saved, CISkinnableMedia::kTourTypeAt), 1);
    EXPECT_EQ(test::GetI32(saved, CISkinnableMedia::kTourKindAt), 13);
    EXPECT_EQ(test::GetI32(saved, rec::kTotalSizeAt), static_cast<int32_t>(saved.size()));
    // GetSavedSize is held only to being an upper bound, enough for reserving space, and not to
    // the exact length.
    EXPECT_LE(static_cast<int32_t>(saved.size()), root.GetSavedSize());
    if (original == &current) {
      EXPECT_EQ(saved, current) << "a current package saves as it was";
    }
    CISkinnableMedia again;
    ASSERT_TRUE(again.Load(test::View(saved), 0, device.get()));
    EXPECT_EQ(Save(again), saved);
    EXPECT_EQ(again.GetTour()->GetSceneCount(), 2);
    EXPECT_EQ(std::u16string(again.GetDescription()), u"Two rooms");
    EXPECT_TRUE(again.GetSkin()->IsValid());
  }
}

// Every field of a saved package root sits where the stored layout puts it,
// the offsets written out as numbers, and its parts follow one another:
// name, description, parameter list, tour, skin.
TEST(PackageRecords, EveryFieldSitsWhereTheStoredLayoutPutsIt) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  const auto b = WritePackage(TwoScenes(), *CurrentSkin(device.get()));
  // The reads below go up to offset 95, so a shorter record must stop the test here.
  ASSERT_GE(b.size(), 96u);
  const auto at = [&](int32_t offset) { return test::GetI32(b, offset); };
  // Compared as unsigned because the top bit is set and the value read as int32_t is negative.
  EXPECT_EQ(static_cast<uint32_t>(at(0)), 0xEF77537Au);
  EXPECT_EQ(at(4), 0x40400000);  // 3.0f
  EXPECT_EQ(at(8), 96);          // header size
  EXPECT_EQ(at(12), 9);          // record type: media
  EXPECT_EQ(at(16), 16);         // kind
  EXPECT_EQ(at(40), static_cast<int32_t>(b.size()));
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 44, b.begin() + 56)), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(at(56), 17);  // class code
  // Nine characters and a terminator at two bytes each: (9 + 1) * 2 = 20.
  EXPECT_EQ(at(60), 20);  // description: "Two rooms" and its terminator
  EXPECT_EQ(at(76), 16);  // the tour's class code, type and kind
  EXPECT_EQ(at(80), 1);
  EXPECT_EQ(at(84), 13);
  // Each part where the one before ends: (offset, size) pairs.
  const int32_t parts[][2] = {{28, 24}, {64, 60}, {32, 36}, {68, 72}, {88, 92}};
  EXPECT_EQ(at(28), 96) << "the name right after the header";
  // Each offset must equal the previous offset plus the previous size. A name of 10 bytes at 96
  // would put the description at 106, so a gap or an overlap anywhere in the chain fails.
  for (size_t i = 1; i < std::size(parts); ++i)
    EXPECT_EQ(at(parts[i][0]), at(parts[i - 1][0]) + at(parts[i - 1][1]))
        << "part at +" << parts[i][0];
  EXPECT_EQ(at(88) + at(92), static_cast<int32_t>(b.size())) << "the skin ends the record";
  // Follows the stored offset and reads the type field at +12 of the record found there, which
  // shows that the offset counts from the start of the package.
  EXPECT_EQ(at(at(68) + 12), 1) << "a tour record where +68 says";
  EXPECT_EQ(at(at(88) + 16), 13) << "a skin record where +88 says";
}

TEST(PackageRecords, SaveToFileAndOpenFileGiveTheSamePackage) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  test::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  CISkinnableMedia root;
  ASSERT_TRUE(root.Load(test::View(LegacyPackage()), 0, device.get()));
  // The temporary vector lives until the call returns, so its four bytes are there for
  // AddParameter to read.
  root.AddParameter(3, std::vector<int32_t>{42}.data(), 4, u"Answer", 9);
  const std::string path = folder.File("imedia.zip");
  // Widening character by character is right only for an ASCII path.
  const std::u16string wide(path.begin(), path.end());
  ASSERT_TRUE(root.SaveToFile(wide.c_str()));
  EXPECT_FALSE(root.SaveToFile(nullptr));
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)),
            static_cast<int64_t>(Save(root).size()));

  CISkinnableMedia second;
  // OpenFile takes only a path, so the device must be set beforehand.
  second.SetDevice(device.get());
  ASSERT_TRUE(second.OpenFile(wide.c_str()));
  EXPECT_EQ(std::u16string(second.GetName()), u"Demo");
  EXPECT_EQ(second.GetId(), 5);
  EXPECT_EQ(second.GetTour()->GetSceneCount(), 2);
  EXPECT_EQ(std::u16string(second.GetTour()->GetSceneAt(1)->GetName()), u"Dome");
  ASSERT_NE(second.FindParameterByName(u"Answer"), nullptr);
  EXPECT_EQ(second.GetSkin()->GetChildCount(), 10);
  EXPECT_EQ(Save(second), Save(root));
  // A file that cannot be opened must leave the loaded package in place; the name still being
  // "Demo" shows it.
  const std::u16string missing = wide + u".none";
  EXPECT_FALSE(second.OpenFile(missing.c_str()));
  EXPECT_EQ(std::u16string(second.GetName()), u"Demo");
}

// The names of the entries of a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  // Sorted because directory iteration has no fixed order. Subfolders are listed by name but not
  // entered.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Files written by this process may grow to `bytes` at most while it lives
// (a write beyond fails with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    // The signal is ignored before the limit takes effect; otherwise a write past the limit would
    // end the process.
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limited.rlim_cur = bytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so there is no moment with the limit in force
    // and the default signal action.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = SIG_DFL;
  bool ok_ = false;
};

// A save that cannot be completed reports false, leaves the file that was
// there as it was and leaves no partial or temporary file behind.
TEST(PackageRecords, AFailedSaveToFileLeavesNoPartOfAFile) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  CISkinnableMedia root;
  ASSERT_TRUE(root.Load(test::View(LegacyPackage()), 0, device.get()));
  // The package must be larger than the limit of 4096 bytes used below, or the first case would
  // save successfully.
  ASSERT_GT(Save(root).size(), 4096u);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* name;
    std::string target;  // relative to the folder
    bool limitFileSize;
  };
  const Case cases[] = {
      {"the disk takes only part of it", "imedia.zip", true},
      {"the folder does not exist", "missing/imedia.zip", false},
      {"the target is a folder", "folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder with an old imedia.zip and an empty subfolder, so nothing left
    // by one case can affect the next.
    test::TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(WriteFileBytes(folder.File("imedia.zip"), old));
    std::filesystem::create_directory(folder.File("folder"));
    const std::vector<std::string> before = Entries(folder.File(""));
    const std::string path = folder.File(c.target);
    const std::u16string wide(path.begin(), path.end());
    // Starts as true so that the check fails unless SaveToFile itself reports false.
    bool saved = true;
    if (c.limitFileSize) {
      // The limit holds for the whole process, so its scope ends right after the save, before the
      // checks run.
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.Ok());
      saved = root.SaveToFile(wide.c_str());
    } else {
      saved = root.SaveToFile(wide.c_str());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(Entries(folder.File("")), before);
    EXPECT_EQ(test::ReadFileBytes(folder.File("imedia.zip")), old);
    // Entries does not look into subfolders, so a temporary file left inside the target folder
    // needs this check of its own.
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("folder")));
  }
}

TEST(PackageRecords, AFailedLoadLeavesTheRootExactlyAsItWas) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  const auto good = WritePackage(TwoScenes(), *CurrentSkin(device.get()));
  // The offsets are read from the intact package and let the cases below reach into the skin and
  // tour records inside it.
  const int32_t skinAt = test::GetI32(good, CISkinnableMedia::kSkinOffsetAt);
  const int32_t tourAt = test::GetI32(good, CISkinnableMedia::kTourOffsetAt);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Some cases break the header, others a part that is read after the tour has loaded. The latter
  // would expose a root that takes over its new tour before the skin is known to be good.
  const Case cases[] = {
      {"class code 18", [](auto& b) { test::PutI32(b, CISkinnableMedia::kClassCodeAt, 18); }},
      {"tour class code 15",
       [](auto& b) { test::PutI32(b, CISkinnableMedia::kTourClassCodeAt, 15); }},
      {"tour pair (1, 12)", [](auto& b) { test::PutI32(b, CISkinnableMedia::kTourKindAt, 12); }},
      {"tour pair (2, 13)", [](auto& b) { test::PutI32(b, CISkinnableMedia::kTourTypeAt, 2); }},
      {"no magic", [](auto& b) { test::PutI32(b, rec::kMagicAt, 0); }},
      {"version 2.9", [](auto& b) { test::PutF32(b, rec::kVersionAt, 2.9f); }},
      {"tour record refused", [&](auto& b) { test::PutI32(b, tourAt + 56, 3); }},
      {"the tour loads, the skin does not (kind 2 background)",
       [&](auto& b) { test::PutI32(b, skinAt + CISSkin::kBackgroundKindAt, 2); }},
      {"the tour loads, the skin is past the end",
       [](auto& b) { test::PutI32(b, CISkinnableMedia::kSkinOffsetAt, 1 << 30); }},
      {"description without terminator",
       [](auto& b) {
         // Points the description at the record's last byte, where a two-byte terminator has no
         // room.
         test::PutI32(b, CISkinnableMedia::kDescriptionOffsetAt,
                      static_cast<int32_t>(b.size()) - 1);
       }},
      {"truncated", [](auto& b) { b.resize(60); }},
  };
  // The root starts from a legacy package under a name of its own, so anything taken over from the
  // damaged current package would alter its saved bytes.
  CISkinnableMedia root;
  ASSERT_TRUE(root.Load(test::View(LegacyPackage()), 0, device.get()));
  root.SetName(u"Before");
  const auto before = Save(root);
  // The pointers are kept as well because equal bytes alone would not reveal a tour or skin
  // replaced by an identical copy.
  CIVirtualTour* tour = root.GetTour();
  CISSkin* skin = root.GetSkin();
  for (const Case& c : cases) {
    // Each case damages its own copy, so the faults do not add up.
    auto bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(root.Load(test::View(bytes), 0, device.get())) << c.what;
    EXPECT_EQ(root.GetTour(), tour) << c.what;
    EXPECT_EQ(root.GetSkin(), skin) << c.what;
    EXPECT_EQ(Save(root), before) << c.what;
  }
  EXPECT_FALSE(root.Load(RecordBuffer(), 0, device.get()));

  // A successful load clears the name even when the package has none.
  PackageDesc unnamed = TwoScenes();
  unnamed.name.clear();
  ASSERT_TRUE(
      root.Load(test::View(WritePackage(unnamed, *CurrentSkin(device.get()))), 0, device.get()));
  // An absent name is reported as null, not as an empty string, and "Before" must not survive.
  EXPECT_EQ(root.GetName(), nullptr);
  EXPECT_NE(root.GetTour(), tour);
}

// A skin factory that notes the calling root in the variable `data` points to. The root takes
// ownership of the view it returns.
CISSkin* MakeView(CISkinnableMedia* root, void* data) {
  *static_cast<CISkinnableMedia**>(data) = root;
  return new CISSkinnableView();
}
CISSkin* MakeNothing(CISkinnableMedia*, void*) { return nullptr; }

TEST(PackageRoot, TheSkinFactoryChoosesTheSkinClass) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  const auto bytes = LegacyPackage();
  CISkinnableMedia root;
  CISkinnableMedia* seen = nullptr;
  // The factory is consulted during Load, so it has to be set first; `seen` then shows that it
  // received this very root.
  root.SetSkinFactory(&MakeView, &seen);
  ASSERT_TRUE(root.Load(test::View(bytes), 0, device.get()));
  EXPECT_EQ(seen, &root);
  EXPECT_NE(dynamic_cast<CISSkinnableView*>(root.GetSkin()), nullptr);

  root.SetSkinFactory(&MakeNothing, nullptr);
  ASSERT_TRUE(root.Load(test::View(bytes), 0, device.get()));
  EXPECT_NE(dynamic_cast<CBrindleSkin*>(root.GetSkin()), nullptr) << "null: the default skin";
}

TEST(PackageRoot, OwnershipOfTourAndSkin) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  // Declared outside the block so that the skin outlives the root.
  std::unique_ptr<CISSkin> kept;
  {
    CISkinnableMedia root;
    EXPECT_EQ(root.GetMediaType(), 9);
    EXPECT_EQ(root.GetMediaKind(), 16);
    EXPECT_EQ(root.GetClassCode(), 17);
    EXPECT_TRUE(root.GetOwnsSkin());
    EXPECT_FALSE(root.Play()) << "no tour";
    EXPECT_EQ(root.GetDuration(), 0);
    EXPECT_FALSE(root.SetTour(nullptr));
    auto* tour = new CIVirtualTour();
    EXPECT_TRUE(root.SetTour(tour));
    // Setting the same tour again must succeed without deleting it, as `tour` is used again just
    // below.
    EXPECT_TRUE(root.SetTour(tour));
    root.SetDevice(device.get());
    EXPECT_EQ(tour->GetDevice(), device.get()) << "host resources reach the tour";
    ASSERT_TRUE(root.Load(test::View(LegacyPackage()), 0, device.get()));
    EXPECT_NE(root.GetTour(), tour);
    // The device was given before the load, so the root must hand it on to the tour that the load
    // created.
    EXPECT_EQ(root.GetTour()->GetDevice(), device.get());
    // Ownership is given up before `kept` takes the pointer; otherwise both the root and `kept`
    // would delete the skin.
    root.SetOwnsSkin(false);
    kept.reset(root.GetSkin());
  }
  // The root is gone; the skin it did not own is whole.
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->IsValid());
  EXPECT_EQ(kept->GetChildCount(), 10);
}

// SetSkin replaces the skin; the old one is deleted only when the root owns
// it, so a skin handed to a window lives on. The new skin is the root's.
TEST(PackageRoot, SetSkinDeletesOnlyASkinTheRootOwns) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  CISkinnableMedia root;
  ASSERT_TRUE(root.Load(test::View(LegacyPackage()), 0, device.get()));
  EXPECT_FALSE(root.SetSkin(nullptr));
  // Setting the skin it already has must not delete it: the same skin is handed to windowSkin
  // below and its children are counted.
  EXPECT_TRUE(root.SetSkin(root.GetSkin()));
  root.SetOwnsSkin(false);
  std::unique_ptr<CISSkin> windowSkin(root.GetSkin());  // as the window holds it
  auto* next = new CISSkin();
  ASSERT_TRUE(root.SetSkin(next));
  EXPECT_EQ(root.GetSkin(), next);
  // The flag cleared above is true again, so giving up one skin does not carry over to its
  // successor.
  EXPECT_TRUE(root.GetOwnsSkin());
  EXPECT_EQ(windowSkin->GetChildCount(), 10);  // still whole
  // An owned skin is deleted when it is replaced (the leak check sees it).
  ASSERT_TRUE(root.SetSkin(new CISSkin()));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Writes the package seeds of the package fuzz target (the built-in skin
// and a small generated package) into the directory that
// KV_WRITE_PACKAGE_SEEDS names; skipped otherwise.
TEST(PackageSeeds, WrittenWhenAsked) {
  // Without the variable the test is skipped, so ordinary runs write no files.
  const char* dir = std::getenv("KV_WRITE_PACKAGE_SEEDS");
  if (!dir) GTEST_SKIP() << "set KV_WRITE_PACKAGE_SEEDS to a directory to write the seeds";
  KV_HEADLESS_DEVICE(device, 8, 8);
  // Takes the bytes by value because it extends them by one zero integer. A failed assertion
  // inside leaves only this lambda, so the next seed is still attempted.
  const auto write = [&](const char* name, std::vector<uint8_t> bytes) {
    test::PutI32(bytes, bytes.size(), 0);  // the fuzz target's second offset
    ASSERT_TRUE(WriteFileBytes(std::string(dir) + "/" + name, bytes));
  };
  write("package_builtin_skin.rec", skinart::WriteSimpleSkin());
  // A tiny frame and a single button keep this seed short.
  CISSkin small;
  auto frame = test::SolidFrame(device.get(), 0xFF336699, 8, 8);
  frame->AddChild(test::SolidButton(device.get(), u"Close", u"CLOSE", {600, 10, 20, 20},
                                    kPlayColours, u"Close"));
  small.SetBackground(std::move(frame));
  write("package_small.rec", WritePackage(TwoScenes(), small));
}

}  // namespace
}  // namespace kv
