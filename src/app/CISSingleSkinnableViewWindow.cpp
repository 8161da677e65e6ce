/*
 * Turns skin bytes into the one view the window owns: the resource and file loaders only fetch
 * bytes and hand them to LoadSkinFromMemory, which builds, loads and checks the new view before it
 * touches the current one.
 */
#include "app/CISSingleSkinnableViewWindow.h"

#include <optional>
#include <string>

#include "model/FileData.h"
#include "model/RecordBuffer.h"
#include "skin/CISSkin.h"

namespace kv {

CISSingleSkinnableViewWindow::CISSingleSkinnableViewWindow() = default;

CISSingleSkinnableViewWindow::~CISSingleSkinnableViewWindow() {
  // The skin shown is the owned view: let go of it before the view goes.
  if (Skin == View.get()) Skin = nullptr;
}

bool CISSingleSkinnableViewWindow::LoadSkinFromMemory(const uint8_t* buffer, int32_t size,
                                                      int32_t offset) {
  if (buffer == nullptr || size <= 0) return false;
  const RecordBuffer record(buffer, static_cast<size_t>(size));
  const std::optional<std::u16string> className = CISSkin::GetSkinClassName(record, offset);
  if (!className) return false;
  std::unique_ptr<CISSkinnableView> view = CreateView(className->c_str(), buffer, offset);
  if (!view || !view->Load(record, offset, GetDevice()) || !view->IsValid()) return false;
  // The old view hears its detach while it still exists, then goes.
  std::unique_ptr<CISSkinnableView> old = std::move(View);
  View = std::move(view);
  SetSkin(View.get(), true);
  // Without a window SetSkin only stores the new view as pending and leaves Skin alone, so a
  // pointer to the old view has to be cleared here before `old` goes out of scope.
  if (Skin == old.get()) Skin = nullptr;
  return true;
}

bool CISSingleSkinnableViewWindow::LoadSkinFromResource(int32_t id, const char16_t* type) {
  int32_t size = 0;
  const uint8_t* data = LoadResourceData(type, id, &size);
  if (data == nullptr) return false;
  return LoadSkinFromMemory(data, size, 0);
}

bool CISSingleSkinnableViewWindow::LoadSkinFromFile(const char16_t* path) {
  int32_t size = 0;
  // The buffer lives until LoadSkinFromMemory has returned, so its bytes stay readable for the
  // whole load.
  std::unique_ptr<uint8_t[]> buffer = ReadWholeFile(path, &size);
  if (!buffer) return false;
  return LoadSkinFromMemory(buffer.get(), size, 0);
}

}  // namespace kv
