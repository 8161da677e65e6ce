// CKestravaApp: start-up. Creates the package root with an empty tour and
// the skin factory that makes the package's skin a CMainView, opens the main
// window centred at 800 x 600, reads "imedia.zip" from the current folder
// whole, loads it, gives the skin to the window and the tour to the window
// as the media it drives, centres the window at the skin's size, makes the
// process-wide default font, makes scene 0 current and plays it, and runs
// the window until the user closes it.
//
// Messages (an OK box, and the same line on stderr): "Cannot load required
// data." when the file is missing or unreadable or does not load, "Cannot
// load required graphical user interface." when the window refuses the
// skin; the process then ends with code 0. When no window can be made (no
// display, no OpenGL 3.3 context) one line naming the cause goes to stderr
// and the exit code is 1.
//
// Closing the window ends the process with code 0 from the window's destroy
// step; the application first stops and releases the package there, so no
// playback thread is still running when the process ends.
//
//   CKestravaApp app;
//   app.InitInstance();          // returns when the loop ended
//   return app.ExitInstance();   // releases package and window; the exit code
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/VideoRequests.h"

namespace kv {

class CISkinnableMedia;
class CISSkin;
class CMainWindow;

class CKestravaApp : public VideoRequests {
 public:
  static constexpr const char16_t* kPackageFile = u"imedia.zip";
  static constexpr const char* kTitle = "Kestrava";
  static constexpr const char* kMsgCannotLoadData = "Cannot load required data.";
  static constexpr const char* kMsgCannotLoadGui = "Cannot load required graphical user interface.";
  static constexpr int32_t kInitialWidth = 800;
  static constexpr int32_t kInitialHeight = 600;
  static constexpr int kExitNoWindow = 1;

  // How messages reach the user (an OK box titled "Kestrava" by default).
  using MessageSink = std::function<void(const std::string&)>;
  explicit CKestravaApp(MessageSink showMessage = {});
  ~CKestravaApp() override;
  CKestravaApp(const CKestravaApp&) = delete;
  CKestravaApp& operator=(const CKestravaApp&) = delete;

  // The start-up sequence; false only when the program cannot start at all
  // (never on Linux: there is no OLE to initialise).
  bool InitInstance();
  // Releases the package, then the window; returns the process exit code.
  int ExitInstance();

  // --- requests of the main view and the position slider ---
  bool PlayVideo() override;
  bool PauseVideo() override;
  bool StopVideo() override;
  bool SeekVideo(int32_t milliseconds) override;

  CMainWindow* GetMainWindow() const { return MainWindow.get(); }
  CISkinnableMedia* GetPackage() const { return Package.get(); }

 private:
  // Shows `message`, then destroys the window (which ends the process).
  void FailWith(const char* message);
  // Stops and releases the package's media (no engine thread outlives it).
  void ReleaseMedia();

  MessageSink ShowMessage;
  std::unique_ptr<CISkinnableMedia> Package;
  std::unique_ptr<CMainWindow> MainWindow;
  std::unique_ptr<CISSkin> Skin;  // handed over by the package root after loading
  int ExitCode = 0;
};

}  // namespace kv
