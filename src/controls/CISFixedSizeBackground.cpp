#include "controls/CISFixedSizeBackground.h"

#include <memory>

#include "controls/CISPartition.h"
#include "controls/CISPartitionList.h"
#include "imaging/CISImage.h"

namespace kv {

CISFixedSizeBackground::CISFixedSizeBackground(CISComponent* parent)
    : CISBackground(parent, kComponentFixedSizeBackground) {}

std::unique_ptr<CISComponent> CISFixedSizeBackground::CreateInstance() const {
  auto b = std::make_unique<CISFixedSizeBackground>();
  b->SetFactory(Factory);
  return b;
}

void CISFixedSizeBackground::ResetToDefaults() {
  CISBackground::ResetToDefaults();
  Type = kComponentFixedSizeBackground;
}

void CISFixedSizeBackground::ResizeTo(int32_t, int32_t) {
  CISBackground::ResizeTo(Design.Width, Design.Height);
}

bool CISFixedSizeBackground::Render(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                    uint32_t colour) {
  if (Hidden == 1) return false;
  if (RenderListenerCount > 0) return FireWholeRender(sprite, originX, originY, kPhaseWhole);
  const int32_t x = WrapAdd(originX, Bounds.X), y = WrapAdd(originY, Bounds.Y);
  const bool drew = Image && Image->DrawAt(sprite, x, y, colour);
  if (Bands) {
    for (int32_t i = 0; i < Bands->GetPartitionCount(); ++i) {
      const ComponentRect& r = Bands->GetPartitionAt(i)->Placement();
      FireRenderEvent(kEventRenderPart, sprite, WrapAdd(x, r.X), WrapAdd(y, r.Y), r.Width, r.Height,
                      0);
    }
  }
  const bool children = CISContainer::Render(sprite, originX, originY, colour);
  return drew || children;
}

}  // namespace kv
