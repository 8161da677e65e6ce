// A resizable background (type 6): the nine standard bands over a frame
// authored at 680 x 520, each band stretched or tiled as the window's size
// asks.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISBackground.h"

namespace kv {

class CISResizableBackground : public CISBackground {
 public:
  // The frame the standard bands are authored in.
  static constexpr int32_t kAuthoredWidth = 680;
  static constexpr int32_t kAuthoredHeight = 520;

  explicit CISResizableBackground(CISComponent* parent = nullptr);
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Background defaults, type 6, the nine standard bands and the authored
  // 680 x 520 frame as design rectangle and rectangle.
  void ResetToDefaults() override;
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool CopyAsBackground(const CISBackground* background) { return CopyBackgroundFrom(background); }

 private:
  void AddStandardBands();
};

}  // namespace kv
