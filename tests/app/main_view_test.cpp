// The main view's video requests give their words to the host window
// exactly (case-sensitive); without a host they fail.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/CMainView.h"
#include "skin/SkinnableViewHost.h"

namespace kv {
namespace {

// Plays the host and keeps the words in order of arrival. Copying char16_t units into a narrow
// string is enough because the words are plain ASCII.
struct RecordingHost : SkinnableViewHost {
  std::vector<std::string> words;
  bool OnViewCommand(CISSkinnableView*, std::u16string_view word) override {
    words.emplace_back(word.begin(), word.end());
    return true;
  }
};

TEST(MainView, EachVideoWordGoesToTheHostAndOtherWordsNowhere) {
  const struct {
    const char16_t* word;
    std::vector<std::string> words;
  } cases[] = {
      {u"PLAY_PANORAMIC_VIDEO", {"PLAY_PANORAMIC_VIDEO"}},
      {u"PAUSE_PANORAMIC_VIDEO", {"PAUSE_PANORAMIC_VIDEO"}},
      {u"STOP_PANORAMIC_VIDEO", {"STOP_PANORAMIC_VIDEO"}},
      {u"play_panoramic_video", {}},
      {u"PLAY_PANORAMIC_VIDEO ", {}},
      {u"CLOSE", {}},
      {nullptr, {}},
  };
  RecordingHost host;
  CMainView view;
  view.SetHost(&host);
  // One view and one host serve all the cases, so the record is cleared before each.
  for (const auto& c : cases) {
    host.words.clear();
    view.OnVideoCommand(c.word);
    // The length printed on failure shows the trailing space: 21 characters against 20.
    EXPECT_EQ(host.words, c.words) << (c.word ? std::u16string(c.word).size() : 0);
  }
  host.words.clear();
  EXPECT_TRUE(view.PauseVideo());
  EXPECT_EQ(host.words, std::vector<std::string>{"PAUSE_PANORAMIC_VIDEO"});
}

TEST(MainView, WithoutAHostTheRequestsFail) {
  CMainView view;
  EXPECT_FALSE(view.PlayVideo());
  EXPECT_FALSE(view.StopVideo());
}

}  // namespace
}  // namespace kv
