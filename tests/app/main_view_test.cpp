// The main view's video words reach the application's requests exactly
// (case-sensitive), and only the command of the control released counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMainView.h"
#include "app/VideoRequests.h"
#include "components/CISCommand.h"

namespace kv {
namespace {

struct Recorder : VideoRequests {
  std::vector<std::string> calls;
  bool PlayVideo() override { return Note("play"); }
  bool PauseVideo() override { return Note("pause"); }
  bool StopVideo() override { return Note("stop"); }
  bool SeekVideo(int32_t ms) override { return Note("seek " + std::to_string(ms)); }
  bool Note(const std::string& c) {
    calls.push_back(c);
    return true;
  }
};

class MainViewTest : public ::testing::Test {
 protected:
  void SetUp() override { VideoRequests::SetCurrent(&requests); }
  void TearDown() override { VideoRequests::SetCurrent(nullptr); }
  Recorder requests;
  CMainView view;
};

TEST_F(MainViewTest, EachVideoWordSendsItsRequestAndOtherWordsNothing) {
  const struct {
    const char16_t* word;
    std::vector<std::string> calls;
  } cases[] = {
      {u"PLAY_PANORAMIC_VIDEO", {"play"}},
      {u"PAUSE_PANORAMIC_VIDEO", {"pause"}},
      {u"STOP_PANORAMIC_VIDEO", {"stop"}},
      {u"play_panoramic_video", {}},
      {u"PLAY_PANORAMIC_VIDEO ", {}},
      {u"CLOSE", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    requests.calls.clear();
    view.OnVideoCommand(c.word);
    EXPECT_EQ(requests.calls, c.calls) << (c.word ? std::u16string(c.word).size() : 0);
  }
}

TEST_F(MainViewTest, AReleasedCommandSendsItsWordAndAnotherControlNothing) {
  CISCommand pause(nullptr);
  pause.SetName(u"PAUSE_PANORAMIC_VIDEO");
  view.OnReleased(&pause, 1, 1, 0);
  CISComponent plain(nullptr);
  plain.SetName(u"PLAY_PANORAMIC_VIDEO");  // a name, but no command
  view.OnReleased(&plain, 1, 1, 0);
  EXPECT_EQ(requests.calls, std::vector<std::string>{"pause"});
}

TEST_F(MainViewTest, WithoutAnApplicationTheRequestsFail) {
  VideoRequests::SetCurrent(nullptr);
  EXPECT_FALSE(view.PlayVideo());
  EXPECT_FALSE(view.StopVideo());
}

}  // namespace
}  // namespace kv
