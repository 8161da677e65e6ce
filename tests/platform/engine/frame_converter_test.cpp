#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/EngineTypes.h"
#include "platform/engine/FrameConverter.h"
#include "platform/engine/VideoSurface.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/imagefile/Texture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace kv {
namespace {

// A YUV 4:2:0 frame whose every sample tells its plane and position.
AVFrame* NumberedFrame(int32_t width, int32_t height, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
  AVFrame* f = av_frame_alloc();
  f->width = width;
  f->height = height;
  f->format = format;
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  for (int p = 0; p < 3; ++p) {
    const int32_t w = p == 0 ? width : (width + 1) / 2, h = p == 0 ? height : (height + 1) / 2;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(16 + p * 70 + y * 7 + x);
  }
  return f;
}

struct Planes {
  int32_t width, height, chromaWidth, chromaHeight;
  std::vector<uint8_t> y, u, v;
  Planes(int32_t w, int32_t h, int32_t pad)
      : width(w),
        height(h),
        chromaWidth((w + 1) / 2),
        chromaHeight((h + 1) / 2),
        y(static_cast<size_t>((w + pad) * h)),
        u(static_cast<size_t>((chromaWidth + pad) * chromaHeight)),
        v(u.size()),
        pad_(pad) {}
  int32_t pad_;
  bool Convert(FrameConverter& c, const AVFrame* f) {
    uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
    const int32_t pitches[3] = {width + pad_, chromaWidth + pad_, chromaWidth + pad_};
    return c.ConvertToPlanes(f, planes, pitches, width, height);
  }
  uint8_t At(int p, int32_t x, int32_t yy) const {
    const std::vector<uint8_t>& plane = p == 0 ? y : p == 1 ? u : v;
    return plane[static_cast<size_t>(yy * ((p == 0 ? width : chromaWidth) + pad_) + x)];
  }
};

TEST(FrameConverterPlanes, FramesOfTheOutputSizeAreCopiedSampleForSample) {
  const struct { int32_t width, height, pad; } cases[] = {{16, 8, 0}, {5, 3, 0}, {7, 5, 3}};
  FrameConverter converter(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pad " << c.pad);
    AVFrame* f = NumberedFrame(c.width, c.height);
    ASSERT_NE(f, nullptr);
    Planes out(c.width, c.height, c.pad);
    ASSERT_TRUE(out.Convert(converter, f));
    for (int p = 0; p < 3; ++p) {
      const int32_t w = p == 0 ? c.width : out.chromaWidth,
                    h = p == 0 ? c.height : out.chromaHeight;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(out.At(p, x, y), f->data[p][y * f->linesize[p] + x])
              << p << " " << x << "," << y;
    }
    av_frame_free(&f);
  }
}

TEST(FrameConverterPlanes, OtherSizesAndFormatsAreConverted) {
  FrameConverter converter(1);
  // A grey frame of another size is scaled: every sample stays grey.
  AVFrame* f = NumberedFrame(32, 16);
  for (int p = 0; p < 3; ++p)
    for (int32_t y = 0; y < (p == 0 ? 16 : 8); ++y)
      for (int32_t x = 0; x < (p == 0 ? 32 : 16); ++x)
        f->data[p][y * f->linesize[p] + x] = p == 0 ? 120 : 128;
  Planes out(8, 8, 0);
  ASSERT_TRUE(out.Convert(converter, f));
  EXPECT_NEAR(out.At(0, 7, 7), 120, 1);
  EXPECT_NEAR(out.At(1, 3, 3), 128, 1);
  av_frame_free(&f);
  // Full-range samples are brought into the limited range.
  f = NumberedFrame(8, 8, AV_PIX_FMT_YUVJ420P);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) f->data[0][y * f->linesize[0] + x] = 255;
  ASSERT_TRUE(out.Convert(converter, f));
  EXPECT_NEAR(out.At(0, 0, 0), 235, 1);
  av_frame_free(&f);
}

TEST(FrameConverterPlanes, PlanesAreLentToAPlanarSurfaceWithoutACopy) {
  AVFrame* f = NumberedFrame(6, 4);
  auto surface = VideoSurface::CreateTextureSurface(6, 4, surface_format::I420);
  ASSERT_TRUE(surface);
  ASSERT_TRUE(FrameConverter::LendPlanes(f, surface.Get(), 6, 4));
  Texture* texture = nullptr;
  ASSERT_EQ(surface->GetContainer(&texture), EngineResult::Ok);
  LockedRect lr;
  ASSERT_TRUE(texture->Lock(lr, kLockReadOnly));
  EXPECT_EQ(lr.bits, f->data[0]);
  EXPECT_EQ(lr.vBits, f->data[2]);
  texture->Unlock();
  // Refused: another size, another format, a texel surface.
  EXPECT_FALSE(FrameConverter::LendPlanes(f, surface.Get(), 4, 4));
  auto texels = VideoSurface::CreateTextureSurface(6, 4, surface_format::A8R8G8B8);
  EXPECT_FALSE(FrameConverter::LendPlanes(f, texels.Get(), 6, 4));
  av_frame_free(&f);  // the surface still holds its own reference
  ASSERT_TRUE(texture->Lock(lr, kLockReadOnly));
  EXPECT_EQ(static_cast<uint8_t*>(lr.uBits)[1 * lr.uPitch + 2], 16 + 70 + 7 + 2);
  texture->Unlock();
  AVFrame* full = NumberedFrame(6, 4, AV_PIX_FMT_YUVJ420P);
  EXPECT_FALSE(FrameConverter::LendPlanes(full, surface.Get(), 6, 4));
  av_frame_free(&full);
}

}  // namespace
}  // namespace kv
