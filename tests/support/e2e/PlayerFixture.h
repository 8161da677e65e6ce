// The common ground of the end-to-end tests of the real player: each test
// gets a private virtual X display and a temporary folder, starts `kestrava`
// in that folder (where it looks for imedia.zip) and, at its end, stops the
// player with SIGTERM (it must end on it) and checks that the player printed
// no sanitizer report; on a failure the player's error output is shown.
//
// `Base` is the gtest fixture to derive from (::testing::Test, or
// ::testing::TestWithParam<T> for parameterised tests). The test target
// defines KV_PLAYER as the player's path.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "support/Colours.h"
#include "support/TestClips.h"
#include "support/e2e/XvfbSession.h"

namespace kv::test {

// How long an end-to-end wait may take: generous, CI machines are loaded.
constexpr std::chrono::milliseconds kE2eLimit = std::chrono::seconds(60);

template <class Base = ::testing::Test>
class PlayerFixture : public Base {
 protected:
  void SetUp() override {
    std::string error;
    x_ = XvfbSession::Start(&error);
    ASSERT_TRUE(x_) << error;
    ASSERT_TRUE(folder_.Ok());
  }
  void TearDown() override {
    if (app_ && app_->IsRunning()) {
      const ExitStatus s = app_->Stop();
      EXPECT_FALSE(s.signalled && s.code == SIGKILL) << "the player did not end on SIGTERM";
    }
    if (app_) {
      EXPECT_EQ(app_->Stderr().find("Sanitizer"), std::string::npos) << app_->Stderr();
      if (this->HasFailure()) std::printf("player stderr:\n%s\n", app_->Stderr().c_str());
    }
  }

  // Starts the player on the display with the folder as its working directory.
  void StartPlayerInFolder() {
    std::string error;
    app_ = x_->Run({.argv = {KV_PLAYER}, .workingDirectory = folder_.File("")}, &error);
    ASSERT_TRUE(app_) << error;
  }

  std::unique_ptr<XvfbSession> x_;
  TempFolder folder_;
  std::unique_ptr<ChildProcess> app_;
};

}  // namespace kv::test
