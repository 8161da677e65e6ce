// Scaled copy between the texel copies in memory of two textures; the work
// behind GraphicsDevice::StretchRect and filtered image loads. Internal.
#pragma once

#include "platform/imagefile/PixelTypes.h"

namespace kv {

class Texture;

// See GraphicsDevice::StretchRect for the rules.
bool StretchTexels(Texture* source, const Rect* sourceRect, Texture* target, const Rect* targetRect,
                   Filter filter);

}  // namespace kv
