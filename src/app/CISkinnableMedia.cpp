#include "app/CISkinnableMedia.h"

#include "model/CISMemoryFile.h"
#include "model/FileData.h"
#include "model/RecordFormat.h"
#include "platform/sys/FileReplacing.h"
#include "platform/sys/Utf.h"
#include "skin/CBrindleSkin.h"

namespace kv {

CISkinnableMedia::CISkinnableMedia() { CISkinnableMedia::ResetToDefaults(); }

CISkinnableMedia::~CISkinnableMedia() { CISkinnableMedia::ReleaseAll(); }

std::unique_ptr<CISObject> CISkinnableMedia::NewInstance() const {
  return std::make_unique<CISkinnableMedia>();
}

void CISkinnableMedia::ResetToDefaults() {
  CIMediaElement::ResetToDefaults();
  MediaType = kMediaType;
  MediaKind = kMediaKind;
  ClassCode = kClassCode;
  Tour.reset();
  if (OwnsSkin) delete Skin;
  Skin = nullptr;
  OwnsSkin = 1;
  SkinFactory = nullptr;
  SkinFactoryData = nullptr;
}

void CISkinnableMedia::ReleaseAll() {
  CIMediaElement::ReleaseAll();
  Tour.reset();
  if (OwnsSkin) {
    delete Skin;
    Skin = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Tour and skin

void CISkinnableMedia::SetSkinFactory(SkinFactoryCallback callback, void* data) {
  SkinFactory = callback;
  SkinFactoryData = data;
}

bool CISkinnableMedia::SetTour(CIVirtualTour* tour) {
  if (!tour) return false;
  if (tour == Tour.get()) return true;
  Tour.reset(tour);
  return true;
}

bool CISkinnableMedia::SetSkin(CISSkin* skin) {
  if (!skin) return false;
  if (skin == Skin) return true;
  // A skin the root does not own (one handed to a window) is left alive.
  if (OwnsSkin) delete Skin;
  Skin = skin;
  OwnsSkin = 1;
  return true;
}

std::unique_ptr<CISSkin> CISkinnableMedia::MakeSkin() {
  std::unique_ptr<CISSkin> skin;
  if (SkinFactory) skin.reset(SkinFactory(this, SkinFactoryData));
  if (!skin) skin = std::make_unique<CBrindleSkin>();
  return skin;
}

// ---------------------------------------------------------------------------
// Playback and host resources go to the tour

bool CISkinnableMedia::IsMediaOpen() { return Tour && Tour->IsMediaOpen(); }
bool CISkinnableMedia::Play() { return Tour && Tour->Play(); }
bool CISkinnableMedia::Pause() { return Tour && Tour->Pause(); }
bool CISkinnableMedia::Stop() { return Tour && Tour->Stop(); }
int32_t CISkinnableMedia::GetDuration() { return Tour ? Tour->GetDuration() : 0; }
int32_t CISkinnableMedia::GetPosition() { return Tour ? Tour->GetPosition() : 0; }
bool CISkinnableMedia::SeekTo(int32_t milliseconds) { return Tour && Tour->SeekTo(milliseconds); }

void CISkinnableMedia::SetHostWindow(HostEventQueue* window) {
  CIMediaElement::SetHostWindow(window);
  if (Tour) Tour->SetHostWindow(window);
}

void CISkinnableMedia::SetDevice(GraphicsDevice* device) {
  CIMediaElement::SetDevice(device);
  if (Tour) Tour->SetDevice(device);
}

// ---------------------------------------------------------------------------
// Files

bool CISkinnableMedia::OpenFile(const char16_t* path) {
  if (!path) return false;
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> bytes = ReadWholeFile(path, &size);
  if (!bytes || size <= 0) return false;
  return Load(RecordBuffer(bytes.get(), static_cast<size_t>(size)), 0, GetDevice());
}

namespace {

// A memory file that remembers a write it could not take (out of memory).
class CheckedMemoryFile : public CISMemoryFile {
 public:
  int32_t Write(const void* data, int32_t size, int32_t count) override {
    const int32_t written = CISMemoryFile::Write(data, size, count);
    if (size > 0 && count > 0 && written != count) Failed = true;
    return written;
  }
  bool Failed = false;
};

}  // namespace

bool CISkinnableMedia::SaveToFile(const char16_t* path) {
  if (!path) return false;
  // The record is made whole in memory, then written to a temporary file
  // beside the target and renamed over it: a save that fails leaves the old
  // file as it was and no part of the new one.
  CheckedMemoryFile record;
  const int32_t end = Save(&record, 0, reinterpret_cast<void*>(kFileContext), nullptr);
  if (end <= 0 || record.Failed || end > record.GetSize()) return false;
  return WriteFileReplacing(Utf16ToUtf8(path), record.GetBuffer(), static_cast<size_t>(end),
                            nullptr);
}

// ---------------------------------------------------------------------------
// Records

int32_t CISkinnableMedia::GetSavedSize() const {
  return GetNameSavedSize() + GetDescriptionSavedSize() + GetParametersSavedSize() +
         (Tour ? Tour->GetSavedSize() : 0) + (Skin ? Skin->GetSavedSize() : 0) + 192;
}

int32_t CISkinnableMedia::Save(CISFile* file, int32_t offset, void* context,
                               ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, MediaType, MediaKind, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  w.AddString(kDescriptionSizeAt, kDescriptionOffsetAt, Description);
  w.PutI32(kClassCodeAt, ClassCode);
  if (Tour) {
    w.PutI32(kTourClassCodeAt, Tour->GetClassCode());
    w.PutI32(kTourTypeAt, Tour->GetMediaType());
    w.PutI32(kTourKindAt, Tour->GetMediaKind());
  }
  SaveParameters(w, context);
  w.SaveNested(kTourOffsetAt, kTourSizeAt,
               [&](int32_t at) { return Tour ? Tour->Save(file, at, context, nullptr) : at; });
  w.SaveNested(kSkinOffsetAt, kSkinSizeAt,
               [&](int32_t at) { return Skin ? Skin->Save(file, at, context, nullptr) : at; });
  return w.Finish(directory);
}

bool CISkinnableMedia::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  if (!buffer.valid()) return false;
  rec::Header header;
  if (!rec::ReadHeader(buffer, offset, header) || !rec::IsCurrent(header)) return false;
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  if (word(kClassCodeAt) != ClassCode || word(kTourClassCodeAt) != CIVirtualTour::kClassCode)
    return false;
  if (word(kTourTypeAt) != CIVirtualTour::kMediaType ||
      word(kTourKindAt) != CIVirtualTour::kMediaKind)
    return false;
  // The strings must be readable before anything is built.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;
  const int32_t descriptionSize = word(kDescriptionSizeAt);
  if (descriptionSize > 0 && !buffer.ReadTerminatedString(word(kDescriptionOffsetAt))) return false;

  const RecordBuffer nested = buffer.Nested();
  auto tour = std::make_unique<CIVirtualTour>();
  tour->SetHostWindow(GetHostWindow());
  tour->SetDevice(GetDevice());
  if (!tour->Load(nested, word(kTourOffsetAt), device)) return false;
  std::unique_ptr<CISSkin> skin = MakeSkin();
  if (!skin || !skin->Load(nested, word(kSkinOffsetAt), device)) return false;

  // Commit.
  Tour = std::move(tour);
  if (OwnsSkin) delete Skin;
  Skin = skin.release();
  OwnsSkin = 1;
  ClearParameters();
  auto parameters = std::make_unique<CISParameterList>();
  const int32_t parameterOffset = buffer.I32(base + rec::kParamOffsetAt);
  if (!parameters->Load(nested, parameterOffset, device))
    parameters = std::make_unique<CISParameterList>();
  Parameters = std::move(parameters);
  Name.Clear();
  if (header.nameSize > 0) rec::LoadString(buffer, header.nameSize, header.nameOffset, Name);
  Description.Clear();
  if (descriptionSize > 0)
    rec::LoadString(buffer, descriptionSize, word(kDescriptionOffsetAt), Description);
  Id = header.id;
  return true;
}

}  // namespace kv
