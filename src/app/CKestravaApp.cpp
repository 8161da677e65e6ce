#include "app/CKestravaApp.h"

#include "model/FileData.h"

namespace kv {

CKestravaApp::CKestravaApp(MessageSink showMessage) : ShowMessage(std::move(showMessage)) {}

int CKestravaApp::InitInstance() {
  int32_t size = 0;
  auto buffer = ReadWholeFile(kPackageFile, &size);
  if (!buffer) {
    ShowMessage(kMsgCannotLoadData);
    return 0;
  }
  // The package root, the window and the tour join here as they land.
  return 0;
}

}  // namespace kv
