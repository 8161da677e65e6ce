#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/WebAddress.h"

namespace kv {
namespace {

// Every test runs with a recording opener in place: no browser starts.
class WebAddressOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetWebAddressOpener([this](const std::string& address) {
      opened_.push_back(address);
      return result_;
    });
  }
  void TearDown() override { SetWebAddressOpener(previous_); }
  std::vector<std::string> opened_;
  bool result_ = true;
  WebAddressOpener previous_;
};

TEST(WebAddressFilter, OnlyPlainHttpHttpsAndMailtoAddressesPass) {
  const char* allowed[] = {
      "http://example.org",         "https://example.org/a/b?c=d&e=%20f#g",
      "HTTPS://EXAMPLE.ORG",        "mailto:someone@example.org",
      "MailTo:a@b.c?subject=Hello", "http://127.0.0.1:8080/",
  };
  for (const char* a : allowed) EXPECT_TRUE(IsAllowedWebAddress(a)) << a;
  const char* refused[] = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://example.org",
      "data:text/html,<b>",
      "/usr/bin/xterm",
      "xterm",
      "-e http://example.org",
      " http://example.org",
      "http:",
      "http://",
      "http:///etc/passwd",
      "https:example.org",
      "mailto:",
      "http://a b",
      "http://a\tb",
      "http://a\nb",
      "http://example.org/\"quoted\"",
      "http://example.org/'q'",
      "http://a\\b",
      "http://a/<script>",
      "httpx://example.org",
      "smb://host/share",
      "http://caf\xc3\xa9.example",
  };
  for (const char* r : refused) EXPECT_FALSE(IsAllowedWebAddress(r)) << r;
  EXPECT_FALSE(IsAllowedWebAddress(std::string_view("http://a\0b", 10)));
}

TEST_F(WebAddressOpen, AllowedAddressReachesTheOpenerUnchangedAndItsAnswerIsTheResult) {
  EXPECT_TRUE(OpenWebAddress(std::string_view("https://example.org/x?y=1")));
  result_ = false;
  EXPECT_FALSE(OpenWebAddress(std::string_view("mailto:a@b.c")));
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/x?y=1", "mailto:a@b.c"}));
}

TEST_F(WebAddressOpen, RefusedAddressesNeverReachTheOpener) {
  EXPECT_FALSE(OpenWebAddress(std::string_view("file:///etc/passwd")));
  EXPECT_FALSE(OpenWebAddress(std::u16string_view(u"javascript:x")));
  EXPECT_FALSE(OpenWebAddress(std::u16string_view(u"http://caf\u00e9.example")));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(WebAddressOpen, Utf16AddressesAsStoredInPackagesOpen) {
  EXPECT_TRUE(OpenWebAddress(std::u16string_view(u"http://example.org/tour")));
  EXPECT_EQ(opened_, (std::vector<std::string>{"http://example.org/tour"}));
}

}  // namespace
}  // namespace kv
