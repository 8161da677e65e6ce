#include "app/CKestravaApp.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/CISkinnableMedia.h"
#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "controls/DefaultFont.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"
#include "model/CIDataSource.h"
#include "model/FileData.h"
#include "model/RecordBuffer.h"
#include "platform/sys/Utf.h"
#include "platform/window/MessageBox.h"
#include "skin/CISSkin.h"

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

CKestravaApp::~CKestravaApp() {
  if (VideoRequests::Current() == this) VideoRequests::SetCurrent(nullptr);
}

bool CKestravaApp::InitInstance() {
  VideoRequests::SetCurrent(this);

  // The package root with an empty tour, and the factory of its skin.
  Package = std::make_unique<CISkinnableMedia>();
  Package->SetTour(new CIVirtualTour());  // adopted
  Package->SetSkinFactory(&MakeMainView, this);

  int32_t screenWidth = 0, screenHeight = 0;
  if (HasDisplay()) PlatformWindow::QueryScreenSize(screenWidth, screenHeight);

  MainWindow = std::make_unique<CMainWindow>();
  std::string cause;
  if (!MainWindow->Create(-1, -1, kInitialWidth, kInitialHeight, kTitle, &cause)) {
    std::fprintf(stderr, "Kestrava: %s\n", cause.c_str());  // the cause names the failure
    MainWindow.reset();
    ExitCode = kExitNoWindow;
    return true;
  }
  MainWindow->SetShutdownHook([this] { ReleaseMedia(); });
  SetCursorMetrics(&WindowCursor);

  const std::string path = PackagePath();
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadWholeFile(kPackageFile, &size);
  if (!buffer) {
    FailWith(kMsgCannotLoadData, path + ": " + UnreadableReason(path));
    return true;
  }

  Package->SetHostWindow(MainWindow->GetHwnd());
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
    CIScene* first = tour->GetSceneAt(0);
    if (first != nullptr && !tour->SetCurrentScene(first)) {
      // The window opens anyway (its skin works); the view and stderr say why
      // it stays black.
      const std::string message = "Cannot play " + VideoNameOf(*first) + ": " + first->GetOpenError();
      std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
      std::fflush(stderr);
      MainWindow->SetViewMessage(Utf8ToUtf16(message));
    }
    tour->Play();
  }
  MainWindow->Run();
  return true;
}

void CKestravaApp::FailWith(const char* message, const std::string& detail) {
  ShowMessage(detail.empty() ? std::string(message) : std::string(message) + "\n" + detail);
  ExitCode = kExitCannotStart;
  MainWindow->DestroyHwnd(kExitCannotStart);
  MainWindow.reset();  // reached only where the destroy step does not end the process
}

std::string CKestravaApp::PackagePath() {
  const std::string name = Utf16ToUtf8(std::u16string_view(kPackageFile));
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  return error ? name : absolute.string();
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

bool CKestravaApp::PlayVideo() { return Package && Package->Play(); }
bool CKestravaApp::PauseVideo() { return Package && Package->Pause(); }
bool CKestravaApp::StopVideo() { return Package && Package->Stop(); }
bool CKestravaApp::SeekVideo(int32_t milliseconds) {
  return Package && Package->SeekTo(milliseconds);
}

}  // namespace kv
