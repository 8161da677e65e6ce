// The video media end to end on generated clips: a headless device, the host
// window's event queue drained by hand, no scene.
#include <gtest/gtest.h>

#include <utility>

#include <iterator>

#include <fstream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/CISImage.h"
#include "platform/engine/HostEventQueue.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/PlanarTexels.h"
#include "platform/imagefile/Texture.h"
#include "support/DeviceRequirement.h"
#include "support/TestClips.h"
#include "video/CISampleGrabberCallback.h"
#include "video/CIWindowsMedia.h"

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

class FrameLog : public VideoFrameSink {
 public:
  void OnFrame(const VideoFrame& frame) override { Record(frame, this); }
  static void Record(const VideoFrame& frame, FrameLog* log) {
    if (frame.IsEmpty()) {  // the frames so far are gone
      ++log->gone;
      return;
    }
    Texture* texture = frame.texture;
    Frame f{texture, frame.width, frame.height, frame.format, texture->Width(), -1};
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

  std::atomic<int> gone{0};  // empty frames: the frames so far are gone
  RecursiveLock* sharedLock = nullptr;
  std::atomic<bool> checkedLock{false};
  std::atomic<bool> lockWasHeld{false};

 private:
  std::mutex mutex;
  std::vector<Frame> frames;
};

struct Sample {
  double time = 0;  // as relayed, in seconds
  StreamKind kind = StreamKind::None;
  MediaTime start = 0, end = 0;  // the sample's own times
};

class SampleLog {
 public:
  static void OnSample(double time, const MediaSample* sample, void* data) {
    auto* log = static_cast<SampleLog*>(data);
    Sample s{time};
    if (sample != nullptr) {
      s.kind = sample->kind;
      s.start = sample->startTime;
      s.end = sample->endTime;
    }
    std::lock_guard<std::mutex> lock(log->mutex);
    log->samples.push_back(s);
  }
  std::vector<Sample> Samples() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples.size();
  }

 private:
  std::mutex mutex;
  std::vector<Sample> samples;
};

// The samples of one pass through the file: up to the first one that starts
// before its predecessor (the rewind at the end decodes the file again).
std::vector<Sample> FirstPass(const std::vector<Sample>& samples) {
  size_t n = 0;
  while (n < samples.size() && (n == 0 || samples[n].start >= samples[n - 1].start)) ++n;
  return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)};
}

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
    if (!device_) KV_DEVICE_MISSING("no headless graphics device");
    media_ = std::make_unique<CIWindowsMedia>();
    media_->SetHostWindow(&host_);
    media_->SetDevice(device_.get());
    media_->SetFrameSink(&log_);
  }
  void TearDown() override { media_.reset(); }

  std::string Clip(const std::string& name, int fps, double seconds, bool audio = false) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(test::MakeTestClip(path, 64, 32, fps, seconds, audio));
    return path;
  }
  // A file with sound only (a tone), no pictures.
  std::string Tone(const std::string& name, double seconds) {
    TestClipOptions clip;
    clip.withVideo = false;
    clip.withAudio = true;
    clip.seconds = seconds;
    const std::string path = folder_.File(name);
    EXPECT_TRUE(WriteTestClip(path, clip));
    return path;
  }
  static std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  bool Stopped() { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }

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
  SampleLog samples_;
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

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }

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
  // The last frame presented stays available for drawing (the stop's rewind
  // may still be presenting the first frame again: wait for the log to agree).
  EXPECT_TRUE(PumpUntil([&] {
    const auto now = log_.Frames();
    return !now.empty() && media_->GetFrameTexture() == now.back().texture;
  }));
}

// A file cut short (its header gives the whole length, its pictures stop
// part way) ends where its pictures end, and says so once; a whole file
// says nothing.
TEST_F(WindowsMediaTest, AFileCutShortTellsWhereItEnded) {
  const std::string whole = Clip("whole.mkv", 20, 3.0);
  const std::string cut = folder_.File("cut.mkv");
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);
  }
  for (const auto& [path, early] : {std::pair{whole, false}, std::pair{cut, true}}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(media_->OpenFile(U16(path).c_str()));
    EXPECT_NEAR(media_->GetDuration(), 3000, 100);
    ASSERT_TRUE(media_->Play());
    ASSERT_TRUE(
        PumpUntil([&] { return media_->GetPlayState() == CIMediaElement::kPlayStateStopped; }));
    const int32_t at = media_->TakeEarlyEnd();
    if (early) {
      EXPECT_GT(at, 0);
      EXPECT_LT(at, 2000);
    } else {
      EXPECT_EQ(at, -1);
    }
    EXPECT_EQ(media_->TakeEarlyEnd(), -1) << "said once";
  }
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
  // The stopped view shows where play would start: the first frame.
  ASSERT_TRUE(WaitFor([&] { return log_.Frames().back().colourIndex == 0; }));

  ASSERT_TRUE(media_->Pause());
  const size_t before = log_.Count();
  ASSERT_TRUE(media_->SeekTo(1500));
  EXPECT_EQ(media_->GetPosition(), 1500);
  // The paused view follows the seek (a frame of the rewind may come first).
  ASSERT_TRUE(
      WaitFor([&] { return log_.Count() > before && log_.Frames().back().colourIndex == 30 % 8; }));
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

TEST_F(WindowsMediaTest, FramesADecoderCouldNotDeliverInTimeAreCounted) {
  EXPECT_EQ(media_->GetDroppedFrames(), 0);  // no graph
  TestClipOptions clip;
  clip.fps = 25;
  clip.seconds = 1.2;
  clip.bFrames = 1;
  clip.colourForFrame = FrameColour;
  const std::string path = folder_.File("slow.mp4");
  ASSERT_TRUE(WriteTestClip(path, clip));
  EngineConfig config;
  config.noAudio = true;
  config.decodeDelayMs = 60;  // about 17 frames a second for a 25 fps clip
  media_->SetEngineConfig(config);
  ASSERT_TRUE(media_->OpenFile(U16(path).c_str()));
  EXPECT_EQ(media_->GetDroppedFrames(), 0);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(PumpUntil([&] { return Stopped(); }));
  const PlaybackStats stats = media_->GetGraph()->GetStats();
  EXPECT_GT(media_->GetDroppedFrames(), 0);
  EXPECT_EQ(media_->GetDroppedFrames(), stats.framesDropped + stats.framesSkipped);
  EXPECT_LT(log_.Count(), 30u);
  EXPECT_GT(log_.Count(), 0u);
}

TEST_F(WindowsMediaTest, AudioOnlyFileIsMediaType6WithoutFrameSize) {
  TestClipOptions clip;
  clip.withVideo = false;
  clip.withAudio = true;
  clip.seconds = 0.5;
  const std::string path = folder_.File("tone.wav");
  ASSERT_TRUE(WriteTestClip(path, clip));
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

// An allocator that refuses the renderer's notify interface (the earliest
// failure of OpenFile after the allocator is made) and says when it goes.
class RefusingAllocator : public CAllocator {
 public:
  RefusingAllocator(GraphicsDevice* device, std::atomic<int>* alive)
      : CAllocator(nullptr, device), alive_(alive) {
    ++*alive_;
  }
  EngineResult AdviseNotify(SurfaceAllocatorNotify* notify) override {
    if (notify == nullptr) return CAllocator::AdviseNotify(nullptr);
    CAllocator::AdviseNotify(notify);  // holds the renderer, then fails
    return EngineResult::Failed;
  }

 protected:
  ~RefusingAllocator() override { --*alive_; }

 private:
  std::atomic<int>* alive_;
};

class RefusedAllocatorMedia : public CIWindowsMedia {
 public:
  std::atomic<int> alive{0};

 protected:
  EngineRef<CAllocator> CreateAllocator() override {
    return EngineRef<CAllocator>::Adopt(new RefusingAllocator(GetDevice(), &alive));
  }
};

TEST_F(WindowsMediaTest, EveryFailedOpenLetsItsAllocatorAndGraphGo) {
  const std::string good = Clip("clip.mp4", 20, 0.5);
  RefusedAllocatorMedia media;
  media.SetHostWindow(&host_);
  media.SetDevice(device_.get());
  EXPECT_FALSE(media.OpenFile(U16(good).c_str()));
  EXPECT_EQ(media.alive.load(), 0) << "the allocator and the renderer kept each other";
  EXPECT_FALSE(media.IsMediaOpen());
}

TEST_F(WindowsMediaTest, AGraphThatGoesTellsTheListenerItsFramesAreGone) {
  const std::string clip = Clip("clip.mp4", 20, 0.5);
  ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
  media_->ReleaseGraph();
  EXPECT_EQ(log_.gone.load(), 0) << "no frame was shown, nothing to let go of";

  ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 2; }));
  ASSERT_TRUE(media_->OpenFile(U16(clip).c_str())) << "a new graph replaces the playing one";
  EXPECT_EQ(log_.gone.load(), 1);
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return media_->GetFrameTexture() != nullptr; }));
  media_.reset();
  EXPECT_EQ(log_.gone.load(), 2) << "deleting the media";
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
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// The process's threads by id. The ids that appear while a graph runs and
// were not there before are that graph's threads (ids are not reused soon).
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

std::set<std::string> NewThreads(const std::set<std::string>& before) {
  std::set<std::string> added;
  for (const std::string& id : ThreadIds())
    if (before.count(id) == 0) added.insert(id);
  return added;
}

size_t StillRunning(const std::set<std::string>& ids) {
  const auto now = ThreadIds();
  size_t n = 0;
  for (const std::string& id : ids) n += now.count(id);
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
    media->SetFrameSink(&log_);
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
  // Every frame, however late: what is checked is the way each one takes,
  // not the pace (a loaded machine makes the clock drop late frames).
  config.unpaced = true;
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
    // One texture, the allocator's own, whatever surface the frame was in.
    EXPECT_EQ(frames[i].texture, frames[0].texture) << i;
  }
  EXPECT_EQ(media_->GetFrameTexture(), frames[0].texture);
}

TEST(SampleGrabberCallbackTest, AnswersItsOwnRolesCountsReferencesAndCallsItsTargets) {
  struct Calls {
    double sampleTime = -1, bufferTime = -1;
    const MediaSample* sample = nullptr;
    const uint8_t* buffer = nullptr;
    int32_t length = -1;
  } calls;
  auto* callback = new CISampleGrabberCallback(
      [](double time, const MediaSample* sample, void* data) {
        static_cast<Calls*>(data)->sampleTime = time;
        static_cast<Calls*>(data)->sample = sample;
      },
      &calls,
      [](double time, const uint8_t* buffer, int32_t length, void* data) {
        auto* c = static_cast<Calls*>(data);
        c->bufferTime = time;
        c->buffer = buffer;
        c->length = length;
      },
      &calls);
  void* out = nullptr;
  for (const InterfaceId id : {InterfaceId::Object, InterfaceId::SampleGrabberCallback}) {
    ASSERT_EQ(callback->QueryInterface(id, &out), EngineResult::Ok);
    EXPECT_EQ(out, static_cast<SampleGrabberCallback*>(callback));
  }
  // Each answer took a reference.
  EXPECT_EQ(callback->Release(), 2u);
  EXPECT_EQ(callback->Release(), 1u);
  for (const InterfaceId id :
       {InterfaceId::SurfaceAllocator, InterfaceId::ImagePresenter,
        InterfaceId::SurfaceAllocatorNotify, InterfaceId::MediaControl, InterfaceId::MediaSeeking,
        InterfaceId::MediaEvents, InterfaceId::AudioControl, InterfaceId::SampleGrabber}) {
    out = callback;
    EXPECT_EQ(callback->QueryInterface(id, &out), EngineResult::NoInterface);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(callback->AddRef(), 2u) << "a refusal takes no reference";
  EXPECT_EQ(callback->Release(), 1u);

  const MediaSample sample;
  const uint8_t bytes[4] = {};
  EXPECT_EQ(callback->SampleCB(1.25, &sample), EngineResult::Ok);
  EXPECT_EQ(callback->BufferCB(2.5, bytes, 4), EngineResult::Ok);
  EXPECT_EQ(calls.sampleTime, 1.25);
  EXPECT_EQ(calls.sample, &sample);
  EXPECT_EQ(calls.bufferTime, 2.5);
  EXPECT_EQ(calls.buffer, bytes);
  EXPECT_EQ(calls.length, 4);
  EXPECT_EQ(callback->Release(), 0u);  // gone (the sanitizer run sees a leak or a double free)

  auto* bare = new CISampleGrabberCallback();
  EXPECT_EQ(bare->SampleCB(0.5, &sample), EngineResult::Ok);
  EXPECT_EQ(bare->BufferCB(0.5, bytes, 4), EngineResult::Ok);
  EXPECT_EQ(bare->Release(), 0u);
}

TEST_F(WindowsMediaTest, EveryGrabbedSampleReachesTheSampleCallbackInSecondsUntilTheGraphGoes) {
  const struct {
    const char* name;
    std::string path;
    StreamKind kind;
  } cases[] = {{"pictures", Clip("clip.mp4", 20, 1.0), StreamKind::Video},
               {"sound only", Tone("tone.wav", 0.5), StreamKind::Audio}};
  media_->SetSampleCallback(&SampleLog::OnSample, &samples_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t from = samples_.Count();
    ASSERT_TRUE(media_->OpenFile(U16(c.path).c_str()));
    ASSERT_TRUE(media_->Play());
    ASSERT_TRUE(PumpUntil([&] { return Stopped(); }));
    auto all = samples_.Samples();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
    for (const Sample& s : all) {
      EXPECT_EQ(s.kind, c.kind);
      EXPECT_NEAR(s.time, static_cast<double>(s.start) / kMediaTimePerSecond, 1e-9);
    }
    const auto pass = FirstPass(all);
    ASSERT_FALSE(pass.empty());
    EXPECT_NEAR(pass.front().time, 0.0, 1e-3);
    if (c.kind == StreamKind::Video) {
      ASSERT_EQ(pass.size(), 20u);  // one per frame
      for (size_t i = 0; i < pass.size(); ++i)
        EXPECT_NEAR(pass[i].time, 0.05 * static_cast<double>(i), 1e-3) << i;
    } else {
      // The sound arrives whole: each sample starts where the one before ended.
      for (size_t i = 1; i < pass.size(); ++i)
        EXPECT_NEAR(pass[i].time, static_cast<double>(pass[i - 1].end) / kMediaTimePerSecond, 1e-4)
            << i;
      EXPECT_NEAR(static_cast<double>(pass.back().end) / kMediaTimePerSecond, 0.5, 0.03);
    }
    media_->ReleaseGraph();  // the rewind at the end may still be decoding
  }
  // Released while it decodes: nothing arrives afterwards.
  ASSERT_TRUE(media_->OpenFile(U16(Clip("long.mp4", 20, 3.0)).c_str()));
  ASSERT_TRUE(media_->Play());
  const size_t playing = samples_.Count();
  ASSERT_TRUE(WaitFor([&] { return samples_.Count() >= playing + 3; }));
  media_->ReleaseGraph();
  const size_t released = samples_.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(samples_.Count(), released);
}

TEST_F(WindowsMediaTest, PauseHoldsThePositionAndPlayGoesOnFromThere) {
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound (audio clock)" : "pictures only (system clock)");
    log_.Clear();
    ASSERT_TRUE(media_->OpenFile(U16(Clip(sound ? "av.mp4" : "clip.mp4", 20, 2.0, sound)).c_str()));
    ASSERT_TRUE(media_->Play());
    ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 6; }));
    ASSERT_TRUE(media_->Pause());
    EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStatePaused);
    const int32_t held = media_->GetPosition();
    EXPECT_GT(held, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(media_->GetPosition(), held) << "a paused clock does not move";
    ASSERT_TRUE(media_->Play());
    EXPECT_EQ(media_->GetPlayState(), CIMediaElement::kPlayStatePlaying);
    // To the end, which is left queued: no rewind adds a frame.
    ASSERT_TRUE(WaitFor([&] { return host_.Size() > 0; }));
    // Every frame once: none shown again from the start, none skipped for
    // the time spent paused (that would be 8 frames; a busy machine may make
    // a few late).
    const auto frames = log_.Frames();
    const int64_t dropped = media_->GetGraph()->GetStats().framesDropped;
    EXPECT_EQ(static_cast<int64_t>(frames.size()) + dropped, 40);
    EXPECT_LE(dropped, 3);
    if (dropped == 0) {
      for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].colourIndex, static_cast<int32_t>(i % 8)) << i;
    }
  }
}

TEST_F(WindowsMediaTest, OpeningOverAPlayingGraphReplacesItWhole) {
  const std::string first = Clip("first.mp4", 20, 2.0, true);  // 64 x 32 with sound
  const std::string small = folder_.File("small.mp4");
  ASSERT_TRUE(test::MakeTestClip(small, 32, 16, 20, 2.0, false));
  const std::string tone = Tone("tone.wav", 0.5);

  auto idle = ThreadIds();
  ASSERT_TRUE(media_->OpenFile(U16(first).c_str()));
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= 3; }));
  auto playing = NewThreads(idle);
  ASSERT_FALSE(playing.empty());

  // Pictures over pictures: the new file's size, nothing shown until it plays.
  idle = ThreadIds();
  ASSERT_TRUE(media_->OpenFile(U16(small).c_str()));
  size_t seen = log_.Count();
  EXPECT_EQ(StillRunning(playing), 0u) << "the old graph's threads are gone";
  EXPECT_EQ(media_->GetMediaType(), CIWindowsMedia::kMediaTypeVideo);
  EXPECT_EQ(media_->GetFrameWidth(), 32);
  EXPECT_EQ(media_->GetFrameHeight(), 16);
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(log_.Count(), seen) << "a frame of the old file came after the new one was opened";
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(WaitFor([&] { return log_.Count() >= seen + 3; }));
  EXPECT_NE(media_->GetFrameTexture(), nullptr);
  playing = NewThreads(idle);
  ASSERT_FALSE(playing.empty());
  const auto frames = log_.Frames();
  for (size_t i = seen; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].width, 32) << i;
    EXPECT_EQ(frames[i].height, 16) << i;
  }

  // Sound only over pictures: type 6, no frame size, no frame, ever.
  ASSERT_TRUE(media_->OpenFile(U16(tone).c_str()));
  seen = log_.Count();
  EXPECT_EQ(StillRunning(playing), 0u) << "the old graph's threads are gone";
  EXPECT_EQ(media_->GetMediaType(), CIWindowsMedia::kMediaTypeAudio);
  EXPECT_EQ(media_->GetFrameWidth(), 0);
  EXPECT_EQ(media_->GetFrameHeight(), 0);
  EXPECT_EQ(media_->GetFrameFormat(), 0);
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
  ASSERT_TRUE(media_->Play());
  ASSERT_TRUE(PumpUntil([&] { return Stopped(); }));
  EXPECT_EQ(log_.Count(), seen);
  EXPECT_EQ(media_->GetFrameTexture(), nullptr);
}

TEST_F(WindowsMediaTest, ResetOrReleaseAllWhilePlayingTakesTheGraphAndItsQueuedEndAlong) {
  const std::string clip = Clip("short.mp4", 20, 0.3, true);
  const struct {
    const char* name;
    void (*release)(CIWindowsMedia&);
    bool resets;  // also forgets loop, callbacks, type and the host's resources
  } cases[] = {{"ResetToDefaults", [](CIWindowsMedia& m) { m.ResetToDefaults(); }, true},
               {"ReleaseAll", [](CIWindowsMedia& m) { m.ReleaseAll(); }, false}};
  const size_t before = ThreadCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    media_->SetHostWindow(&host_);
    media_->SetDevice(device_.get());
    media_->SetFrameSink(&log_);
    media_->SetSampleCallback(&SampleLog::OnSample, &samples_);
    media_->SetLoop(true);
    ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
    ASSERT_TRUE(media_->Play());
    // The end is posted and stays queued (nothing drains the queue here).
    ASSERT_TRUE(WaitFor([&] { return host_.Size() > 0; }));
    EXPECT_GT(log_.Count(), 0u);
    EXPECT_GT(samples_.Count(), 0u);
    c.release(*media_);
    EXPECT_EQ(host_.Size(), 0u) << "a queued end would reach the media without its graph";
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_FALSE(media_->IsMediaOpen());
    EXPECT_EQ(media_->GetFrameTexture(), nullptr);
    if (!c.resets) continue;
    EXPECT_EQ(media_->GetMediaType(), 0);
    EXPECT_EQ(media_->GetFrameWidth(), 0);
    EXPECT_EQ(media_->GetHostWindow(), nullptr);
    // Given the host's resources again, the file plays once and stops, and
    // the callbacks installed before the reset hear nothing.
    media_->SetHostWindow(&host_);
    media_->SetDevice(device_.get());
    const size_t frames = log_.Count(), samples = samples_.Count();
    ASSERT_TRUE(media_->OpenFile(U16(clip).c_str()));
    ASSERT_TRUE(media_->Play());
    ASSERT_TRUE(PumpUntil([&] { return Stopped(); })) << "still looping";
    EXPECT_EQ(log_.Count(), frames);
    EXPECT_EQ(samples_.Count(), samples);
    media_->ReleaseGraph();
  }
}

}  // namespace
}  // namespace kv
