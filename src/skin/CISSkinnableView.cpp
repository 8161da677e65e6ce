#include "skin/CISSkinnableView.h"

namespace kv {

CISSkinnableView::CISSkinnableView() : CISSkin(nullptr, kBackgroundFixed) {}

CISSkinnableView::~CISSkinnableView() = default;

std::unique_ptr<CISComponent> CISSkinnableView::CreateInstance() const {
  auto view = std::make_unique<CISSkinnableView>();
  view->SetFactory(Factory);
  view->SetBackgroundKind(BackgroundKind);
  return view;
}

void CISSkinnableView::Invalidate(CISComponent* component, int32_t flag) {
  CISSkin::Invalidate(component, flag);
  if (Host) Host->Invalidate(this, component, flag, 1);
}

void CISSkinnableView::DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea,
                                        const Rect& rect) {
  if (Host) Host->OnViewAreaDraw(this, sprite, viewArea, rect);
}

void CISSkinnableView::RenderViewAreaHook(GraphicsDevice*, SpriteBatch*, CISPartition*,
                                          const Rect&) {}

void CISSkinnableView::OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnEntered(source, x, y, keys);
  if (Host) Host->OnControlEntered(this, source, x, y, keys);
}

void CISSkinnableView::OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnLeft(source, x, y, keys);
  if (Host) Host->OnControlLeft(this, source, x, y, keys);
}

void CISSkinnableView::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnPressed(source, x, y, keys);
  if (Host) Host->OnControlPressed(this, source, x, y, keys);
}

void CISSkinnableView::OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnMovedInside(source, x, y, keys);
  LastHostAnswer = Host && Host->OnControlMovedInside(this, source, x, y, keys);
}

void CISSkinnableView::OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnEnteredPressed(source, x, y, keys);
  LastHostAnswer = Host && Host->OnControlEnteredPressed(this, source, x, y, keys);
}

void CISSkinnableView::OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  CISSkin::OnReleased(source, x, y, keys);
  if (Host) Host->OnControlReleased(this, source, x, y, keys);
}

void CISSkinnableView::OnRangeChanged(CISComponent* source, int32_t a, int32_t b, int32_t c,
                                      int32_t d) {
  CISSkin::OnRangeChanged(source, a, b, c, d);
  if (Host) Host->OnRangeChanged(this, source, a, b, c, d);
}

void CISSkinnableView::OnScrollChanged(CISComponent* source, int32_t a, int32_t b, int32_t c,
                                       int32_t d) {
  CISSkin::OnScrollChanged(source, a, b, c, d);
  if (Host) Host->OnScrollChanged(this, source, a, b, c, d);
}

void CISSkinnableView::OnCommand(CISComponent* source, const CISAction* action, int32_t x,
                                 int32_t y, int32_t keys) {
  CISSkin::OnCommand(source, action, x, y, keys);
  if (Host) Host->OnControlAction(this, source, action, x, y, keys);
}

}  // namespace kv
