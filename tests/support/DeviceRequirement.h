// What a test does when this machine gives it no graphics device, window or
// virtual display: it is skipped with the reason, unless the run requires
// one (KV_REQUIRE_DEVICE=1 in the environment, as CI sets it), when it fails
// with the reason. A broken EGL or Xvfb set-up then fails CI instead of
// passing it as a row of skipped tests.
//
//   auto device = GraphicsDevice::CreateHeadless(64, 64, &reason);
//   if (!device) KV_DEVICE_MISSING("no headless graphics device: " + reason);
//
// Like GTEST_SKIP, it returns from the function it is used in (a test body,
// SetUp, or a function returning void).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace kv::test {

// KV_REQUIRE_DEVICE is 1.
inline bool DeviceRequired() {
  const char* v = std::getenv("KV_REQUIRE_DEVICE");
  return v != nullptr && std::string_view(v) == "1";
}

}  // namespace kv::test

#define KV_DEVICE_MISSING(reason)                                                          \
  do {                                                                                     \
    const std::string kv_device_missing_reason = (reason);                                 \
    if (::kv::test::DeviceRequired())                                                      \
      GTEST_FAIL() << kv_device_missing_reason << " (KV_REQUIRE_DEVICE=1: required here)"; \
    GTEST_SKIP() << kv_device_missing_reason;                                              \
  } while (0)
