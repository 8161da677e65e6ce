// CIViewer: the camera and the sphere renderer of a tour.
//
// It owns the camera (pan, tilt, field of view with limits, degrees), turns
// commands and mouse drags into smooth motion, and draws the current video
// frame as a texture on the inside of a sphere whose texture coordinates
// encode the scene's picture layout (see SphereMesh.h).
//
// Motion. Commands set target velocities; UpdateView moves the camera:
//   velocity += h (target - Damping x velocity)   in sub-steps h <= 0.05 s,
// so a velocity approaches target / Damping and decays once the target is 0.
// The step length is 1 / FrameRate, where FrameRate is measured from the
// tick counter given at construction (tests pass a ManualClock). With the
// defaults a pan button turns the view at 100 / 4 x 1.5 = 37.5 degrees per
// second and a tilt button at 18.75, whatever the update rate.
// Increasing Pan turns the view to the left; increasing Tilt looks up.
//
// View modes (ViewMode.h). The normal mode draws a perspective through the
// matrices; the little planet and the fisheye have the vertex stage project
// each vertex's direction itself (GraphicsDevice::SetVertexProjection), in
// the same single draw. The little planet looks straight down whatever the
// tilt (the tilt is kept for the other modes); the pan spins it. Each mode
// keeps its own field of view: Fov is the current mode's, held in that
// mode's range.
//
// Threads. Everything runs on the drawing thread except SetFrameTexture,
// which the video delivery thread calls (see there).
//
//   CIViewer viewer;
//   SphereMeshLayout layout;  // kind 2, az -pi..pi, el0..el1, radius 32, N 128, codes 10/13, flipV
//   layout.az0 = -pi; layout.az1 = pi; layout.el0 = el0; layout.el1 = el1;
//   layout.width = w; layout.height = h;
//   viewer.SetupScene(device, &lens, layout);
//   each frame:  viewer.UpdateView();  ...  viewer.RenderView(viewRect);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/SphereMesh.h"
#include "media/ViewMode.h"
#include "media/ViewSettings.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Matrix.h"
#include "platform/sys/TickCounter.h"
#include "video/VideoFrame.h"

namespace kv {

class CLens;
struct PictureMapping;
class GraphicsDevice;
class Texture;
class VertexBuffer;

class CIViewer {
 public:
  // `clock` (borrowed, must outlive the viewer) gives the milliseconds that
  // the frame-rate measurement reads.
  explicit CIViewer(TickCounter& clock = SystemTicks());
  virtual ~CIViewer();
  CIViewer(const CIViewer&) = delete;
  CIViewer& operator=(const CIViewer&) = delete;

  // One camera step: settle the velocities, clamp, then move by one update.
  virtual void UpdateView();
  // Whether the camera still moves (a command, a drag, a zoom, or motion
  // that has not died away yet): a view that does not move need not be drawn
  // again.
  bool IsMoving() const;
  virtual void EndZoom();
  virtual void ZoomOutStart();  // Fov grows by ZoomStep on every UpdateView until EndZoom
  virtual void ZoomInStart();
  virtual void ZoomOutSteps(int32_t count);
  virtual void ZoomInSteps(int32_t count);
  virtual void PanLeft();
  virtual void PanRight();
  virtual void TiltUp();
  virtual void TiltDown();
  // Targets: pan 30 p, tilt -30 t, zoom 50 (1 - z).
  virtual void SetMotion(double pan, double tilt, double zoom);
  virtual void StopMotion();
  // The speeds are stored divided by 500 and returned multiplied by 500.
  virtual void SetDragSpeed(double speed) { Motion.dragSpeed = speed / 500.0; }
  virtual double GetDragSpeed() const { return Motion.dragSpeed * 500.0; }
  virtual void SetButtonSpeed(double speed) { Motion.buttonSpeed = speed / 500.0; }
  virtual double GetButtonSpeed() const { return Motion.buttonSpeed * 500.0; }
  virtual void SetDamping(double damping) { Motion.damping = damping; }
  virtual double GetDamping() const { return Motion.damping; }
  // Window pixels. A drag sets velocities, not positions: holding the mouse
  // still away from the anchor keeps turning. In grab mode (SetGrabDrag)
  // the point of the picture under the pointer stays under it instead, and
  // the view glides on after the release at the speed the drag had then,
  // slowing by the damping.
  virtual void MouseMove(int32_t x, int32_t y);
  virtual void MouseDown(int32_t x, int32_t y);
  virtual void MouseUp(int32_t x, int32_t y);

  void SetGrabDrag(bool on) { GrabDrag = on; }
  bool IsGrabDrag() const { return GrabDrag; }

  // Plain accessors: the setters store without clamping (ClampView and the
  // drawing clamp later).
  virtual double GetPan() const { return Pan; }
  virtual void SetPan(double v) { Pan = v; }
  virtual double GetTilt() const { return Tilt; }
  virtual void SetTilt(double v) { Tilt = v; }
  virtual double GetFov() const { return Fov; }
  virtual void SetFov(double v) { Fov = v; }
  virtual double GetPanMin() const { return Limits.panMin; }
  virtual void SetPanMin(double v) { Limits.panMin = v; }
  virtual double GetPanMax() const { return Limits.panMax; }
  virtual void SetPanMax(double v) { Limits.panMax = v; }
  virtual double GetTiltMin() const { return Limits.tiltMin; }
  virtual void SetTiltMin(double v) { Limits.tiltMin = v; }
  virtual double GetTiltMax() const { return Limits.tiltMax; }
  virtual void SetTiltMax(double v) { Limits.tiltMax = v; }
  virtual double GetFovMin() const { return Limits.fovMin; }
  virtual void SetFovMin(double v) { Limits.fovMin = v; }
  virtual double GetFovMax() const { return Limits.fovMax; }
  virtual void SetFovMax(double v) { Limits.fovMax = v; }
  // The mode the sphere is drawn in [Normal]. Switching keeps the pan and
  // tilt, puts the field of view of the mode left aside and takes up the
  // one the new mode had (at first its initial one).
  void SetViewMode(ViewMode mode);
  ViewMode GetViewMode() const { return Mode; }
  // A scene's first view (or its return to it): pan and tilt as given;
  // `fov` is the normal mode's field of view, the other modes start at
  // their own initial one.
  void SetInitialView(double pan, double tilt, double fov);
  virtual void SetViewFlag(uint8_t flag) { ViewFlag = flag; }
  virtual uint8_t GetViewFlag() const { return ViewFlag; }

  // Pan wrapped by 360 once each way, then held in [PanMin, PanMax] when
  // those limits are active (PanMin > 0, PanMax < 360); Tilt and Fov held in
  // their limits (when the limits cross, the minimum wins; outside the
  // normal mode Fov keeps to the mode's range). A value that is not a
  // number (or infinite) returns to its default first.
  virtual void ClampView();
  // Draws the sphere into `rect` (window pixels) with the current frame
  // texture; the caller has begun the scene. Restores the viewport, then
  // runs UpdateView. Always false (nothing to report); without a device, a
  // mesh or Ready nothing happens at all.
  virtual bool RenderView(const Rect& rect);
  virtual bool IsViewReady() const { return Ready; }

  // The frame texture hand-off. The video delivery thread stores the
  // texture of each new frame (one atomic word); RenderView on the drawing
  // thread reads it without a lock and draws it. The texture is borrowed:
  // whoever hands it over must keep it alive until it has been replaced or
  // cleared here AND any RenderView running at that moment has returned.
  // The tour meets this by calling SetFrameTexture(nullptr) on the drawing
  // thread before the old scene's video (which owns the texture) is
  // deleted; the sphere is then drawn untextured until the next frame.
  virtual void SetFrameTexture(Texture* texture) {
    FrameTexture.store(texture, std::memory_order_release);
  }
  virtual Texture* GetFrameTexture() const { return FrameTexture.load(std::memory_order_acquire); }
  // A frame of the current scene: its texture is drawn; an empty frame
  // clears the texture (the sphere is drawn untextured). Each frame with a
  // texture is counted, with the time it arrived.
  void SetFrame(const VideoFrame& frame) {
    if (!frame.IsEmpty()) {
      LastArrivalNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count(),
                          std::memory_order_relaxed);
      DeliveredFrames.fetch_add(1, std::memory_order_release);
    }
    SetFrameTexture(frame.texture);
  }
  // Frames handed over by SetFrame so far, and the steady clock's time in
  // nanoseconds when the last of them arrived (any thread).
  uint64_t GetDeliveredFrames() const { return DeliveredFrames.load(std::memory_order_acquire); }
  int64_t GetLastArrivalNs() const { return LastArrivalNs.load(std::memory_order_relaxed); }
  virtual GraphicsDevice* GetDevice() const { return Device; }

  // Builds the sphere mesh for a scene (see SphereMesh.h for the layout).
  // kind 2: rectangular picture, 3: circular; anything else fails. On
  // success the new mesh replaces the old one and the device, picture size
  // and orientation codes are kept; on failure the old mesh stays. Ready
  // becomes the result. The vertex buffer lives in system memory and
  // survives a device reset.
  // Fails without a device or a lens. The layout carries, in the order of
  // the operation's classic argument list, the kind, the azimuth and
  // elevation ranges, radius, resolution, both orientation codes, flipV and
  // the picture geometry.
  virtual bool SetupScene(GraphicsDevice* device, const CLens* lens,
                          const SphereMeshLayout& layout);
  // The same for a picture that carries its own projection (see
  // PictureMapping.h): its texture coordinates are final, nothing mirrors.
  bool SetupMappedScene(GraphicsDevice* device, const PictureMapping& mapping);
  virtual void ClearReady() { Ready = false; }

  virtual void ResetToDefaults();
  virtual void ReleaseMesh();
  // Measures the update rate, integrates the velocities and detects rest.
  virtual void SettleMotion();
  bool AtRest() const;  // no command pending and the velocities all but gone
  virtual void MeasureFrameRate();
  virtual void IntegrateMotion();

  // State the tests and the tour read.
  int32_t GetVertexCount() const { return VertexCount; }
  const VertexBuffer* GetVertexBuffer() const;
  double GetPanVelocity() const { return PanVelocity; }
  double GetTiltVelocity() const { return TiltVelocity; }
  double GetZoomVelocity() const { return ZoomVelocity; }
  double GetPanTarget() const { return PanTarget; }
  double GetTiltTarget() const { return TiltTarget; }
  double GetZoomTarget() const { return ZoomTarget; }
  double GetFrameRate() const { return FrameRate; }
  int32_t GetHorizontalOrientation() const { return HorizontalOrientation; }
  int32_t GetVerticalOrientation() const { return VerticalOrientation; }

  // The matrices RenderView sets for a viewport of width x height, and the
  // vertex stage's projection (outside the normal mode the eye sits at the
  // sphere's centre, the projection matrix is the identity and the vertex
  // stage projects with `scale` and `aspect`).
  struct ViewMatrices {
    Matrix world, view, projection;
    VertexProjection vertexProjection = VertexProjection::Matrices;
    float scale = 1.0f, aspect = 1.0f;
  };
  ViewMatrices ComputeMatrices(int32_t width, int32_t height) const;
  // The stage-0 texture transform used for horizontal code 10: u -> -u,
  // which with wrapping texture addressing mirrors the picture.
  Matrix MirrorTextureTransform() const;

 private:
  // Uploads a built mesh in place of the old one; false leaves the old one.
  bool AdoptMesh(GraphicsDevice* device, const std::vector<Vertex>& vertices);
  TickCounter* Clock;

  // --- scene and mesh (drawing thread) ---
  bool Ready = false;
  GraphicsDevice* Device = nullptr;                          // borrowed
  std::vector<std::unique_ptr<VertexBuffer>> VertexBuffers;  // owned; one buffer
  int32_t VertexCount = 0;
  int32_t ImageWidth = 0, ImageHeight = 0;
  int32_t HorizontalOrientation = 10, VerticalOrientation = 13;

  // --- written by the video delivery thread, read by RenderView ---
  std::atomic<Texture*> FrameTexture{nullptr};  // borrowed
  std::atomic<uint64_t> DeliveredFrames{0};
  std::atomic<int64_t> LastArrivalNs{0};

  // --- camera (drawing thread) ---
  double Pan = 0.0, Tilt = 0.0, Fov = 70.0;
  ViewMode Mode = ViewMode::Normal;
  double ModeFovs[kViewModeCount] = {};  // of the modes not shown (see SetViewMode)
  ViewModeFov FovRange() const;          // the current mode's, with the scene's limits
  ViewLimits Limits;
  uint8_t ViewFlag = 0;
  int32_t ButtonMotion = 0;
  CameraMotion Motion;  // speeds stored divided by 500 (see the accessors)
  int32_t PanStep = 10;
  int32_t TiltStep = 5;
  double ZoomTarget = 0.0;
  double ZoomStep = 0.3125;
  int32_t ZoomingOut = 0, ZoomingIn = 0;
  uint32_t TimingStart = 0;
  int32_t FrameCounter = 0;
  double FrameRate = 20.0;
  uint32_t LastTick = 0;
  int32_t TimingWindow = 10;
  double DragFactor = 10.0;
  double PanVelocity = 0.0, TiltVelocity = 0.0, ZoomVelocity = 0.0;
  int32_t DragAnchorX = 0, DragAnchorY = 0;
  double PanTarget = 0.0, TiltTarget = 0.0;
  int32_t CommandPending = 1;
  int32_t Dragging = 0;

  // --- grab mode (drawing thread) ---
  // The angle of window pixel `x` (or `y`) from the view's centre, in
  // degrees, for the view RenderView drew last.
  double AngleFromCentre(double pixel, double centre) const;
  void GrabMove(int32_t x, int32_t y);
  void GrabRelease();
  bool GrabDrag = false;
  Rect LastView{};                       // the view RenderView drew last
  double GrabPan = 0.0, GrabTilt = 0.0;  // the view at the press
  struct GrabSample {
    uint32_t tick = 0;
    double pan = 0.0, tilt = 0.0;
  };
  static constexpr int kGrabSamples = 8;
  GrabSample GrabTrail[kGrabSamples];  // the latest moves, a ring
  int GrabSampleCount = 0;
};

}  // namespace kv
