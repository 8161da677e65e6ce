#include "app/CMainView.h"

#include <string_view>

namespace kv {

CMainView::CMainView() = default;
CMainView::~CMainView() = default;

std::unique_ptr<CISComponent> CMainView::CreateInstance() const {
  return std::make_unique<CMainView>();
}

void CMainView::DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea, const Rect& rect) {
  CISSkin::DrawViewAreaHook(sprite, viewArea, rect);
}

bool CMainView::PlayVideo() {
  return GetHost() != nullptr && GetHost()->OnViewCommand(this, kPlayCommand);
}

bool CMainView::PauseVideo() {
  return GetHost() != nullptr && GetHost()->OnViewCommand(this, kPauseCommand);
}

bool CMainView::StopVideo() {
  return GetHost() != nullptr && GetHost()->OnViewCommand(this, kStopCommand);
}

void CMainView::OnVideoCommand(const char16_t* word) {
  if (word == nullptr) return;
  const std::u16string_view w(word);
  if (w == kPlayCommand) {
    PlayVideo();
  } else if (w == kPauseCommand) {
    PauseVideo();
  } else if (w == kStopCommand) {
    StopVideo();
  }
}

}  // namespace kv
