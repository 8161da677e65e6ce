// CAllocator against the engine's real video renderer (surface factory).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/PlaybackGraph.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/Texture.h"
#include "support/DeviceRequirement.h"
#include "video/CAllocator.h"

namespace kv {
namespace {

class PowerOfTwoAllocator : public CAllocator {
 public:
  using CAllocator::CAllocator;
  uint32_t DeviceTextureCaps() const override {
    return kTextureCapsPowerOfTwo | kTextureCapsConditionalNonPowerOfTwo;
  }

 protected:
  ~PowerOfTwoAllocator() override = default;
};

struct FrameRecord : VideoFrameSink {
  int calls = 0;
  Texture* texture = nullptr;
  int32_t width = 0, height = 0, format = 0;
  void OnFrame(const VideoFrame& frame) override {
    ++calls;
    texture = frame.texture;
    width = frame.width;
    height = frame.height;
    format = frame.format;
  }
};

std::vector<std::string> g_messages;
void CollectMessage(const char* text) { g_messages.emplace_back(text); }

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = GraphicsDevice::CreateHeadless(16, 16);
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    graph_ = PlaybackGraph::Create();
    notify_ = graph_->GetRendererNotify();
  }
  // An allocator advised to the renderer, as the media sets it up.
  template <typename T = CAllocator>
  EngineRef<CAllocator> Advised() {
    auto a = EngineRef<CAllocator>::Adopt(new T(nullptr, device_.get()));
    EXPECT_EQ(a->AdviseNotify(notify_.Get()), EngineResult::Ok);
    return a;
  }
  void TearDown() override {
    if (allocator_) allocator_->AdviseNotify(nullptr);
  }
  // Advises allocator_ and makes two surfaces of `info`, collecting the
  // allocator's messages in g_messages.
  void InitializeCollectingMessages(AllocationInfo* info) {
    g_messages.clear();
    CAllocator::SetMessageHandler(&CollectMessage);
    allocator_ = Advised();
    int32_t count = 2;
    const EngineResult result = allocator_->InitializeDevice(0, info, &count);
    CAllocator::SetMessageHandler(nullptr);
    ASSERT_EQ(result, EngineResult::Ok);
  }

  std::unique_ptr<GraphicsDevice> device_;
  EngineRef<PlaybackGraph> graph_;
  EngineRef<SurfaceAllocatorNotify> notify_;
  EngineRef<CAllocator> allocator_;
};

TEST_F(AllocatorTest, SurfaceSizeFollowsTheDevicesPowerOfTwoRuleWhileTheFrameSizeStays) {
  struct Case {
    bool powerOfTwo;
    int32_t surfaceWidth, surfaceHeight;
  };
  for (const Case c : {Case{true, 1024, 1024}, Case{false, 720, 576}}) {
    SCOPED_TRACE(c.powerOfTwo);
    allocator_ = c.powerOfTwo ? Advised<PowerOfTwoAllocator>() : Advised<CAllocator>();
    AllocationInfo info;
    info.width = 720;
    info.height = 576;
    int32_t count = 3;
    ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), EngineResult::Ok);
    EXPECT_EQ(info.width, c.surfaceWidth);
    EXPECT_EQ(info.height, c.surfaceHeight);
    EXPECT_TRUE(info.flags & kAllocTextureSurface);
    VideoSurface* surface = nullptr;
    ASSERT_EQ(allocator_->GetSurface(0, 2, 0, &surface), EngineResult::Ok);
    EXPECT_EQ(surface->Width(), c.surfaceWidth);
    EXPECT_EQ(surface->Height(), c.surfaceHeight);
    int32_t w = 0, h = 0;
    allocator_->GetVideoSize(&w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 576);
    FrameRecord record;
    allocator_->SetFrameSink(&record);
    PresentationInfo present;
    present.surface = surface;
    ASSERT_EQ(allocator_->PresentImage(0, &present), EngineResult::Ok);
    EXPECT_EQ(record.width, 720);
    EXPECT_EQ(record.height, 576);
    surface->Release();
    allocator_->AdviseNotify(nullptr);
  }
}

TEST_F(AllocatorTest, GetSurfaceAcceptsOnlyIndicesBelowTheCount) {
  allocator_ = Advised();
  AllocationInfo info;
  info.width = 64;
  info.height = 32;
  int32_t count = 4;
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), EngineResult::Ok);
  ASSERT_EQ(allocator_->GetSurfaceCount(), 4);
  VideoSurface* s = nullptr;
  EXPECT_EQ(allocator_->GetSurface(0, 4, 0, &s), EngineResult::Failed);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(allocator_->GetSurface(0, -1, 0, &s), EngineResult::Failed);
  EXPECT_EQ(allocator_->GetSurface(0, 0, 0, nullptr), EngineResult::NullPointer);
  ASSERT_EQ(allocator_->GetSurface(0, 3, 0, &s), EngineResult::Ok);
  Texture* t = nullptr;
  EXPECT_EQ(s->GetContainer(&t), EngineResult::Ok);
  EXPECT_NE(t, nullptr);
  s->Release();
  // After TerminateDevice the entries are empty and no longer handed out.
  EXPECT_EQ(allocator_->TerminateDevice(0), EngineResult::Ok);
  EXPECT_EQ(allocator_->GetSurface(0, 0, 0, &s), EngineResult::Failed);
}

TEST_F(AllocatorTest, PresenterRoleSharesTheReferenceCount) {
  auto* allocator = new CAllocator(nullptr, device_.get());  // count 1
  void* out = nullptr;
  ASSERT_EQ(allocator->QueryInterface(InterfaceId::ImagePresenter, &out), EngineResult::Ok);
  auto* presenter = static_cast<ImagePresenter*>(out);
  EXPECT_NE(static_cast<void*>(presenter),
            static_cast<void*>(static_cast<SurfaceAllocator*>(allocator)));
  EXPECT_EQ(presenter->AddRef(), 3u);
  EXPECT_EQ(allocator->Release(), 2u);
  EXPECT_EQ(presenter->Release(), 1u);
  ASSERT_EQ(presenter->QueryInterface(InterfaceId::SurfaceAllocator, &out), EngineResult::Ok);
  EXPECT_EQ(out, static_cast<void*>(static_cast<SurfaceAllocator*>(allocator)));
  EXPECT_EQ(allocator->Release(), 1u);
  EXPECT_EQ(allocator->QueryInterface(InterfaceId::MediaControl, &out), EngineResult::NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(allocator->QueryInterface(InterfaceId::Object, nullptr), EngineResult::NullPointer);
  EXPECT_EQ(presenter->Release(), 0u);  // deletes through the second role
}

TEST_F(AllocatorTest, PresentingWithoutCallbackSucceedsAndKeepsTheLastFrame) {
  allocator_ = Advised();
  AllocationInfo info;
  info.width = 64;
  info.height = 32;
  info.format = surface_format::A8B8G8R8;
  int32_t count = 2;
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), EngineResult::Ok);
  EXPECT_EQ(allocator_->PresentImage(0, nullptr), EngineResult::NullPointer);
  PresentationInfo present;
  EXPECT_EQ(allocator_->PresentImage(0, &present), EngineResult::NullPointer);
  VideoSurface* s = nullptr;
  ASSERT_EQ(allocator_->GetSurface(0, 1, 0, &s), EngineResult::Ok);
  Texture* container = nullptr;
  s->GetContainer(&container);
  present.surface = s;
  EXPECT_EQ(allocator_->PresentImage(0, &present), EngineResult::Ok);
  s->Release();
  EXPECT_EQ(allocator_->GetFrameTexture(), container);
  // The kept frame outlives the surfaces themselves.
  allocator_->TerminateDevice(0);
  ASSERT_EQ(allocator_->GetFrameTexture(), container);
  EXPECT_EQ(container->Width(), 64);

  // With a sink: the frame with its size and the format code.
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), EngineResult::Ok);
  FrameRecord record;
  allocator_->SetFrameSink(&record);
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &s), EngineResult::Ok);
  present.surface = s;
  EXPECT_EQ(allocator_->PresentImage(0, &present), EngineResult::Ok);
  s->Release();
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.texture, allocator_->GetFrameTexture());
  EXPECT_EQ(record.format, -32);
}

TEST_F(AllocatorTest, RefusesToInitialiseWithoutNotifyOrCount) {
  auto allocator = EngineRef<CAllocator>::Adopt(new CAllocator(nullptr, device_.get()));
  AllocationInfo info;
  info.width = 8;
  info.height = 8;
  int32_t count = 2;
  EXPECT_EQ(allocator->InitializeDevice(0, &info, nullptr), EngineResult::NullPointer);
  EXPECT_EQ(allocator->InitializeDevice(0, &info, &count), EngineResult::Failed);
  auto noDevice = EngineRef<CAllocator>::Adopt(new CAllocator(nullptr, nullptr));
  EXPECT_EQ(noDevice->StartPresenting(0), EngineResult::Failed);
  EXPECT_EQ(allocator->StartPresenting(0), EngineResult::Ok);
  // A count the renderer cannot meet leaves no surfaces behind.
  allocator_ = Advised();
  count = 0;
  EXPECT_EQ(allocator_->InitializeDevice(0, &info, &count), EngineResult::Failed);
  count = 1000;
  EXPECT_NE(allocator_->InitializeDevice(0, &info, &count), EngineResult::Ok);
}

TEST(AllocatorFormatTest, FormatCodes) {
  const struct {
    uint32_t format;
    int32_t code;
  } cases[] = {
      {surface_format::R8G8B8, 24},
      {surface_format::A8R8G8B8, 32},
      {surface_format::X8R8G8B8, 32},
      {surface_format::A8B8G8R8, -32},
      {surface_format::X8B8G8R8, -32},
      {surface_format::YUY2, static_cast<int32_t>(surface_format::YUY2)},
      {surface_format::I420, static_cast<int32_t>(surface_format::I420)},
      {23, 23},
  };
  for (const auto& c : cases) EXPECT_EQ(CAllocator::FormatCodeOf(c.format), c.code) << c.format;
}

TEST_F(AllocatorTest, FormatsTexturesCannotHoldGoThroughAPrivateTexture) {
  AllocationInfo info;
  info.width = 4;
  info.height = 2;
  info.format = surface_format::YUY2;
  ASSERT_NO_FATAL_FAILURE(InitializeCollectingMessages(&info));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Local texture created...");
  EXPECT_TRUE(info.flags & kAllocOffscreenSurface);
  EXPECT_FALSE(info.flags & kAllocTextureSurface);
  VideoSurface* s = nullptr;
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &s), EngineResult::Ok);
  EXPECT_FALSE(s->IsTextureSurface());
  SurfaceLock lock;
  ASSERT_TRUE(s->Lock(lock));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; x += 2) {  // Y0 U Y1 V: bright grey
      uint8_t* p = lock.bits + y * lock.pitch + x * 2;
      p[0] = 200, p[1] = 128, p[2] = 200, p[3] = 128;
    }
  s->Unlock();
  FrameRecord record;
  allocator_->SetFrameSink(&record);
  PresentationInfo present;
  present.surface = s;
  ASSERT_EQ(allocator_->PresentImage(0, &present), EngineResult::Ok);
  s->Release();
  ASSERT_NE(record.texture, nullptr);
  EXPECT_EQ(record.format, static_cast<int32_t>(surface_format::YUY2));
  LockedRect lr;
  ASSERT_TRUE(record.texture->Lock(lr, kLockReadOnly));
  const auto* px = static_cast<const uint8_t*>(lr.bits);
  EXPECT_NEAR(px[0], 214, 6);  // limited-range 200 -> about 214
  EXPECT_NEAR(px[1], px[0], 2);
  EXPECT_NEAR(px[2], px[0], 2);
  record.texture->Unlock();
}

TEST_F(AllocatorTest, PlanarSurfacesAreTexturesPresentedAsTheyAre) {
  AllocationInfo info;
  info.width = 6;
  info.height = 4;
  info.format = surface_format::I420;
  ASSERT_NO_FATAL_FAILURE(InitializeCollectingMessages(&info));
  EXPECT_TRUE(g_messages.empty());  // no private texture
  EXPECT_EQ(allocator_->GetFormatCode(), static_cast<int32_t>(surface_format::I420));
  VideoSurface* s = nullptr;
  ASSERT_EQ(allocator_->GetSurface(0, 1, 0, &s), EngineResult::Ok);
  ASSERT_TRUE(s->IsTextureSurface());
  SurfaceLock lock;
  ASSERT_TRUE(s->Lock(lock));
  ASSERT_NE(lock.uBits, nullptr);
  ASSERT_NE(lock.vBits, nullptr);
  s->Unlock();
  FrameRecord record;
  allocator_->SetFrameSink(&record);
  PresentationInfo present;
  present.surface = s;
  ASSERT_EQ(allocator_->PresentImage(0, &present), EngineResult::Ok);
  Texture* container = nullptr;
  ASSERT_EQ(s->GetContainer(&container), EngineResult::Ok);
  s->Release();
  EXPECT_EQ(record.texture, container);  // no copy
  EXPECT_EQ(record.texture->Format(), TextureFormat::I420);
  EXPECT_EQ(record.format, static_cast<int32_t>(surface_format::I420));
}

}  // namespace
}  // namespace kv
