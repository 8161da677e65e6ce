// The two engines that move pixels between textures:
//
//  - the device path: the graphics device's scaled surface copy
//    (StretchRect) with a device filter (0 none, 1 point, 2 linear);
//  - the software resampler: both textures locked, every target pixel
//    computed here by nearest neighbour (mode 0), bilinear interpolation
//    (mode 1) or an area filter (mode 3).
//
// The software resampler's output always starts at the target's top-left
// corner: it covers targetRect.right x targetRect.bottom pixels (the left
// and top of the target rectangle are set to 0). Source formats A8R8G8B8,
// X8R8G8B8, A8B8G8R8 and X8B8G8R8 are accepted (their four bytes are copied
// or blended as they stand); the target must be A8R8G8B8.
//
// Any thread (textures are memory objects); a texture locked by the calling
// thread cannot take part.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace kv {

class GraphicsDevice;
class Texture;

// Device-path copy of sourceRect of `source` into targetRect of `target`.
// False for a null device or texture, the same texture twice, or when the
// device refuses the copy. `filter`: 0 none, 1 point, 2 linear (others
// linear).
bool CopyTextureOnDevice(GraphicsDevice* device, Texture* source, const Rect& sourceRect,
                         Texture* target, const Rect& targetRect, int32_t filter);

// Software resampler over textures. targetRect's left and top are set to 0.
// False for null or identical textures, a format not accepted, a source
// rectangle outside its texture, an output area larger than the target, or
// a lock that fails. A mode other than 0, 1, 3 changes nothing (true) unless
// the two areas have the same size, which is always a plain copy.
bool ResampleTexture(Texture* source, const Rect& sourceRect, Texture* target, Rect& targetRect,
                     int32_t mode);

// The resampler on memory: the source region `sourceRect` of rows
// `sourcePitch` bytes apart into the top-left targetWidth x targetHeight
// pixels of `target`. The caller guarantees that both areas lie inside their
// buffers and that the sizes are positive.
void ResamplePixels(const uint8_t* source, int32_t sourcePitch, const Rect& sourceRect,
                    uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight,
                    int32_t mode);

}  // namespace kv
