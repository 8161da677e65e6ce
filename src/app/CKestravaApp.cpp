#include "app/CKestravaApp.h"

#include <cstdio>

#include "app/CISkinnableMedia.h"
#include "app/CMainView.h"
#include "app/CMainWindow.h"
#include "controls/DefaultFont.h"
#include "media/CIVirtualTour.h"
#include "model/FileData.h"
#include "model/RecordBuffer.h"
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

  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadWholeFile(kPackageFile, &size);
  if (!buffer) {
    FailWith(kMsgCannotLoadData);
    return true;
  }

  Package->SetHostWindow(MainWindow->GetHwnd());
  Package->SetDevice(MainWindow->GetDevice());
  const bool loaded = Package->Load(RecordBuffer(buffer.get(), static_cast<size_t>(size)), 0,
                                    MainWindow->GetDevice());
  buffer.reset();
  if (!loaded) {
    FailWith(kMsgCannotLoadData);
    return true;
  }

  Package->SetOwnsSkin(false);
  Skin.reset(Package->GetSkin());
  if (!MainWindow->SetSkin(Skin.get(), false)) {
    FailWith(kMsgCannotLoadGui);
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
    tour->SetCurrentScene(tour->GetSceneAt(0));
    tour->Play();
  }
  MainWindow->Run();
  return true;
}

void CKestravaApp::FailWith(const char* message) {
  ShowMessage(message);
  MainWindow->DestroyHwnd();
  MainWindow.reset();  // reached only where the destroy step does not end the process
}

void CKestravaApp::ReleaseMedia() {
  if (Package) {
    Package->Stop();
    Package->ReleaseAll();
  }
}

int CKestravaApp::ExitInstance() {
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
