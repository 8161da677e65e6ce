// The legacy background factory: the class of a legacy background record
// (legacy type 27) is chosen by the record itself, so the choice lives
// beside both classes rather than in their base.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISBackground.h"

namespace kv {

class ComponentFactory;
class GraphicsDevice;
class RecordBuffer;

// A resizable background when the record's +36 is nonzero, else a
// fixed-size one, read with LoadLegacyBackgroundAndChildren (children made
// by `factory`, null: the default). Null when the record is refused.
std::unique_ptr<CISBackground> CreateBackgroundFromLegacy(
    const RecordBuffer& buffer, int32_t backgroundOffset, int32_t childrenOffset,
    int32_t referenceWidth, int32_t referenceHeight, GraphicsDevice* device,
    const ComponentFactory* factory);

}  // namespace kv
