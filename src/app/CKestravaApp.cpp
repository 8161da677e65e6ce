#include "app/CKestravaApp.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/CISkinnableMedia.h"
#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "app/OwnSkin.h"
#include "app/VideoScene.h"
#include "controls/DefaultFont.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "media/ViewHeading.h"
#include "model/CIDataSource.h"
#include "model/FileData.h"
#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"
#include "platform/engine/VideoProbe.h"
#include "platform/sys/Utf.h"
#include "platform/window/Display.h"
#include "platform/window/MessageBox.h"
#include "skin/CISSkin.h"
#include "video/CIWindowsMedia.h"

namespace kv {

namespace {

// The package root's skin factory: the package's skin becomes a CMainView.
CISSkin* MakeMainView(CISkinnableMedia*, void*) { return new (std::nothrow) CMainView(); }

}  // namespace

CKestravaApp::CKestravaApp(MessageSink showMessage) : ShowMessage(std::move(showMessage)) {
  if (!ShowMessage) {
    ShowMessage = [](const std::string& text) {
      ShowMessageBox(text, kTitle, MessageBoxIcon::Warning);
    };
  }
}

CKestravaApp::~CKestravaApp() = default;

bool CKestravaApp::InitInstance() {
  // The package root with an empty tour, and the factory of its skin.
  Package = std::make_unique<CISkinnableMedia>();
  Package->SetTour(new CIVirtualTour());  // adopted
  Package->SetSkinFactory(&MakeMainView, this);

  int32_t screenWidth = 0, screenHeight = 0;
  if (HasDisplay()) PlatformWindow::QueryScreenSize(screenWidth, screenHeight);

  // What the command line names: a folder holding the package, a package
  // under any name, or a video file (told apart by the record mark).
  std::string path = Utf16ToUtf8(std::u16string_view(kPackageFile));
  bool video = false;
  if (!Options.path.empty()) {
    std::error_code error;
    path = Options.path;
    if (std::filesystem::is_directory(path, error))
      path =
          (std::filesystem::path(path) / Utf16ToUtf8(std::u16string_view(kPackageFile))).string();
    else if (std::filesystem::is_regular_file(path, error))
      video = !StartsWithRecordMark(path);
  }
  std::string title = kTitle;
  if (video) title = std::filesystem::path(path).filename().string() + " - " + kTitle;

  MainWindow = std::make_unique<CMainWindow>();
  std::string cause;
  if (!MainWindow->Create(-1, -1, kInitialWidth, kInitialHeight, title, &cause)) {
    std::fprintf(stderr, "Kestrava: %s\n", cause.c_str());  // the cause names the failure
    MainWindow.reset();
    ExitCode = kExitNoWindow;
    return true;
  }
  MainWindow->SetShutdownHook([this] { ReleaseMedia(); });
  SetCursorMetrics(&WindowCursor);

  if (video) {
    if (!OpenVideo(path)) return true;
    return PlayFirstScene(screenWidth, screenHeight);
  }
  path = AbsolutePath(path);
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadWholeFile(Utf8ToUtf16(path).c_str(), &size);
  if (!buffer) {
    FailWith(kMsgCannotLoadData, path + ": " + UnreadableReason(path));
    return true;
  }
  // The videos a package names are next to it.
  std::error_code moved;
  std::filesystem::current_path(std::filesystem::path(path).parent_path(), moved);

  Package->SetHostWindow(MainWindow->GetEventQueue());
  Package->SetDevice(MainWindow->GetDevice());
  const bool loaded = Package->Load(RecordBuffer(buffer.get(), static_cast<size_t>(size)), 0,
                                    MainWindow->GetDevice());
  if (!loaded) {
    std::string reason;
    if (Diagnose) reason = Diagnose(buffer.get(), static_cast<size_t>(size));
    if (reason.empty()) reason = "its tour or its skin does not load";
    buffer.reset();
    FailWith(kMsgCannotLoadData, path + ": " + reason);
    return true;
  }
  buffer.reset();

  Package->SetOwnsSkin(false);
  Skin.reset(Package->GetSkin());
  if (!MainWindow->SetSkin(Skin.get(), false)) {
    FailWith(kMsgCannotLoadGui, path + ": the window cannot take the skin's size");
    return true;
  }
  return PlayFirstScene(screenWidth, screenHeight);
}

bool CKestravaApp::PlayFirstScene(int32_t screenWidth, int32_t screenHeight) {
  CIVirtualTour* tour = Package->GetTour();
  MainWindow->SetMedia(tour);

  // Centre the window at the skin's size.
  if (CISSkin* skin = MainWindow->GetSkin()) {
    int32_t width = skin->DesignPlacement().Width;
    int32_t height = skin->DesignPlacement().Height;
    if (skin->GetBackgroundKind() == 1) {
      width = skin->InitialWidth;
      height = skin->InitialHeight;
    }
    int32_t x = (screenWidth - width) >> 1;
    int32_t y = (screenHeight - height) >> 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    MainWindow->Move(x, y, width, height, false);
  }

  DefaultFont::Set(DefaultFont::Create());

  if (tour != nullptr) {
    tour->SetViewMode(Options.viewMode);
    StartFirstScene();
    if (CIScene* scene = tour->GetCurrentScene()) {
      if (Options.loop && scene->GetVideoMedia() != nullptr) scene->GetVideoMedia()->SetLoop(true);
      if (Options.startSeconds) {
        const double startMs = std::min(*Options.startSeconds * 1000.0, 2e9);
        const int32_t duration = tour->GetDuration();
        if (duration > 0 && startMs > duration) {
          // Past the end: said, and the video plays from its start.
          char text[128];
          std::snprintf(text, sizeof text, "--start %g s is past the end of the video (%s)",
                        *Options.startSeconds, Utf16ToUtf8(FormatVideoTime(duration)).c_str());
          std::fprintf(stderr, "Kestrava: %s; it plays from the start\n", text);
          std::fflush(stderr);
          MainWindow->ShowNotice(Utf8ToUtf16(text), 5.0);
        } else {
          tour->SeekTo(static_cast<int32_t>(startMs));
        }
      }
      if (Options.view) {
        // The user gives a heading; the field of view is the normal mode's.
        tour->SetInitialView(PanFromHeading(Options.view->pan), Options.view->tilt,
                             Options.view->fov);
        tour->ClampView();
      }
    }
    tour->SetMuted(Options.mute);
    tour->Play();
  }
  if (Options.fullScreen) MainWindow->SetFullScreen(true);
  MainWindow->SetDropHandler([this](const std::string& dropped) { OpenDropped(dropped); });
  if (LoopStart) LoopStart(*MainWindow);
  MainWindow->Run();
  return true;
}

namespace {

// What was left out of a video's metadata goes to stderr; the video plays.
void SayProbeWarnings(const std::string& path, const VideoProbe& probe) {
  for (const std::string& warning : probe.warnings)
    std::fprintf(stderr, "Kestrava: %s: %s\n", path.c_str(), warning.c_str());
  if (!probe.warnings.empty()) std::fflush(stderr);
}

}  // namespace

bool CKestravaApp::OpenVideo(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  const std::string name = std::filesystem::path(absolute).filename().string();
  VideoProbe probe;
  std::string reason;
  if (!ProbeVideo(absolute, &probe, &reason)) {
    FailWith(("Cannot open " + name + ".").c_str(), absolute + ": " + reason);
    return false;
  }
  SayProbeWarnings(absolute, probe);
  // The program's own skin around a tour of one scene made here.
  if (!MainWindow->LoadSkinFromResource(CMainWindow::kBuiltInSkinId,
                                        CMainWindow::kSkinResourceType)) {
    FailWith(kMsgCannotLoadGui, "the program's own skin does not load");
    return false;
  }
  if (CISSkin* skin = MainWindow->GetSkin()) {
    AddOwnSkinLines(*skin);
    ShowVideoName(skin, name);
  }
  Package->SetHostWindow(MainWindow->GetEventQueue());
  Package->SetDevice(MainWindow->GetDevice());
  CIVirtualTour* tour = Package->GetTour();
  std::unique_ptr<CIScene> scene =
      MakeVideoScene(absolute, probe, Options.projection, Options.lensFov);
  if (tour == nullptr || !tour->AddScene(scene.get())) {
    FailWith(kMsgCannotLoadData, absolute + ": no scene can be made for it");
    return false;
  }
  scene.release();  // the tour's now
  // A plain video is looked around as a photo is: the picture stays under
  // the pointer and glides on after the release.
  tour->SetGrabDrag(true);
  return true;
}

void CKestravaApp::StartFirstScene() {
  CIVirtualTour* tour = Package ? Package->GetTour() : nullptr;
  CIScene* first = tour != nullptr ? tour->GetSceneAt(0) : nullptr;
  if (first == nullptr || tour->SetCurrentScene(first)) return;
  // The window stays (its skin works); the view and stderr say why it is black.
  const std::string message = "Cannot play " + VideoNameOf(*first) + ": " + first->GetOpenError();
  std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
  std::fflush(stderr);
  MainWindow->SetViewMessage(Utf8ToUtf16(message));
}

void CKestravaApp::RefuseDropped(const std::string& name, const std::string& reason) {
  const std::string message = "Cannot open " + name + ": " + reason;
  std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
  std::fflush(stderr);
  MainWindow->ShowNotice(Utf8ToUtf16(message), 5.0);
}

void CKestravaApp::OpenDropped(const std::string& dropped) {
  if (!MainWindow || !Package) return;
  std::error_code error;
  std::string path = dropped;
  if (std::filesystem::is_directory(path, error))
    path = (std::filesystem::path(path) / Utf16ToUtf8(std::u16string_view(kPackageFile))).string();
  const std::string absolute = AbsolutePath(path);
  const std::string name = std::filesystem::path(absolute).filename().string();
  if (!std::filesystem::is_regular_file(absolute, error))
    return RefuseDropped(name, UnreadableReason(absolute));
  if (StartsWithRecordMark(absolute)) return OpenDroppedPackage(absolute);
  VideoProbe probe;
  std::string reason;
  if (!ProbeVideo(absolute, &probe, &reason)) return RefuseDropped(name, reason);
  SayProbeWarnings(absolute, probe);
  // The video takes the place of the tour's scenes, in the skin shown now.
  CIVirtualTour* tour = Package->GetTour();
  if (tour == nullptr) return;
  tour->Stop();
  tour->RemoveAllScenes();
  tour->AddScene(MakeVideoScene(absolute, probe, Options.projection, Options.lensFov).release());
  tour->SetGrabDrag(true);
  ShowVideoName(MainWindow->GetSkin(), name);
  MainWindow->SetViewMessage({});
  StartFirstScene();
  if (Options.loop && tour->GetCurrentScene() != nullptr)
    tour->GetCurrentScene()->GetVideoMedia()->SetLoop(true);
  tour->Play();
}

void CKestravaApp::OpenDroppedPackage(const std::string& absolute) {
  const std::string name = std::filesystem::path(absolute).filename().string();
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadWholeFile(Utf8ToUtf16(absolute).c_str(), &size);
  if (!buffer) return RefuseDropped(name, UnreadableReason(absolute));
  auto package = std::make_unique<CISkinnableMedia>();
  package->SetTour(new CIVirtualTour());  // adopted
  package->SetSkinFactory(&MakeMainView, this);
  package->SetHostWindow(MainWindow->GetEventQueue());
  package->SetDevice(MainWindow->GetDevice());
  if (!package->Load(RecordBuffer(buffer.get(), static_cast<size_t>(size)), 0,
                     MainWindow->GetDevice())) {
    std::string reason;
    if (Diagnose) reason = Diagnose(buffer.get(), static_cast<size_t>(size));
    return RefuseDropped(name, reason.empty() ? "its tour or its skin does not load" : reason);
  }
  // The view mode shown stays; what played goes, then the new package takes
  // the window where it is.
  if (CIVirtualTour* shown = Package->GetTour(); shown != nullptr && package->GetTour() != nullptr)
    package->GetTour()->SetViewMode(shown->GetViewMode());
  MainWindow->SetMedia(nullptr);
  ReleaseMedia();
  package->SetOwnsSkin(false);
  std::unique_ptr<CISSkin> skin(package->GetSkin());
  MainWindow->SetSkin(skin.get(), false);
  Skin = std::move(skin);
  Package = std::move(package);
  // The videos a package names are next to it.
  std::error_code moved;
  std::filesystem::current_path(std::filesystem::path(absolute).parent_path(), moved);
  MainWindow->SetMedia(Package->GetTour());
  MainWindow->SetViewMessage({});
  StartFirstScene();
  Package->GetTour()->Play();
}

bool CKestravaApp::StartsWithRecordMark(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t bytes[4] = {};
  if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
  const uint32_t mark = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
  return mark == rec::kMagic;
}

std::string CKestravaApp::AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void CKestravaApp::FailWith(const char* message, const std::string& detail) {
  ShowMessage(detail.empty() ? std::string(message) : std::string(message) + "\n" + detail);
  ExitCode = kExitCannotStart;
  MainWindow->DestroyAndExit(kExitCannotStart);
  MainWindow.reset();  // reached only where the destroy step does not end the process
}

std::string CKestravaApp::UnreadableReason(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "no such file";
  if (std::filesystem::is_directory(status)) return "a folder, not a package file";
  const auto size = std::filesystem::file_size(path, error);
  if (!error && size == 0) return "the file is empty";
  if (!error && size > static_cast<uintmax_t>(INT32_MAX)) return "the file is too large";
  return "the file cannot be read";
}

std::string CKestravaApp::VideoNameOf(const CIScene& scene) {
  const CIDataSource* source = scene.GetDataSource();
  if (source == nullptr || source->GetLocation() == nullptr) return "the first scene";
  return Utf16ToUtf8(std::u16string_view(source->GetLocation()));
}

void CKestravaApp::ReleaseMedia() {
  if (Package) {
    Package->Stop();
    Package->ReleaseAll();
  }
}

int CKestravaApp::ExitInstance() {
  SetCursorMetrics(nullptr);
  Package.reset();
  MainWindow.reset();
  Skin.reset();
  DefaultFont::Reset();
  return ExitCode;
}

}  // namespace kv
