// Every command word of the player's skin, pressed and released on a
// control of the main window's view, reaches its own target (the window,
// the tour's camera, the video, a web address) and nothing else. The window
// and the tour are recorders, so swapping two words' actions fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "app/PlayerCommands.h"
#include "app/PlayerKeys.h"
#include "components/CISCommand.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "media/CIVirtualTour.h"
#include "model/CISAction.h"
#include "platform/window/InputMapping.h"

namespace kv {
namespace {

using Calls = std::vector<std::string>;

struct RecordingTour : CIVirtualTour {
  Calls* calls = nullptr;
  void EndZoom() override { calls->push_back("tour end zoom"); }
  void ZoomOutStart() override { calls->push_back("tour zoom out"); }
  void ZoomInStart() override { calls->push_back("tour zoom in"); }
  void PanLeft() override { calls->push_back("tour pan left"); }
  void PanRight() override { calls->push_back("tour pan right"); }
  void TiltUp() override { calls->push_back("tour tilt up"); }
  void TiltDown() override { calls->push_back("tour tilt down"); }
  void StopMotion() override { calls->push_back("tour stop turning"); }
  bool Play() override { return Note("video play"); }
  bool Pause() override { return Note("video pause"); }
  bool Stop() override { return Note("video stop"); }
  bool SeekTo(int32_t ms) override { return Note("video seek " + std::to_string(ms)); }
  int32_t GetDuration() override { return 100000; }  // 1:40
  int32_t GetPosition() override { return 10000; }
  bool Note(const std::string& c) {
    calls->push_back(c);
    return true;
  }
};

struct RecordingWindow : CMainWindow {
  Calls* calls = nullptr;
  void MaximizeWindow() override { calls->push_back("window maximize"); }
  void MinimizeWindow() override { calls->push_back("window minimize"); }
  void RestoreWindow() override { calls->push_back("window restore"); }
  void Close() override { calls->push_back("window close"); }
  void SaveViewPicture() override { calls->push_back("window picture"); }
  void ToggleInformation() override { calls->push_back("window information"); }
  void ToggleKeyList() override { calls->push_back("window keys"); }
  void ToggleViewRecording() override { calls->push_back("window record view"); }
  void OpenAddress(std::u16string_view address) override {
    calls->push_back("open " + std::string(address.begin(), address.end()));
  }
};

Calls Sorted(Calls calls) {
  std::sort(calls.begin(), calls.end());
  return calls;
}

class CommandWords : public ::testing::Test {
 protected:
  void SetUp() override {
    tour_.calls = window_.calls = &calls_;
    window_.SetMedia(&tour_);
    view_.SetHost(&window_);
  }

  // What a press, then what a release, of a control carrying `command` did
  // (each in sorted order: the order within one press or release means nothing).
  std::pair<Calls, Calls> PressAndRelease(CISCommand& command) {
    calls_.clear();
    view_.OnPressed(&command, 1, 1, 0);
    Calls pressed = std::exchange(calls_, {});
    view_.OnReleased(&command, 1, 1, 0);
    if (const CISAction* action = command.GetAction()) view_.OnCommand(&command, action, 1, 1, 0);
    Calls released = std::exchange(calls_, {});
    std::sort(pressed.begin(), pressed.end());
    std::sort(released.begin(), released.end());
    return {pressed, released};
  }

  Calls calls_;
  RecordingTour tour_;
  RecordingWindow window_;
  CMainView view_;
};

TEST_F(CommandWords, EachWordReachesItsTargetOnPressOrReleaseAndNothingElse) {
  // Every release ends zooming too (a zoom button let go anywhere stops).
  const std::string end = "tour end zoom";
  const struct {
    const char16_t* word;
    Calls onPress;
    Calls onRelease;
  } cases[] = {
      {u"MAXIMIZE", {}, {end, "window maximize"}},
      {u"MINIMIZE", {}, {end, "window minimize"}},
      {u"RESTORE", {}, {end, "window restore"}},
      {u"CLOSE", {}, {end, "window close"}},
      {u"SNAPSHOT", {}, {end, "window picture"}},
      {u"NAVIGATOR", {}, {end, "window keys"}},
      {u"RECORD_VIEW", {}, {end, "window record view"}},
      {u"ZOOM_IN", {"tour zoom in"}, {end}},
      {u"ZOOM_OUT", {"tour zoom out"}, {end}},
      {u"PAN_LEFT", {}, {end, "tour pan left"}},
      {u"PAN_RIGHT", {}, {end, "tour pan right"}},
      {u"TILT_UP", {}, {end, "tour tilt up"}},
      {u"TILT_DOWN", {}, {end, "tour tilt down"}},
      {u"STOP", {}, {end, "tour stop turning"}},
      {u"PLAY_PANORAMIC_VIDEO", {}, {"video play", end}},
      {u"PAUSE_PANORAMIC_VIDEO", {}, {"video pause", end}},
      {u"STOP_PANORAMIC_VIDEO", {}, {"video stop", end}},
      // Without a resizable skin and a window, the grip's word does nothing.
      {u"RESIZE", {}, {end}},
      // Words are exact.
      {u"maximize", {}, {end}},
      {u"ZOOM_IN ", {}, {end}},
      {u"", {}, {end}},
  };
  for (const auto& c : cases) {
    const std::u16string word(c.word);
    SCOPED_TRACE(std::string(word.begin(), word.end()));
    CISCommand command(nullptr);
    command.SetName(c.word);
    const auto [pressed, released] = PressAndRelease(command);
    EXPECT_EQ(pressed, Sorted(c.onPress));
    EXPECT_EQ(released, Sorted(c.onRelease));
  }
}

// Only a command's word counts: a control of another kind that merely bears
// a command word as its name does nothing.
TEST_F(CommandWords, AControlThatIsNoCommandGivesNoWord) {
  CISComponent plain(nullptr);
  plain.SetName(u"PLAY_PANORAMIC_VIDEO");
  calls_.clear();
  view_.OnPressed(&plain, 1, 1, 0);
  view_.OnReleased(&plain, 1, 1, 0);
  EXPECT_EQ(calls_, Calls{"tour end zoom"});
}

// The view's own video requests act as its buttons' words do.
TEST_F(CommandWords, TheViewsVideoRequestsReachTheTour) {
  calls_.clear();
  EXPECT_TRUE(view_.PlayVideo());
  EXPECT_TRUE(view_.StopVideo());
  EXPECT_EQ(calls_, (Calls{"video play", "video stop"}));
}

// Every word the player knows is in the table once, with something to do.
TEST(PlayerCommandTable, EveryWordIsKnownOnceAndActs) {
  std::vector<std::u16string_view> seen;
  for (const PlayerCommand& c : PlayerCommands()) {
    EXPECT_EQ(FindPlayerCommand(c.word), &c);
    EXPECT_TRUE(c.onPress != nullptr || c.onRelease != nullptr || c.onReleaseWithNumber != nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.word), 0);
    seen.push_back(c.word);
  }
  EXPECT_EQ(FindPlayerCommand(u"NO_SUCH_WORD"), nullptr);
  EXPECT_EQ(FindPlayerCommand(u"maximize"), nullptr);
}

TEST_F(CommandWords, AControlsWebAddressOpensOnReleaseOnlyWithBothParameters) {
  const struct {
    const char* name;
    bool withTarget;
    Calls onRelease;
  } cases[] = {
      {"address and target", true, {"open https://example.org/", "tour end zoom"}},
      {"address alone", false, {"tour end zoom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CISAction link(CISAction::kWebAddress);
    ASSERT_TRUE(link.AddStringParameter(CISAction::kUrl, u"https://example.org/"));
    if (c.withTarget) {
      ASSERT_TRUE(link.AddStringParameter(CISAction::kUrlTarget, u"_blank"));
    }
    CISCommand command(nullptr);
    ASSERT_TRUE(command.SetAction(&link));
    const auto [pressed, released] = PressAndRelease(command);
    EXPECT_EQ(pressed, Calls{});
    EXPECT_EQ(released, Sorted(c.onRelease));
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A press goes to the control under it; only a control that acts on presses
// keeps it, anything else lets the press move the window.
TEST(WindowPresses, OnlyControlsThatActOnAPressKeepIt) {
  CISTextLine title;
  CISComponent plain;
  CISCommand play;
  play.SetName(u"PLAY_PANORAMIC_VIDEO");
  CISCommand wordless;
  CISCommand link;
  CISAction address(CISAction::kWebAddress);
  ASSERT_TRUE(link.SetAction(&address));
  CISSlider slider;
  CISComponent thumb;
  thumb.SetParent(&slider);
  const struct {
    const char* name;
    const CISComponent* pressed;
    bool keeps;
  } cases[] = {
      {"nothing", nullptr, false},
      {"text line", &title, false},
      {"plain component", &plain, false},
      {"command with a word", &play, true},
      {"command without a word", &wordless, false},
      {"command with a web address", &link, true},
      {"slider", &slider, true},
      {"part of a slider", &thumb, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CISSkinnableWindow::TakesPresses(c.pressed), c.keeps) << c.name;
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Every key of the player, through the window's key handler: what it does
// when it goes down and when it comes up.
TEST_F(CommandWords, EachKeyActsThroughItsCommandWord) {
  const std::string stop = "tour stop turning";
  const struct {
    uint32_t key;
    Calls onDown;
    Calls onUp;
  } cases[] = {
      {0x20, {"video play"}, {}},  // Space: plays a tour that does not play
      {0x25, {"tour pan left"}, {stop}},
      {'A', {"tour pan left"}, {stop}},
      {0x27, {"tour pan right"}, {stop}},
      {'D', {"tour pan right"}, {stop}},
      {0x26, {"tour tilt up"}, {stop}},
      {'W', {"tour tilt up"}, {stop}},
      {0x28, {"tour tilt down"}, {stop}},
      {0xBB, {"tour zoom in"}, {"tour end zoom"}},
      {0x6B, {"tour zoom in"}, {"tour end zoom"}},
      {0xBD, {"tour zoom out"}, {"tour end zoom"}},
      {0x6D, {"tour zoom out"}, {"tour end zoom"}},
      {0x24, {}, {}},  // Home: no scene to return to
      {'V', {}, {}},   // the view mode: the tour's own (tested below)
      {0x22, {}, {}},  // Page Down: no second scene
      {0x21, {}, {}},
      {'M', {}, {}},  // the sound: the tour's own volume (tested below)
      {'9', {}, {}},
      {'0', {}, {}},
      {'L', {}, {}},   // loop: nothing without a scene
      {0xBE, {}, {}},  // . and , step frames of the scene's video: none here
      {0xBC, {}, {}},
      {'F', {}, {}},  // full screen: nothing without a window
      {0x1B, {}, {}},
      {'S', {"window picture"}, {}},
      {'I', {"window information"}, {}},
      {'R', {"window record view"}, {}},
      {0x70, {"window keys"}, {}},  // F1
      {0xBF, {}, {}},               // ? is Shift+/ (the table below): / alone is nothing
      {'Q', {"window close"}, {}},
      {'X', {}, {}},
  };
  std::vector<uint32_t> bound;
  for (const PlayerKey& k : PlayerKeys()) bound.push_back(k.key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::erase(bound, c.key);
    calls_.clear();
    window_.OnFreeKey(c.key, true, false);
    window_.OnFreeKey(c.key, true, true);  // the keyboard's repetition: nothing more
    EXPECT_EQ(calls_, c.onDown);
    calls_.clear();
    window_.OnFreeKey(c.key, false, false);
    EXPECT_EQ(calls_, c.onUp);
  }
  EXPECT_TRUE(bound.empty()) << "a key of the table has no case here";
}

// M mutes and unmutes, 9 and 0 step the volume by tenths within 0 .. 1
// (unmuting), and the view says so for a moment.
TEST_F(CommandWords, TheSoundKeysMuteAndStepTheVolumeAndSaySo) {
  const struct {
    uint32_t key;
    bool muted;
    float volume;
    const char16_t* notice;
  } steps[] = {
      {'M', true, 1.0f, u"Muted"},        {'M', false, 1.0f, u"Volume 100%"},
      {'0', false, 1.0f, u"Volume 100%"}, {'9', false, 0.9f, u"Volume 90%"},
      {'M', true, 0.9f, u"Muted"},        {'9', false, 0.8f, u"Volume 80%"},
  };
  for (const auto& s : steps) {
    window_.OnFreeKey(s.key, true, false);
    window_.OnFreeKey(s.key, false, false);
    EXPECT_EQ(tour_.IsMuted(), s.muted);
    EXPECT_NEAR(tour_.GetVolume(), s.volume, 1e-6);
    EXPECT_EQ(window_.GetNotice(), std::u16string_view(s.notice));
  }
  for (int i = 0; i < 12; ++i)
    window_.OnFreeKey('9', true, false), window_.OnFreeKey('9', false, false);
  EXPECT_EQ(tour_.GetVolume(), 0.0f);
}

// V goes round the view modes, naming each in the view for a moment; Home
// goes back to the scene's first view in the mode shown.
TEST_F(CommandWords, TheViewModeKeyGoesRoundTheModesAndSaysWhichItIs) {
  const struct {
    ViewMode mode;
    const char16_t* notice;
  } steps[] = {{ViewMode::LittlePlanet, u"Little planet"},
               {ViewMode::Fisheye, u"Fisheye"},
               {ViewMode::Normal, u"Normal view"},
               {ViewMode::LittlePlanet, u"Little planet"}};
  for (const auto& s : steps) {
    window_.OnFreeKey('V', true, false);
    window_.OnFreeKey('V', false, false);
    EXPECT_EQ(tour_.GetViewMode(), s.mode);
    EXPECT_EQ(tour_.GetViewer()->GetViewMode(), s.mode);
    EXPECT_EQ(window_.GetNotice(), std::u16string_view(s.notice));
  }
  EXPECT_EQ(tour_.GetFov(), 200);  // the little planet's own
}

// Shift turns the arrows from turning to seeking; Ctrl leaves every key alone.
TEST(PlayerKeyTable, ShiftSeeksAndCtrlIsLeftToOthers) {
  const struct {
    uint32_t key, modifiers;
    std::u16string_view word;
  } cases[] = {
      {0x25, 0, u"TURN_LEFT"},
      {0x25, kKeyShift, u"SEEK_BACK"},
      {0x27, kKeyShift, u"SEEK_FORWARD"},
      {0x28, kKeyShift, u"SEEK_BACK_LONG"},
      {0x26, kKeyShift, u"SEEK_FORWARD_LONG"},
      {'L', 0, u"LOOP"},
      {'L', kKeyShift, u""},
      {0xBF, kKeyShift, u"KEYS"},
      {0xBF, 0, u""},
      {0xBB, kKeyShift, u"ZOOM_IN"},  // + is Shift+= on a US layout
      {0xBB, 0, u"ZOOM_IN"},
      {0x20, kKeyControl, u""},
      {'Q', kKeyControl, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlayerKeyWord(c.key, c.modifiers), c.word) << c.key << " " << c.modifiers;
}

// Seeking moves from the position by its seconds, held within the video.
TEST_F(CommandWords, SeekWordsMoveFromThePositionWithinTheVideo) {
  const struct {
    std::u16string_view word;
    const char* call;
  } cases[] = {{u"SEEK_FORWARD", "video seek 15000"},
               {u"SEEK_BACK", "video seek 5000"},
               {u"SEEK_FORWARD_LONG", "video seek 70000"},
               {u"SEEK_BACK_LONG", "video seek 0"}};
  for (const auto& c : cases) {
    calls_.clear();
    FindPlayerCommand(c.word)->onRelease(window_);
    EXPECT_EQ(calls_, Calls{c.call});
  }
  EXPECT_EQ(window_.GetNotice(), u"0:00");
}

// A held key's word ends at that key's release, not at another's.
TEST_F(CommandWords, AHeldKeyEndsAtItsOwnRelease) {
  calls_.clear();
  window_.OnFreeKey(0xBB, true, false);  // + held
  window_.OnFreeKey(0x20, true, false);  // Space tapped meanwhile
  window_.OnFreeKey(0x20, false, false);
  EXPECT_EQ(calls_, (Calls{"tour zoom in", "video play"}));
  window_.OnFreeKey(0xBB, false, false);
  EXPECT_EQ(calls_.back(), "tour end zoom");
}

}  // namespace
}  // namespace kv
