// The skin: its record (save, load, refusals), sizes, children and bands
// through the background, the tooltip's life and placement, input routing
// and the three drawing passes checked by pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/CISSlider.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "skin/CISSkin.h"
#include "skin/CursorMetrics.h"
#include "support/Canvas.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"
#include "support/SkinTestKit.h"

namespace kv {
namespace {

// Builds one small skin in code, a solid frame with two solid buttons, and drives it through its
// whole life: saved to bytes, loaded back, refused when damaged, resized, cloned, pointed at and
// drawn. The solid colours let one pixel tell which band or button was drawn. Pointer calls only
// make a tooltip pending; an overlay pass then places and shows it, so the tooltip tests draw
// before they read its final position. The mouse button state is static in CISComponent and the
// cursor metrics are installed globally, so a test that changes them puts them back.
constexpr uint32_t kFrameColour = 0xFF336699;
// Entry 0 is the colour of a button nobody has touched, which the drawing test reads back. The two
// arrays share no colour with each other or with the frame, so a pixel names its source.
constexpr uint32_t kPlayColours[4] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFF808080};
constexpr uint32_t kStopColours[4] = {0xFFE0E020, 0xFF20E0E0, 0xFFE020E0, 0xFF404040};

std::vector<uint8_t> Save(const CISObject& o) {
  return test::SaveBytes([&](CISFile& f, int32_t at) { return o.Save(&f, at, nullptr, nullptr); });
}

// A skin on the standard frame with a "Play" button (tooltip "Play the
// video") and a "Stop" button without tooltip in the bottom band.
std::unique_ptr<CISSkin> MakeSkin(GraphicsDevice* device) {
  auto skin = std::make_unique<CISSkin>();
  auto frame = test::SolidFrame(device, kFrameColour);
  // Placed in the frame's design coordinates. The children go in before SetBackground, because the
  // frame is moved away there and the local pointer is empty afterwards.
  frame->AddChild(test::SolidButton(device, u"Play", u"PLAY", {600, 460, 30, 30}, kPlayColours,
                                    u"Play the video"));
  frame->AddChild(test::SolidButton(device, u"Stop", u"STOP", {560, 460, 30, 30}, kStopColours));
  EXPECT_TRUE(skin->SetBackground(std::move(frame)));
  skin->SetName(u"TestSkin");
  skin->SetId(77);
  // Only the minimum is switched on; the maximum sizes below are stored all the same, and the
  // layout test turns their flag on itself.
  skin->MinSizeEnabled = 1;
  skin->MinWidth = 320;
  skin->MinHeight = 240;
  skin->MaxWidth = 1600;
  skin->MaxHeight = 1200;
  skin->InitialWidth = 640;
  skin->InitialHeight = 480;
  return skin;
}

// Every field of a saved skin sits where the stored layout puts it, the
// offsets written out as numbers: a field that the saver and the loader both
// put at a wrong offset through a shared constant would still round-trip.
TEST(SkinRecords, EveryFieldSitsWhereTheStoredLayoutPutsIt) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  auto skin = MakeSkin(device.get());  // "TestSkin", id 77, sizes 320..1600 x 240..1200
  skin->MaxSizeEnabled = 1;
  const auto b = Save(*skin);
  // Fatal on purpose: the single-byte reads of b[132] and b[144] further down index the vector
  // directly and need the full 164-byte header.
  ASSERT_GE(b.size(), 164u);
  const test::I32At fields[] = {
      {8, 164},                              // header size
      {12, 1},                               // record type: component
      {16, 13},                              // kind: skin
      {20, 77},                              // id
      {24, 18},                              // name size: "TestSkin" and its terminator
      {28, 164},                             // the name right after the header
      {40, static_cast<int32_t>(b.size())},  // total size
      {56, 13},                              // component type again
      {120, 164 + 18},                       // the background right after the name
      {128, 1},                              // background kind: resizable
      {136, 320},                            // minimum width
      {140, 240},                            // minimum height
      {148, 1600},                           // maximum width
      {152, 1200},                           // maximum height
      {156, 640},                            // initial width
      {160, 480},                            // initial height
  };
  EXPECT_EQ(test::MisplacedI32s(b, fields), "");
  // The two flags are checked as single bytes, so they stay out of the table of 32-bit fields
  // above.
  EXPECT_EQ(b[132], 1) << "minimum size enabled";
  EXPECT_EQ(b[144], 1) << "maximum size enabled";
  EXPECT_GT(test::GetI32(b, 124), 0) << "background record size";
  // Name, background and parameter list lie end to end: 164 + 18 = 182 is where the background
  // starts, and its own stored size leads to the list.
  EXPECT_EQ(test::GetI32(b, 32), 164 + 18 + test::GetI32(b, 124))
      << "the parameter list after the background";
}

TEST(SkinRecords, SaveLoadSaveGivesTheSameBytes) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  auto skin = MakeSkin(device.get());
  const auto bytes = Save(*skin);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(test::GetI32(bytes, rec::kTypeAt), 1);
  EXPECT_EQ(test::GetI32(bytes, rec::kKindAt), 13);
  EXPECT_EQ(test::GetI32(bytes, rec::kHeaderSizeAt), 164);
  EXPECT_EQ(test::GetI32(bytes, rec::kTotalSizeAt), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(test::GetI32(bytes, CISComponent::kComponentTypeAt), 13);
  EXPECT_EQ(test::GetI32(bytes, CISSkin::kBackgroundKindAt), 1);
  EXPECT_EQ(bytes[CISSkin::kMinSizeEnabledAt], 1);
  EXPECT_EQ(test::GetI32(bytes, CISSkin::kMaxWidthAt), 1600);
  EXPECT_EQ(test::GetI32(bytes, CISSkin::kInitialHeightAt), 480);
  // The background follows the name.
  EXPECT_EQ(test::GetI32(bytes, CISSkin::kBackgroundOffsetAt),
            164 + test::GetI32(bytes, rec::kNameSizeAt));
  // GetSavedSize may be larger than what is really written, but never smaller, so it is checked as
  // an upper bound and not for equality.
  EXPECT_LE(static_cast<int32_t>(bytes.size()), skin->GetSavedSize());

  CISSkin loaded;
  ASSERT_TRUE(loaded.Load(test::View(bytes), 0, device.get()));
  EXPECT_EQ(std::u16string(loaded.GetName()), u"TestSkin");
  EXPECT_EQ(loaded.GetId(), 77);
  EXPECT_EQ(loaded.GetBackgroundKind(), 1);
  EXPECT_TRUE(loaded.IsValid());
  EXPECT_EQ(loaded.GetChildCount(), 2);
  ASSERT_NE(loaded.FindButtonByCommand(u"STOP"), nullptr);
  EXPECT_EQ(std::u16string(loaded.FindButtonByCommand(u"STOP")->GetName()), u"Stop");
  ASSERT_NE(loaded.GetViewArea(), nullptr);
  // The view area pointer must name a band of the background just loaded, so it is compared with a
  // fresh lookup by name.
  EXPECT_EQ(loaded.GetViewArea(), loaded.FindBandByName(u"VIEW_AREA", nullptr));
  EXPECT_EQ(loaded.MinWidth, 320);
  EXPECT_EQ(loaded.InitialWidth, 640);
  // Saving the loaded skin again also catches a field that the loader drops and that has no
  // expectation of its own above.
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(SkinRecords, RefusedRecordsLeaveTheSkinAsItWas) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  const auto good = Save(*MakeSkin(device.get()));
  // The skin was saved at offset 0, so this stored offset is also the index of the background
  // record in the vector.
  const int32_t backgroundAt = test::GetI32(good, CISSkin::kBackgroundOffsetAt);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"background kind 2", [](auto& b) { test::PutI32(b, CISSkin::kBackgroundKindAt, 2); }},
      {"kind of another class", [](auto& b) { test::PutI32(b, rec::kKindAt, 1); }},
      {"record type 2", [](auto& b) { test::PutI32(b, rec::kTypeAt, 2); }},
      {"background inside the header",
       [](auto& b) { test::PutI32(b, CISSkin::kBackgroundOffsetAt, 100); }},
      {"background size 0", [](auto& b) { test::PutI32(b, CISSkin::kBackgroundSizeAt, 0); }},
      {"background past the end",
       [](auto& b) { test::PutI32(b, CISSkin::kBackgroundOffsetAt, 1 << 30); }},
      {"background of the other kind",
       [](auto& b) { test::PutI32(b, CISSkin::kBackgroundKindAt, 0); }},
      {"background image refused",
       [&](auto& b) {
         // The image's offset is read out of the background record and used directly as an index
         // into the whole buffer. The damage sits two records deep, so the refusal has to travel
         // from the image through the background up to the skin's Load.
         const int32_t image = test::GetI32(b, backgroundAt + CISBackground::kImageOffsetAt);
         test::PutI32(b, image + rec::kTypeAt, 77);
       }},
      {"name without terminator",
       [](auto& b) { test::PutI32(b, rec::kNameOffsetAt, static_cast<int32_t>(b.size()) - 1); }},
      {"truncated header", [](auto& b) { b.resize(100); }},
      {"legacy root without background",
       [](auto& b) {
         // An all-zero record that carries only the legacy type has no background to offer, so
         // recognising the type is not enough for Load to succeed.
         b.assign(CISSkin::kLegacyRecordEnd, 0);
         test::PutI32(b, 4, CISSkin::kLegacyType);
       }},
  };
  for (const Case& c : cases) {
    // Every case gets its own skin and its own copy of the good bytes, so one damage or one failed
    // load cannot influence the next.
    auto skin = MakeSkin(device.get());
    CISBackground* before = skin->GetBackground();
    CISPartition* viewArea = skin->GetViewArea();
    auto bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(skin->Load(test::View(bytes), 0, device.get())) << c.what;
    // Compares the pointer, not the contents: Load must not swap in a new background before the
    // whole record has been accepted. The view area points into that background and has to survive
    // with it.
    EXPECT_EQ(skin->GetBackground(), before) << c.what;
    EXPECT_EQ(skin->GetViewArea(), viewArea) << c.what;
    EXPECT_EQ(std::u16string(skin->GetName()), u"TestSkin") << c.what;
    EXPECT_EQ(skin->MinWidth, 320) << c.what;
  }
}

TEST(SkinRecords, TheSkinClassNameOfCurrentAndLegacyRecords) {
  // A current record of kind 65 carries the class name as its name.
  std::vector<uint8_t> current(64, 0);
  test::PutI32(current, rec::kMagicAt, static_cast<int32_t>(rec::kMagic));
  test::PutF32(current, rec::kVersionAt, 3.0f);
  test::PutI32(current, rec::kHeaderSizeAt, 44);
  test::PutI32(current, rec::kTypeAt, 1);
  test::PutI32(current, rec::kKindAt, 65);
  // Four letters and a terminator at two bytes each make 10, so the name fills bytes 44 to 53 of
  // the 64.
  test::PutI32(current, rec::kNameSizeAt, 10);
  test::PutI32(current, rec::kNameOffsetAt, 44);
  test::PutU16String(current, 44, std::u16string(u"Main"));
  EXPECT_EQ(CISSkin::GetSkinClassName(test::View(current), 0), u"Main");
  // Everything else in the record stays valid, so the refusal can only come from the kind.
  test::PutI32(current, rec::kKindAt, 13);
  EXPECT_FALSE(CISSkin::GetSkinClassName(test::View(current), 0)) << "only kind 65 names a class";

  std::vector<uint8_t> legacy(CISSkin::kLegacyRecordEnd, 0);
  test::PutI32(legacy, 4, CISSkin::kLegacyType);
  // The legacy class name is described by a byte count followed by an offset. The count is 8 for
  // the four letters of "View", with no terminator counted or written, unlike the current record
  // above.
  test::PutI32(legacy, CISSkin::kLegacyClassNameAt, 8);
  test::PutI32(legacy, CISSkin::kLegacyClassNameAt + 4, CISSkin::kLegacyRecordEnd);
  test::PutU16String(legacy, CISSkin::kLegacyRecordEnd, std::u16string(u"View"), false);
  EXPECT_EQ(CISSkin::GetSkinClassName(test::View(legacy), 0), u"View");
  // The offset still points at the string, but 4000 bytes from there run beyond the buffer. The
  // lookup has to check the length as well as the start.
  test::PutI32(legacy, CISSkin::kLegacyClassNameAt, 4000);
  EXPECT_FALSE(CISSkin::GetSkinClassName(test::View(legacy), 0)) << "string past the end";
  test::PutI32(legacy, 4, 27);
  EXPECT_FALSE(CISSkin::GetSkinClassName(test::View(legacy), 0));
}

TEST(SkinStructure, SizesChildrenAndBandsGoThroughTheBackground) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  CISSkin empty;
  EXPECT_EQ(empty.GetBackground(), nullptr) << "a fixed-kind skin starts without background";
  EXPECT_EQ(empty.GetSize(), (SizePair{0, 0}));
  EXPECT_EQ(empty.GetChildCount(), 0);
  EXPECT_EQ(empty.FindChildByName(u"Play", nullptr), nullptr);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetComponentType(), 13);
  // Asking for the resizable kind creates the background at once, though without an image; a skin
  // is not valid until it has both.
  CISSkin resizable(nullptr, CISSkin::kBackgroundResizable);
  ASSERT_NE(resizable.GetBackground(), nullptr);
  EXPECT_EQ(resizable.GetBackground()->GetComponentType(), kComponentResizableBackground);
  EXPECT_FALSE(resizable.IsValid()) << "no image yet";

  auto skin = MakeSkin(device.get());
  skin->SetSize(800, 600);
  EXPECT_EQ(skin->GetSize(), (SizePair{800, 600}));
  EXPECT_EQ(skin->Placement().Width, 800);
  // The side and top margins keep their size and the middle takes the rest: 800 - 20 = 780 wide,
  // and 600 - 56 - 120 = 424 high.
  EXPECT_EQ(skin->GetViewArea()->Placement(), (ComponentRect{10, 56, 780, 424}));
  CISComponent* play = skin->FindChildByName(u"Play", nullptr);
  ASSERT_NE(play, nullptr);
  // The skin grew from 680 to 800, and the button in the right corner band keeps its distance from
  // that edge: 600 + 120 = 720.
  EXPECT_EQ(play->Placement().X, 720) << "the button moved with its corner band";
  // The height is what the bands above and below the view area need by themselves, 56 + 120 = 176,
  // which leaves the view area none.
  EXPECT_EQ(skin->GetMinimalSize(), (SizePair{360, 176}));

  // Removal goes by the command word, so "Stop" stays and the count falls from 2 to 1.
  skin->RemoveButtonsByCommand(u"PLAY");
  EXPECT_EQ(skin->GetChildCount(), 1);
  EXPECT_EQ(skin->FindButtonByCommand(u"PLAY"), nullptr);
  EXPECT_EQ(skin->FindSliderByName(u"Stop"), nullptr) << "a button is not a slider";

  skin->SetBackgroundKind(0);
  EXPECT_EQ(skin->GetBackground()->GetComponentType(), kComponentFixedSizeBackground);
  // Changing the kind replaces the background, and the view area was one of the old background's
  // bands. The pointer has to be cleared, or it would refer to a band that is no longer in the
  // skin.
  EXPECT_EQ(skin->GetViewArea(), nullptr);
  skin->SetBackgroundKind(5);
  EXPECT_EQ(skin->GetBackground(), nullptr) << "an unknown kind leaves no background";
}

TEST(SkinStructure, ACloneHasItsOwnBackgroundAndViewArea) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  auto skin = MakeSkin(device.get());
  auto clone = skin->CloneComponent();
  auto* copy = dynamic_cast<CISSkin*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetBackground(), skin->GetBackground());
  // The copied background must point up to the copy. With the old parent, whatever it reports
  // would go to the original skin.
  EXPECT_EQ(copy->GetBackground()->GetParent(), copy);
  EXPECT_EQ(copy->GetChildCount(), 2);
  ASSERT_NE(copy->GetViewArea(), nullptr);
  // The copy's view area has to be looked up again in its own bands; a pointer taken over from the
  // original would fail here.
  EXPECT_TRUE(copy->ContainsBand(copy->GetViewArea()));
  EXPECT_EQ(copy->MaxHeight, 1200);
  EXPECT_EQ(Save(*copy), Save(*skin));
  CISComponent plain;
  // The source must itself be a skin; a plain component has no background or size limits to take.
  // Copying a skin onto itself is refused as well.
  EXPECT_FALSE(copy->CopyFrom(&plain));
  EXPECT_FALSE(copy->CopySkinFrom(copy));
}

// --- tooltip and input ---

class MetricsOf : public CursorMetrics {
 public:
  explicit MetricsOf(int32_t h) : h_(h) {}
  // Gives back the height passed to the constructor, so a test can work out the tooltip's position
  // without depending on the platform's cursor.
  int32_t CursorHeight() const override { return h_; }

 private:
  int32_t h_;
};

TEST(SkinTooltip, ShownBelowThePointerAtTheNextDrawingAndKeptInside) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  CISComponent* play = skin->FindChildByName(u"Play", nullptr);
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
  EXPECT_FALSE(skin->ShowTooltip(nullptr, 1, 1));

  // The pointer enters the button: pending until drawn.
  EXPECT_TRUE(skin->OnMouseMove(610, 470, 0));
  EXPECT_TRUE(skin->IsTooltipPending());
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
  // Before the drawing the tooltip holds the raw position, the pointer's y plus the cursor height;
  // moving it inside the background is left to the overlay pass.
  EXPECT_EQ(skin->GetTooltip()->Placement().Y, 470 + kDefaultCursorHeight);
  {
    test::Canvas canvas(*device);
    EXPECT_TRUE(skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF));
    canvas.Finish();
  }
  EXPECT_FALSE(skin->IsTooltipPending());
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipShown);
  // The owner is kept only while the tooltip is pending. Once it is shown, the skin holds no
  // pointer to a control that could be removed in the meantime.
  EXPECT_EQ(skin->GetTooltipOwner(), nullptr);
  const ComponentRect tip = skin->GetTooltip()->Placement();
  EXPECT_GT(tip.Width, 20);
  EXPECT_EQ(tip.X + tip.Width, 680) << "moved left to end at the background's right edge";
  EXPECT_EQ(tip.Y + tip.Height, 520) << "moved up to end at the bottom edge";
  ASSERT_NE(skin->GetTooltip()->GetTextLines(), nullptr);

  // Leaving hides it; a press hides it before any control sees the press.
  EXPECT_FALSE(skin->OnMouseMove(100, 100, 0));
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
  skin->ShowTooltip(play, 5, 5);
  {
    test::Canvas canvas(*device);
    skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF);
    canvas.Finish();
  }
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipShown);
  EXPECT_EQ(skin->GetTooltip()->Placement().X, 5) << "room enough: not moved";
  skin->OnMouseDown(100, 100, 1);
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
  // Pairs with the press above. The mouse button state is static and would otherwise still read as
  // held in the tests that follow.
  skin->OnMouseUp(100, 100, 0);
  EXPECT_FALSE(CISComponent::IsMouseButtonDown());

  // A tooltip placed left of and above the background is clamped to 0; the
  // cursor height comes from the installed metrics.
  MetricsOf tall(50);
  // The metrics are read inside ShowTooltip, so they are installed just around that call. They
  // must be taken out again before the test ends, because the global pointer refers to a local
  // object.
  SetCursorMetrics(&tall);
  skin->ShowTooltip(play, -40, -60);
  SetCursorMetrics(nullptr);
  // -60 plus the cursor height of 50 gives -10, still outside; the clamp to 0 comes with the
  // overlay pass below.
  EXPECT_EQ(skin->GetTooltip()->Placement().Y, -10);
  {
    test::Canvas canvas(*device);
    skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF);
    canvas.Finish();
  }
  EXPECT_EQ(skin->GetTooltip()->Placement().X, 0);
  EXPECT_EQ(skin->GetTooltip()->Placement().Y, 0);
}

TEST(SkinTooltip, StaysInsideTheAreaTheWindowGives) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  CISComponent* play = skin->FindChildByName(u"Play", nullptr);
  // Only the part up to x 400 and y 300 is on the screen.
  skin->SetTooltipArea({-100, -50, 500, 350});
  skin->ShowTooltip(play, 390, 280);
  {
    test::Canvas canvas(*device);
    skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF);
    canvas.Finish();
  }
  const ComponentRect tip = skin->GetTooltip()->Placement();
  EXPECT_EQ(tip.X + tip.Width, 400);
  EXPECT_EQ(tip.Y + tip.Height, 300);
}

TEST(SkinInput, AButtonLetGoAwayFromItLooksNormalAtOnce) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  auto* play = static_cast<CISButton*>(skin->FindChildByName(u"Play", nullptr));
  ASSERT_NE(play, nullptr);
  // The pressed look is kept in the button's command, so the state is read there and not from the
  // button.
  CISCommand* command = play->GetCommandAt(0);
  EXPECT_TRUE(skin->OnMouseMove(610, 470, 0));
  EXPECT_TRUE(skin->OnMouseDown(610, 470, 1));
  EXPECT_EQ(command->GetState(), kStatePressed);
  skin->OnMouseMove(100, 100, 1);  // dragged off, still held
  // False because the pointer is over no control at the release, yet the button pressed earlier
  // still has to be told to drop its pressed state.
  EXPECT_FALSE(skin->OnMouseUp(100, 100, 0));
  EXPECT_EQ(command->GetState(), kStateNormal) << "not pressed until the pointer moves again";
}

TEST(SkinTooltip, AControlWithoutTooltipTextShowsNone) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  // The move is still taken, since "Stop" is a control under the pointer; only the tooltip stays
  // away.
  EXPECT_TRUE(skin->OnMouseMove(570, 470, 0));  // over "Stop"
  EXPECT_FALSE(skin->IsTooltipPending());
  test::Canvas canvas(*device);
  skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF);
  canvas.Finish();
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
}

TEST(SkinTooltip, ARemovedOwnerIsForgottenBeforeTheDrawing) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  EXPECT_TRUE(skin->OnMouseMove(610, 470, 0));
  ASSERT_TRUE(skin->IsTooltipPending());
  // The owner reported up is the button's command; removing the button
  // takes it away.
  skin->RemoveButtonsByCommand(u"PLAY");
  test::Canvas canvas(*device);
  // The state reads hidden while a tooltip is pending, too, so the removal proves nothing until an
  // overlay pass has had its chance to show it.
  skin->RenderOverlayPass(&canvas.sprites, 0, 0, 0xFFFFFFFF);
  canvas.Finish();
  EXPECT_EQ(skin->GetTooltipState(), CISSkin::kTooltipHidden);
}

TEST(SkinInput, InertOrEmptySkinsTakeNothing) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  CISSkin empty;
  EXPECT_FALSE(empty.OnMouseMove(1, 1, 0));
  auto skin = MakeSkin(device.get());
  skin->SetState(kStateDisabled);
  EXPECT_FALSE(skin->OnMouseMove(610, 470, 0));
  // Each reason for refusing input is undone before the next is tried, so no call is refused for
  // an earlier cause.
  skin->SetState(kStateNormal);
  skin->SetHidden(1);
  EXPECT_FALSE(skin->OnMouseDown(610, 470, 1));
  skin->SetHidden(0);
  // Points are made relative to the skin.
  skin->SetPlacement({100, 50, 680, 520});
  EXPECT_FALSE(skin->OnMouseMove(610, 470, 0));
  EXPECT_TRUE(skin->OnMouseMove(710, 520, 0));
}

TEST(SkinDrawing, BandsThenControlsThenOverlay) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  auto skin = MakeSkin(device.get());
  {
    // A new canvas for each pass, so its pixels come from that pass alone; places it leaves
    // untouched read as opaque black.
    test::Canvas canvas(*device);
    EXPECT_TRUE(skin->RenderBackgroundPass(&canvas.sprites, 0, 0, 0xFFFFFFFF));
    const test::Frame f = canvas.Finish();
    EXPECT_EQ(f.At(5, 5).Argb(), kFrameColour);
    EXPECT_EQ(f.At(610, 470).Argb(), kFrameColour) << "no control in the first pass";
  }
  {
    test::Canvas canvas(*device);
    EXPECT_TRUE(skin->RenderControlsPass(&canvas.sprites, 0, 0, 0xFFFFFFFF));
    const test::Frame f = canvas.Finish();
    EXPECT_EQ(f.At(610, 470).Argb(), kPlayColours[0]);
    EXPECT_EQ(f.At(570, 470).Argb(), kStopColours[0]);
    EXPECT_EQ(f.At(5, 5).Argb(), 0xFF000000u) << "no band in the second pass";
  }
  {
    test::Canvas canvas(*device);
    EXPECT_TRUE(skin->Render(&canvas.sprites, 0, 0, 0xFFFFFFFF));
    const test::Frame f = canvas.Finish();
    EXPECT_EQ(f.At(5, 5).Argb(), kFrameColour);
    EXPECT_EQ(f.At(610, 470).Argb(), kPlayColours[0]);
  }
  CISSkin empty;
  // This batch is never begun, so it serves only calls that must be refused before they draw: no
  // background, and a hidden skin. The controls pass in between is refused for its null batch.
  SpriteBatch sprites(*device);
  EXPECT_FALSE(empty.RenderBackgroundPass(&sprites, 0, 0, 0xFFFFFFFF));
  EXPECT_FALSE(skin->RenderControlsPass(nullptr, 0, 0, 0xFFFFFFFF));
  skin->SetHidden(1);
  EXPECT_FALSE(skin->RenderOverlayPass(&sprites, 0, 0, 0xFFFFFFFF));
}

}  // namespace
}  // namespace kv
