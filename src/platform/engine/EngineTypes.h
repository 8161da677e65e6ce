// Value types of the playback engine: result codes, role identifiers, the
// surface negotiation and presentation records, stream formats and samples.
// Times inside the engine are in 100-nanosecond units (MediaTime); the media
// objects above convert to milliseconds.
#pragma once

#include <cstdint>

namespace kv {

using MediaTime = int64_t;  // 100-nanosecond units
constexpr MediaTime kMediaTimePerSecond = 10000000;
constexpr MediaTime kMediaTimePerMs = 10000;

// Results of engine calls. Ok is the only success.
enum class EngineResult : int32_t {
  Ok = 0,
  Failed,       // generic failure
  NullPointer,  // a required out or in pointer was null
  NoInterface,  // QueryInterface: the object does not play that role
  DeviceLost,   // the graphics device cannot take frames now
  OutOfMemory,
  NotReady,      // the call needs a state the object is not in
  NoMoreEvents,  // MediaEvents::GetEvent: the queue is empty
};

inline bool Succeeded(EngineResult r) { return r == EngineResult::Ok; }

// Roles an engine object can be asked for with QueryInterface.
enum class InterfaceId : uint32_t {
  Object,  // the object itself (every object answers it)
  SurfaceAllocator,
  ImagePresenter,
  SurfaceAllocatorNotify,
  SampleGrabberCallback,
  MediaControl,
  MediaSeeking,
  MediaEvents,
  AudioControl,
  SampleGrabber,
};

// Builds a four-character code the way pixel-format tags are written.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Surface pixel formats. The four 32-bit texel layouts carry the graphics
// layer's TextureFormat values; 20 is packed 24-bit RGB (never a texture);
// values above kFourCCThreshold are four-character codes.
namespace surface_format {
constexpr uint32_t R8G8B8 = 20;
constexpr uint32_t A8R8G8B8 = 21;
constexpr uint32_t X8R8G8B8 = 22;
constexpr uint32_t A8B8G8R8 = 32;
constexpr uint32_t X8B8G8R8 = 33;
constexpr uint32_t YUY2 = MakeFourCC('Y', 'U', 'Y', '2');  // packed 4:2:2, off-screen only
// Planar 8-bit 4:2:0 (Y, then U, then V); texture surfaces only (the
// graphics layer's TextureFormat::I420, drawn as RGB by the device).
constexpr uint32_t I420 = MakeFourCC('I', '4', '2', '0');
constexpr uint32_t kFourCCThreshold = MakeFourCC('0', '0', '0', '0');
}  // namespace surface_format

// Flags of AllocationInfo.
enum AllocationFlags : uint32_t {
  kAllocRenderTarget = 1,      // the renderer wants 3D render targets
  kAllocTextureSurface = 4,    // surfaces that are levels of textures
  kAllocOffscreenSurface = 8,  // plain memory surfaces, not drawable
};

// What the renderer asks the allocator for (SurfaceAllocator::InitializeDevice).
struct AllocationInfo {
  uint32_t flags = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t format = surface_format::A8R8G8B8;
  int32_t minBuffers = 0;
};

class VideoSurface;

// One frame to show (ImagePresenter::PresentImage).
struct PresentationInfo {
  VideoSurface* surface = nullptr;  // borrowed for the call
  MediaTime startTime = 0;
  MediaTime endTime = 0;
};

enum class StreamKind : int32_t { None = 0, Video = 1, Audio = 2 };

// The format of the stream the sample grabber is connected to.
struct MediaFormat {
  StreamKind kind = StreamKind::None;
  int32_t width = 0;  // video: frames as delivered
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // video: 32 for the texel formats and planar 4:2:0 (drawn as RGB)
  int32_t sampleRate = 0;    // audio
  int32_t channels = 0;      // audio
};

// One grabbed sample. Read-only and valid only during the callback.
struct MediaSample {
  StreamKind kind = StreamKind::None;
  MediaTime startTime = 0;
  MediaTime endTime = 0;
  int32_t width = 0;  // video
  int32_t height = 0;
  int32_t sampleCount = 0;  // audio: samples per channel
};

// Playback states of the engine (MediaControl::GetState).
enum class EngineState : int32_t { Stopped = 0, Paused = 1, Running = 2 };

// Event codes of MediaEvents::GetEvent.
enum class EngineEvent : int32_t {
  Complete = 1,    // every stream reached its end
  ErrorAbort = 3,  // playback cannot continue
};

}  // namespace kv
