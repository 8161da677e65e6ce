// CKestravaApp: start-up. Reads the package file from the current directory,
// loads it, and runs the window until the user closes it.
#pragma once

#include <functional>
#include <string>

namespace kv {

class CKestravaApp {
 public:
  static constexpr const char16_t* kPackageFile = u"imedia.zip";
  static constexpr const char* kMsgCannotLoadData = "Cannot load required data.";
  static constexpr const char* kMsgCannotLoadGui = "Cannot load required graphical user interface.";

  // How messages reach the user; stderr until a window can show a box.
  using MessageSink = std::function<void(const std::string&)>;
  explicit CKestravaApp(MessageSink showMessage);

  // The start-up sequence; returns the process exit code.
  int InitInstance();

 private:
  MessageSink ShowMessage;
};

}  // namespace kv
