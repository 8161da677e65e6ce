#include "controls/CISResizableBackground.h"

#include <memory>

#include "controls/CISPartition.h"

namespace kv {

CISResizableBackground::CISResizableBackground(CISComponent* parent)
    : CISBackground(parent, kComponentResizableBackground) {
  AddStandardBands();
}

std::unique_ptr<CISComponent> CISResizableBackground::CreateInstance() const {
  auto b = std::make_unique<CISResizableBackground>();
  b->SetFactory(Factory);
  return b;
}

void CISResizableBackground::ResetToDefaults() {
  CISBackground::ResetToDefaults();
  Type = kComponentResizableBackground;
  AddStandardBands();
}

void CISResizableBackground::AddStandardBands() {
  Design = Bounds = {0, 0, kAuthoredWidth, kAuthoredHeight};
  struct Standard {
    const char16_t* name;
    uint8_t l, t, r, b;
    int32_t ml, mt, mr, mb;
    int32_t x, y, w, h;
    int32_t tile;
  };
  static const Standard kBands[] = {
      {kViewArea, 1, 1, 1, 1, 10, 56, 10, 120, 10, 56, 660, 344, 0},
      {kTopLeftBand, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 160, 56, 0},
      {kTopPadding, 1, 1, 1, 0, 160, 0, 160, 0, 160, 0, 360, 56, 1},
      {kTopRightBand, 0, 1, 1, 0, 0, 0, 0, 0, 520, 0, 160, 56, 0},
      {kRightPadding, 0, 1, 1, 1, 0, 56, 0, 120, 670, 56, 10, 344, 0},
      {kBottomRightBand, 0, 0, 1, 1, 0, 0, 0, 0, 480, 400, 200, 120, 0},
      {kBottomPadding, 1, 0, 1, 1, 160, 0, 200, 0, 160, 400, 320, 120, 1},
      {kBottomLeftBand, 1, 0, 0, 1, 0, 0, 0, 0, 0, 400, 160, 120, 0},
      {kLeftPadding, 1, 1, 0, 1, 0, 56, 0, 120, 0, 56, 10, 344, 0},
  };
  for (const Standard& s : kBands) {
    CISPartition* band = AddBand({.name = s.name,
                                  .replace = true,
                                  .design = {s.x, s.y, s.w, s.h},
                                  .anchorLeft = s.l == 1,
                                  .anchorTop = s.t == 1,
                                  .anchorRight = s.r == 1,
                                  .anchorBottom = s.b == 1,
                                  .marginLeft = s.ml,
                                  .marginTop = s.mt,
                                  .marginRight = s.mr,
                                  .marginBottom = s.mb});
    if (!band) continue;
    band->SetTileMode(s.tile);
    band->SetArrangeMode(kArrangeKeepOffset);
    band->SetSpacing(0);
  }
}

bool CISResizableBackground::Render(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                    uint32_t colour) {
  if (Hidden == 1) return false;
  return CISBackground::Render(sprite, originX, originY, colour);
}

}  // namespace kv
