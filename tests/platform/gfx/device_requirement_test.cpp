// A test without a device is skipped, unless the run requires one
// (KV_REQUIRE_DEVICE=1, as CI sets it): then it fails, with the reason.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/DeviceRequirement.h"

namespace kv {
namespace {

// What a test does when its device is missing, and whether it goes on after.
bool wentOn = false;
void WithoutDevice() {
  wentOn = false;
  KV_DEVICE_MISSING(std::string("no headless graphics device: ") + "none here");
  wentOn = true;
}

// KV_REQUIRE_DEVICE set to a value (or unset) for one scope.
class RequireDeviceSetting {
 public:
  explicit RequireDeviceSetting(const char* value) {
    if (const char* old = std::getenv("KV_REQUIRE_DEVICE")) old_ = old;
    if (value)
      setenv("KV_REQUIRE_DEVICE", value, 1);
    else
      unsetenv("KV_REQUIRE_DEVICE");
  }
  ~RequireDeviceSetting() {
    if (old_)
      setenv("KV_REQUIRE_DEVICE", old_->c_str(), 1);
    else
      unsetenv("KV_REQUIRE_DEVICE");
  }

 private:
  std::optional<std::string> old_;
};

TEST(DeviceRequirement, AMissingDeviceSkipsUnlessTheRunRequiresOne) {
  struct Case {
    const char* value;  // of KV_REQUIRE_DEVICE; null: unset
    ::testing::TestPartResult::Type result;
  };
  const Case cases[] = {
      {nullptr, ::testing::TestPartResult::kSkip},
      {"0", ::testing::TestPartResult::kSkip},
      {"1", ::testing::TestPartResult::kFatalFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const RequireDeviceSetting setting(c.value);
    ::testing::TestPartResultArray results;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      WithoutDevice();
    }
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& r = results.GetTestPartResult(0);
    EXPECT_EQ(r.type(), c.result);
    EXPECT_NE(std::string(r.message()).find("no headless graphics device: none here"),
              std::string::npos)
        << r.message();
    EXPECT_FALSE(wentOn);
  }
}

}  // namespace
}  // namespace kv
