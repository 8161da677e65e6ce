/*
 * Draws small scenes on a headless device and compares single pixels of the back buffer with
 * colours worked out by hand. Texels are written between Lock and Unlock, drawn by a SpriteBatch
 * between Begin and End inside an open scene, then read back with ReadFrame and judged by
 * ExpectPixel. The PerspectiveQuad tests go through a vertex buffer and matrices instead, and
 * start from a scene their fixture has already opened and cleared. Further tests cover refused
 * arguments, which must leave the earlier state in place, and textures written or destroyed on
 * another thread while this one draws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <numbers>
#include <thread>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

using test::Frame;
using test::Pixel;
using test::ReadFrame;

// Colours are 0xAARRGGBB. Copied as they are on a little-endian machine they land in memory as B,
// G, R, A, the order in which Pixel holds its channels.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Compares channel by channel, so the tolerance applies to each one alone: 0xFF800000 with
// tolerance 1 accepts a red from 0x7F to 0x81. A failure names the channel and prints the whole
// pixel.
void ExpectPixel(const Frame& f, int32_t x, int32_t y, uint32_t argb, int tolerance = 0) {
  const Pixel p = f.At(x, y);
  const int want[4] = {static_cast<int>(argb & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                       static_cast<int>((argb >> 16) & 0xFF), static_cast<int>(argb >> 24)};
  const int got[4] = {p.b, p.g, p.r, p.a};
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(got[k], want[k], tolerance) << "pixel (" << x << ", " << y << ") channel "
                                            << "bgra"[k] << " is 0x" << std::hex << p.Argb();
}

// A 2x2 texture: red, green / blue, white.
std::unique_ptr<Texture> Quadrants() {
  auto tex = Texture::Create(2, 2);
  LockedRect lr;
  EXPECT_TRUE(tex->Lock(lr));
  const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
  // Copied row by row, because the pitch may be larger than the 8 bytes that two texels take.
  for (int y = 0; y < 2; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + 2 * y, 8);
  tex->Unlock();
  return tex;
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed lock ends only Fill; the
// calling test goes on.
void Fill(Texture& tex, uint32_t argb) {
  LockedRect lr;
  ASSERT_TRUE(tex.Lock(lr));
  for (int32_t y = 0; y < tex.Height(); ++y)
    for (int32_t x = 0; x < tex.Width(); ++x)
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &argb, 4);
  tex.Unlock();
}

TEST(GraphicsDevice, ClearFillsTheViewportOnly) {
  KV_HEADLESS_DEVICE(device, 32, 16);
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(device->Clear(kClearTarget | kClearZBuffer, 0xFF102030, 1.0f, 0));
  ExpectPixel(ReadFrame(*device), 31, 15, 0xFF102030);
  // Covers x from 4 to 4 + 8 - 1 = 11 and y from 2 to 2 + 6 - 1 = 7. The probes below stand on
  // both sides of those edges.
  ASSERT_TRUE(device->SetViewport({4, 2, 8, 6, 0.0f, 1.0f}));
  EXPECT_TRUE(device->Clear(kClearTarget, 0xFFFF8000, 1.0f, 0));
  const Frame f = ReadFrame(*device);
  ExpectPixel(f, 4, 2, 0xFFFF8000);   // viewport's top-left pixel
  ExpectPixel(f, 11, 7, 0xFFFF8000);  // its bottom-right pixel
  ExpectPixel(f, 12, 7, 0xFF102030);  // just right of it
  ExpectPixel(f, 4, 8, 0xFF102030);   // just below it
  EXPECT_TRUE(device->EndScene());
  EXPECT_TRUE(device->Present());
}

TEST(GraphicsDevice, CreationRefusesUnusableSizesWithAMessage) {
  // An empty width, a negative height and a width too large for a back buffer.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{100000, 10}}) {
    std::string error;
    EXPECT_EQ(GraphicsDevice::CreateHeadless(w, h, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_EQ(GraphicsDevice::CreateForWindow(nullptr, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(GraphicsDevice, MissingEglDriverGivesAMessageNotACrash) {
  // In a fresh process where the EGL loader finds no vendor library.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The variables are set in the child process only, so the other tests still find their driver.
  // The child reports through its exit code: 0 for a null device with a message, 1 for anything
  // else.
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
        std::string error;
        auto device = GraphicsDevice::CreateHeadless(8, 8, &error);
        std::exit(device == nullptr && !error.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GraphicsDevice, ViewportsOutsideTheBackBufferAreRefused) {
  KV_HEADLESS_DEVICE(device, 32, 16);
  // In order: 33 is wider than 32, 8 + 25 = 33, 10 + 7 = 17 is below the last row, an empty width,
  // a negative left edge, and a depth range that runs backwards.
  const Viewport bad[] = {{0, 0, 33, 16, 0, 1}, {8, 0, 25, 16, 0, 1}, {0, 10, 32, 7, 0, 1},
                          {0, 0, 0, 16, 0, 1},  {-1, 0, 8, 8, 0, 1},  {0, 0, 8, 8, 0.5f, 0.25f}};
  for (const Viewport& vp : bad)
    EXPECT_FALSE(device->SetViewport(vp))
        << vp.x << "," << vp.y << " " << vp.width << "x" << vp.height;
  // A refused viewport leaves the one before it in force.
  EXPECT_EQ(device->GetViewport().width, 32);
  // 8 + 24 = 32 and 4 + 12 = 16 end exactly on the borders, which is still inside.
  EXPECT_TRUE(device->SetViewport({8, 4, 24, 12, 0.0f, 1.0f}));
}

TEST(GraphicsDevice, TextureFormatsGiveTheirColoursAndOpacity) {
  KV_HEADLESS_DEVICE(device, 4, 4);
  struct Case {
    TextureFormat format;
    uint8_t bytes[4];
    uint32_t drawn;  // over opaque black
  };
  // The bytes are in memory order. The same 10 20 30 gives 302010 where blue comes first and
  // 102030 where red does, so a swapped format shows at once.
  const Case cases[] = {
      {TextureFormat::A8R8G8B8, {0x10, 0x20, 0x30, 0xFF}, 0xFF302010},
      {TextureFormat::A8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF000000},  // transparent
      {TextureFormat::X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010},  // fourth byte ignored
      {TextureFormat::A8B8G8R8, {0x10, 0x20, 0x30, 0xFF}, 0xFF102030},
      {TextureFormat::X8B8G8R8, {0x10, 0x20, 0x30, 0x00}, 0xFF102030},
  };
  SpriteBatch sprites(*device);
  device->BeginScene();
  for (const Case& c : cases) {
    auto tex = Texture::Create(1, 1, c.format);
    EXPECT_EQ(tex->GetDesc().format, c.format);
    LockedRect lr;
    ASSERT_TRUE(tex->Lock(lr));
    std::memcpy(lr.bits, c.bytes, 4);
    tex->Unlock();
    // Back to black for each case, or the transparent texel would let the previous case's colour
    // show.
    device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    sprites.Begin();
    sprites.SetTransform(MatrixScaling(4, 4, 1));
    sprites.Draw(tex.get(), nullptr, kWhite);
    sprites.End();
    SCOPED_TRACE(static_cast<int>(c.format));
    ExpectPixel(ReadFrame(*device), 2, 2, c.drawn);
  }
}

TEST(GraphicsDevice, ResetResizesTheBackBufferAndRefusesBadSizes) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  EXPECT_EQ(device->Reset(40, 24), ResetResult::Ok);
  EXPECT_EQ(device->BackBufferWidth(), 40);
  // A reset also sets the viewport to the whole new back buffer.
  const Viewport vp = device->GetViewport();
  EXPECT_EQ(vp.width, 40);
  EXPECT_EQ(vp.height, 24);
  EXPECT_EQ(device->Reset(-1, 10), ResetResult::InvalidCall);
  EXPECT_EQ(device->Reset(0, 0), ResetResult::InvalidCall);
  // The two refused resets leave the size at 40 x 24.
  EXPECT_EQ(device->BackBufferHeight(), 24);
  device->BeginScene();
  device->Clear(kClearTarget, kGreen, 1.0f, 0);
  // The last pixel of the new size, which lay outside the old 16 x 16.
  ExpectPixel(ReadFrame(*device), 39, 23, kGreen);
}

TEST(SpriteBatch, StretchedTextureIsModulatedByTheColour) {
  KV_HEADLESS_DEVICE(device, 40, 40);
  auto tex = Quadrants();
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  ASSERT_TRUE(sprites.Begin());
  sprites.SetTransform(MatrixScaling(10, 10, 1));  // 2x2 texels onto 20x20 pixels
  EXPECT_TRUE(sprites.Draw(tex.get(), nullptr, 0xFF808080));
  ASSERT_TRUE(sprites.End());
  // Pixel 1 samples at 1.5 / 10 = 0.15 texels, before the first texel's centre at 0.5, and pixel
  // 18 at 1.85, past the last centre at 1.5. Clamping therefore leaves both unmixed.
  const Frame f = ReadFrame(*device);
  // Corners of the quadrants are pure texels (linear filtering, clamped edges) at half strength.
  ExpectPixel(f, 1, 1, 0xFF800000, 1);
  ExpectPixel(f, 18, 1, 0xFF008000, 1);
  ExpectPixel(f, 1, 18, 0xFF000080, 1);
  ExpectPixel(f, 18, 18, 0xFF808080, 1);
  ExpectPixel(f, 20, 20, 0xFF000000);  // outside the quad
  ExpectPixel(f, 2, 20, 0xFF000000);
}

TEST(SpriteBatch, SourceRectangleAndPositionPickAndPlaceTexels) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  auto tex = Quadrants();
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  sprites.Begin();
  // Left, top, right, bottom, with the right and bottom edges left out: this is the single texel
  // at (1, 0).
  const Rect green{1, 0, 2, 1};
  const Vector3 at{5, 7, 0};
  EXPECT_TRUE(sprites.Draw(tex.get(), &green, nullptr, &at, kWhite));
  // Left equals right, so there is nothing to draw and the call is refused.
  const Rect empty{1, 1, 1, 2};
  EXPECT_FALSE(sprites.Draw(tex.get(), &empty, kWhite));
  sprites.End();
  EXPECT_FALSE(sprites.Draw(tex.get(), nullptr, kWhite));  // not begun
  const Frame f = ReadFrame(*device);
  ExpectPixel(f, 5, 7, kGreen);
  ExpectPixel(f, 4, 7, 0xFF000000);
  ExpectPixel(f, 6, 7, 0xFF000000);
  ExpectPixel(f, 5, 8, 0xFF000000);
}

TEST(SpriteBatch, TranslucentColourBlendsOverTheBackground) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto tex = Texture::Create(1, 1);
  Fill(*tex, kWhite);
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget, kBlue, 1.0f, 0);
  sprites.Begin();
  sprites.SetTransform(MatrixScaling(8, 8, 1));
  // Alpha 0x80 is 128 / 255, so red comes out as 128 (0x80), blue as 127 (0x7F) and alpha as about
  // 0.75 * 255 = 191 (0xBF).
  sprites.Draw(tex.get(), nullptr, 0x80FF0000);  // half-transparent red
  sprites.End();
  // red * 128/255 + blue * (1 - 128/255); alpha blends the same way (0.5 * 0.5 + 1 * 0.5)
  ExpectPixel(ReadFrame(*device), 4, 4, 0xBF80007F, 2);
}

TEST(SpriteBatch, LaterQuadsCoverEarlierOnesAcrossTextureChanges) {
  KV_HEADLESS_DEVICE(device, 16, 16);
  auto red = Texture::Create(4, 4), green = Texture::Create(4, 4);
  Fill(*red, kRed);
  Fill(*green, kGreen);
  SpriteBatch sprites(*device);
  device->BeginScene();
  device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  sprites.Begin();
  // The quads are 4 wide and 2 apart, so they cover x 0 to 3, 2 to 5 and 4 to 7. A batch that drew
  // both red ones before the green would leave pixel 5 green.
  for (int i = 0; i < 3; ++i) {
    const Vector3 at{static_cast<float>(2 * i), 0, 0};
    sprites.Draw(i % 2 == 0 ? red.get() : green.get(), nullptr, nullptr, &at, kWhite);
  }
  sprites.End();
  const Frame f = ReadFrame(*device);
  ExpectPixel(f, 1, 1, kRed);
  ExpectPixel(f, 3, 1, kGreen);  // second quad over the first
  ExpectPixel(f, 5, 1, kRed);    // third over the second
  ExpectPixel(f, 7, 1, kRed);
}

TEST(GraphicsDevice, TextureChangesReachTheScreenAndALockedTextureShowsItsLastContents) {
  KV_HEADLESS_DEVICE(device, 4, 4);
  auto tex = Texture::Create(1, 1);
  Fill(*tex, kRed);
  SpriteBatch sprites(*device);
  // Clears first, so that each picture shows only what the texture gives in this draw.
  auto draw = [&] {
    device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    sprites.Begin();
    sprites.SetTransform(MatrixScaling(4, 4, 1));
    sprites.Draw(tex.get(), nullptr, kWhite);
    sprites.End();
    return ReadFrame(*device);
  };
  device->BeginScene();
  ExpectPixel(draw(), 2, 2, kRed);
  Fill(*tex, kGreen);
  ExpectPixel(draw(), 2, 2, kGreen);

  // Another thread holds the lock and writes: drawing neither waits nor shows half a write.
  std::promise<void> locked, release;
  // Two promises fix the order: blue is written but still locked when the main thread draws, and
  // the lock is held until that picture has been checked.
  std::thread writer([&] {
    LockedRect lr;
    tex->Lock(lr);
    std::memcpy(lr.bits, &kBlue, 4);
    locked.set_value();
    release.get_future().wait();
    tex->Unlock();
  });
  locked.get_future().wait();
  // Still the contents of the last Unlock, although blue is already in the locked memory.
  ExpectPixel(draw(), 2, 2, kGreen);
  // Must come before the join, since the writer waits for it while holding the lock.
  release.set_value();
  writer.join();
  ExpectPixel(draw(), 2, 2, kBlue);
}

TEST(GraphicsDevice, FramesWrittenOnAnotherThreadAreNeverShownHalfWritten) {
  KV_HEADLESS_DEVICE(device, 32, 32);
  auto tex = Texture::Create(32, 32);
  // The first frame needs a whole picture, as the writer may not have run yet.
  Fill(*tex, 0xFF000001);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Runs through 1 to 250 and round again (250 % 250 + 1 = 1), so neighbouring frames differ in
    // their blue channel.
    for (uint32_t n = 2; !stop.load(); n = n % 250 + 1)
      Fill(*tex, 0xFF000000 | n);  // one colour per frame
  });
  SpriteBatch sprites(*device);
  device->BeginScene();
  int torn = 0;
  for (int frame = 0; frame < 60; ++frame) {
    // No clear is needed: the opaque 32 x 32 texture covers the whole back buffer.
    sprites.Begin();
    sprites.Draw(tex.get(), nullptr, kWhite);
    sprites.End();
    const Frame f = ReadFrame(*device);
    const uint32_t first = f.At(0, 0).Argb();
    // Every third pixel in both directions, 11 x 11 = 121 probes, each compared with the corner.
    // Which frame is shown does not matter, only that it is one frame.
    for (int32_t y = 0; y < 32; y += 3)
      for (int32_t x = 0; x < 32; x += 3) torn += f.At(x, y).Argb() != first ? 1 : 0;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}

TEST(GraphicsDevice, TexturesDestroyedOnAnotherThreadAreCollected) {
  KV_HEADLESS_DEVICE(device, 4, 4);
  SpriteBatch sprites(*device);
  device->BeginScene();
  for (int round = 0; round < 3; ++round) {
    auto tex = Texture::Create(2, 2);
    Fill(*tex, kGreen);
    sprites.Begin();
    sprites.Draw(tex.get(), nullptr, kWhite);
    sprites.End();
    // The thread becomes the texture's only owner and is joined at once, so the destruction is
    // over before Present is called here.
    std::thread([t = std::move(tex)]() mutable { t.reset(); }).join();
    device->EndScene();
    device->Present();  // deletes the card's copy
    device->BeginScene();
  }
  // The last quad was drawn before the last Present, so the picture also has to survive that call.
  ExpectPixel(ReadFrame(*device), 1, 1, kGreen);
}

TEST(GraphicsDevice, ATextureOutlivesTheDeviceThatDrewIt) {
  // Made before any device exists and used by three in turn, so it cannot depend on one of them.
  auto tex = Texture::Create(2, 2);
  Fill(*tex, kGreen);
  for (int round = 0; round < 3; ++round) {  // devices come and go, the texture stays
    KV_HEADLESS_DEVICE(device, 4, 4);
    SpriteBatch sprites(*device);
    device->BeginScene();
    // Without the clear, green might be left over rather than drawn by this round's device.
    device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    sprites.Begin();
    sprites.Draw(tex.get(), nullptr, kWhite);
    sprites.End();
    ExpectPixel(ReadFrame(*device), 1, 1, kGreen);
  }
}

// The viewer's pipeline: a quad at z = 1 seen from (0, 0, -1) through a 90
// degree field of view covers the middle half of the viewport.
class PerspectiveQuad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    device_ = test::MakeHeadlessDevice(64, 64, &reason);
    // Leaves SetUp here, as a skip or as a failure if the run requires a device; the test body
    // does not run then.
    if (!device_) KV_DEVICE_MISSING(reason);
    texture_ = Quadrants();
    buffer_ = device_->CreateVertexBuffer(4 * sizeof(Vertex));
    ASSERT_NE(buffer_, nullptr);
    void* bytes = nullptr;
    ASSERT_TRUE(buffer_->Lock(0, 0, &bytes));
    // Strip order: top left, top right, bottom left, bottom right. White vertices leave the texels
    // unchanged.
    const Vertex quad[4] = {{-1, 1, 1, kWhite, 0, 0},
                            {1, 1, 1, kWhite, 1, 0},
                            {-1, -1, 1, kWhite, 0, 1},
                            {1, -1, 1, kWhite, 1, 1}};
    std::memcpy(bytes, quad, sizeof(quad));
    ASSERT_TRUE(buffer_->Unlock());
    device_->SetTransform(TransformState::World, Matrix::Identity());
    // The quad is 2 away from the eye, where 90 degrees show 2 units to each side. Its half size
    // of 1 thus reaches half way to the border: pixels 16 to 47 of 64.
    device_->SetTransform(TransformState::View, MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
    device_->SetTransform(
        TransformState::Projection,
        MatrixPerspectiveFovLH(static_cast<float>(std::numbers::pi / 2), 1.0f, 1.0f, 2000.0f));
    // Point sampling keeps each quadrant one pure colour right up to its edges, so the tests can
    // probe near them.
    device_->SetSamplerFilter(Filter::Point, Filter::Point);
    device_->SetTexture(0, texture_.get());
    device_->SetStreamSource(buffer_.get());
    device_->BeginScene();
    device_->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
  }
  // Declared first and so destroyed last, after the buffer it created and the texture it drew.
  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<Texture> texture_;
  std::unique_ptr<VertexBuffer> buffer_;
};

TEST_F(PerspectiveQuad, LandsWhereTheMatricesSay) {
  ASSERT_TRUE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
  const Frame f = ReadFrame(*device_);
  ExpectPixel(f, 17, 17, kRed);  // world top-left is screen top-left
  ExpectPixel(f, 46, 17, kGreen);
  ExpectPixel(f, 17, 46, kBlue);
  ExpectPixel(f, 46, 46, kWhite);
  ExpectPixel(f, 15, 32, 0xFF000000);  // just outside: x = 16 is the edge
  ExpectPixel(f, 48, 32, 0xFF000000);
}

TEST_F(PerspectiveQuad, CullingDropsTrianglesByTheirScreenWinding) {
  // The quad's first triangle runs clockwise on screen.
  device_->SetCullMode(CullMode::Clockwise);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  // This pixel lies in the strip's second triangle, whose vertices in plain order run the other
  // way. It is dropped only if the strip's alternating winding is taken into account.
  ExpectPixel(ReadFrame(*device_), 32, 32, 0xFF000000);
  device_->SetCullMode(CullMode::CounterClockwise);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  ExpectPixel(ReadFrame(*device_), 32, 32, kWhite);
}

TEST_F(PerspectiveQuad, TwoCoordinateTextureTransformMirrorsWithWrapping) {
  Matrix mirror = Matrix::Identity();
  // Pixel 17 has u = 1.5 / 32, about 0.05. Negated it wraps to about 0.95, in the right half of
  // the texture; the offset of 1024 is a whole number and disappears in the wrapping.
  mirror.m[0][0] = -1.0f;
  mirror.m[3][0] = 1024.0f;  // a picture width
  device_->SetTransform(TransformState::Texture0, mirror);
  device_->SetTextureTransformFlags(TextureTransformFlags::Count2);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  const Frame f = ReadFrame(*device_);
  ExpectPixel(f, 17, 17, kGreen);
  ExpectPixel(f, 46, 17, kRed);
  ExpectPixel(f, 17, 46, kWhite);
}

TEST_F(PerspectiveQuad, ViewportPlacesTheProjection) {
  // The quad takes the middle half of this viewport: x from 32 + 8 to 32 + 23 and y from 8 to 23.
  ASSERT_TRUE(device_->SetViewport({32, 0, 32, 32, 0.0f, 1.0f}));
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  const Frame f = ReadFrame(*device_);
  ExpectPixel(f, 32 + 9, 9, kRed);
  ExpectPixel(f, 32 + 22, 22, kWhite);
  // Where the quad would land if the viewport's left edge were ignored.
  ExpectPixel(f, 9, 9, 0xFF000000);
  // Where it would land if the viewport's top were counted from the bottom of the back buffer.
  ExpectPixel(f, 32 + 9, 40, 0xFF000000);
}

TEST_F(PerspectiveQuad, DepthTestHidesFartherGeometryUnlessDisabled) {
  // Without a texture the vertex colours show alone.
  device_->SetTexture(0, nullptr);
  auto far = device_->CreateVertexBuffer(4 * sizeof(Vertex));
  void* bytes = nullptr;
  ASSERT_TRUE(far->Lock(0, 0, &bytes));
  // At z = 5 the quad is 6 away, and 9 / 6 = 1.5 reaches past the border on every side, so it
  // fills the screen.
  const Vertex quad[4] = {{-9, 9, 5, kRed, 0, 0},
                          {9, 9, 5, kRed, 1, 0},
                          {-9, -9, 5, kRed, 0, 1},
                          {9, -9, 5, kRed, 1, 1}};
  std::memcpy(bytes, quad, sizeof(quad));
  far->Unlock();
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);  // near quad, white vertices
  device_->SetStreamSource(far.get());
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  ExpectPixel(ReadFrame(*device_), 32, 32, kWhite);
  ExpectPixel(ReadFrame(*device_), 4, 4, kRed);  // the far quad shows around it
  // The same draw now covers the nearer quad, as order alone decides.
  device_->SetZEnable(false);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  ExpectPixel(ReadFrame(*device_), 32, 32, kRed);
}

TEST_F(PerspectiveQuad, DrawCallsOutsideTheBufferOrSceneAreRefused) {
  EXPECT_FALSE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 3));  // needs 5 vertices
  // One triangle needs three vertices, and 3 + 3 = 6 is past the four there are.
  EXPECT_FALSE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 3, 1));
  // A list shares no vertices, so two triangles need six.
  EXPECT_FALSE(device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 2));
  // In 32 bits, start + count + 2 wraps round to 0 here and would pass a simple comparison.
  EXPECT_FALSE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_FALSE(device_->SetTexture(1, texture_.get()));
  device_->EndScene();
  // The same call that draws in the other tests; only the closed scene makes it fail.
  EXPECT_FALSE(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
  void* bytes = nullptr;
  // The buffer holds 96 bytes, so this starts at its end; the next asks for 48 + 49 = 97, and 48 +
  // 48 = 96 just fits.
  EXPECT_FALSE(buffer_->Lock(96, 0, &bytes));
  EXPECT_FALSE(buffer_->Lock(48, 49, &bytes));
  EXPECT_TRUE(buffer_->Lock(48, 48, &bytes));
  EXPECT_FALSE(buffer_->Lock(0, 0, &bytes));  // already locked
  EXPECT_TRUE(buffer_->Unlock());
  // The refused second lock did not count, so one Unlock was enough and another has nothing to
  // release.
  EXPECT_FALSE(buffer_->Unlock());
}

}  // namespace
}  // namespace kv
