// The video media end to end on generated clips: a headless device, the host
// window's event queue drained by hand, no scene.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/CISImage.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/PlanarTexels.h"
#include "platform/gfx/Texture.h"
#include "platform/media/HostEventQueue.h"
#include "video/CIWindowsMedia.h"
#include "video/TestClips.h"

namespace kv {
namespace {

using test::FrameColour;
using test::NearestPaletteIndex;
using test::WaitFor;

struct Frame {
  Texture* texture = nullptr;
  int32_t width = 0, height = 0, format = 0;
  int32_t textureWidth = 0;
  int32_t colourIndex = -1;
};

class FrameLog {
 public:
  static void OnFrame(CAllocator*, Texture* texture, void*, void*, int32_t width, int32_t height,
                      int32_t format, void* data) {
    auto* log = static_cast<FrameLog*>(data);
    Frame f{texture, width, height, format, texture->Width(), -1};
    LockedRect lr;
    if (texture->Lock(lr, kLockReadOnly)) {
      const auto* p = static_cast<const uint8_t*>(lr.bits);
      f.colourIndex = NearestPaletteIndex(
          texture->IsPlanar() ? PlanarRgbAt(lr, texture->GetYuvMatrix(), 0, 0)
                              : (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
      texture->Unlock();
    }
    if (log->sharedLock != nullptr && !log->checkedLock.exchange(true)) {
      // The relay runs with the shared lock held: another thread cannot take it.
      bool free = false;
      std::thread([&] {
        free = log->sharedLock->TryLock();
        if (free) log->sharedLock->Unlock();
      }).join();
      log->lockWasHeld = !free;
    }
    std::lock_guard<std::mutex> lock(log->mutex);
    log->frames.push_back(f);
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    frames.clear();
  }

  RecursiveLock* sharedLock = nullptr;
  std::atomic<bool> checkedLock{false};
  std::atomic<bool> lockWasHeld{false};

 private:
  std::mutex mutex;
  std::vector<Frame> frames;
};

// Playing to the end presents every frame once; the rewind to 0 that
// follows may, depending on timing, present the first frame once more as the
// stopped view. Returns the frames of the playback itself.
template <typename Frames>
Frames PlayedFrames(Frames frames, size_t played) {
  if (frames.size() == played + 1 && frames.back().colourIndex == 0) frames.pop_back();
  return frames;
}

class WindowsMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    device_ = GraphicsDevice::CreateHeadless(16, 16);
    if (!device_) GTEST_SKIP() << "no headless graphics device";
    media_ = std::make_unique<CIWindowsMedia>();
    media_->SetHostWindow(&host_);
    media_->SetDevice(device_.get());
    media_->SetFrameCallback(&FrameLog::OnFrame, &log_);
  }
  void TearDown() override { media_.reset(); }

  std::string Clip(const std::string& name, int fps, double seconds, bool audio = false) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(test::MakeTestClip(path, 64, 32, fps, seconds, audio));
    return path;
  }
  static std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  // The window loop's share: dispatch graph notifications until `done`.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      HostEvent e;
      if (host_.Wait(e, std::chrono::milliseconds(5)) &&
          e.message == CIWindowsMedia::kGraphNotifyMessage)
        static_cast<CIWindowsMedia*>(e.lparam)->ProcessGraphEvents();
    }
    return true;
  }

  test::TempFolder folder_;
  std::unique_ptr<GraphicsDevice> device_;
  HostEventQueue host_;
  FrameLog log_;
  std::unique_ptr<CIWindowsMedia> media_;
};

// The surface formats a video is played through: planar (the default for
// YUV 4:2:0 video, converted when drawn) and texels (converted when decoded).
struct SurfaceCase {
  const char* name;
  uint32_t surfaceFormat;  // asked of the engine; 0: its default
  int32_t openFormat;      // GetFrameFormat() before the first frame (the picture's depth)
  int32_t frameFormat;     // the allocator's format code of every frame
};

const SurfaceCase kSurfaceCases[] = {
    {"Planar", 0, 32, static_cast<int32_t>(surface_format::I420)},
    {"Texels", surface_format::A8R8G8B8, 32, 32},
};

class WindowsMediaFormatTest : public WindowsMediaTest,
                               public ::testing::WithParamInterface<SurfaceCase> {
 protected:
  void SetUp() override {
    WindowsMediaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    EngineConfig config;
    config.surfaceFormat = GetParam().surfaceFormat;
    media_->SetEngineConfig(config);
  }
};

INSTANTIATE_TEST_SUITE_P(Surfaces, WindowsMediaFormatTest, ::testing::ValuesIn(kSurfaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WindowsMediaFormatTest, PlaysToTheEndDeliveringEveryFrameAndStopsAtZero) {
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 1.0)).c_str()));
  EXPECT_TRUE(media_->IsMediaOpen());
  EXPECT_EQ(media_->GetMediaType(), CIWindowsMedia::kMediaTypeVideo);
  EXPECT_EQ(media_->GetFrameWidth(), 64);
  EXPECT_EQ(media_->GetFrameHeight(), 32);
  EXPECT_EQ(media_->GetFrameFormat(), GetParam().openFormat);
  EXPECT_NEAR(media_->GetDuration(), 1000, 60);
  EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStateNone);
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);

  ASSERT_TRUE(media_->Play());
  EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStatePlaying);
  ASSERT_TRUE(
      PumpUntil([&] { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }));
  EXPECT_EQ(media_->GetPosition(), 0);
  const auto all = log_.Frames();
  const auto frames = PlayedFrames(all, 20);
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].width, 64);
    EXPECT_EQ(frames[i].height, 32);
    EXPECT_EQ(frames[i].format, GetParam().frameFormat);
    EXPECT_EQ(frames[i].textureWidth, 64);
    EXPECT_EQ(frames[i].colourIndex, static_cast<int32_t>(i % 8));
  }
  // The last frame presented stays available for drawing.
  EXPECT_EQ(media_->GetFrameTexture(), all.back().texture);
}

TEST_F(WindowsMediaTest, LoopRestartsFromTheFirstFrame) {
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 0.5)).c_str()));
  media_->SetLoop(true);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(PumpUntil([&] { return log_.Count() >= 15; }));
  EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStatePlaying);
  ASSERT_TRUE(media_->Stop());
  const auto frames = log_.Frames();
  for (size_t i = 0; i < 15; ++i)
    EXPECT_EQ(frames[i].colourIndex, static_cast<int32_t>(i % 10 % 8)) << i;
}

TEST_F(WindowsMediaTest, StopRewindsAndSeekLandsOnTheRequestedFrame) {
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 2.0)).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 4; }));
  EXPECT_GT(media_->GetPosition(), 0);
  ASSERT_TRUE(media_->Stop());
  EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStateStopped);
  EXPECT_EQ(media_->GetPosition(), 0);

  ASSERT_TRUE(media_->Pause());
  const size_t before = log_.Count();
  ASSERT_TRUE(media_->SeekTo(1500));
  EXPECT_EQ(media_->GetPosition(), 1500);
  // The paused view follows the seek (a frame of the rewind may come first).
  ASSERT_TRUE(WaitFor([&] { return log_.Count() > before && log_.Frames().back().colourIndex == 30 % 8; }));
  log_.Clear();
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(
      PumpUntil([&] { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }));
  const auto frames = PlayedFrames(log_.Frames(), 9);
  ASSERT_EQ(frames.size(), 9u);  // frames 31..39 after the one shown while paused
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].colourIndex, static_cast<int32_t>((31 + i) % 8));
}

TEST_P(WindowsMediaFormatTest, CaptureFrameCopiesTheFrameOnlyInItsOwnFormat) {
  // Every frame is captured as 32-bit RGB; a planar one also in its own format.
  const int32_t own = GetParam().frameFormat;
  const bool planar = own != 32;
  EXPECT_FALSE(media_->CaptureFrame(32, 16, 32, 0));  // no frame yet
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 0.5)).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 2; }));
  ASSERT_TRUE(media_->Pause());
  if (planar) {
    ASSERT_TRUE(media_->CaptureFrame(32, 16, own, 1));
    EXPECT_NE(media_->GetFrameImage(), nullptr);
  }
  ASSERT_TRUE(media_->CaptureFrame(32, 16, 32, 1));
  CISImage* first = media_->GetFrameImage();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(media_->CaptureFrame(16, 8, 32, 2)) << "not a resampling mode";
  EXPECT_EQ(media_->GetFrameImage(), first);
  EXPECT_EQ(first->GetWidth(), 32);
  EXPECT_EQ(first->GetHeight(), 16);
  // The image holds the frame's colours as texels, upside down.
  ASSERT_EQ(first->GetTexture()->Format(), TextureFormat::A8R8G8B8);
  Texture* frame = media_->GetFrameTexture();
  LockedRect fr;
  ASSERT_TRUE(frame->Lock(fr, kLockReadOnly));
  const auto* fp = static_cast<const uint8_t*>(fr.bits);
  const uint32_t frameRgb = frame->IsPlanar()
                                ? PlanarRgbAt(fr, frame->GetYuvMatrix(), 0, 0)
                                : (uint32_t{fp[2]} << 16) | (uint32_t{fp[1]} << 8) | fp[0];
  frame->Unlock();
  LockedRect im;
  ASSERT_TRUE(first->GetTexture()->Lock(im, kLockReadOnly));
  const auto* ip = static_cast<const uint8_t*>(im.bits) + static_cast<size_t>(15) * im.pitch;
  const uint32_t imageRgb = (uint32_t{ip[2]} << 16) | (uint32_t{ip[1]} << 8) | ip[0];
  first->GetTexture()->Unlock();
  EXPECT_EQ(NearestPaletteIndex(imageRgb), NearestPaletteIndex(frameRgb));
  const struct {
    int32_t width, height, format;
  } refused[] = {{32, 16, 24},
                 {32, 16, -32},
                 {32, 16, planar ? 12 : static_cast<int32_t>(surface_format::I420)},
                 {0, 16, own},
                 {32, -1, own}};
  for (const auto& r : refused) {
    EXPECT_FALSE(media_->CaptureFrame(r.width, r.height, r.format, 0));
    EXPECT_EQ(media_->GetFrameImage(), first);
  }
}

TEST_F(WindowsMediaTest, AudioOnlyFileIsMediaType6WithoutFrameSize) {
  TestClipSpec spec;
  spec.withVideo = false;
  spec.withAudio = true;
  spec.seconds = 0.5;
  const std::string path = folder_.File("tone.wav");
  ASSERT_TRUE(WriteTestClip(path, spec));
  ASSERT_TRUE(media_->OpenFile(U16(path).c_str()));
  EXPECT_EQ(media_->GetMediaType(), CIWindowsMedia::kMediaTypeAudio);
  EXPECT_EQ(media_->GetFrameWidth(), 0);
  EXPECT_EQ(media_->GetFrameHeight(), 0);
  ASSERT_NE(media_->GetAudio(), nullptr);
  EXPECT_EQ(media_->GetAudio()->SetVolume(0.25f), EngineResult::Ok);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(
      PumpUntil([&] { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }));
  EXPECT_EQ(log_.Count(), 0u);
}

TEST_F(WindowsMediaTest, FailedOpenKeepsThePreviousGraph) {
  const std::string good = Clip("clip.mp4", 20, 1.0);
  EXPECT_FALSE(media_->OpenFile(nullptr));
  EXPECT_FALSE(media_->Play());
  EXPECT_FALSE(media_->SeekTo(100));
  ASSERT_TRUE(media_->OpenFile(U16(good).c_str()));
  MediaControl* control = media_->GetControl();
  EXPECT_FALSE(media_->OpenFile(U16(folder_.File("missing.mp4")).c_str()));
  EXPECT_EQ(media_->GetControl(), control);
  EXPECT_TRUE(media_->IsMediaOpen());

  CIWindowsMedia bare;
  bare.SetDevice(device_.get());
  EXPECT_FALSE(bare.OpenFile(U16(good).c_str()));  // no host window
  bare.SetDevice(nullptr);
  bare.SetHostWindow(&host_);
  EXPECT_FALSE(bare.OpenFile(U16(good).c_str()));  // no device
}

TEST_F(WindowsMediaTest, FramesAreRelayedUnderTheSharedLock) {
  RecursiveLock sceneLock;
  media_->SetSharedLock(&sceneLock);
  log_.sharedLock = &sceneLock;
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 0.5)).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.checkedLock.load() && log_.Count() > 0; }));
  EXPECT_TRUE(log_.lockWasHeld.load());
  media_->ReleaseGraph();
  EXPECT_FALSE(media_->IsMediaOpen());
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
  media_.reset();  // before the lock it borrows
}

size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(WindowsMediaTest, ReleaseGraphLeavesNoThreadRunning) {
  const std::string clip = Clip("av.mp4", 25, 1.0, true);
  const size_t before = ThreadCount();
  ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 3; }));
  EXPECT_GT(ThreadCount(), before);
  media_->ReleaseGraph();
  EXPECT_EQ(ThreadCount(), before);
  // Opening again after a release works as the first time did.
  ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
  ASSERT_TRUE(media_->Play());
  media_->ReleaseGraph();
  EXPECT_EQ(ThreadCount(), before);
}

TEST_F(WindowsMediaTest, GoingAwayWhilePlayingLeavesNoNotificationBehind) {
  const std::string clip = Clip("clip.mp4", 25, 0.4, true);
  for (int round = 0; round < 4; ++round) {
    auto media = std::make_unique<CIWindowsMedia>();
    media->SetHostWindow(&host_);
    media->SetDevice(device_.get());
    media->SetFrameCallback(&FrameLog::OnFrame, &log_);
    ASSERT_TRUE(media->OpenFile(U16(clip).c_str()));
    ASSERT_TRUE(media->Play());
    std::this_thread::sleep_for(std::chrono::milliseconds(150 * round));
    media.reset();  // possibly after the end was posted
    EXPECT_EQ(host_.Size(), 0u);
  }
}

TEST_F(WindowsMediaTest, AQueuedEndIsPurgedFromTheQueueItWasSentTo) {
  auto media = std::make_unique<CIWindowsMedia>();
  media->SetHostWindow(&host_);
  media->SetDevice(device_.get());
  ASSERT_TRUE(media->OpenFile(U16(Clip("clip.mp4", 20, 0.2)).c_str()));
  ASSERT_TRUE(media->Play());
  ASSERT_TRUE(WaitFor([&] { return host_.Size() > 0; }));  // the end, not drained
  HostEventQueue other;
  media->SetHostWindow(&other);
  media.reset();
  EXPECT_EQ(host_.Size(), 0u) << "nothing left that names the media";
}

TEST_F(WindowsMediaTest, PackedYuvSurfacesArePresentedThroughThePrivateTexture) {
  EngineConfig config;
  config.surfaceFormat = surface_format::YUY2;
  media_->SetEngineConfig(config);
  CAllocator::SetMessageHandler([](const char*) {});
  ASSERT_TRUE(media_->OpenFile(U16(Clip("clip.mp4", 20, 0.5)).c_str()));
  CAllocator::SetMessageHandler(nullptr);
  EXPECT_EQ(media_->GetFrameFormat(), 16);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(
      PumpUntil([&] { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }));
  const auto frames = PlayedFrames(log_.Frames(), 10);
  ASSERT_EQ(frames.size(), 10u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].colourIndex, static_cast<int32_t>(i % 8)) << i;
    EXPECT_EQ(frames[i].format, static_cast<int32_t>(surface_format::YUY2));
  }
}

}  // namespace
}  // namespace kv
