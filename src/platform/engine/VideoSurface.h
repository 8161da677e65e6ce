// VideoSurface: one buffer the video renderer decodes frames into. A texture
// surface is the single level of a texture (GetContainer hands the texture
// out, so a presented frame is drawable without a copy); an off-screen
// surface is plain memory in any supported format, including packed YUV,
// and is shown by copying it into a texture (StretchTo).
//
// Reference counted (EngineObject). The texture lives as long as the
// surface. Lock/Unlock may be called from any thread, one holder at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/EngineObject.h"
#include "platform/gfx/GfxTypes.h"

namespace kv {

class Texture;

struct SurfaceLock {
  uint8_t* bits = nullptr;  // top row (planar: of the Y plane)
  int32_t pitch = 0;        // bytes between rows
  // Planar surfaces only (null / 0 otherwise): the U and V planes, each
  // ceil(width/2) x ceil(height/2).
  uint8_t* uBits = nullptr;
  int32_t uPitch = 0;
  uint8_t* vBits = nullptr;
  int32_t vPitch = 0;
};

class VideoSurface final : public EngineObject {
 public:
  // A texture surface; null when the format is not a texel format (or
  // planar I420) or the texture cannot be made.
  static EngineRef<VideoSurface> CreateTextureSurface(int32_t width, int32_t height,
                                                      uint32_t format);
  // A memory surface of a texel format, R8G8B8 or YUY2 (even width); null otherwise.
  static EngineRef<VideoSurface> CreateOffscreenSurface(int32_t width, int32_t height,
                                                        uint32_t format);

  EngineResult QueryInterface(InterfaceId id, void** out) override;
  uint32_t AddRef() override { return refs_.Add(); }
  uint32_t Release() override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t Format() const { return format_; }
  bool IsTextureSurface() const { return texture_ != nullptr; }
  bool IsPlanar() const;
  // Planar surfaces: how the samples become RGB (the stream's matrix).
  void SetYuvMatrix(YuvMatrix matrix);
  // Planar surfaces: shows planes kept alive by `owner` without copying them
  // (Texture::ShowPlanes). False for other surfaces or unusable planes.
  bool ShowPlanes(std::shared_ptr<void> owner, const uint8_t* const planes[3],
                  const int32_t pitches[3]);

  // The texture this surface is the level of; Failed (out null) for an
  // off-screen surface. Borrowed: valid while a reference to the surface is held.
  EngineResult GetContainer(Texture** out) const;

  bool Lock(SurfaceLock& out);
  bool Unlock();

  // Copies the whole surface into the whole of `target` (a 32-bit texture of
  // the same size), converting YUY2/R8G8B8/I420 to the texture's layout. False on
  // a size mismatch or when the target is busy elsewhere.
  bool StretchTo(Texture* target);

 private:
  VideoSurface(int32_t width, int32_t height, uint32_t format);
  ~VideoSurface() override;

  RefCount refs_;
  // fixed after creation
  const int32_t width_;
  const int32_t height_;
  const uint32_t format_;
  std::unique_ptr<Texture> texture_;  // texture surfaces
  int32_t pitch_ = 0;                 // off-screen surfaces
  // off-screen pixels; guarded by memoryLock_ between Lock and Unlock
  std::mutex memoryLock_;
  std::vector<uint8_t> memory_;
};

// Bytes per pixel of a surface format; 0 when unsupported.
int32_t SurfaceBytesPerPixel(uint32_t format);
// True for the formats a texture can hold: the four 32-bit texel layouts and I420.
bool IsTextureFormat(uint32_t format);

}  // namespace kv
