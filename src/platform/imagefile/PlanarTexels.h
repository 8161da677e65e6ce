// Conversion of a planar YUV texture into 32-bit texels on the CPU, with the
// same arithmetic as the device's shader (for captures and tests; drawing
// converts on the card).
#pragma once

#include <cstdint>

#include "platform/imagefile/PixelTypes.h"

namespace kv {

class Texture;
struct LockedRect;

// The RGB (0xRRGGBB) of pixel (x, y) of locked planar texels.
uint32_t PlanarRgbAt(const LockedRect& planes, YuvMatrix matrix, int32_t x, int32_t y);

// Writes `source` (planar) into `target` (a 32-bit texel texture of the same
// size) as opaque RGB in the target's byte order, using the source's
// YuvMatrix. False when either is null, the formats do not fit or the sizes
// differ. Any thread.
bool CopyPlanarAsTexels(Texture* source, Texture* target);

}  // namespace kv
