#include "controls/LegacyBackground.h"

#include <memory>

#include "controls/CISFixedSizeBackground.h"
#include "controls/CISResizableBackground.h"
#include "model/RecordBuffer.h"

namespace kv {

std::unique_ptr<CISBackground> CreateBackgroundFromLegacy(
    const RecordBuffer& buffer, int32_t backgroundOffset, int32_t childrenOffset,
    int32_t referenceWidth, int32_t referenceHeight, GraphicsDevice* device,
    const ComponentFactory* factory) {
  int32_t type = 0, resizable = 0;
  if (!buffer.ReadI32(int64_t{backgroundOffset} + legacy_background::kTypeAt, type) ||
      type != legacy_background::kType ||
      !buffer.ReadI32(int64_t{backgroundOffset} + legacy_background::kResizableAt, resizable))
    return nullptr;
  std::unique_ptr<CISBackground> background;
  if (resizable != 0) {
    background = std::make_unique<CISResizableBackground>();
  } else {
    background = std::make_unique<CISFixedSizeBackground>();
  }
  background->SetFactory(factory);
  if (!background->LoadLegacyBackgroundAndChildren(buffer, backgroundOffset, childrenOffset,
                                                   referenceWidth, referenceHeight, device))
    return nullptr;
  return background;
}

}  // namespace kv
