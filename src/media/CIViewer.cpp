#include "media/CIViewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/CLens.h"
#include "media/PictureMapping.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/imagefile/Texture.h"

namespace kv {

namespace {
constexpr double kMaxSubStep = 0.05;  // seconds per integration sub-step
// Longer steps than this only repeat the settled state (0.8^200 of the old
// velocity is left after 10 s); the cap keeps a stalled clock from costing
// millions of sub-steps.
constexpr double kMaxIntegrationTime = 10.0;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kMirroredHorizontal = 10;
constexpr double kButtonStepWhenZero = 5.0;

double ButtonStrength(int32_t step) {
  return step == 0 ? kButtonStepWhenZero : std::abs(static_cast<double>(step));
}
}  // namespace

CIViewer::CIViewer(TickCounter& clock) : Clock(&clock) { ResetToDefaults(); }

CIViewer::~CIViewer() = default;

void CIViewer::ResetToDefaults() {
  ReleaseMesh();
  Ready = false;
  Device = nullptr;
  FrameTexture.store(nullptr, std::memory_order_release);
  ImageWidth = ImageHeight = 0;
  HorizontalOrientation = 10;
  VerticalOrientation = 13;
  Pan = 0.0;
  Tilt = 0.0;
  Fov = 70.0;
  Mode = ViewMode::Normal;
  for (int i = 0; i < kViewModeCount; ++i)
    ModeFovs[i] = ViewModeFovOf(static_cast<ViewMode>(i)).initial;
  Limits = {};
  ViewFlag = 0;
  ButtonMotion = 0;
  Motion = {};
  PanStep = 10;
  TiltStep = 5;
  ZoomTarget = 0.0;
  ZoomStep = 0.3125;
  ZoomingOut = ZoomingIn = 0;
  TimingStart = 0;
  FrameCounter = 0;
  FrameRate = 20.0;
  LastTick = 0;
  TimingWindow = 10;
  DragFactor = 10.0;
  PanVelocity = TiltVelocity = ZoomVelocity = 0.0;
  DragAnchorX = DragAnchorY = 0;
  PanTarget = TiltTarget = 0.0;
  CommandPending = 1;
  Dragging = 0;
}

void CIViewer::ReleaseMesh() {
  VertexBuffers.clear();
  VertexCount = 0;
}

const VertexBuffer* CIViewer::GetVertexBuffer() const {
  return VertexBuffers.empty() ? nullptr : VertexBuffers.front().get();
}

// ------------------------------------------------------------------- modes

void CIViewer::SetViewMode(ViewMode mode) {
  const int index = static_cast<int>(mode);
  if (mode == Mode || index < 0 || index >= kViewModeCount) return;
  ModeFovs[static_cast<int>(Mode)] = Fov;
  Mode = mode;
  Fov = ModeFovs[index];
  ZoomVelocity = 0.0;  // a zoom's glide belongs to the mode left
  CommandPending = 1;
}

void CIViewer::SetInitialView(double pan, double tilt, double fov) {
  Pan = pan;
  Tilt = tilt;
  for (int i = 0; i < kViewModeCount; ++i)
    ModeFovs[i] = ViewModeFovOf(static_cast<ViewMode>(i)).initial;
  ModeFovs[static_cast<int>(ViewMode::Normal)] = fov;
  Fov = ModeFovs[static_cast<int>(Mode)];
}

ViewModeFov CIViewer::FovRange() const {
  if (Mode == ViewMode::Normal) return {70.0, Limits.fovMin, Limits.fovMax};
  return ViewModeFovOf(Mode);
}

// ---------------------------------------------------------------- commands

void CIViewer::SetMotion(double pan, double tilt, double zoom) {
  PanTarget = 30.0 * pan;
  TiltTarget = -30.0 * tilt;
  ZoomTarget = 50.0 * (1.0 - zoom);
}

void CIViewer::StopMotion() {
  SetMotion(0.0, 0.0, 1.0);
  ButtonMotion = 0;
}

void CIViewer::PanLeft() {
  StopMotion();
  ButtonMotion = 1;
  PanTarget = ButtonStrength(PanStep) * DragFactor;
}

void CIViewer::PanRight() {
  StopMotion();
  ButtonMotion = 1;
  PanTarget = -ButtonStrength(PanStep) * DragFactor;
}

void CIViewer::TiltUp() {
  StopMotion();
  ButtonMotion = 1;
  TiltTarget = -ButtonStrength(TiltStep) * DragFactor;
}

void CIViewer::TiltDown() {
  StopMotion();
  ButtonMotion = 1;
  TiltTarget = ButtonStrength(TiltStep) * DragFactor;
}

void CIViewer::ZoomOutStart() {
  ZoomTarget = ZoomStep;
  ZoomingOut = 1;
  ZoomingIn = 0;
  CommandPending = 1;
  UpdateView();
}

void CIViewer::ZoomInStart() {
  ZoomTarget = -ZoomStep;
  ZoomingIn = 1;
  ZoomingOut = 0;
  CommandPending = 1;
  UpdateView();
}

void CIViewer::EndZoom() {
  ZoomingOut = ZoomingIn = 0;
  ZoomTarget = 0.0;
  CommandPending = 1;
  UpdateView();
}

void CIViewer::ZoomOutSteps(int32_t count) {
  for (int32_t i = 0; i < count; ++i) ZoomOutStart();
  EndZoom();
  UpdateView();
}

void CIViewer::ZoomInSteps(int32_t count) {
  for (int32_t i = 0; i < count; ++i) ZoomInStart();
  EndZoom();
  UpdateView();
}

void CIViewer::MouseDown(int32_t x, int32_t y) {
  EndZoom();
  DragAnchorX = x;
  DragAnchorY = y;
  ButtonMotion = 0;
  Dragging = 1;
  if (GrabDrag) {
    // The view stops where it is and follows the pointer from here.
    StopMotion();
    PanVelocity = TiltVelocity = 0.0;
    GrabPan = Pan;
    GrabTilt = Tilt;
    GrabSampleCount = 0;
    GrabTrail[0] = {Clock->GetTickCount(), Pan, Tilt};
    GrabSampleCount = 1;
  }
}

void CIViewer::MouseMove(int32_t x, int32_t y) {
  if (!Dragging) return;
  if (GrabDrag) {
    GrabMove(x, y);
    return;
  }
  PanTarget = (static_cast<double>(DragAnchorX) - x) * DragFactor;
  TiltTarget = DragFactor * (static_cast<double>(y) - DragAnchorY) * 0.5;
}

void CIViewer::MouseUp(int32_t x, int32_t y) {
  if (GrabDrag && Dragging) {
    GrabMove(x, y);
    Dragging = 0;
    GrabRelease();
    return;
  }
  StopMotion();
  Dragging = 0;
}

double CIViewer::AngleFromCentre(double pixel, double centre) const {
  const double height = static_cast<double>(LastView.bottom) - LastView.top;
  if (Mode != ViewMode::Normal) {
    // As wide a view as these modes draw is better held to by angles that
    // grow with the distance from the middle (the fisheye's own rule).
    const double fov = std::clamp(Fov, 1.0, 359.0);
    return height > 0.0 ? (pixel - centre) / (height / 2.0) * fov / 2.0
                        : (pixel - centre) * fov / 480.0;
  }
  const double fov = std::clamp(Fov, 1.0, 179.0);
  if (!(height > 0.0)) return (pixel - centre) * fov / 480.0;  // not drawn yet
  // The distance of the picture plane, in pixels, for the vertical field of view.
  const double focal = height / 2.0 / std::tan(fov / 2.0 * kDegreesToRadians);
  return std::atan((pixel - centre) / focal) / kDegreesToRadians;
}

void CIViewer::GrabMove(int32_t x, int32_t y) {
  // Increasing pan turns the view left, increasing tilt looks up: the
  // picture moves with the pointer.
  const double cx = (static_cast<double>(LastView.left) + LastView.right) / 2.0;
  const double cy = (static_cast<double>(LastView.top) + LastView.bottom) / 2.0;
  Pan = GrabPan + AngleFromCentre(x, cx) - AngleFromCentre(DragAnchorX, cx);
  Tilt = GrabTilt + AngleFromCentre(y, cy) - AngleFromCentre(DragAnchorY, cy);
  ClampView();
  GrabTrail[GrabSampleCount % kGrabSamples] = {Clock->GetTickCount(), Pan, Tilt};
  ++GrabSampleCount;
}

void CIViewer::GrabRelease() {
  // The speed over the last moves (at least 30 ms of them, none older than
  // 120 ms); a pointer held still before the release leaves no glide.
  constexpr uint32_t kShortest = 30, kLongest = 120;
  StopMotion();
  PanVelocity = TiltVelocity = 0.0;
  if (GrabSampleCount < 2) return;
  const GrabSample& last = GrabTrail[(GrabSampleCount - 1) % kGrabSamples];
  const GrabSample* from = nullptr;
  for (int i = 2; i <= std::min(GrabSampleCount, kGrabSamples); ++i) {
    const GrabSample& s = GrabTrail[(GrabSampleCount - i) % kGrabSamples];
    if (last.tick - s.tick > kLongest) break;
    from = &s;
    if (last.tick - s.tick >= kShortest) break;
  }
  if (from == nullptr || last.tick == from->tick) return;
  const double seconds = static_cast<double>(last.tick - from->tick) / 1000.0;
  double pan = last.pan - from->pan;
  if (pan > 180.0) pan -= 360.0;  // the wrap of the pan is no speed
  if (pan < -180.0) pan += 360.0;
  const double speed = Motion.dragSpeed > 0.0 ? Motion.dragSpeed : 1.0;
  PanVelocity = pan / seconds / speed;
  TiltVelocity = (last.tilt - from->tilt) / seconds / speed;
}

// ------------------------------------------------------------------ motion

void CIViewer::UpdateView() {
  SettleMotion();
  FrameCounter += 1;
  ClampView();
  const double dt = 1.0 / FrameRate;
  const double speed = ButtonMotion == 1 ? Motion.buttonSpeed : Motion.dragSpeed;
  Tilt += TiltVelocity * dt * speed;
  Pan += PanVelocity * dt * speed;
  if (ZoomingOut)
    Fov += ZoomStep;
  else if (ZoomingIn)
    Fov -= ZoomStep;
  else
    Fov += Fov * dt * ZoomVelocity;  // multiplicative: slows toward small angles
}

bool CIViewer::AtRest() const {
  return !ZoomingOut && !ZoomingIn &&
         std::abs(ZoomVelocity) + std::abs(TiltVelocity) + std::abs(PanVelocity) < 0.1 &&
         std::abs(ZoomVelocity) < 0.01 && CommandPending == 0;
}

bool CIViewer::IsMoving() const {
  return !AtRest() || PanTarget != 0.0 || TiltTarget != 0.0 || ZoomTarget != 0.0;
}

void CIViewer::SettleMotion() {
  MeasureFrameRate();
  IntegrateMotion();
  if (AtRest())
    TimingStart = 0;  // the next measurement starts afresh
  else
    CommandPending = 0;
}

void CIViewer::MeasureFrameRate() {
  if (TimingStart == 0) TimingStart = Clock->GetTickCount();
  if (FrameCounter < 1) return;
  const uint32_t now = Clock->GetTickCount();
  const auto elapsed = static_cast<int32_t>(now - TimingStart);  // survives the 2^32 wrap
  if (now == LastTick || elapsed <= 0) return;
  LastTick = now;
  const int32_t perUpdate = elapsed / FrameCounter;
  const int32_t window = std::min(perUpdate, TimingWindow);
  double d = static_cast<double>(window) / elapsed;
  const double rate = FrameCounter * 1000.0 / elapsed;
  if (d < 0.5) {
    FrameRate = rate;
    TimingStart = now;
    FrameCounter = 0;
  } else {
    d = std::min(d, 1.0);
    FrameRate = (1.0 - d) * rate + d * FrameRate;
  }
}

void CIViewer::IntegrateMotion() {
  double remaining = 1.0 / FrameRate;
  if (!(remaining > 0.0)) return;
  remaining = std::min(remaining, kMaxIntegrationTime);
  while (remaining > 0.0) {
    const double h = std::min(remaining, kMaxSubStep);
    PanVelocity += h * (PanTarget - Motion.damping * PanVelocity);
    TiltVelocity +=
        h * (-TiltTarget - Motion.damping * TiltVelocity);  // the tilt target enters negated
    ZoomVelocity += h * (ZoomTarget - Motion.damping * ZoomVelocity);
    remaining -= h;
  }
}

void CIViewer::ClampView() {
  if (!std::isfinite(Pan)) Pan = 0.0;
  if (!std::isfinite(Tilt)) Tilt = 0.0;
  const ViewModeFov range = FovRange();
  if (!std::isfinite(Fov)) Fov = ViewModeFovOf(Mode).initial;

  if (Pan < 0.0)
    Pan += 360.0;
  else if (Pan > 360.0)
    Pan -= 360.0;
  if (Limits.panMin > 0.0 && Pan < Limits.panMin) Pan = Limits.panMin;
  if (Limits.panMax < 360.0 && Pan > Limits.panMax) Pan = Limits.panMax;

  if (Tilt < Limits.tiltMin)
    Tilt = Limits.tiltMin;
  else if (Tilt > Limits.tiltMax)
    Tilt = Limits.tiltMax;
  if (Fov < range.min)
    Fov = range.min;
  else if (Fov > range.max)
    Fov = range.max;
}

// ------------------------------------------------------------------- scene

bool CIViewer::SetupScene(GraphicsDevice* device, const CLens* lens,
                          const SphereMeshLayout& layout) {
  bool ok =
      device && lens &&
      (layout.kind == SphereMeshLayout::kRectangular || layout.kind == SphereMeshLayout::kCircular);
  std::vector<Vertex> vertices;
  if (ok) ok = BuildSphereMesh(layout, lens->GetCurve(), vertices);
  if (ok) ok = AdoptMesh(device, vertices);
  if (ok) {
    ImageWidth = layout.width;
    ImageHeight = layout.height;
    HorizontalOrientation = layout.horizontalCode;
    VerticalOrientation = layout.verticalCode;
  }
  Ready = ok;
  return ok;
}

bool CIViewer::SetupMappedScene(GraphicsDevice* device, const PictureMapping& mapping) {
  std::vector<Vertex> vertices;
  bool ok = device != nullptr && BuildMappedMesh(mapping, vertices);
  if (ok) ok = AdoptMesh(device, vertices);
  if (ok) {
    ImageWidth = mapping.width;
    ImageHeight = mapping.height;
    HorizontalOrientation = kMirroredHorizontal + 1;  // coordinates are final
    VerticalOrientation = 13;
  }
  Ready = ok;
  return ok;
}

bool CIViewer::AdoptMesh(GraphicsDevice* device, const std::vector<Vertex>& vertices) {
  std::unique_ptr<VertexBuffer> buffer =
      device->CreateVertexBuffer(vertices.size() * sizeof(Vertex));
  void* bytes = nullptr;
  if (!buffer || !buffer->Lock(0, 0, &bytes)) return false;
  std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(Vertex));
  buffer->Unlock();
  ReleaseMesh();
  VertexBuffers.push_back(std::move(buffer));
  VertexCount = static_cast<int32_t>(vertices.size());
  Device = device;
  return true;
}

// ----------------------------------------------------------------- drawing

CIViewer::ViewMatrices CIViewer::ComputeMatrices(int32_t width, int32_t height) const {
  // Clamped for drawing only; the stored values stay as they are.
  double fov = Fov, pan = Pan, tilt = Mode == ViewMode::LittlePlanet ? -90.0 : Tilt;
  if (!(fov >= 0.0)) fov = 0.0;
  const double widest = Mode == ViewMode::Normal ? 180.0 : ViewModeFovOf(Mode).max;
  if (fov > widest) fov = widest;
  if (pan < 0.0)
    pan += 360.0;
  else if (pan > 360.0)
    pan -= 360.0;
  if (!(tilt >= -90.0)) tilt = -90.0;
  if (tilt > 90.0) tilt = 90.0;

  ViewMatrices m;
  m.world = MatrixRotationY(static_cast<float>(pan) * kDegreesToRadians) *
            MatrixRotationX(static_cast<float>(tilt) * kDegreesToRadians);
  if (Mode != ViewMode::Normal) {
    // The eye at the sphere's centre: each vertex's direction is the
    // direction of its point of the picture.
    m.view = Matrix::Identity();
    m.projection = Matrix::Identity();
    m.vertexProjection = VertexProjectionOf(Mode);
    m.scale = static_cast<float>(VertexProjectionScale(m.vertexProjection, std::max(fov, 1.0)));
    m.aspect = static_cast<float>(width) / static_cast<float>(height);
    return m;
  }
  m.view = MatrixLookAtLH({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  m.projection =
      MatrixPerspectiveFovLH(static_cast<float>(fov) * kDegreesToRadians,
                             static_cast<float>(width) / static_cast<float>(height), 1.0f, 2000.0f);
  return m;
}

Matrix CIViewer::MirrorTextureTransform() const {
  Matrix t = Matrix::Identity();
  t.m[0][0] = -1.0f;
  t.m[3][0] = static_cast<float>(ImageWidth);
  return t;
}

bool CIViewer::RenderView(const Rect& rect) {
  LastView = rect;  // where drags are measured, drawn or not
  if (!Device || VertexBuffers.empty() || !Ready) return false;

  const int64_t width = int64_t{rect.right} - rect.left;
  const int64_t height = int64_t{rect.bottom} - rect.top;
  const Viewport saved = Device->GetViewport();
  Viewport viewport;
  viewport.x = rect.left;
  viewport.y = rect.top;
  viewport.width = width > 0 && width <= INT32_MAX ? static_cast<int32_t>(width) : 0;
  viewport.height = height > 0 && height <= INT32_MAX ? static_cast<int32_t>(height) : 0;
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;

  // An empty or unusable rectangle draws nothing; the camera still moves.
  if (Device->SetViewport(viewport)) {
    const ViewMatrices m = ComputeMatrices(viewport.width, viewport.height);
    Device->SetTransform(TransformState::World, m.world);
    Device->SetTransform(TransformState::View, m.view);
    Device->SetTransform(TransformState::Projection, m.projection);
    Device->SetVertexProjection(m.vertexProjection, m.scale, m.aspect);
    const bool mirrored = HorizontalOrientation == kMirroredHorizontal;
    if (mirrored) Device->SetTransform(TransformState::Texture0, MirrorTextureTransform());
    // Set for every code: a transform left on by an earlier scene would
    // otherwise mirror a picture that must not be mirrored.
    Device->SetTextureTransformFlags(mirrored ? TextureTransformFlags::Count2
                                              : TextureTransformFlags::Disabled);

    // Read once: the video thread may replace it at any moment.
    Texture* frame = FrameTexture.load(std::memory_order_acquire);
    // Until the first frame (and without one) the view is black, as a
    // video player's picture is before it starts.
    if (frame == nullptr) Device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    // Seen from inside with its back faces culled, the sphere never covers
    // itself: a depth test would only cost a read and a write per pixel.
    const bool depth = Device->GetZEnable();
    Device->SetZEnable(false);
    for (const auto& buffer : VertexBuffers) {
      if (frame == nullptr) break;
      Device->SetLighting(false);
      Device->SetCullMode(CullMode::None);
      Device->SetSamplerFilter(Filter::Linear, Filter::Linear, Filter::Linear);
      Device->SetCullMode(CullMode::Clockwise);
      Device->SetTexture(0, frame);
      Device->SetStreamSource(buffer.get(), sizeof(Vertex));
      Device->DrawPrimitive(PrimitiveType::TriangleStrip, 0,
                            static_cast<uint32_t>(VertexCount - 2));
    }
    // Leave no borrowed pointer behind in the device, nor the mirroring.
    Device->SetZEnable(depth);
    Device->SetTexture(0, nullptr);
    Device->SetStreamSource(nullptr);
    if (mirrored) Device->SetTextureTransformFlags(TextureTransformFlags::Disabled);
    Device->SetVertexProjection(VertexProjection::Matrices);
    Device->SetViewport(saved);
  }
  UpdateView();
  return false;
}

}  // namespace kv
