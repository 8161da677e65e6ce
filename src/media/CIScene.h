// CIScene: one panorama of a tour. A panoramic video (played by its own
// CIWindowsMedia) and what the viewer needs to map that picture onto the
// sphere: the picture's size and depth, rectangular (kind 2) or circular
// (kind 3) layout, the ring's centre and radii, the lens, two orientation
// codes, the initial view and stored view settings.
//
// The scene is its video media's frame sink and hands each frame on to its
// own sink (the tour). Threads: everything runs on the window thread except
// OnFrame (the video's presentation thread, inside the scene's lock, which
// the video media shares) and OnVideoSample (the video's decode thread, no
// lock). The sink and the sample listener are installed and removed under
// those same guards, so a frame never runs into a sink that is being
// replaced. The video's grabber reports samples only while a sample listener
// is set.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/PictureMapping.h"
#include "media/ViewSettings.h"
#include "mediaelement/CIMediaElement.h"
#include "video/VideoFrame.h"

namespace kv {

class CIWindowsMedia;
class CLens;
class Texture;
struct MediaSample;

class CIScene : public CIMediaElement, public VideoFrameSink {
 public:
  static constexpr int32_t kClassCode = 14;
  static constexpr int32_t kHeaderSize = 188;
  static constexpr int32_t kKindRectangular = 2;
  static constexpr int32_t kKindCircular = 3;
  // Record fields after the common header.
  enum Field : int32_t {
    kUserFlagAt = 60,
    kGeometryAt = 64,  // nine int32: width, height, depth, two orientation codes,
                       // circle centre x, y, inner and outer radius
    kAnglesAt = 100,   // nine int32, whole degrees: initial pan, tilt, fov, then the limits
    kViewFlagAt = 136,
    kDragSpeedAt = 140,
    kButtonSpeedAt = 144,
    kViewModeAt = 148,
    kDampingAt = 152,
    kDescriptionAt = 156,  // size, then offset
    kDataSourceAt = 164,   // offset, then size
    kLensAt = 172,         // offset, then size
    kFrameImageAt = 180,   // offset, then size
  };

  // (scene, sample time in seconds, sample, data)
  using SampleListener = void (*)(CIScene* scene, double time, const MediaSample* sample,
                                  void* data);

  CIScene();
  ~CIScene() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;
  int32_t GetSavedSize() const override;
  // Writes the 188-byte record; its directory entry is (14, MediaKind).
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Refused (false, unchanged) only for a bad header or a type other than 0;
  // broken children leave a default lens, an empty data source, the old image.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;

  // --- CIMediaElement ---
  void ResetToDefaults() override;
  void ReleaseAll() override;
  // Opens the video, takes its size and depth, and records the file: source
  // path, a file data source naming the file (the text after the last '/' or
  // '\'), and the base name (without its last extension) as name and
  // description. On failure nothing of the scene changes.
  bool OpenFile(const char16_t* path) override;
  // Why the last OpenFile or Activate failed (empty after a success).
  std::string GetOpenError() const;
  bool IsMediaOpen() override;  // open video of 8, 24 or 32 bits with a size
  bool Play() override;
  bool Pause() override;
  bool Stop() override;
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  bool SeekTo(int32_t milliseconds) override;
  CISImage* GetFrameImage() override;  // the video media's frame image
  void SetHostWindow(HostEventQueue* window) override;
  void SetDevice(GraphicsDevice* device) override;

  // --- own operations ---
  bool CopySceneFrom(const CIScene* other);  // false for null, self or another MediaType
  bool Activate();             // OpenFile of the file data source (kind 1); false without one
  void Deactivate();           // ReleaseVideoMedia
  int32_t ResetImageCircle();  // centre = size / 2, outer = min / 2, inner = min / 8
  bool CaptureFrame(int32_t width, int32_t height, int32_t format, int32_t filter);
  CLens* GetLens() const { return Lens.get(); }
  bool SetLens(const CLens* lens);  // copies the settings into the scene's own lens
  Texture* GetVideoTexture();       // the video's current frame texture, or null
  int32_t GetImageWidth() const { return ImageWidth; }
  int32_t GetImageHeight() const { return ImageHeight; }
  int32_t GetImageBitDepth() const { return ImageBitDepth; }
  // Where the scene's frames go (borrowed; null: nowhere). An empty frame:
  // the scene's frames so far are gone (its video closed, replaced or
  // reset); the sink lets go of their texture.
  void SetFrameSink(VideoFrameSink* sink);
  // The video media's frame, handed on to the scene's sink.
  void OnFrame(const VideoFrame& frame) override;
  void SetSampleListener(SampleListener callback, void* data);
  void OnVideoSample(double time, const MediaSample* sample);
  CIWindowsMedia* GetVideoMedia();  // creates one when there is none
  bool CreateVideoMedia();
  void ReleaseVideoMedia();  // stops and deletes the video media

  // A picture that carries its own projection (a video opened on its own):
  // how it lies on the sphere, in place of the lens and the codes. Never
  // stored; scenes read from a package have none.
  const std::optional<PictureMapping>& GetPictureMapping() const { return Mapping; }
  void SetPictureMapping(const PictureMapping& mapping) { Mapping = mapping; }

  int32_t GetHorizontalOrientation() const { return HorizontalOrientation; }
  void SetHorizontalOrientation(int32_t v) { HorizontalOrientation = v; }
  int32_t GetVerticalOrientation() const { return VerticalOrientation; }
  void SetVerticalOrientation(int32_t v) { VerticalOrientation = v; }
  int32_t GetCircleCenterX() const { return CircleCenterX; }
  void SetCircleCenterX(int32_t v) { CircleCenterX = v; }
  int32_t GetCircleCenterY() const { return CircleCenterY; }
  void SetCircleCenterY(int32_t v) { CircleCenterY = v; }
  int32_t GetInnerRadius() const { return InnerRadius; }
  void SetInnerRadius(int32_t v) { InnerRadius = v; }
  int32_t GetOuterRadius() const { return OuterRadius; }
  void SetOuterRadius(int32_t v) { OuterRadius = v; }
  double GetInitialPan() const { return InitialPan; }
  void SetInitialPan(double v) { InitialPan = v; }
  double GetInitialTilt() const { return InitialTilt; }
  void SetInitialTilt(double v) { InitialTilt = v; }
  double GetInitialFov() const { return InitialFov; }
  void SetInitialFov(double v) { InitialFov = v; }
  double GetPanMin() const { return Limits.panMin; }
  void SetPanMin(double v) { Limits.panMin = v; }
  double GetPanMax() const { return Limits.panMax; }
  void SetPanMax(double v) { Limits.panMax = v; }
  double GetTiltMin() const { return Limits.tiltMin; }
  void SetTiltMin(double v) { Limits.tiltMin = v; }
  double GetTiltMax() const { return Limits.tiltMax; }
  void SetTiltMax(double v) { Limits.tiltMax = v; }
  double GetFovMin() const { return Limits.fovMin; }
  void SetFovMin(double v) { Limits.fovMin = v; }
  double GetFovMax() const { return Limits.fovMax; }
  void SetFovMax(double v) { Limits.fovMax = v; }
  void SetViewFlag(uint8_t v) { ViewFlag = v; }
  uint8_t GetViewFlag() const { return ViewFlag; }
  void SetDragSpeed(double v) { Motion.dragSpeed = v / 500.0; }  // stored divided by 500
  double GetDragSpeed() const { return Motion.dragSpeed * 500.0; }
  void SetButtonSpeed(double v) { Motion.buttonSpeed = v / 500.0; }
  double GetButtonSpeed() const { return Motion.buttonSpeed * 500.0; }
  void SetViewMode(int32_t v) { ViewMode = v; }
  int32_t GetViewMode() const { return ViewMode; }
  void SetDamping(double v) { Motion.damping = v; }
  double GetDamping() const { return Motion.damping; }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

 private:
  static void SampleRelay(double time, const MediaSample* sample, void* data);
  void SetImageDefaults();
  // The frame image that saving and copying keep: the video's, or while the
  // video has none the one the scene was loaded or copied with (so that a
  // scene saved again still carries it).
  CISImage* KeptFrameImage() const;

  std::unique_ptr<CIWindowsMedia> VideoMedia;
  bool NoVideoNamed = false;  // the last Activate found no video file named
  std::unique_ptr<CLens> Lens;
  std::optional<PictureMapping> Mapping;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t ImageBitDepth = 0;
  int32_t HorizontalOrientation = 10;
  int32_t VerticalOrientation = 13;
  int32_t CircleCenterX = 0;
  int32_t CircleCenterY = 0;
  int32_t InnerRadius = 0;
  int32_t OuterRadius = 0;
  double InitialPan = 0.0;
  double InitialTilt = 0.0;
  double InitialFov = 70.0;
  ViewLimits Limits;  // stored view limits (the viewer keeps its own)
  uint8_t ViewFlag = 0;
  CameraMotion Motion;  // stored speeds (accessors scale by 500) and damping
  int32_t ViewMode = 0;
  // guarded by GetLock() (read on the presentation thread)
  VideoFrameSink* Sink = nullptr;
  // guarded by SampleMutex (read on the decode thread)
  std::mutex SampleMutex;
  SampleListener SampleFunction = nullptr;
  void* SampleData = nullptr;
};

// Whole degrees as records store them: truncated toward zero, NaN as 0,
// values beyond the 32-bit range held at its ends.
int32_t TruncateToInt32(double value);

}  // namespace kv
