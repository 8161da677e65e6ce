#include "platform/engine/VideoSurface.h"

#include <cstring>

#include "platform/imagefile/PlanarTexels.h"
#include "platform/imagefile/Texture.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kv {

int32_t SurfaceBytesPerPixel(uint32_t format) {
  switch (format) {
    case surface_format::A8R8G8B8:
    case surface_format::X8R8G8B8:
    case surface_format::A8B8G8R8:
    case surface_format::X8B8G8R8:
      return 4;
    case surface_format::R8G8B8:
      return 3;
    case surface_format::YUY2:
      return 2;
    default:
      return 0;
  }
}

bool IsTextureFormat(uint32_t format) {
  return SurfaceBytesPerPixel(format) == 4 || format == surface_format::I420;
}

bool VideoSurface::IsPlanar() const { return format_ == surface_format::I420; }

void VideoSurface::SetYuvMatrix(YuvMatrix matrix) {
  if (texture_) texture_->SetYuvMatrix(matrix);
}

bool VideoSurface::ShowPlanes(std::shared_ptr<void> owner, const uint8_t* const planes[3],
                              const int32_t pitches[3]) {
  return texture_ && IsPlanar() && texture_->ShowPlanes(std::move(owner), planes, pitches);
}

VideoSurface::VideoSurface(int32_t width, int32_t height, uint32_t format)
    : width_(width), height_(height), format_(format) {}

VideoSurface::~VideoSurface() = default;

EngineRef<VideoSurface> VideoSurface::CreateTextureSurface(int32_t width, int32_t height,
                                                           uint32_t format) {
  if (!IsTextureFormat(format)) return nullptr;
  auto texture = Texture::Create(width, height, static_cast<TextureFormat>(format));
  if (!texture) return nullptr;
  auto surface = EngineRef<VideoSurface>::Adopt(new VideoSurface(width, height, format));
  surface->texture_ = std::move(texture);
  return surface;
}

EngineRef<VideoSurface> VideoSurface::CreateOffscreenSurface(int32_t width, int32_t height,
                                                             uint32_t format) {
  const int32_t bpp = SurfaceBytesPerPixel(format);
  if (bpp == 0 || width <= 0 || height <= 0 || width > Texture::kMaxSide ||
      height > Texture::kMaxSide)
    return nullptr;
  if (format == surface_format::YUY2 && (width & 1) != 0) return nullptr;
  auto surface = EngineRef<VideoSurface>::Adopt(new VideoSurface(width, height, format));
  surface->pitch_ = (width * bpp + 15) & ~15;
  surface->memory_.assign(static_cast<size_t>(surface->pitch_) * static_cast<size_t>(height), 0);
  return surface;
}

EngineResult VideoSurface::QueryInterface(InterfaceId id, void** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  if (id != InterfaceId::Object) return EngineResult::NoInterface;
  AddRef();
  *out = static_cast<EngineObject*>(this);
  return EngineResult::Ok;
}

uint32_t VideoSurface::Release() {
  const uint32_t n = refs_.Drop();
  if (n == 0) delete this;
  return n;
}

EngineResult VideoSurface::GetContainer(Texture** out) const {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = texture_.get();
  return texture_ ? EngineResult::Ok : EngineResult::Failed;
}

bool VideoSurface::Lock(SurfaceLock& out) {
  if (texture_) {
    LockedRect lr;
    if (!texture_->Lock(lr)) return false;
    out = SurfaceLock{};
    out.bits = static_cast<uint8_t*>(lr.bits);
    out.pitch = lr.pitch;
    out.uBits = static_cast<uint8_t*>(lr.uBits);
    out.uPitch = lr.uPitch;
    out.vBits = static_cast<uint8_t*>(lr.vBits);
    out.vPitch = lr.vPitch;
    return true;
  }
  memoryLock_.lock();
  out = SurfaceLock{};
  out.bits = memory_.data();
  out.pitch = pitch_;
  return true;
}

bool VideoSurface::Unlock() {
  if (texture_) return texture_->Unlock();
  memoryLock_.unlock();
  return true;
}

bool VideoSurface::StretchTo(Texture* target) {
  if (target == nullptr || target->Width() != width_ || target->Height() != height_) return false;
  if (target == texture_.get()) return true;
  if (IsPlanar()) return CopyPlanarAsTexels(texture_.get(), target);
  SurfaceLock src;
  if (!Lock(src)) return false;
  LockedRect dst;
  if (!target->Lock(dst)) {
    Unlock();
    return false;
  }
  const bool rgbaTarget =
      target->Format() == TextureFormat::A8B8G8R8 || target->Format() == TextureFormat::X8B8G8R8;
  bool ok = true;
  if (IsTextureFormat(format_) &&
      (format_ == surface_format::A8B8G8R8 || format_ == surface_format::X8B8G8R8) == rgbaTarget) {
    for (int32_t y = 0; y < height_; ++y)
      std::memcpy(static_cast<uint8_t*>(dst.bits) + static_cast<size_t>(y) * dst.pitch,
                  src.bits + static_cast<size_t>(y) * src.pitch, static_cast<size_t>(width_) * 4);
  } else {
    AVPixelFormat in = AV_PIX_FMT_NONE;
    switch (format_) {
      case surface_format::YUY2:
        in = AV_PIX_FMT_YUYV422;
        break;
      case surface_format::R8G8B8:
        in = AV_PIX_FMT_BGR24;
        break;
      case surface_format::A8R8G8B8:
      case surface_format::X8R8G8B8:
        in = AV_PIX_FMT_BGRA;
        break;
      default:
        in = AV_PIX_FMT_RGBA;
        break;
    }
    const AVPixelFormat outFmt = rgbaTarget ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
    SwsContext* sws = sws_getContext(width_, height_, in, width_, height_, outFmt, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    if (sws == nullptr) {
      ok = false;
    } else {
      const uint8_t* srcPlanes[4] = {src.bits, nullptr, nullptr, nullptr};
      const int srcStrides[4] = {src.pitch, 0, 0, 0};
      uint8_t* dstPlanes[4] = {static_cast<uint8_t*>(dst.bits), nullptr, nullptr, nullptr};
      const int dstStrides[4] = {dst.pitch, 0, 0, 0};
      ok = sws_scale(sws, srcPlanes, srcStrides, 0, height_, dstPlanes, dstStrides) == height_;
      sws_freeContext(sws);
    }
  }
  target->Unlock();
  Unlock();
  return ok;
}

}  // namespace kv
