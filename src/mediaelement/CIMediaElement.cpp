/*
 * Holds a media element's stored state and refuses playback requests, leaving real playback to
 * overrides. Construction and destruction run the same ResetToDefaults and ReleaseAll that can
 * also be called on a live object.
 */
#include "mediaelement/CIMediaElement.h"

#include "imaging/CISImage.h"

namespace kv {

CIMediaElement::CIMediaElement() { CIMediaElement::ResetToDefaults(); }

CIMediaElement::~CIMediaElement() { CIMediaElement::ReleaseAll(); }

std::unique_ptr<CISObject> CIMediaElement::NewInstance() const {
  return std::make_unique<CIMediaElement>();
}

void CIMediaElement::ResetToDefaults() {
  CISObject::ResetToDefaults();
  MediaType = 0;
  MediaKind = 1;
  Duration = 0;
  Position = 0;
  PlayState = kPlayStateNone;
  Device = nullptr;
  HostWindow = nullptr;
  FrameImage.reset();
  SourcePath.Clear();
  MediaFlag1 = 0;
  MediaFlag2 = 0;
  SharedLock = nullptr;
}

void CIMediaElement::ReleaseAll() {
  CISObject::ReleaseAll();
  // Stop is virtual: on a live object the override runs, but from this class's destructor only the
  // base version does, so a derived class has to stop its own playback earlier.
  Stop();
  ReleaseFrameImage();
  FreeSourcePath();
}

bool CIMediaElement::OpenFile(const char16_t*) { return false; }
bool CIMediaElement::IsMediaOpen() { return false; }
bool CIMediaElement::Play() { return false; }
bool CIMediaElement::Pause() { return false; }
bool CIMediaElement::Stop() { return false; }
int32_t CIMediaElement::GetDuration() { return Duration; }
int32_t CIMediaElement::GetPosition() { return Position; }
bool CIMediaElement::SeekTo(int32_t) { return false; }

CISImage* CIMediaElement::GetFrameImage() { return FrameImage.get(); }

bool CIMediaElement::SetFrameImage(const CISImage* image) {
  if (image == nullptr || !image->IsValid()) return false;
  if (image == FrameImage.get()) return true;
  std::unique_ptr<CISObject> copy = image->Clone();
  auto* copied = dynamic_cast<CISImage*>(copy.get());
  if (copied == nullptr || !copied->IsValid()) return false;
  // Ownership moves only once the clone has proved valid; until then copy would destroy it and the
  // stored image stays.
  copy.release();
  ReleaseFrameImage();
  FrameImage.reset(copied);
  return true;
}

void CIMediaElement::ReleaseFrameImage() { FrameImage.reset(); }

}  // namespace kv
