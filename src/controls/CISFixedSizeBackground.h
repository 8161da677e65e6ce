// A fixed-size background (type 5): its picture drawn whole and unscaled,
// laid out at the authored size whatever size is asked.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISBackground.h"

namespace kv {

class CISFixedSizeBackground : public CISBackground {
 public:
  explicit CISFixedSizeBackground(CISComponent* parent = nullptr);
  std::unique_ptr<CISComponent> CreateInstance() const override;
  void ResetToDefaults() override;
  // Hidden: false. The whole image unscaled, a kind-13 event (on this
  // background) for every band's rectangle, then the children.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  // Lays out at the authored size, whatever is asked.
  void ResizeTo(int32_t width, int32_t height) override;
  bool CopyAsBackground(const CISBackground* background) { return CopyBackgroundFrom(background); }
};

}  // namespace kv
