// CKestravaApp: start-up. Creates the package root with an empty tour and
// the skin factory that makes the package's skin a CMainView, opens the main
// window centred at 800 x 600, reads "imedia.zip" from the current folder
// whole, loads it, gives the skin to the window and the tour to the window
// as the media it drives, centres the window at the skin's size, makes the
// process-wide default font, makes scene 0 current and plays it, and runs
// the window until the user closes it.
//
// Messages (an OK box, and the same text on stderr): "Cannot load required
// data." when the file is missing or unreadable or does not load, "Cannot
// load required graphical user interface." when the window refuses the
// skin, each with a second line naming the package's path and the first
// reason (the diagnosis the program installs, as the inspector words it);
// the process then ends with code 1. When no window can be made (no
// display, no OpenGL 3.3 context) one line naming the cause goes to stderr
// and the exit code is 1. A first scene whose video cannot be played leaves
// the window open with the reason in the view area and on stderr.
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

#include "app/PlayerOptions.h"
#include "platform/window/PlatformWindow.h"
#include "skin/CursorMetrics.h"

namespace kv {

class CIScene;
struct VideoProbe;
class CISkinnableMedia;
class CISSkin;
class CMainWindow;

class CKestravaApp {
 public:
  static constexpr const char16_t* kPackageFile = u"imedia.zip";
  static constexpr const char* kTitle = "Kestrava";
  static constexpr const char* kMsgCannotLoadData = "Cannot load required data.";
  static constexpr const char* kMsgCannotLoadGui = "Cannot load required graphical user interface.";
  static constexpr int32_t kInitialWidth = 800;
  static constexpr int32_t kInitialHeight = 600;
  static constexpr int kExitNoWindow = 1;
  static constexpr int kExitCannotStart = 1;  // a package or skin that does not load

  // How messages reach the user (an OK box titled "Kestrava" by default).
  using MessageSink = std::function<void(const std::string&)>;
  explicit CKestravaApp(MessageSink showMessage = {});
  ~CKestravaApp();
  CKestravaApp(const CKestravaApp&) = delete;
  CKestravaApp& operator=(const CKestravaApp&) = delete;

  // The start-up sequence; false only when the program cannot start at all
  // (never on Linux: there is no OLE to initialise).
  bool InitInstance();
  // What the command line asked for (before InitInstance).
  void SetOptions(PlayerOptions options) { Options = std::move(options); }
  // Why a package that did not load was refused: the first problem found in
  // its bytes, one line; empty when none is found.
  using Diagnosis = std::function<std::string(const uint8_t* data, size_t size)>;
  void SetDiagnosis(Diagnosis diagnose) { Diagnose = std::move(diagnose); }
  // Releases the package, then the window; returns the process exit code.
  int ExitInstance();

  CMainWindow* GetMainWindow() const { return MainWindow.get(); }
  // Called on the main thread just before the window's loop starts (the
  // first scene playing, the window shown): for measurements.
  using LoopStartHook = std::function<void(CMainWindow&)>;
  void SetLoopStartHook(LoopStartHook hook) { LoopStart = std::move(hook); }
  CISkinnableMedia* GetPackage() const { return Package.get(); }
  // Whether the file starts as a record (a package, under any name);
  // anything else is taken for a video or a picture.
  static bool StartsWithRecordMark(const std::string& path);

 private:
  // Shows `message` with `detail` on a second line, then destroys the
  // window, which ends the process with kExitCannotStart.
  void FailWith(const char* message, const std::string& detail);
  // The tour's first scene made current and played, the window shown and
  // run until it closes.
  bool PlayFirstScene(int32_t screenWidth, int32_t screenHeight);
  // A one-scene tour for the video at `path`, shown with the program's own
  // skin; false (after the message) when the file is no playable video.
  bool OpenVideo(const std::string& path);
  // A file dropped on the window: a video, a package or a folder holding
  // one opens in place of what plays, in the same window; one that cannot
  // be opened leaves what plays and says why (in the view and on stderr).
  void OpenDropped(const std::string& path);
  void OpenDroppedPackage(const std::string& absolute);
  void RefuseDropped(const std::string& name, const std::string& reason);
  // The tour's first scene made current (a failure said in the view and on
  // stderr).
  void StartFirstScene();
  static std::string AbsolutePath(const std::string& path);
  static std::string UnreadableReason(const std::string& path);
  static std::string VideoNameOf(const CIScene& scene);

  // The pointer's height as the window layer measures it.
  struct WindowCursorMetrics : CursorMetrics {
    int32_t CursorHeight() const override { return PlatformWindow::CursorHeight(); }
  };
  // Stops and releases the package's media (no engine thread outlives it).
  void ReleaseMedia();

  MessageSink ShowMessage;
  PlayerOptions Options;
  Diagnosis Diagnose;
  LoopStartHook LoopStart;
  WindowCursorMetrics WindowCursor;
  std::unique_ptr<CISkinnableMedia> Package;
  std::unique_ptr<CMainWindow> MainWindow;
  std::unique_ptr<CISSkin> Skin;  // handed over by the package root after loading
  int ExitCode = 0;
};

}  // namespace kv
