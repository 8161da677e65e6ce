// The package maker: a manifest naming every kind of value goes through the
// maker and the package is read back with the player's loader (and the
// inspector) value by value; a table of faulty manifests, each reported with
// its manifest path; the command line writes nothing on a fault.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/CISkinnableMedia.h"
#include "app/PlayerCommands.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "imaging/CISImage.h"
#include "inspect/Inspector.h"
#include "media/CIScene.h"
#include "media/CLens.h"
#include "model/CIDataSource.h"
#include "model/RecordBuffer.h"
#include "platform/sys/Utf.h"
#include "support/HeadlessDevice.h"
#include "tools/pack/Manifest.h"
#include "tools/pack/PackageBuilder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int32_t kPng = 3, kJpeg = 1;  // image file format codes

// A folder with the pictures a manifest names, made by the test.
class PackFolder {
 public:
  // Lays out the folder the tests share. Names in FullManifest() are bare file names, so the
  // pictures have to stand beside the manifest.json that Make() writes here.
  explicit PackFolder(GraphicsDevice* device) {
    // mkdtemp replaces the six X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kv_pack_XXXXXX";
    folder_ = mkdtemp(name) ? name : "";
    // Every picture has a width of its own (200, 20, 24, 80, 8, 16), so a test can tell from
    // GetWidth() alone which file ended up in which place. Keep the widths distinct when adding a
    // picture. None of the colours is pure black either, which is why the full manifest gives no
    // see-through warning.
    Picture(device, "frame.png", 200, 150, 0x30, 0x40, 0x50, kPng);
    Picture(device, "play.png", 20, 18, 0xE0, 0x20, 0x20, kPng);
    Picture(device, "play-over.jpg", 24, 22, 0x20, 0xE0, 0x20, kJpeg);
    Picture(device, "track.png", 80, 8, 0x80, 0x80, 0x80, kPng);
    Picture(device, "thumb.png", 8, 8, 0xF0, 0xF0, 0x10, kPng);
    Picture(device, "web.png", 16, 16, 0x10, 0x10, 0xF0, kPng);
    // Two kinds of bad picture. notes.png lacks an image signature and is reported as not a PNG or
    // JPEG picture; broken.png starts with the real eight-byte PNG signature followed by filler,
    // so it passes that check and only fails once it is decoded.
    Write("notes.png", "not a picture");
    Write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
  }
  ~PackFolder() {
    // With the error_code overload remove_all reports trouble through ec and does not throw for
    // file system errors, which matters in a destructor. An empty name means that no folder was
    // made, so nothing is removed.
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  const std::string& Path() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read straight away. An existing file is replaced. Folders are not created: a name such as
  // "out/x" needs "out" to exist first.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
  }
  // The files in the folder (to see that nothing was left behind).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Saves a picture of one solid, opaque colour. It returns void because the ASSERT_ macros leave
  // the function with a plain return; for the same reason a failure here ends only this helper,
  // and the constructor goes on to the next picture.
  void Picture(GraphicsDevice* device, const char* name, int32_t w, int32_t h, uint8_t r, uint8_t g,
               uint8_t b, int32_t format) {
    CISImage image(device, w, h);
    ASSERT_TRUE(image.Fill(r, g, b, 0xFF));
    ASSERT_TRUE(image.SaveToFile(Utf8ToUtf16(File(name)).c_str(), format)) << name;
  }
  std::string folder_;
};

// A manifest that uses every part of the format.
json FullManifest() {
  // Each call parses a new value, so a test can change its copy freely. The literal is raw: the \n
  // in the description reaches the JSON parser as an escape and becomes a line break there. Tests
  // address entries by position (button 0 is "Play", 1 "Zoom in", 2 "To the ring"; scene 0 is
  // "Pier", 1 "Ring"), so add new entries at the end of their list and adjust the expected counts.
  return json::parse(R"({
    "name": "Harbour",
    "description": "Two views\nof the harbour",
    "id": 7,
    "tour": {
      "name": "Harbour tour",
      "scenes": [
        {"name": "Pier", "video": "videos/pier.mp4", "picture": {"kind": "rectangular"},
         "view": {"pan": 90, "tilt": -5, "fov": 60},
         "limits": {"pan": [-180, 180], "tilt": [-60, 60], "fov": [20, 120]}},
        {"name": "Ring", "video": "ring.mp4",
         "picture": {"kind": "circular", "centre": [960, 540], "innerRadius": 120, "outerRadius": 530},
         "lens": {"name": "Ring lens", "angles": [-50.5, 30],
                  "points": [[0, 0], [0.25, 0.2], [0.5, 0.45], [0.75, 0.72], [1, 1]]},
         "orientation": {"horizontal": 11, "vertical": 12}}
      ]
    },
    "skin": {
      "size": [200, 150],
      "background": {"kind": "resizable", "image": "frame.png",
                     "bands": {"topLeft": 40, "topRight": 30, "bottomLeft": 50, "bottomRight": 60,
                               "edges": "stretch"}},
      "view": [5, 20, 190, 90],
      "initialSize": [400, 300], "minimumSize": [200, 150], "maximumSize": "screen",
      "buttons": [
        {"name": "Play", "at": [4, 120], "command": "PLAY_PANORAMIC_VIDEO", "tooltip": "Play",
         "images": {"normal": "play.png", "rollover": "play-over.jpg"}},
        {"name": "Zoom in", "at": [30, 120], "size": [24, 24], "command": "ZOOM_IN",
         "images": {"normal": "play.png", "pressed": "play-over.jpg", "disabled": "thumb.png"}},
        {"name": "To the ring", "at": [150, 120], "command": "SCENE", "scene": 1,
         "images": {"normal": "play.png"}}
      ],
      "slider": {"at": [60, 130], "images": {"normal": "track.png"},
                 "thumb": {"images": {"normal": "thumb.png", "rollover": "web.png"}},
                 "range": [0, 1000]},
      "texts": [{"name": "Title", "text": "Harbour at dusk", "at": [6, 2], "size": [150, 16]}],
      "links": [{"name": "Website", "at": [170, 2], "images": {"normal": "web.png"},
                 "url": "https://example.org/harbour", "newWindow": true, "tooltip": "Visit"}]
    }
  })");
}

// Turns a null string into an empty one so that it can be compared and printed. Null and "" look
// the same afterwards, so a test that cares about the difference compares the pointer itself.
std::u16string Str(const char16_t* s) { return s ? s : u""; }

// The outcome of Make(): errors come from whichever step failed, and bytes hold the finished
// package.
struct Built {
  std::vector<std::string> errors;
  std::vector<uint8_t> bytes;
};

// Runs a manifest's text through both steps, reading and building. Errors from reading end it
// before BuildPackage is called, so faults found in the text and faults found with the pictures
// loaded do not appear together. The builder's warnings are not passed on; the warnings test calls
// the two steps itself.
Built Make(const PackFolder& folder, const std::string& text, GraphicsDevice* device) {
  folder.Write("manifest.json", text);
  pack::ManifestResult read = pack::ReadManifest(folder.File("manifest.json"));
  if (!read.errors.empty()) return {read.errors, {}};
  pack::BuildResult built = pack::BuildPackage(read.manifest, device);
  return {built.errors, built.bytes};
}

// Joins messages one to a line, for failure output and for searching them as one text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(PackManifest, EveryValueOfTheManifestReadsBackFromThePackage) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  PackFolder folder(device.get());
  // Starts below any real progress value, so a first report of 0 counts as rising. Equal reports
  // in a row are allowed, a step back is remembered in rising for good, and the last report has to
  // be exactly 1.0.
  double last = -1.0;
  bool rising = true;
  folder.Write("manifest.json", FullManifest().dump(2));
  pack::ManifestResult read = pack::ReadManifest(folder.File("manifest.json"));
  ASSERT_TRUE(read.errors.empty()) << Lines(read.errors);
  pack::BuildResult built = pack::BuildPackage(read.manifest, device.get(), [&](double done) {
    rising = rising && done >= last;
    last = done;
  });
  ASSERT_TRUE(built.errors.empty()) << Lines(built.errors);
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 1.0);

  // Read back independently with the loader.
  CISkinnableMedia root;
  root.SetDevice(device.get());
  // The loader is given only the bytes, not the manifest, so what is checked below has to have
  // been stored in the package.
  ASSERT_TRUE(root.Load(RecordBuffer(built.bytes.data(), built.bytes.size()), 0, device.get()));
  EXPECT_EQ(Str(root.GetName()), u"Harbour");
  EXPECT_EQ(Str(root.GetDescription()), u"Two views\nof the harbour");
  EXPECT_EQ(root.GetId(), 7);
  CIVirtualTour* tour = root.GetTour();
  ASSERT_NE(tour, nullptr);
  EXPECT_EQ(Str(tour->GetName()), u"Harbour tour");
  ASSERT_EQ(tour->GetSceneCount(), 2);

  const CIScene* pier = tour->GetSceneAt(0);
  EXPECT_EQ(Str(pier->GetName()), u"Pier");
  ASSERT_NE(pier->GetDataSource(), nullptr);
  EXPECT_EQ(Str(pier->GetDataSource()->GetLocation()), u"videos/pier.mp4");  // as written
  EXPECT_EQ(pier->GetMediaKind(), CIScene::kKindRectangular);
  // The manifest's pan is a heading (90: a quarter turn to the right); the
  // scene stores the viewer's pan, which grows to the left.
  EXPECT_EQ(pier->GetInitialPan(), -90.0);
  EXPECT_EQ(pier->GetInitialTilt(), -5.0);
  EXPECT_EQ(pier->GetInitialFov(), 60.0);
  EXPECT_EQ(pier->GetPanMin(), -180.0);
  EXPECT_EQ(pier->GetPanMax(), 180.0);
  EXPECT_EQ(pier->GetTiltMin(), -60.0);
  EXPECT_EQ(pier->GetTiltMax(), 60.0);
  EXPECT_EQ(pier->GetFovMin(), 20.0);
  EXPECT_EQ(pier->GetFovMax(), 120.0);

  const CIScene* ring = tour->GetSceneAt(1);
  EXPECT_EQ(ring->GetMediaKind(), CIScene::kKindCircular);
  EXPECT_EQ(ring->GetCircleCenterX(), 960);
  EXPECT_EQ(ring->GetCircleCenterY(), 540);
  EXPECT_EQ(ring->GetInnerRadius(), 120);
  EXPECT_EQ(ring->GetOuterRadius(), 530);
  EXPECT_EQ(ring->GetHorizontalOrientation(), 11);
  EXPECT_EQ(ring->GetVerticalOrientation(), 12);
  EXPECT_EQ(ring->GetInitialFov(), 70.0);  // not given: the default
  const CLens* lens = ring->GetLens();
  EXPECT_EQ(lens->GetLensName(), u"Ring lens");
  // -50.5 and 30 have exact float values, so they can be compared for equality.
  EXPECT_EQ(lens->GetMinAngle(), -50.5f);
  EXPECT_EQ(lens->GetMaxAngle(), 30.0f);
  const float xs[5] = {0, 0.25f, 0.5f, 0.75f, 1}, ys[5] = {0, 0.2f, 0.45f, 0.72f, 1};
  ASSERT_EQ(lens->GetCurve()->GetKnotCount(), 5);
  // The manifest's five points are found at indexes 1 to 5 of the knot arrays, hence the i + 1;
  // GetKnotCount() says 5 and does not count the entry at index 0.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lens->GetCurve()->GetKnotX()[i + 1], xs[i]);
    EXPECT_EQ(lens->GetCurve()->GetKnotY()[i + 1], ys[i]);
  }

  const CISSkin* skin = root.GetSkin();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetBackgroundKind(), CISSkin::kBackgroundResizable);
  EXPECT_EQ(skin->DesignPlacement().Width, 200);
  EXPECT_EQ(skin->DesignPlacement().Height, 150);
  EXPECT_EQ(skin->InitialWidth, 400);
  EXPECT_EQ(skin->InitialHeight, 300);
  EXPECT_EQ(skin->MinSizeEnabled, 1);
  EXPECT_EQ(skin->MinWidth, 200);
  EXPECT_EQ(skin->MaxSizeEnabled, 1);
  // "screen" switches the maximum on and stores a width of 0 in place of a number of pixels.
  EXPECT_EQ(skin->MaxWidth, 0);  // the screen's
  const CISBackground* bg = skin->GetBackground();
  EXPECT_EQ(bg->GetImage()->GetWidth(), 200);
  ASSERT_NE(skin->GetViewArea(), nullptr);
  const ComponentRect view = skin->GetViewArea()->DesignPlacement();
  EXPECT_EQ(view, (ComponentRect{5, 20, 190, 90}));
  // The corners' widths, the rows from the view area; the edges stretch.
  struct BandWant {
    const char16_t* name;
    ComponentRect rect;
  };
  // Worked out from the 200 x 150 skin and the view area at 5, 20 of 190 x 90. The top row is 20
  // high; the bottom row starts at 20 + 90 = 110 and is 150 - 110 = 40 high. The top edge fills
  // 200 - 40 - 30 = 130 between its corners, the bottom edge 200 - 50 - 60 = 90. The side edges
  // are 5 wide each, the right one starting at 5 + 190 = 195. Together with the view area the
  // eight bands cover the skin without gaps or overlaps.
  for (const BandWant& b : {BandWant{kTopLeftBand, {0, 0, 40, 20}},
                            {kTopPadding, {40, 0, 130, 20}},
                            {kTopRightBand, {170, 0, 30, 20}},
                            {kRightPadding, {195, 20, 5, 90}},
                            {kBottomRightBand, {140, 110, 60, 40}},
                            {kBottomPadding, {50, 110, 90, 40}},
                            {kBottomLeftBand, {0, 110, 50, 40}},
                            {kLeftPadding, {0, 20, 5, 90}}}) {
    const CISPartition* band = bg->FindBandByName(b.name, nullptr);
    ASSERT_NE(band, nullptr) << Utf16ToUtf8(b.name);
    EXPECT_EQ(band->DesignPlacement(), b.rect) << Utf16ToUtf8(b.name);
    // Mode 0 is what "edges": "stretch" becomes; the corners carry it too.
    EXPECT_EQ(band->GetTileMode(), 0) << Utf16ToUtf8(b.name);
  }
  // Three buttons, the slider, the text and the link. The view area and the background are reached
  // through their own getters and are not part of this count.
  EXPECT_EQ(skin->GetChildCount(), 6);

  const auto* play = dynamic_cast<const CISButton*>(skin->FindChildByName(u"Play", nullptr));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->DesignPlacement(), (ComponentRect{4, 120, 20, 18}));  // the normal picture's size
  const CISCommand* command = play->GetCommandAt(0);
  EXPECT_EQ(Str(command->GetName()), u"PLAY_PANORAMIC_VIDEO");
  // A button with a command word has no action object; a link, checked further down, has one that
  // carries its address.
  EXPECT_EQ(command->GetAction(), nullptr);
  // Indexed by state: 0 is normal, 1 rollover, 3 disabled. The manifest gives this button only a
  // normal and a rollover picture, so the other states have to fall back to the normal one, 20
  // wide. The one tooltip is repeated in all four states.
  const int32_t playWidths[4] = {20, 24, 20, 20};  // rollover from the JPEG, the rest normal
  for (int32_t k = 0; k < 4; ++k) {
    ASSERT_NE(command->GetImageForState(k), nullptr);
    EXPECT_EQ(command->GetImageForState(k)->GetWidth(), playWidths[k]) << k;
    EXPECT_EQ(Str(command->GetStateByKind(k)->GetTooltipText()), u"Play");
  }
  const auto* zoom = dynamic_cast<const CISButton*>(skin->FindChildByName(u"Zoom in", nullptr));
  ASSERT_NE(zoom, nullptr);
  // The manifest's size wins over the picture's: play.png is 20 x 18, the control is 24 x 24.
  EXPECT_EQ(zoom->DesignPlacement(), (ComponentRect{30, 120, 24, 24}));
  EXPECT_EQ(Str(zoom->GetCommandAt(0)->GetName()), u"ZOOM_IN");
  // State 3 shows the "disabled" picture, thumb.png, which is 8 wide.
  EXPECT_EQ(zoom->GetCommandAt(0)->GetImageForState(3)->GetWidth(), 8);
  // Compared as a pointer and not through Str(), because a tooltip that was not given has to be
  // null here, not just empty.
  EXPECT_EQ(zoom->GetCommandAt(0)->GetStateByKind(0)->GetTooltipText(), nullptr);
  // Only a SCENE command gets a number; on other commands the parameter is absent, not zero.
  EXPECT_EQ(zoom->GetCommandAt(0)->FindParameterByName(kCommandNumber), nullptr);
  // A SCENE button carries its scene's index as its command's number.
  const auto* toRing =
      dynamic_cast<const CISButton*>(skin->FindChildByName(u"To the ring", nullptr));
  ASSERT_NE(toRing, nullptr);
  EXPECT_EQ(Str(toRing->GetCommandAt(0)->GetName()), u"SCENE");
  const CISParameter* number = toRing->GetCommandAt(0)->FindParameterByName(kCommandNumber);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->GetKind(), CISParameter::kKindInteger);
  EXPECT_EQ(number->AsInteger(), 1);

  const auto* link = dynamic_cast<const CISButton*>(skin->FindChildByName(u"Website", nullptr));
  ASSERT_NE(link, nullptr);
  const CISAction* action = link->GetCommandAt(0)->GetAction();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetActionKind(), CISAction::kWebAddress);
  const CISParameter* url = action->FindParameterByName(CISAction::kUrl);
  const CISParameter* target = action->FindParameterByName(CISAction::kUrlTarget);
  ASSERT_TRUE(url && target);
  const std::u16string address = u"https://example.org/harbour";
  // The address is stored as UTF-16 with its terminator, and the size is in bytes: 27 characters
  // make (27 + 1) * 2 = 56. The memcmp that follows covers the 54 bytes before the terminator.
  ASSERT_EQ(url->GetDataSize(), static_cast<int32_t>((address.size() + 1) * 2));
  EXPECT_EQ(std::memcmp(url->GetData(), address.c_str(), address.size() * 2), 0);
  // The target is stored as raw bytes, so it is copied into an integer and not read through a cast
  // pointer. "newWindow": true is stored as 1.
  int32_t targetValue = 0;
  std::memcpy(&targetValue, target->GetData(), 4);
  EXPECT_EQ(targetValue, 1);

  // The manifest gives its slider no name; the maker stores it as VIDEO_POSITION, and that is the
  // name to look it up by. Its 80 x 8 size comes from track.png, as no size is given.
  const CISSlider* slider = skin->FindSliderByName(u"VIDEO_POSITION");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->DesignPlacement(), (ComponentRect{60, 130, 80, 8}));
  EXPECT_EQ(slider->GetMinimum(), 0);
  EXPECT_EQ(slider->GetMaximum(), 1000);
  EXPECT_EQ(slider->GetOrientation(), CISSlider::kHorizontal);
  ASSERT_NE(slider->GetThumb(), nullptr);
  // The thumb takes its size from its normal picture, 8 wide, although its rollover picture is 16
  // wide.
  EXPECT_EQ(slider->GetThumb()->DesignPlacement().Width, 8);
  EXPECT_EQ(slider->GetThumb()->GetCommandAt(0)->GetImageForState(1)->GetWidth(), 16);

  const auto* title = dynamic_cast<const CISTextLine*>(skin->FindChildByName(u"Title", nullptr));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(Str(title->GetText()), u"Harbour at dusk");
  EXPECT_EQ(title->DesignPlacement(), (ComponentRect{6, 2, 150, 16}));

  // The inspector reads the same package without a fault and names its parts.
  const std::string tree =
      inspect::FormatTree(inspect::InspectPackage(built.bytes.data(), built.bytes.size()));
  // The quotes belong to the searched text, so a part counts only when the whole value is printed,
  // not when a longer name happens to contain it.
  for (const char* part :
       {"\"Harbour tour\"", "\"videos/pier.mp4\"", "\"Ring lens\"", "\"PLAY_PANORAMIC_VIDEO\"",
        "\"VIDEO_POSITION\"", "\"Harbour at dusk\"", "\"https://example.org/harbour\""})
    EXPECT_NE(tree.find(part), std::string::npos) << part << "\n" << tree;
  EXPECT_EQ(tree.find("problem:"), std::string::npos) << tree;
}

TEST(PackManifest, AFixedSkinHasItsViewAreaAndNoSizeRules) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  PackFolder folder(device.get());
  json m = FullManifest();
  // Assigning the whole object also drops the "bands" of the full manifest. The nested braces
  // become a JSON object because each inner list is a pair that starts with a string.
  m["skin"]["background"] = {{"kind", "fixed"}, {"image", "frame.png"}};
  // The three size keys are removed, not set to something neutral, so that the test sees what a
  // skin without size rules stores: both limits switched off.
  for (const char* k : {"initialSize", "minimumSize", "maximumSize"}) m["skin"].erase(k);
  const Built built = Make(folder, m.dump(), device.get());
  ASSERT_TRUE(built.errors.empty()) << Lines(built.errors);
  CISkinnableMedia root;
  ASSERT_TRUE(root.Load(RecordBuffer(built.bytes.data(), built.bytes.size()), 0, device.get()));
  const CISSkin* skin = root.GetSkin();
  EXPECT_EQ(skin->GetBackgroundKind(), CISSkin::kBackgroundFixed);
  ASSERT_NE(skin->GetViewArea(), nullptr);
  EXPECT_EQ(skin->GetViewArea()->DesignPlacement(), (ComponentRect{5, 20, 190, 90}));
  EXPECT_EQ(skin->DesignPlacement().Width, 200);
  EXPECT_EQ(skin->MinSizeEnabled, 0);
  EXPECT_EQ(skin->MaxSizeEnabled, 0);
}

// Each faulty manifest is reported with the path of the bad value.
TEST(PackManifest, FaultsNameTheirPlaceInTheManifest) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  PackFolder folder(device.get());
  // One fault: a change made to a fresh full manifest, and the message it has to cause. A change
  // should break just one thing, so that the reported path can be traced back to it.
  struct Case {
    std::function<void(json&)> change;
    std::string want;  // the start of one of the errors
  };
  // Neighbouring cases often test different checks on the same value: a fov of 200 breaks the
  // general range 1 to 179, while 130 is within that range but outside the scene's own limits of
  // 20 to 120. In the same way scene 2 is a valid number but one past the last of two scenes,
  // while -1 fails the number check itself.
  const Case cases[] = {
      {[](json& m) { m["skin"]["buttons"][1]["images"]["pressed"] = "missing.png"; },
       "skin.buttons[1].images.pressed: file not found"},
      {[](json& m) { m["tour"]["scenes"][0]["view"]["fov"] = 200; },
       "tour.scenes[0].view.fov: must be a whole number between 1 and 179"},
      {[](json& m) { m["tour"]["scenes"][0]["view"]["pan"] = 12.5; },
       "tour.scenes[0].view.pan: must be a whole number"},
      {[](json& m) { m["tour"]["scenes"][0]["view"]["fov"] = 130; },
       "tour.scenes[0].view.fov: is outside the limits [20, 120]"},
      {[](json& m) { m["skin"]["buttons"][0]["comand"] = "CLOSE"; },
       "skin.buttons[0].comand: unknown key"},
      {[](json& m) { m["skin"]["buttons"][0]["command"] = "PLAY"; },
       "skin.buttons[0].command: unknown command word \"PLAY\""},
      {[](json& m) { m["skin"]["buttons"][0].erase("command"); },
       "skin.buttons[0].command: missing"},
      {[](json& m) { m["skin"]["buttons"][2].erase("scene"); },
       "skin.buttons[2].scene: missing (the command SCENE needs the scene's index)"},
      {[](json& m) { m["skin"]["buttons"][2]["scene"] = 2; },
       "skin.buttons[2].scene: no such scene (the tour has 2, the first is 0)"},
      {[](json& m) { m["skin"]["buttons"][2]["scene"] = -1; },
       "skin.buttons[2].scene: must be a whole number between 0"},
      {[](json& m) { m["skin"]["buttons"][0]["scene"] = 0; },
       "skin.buttons[0].scene: only a button with the command SCENE has a scene"},
      {[](json& m) {
         // The point before it has t = 0.25, so 0.2 runs backwards. The path ends in [0] because
         // the fault is in the pair's first number.
         m["tour"]["scenes"][1]["lens"]["points"][2] = {0.2, 0.5};
       },
       "tour.scenes[1].lens.points[2][0]: must be greater than the previous point's t"},
      {[](json& m) { m["tour"]["scenes"][0]["lens"] = m["tour"]["scenes"][1]["lens"]; },
       "tour.scenes[0].lens: only a circular picture has a lens"},
      {[](json& m) { m["tour"]["scenes"][1]["picture"]["innerRadius"] = 600; },
       "tour.scenes[1].picture.innerRadius: must be smaller than outerRadius"},
      {[](json& m) { m["tour"]["scenes"][1]["orientation"]["vertical"] = 10; },
       "tour.scenes[1].orientation.vertical: must be 12 or 13"},
      {[](json& m) { m["tour"]["scenes"] = json::array(); }, "tour.scenes: must be a list"},
      {[](json& m) { m["skin"]["background"]["image"] = "notes.png"; },
       "skin.background.image: not a PNG or JPEG picture"},
      {[](json& m) { m["skin"]["links"][0]["url"] = "ftp://example.org"; },
       "skin.links[0].url: must start with http://"},
      {[](json& m) { m["skin"]["links"][0]["name"] = "CLOSE"; },
       "skin.links[0].name: a link's name must not be a command word"},
      {[](json& m) { m["skin"]["texts"][0]["name"] = "Play"; },
       "skin.texts[0].name: another control is already called \"Play\""},
      {[](json& m) {
         // The initial size stays 400 x 300, now below the 500 x 400 minimum. The fault is
         // reported at initialSize, although minimumSize is the key that was changed.
         m["skin"]["minimumSize"] = {500, 400};
       },
       "skin.initialSize: must not be below minimumSize"},
      // Found once the pictures are loaded.
      {[](json& m) { m["skin"]["buttons"][0]["images"]["disabled"] = "broken.png"; },
       "skin.buttons[0].images.disabled: cannot be decoded"},
      {[](json& m) {
         // The button takes its 20 x 18 from its picture, so it would reach 190 + 20 = 210 and 140
         // + 18 = 158, beyond the 200 x 150 skin. That is why this check has to wait for the
         // pictures.
         m["skin"]["buttons"][0]["at"] = {190, 140};
       },
       "skin.buttons[0].at: the control (20 x 18 at 190, 140) does not lie inside the skin (200 x "
       "150)"},
      {[](json& m) {
         m["skin"]["size"] = {680, 520};
       },
       "skin.size: must equal the background picture's size (200 x 150)"},
      {[](json& m) {
         // One pixel too wide: 5 + 196 = 201 in a skin of 200. In the case after it the corners
         // need 40 + 170 = 210 of the same 200.
         m["skin"]["view"] = {5, 20, 196, 90};
       },
       "skin.view: must lie inside the skin"},
      {[](json& m) { m["skin"]["background"]["bands"]["topRight"] = 170; },
       "skin.background.bands: topLeft and topRight together exceed the width (200)"},
      {[](json& m) {
         // The slider is 80 wide, as its track picture is. A thumb of the same length is already
         // refused, since it has to be strictly shorter.
         m["skin"]["slider"]["thumb"]["size"] = {80, 8};
       },
       "skin.slider.thumb: must be shorter than the slider"},
  };
  for (const Case& c : cases) {
    // Each case starts from an unchanged manifest, so faults do not add up from one case to the
    // next.
    json m = FullManifest();
    c.change(m);
    const Built built = Make(folder, m.dump(), device.get());
    bool found = false;
    // rfind with position 0 matches only at the start of the message, so the path has to be
    // complete from its first part. All the errors are looked through because one change may cause
    // more than one message, in an order the table does not fix.
    for (const std::string& e : built.errors) found = found || e.rfind(c.want, 0) == 0;
    EXPECT_TRUE(found) << "want: " << c.want << "\ngot:\n" << Lines(built.errors);
    // A reported fault and a package exclude each other: with an error there are no bytes at all.
    EXPECT_TRUE(built.bytes.empty()) << c.want;
  }

  // Text that is not JSON, and a key given twice (JSON keeps the last).
  Built built = Make(folder, "{\"name\": \"x\",", device.get());
  ASSERT_EQ(built.errors.size(), 1u);
  EXPECT_EQ(built.errors[0].rfind("manifest: not valid JSON: ", 0), 0u) << built.errors[0];
  // A json value cannot hold the same key twice, so the second tooltip is put into the dumped
  // text. dump() without an indent writes no spaces, so the 16 characters "tooltip":"Play" are
  // found as written, and only the first button has that tooltip.
  std::string twice = FullManifest().dump();
  twice.replace(twice.find("\"tooltip\":\"Play\""), 16, "\"tooltip\":\"Play\",\"tooltip\":\"Go\"");
  built = Make(folder, twice, device.get());
  ASSERT_FALSE(built.errors.empty());
  EXPECT_EQ(built.errors[0], "skin.buttons[0].tooltip: given more than once");
}

TEST(PackWarnings, ASkinWithoutCloseSeeThroughBlackAndVideosNotBesideThePackageAreToldOf) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  PackFolder folder(device.get());
  {
    // 10 x 10 makes the 100 black pixels that the warning counts below. It is saved as PNG because
    // that is lossless; JPEG could shift the colour away from exact black.
    CISImage black(device.get(), 10, 10);
    ASSERT_TRUE(black.Fill(0, 0, 0, 0xFF));
    ASSERT_TRUE(black.SaveToFile(Utf8ToUtf16(folder.File("black.png")).c_str(), kPng));
  }
  // Collects the builder's warnings and the missing videos in one text. It uses EXPECT_ and not
  // ASSERT_ because it returns a string, and the ASSERT_ macros need a function that returns void.
  // The package path only tells MissingVideos where to look: this test writes no package there.
  auto warningsOf = [&](const json& manifest) {
    folder.Write("manifest.json", manifest.dump());
    const pack::ManifestResult read = pack::ReadManifest(folder.File("manifest.json"));
    EXPECT_TRUE(read.errors.empty()) << Lines(read.errors);
    const pack::BuildResult built = pack::BuildPackage(read.manifest, device.get());
    EXPECT_TRUE(built.errors.empty()) << Lines(built.errors);
    EXPECT_FALSE(built.bytes.empty());  // warnings never stop the package
    std::vector<std::string> all = built.warnings;
    for (auto& w : pack::MissingVideos(read.manifest, folder.File("out/imedia.zip")))
      all.push_back(w);
    return Lines(all);
  };
  // The full manifest: no CLOSE button, no pure black, neither video there.
  std::string told = warningsOf(FullManifest());
  EXPECT_NE(told.find("skin.buttons: no button closes the window"), std::string::npos) << told;
  EXPECT_EQ(told.find("see-through"), std::string::npos) << told;
  EXPECT_NE(told.find("tour.scenes[0].video: \"videos/pier.mp4\" is not next to the package"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("tour.scenes[1].video"), std::string::npos) << told;

  // A CLOSE button whose picture is pure black; one video there, the other
  // there under another case (as packages from other desktops name them).
  json m = FullManifest();
  // Becomes skin.buttons[3], the index in the warning expected below. At 180, 120 its 10 x 10
  // picture ends at 190, 130, inside the skin, so the manifest stays free of errors.
  m["skin"]["buttons"].push_back({{"name", "Close"},
                                  {"at", {180, 120}},
                                  {"command", "CLOSE"},
                                  {"images", {{"normal", "black.png"}}}});
  // Creates out and out/videos in one go; both are needed before Write() can put files there.
  // Empty files will do, as the videos only have to be present.
  fs::create_directories(folder.File("out/videos"));
  folder.Write("out/videos/pier.mp4", "");
  folder.Write("out/RING.MP4", "");
  told = warningsOf(m);
  EXPECT_EQ(told.find("no button closes"), std::string::npos) << told;
  EXPECT_NE(told.find("skin.buttons[3].images.normal: 100 pixels of pure black"), std::string::npos)
      << told;
  EXPECT_EQ(told.find("is not next to the package"), std::string::npos) << told;
}

#ifdef KV_PACK_TOOL
// Runs the tool through the shell and gives back its exit code. std::system returns a wait status,
// not the code itself, so it has to be unpacked; -1 stands for a run that did not end normally and
// equals none of the codes the tests expect. Messages on stderr are thrown away.
int RunPack(const std::string& args) {
  const int status = std::system((std::string(KV_PACK_TOOL) + " " + args + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PackTool, WritesOnlyAWholeCheckedPackage) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  PackFolder folder(device.get());
  const std::string out = folder.File("out/imedia.zip");
  // The folder holds nothing but the package, so counting its entries later shows whether the tool
  // left anything else behind.
  fs::create_directory(folder.File("out"));
  // The tool's exit codes as used here: 2 for an incomplete command line, 1 for a faulty manifest,
  // 0 for a written package.
  EXPECT_EQ(RunPack(""), 2);
  EXPECT_EQ(RunPack(folder.File("manifest.json")), 2);  // no -o

  json bad = FullManifest();
  bad["skin"]["buttons"][0]["images"]["normal"] = "missing.png";
  folder.Write("manifest.json", bad.dump());
  EXPECT_EQ(RunPack(folder.File("manifest.json") + " -o " + out), 1);
  EXPECT_FALSE(fs::exists(out));
  // A fault found after the pictures are loaded leaves an older package as it was.
  folder.Write("out/imedia.zip", "older");
  bad = FullManifest();
  // 1 x 1 is well formed, but differs from the 200 x 150 background picture, which is only known
  // once that picture is loaded.
  bad["skin"]["size"] = {1, 1};
  folder.Write("manifest.json", bad.dump());
  EXPECT_EQ(RunPack(folder.File("manifest.json") + " -o " + out), 1);
  std::ifstream older(out);
  // The empty braces are the end-of-stream iterator, so the whole file is compared, not just its
  // first word.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("out")), {}), 1);  // no temporary left

  folder.Write("manifest.json", FullManifest().dump());
  EXPECT_EQ(RunPack(folder.File("manifest.json") + " -o " + out), 0);
  std::ifstream in(out, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  CISkinnableMedia root;
  EXPECT_TRUE(root.Load(RecordBuffer(bytes.data(), bytes.size()), 0, device.get()));
  // After a successful run, too, the package is the only entry: it replaced the older file, and no
  // helper file remains beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("out")), {}), 1);
}
#endif

}  // namespace
}  // namespace kv
