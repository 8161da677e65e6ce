// CIVirtualTour: the panoramic content of a package. It owns a scene list,
// one viewer, and names one of the scenes as current. Camera operations go
// to the viewer one to one, playback to the current scene, and the current
// scene's video frames to the viewer's frame texture.
//
// Switching scenes: whenever the current scene is replaced or goes away
// (SetCurrentScene with another scene, RemoveScene of it, RemoveAllScenes,
// CreateSceneList, DeleteSceneList, Load), the tour first takes its frame
// relay off that scene (under the scene's lock, so no relay is running),
// then clears the viewer's frame texture, and only then lets the scene's
// video go. The viewer draws the untextured sphere until the new scene's
// first frame. All of this runs on the window (drawing) thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/CISceneList.h"
#include "media/CIViewer.h"
#include "mediaelement/CIMediaElement.h"
#include "video/VideoFrame.h"

namespace kv {

class TickCounter;

class CIVirtualTour : public CIMediaElement, public VideoFrameSink {
 public:
  static constexpr int32_t kClassCode = 16;
  static constexpr int32_t kMediaType = 1;
  static constexpr int32_t kMediaKind = 13;
  static constexpr int32_t kHeaderSize = 76;
  // Record fields after the common header.
  enum Field : int32_t {
    kClassCodeAt = 56,
    kDescriptionAt = 60,  // size, then offset
    kSceneListAt = 68,    // offset, then size
  };

  // `clock` drives the viewer's motion (the system tick counter by default).
  explicit CIVirtualTour(TickCounter* clock = nullptr);
  ~CIVirtualTour() override;

  // --- CISObject ---
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;

  // --- CIMediaElement ---
  void ResetToDefaults() override;
  void ReleaseAll() override;
  bool IsMediaOpen() override;  // any scene open
  bool Play() override;
  bool Pause() override;
  bool Stop() override;
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  bool SeekTo(int32_t milliseconds) override;

  // --- the current scene ---
  CIScene* GetCurrentScene() const { return CurrentScene; }
  // Activates `scene` (opens its video) and connects it to the viewer;
  // false (the current scene kept) when it cannot open. The current scene
  // itself: true, nothing happens.
  bool SetCurrentScene(CIScene* scene);

  // The sound of every scene: volume (0 .. 1) and muting, kept across
  // scene switches.
  void SetVolume(float volume);
  float GetVolume() const { return Volume; }
  void SetMuted(bool muted);
  bool IsMuted() const { return Muted; }

  // --- forwarded to the viewer ---
  void UpdateView();
  bool IsViewMoving() const { return Viewer && Viewer->IsMoving(); }
  // Called on the video delivery thread after each new frame reached the
  // viewer (the window wakes its loop to draw it); null: none. Set it before
  // a scene plays.
  using FrameWakeup = void (*)();
  void SetFrameWakeup(FrameWakeup wakeup) { Wakeup.store(wakeup, std::memory_order_release); }
  bool RenderView(const Rect& rect);
  void MouseMove(int32_t x, int32_t y);
  void MouseDown(int32_t x, int32_t y);
  void MouseUp(int32_t x, int32_t y);
  // The camera operations the player's commands reach (virtual so that a
  // test can stand in for the tour).
  virtual void EndZoom();
  virtual void ZoomOutStart();
  virtual void ZoomInStart();
  void ZoomOutSteps(int32_t count);
  void ZoomInSteps(int32_t count);
  virtual void PanLeft();
  virtual void PanRight();
  virtual void TiltUp();
  virtual void TiltDown();
  void SetMotion(double pan, double tilt, double zoom);
  virtual void StopMotion();
  // Drags hold the picture under the pointer and glide on after the release
  // (a video or photo opened on its own), instead of turning the faster the
  // further they go (a package's stored way). Kept across scenes.
  void SetGrabDrag(bool on);
  // How the sphere is shown (ViewMode.h); kept across scenes.
  void SetViewMode(ViewMode mode);
  ViewMode GetViewMode() const { return Mode; }
  // The scene's first view in the current mode (CIViewer::SetInitialView).
  void SetInitialView(double pan, double tilt, double fov);
  void SetDragSpeed(double v);
  double GetDragSpeed() const;
  void SetButtonSpeed(double v);
  double GetButtonSpeed() const;
  void SetDamping(double v);
  double GetDamping() const;
  double GetPan() const;
  void SetPan(double v);
  double GetTilt() const;
  void SetTilt(double v);
  double GetFov() const;
  void SetFov(double v);
  double GetPanMin() const;
  void SetPanMin(double v);
  double GetPanMax() const;
  void SetPanMax(double v);
  double GetTiltMin() const;
  void SetTiltMin(double v);
  double GetTiltMax() const;
  void SetTiltMax(double v);
  double GetFovMin() const;
  void SetFovMin(double v);
  double GetFovMax() const;
  void SetFovMax(double v);
  void SetViewFlag(uint8_t v);
  uint8_t GetViewFlag() const;
  void ClampView();
  bool IsViewReady() const;

  // --- the scene list ---
  int32_t GetSceneCount() const { return SceneList ? SceneList->GetCount() : 0; }
  CIScene* GetSceneAt(int32_t index) const { return SceneList ? SceneList->GetAt(index) : nullptr; }
  bool AddScene(CIScene* scene) { return SceneList && SceneList->Add(scene); }  // adopts
  bool RemoveScene(CIScene* scene);
  void RemoveAllScenes();
  bool ContainsScene(const CIScene* scene) const { return SceneList && SceneList->Contains(scene); }
  CISceneList* GetSceneList() const { return SceneList.get(); }
  CIScene* FindSceneByName(const char16_t* name, int32_t* index) const;
  CIScene* FindSceneById(int32_t id, int32_t* index) const;
  bool CreateSceneList();
  void DeleteSceneList();

  // The current scene's frame (the tour is its frame sink): the video
  // delivery thread, under the scene's lock. The viewer takes the frame and
  // the frame wake-up runs; an empty frame clears the viewer's texture.
  void OnFrame(const VideoFrame& frame) override;

  CIViewer* GetViewer() const { return Viewer.get(); }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

 private:
  // Disconnects the current scene from the viewer (see the header comment)
  // and forgets it. The scene itself is left to the caller.
  void LeaveCurrentScene();

  TickCounter* Clock;
  std::unique_ptr<CISceneList> SceneList;
  std::unique_ptr<CIViewer> Viewer;
  bool GrabDrag = false;            // see SetGrabDrag
  ViewMode Mode{};                  // see SetViewMode (normal)
  CIScene* CurrentScene = nullptr;  // one of SceneList's scenes, or null
  std::atomic<FrameWakeup> Wakeup{nullptr};
  float Volume = 1.0f;
  bool Muted = false;
  void ApplySound(CIScene* scene);
  // The scene's stored view limits, where usable, become the viewer's.
  void ApplyViewLimits(const CIScene& scene);
};

}  // namespace kv
