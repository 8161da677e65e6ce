#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

// A hidden window on SDL's offscreen video driver: the windowed context path
// without a display.
class WindowDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      KV_DEVICE_MISSING(std::string("no SDL video: ") + SDL_GetError());
    GraphicsDevice::PrepareWindowAttributes();
    window_ = SDL_CreateWindow("test", 0, 0, 48, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) KV_DEVICE_MISSING(std::string("no OpenGL window: ") + SDL_GetError());
    std::string error;
    device_ = GraphicsDevice::CreateForWindow(window_, &error);
    if (!device_) KV_DEVICE_MISSING("no windowed device: " + error);
  }
  void TearDown() override {
    device_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  SDL_Window* window_ = nullptr;
  std::unique_ptr<GraphicsDevice> device_;
};

TEST_F(WindowDevice, DrawsReadsBackAndPresentsLikeTheHeadlessOne) {
  EXPECT_FALSE(device_->IsHeadless());
  EXPECT_EQ(device_->BackBufferWidth(), 48);
  EXPECT_EQ(device_->BackBufferHeight(), 32);
  auto tex = Texture::Create(1, 1);
  LockedRect lr;
  ASSERT_TRUE(tex->Lock(lr));
  const uint32_t green = 0xFF00FF00;
  std::memcpy(lr.bits, &green, 4);
  tex->Unlock();
  SpriteBatch sprites(*device_);
  ASSERT_TRUE(device_->BeginScene());
  device_->Clear(kClearTarget, 0xFF102030, 1.0f, 0);
  sprites.Begin();
  const Vector3 at{40, 2, 0};
  sprites.Draw(tex.get(), nullptr, nullptr, &at, 0xFFFFFFFF);
  sprites.End();
  const test::Frame f = test::ReadFrame(*device_);
  EXPECT_EQ(f.At(0, 31).Argb(), 0xFF102030u);
  EXPECT_EQ(f.At(40, 2).Argb(), green);  // top-left origin, as headless
  EXPECT_TRUE(device_->EndScene());
  EXPECT_TRUE(device_->Present());
  EXPECT_EQ(device_->Reset(0, 0), ResetResult::Ok);  // the window's own size
  EXPECT_EQ(device_->BackBufferWidth(), 48);
}

}  // namespace
}  // namespace kv
