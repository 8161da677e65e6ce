// The scene words on a tour of three scenes with real videos: NEXT_SCENE and
// PREVIOUS_SCENE (Page Down, Page Up) go round the list, SCENE goes to the
// scene its control's number names; each switch keeps playing or paused and
// names the new scene in the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "app/PlayerCommands.h"
#include "components/CISCommand.h"
#include "media/CIVirtualTour.h"
#include "model/CISParameter.h"
#include "model/CISParameterList.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/DeviceRequirement.h"
#include "support/SceneTestKit.h"
#include "support/TestClips.h"
#include "video/CIWindowsMedia.h"

namespace kv {
namespace {

class SceneWords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(64, 64);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.File(""));
    tour_ = std::make_unique<CIVirtualTour>();
    tour_->SetHostWindow(&host_);
    tour_->SetDevice(device_.get());
    for (const char16_t* name : {u"Harbour", u"Pier", u"Lighthouse"}) {
      const std::u16string file = std::u16string(name) + u".mp4";
      ASSERT_TRUE(test::MakeTestClip(folder_.File(std::string(file.begin(), file.end())), 32, 16,
                                     10, 2.0, false));
      tour_->AddScene(test::NewScene(name, CIScene::kKindRectangular, file.c_str()));
    }
    ASSERT_TRUE(tour_->SetCurrentScene(tour_->GetSceneAt(0)));
    window_.SetMedia(tour_.get());
    view_.SetHost(&window_);
  }
  void TearDown() override {
    window_.SetMedia(nullptr);
    tour_.reset();
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }

  int32_t Current() const {
    for (int32_t i = 0; i < tour_->GetSceneCount(); ++i)
      if (tour_->GetSceneAt(i) == tour_->GetCurrentScene()) return i;
    return -1;
  }
  bool Playing() const {
    return tour_->GetCurrentScene()->GetVideoMedia()->GetPlayState() ==
           CIMediaElement::kPlayStatePlaying;
  }
  // A click on a control carrying `word` and, when given, a parameter
  // kCommandNumber of `kind` holding `value`.
  void Click(const char16_t* word, int32_t kind = 0, int32_t value = 0) {
    CISCommand command(nullptr);
    command.SetName(word);
    if (kind != 0) {
      CISParameterList list;
      const char16_t text[2] = {static_cast<char16_t>(u'0' + value), 0};
      ASSERT_TRUE(kind == CISParameter::kKindInteger
                      ? list.Add(kind, &value, 4, kCommandNumber, 0)
                      : list.Add(kind, text, sizeof text, kCommandNumber, 0));
      ASSERT_TRUE(command.SetParameters(&list));
    }
    view_.OnPressed(&command, 1, 1, 0);
    view_.OnReleased(&command, 1, 1, 0);
  }

  test::TempFolder folder_;
  std::filesystem::path cwd_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  std::unique_ptr<CIVirtualTour> tour_;
  CMainWindow window_;
  CMainView view_;
};

TEST_F(SceneWords, PageDownAndPageUpGoRoundTheScenesKeepingPlayOrPause) {
  const struct {
    uint32_t key;
    int32_t scene;
    const char16_t* name;
  } steps[] = {{0x22, 1, u"Pier"},
               {0x22, 2, u"Lighthouse"},
               {0x22, 0, u"Harbour"},
               {0x21, 2, u"Lighthouse"},
               {0x21, 1, u"Pier"}};
  for (const bool playing : {true, false}) {
    ASSERT_TRUE(tour_->SetCurrentScene(tour_->GetSceneAt(0)));
    ASSERT_TRUE(playing ? tour_->Play() : tour_->Pause());
    for (const auto& s : steps) {
      window_.OnFreeKey(s.key, true, false);
      window_.OnFreeKey(s.key, false, false);
      EXPECT_EQ(Current(), s.scene);
      EXPECT_EQ(Playing(), playing) << s.scene;
      EXPECT_EQ(window_.GetNotice(), std::u16string_view(s.name));
    }
  }
}

TEST_F(SceneWords, SceneGoesToTheSceneItsNumberNamesAndNowhereWithoutOne) {
  const struct {
    const char* name;
    int32_t kind;  // of the number's parameter; 0: none
    int32_t value;
    int32_t scene;  // current afterwards (from scene 1)
  } cases[] = {
      {"the third", CISParameter::kKindInteger, 2, 2},
      {"the first", CISParameter::kKindInteger, 0, 0},
      {"no number", 0, 0, 1},
      {"a number as text", CISParameter::kKindString, 2, 1},
      {"past the last", CISParameter::kKindInteger, 3, 1},
      {"negative", CISParameter::kKindInteger, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tour_->SetCurrentScene(tour_->GetSceneAt(1)));
    Click(u"SCENE", c.kind, c.value);
    EXPECT_EQ(Current(), c.scene);
  }
  // Another word with a number is no scene word.
  Click(u"NEXT_SCENE", CISParameter::kKindInteger, 0);
  EXPECT_EQ(Current(), 2);
}

}  // namespace
}  // namespace kv
