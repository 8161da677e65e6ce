#include "app/CMainView.h"

#include <string_view>

#include "app/CISSkinnableWindow.h"
#include "app/VideoRequests.h"
#include "components/CISCommand.h"

namespace kv {

CMainView::CMainView() = default;
CMainView::~CMainView() = default;

std::unique_ptr<CISComponent> CMainView::CreateInstance() const {
  return std::make_unique<CMainView>();
}

void CMainView::DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea, const Rect& rect) {
  CISSkin::DrawViewAreaHook(sprite, viewArea, rect);
}

void CMainView::OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkinnableView::OnReleased(source, x, y, keys);
  if (CISCommand* command = CISSkinnableWindow::CommandOf(source))
    OnVideoCommand(command->GetName());
}

bool CMainView::PlayVideo() {
  VideoRequests* requests = VideoRequests::Current();
  return requests != nullptr && requests->PlayVideo();
}

bool CMainView::PauseVideo() {
  VideoRequests* requests = VideoRequests::Current();
  return requests != nullptr && requests->PauseVideo();
}

bool CMainView::StopVideo() {
  VideoRequests* requests = VideoRequests::Current();
  return requests != nullptr && requests->StopVideo();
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
