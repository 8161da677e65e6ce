// CIMediaElement: the common base of everything the viewer can show or play
// (scene, tour, package root, video media). It carries the media record's
// type and kind codes, the playback interface (open, play, pause, stop,
// seek, duration, position, play state), the host's resources the media
// needs (the host window's event queue and the graphics device, both lent),
// a frame image, the source path and a lock.
//
// The base stores values and refuses playback (false); derived classes
// override what they support, and containers forward to what they hold.
//
// Locks: GetLock() is the shared lock when one is set (a scene shares its
// lock with its video media), else the element's own. The base takes no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "model/CISObject.h"
#include "model/OwnedString.h"
#include "platform/sys/RecursiveLock.h"

namespace kv {

class CISImage;
class GraphicsDevice;
class HostEventQueue;

class CIMediaElement : public CISObject {
 public:
  // PlayState values.
  static constexpr int32_t kPlayStateNone = 0;
  static constexpr int32_t kPlayStatePlaying = 1;
  static constexpr int32_t kPlayStatePaused = 2;
  static constexpr int32_t kPlayStateStopped = 3;

  CIMediaElement();
  ~CIMediaElement() override;

  // --- CISObject ---
  // CISObject defaults, then MediaKind 1 and every other field zero or null
  // (the lock is not touched).
  void ResetToDefaults() override;
  // The CISObject clearing, then Stop, ReleaseFrameImage, FreeSourcePath.
  void ReleaseAll() override;

  // --- playback (base: refused) ---
  virtual bool OpenFile(const char16_t* path);
  virtual bool IsMediaOpen();
  virtual bool Play();
  virtual bool Pause();
  virtual bool Stop();
  virtual int32_t GetDuration();  // milliseconds; base: the stored Duration
  virtual int32_t GetPosition();  // milliseconds; base: the stored Position
  virtual bool SeekTo(int32_t milliseconds);

  // --- frame image (owned) ---
  virtual CISImage* GetFrameImage();
  // False for null or an invalid image; the stored image itself: true, no
  // copy; otherwise a clone replaces the stored image (false, unchanged, when
  // the clone is not valid).
  bool SetFrameImage(const CISImage* image);
  void ReleaseFrameImage();

  int32_t GetMediaType() const { return MediaType; }
  int32_t GetMediaKind() const { return MediaKind; }
  void SetMediaKind(int32_t kind) { MediaKind = kind; }
  int32_t GetPlayState() const { return PlayState; }

  // --- host resources (lent, never released here) ---
  virtual void SetHostWindow(HostEventQueue* window) { HostWindow = window; }
  virtual void SetDevice(GraphicsDevice* device) { Device = device; }
  HostEventQueue* GetHostWindow() const { return HostWindow; }
  GraphicsDevice* GetDevice() const { return Device; }

  // --- source path (owned copy) ---
  // Null: false, unchanged; the stored pointer itself: true; else a copy.
  bool SetSourcePath(const char16_t* path) { return SourcePath.Set(path); }
  const char16_t* GetSourcePath() const { return SourcePath.Get(); }  // null when unset
  void FreeSourcePath() { SourcePath.Clear(); }

  // Two stored flags that nothing in the system reads.
  uint8_t GetMediaFlag1() const { return MediaFlag1; }
  void SetMediaFlag1(uint8_t flag) { MediaFlag1 = flag; }
  uint8_t GetMediaFlag2() const { return MediaFlag2; }
  void SetMediaFlag2(uint8_t flag) { MediaFlag2 = flag; }

  // --- lock ---
  RecursiveLock* GetLock() { return SharedLock != nullptr ? SharedLock : &OwnLock; }
  // Borrowed; null returns to the element's own lock.
  void SetSharedLock(RecursiveLock* lock) { SharedLock = lock; }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

  int32_t MediaType = 0;  // record type: 0 scene / unopened video, 1 tour, 6 audio, 7 video, 9 root
  int32_t MediaKind = 1;  // record kind
  int32_t Duration = 0;   // ms
  int32_t Position = 0;   // ms
  int32_t PlayState = kPlayStateNone;
  GraphicsDevice* Device = nullptr;
  HostEventQueue* HostWindow = nullptr;
  std::unique_ptr<CISImage> FrameImage;
  OwnedString SourcePath;
  uint8_t MediaFlag1 = 0;
  uint8_t MediaFlag2 = 0;
  RecursiveLock* SharedLock = nullptr;
  RecursiveLock OwnLock;
};

}  // namespace kv
