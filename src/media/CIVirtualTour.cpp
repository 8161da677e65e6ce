/*
 * Runs a panoramic tour by joining one current scene, which supplies the picture, to one viewer,
 * which draws it and holds the camera. SetCurrentScene opens a scene, detaches the previous one
 * and hands the new geometry, limits and first view to the viewer; video frames then arrive
 * through OnFrame on the delivery thread. Without a current scene the playback calls return false
 * or 0, and without a viewer the camera calls do nothing or return a neutral value. CurrentScene
 * points into SceneList, so the methods here that drop a scene or the list call LeaveCurrentScene
 * first.
 */
#include "media/CIVirtualTour.h"

#include <algorithm>
#include <cmath>

#include "media/CLens.h"
#include "model/RecordFormat.h"
#include "platform/sys/TickCounter.h"
#include "video/CIWindowsMedia.h"

namespace kv {

namespace {
using enum CIVirtualTour::Field;
// Rounded up at the seventh decimal, about 5e-8 above pi, so a more exact constant would slightly
// change the mesh angles built from it.
constexpr double kPi = 3.1415927;
}  // namespace

// The clock is borrowed, not owned, and must outlive the tour and its viewer. The virtual call in
// the body runs this class's ResetToDefaults, even while a derived object is being built.
CIVirtualTour::CIVirtualTour(TickCounter* clock) : Clock(clock ? clock : &SystemTicks()) {
  ResetToDefaults();
}

// The derived part is already gone here, so this class's ReleaseAll runs, not an override of it.
CIVirtualTour::~CIVirtualTour() { ReleaseAll(); }

// The new tour shares this one's clock, so the clock must outlive both.
std::unique_ptr<CISObject> CIVirtualTour::NewInstance() const {
  return std::make_unique<CIVirtualTour>(Clock);
}

void CIVirtualTour::ResetToDefaults() {
  // Detaching comes first, so that no frame is delivered to the viewer while it is being replaced
  // below.
  LeaveCurrentScene();
  CIMediaElement::ResetToDefaults();
  MediaType = kMediaType;
  MediaKind = kMediaKind;
  ClassCode = kClassCode;
  CreateSceneList();
  Viewer = std::make_unique<CIViewer>(*Clock);
  // Mode survives the reset, so the fresh viewer has to be told about it.
  Viewer->SetViewMode(Mode);
}

// Deleting the list also detaches the current scene. The viewer itself stays, so camera calls
// still reach it afterwards.
void CIVirtualTour::ReleaseAll() {
  CIMediaElement::ReleaseAll();
  DeleteSceneList();
}

// --- the current scene --------------------------------------------------------

void CIVirtualTour::OnFrame(const VideoFrame& frame) {
  // The viewer gets the frame before the wake-up runs; in the other order the woken loop could
  // draw the old picture and go back to sleep.
  if (Viewer) Viewer->SetFrame(frame);
  // The pointer is loaded once into a local, so the test and the call see the same value even if
  // SetFrameWakeup changes it meanwhile. The acquire pairs with the release in that setter.
  if (FrameWakeup wakeup = Wakeup.load(std::memory_order_acquire)) wakeup();
}

void CIVirtualTour::LeaveCurrentScene() {
  // Makes repeated calls harmless; ResetToDefaults, for one, gets here both directly and through
  // CreateSceneList.
  if (!CurrentScene) return;
  // No frame arrives once the sink is off (it is swapped under the scene's
  // lock); then the viewer lets go of the texture that the scene's video
  // owns, before anyone deletes that video.
  CurrentScene->SetFrameSink(nullptr);
  if (Viewer) Viewer->SetFrameTexture(nullptr);
  CurrentScene = nullptr;
}

bool CIVirtualTour::SetCurrentScene(CIScene* scene) {
  if (!scene) return false;
  if (scene == CurrentScene) return true;
  // Window and device are handed over before Activate, which opens the scene's video.
  scene->SetHostWindow(GetHostWindow());
  scene->SetDevice(GetDevice());
  // The new scene is opened before the old one is touched, so a failure leaves the current scene
  // connected and playing as it was.
  const bool activated = scene->Activate();
  if (!activated) return activated;

  // The local copy is needed because LeaveCurrentScene sets CurrentScene to null. Stop and
  // Deactivate follow the detachment, so the viewer has already dropped the texture when the old
  // video closes.
  if (CIScene* previous = CurrentScene) {
    LeaveCurrentScene();
    previous->Stop();
    previous->Deactivate();
  }
  CurrentScene = scene;
  scene->SetFrameSink(this);
  // Volume and muting belong to the tour, so each newly current scene has to take them over.
  ApplySound(scene);

  if (!Viewer) {
    Viewer = std::make_unique<CIViewer>(*Clock);
    Viewer->SetGrabDrag(GrabDrag);
    Viewer->SetViewMode(Mode);
  }
  // A picture mapping wins over a lens. With neither, the viewer keeps its earlier geometry,
  // limits and view, and the switch still counts as a success.
  if (const std::optional<PictureMapping>& mapping = scene->GetPictureMapping()) {
    Viewer->SetupMappedScene(GetDevice(), *mapping);
    // Limits go in before the first view, so that the view is set under this scene's limits and
    // not those of the scene before.
    ApplyViewLimits(*scene);
    Viewer->SetInitialView(scene->GetInitialPan(), scene->GetInitialTilt(), scene->GetInitialFov());
  } else if (const CLens* lens = scene->GetLens()) {
    SphereMeshLayout layout;
    layout.kind = scene->GetMediaKind();
    layout.az0 = -kPi;
    layout.az1 = kPi;
    // The lens gives degrees and the mesh takes radians: a range of -45 to 45 becomes about -0.785
    // to 0.785.
    layout.el0 = lens->GetMinAngle() * kPi / 180.0;
    layout.el1 = lens->GetMaxAngle() * kPi / 180.0;
    layout.radius = 32.0;
    layout.resolution = 128.0;
    layout.horizontalCode = scene->GetHorizontalOrientation();
    layout.verticalCode = scene->GetVerticalOrientation();
    layout.flipV = 1;
    layout.width = scene->GetImageWidth();
    layout.height = scene->GetImageHeight();
    layout.centerX = scene->GetCircleCenterX();
    layout.centerY = scene->GetCircleCenterY();
    layout.innerRadius = scene->GetInnerRadius();
    layout.outerRadius = scene->GetOuterRadius();
    Viewer->SetupScene(GetDevice(), lens, layout);
    ApplyViewLimits(*scene);
    Viewer->SetInitialView(scene->GetInitialPan(), scene->GetInitialTilt(), scene->GetInitialFov());
  }
  return activated;
}

// --- playback goes to the current scene -------------------------------------

bool CIVirtualTour::IsMediaOpen() {
  if (!SceneList) return false;
  // Looks at every scene of the list, so media left open in a scene that is not current counts
  // too.
  for (const auto& scene : SceneList->GetItems())
    if (scene->IsMediaOpen()) return true;
  return false;
}

// Uses Viewer without a test; SetCurrentScene makes sure that one exists before calling.
void CIVirtualTour::ApplyViewLimits(const CIScene& scene) {
  // A pair of stored limits reaches the viewer when it makes sense (the
  // minimum below the maximum, both within what the camera can do); any
  // other pair leaves the viewer's own, so that a package that stores none
  // (zeros) still turns and zooms.
  const ViewLimits defaults;
  auto usable = [](double lo, double hi, double floor, double ceiling) {
    return std::isfinite(lo) && std::isfinite(hi) && floor <= lo && lo < hi && hi <= ceiling;
  };
  // Pan limits 30 and 330 are taken. The pair 0 and 0 fails lo < hi, and 30 and 400 fails hi <=
  // 360; in both cases the two ends fall back together, never one alone.
  const bool pan = usable(scene.GetPanMin(), scene.GetPanMax(), 0.0, 360.0);
  // The defaults are written out as well, because the viewer lives on across scenes and would
  // otherwise keep the previous scene's limits.
  Viewer->SetPanMin(pan ? scene.GetPanMin() : defaults.panMin);
  Viewer->SetPanMax(pan ? scene.GetPanMax() : defaults.panMax);
  const bool tilt = usable(scene.GetTiltMin(), scene.GetTiltMax(), -90.0, 90.0);
  Viewer->SetTiltMin(tilt ? scene.GetTiltMin() : defaults.tiltMin);
  Viewer->SetTiltMax(tilt ? scene.GetTiltMax() : defaults.tiltMax);
  // usable() accepts a minimum equal to the floor, so the extra test is what refuses a pair such
  // as 0 and 90, whose smallest field of view would be zero.
  const bool fov =
      scene.GetFovMin() > 0.0 && usable(scene.GetFovMin(), scene.GetFovMax(), 0.0, 180.0);
  Viewer->SetFovMin(fov ? scene.GetFovMin() : defaults.fovMin);
  Viewer->SetFovMax(fov ? scene.GetFovMax() : defaults.fovMax);
}

void CIVirtualTour::SetVolume(float volume) {
  // Values outside the range are clamped, 1.7 to 1 and -0.2 to 0, while NaN and both infinities
  // give full volume.
  Volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  ApplySound(CurrentScene);
}

void CIVirtualTour::SetMuted(bool muted) {
  // Volume is left alone, so unmuting brings back the earlier level.
  Muted = muted;
  ApplySound(CurrentScene);
}

void CIVirtualTour::ApplySound(CIScene* scene) {
  CIWindowsMedia* media = scene != nullptr ? scene->GetVideoMedia() : nullptr;
  // With no scene, or one without video media, the values simply wait in the tour until
  // SetCurrentScene applies them to the next scene.
  if (media == nullptr) return;
  media->SetVolume(Volume);
  media->SetMuted(Muted);
}

// False means either that no scene is current or that the scene itself refused; callers cannot
// tell the two apart.
bool CIVirtualTour::Play() { return CurrentScene && CurrentScene->Play(); }
bool CIVirtualTour::Pause() { return CurrentScene && CurrentScene->Pause(); }
bool CIVirtualTour::Stop() { return CurrentScene && CurrentScene->Stop(); }
int32_t CIVirtualTour::GetDuration() { return CurrentScene ? CurrentScene->GetDuration() : 0; }
int32_t CIVirtualTour::GetPosition() { return CurrentScene ? CurrentScene->GetPosition() : 0; }
bool CIVirtualTour::SeekTo(int32_t ms) { return CurrentScene && CurrentScene->SeekTo(ms); }

// --- the viewer, one to one ------------------------------------------------------

void CIVirtualTour::UpdateView() {
  if (Viewer) Viewer->UpdateView();
}
bool CIVirtualTour::RenderView(const Rect& rect) { return Viewer && Viewer->RenderView(rect); }
void CIVirtualTour::MouseMove(int32_t x, int32_t y) {
  if (Viewer) Viewer->MouseMove(x, y);
}
void CIVirtualTour::MouseDown(int32_t x, int32_t y) {
  if (Viewer) Viewer->MouseDown(x, y);
}
void CIVirtualTour::MouseUp(int32_t x, int32_t y) {
  if (Viewer) Viewer->MouseUp(x, y);
}
void CIVirtualTour::EndZoom() {
  if (Viewer) Viewer->EndZoom();
}
void CIVirtualTour::ZoomOutStart() {
  if (Viewer) Viewer->ZoomOutStart();
}
void CIVirtualTour::ZoomInStart() {
  if (Viewer) Viewer->ZoomInStart();
}
void CIVirtualTour::ZoomOutSteps(int32_t n) {
  if (Viewer) Viewer->ZoomOutSteps(n);
}
void CIVirtualTour::ZoomInSteps(int32_t n) {
  if (Viewer) Viewer->ZoomInSteps(n);
}
void CIVirtualTour::PanLeft() {
  if (Viewer) Viewer->PanLeft();
}
void CIVirtualTour::PanRight() {
  if (Viewer) Viewer->PanRight();
}
void CIVirtualTour::TiltUp() {
  if (Viewer) Viewer->TiltUp();
}
void CIVirtualTour::TiltDown() {
  if (Viewer) Viewer->TiltDown();
}
void CIVirtualTour::SetMotion(double p, double t, double z) {
  if (Viewer) Viewer->SetMotion(p, t, z);
}
void CIVirtualTour::StopMotion() {
  if (Viewer) Viewer->StopMotion();
}
void CIVirtualTour::SetGrabDrag(bool on) {
  // Kept in the tour too, so that SetCurrentScene can pass it to a viewer it has to create.
  GrabDrag = on;
  if (Viewer) Viewer->SetGrabDrag(on);
}

void CIVirtualTour::SetViewMode(ViewMode mode) {
  // Kept in the tour for GetViewMode and for any viewer created later.
  Mode = mode;
  if (Viewer) Viewer->SetViewMode(mode);
}

void CIVirtualTour::SetInitialView(double pan, double tilt, double fov) {
  // The tour does not store this view; the next scene switch that sets up a mapping or a lens
  // replaces it with that scene's own.
  if (Viewer) Viewer->SetInitialView(pan, tilt, fov);
}

void CIVirtualTour::SetDragSpeed(double v) {
  // Held by the viewer alone, as are the button speed and damping, so a new viewer from
  // ResetToDefaults starts without the value set here.
  if (Viewer) Viewer->SetDragSpeed(v);
}
double CIVirtualTour::GetDragSpeed() const { return Viewer ? Viewer->GetDragSpeed() : 0.0; }
void CIVirtualTour::SetButtonSpeed(double v) {
  if (Viewer) Viewer->SetButtonSpeed(v);
}
double CIVirtualTour::GetButtonSpeed() const { return Viewer ? Viewer->GetButtonSpeed() : 0.0; }
void CIVirtualTour::SetDamping(double v) {
  if (Viewer) Viewer->SetDamping(v);
}
double CIVirtualTour::GetDamping() const { return Viewer ? Viewer->GetDamping() : 0.0; }
double CIVirtualTour::GetPan() const { return Viewer ? Viewer->GetPan() : 0.0; }
void CIVirtualTour::SetPan(double v) {
  if (Viewer) Viewer->SetPan(v);
}
double CIVirtualTour::GetTilt() const { return Viewer ? Viewer->GetTilt() : 0.0; }
void CIVirtualTour::SetTilt(double v) {
  if (Viewer) Viewer->SetTilt(v);
}
double CIVirtualTour::GetFov() const { return Viewer ? Viewer->GetFov() : 0.0; }
void CIVirtualTour::SetFov(double v) {
  if (Viewer) Viewer->SetFov(v);
}
double CIVirtualTour::GetPanMin() const { return Viewer ? Viewer->GetPanMin() : 0.0; }
void CIVirtualTour::SetPanMin(double v) {
  // Lasts until the next scene with a mapping or a lens becomes current, when ApplyViewLimits
  // rewrites all six limits.
  if (Viewer) Viewer->SetPanMin(v);
}
double CIVirtualTour::GetPanMax() const { return Viewer ? Viewer->GetPanMax() : 0.0; }
void CIVirtualTour::SetPanMax(double v) {
  if (Viewer) Viewer->SetPanMax(v);
}
double CIVirtualTour::GetTiltMin() const { return Viewer ? Viewer->GetTiltMin() : 0.0; }
void CIVirtualTour::SetTiltMin(double v) {
  if (Viewer) Viewer->SetTiltMin(v);
}
double CIVirtualTour::GetTiltMax() const { return Viewer ? Viewer->GetTiltMax() : 0.0; }
void CIVirtualTour::SetTiltMax(double v) {
  if (Viewer) Viewer->SetTiltMax(v);
}
double CIVirtualTour::GetFovMin() const { return Viewer ? Viewer->GetFovMin() : 0.0; }
void CIVirtualTour::SetFovMin(double v) {
  if (Viewer) Viewer->SetFovMin(v);
}
double CIVirtualTour::GetFovMax() const { return Viewer ? Viewer->GetFovMax() : 0.0; }
void CIVirtualTour::SetFovMax(double v) {
  if (Viewer) Viewer->SetFovMax(v);
}
void CIVirtualTour::SetViewFlag(uint8_t v) {
  if (Viewer) Viewer->SetViewFlag(v);
}
uint8_t CIVirtualTour::GetViewFlag() const { return Viewer ? Viewer->GetViewFlag() : 0; }
void CIVirtualTour::ClampView() {
  if (Viewer) Viewer->ClampView();
}
bool CIVirtualTour::IsViewReady() const { return Viewer && Viewer->IsViewReady(); }

// --- the scene list ----------------------------------------------------------------

bool CIVirtualTour::RemoveScene(CIScene* scene) {
  // A null list or a scene of another tour is refused before anything is detached.
  if (!SceneList || !SceneList->Contains(scene)) return false;
  // Must precede Remove, or CurrentScene and the viewer's texture would refer to a scene the list
  // no longer holds.
  if (scene == CurrentScene) LeaveCurrentScene();
  return SceneList->Remove(scene);
}

void CIVirtualTour::RemoveAllScenes() {
  LeaveCurrentScene();
  // The list object itself stays, so AddScene keeps working; after DeleteSceneList it would return
  // false.
  if (SceneList) SceneList->RemoveAll();
}

CIScene* CIVirtualTour::FindSceneByName(const char16_t* name, int32_t* index) const {
  if (SceneList) return SceneList->FindByName(name, index);
  // Without a list the index is still set, so callers can read it whatever the result.
  if (index) *index = -1;
  return nullptr;
}

CIScene* CIVirtualTour::FindSceneById(int32_t id, int32_t* index) const {
  if (SceneList) return SceneList->FindById(id, index);
  if (index) *index = -1;
  return nullptr;
}

bool CIVirtualTour::CreateSceneList() {
  LeaveCurrentScene();
  // Replaces the old list, so pointers from GetSceneList or to its scenes must not be used
  // afterwards.
  SceneList = std::make_unique<CISceneList>();
  return true;
}

void CIVirtualTour::DeleteSceneList() {
  LeaveCurrentScene();
  SceneList.reset();
}

// --- records -----------------------------------------------------------------------

int32_t CIVirtualTour::GetSavedSize() const {
  // A missing list adds 0 bytes, matching Save, where the nested writer then returns its start
  // position unchanged.
  return 152 + GetNameSavedSize() + GetDescriptionSavedSize() + GetParametersSavedSize() +
         (SceneList ? SceneList->GetSavedSize() : 0);
}

int32_t CIVirtualTour::Save(CISFile* file, int32_t offset, void* context,
                            ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, MediaType, MediaKind, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  // The size word is at 60 and the offset word at 64.
  w.AddString(kDescriptionAt, kDescriptionAt + 4, Description);
  w.PutI32(kClassCodeAt, kClassCode);
  SaveParameters(w, context);
  // This pair is stored the other way round from the description: offset at 68, size at 72. Load
  // reads the list's position from 68, so the order must stay.
  w.SaveNested(kSceneListAt, kSceneListAt + 4, [&](int32_t at) {
    return SceneList ? SceneList->Save(file, at, context, nullptr) : at;
  });
  return w.Finish(directory);
}

bool CIVirtualTour::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, MediaType)) return false;
  if (!buffer.Has(offset, kHeaderSize)) return false;
  // The sum is made in 64 bits, so a large offset cannot overflow. Reads are within the buffer
  // only because of the Has test above.
  const auto word = [&](int32_t at) { return buffer.I32(int64_t{offset} + at); };
  if (word(kClassCodeAt) != kClassCode) return false;

  auto list = std::make_unique<CISceneList>();
  // A list that does not load is dropped without failing the tour, which then has no scene list at
  // all.
  if (!list->Load(buffer.Nested(), word(kSceneListAt), device)) list.reset();
  // Runs only after the new list has been read, and detaches the current scene before its list
  // goes. A false returned earlier leaves the tour unchanged; from here on its scenes are replaced
  // whatever the result.
  DeleteSceneList();
  SceneList = std::move(list);

  // The kind comes from the record and may differ from the kMediaKind set by ResetToDefaults.
  MediaKind = h.kind;
  if (!LoadObjectFields(buffer, h, ParamSizeRule::NotRead)) return false;
  return rec::LoadString(buffer, word(kDescriptionAt), word(kDescriptionAt + 4), Description);
}

}  // namespace kv
