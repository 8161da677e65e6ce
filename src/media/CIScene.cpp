#include "media/CIScene.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "imaging/CISImage.h"
#include "media/CLens.h"
#include "model/CISFile.h"
#include "model/RecordFormat.h"
#include "video/CIWindowsMedia.h"

namespace kv {

namespace {

// Header fields of the scene record.
using enum CIScene::Field;

}  // namespace

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);  // truncates toward zero
}

CIScene::CIScene() { ResetToDefaults(); }

CIScene::~CIScene() { ReleaseAll(); }

std::unique_ptr<CISObject> CIScene::NewInstance() const { return std::make_unique<CIScene>(); }

std::unique_ptr<CISObject> CIScene::Clone() const {
  auto copy = std::make_unique<CIScene>();
  if (!copy->CopySceneFrom(this)) return nullptr;
  return copy;
}

void CIScene::SetImageDefaults() {
  ImageWidth = ImageHeight = ImageBitDepth = 0;
  HorizontalOrientation = 10;
  VerticalOrientation = 13;
  CircleCenterX = CircleCenterY = InnerRadius = OuterRadius = 0;
  InitialPan = InitialTilt = 0.0;
  InitialFov = 70.0;
  Limits = {};
  ViewFlag = 0;
  Motion = {};
  ViewMode = 0;
}

void CIScene::ResetToDefaults() {
  // The old video goes first, while the frame listener can still be told.
  ReleaseVideoMedia();
  CIMediaElement::ResetToDefaults();
  MediaType = 0;
  MediaKind = kKindRectangular;
  ClassCode = kClassCode;
  SetFrameSink(nullptr);
  SetSampleListener(nullptr, nullptr);
  CreateVideoMedia();
  Lens = std::make_unique<CLens>();
  SetImageDefaults();
}

void CIScene::ReleaseAll() {
  CIMediaElement::ReleaseAll();
  ReleaseVideoMedia();
  Lens.reset();
}

// --- the video media ------------------------------------------------------

bool CIScene::CreateVideoMedia() {
  auto media = std::make_unique<CIWindowsMedia>();
  media->SetFrameSink(this);
  {
    std::lock_guard<std::mutex> guard(SampleMutex);
    if (SampleFunction != nullptr) media->SetSampleCallback(&CIScene::SampleRelay, this);
  }
  // A new video media needs the host's resources to open anything; it gets
  // the ones the scene holds (a media made after Deactivate would otherwise
  // never see them).
  media->SetHostWindow(GetHostWindow());
  media->SetDevice(GetDevice());
  // The media shares the scene's lock from the start, before any graph can
  // present a frame under it.
  media->SetSharedLock(GetLock());
  ReleaseVideoMedia();
  VideoMedia = std::move(media);
  return true;
}

void CIScene::ReleaseVideoMedia() {
  if (!VideoMedia) return;
  VideoMedia->Stop();
  VideoMedia.reset();
}

CIWindowsMedia* CIScene::GetVideoMedia() {
  if (!VideoMedia) CreateVideoMedia();
  return VideoMedia.get();
}

void CIScene::SampleRelay(double time, const MediaSample* sample, void* data) {
  static_cast<CIScene*>(data)->OnVideoSample(time, sample);
}

void CIScene::SetFrameSink(VideoFrameSink* sink) {
  RecursiveLockGuard guard(GetLock());
  Sink = sink;
}

void CIScene::OnFrame(const VideoFrame& frame) {
  // Presentation thread, inside the scene's lock (an empty frame: the window
  // thread, as the video's graph goes).
  if (Sink != nullptr) Sink->OnFrame(frame);
}

void CIScene::SetSampleListener(SampleListener callback, void* data) {
  {
    std::lock_guard<std::mutex> guard(SampleMutex);
    SampleFunction = callback;
    SampleData = data;
  }
  // The video's samples are taken only while someone listens.
  if (VideoMedia)
    VideoMedia->SetSampleCallback(callback != nullptr ? &CIScene::SampleRelay : nullptr,
                                  callback != nullptr ? this : nullptr);
}

void CIScene::OnVideoSample(double time, const MediaSample* sample) {
  std::lock_guard<std::mutex> guard(SampleMutex);
  if (SampleFunction) SampleFunction(this, time, sample, SampleData);
}

// --- playback ---------------------------------------------------------------

bool CIScene::OpenFile(const char16_t* path) {
  NoVideoNamed = false;
  if (!path) return false;
  if (!VideoMedia && !CreateVideoMedia()) return false;
  // Normally shared since CreateVideoMedia; never rewritten while a graph of
  // the media may be presenting under it.
  if (VideoMedia->GetLock() != GetLock()) VideoMedia->SetSharedLock(GetLock());
  if (!VideoMedia->OpenFile(path)) return false;
  ImageWidth = VideoMedia->GetFrameWidth();
  ImageHeight = VideoMedia->GetFrameHeight();
  ImageBitDepth = VideoMedia->GetFrameFormat();
  SetSourcePath(path);

  // The file name follows the last separator of either kind; the base name
  // ends before the file name's last dot (the whole name when it has none).
  const std::u16string_view full(path);
  const size_t slash = full.find_last_of(u"/\\");
  const std::u16string fileName(slash == std::u16string_view::npos ? full : full.substr(slash + 1));
  const size_t dot = fileName.find_last_of(u'.');
  const std::u16string baseName = dot == std::u16string::npos ? fileName : fileName.substr(0, dot);

  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  source.SetLocation(fileName.c_str());
  SetDataSource(&source);
  SetName(baseName.c_str());
  SetDescription(baseName.c_str());
  return true;
}

std::string CIScene::GetOpenError() const {
  if (NoVideoNamed) return "the scene names no video file";
  return VideoMedia ? VideoMedia->GetOpenError() : std::string();
}

bool CIScene::Activate() {
  const CIDataSource* source = GetDataSource();
  NoVideoNamed = !source || source->GetKind() != CIDataSource::kKindFile || !source->GetLocation();
  if (NoVideoNamed) return false;
  const std::u16string location(source->GetLocation());  // OpenFile replaces the data source
  return OpenFile(location.c_str());
}

void CIScene::Deactivate() { ReleaseVideoMedia(); }

bool CIScene::IsMediaOpen() {
  return VideoMedia && VideoMedia->IsMediaOpen() && ImageWidth > 0 && ImageHeight > 0 &&
         (ImageBitDepth == 8 || ImageBitDepth == 24 || ImageBitDepth == 32);
}

bool CIScene::Play() { return VideoMedia && VideoMedia->Play(); }
bool CIScene::Pause() { return VideoMedia && VideoMedia->Pause(); }
bool CIScene::Stop() { return VideoMedia && VideoMedia->Stop(); }
int32_t CIScene::GetDuration() { return VideoMedia ? VideoMedia->GetDuration() : 0; }
int32_t CIScene::GetPosition() { return VideoMedia ? VideoMedia->GetPosition() : 0; }
bool CIScene::SeekTo(int32_t milliseconds) {
  return VideoMedia && VideoMedia->SeekTo(milliseconds);
}
CISImage* CIScene::GetFrameImage() { return VideoMedia ? VideoMedia->GetFrameImage() : nullptr; }

CISImage* CIScene::KeptFrameImage() const {
  auto* self = const_cast<CIScene*>(this);  // the media's accessors are not const
  if (CISImage* image = self->GetFrameImage()) return image;
  return self->CIMediaElement::GetFrameImage();
}

bool CIScene::CaptureFrame(int32_t width, int32_t height, int32_t format, int32_t filter) {
  return VideoMedia && VideoMedia->CaptureFrame(width, height, format, filter);
}

Texture* CIScene::GetVideoTexture() { return VideoMedia ? VideoMedia->GetFrameTexture() : nullptr; }

void CIScene::SetHostWindow(HostEventQueue* window) {
  CIMediaElement::SetHostWindow(window);
  if (VideoMedia) VideoMedia->SetHostWindow(window);
}

void CIScene::SetDevice(GraphicsDevice* device) {
  CIMediaElement::SetDevice(device);
  if (VideoMedia) VideoMedia->SetDevice(device);
}

// --- geometry and copies ------------------------------------------------------

int32_t CIScene::ResetImageCircle() {
  const auto halve = [](int32_t v, int32_t by) {  // rounds toward minus infinity
    return static_cast<int32_t>(std::floor(static_cast<double>(v) / by));
  };
  CircleCenterX = halve(ImageWidth, 2);
  CircleCenterY = halve(ImageHeight, 2);
  const int32_t m = ImageWidth < ImageHeight ? ImageWidth : ImageHeight;
  OuterRadius = halve(m, 2);
  InnerRadius = halve(m, 8);
  return InnerRadius;
}

bool CIScene::SetLens(const CLens* lens) {
  if (!lens || !Lens) return false;
  return Lens->CopyFrom(lens);
}

bool CIScene::CopySceneFrom(const CIScene* other) {
  if (!other || other == this || other->MediaType != MediaType) return false;
  SetLens(other->GetLens());
  SetDataSource(other->GetDataSource());
  SetFrameImage(other->KeptFrameImage());
  SetMediaKind(other->GetMediaKind());
  ImageWidth = other->ImageWidth;
  ImageHeight = other->ImageHeight;
  ImageBitDepth = other->ImageBitDepth;
  HorizontalOrientation = other->HorizontalOrientation;
  VerticalOrientation = other->VerticalOrientation;
  CircleCenterX = other->CircleCenterX;
  CircleCenterY = other->CircleCenterY;
  InnerRadius = other->InnerRadius;
  OuterRadius = other->OuterRadius;
  InitialPan = other->InitialPan;
  InitialTilt = other->InitialTilt;
  InitialFov = other->InitialFov;
  Limits = other->Limits;
  Mapping = other->Mapping;
  ViewFlag = other->ViewFlag;
  Motion = other->Motion;
  ViewMode = other->ViewMode;
  CopyObjectFrom(other);
  return true;
}

// --- records ------------------------------------------------------------------

int32_t CIScene::GetSavedSize() const {
  int32_t size = 376 + GetNameSavedSize() + GetDescriptionSavedSize() + GetParametersSavedSize();
  if (GetDataSource()) size += GetDataSource()->GetSavedSize();
  if (Lens) size += Lens->GetSavedSize();
  if (const CISImage* image = KeptFrameImage()) size += image->GetSavedSize();
  return size;
}

int32_t CIScene::Save(CISFile* file, int32_t offset, void* context,
                      ChildDirectory* directory) const {
  RecordWriter w(file, offset, kHeaderSize, MediaType, MediaKind, Id);
  if (!w.Begin()) return offset;
  w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  w.AddString(kDescriptionAt, kDescriptionAt + 4, Description);
  w.PutI32(kUserFlagAt, UserFlag);
  const int32_t geometry[] = {
      ImageWidth,          ImageHeight,   ImageBitDepth, HorizontalOrientation,
      VerticalOrientation, CircleCenterX, CircleCenterY, InnerRadius,
      OuterRadius};
  for (int i = 0; i < 9; ++i) w.PutI32(kGeometryAt + 4 * i, geometry[i]);
  const double angles[] = {InitialPan,     InitialTilt,   InitialFov,
                           Limits.panMin,  Limits.panMax, Limits.tiltMin,
                           Limits.tiltMax, Limits.fovMin, Limits.fovMax};
  for (int i = 0; i < 9; ++i) w.PutI32(kAnglesAt + 4 * i, TruncateToInt32(angles[i]));
  w.PutI32(kViewFlagAt, ViewFlag ? 1 : 0);
  w.PutI32(kDragSpeedAt, TruncateToInt32(Motion.dragSpeed));
  w.PutI32(kButtonSpeedAt, TruncateToInt32(Motion.buttonSpeed));
  w.PutI32(kViewModeAt, ViewMode);
  w.PutI32(kDampingAt, TruncateToInt32(Motion.damping));

  SaveParameters(w, context);
  const CIDataSource* source = GetDataSource();
  w.SaveNested(kDataSourceAt, kDataSourceAt + 4,
               [&](int32_t at) { return source ? source->Save(file, at, context, nullptr) : at; });
  w.SaveNested(kLensAt, kLensAt + 4, [&](int32_t at) { return Lens ? Lens->Save(file, at) : at; });
  const CISImage* image = KeptFrameImage();
  w.SaveNested(kFrameImageAt, kFrameImageAt + 4,
               [&](int32_t at) { return image ? image->Save(file, at, context, nullptr) : at; });
  const int32_t end = w.Finish(nullptr);
  if (directory) directory->Record(kClassCode, MediaKind, offset, end - offset);
  return end;
}

bool CIScene::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header h;
  if (!rec::ReadCurrentHeader(buffer, offset, h, MediaType)) return false;
  if (!buffer.Has(offset, kHeaderSize)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(int64_t{offset} + at); };
  const RecordBuffer nested = buffer.Nested();

  CLens lens;
  lens.Load(nested, word(kLensAt), 0);
  SetLens(&lens);
  CIDataSource source;
  source.Load(nested, word(kDataSourceAt), device);
  SetDataSource(&source);
  CISImage image;
  image.Load(nested, word(kFrameImageAt), device);
  SetFrameImage(&image);

  if (!LoadObjectFields(buffer, h, ParamSizeRule::NotRead)) return false;
  if (!rec::LoadString(buffer, word(kDescriptionAt), word(kDescriptionAt + 4), Description))
    return false;
  MediaKind = h.kind;
  UserFlag = static_cast<uint8_t>(word(kUserFlagAt) & 0xFF);
  int32_t* geometry[] = {
      &ImageWidth,          &ImageHeight,   &ImageBitDepth, &HorizontalOrientation,
      &VerticalOrientation, &CircleCenterX, &CircleCenterY, &InnerRadius,
      &OuterRadius};
  for (int i = 0; i < 9; ++i) *geometry[i] = word(kGeometryAt + 4 * i);
  double* angles[] = {&InitialPan,     &InitialTilt,   &InitialFov,
                      &Limits.panMin,  &Limits.panMax, &Limits.tiltMin,
                      &Limits.tiltMax, &Limits.fovMin, &Limits.fovMax};
  for (int i = 0; i < 9; ++i) *angles[i] = word(kAnglesAt + 4 * i);
  ViewFlag = word(kViewFlagAt) != 0 ? 1 : 0;
  Motion.dragSpeed = word(kDragSpeedAt);
  Motion.buttonSpeed = word(kButtonSpeedAt);
  ViewMode = word(kViewModeAt);
  Motion.damping = word(kDampingAt);
  return true;
}

}  // namespace kv
