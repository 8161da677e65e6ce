#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <numbers>
#include <thread>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/PlanarTexels.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

struct Yuv {
  uint8_t y, u, v;
};
struct Rgb {
  int r, g, b;
};

// Four colours in limited-range YUV with the RGB they stand for.
struct ColourCase {
  YuvMatrix matrix;
  Yuv yuv[4];  // top-left, top-right, bottom-left, bottom-right quadrant
  Rgb rgb[4];
};

const char* MatrixName(YuvMatrix m) { return m == YuvMatrix::Bt709 ? "Bt709" : "Bt601"; }

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << MatrixName(c.matrix); }

const ColourCase kCases[] = {
    {YuvMatrix::Bt601,
     {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}},
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}},
    {YuvMatrix::Bt709,
     {{63, 102, 240}, {173, 42, 26}, {32, 240, 118}, {16, 128, 128}},
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}},
};

// A planar texture of `side` x `side` whose four quadrants hold the case's colours.
std::unique_ptr<Texture> Quadrants(const ColourCase& c, int32_t side) {
  auto tex = Texture::Create(side, side, TextureFormat::I420);
  if (!tex) return nullptr;
  tex->SetYuvMatrix(c.matrix);
  LockedRect lr;
  EXPECT_TRUE(tex->Lock(lr));
  const int32_t half = side / 2;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x)
      static_cast<uint8_t*>(lr.bits)[y * lr.pitch + x] = c.yuv[(y >= half) * 2 + (x >= half)].y;
  for (int32_t y = 0; y < tex->ChromaHeight(); ++y)
    for (int32_t x = 0; x < tex->ChromaWidth(); ++x) {
      const Yuv& s = c.yuv[(y >= half / 2) * 2 + (x >= half / 2)];
      static_cast<uint8_t*>(lr.uBits)[y * lr.uPitch + x] = s.u;
      static_cast<uint8_t*>(lr.vBits)[y * lr.vPitch + x] = s.v;
    }
  tex->Unlock();
  return tex;
}

void ExpectRgb(const test::Pixel& p, const Rgb& want, const char* where) {
  constexpr int kTolerance = 3;
  EXPECT_NEAR(p.r, want.r, kTolerance) << where;
  EXPECT_NEAR(p.g, want.g, kTolerance) << where;
  EXPECT_NEAR(p.b, want.b, kTolerance) << where;
  EXPECT_EQ(p.a, 255) << where;
}

TEST(PlanarTexture, LockGivesThreePlanesThatStartBlack) {
  auto tex = Texture::Create(5, 3, TextureFormat::I420);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->ChromaWidth(), 3);
  EXPECT_EQ(tex->ChromaHeight(), 2);
  LockedRect lr;
  ASSERT_TRUE(tex->Lock(lr));
  EXPECT_EQ(lr.pitch, 5);
  EXPECT_EQ(lr.uPitch, 3);
  EXPECT_EQ(lr.vPitch, 3);
  // Every byte of every plane is inside the copy (the sanitizers see overruns).
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[y * lr.pitch + x], 16);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(static_cast<uint8_t*>(lr.uBits)[y * lr.uPitch + x], 128);
      EXPECT_EQ(static_cast<uint8_t*>(lr.vBits)[y * lr.vPitch + x], 128);
    }
  tex->Unlock();
  // Texel textures give no planes.
  auto texels = Texture::Create(2, 2);
  ASSERT_TRUE(texels->Lock(lr));
  EXPECT_EQ(lr.uBits, nullptr);
  EXPECT_EQ(lr.vBits, nullptr);
  texels->Unlock();
}

TEST(PlanarTexture, StretchRectRefusesPlanarTextures) {
  auto planar = Texture::Create(4, 4, TextureFormat::I420);
  auto texels = Texture::Create(4, 4);
  KV_HEADLESS_DEVICE(device, 8, 8);
  EXPECT_FALSE(device->StretchRect(planar.get(), nullptr, texels.get(), nullptr, Filter::Point));
  EXPECT_FALSE(device->StretchRect(texels.get(), nullptr, planar.get(), nullptr, Filter::Point));
}

TEST(PlanarTexture, CpuConversionGivesTheColours) {
  for (const ColourCase& c : kCases) {
    auto planar = Quadrants(c, 4);
    for (TextureFormat format : {TextureFormat::A8R8G8B8, TextureFormat::A8B8G8R8}) {
      auto texels = Texture::Create(4, 4, format);
      ASSERT_TRUE(CopyPlanarAsTexels(planar.get(), texels.get()));
      LockedRect lr;
      ASSERT_TRUE(texels->Lock(lr, kLockReadOnly));
      for (int q = 0; q < 4; ++q) {
        const uint8_t* p = static_cast<uint8_t*>(lr.bits) + (q / 2) * 2 * lr.pitch + (q % 2) * 8;
        const bool bgr = format == TextureFormat::A8R8G8B8;
        ExpectRgb({bgr ? p[0] : p[2], p[1], bgr ? p[2] : p[0], p[3]}, c.rgb[q], "quadrant");
      }
      texels->Unlock();
    }
    auto wrongSize = Texture::Create(2, 4);
    EXPECT_FALSE(CopyPlanarAsTexels(planar.get(), wrongSize.get()));
    EXPECT_FALSE(CopyPlanarAsTexels(wrongSize.get(), planar.get()));
  }
}

// Lends `tex` (4 x 4, planar) planes that live elsewhere, all of colour `s`,
// as a decoder lends its frames.
bool LendPlanes(Texture* tex, const Yuv& s) {
  struct Planes {
    uint8_t y[16], u[4], v[4];
  };
  auto planes = std::make_shared<Planes>();
  std::memset(planes->y, s.y, sizeof(planes->y));
  std::memset(planes->u, s.u, sizeof(planes->u));
  std::memset(planes->v, s.v, sizeof(planes->v));
  const uint8_t* const pointers[3] = {planes->y, planes->u, planes->v};
  const int32_t pitches[3] = {4, 2, 2};
  return tex->ShowPlanes(planes, pointers, pitches);
}

// The viewer's pipeline: a quad at z = 1 seen from (0, 0, -1) through a 90
// degree field of view covers the middle half of a 64 x 64 viewport.
class PlanarQuad : public ::testing::TestWithParam<ColourCase> {
 protected:
  void SetUp() override {
    std::string reason;
    device_ = test::MakeHeadlessDevice(64, 64, &reason);
    if (!device_) KV_DEVICE_MISSING(reason);
    buffer_ = device_->CreateVertexBuffer(4 * sizeof(Vertex));
    void* bytes = nullptr;
    ASSERT_TRUE(buffer_->Lock(0, 0, &bytes));
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    const Vertex quad[4] = {{-1, 1, 1, kWhite, 0, 0},
                            {1, 1, 1, kWhite, 1, 0},
                            {-1, -1, 1, kWhite, 0, 1},
                            {1, -1, 1, kWhite, 1, 1}};
    std::memcpy(bytes, quad, sizeof(quad));
    ASSERT_TRUE(buffer_->Unlock());
    device_->SetTransform(TransformState::View, MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
    device_->SetTransform(
        TransformState::Projection,
        MatrixPerspectiveFovLH(static_cast<float>(std::numbers::pi / 2), 1.0f, 1.0f, 2000.0f));
    device_->SetStreamSource(buffer_.get());
  }
  test::Frame Draw(Texture* texture) {
    device_->SetTexture(0, texture);
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    EXPECT_TRUE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    device_->EndScene();
    return test::ReadFrame(*device_);
  }
  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<VertexBuffer> buffer_;
};

TEST_P(PlanarQuad, DrawsTheRgbOfItsSamplesThroughTheTextureTransform) {
  const ColourCase& c = GetParam();
  auto tex = Quadrants(c, 8);
  // The viewer's mirror: u -> picture width - u, wrapped.
  Matrix mirror = Matrix::Identity();
  mirror.m[0][0] = -1.0f;
  mirror.m[3][0] = 1024.0f;
  device_->SetTransform(TransformState::Texture0, mirror);
  device_->SetTextureTransformFlags(TextureTransformFlags::Count2);
  for (Filter filter : {Filter::Point, Filter::Linear}) {
    device_->SetSamplerFilter(filter, filter);
    const test::Frame f = Draw(tex.get());
    ExpectRgb(f.At(20, 20), c.rgb[1], "top left shows the top right quadrant");
    ExpectRgb(f.At(43, 20), c.rgb[0], "top right");
    ExpectRgb(f.At(20, 43), c.rgb[3], "bottom left");
    ExpectRgb(f.At(43, 43), c.rgb[2], "bottom right");
    ExpectRgb(f.At(5, 5), {0, 0, 0}, "outside the quad");
  }
}

TEST_P(PlanarQuad, ChangedPlanesReachTheScreenAndMatchTheCpuConversion) {
  const ColourCase& c = GetParam();
  // An odd width: rows of single bytes are not four-byte aligned.
  auto tex = Texture::Create(3, 2, TextureFormat::I420);
  tex->SetYuvMatrix(c.matrix);
  auto setAll = [&](const Yuv& s) {
    LockedRect lr;
    ASSERT_TRUE(tex->Lock(lr));
    for (int32_t y = 0; y < 2; ++y)
      std::memset(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, s.y, 3);
    std::memset(lr.uBits, s.u, 2);
    std::memset(lr.vBits, s.v, 2);
    tex->Unlock();
  };
  setAll(c.yuv[0]);
  ExpectRgb(Draw(tex.get()).At(32, 32), c.rgb[0], "first upload");
  setAll(c.yuv[2]);
  const test::Frame f = Draw(tex.get());
  ExpectRgb(f.At(32, 32), c.rgb[2], "after a change");
  auto texels = Texture::Create(3, 2);
  ASSERT_TRUE(CopyPlanarAsTexels(tex.get(), texels.get()));
  LockedRect lr;
  ASSERT_TRUE(texels->Lock(lr, kLockReadOnly));
  const uint8_t* p = static_cast<uint8_t*>(lr.bits);
  const test::Pixel drawn = f.At(32, 32);
  EXPECT_NEAR(p[0], drawn.b, 1);
  EXPECT_NEAR(p[1], drawn.g, 1);
  EXPECT_NEAR(p[2], drawn.r, 1);
  texels->Unlock();
}

TEST_P(PlanarQuad, ShownPlanesAreDrawnUntilAWriterCopiesThemIn) {
  const ColourCase& c = GetParam();
  auto tex = Texture::Create(4, 4, TextureFormat::I420);
  tex->SetYuvMatrix(c.matrix);
  // Planes that live elsewhere, rows wider than the picture.
  constexpr int32_t kPitch = 7;
  struct Planes {
    uint8_t y[4 * kPitch], u[2 * kPitch], v[2 * kPitch];
  };
  auto planes = std::make_shared<Planes>();
  std::memset(planes->y, c.yuv[1].y, sizeof(planes->y));
  std::memset(planes->u, c.yuv[1].u, sizeof(planes->u));
  std::memset(planes->v, c.yuv[1].v, sizeof(planes->v));
  for (int32_t y = 0; y < 4; ++y) planes->y[y * kPitch + 4] = 0;  // past the width: never shown
  const uint8_t* const pointers[3] = {planes->y, planes->u, planes->v};
  const int32_t pitches[3] = {kPitch, kPitch, kPitch};
  const int32_t narrow[3] = {3, kPitch, kPitch};
  EXPECT_FALSE(tex->ShowPlanes(planes, pointers, narrow));
  EXPECT_FALSE(tex->ShowPlanes(nullptr, pointers, pitches));
  auto texels = Texture::Create(4, 4);
  EXPECT_FALSE(texels->ShowPlanes(planes, pointers, pitches));
  ASSERT_TRUE(tex->ShowPlanes(planes, pointers, pitches));
  std::weak_ptr<Planes> alive = planes;
  planes.reset();
  EXPECT_FALSE(alive.expired());  // the texture keeps them

  device_->SetSamplerFilter(Filter::Linear, Filter::Linear);
  test::Frame f = Draw(tex.get());
  ExpectRgb(f.At(17, 17), c.rgb[1], "shown planes, top left");
  ExpectRgb(f.At(46, 46), c.rgb[1], "shown planes, bottom right");

  LockedRect lr;
  ASSERT_TRUE(tex->Lock(lr, kLockReadOnly));  // readers see the shown planes
  EXPECT_EQ(lr.bits, pointers[0]);
  EXPECT_EQ(lr.pitch, kPitch);
  tex->Unlock();
  ASSERT_TRUE(tex->Lock(lr));  // a writer gets the texture's copy of them
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(lr.pitch, 4);
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[3 * 4 + 3], c.yuv[1].y);
  std::memset(lr.bits, c.yuv[2].y, 4 * 4);
  std::memset(lr.uBits, c.yuv[2].u, 2 * 2);
  std::memset(lr.vBits, c.yuv[2].v, 2 * 2);
  tex->Unlock();
  ExpectRgb(Draw(tex.get()).At(32, 32), c.rgb[2], "written after the shown planes");
}

// A video frame goes up to the card once, when it arrives, however often the
// view is drawn again (a moving camera) before the next one.
TEST_P(PlanarQuad, AFrameIsUploadedOnceForAllItsDraws) {
  const ColourCase& c = GetParam();
  auto tex = Texture::Create(4, 4, TextureFormat::I420);
  tex->SetYuvMatrix(c.matrix);
  auto texels = Texture::Create(4, 4);
  const uint64_t before = device_->GetUploadStats().uploads;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(LendPlanes(tex.get(), c.yuv[frame]));
    for (int draw = 0; draw < 3; ++draw)
      ExpectRgb(Draw(tex.get()).At(32, 32), c.rgb[frame], "redrawn frame");
    EXPECT_EQ(device_->GetUploadStats().uploads - before, static_cast<uint64_t>(frame + 1));
  }
  // A texel texture: once at its first draw, again only after a write.
  for (int draw = 0; draw < 3; ++draw) Draw(texels.get());
  EXPECT_EQ(device_->GetUploadStats().uploads - before, 3u);
  LockedRect lr;
  ASSERT_TRUE(texels->Lock(lr));
  texels->Unlock();
  Draw(texels.get());
  Draw(texels.get());
  const GraphicsDevice::UploadStats stats = device_->GetUploadStats();
  EXPECT_EQ(stats.uploads - before, 4u);
  EXPECT_GT(stats.bytes, 0u);
}

// A video's frames are lent to a rotation of textures, each drawn once.
TEST_P(PlanarQuad, LentFramesShareOnePlaneSetAndEachTextureStillShowsItsOwn) {
  const ColourCase& c = GetParam();
  constexpr int kRotation = 5;
  std::unique_ptr<Texture> textures[kRotation];
  for (auto& tex : textures) {
    tex = Texture::Create(4, 4, TextureFormat::I420);
    tex->SetYuvMatrix(c.matrix);
  }
  for (int frame = 0; frame < 12; ++frame) {
    Texture* tex = textures[frame % kRotation].get();
    ASSERT_TRUE(LendPlanes(tex, c.yuv[frame % 4]));
    ExpectRgb(Draw(tex).At(32, 32), c.rgb[frame % 4], "frame of the rotation");
  }
  EXPECT_EQ(device_->SharedPlaneSets(), 1u);
  EXPECT_EQ(textures[0]->OwnPixelBytes(), 0u);
  // Each texture keeps its own frame although the set went to later ones:
  // frames 10, 11, 7, 8, 9 in the textures 0 to 4.
  for (int i = 0; i < kRotation; ++i) {
    const int frame = i < 2 ? 10 + i : 5 + i;
    ExpectRgb(Draw(textures[i].get()).At(32, 32), c.rgb[frame % 4], "texture drawn again");
  }

  // Two textures drawn in one scene each get a set; the first keeps its set
  // for the next scene.
  device_->SetTexture(0, textures[0].get());
  device_->BeginScene();
  ASSERT_TRUE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
  device_->SetTexture(0, textures[1].get());
  ASSERT_TRUE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
  device_->EndScene();
  ExpectRgb(test::ReadFrame(*device_).At(32, 32), c.rgb[11 % 4], "second texture of the scene");
  EXPECT_EQ(device_->SharedPlaneSets(), 2u);
  ExpectRgb(Draw(textures[0].get()).At(32, 32), c.rgb[10 % 4], "first texture of the scene");

  // A texture locked by another thread is drawn with the frame it had,
  // without waiting for the lock.
  std::promise<void> locked, release;
  std::thread writer([&] {
    LockedRect lr;
    ASSERT_TRUE(textures[0]->Lock(lr));
    std::memset(lr.bits, c.yuv[3].y, 16);
    std::memset(lr.uBits, c.yuv[3].u, 4);
    std::memset(lr.vBits, c.yuv[3].v, 4);
    locked.set_value();
    release.get_future().wait();
    textures[0]->Unlock();
  });
  locked.get_future().wait();
  ExpectRgb(Draw(textures[0].get()).At(32, 32), c.rgb[10 % 4], "while locked elsewhere");
  release.set_value();
  writer.join();
  ExpectRgb(Draw(textures[0].get()).At(32, 32), c.rgb[3], "written by the other thread");

  // Lent again after having pixels of its own.
  ASSERT_TRUE(LendPlanes(textures[0].get(), c.yuv[0]));
  ExpectRgb(Draw(textures[0].get()).At(32, 32), c.rgb[0], "lent again");

  // Sets no scene draws from are let go.
  for (int scene = 0; scene < 130; ++scene) {
    device_->BeginScene();
    device_->EndScene();
  }
  EXPECT_EQ(device_->SharedPlaneSets(), 0u);
  ExpectRgb(Draw(textures[2].get()).At(32, 32), c.rgb[7 % 4], "after the sets were let go");
}

INSTANTIATE_TEST_SUITE_P(Matrices, PlanarQuad, ::testing::ValuesIn(kCases), [](const auto& info) {
  return std::string(MatrixName(info.param.matrix));
});

}  // namespace
}  // namespace kv
