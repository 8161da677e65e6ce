#include "controls/CISBackground.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "imaging/CISImage.h"
#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

const LegacyBandRole kLegacyBandRoles[kLegacyBandRoleCount] = {
    {kTopLeftBand, {1, 1, 0, 0}},     {kTopPadding, {1, 1, 1, 0}},
    {kTopRightBand, {0, 1, 1, 0}},    {kRightPadding, {0, 1, 1, 1}},
    {kBottomRightBand, {0, 0, 1, 1}}, {kBottomPadding, {1, 0, 1, 1}},
    {kBottomLeftBand, {1, 0, 0, 1}},  {kLeftPadding, {1, 1, 0, 1}},
    {kViewArea, {1, 1, 1, 1}},
};

namespace {

int32_t Truncated(float v) {
  if (!std::isfinite(v) || v <= -2147483648.0f || v >= 2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

int32_t LegacyPercentOf(int32_t reference, float percent) {
  return Truncated((percent / 100.0f) * static_cast<float>(reference));
}

int32_t LegacyScaledPercent(int32_t reference, float percent) {
  return Truncated((static_cast<float>(reference) * percent) / 100.0f);
}

// ---------------------------------------------------------------------------
// Lifecycle

CISBackground::CISBackground(CISComponent* parent) : CISBackground(parent, kComponentBackground) {}

CISBackground::CISBackground(CISComponent* parent, int32_t type) : CISContainer(parent, type) {
  OwnDefaults();
  Type = type;
}

CISBackground::~CISBackground() {
  // Bands borrow the image: they go first.
  Bands.reset();
}

void CISBackground::OwnDefaults() {
  Bands = std::make_unique<CISPartitionList>();
  Image.reset();
}

void CISBackground::ResetToDefaults() {
  CISContainer::ResetToDefaults();
  Bands.reset();
  OwnDefaults();
}

void CISBackground::ReleaseAll() {
  CISContainer::ReleaseAll();
  Bands.reset();
  Image.reset();
}

std::unique_ptr<CISComponent> CISBackground::CreateInstance() const {
  auto b = std::make_unique<CISBackground>();
  b->SetFactory(Factory);
  return b;
}

bool CISBackground::CopyFrom(const CISComponent* other) {
  return CopyBackgroundFrom(dynamic_cast<const CISBackground*>(other));
}

bool CISBackground::CopyBackgroundFrom(const CISBackground* background) {
  if (!background || background == this || background->GetComponentType() != GetComponentType())
    return false;
  if (background->Image) {
    auto copy = std::make_unique<CISImage>();
    if (!copy->CopyImageFrom(background->Image.get())) return false;
    if (Bands) Bands->SetPartitionsImage(copy.get());
    Image = std::move(copy);
  } else {
    if (Bands) Bands->SetPartitionsImage(nullptr);
    Image.reset();
  }
  Bands = std::make_unique<CISPartitionList>();
  if (background->Bands) {
    for (const auto& band : background->Bands->GetPartitions()) {
      auto copy = std::make_unique<CISPartition>(this);
      copy->CopyPartition(band.get());
      AddBandObject(std::move(copy));
    }
  }
  return CopyContainerFrom(background);
}

// ---------------------------------------------------------------------------
// Image and bands

bool CISBackground::HasImage() const { return Image && Image->IsValid(); }

bool CISBackground::SetImage(const CISImage* image) {
  if (!image) return false;
  if (image == Image.get()) return true;
  auto copy = std::make_unique<CISImage>();
  if (!copy->CopyImageFrom(image)) return false;
  Image = std::move(copy);
  if (Bands) Bands->SetPartitionsImage(Image.get());
  return true;
}

CISPartition* CISBackground::GetBand(int32_t index) const {
  return Bands ? Bands->GetPartitionAt(index) : nullptr;
}

CISPartition* CISBackground::AddBand(const BandLayout& layout) {
  const char16_t* name = layout.name;
  auto band = std::make_unique<CISPartition>(this);
  if (name && !band->SetName(name)) return nullptr;
  band->SetDesignPlacement(layout.design);
  band->SetPlacement(layout.design);
  band->Margins = {layout.marginLeft, layout.marginTop, layout.marginRight, layout.marginBottom};
  band->Anchors = {static_cast<uint8_t>(layout.anchorLeft), static_cast<uint8_t>(layout.anchorTop),
                   static_cast<uint8_t>(layout.anchorRight),
                   static_cast<uint8_t>(layout.anchorBottom)};
  if (layout.replace && name && Bands) {
    while (CISPartition* old = Bands->FindPartitionByName(name, nullptr))
      Bands->RemovePartition(old);
  }
  CISPartition* raw = band.get();
  return AddBandObject(std::move(band)) ? raw : nullptr;
}

bool CISBackground::AddBandObject(CISPartition* band) {
  if (!band) return false;
  if (!Bands) Bands = std::make_unique<CISPartitionList>();
  if (Bands->ContainsPartition(band)) return false;
  band->SetParent(this);
  band->SetImage(Image.get());
  return Bands->AddPartition(band);
}

bool CISBackground::AddBandObject(std::unique_ptr<CISPartition> band) {
  if (!band) return false;
  if (ContainsBand(band.get())) {
    (void)band.release();  // already owned
    return false;
  }
  CISPartition* raw = band.release();
  if (AddBandObject(raw)) return true;
  delete raw;
  return false;
}

bool CISBackground::RemoveBand(CISPartition* band) { return Bands && Bands->RemovePartition(band); }

bool CISBackground::ContainsBand(const CISPartition* band) const {
  return Bands && Bands->ContainsPartition(band);
}

CISPartition* CISBackground::FindBandByName(const char16_t* name, int32_t* outIndex) const {
  if (!Bands) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Bands->FindPartitionByName(name, outIndex);
}

CISPartition* CISBackground::FindBandById(int32_t id, int32_t* outIndex) const {
  if (!Bands) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Bands->FindPartitionById(id, outIndex);
}

// ---------------------------------------------------------------------------
// Size and layout

void CISBackground::GetSizeOut(int32_t* width, int32_t* height) const {
  if (width) *width = Bounds.Width;
  if (height) *height = Bounds.Height;
}

BackgroundSize CISBackground::GetMinimumSize() const {
  const CISPartition* b[8] = {};
  const char16_t* const names[8] = {kTopLeftBand,    kTopPadding,      kTopRightBand,
                                    kRightPadding,   kBottomRightBand, kBottomPadding,
                                    kBottomLeftBand, kLeftPadding};
  for (int i = 0; i < 8; ++i) {
    b[i] = FindBandByName(names[i], nullptr);
    if (!b[i]) return {};
  }
  const auto w = [&](int i) { return int64_t{b[i]->DesignPlacement().Width}; };
  const auto h = [&](int i) { return int64_t{b[i]->DesignPlacement().Height}; };
  // 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom,
  // 6 bottom-left, 7 left.
  const int64_t width = std::max({w(0) + w(2), w(6) + w(4), w(7) + w(3)});
  const int64_t height = std::max({h(0) + h(6), h(2) + h(4), h(1) + h(5)});
  return {Wrap(width), Wrap(height)};
}

void CISBackground::ResizeTo(int32_t width, int32_t height) {
  if (!Bands) return;
  Bounds.Width = width;
  Bounds.Height = height;
  const Rect oldRect{0, 0, Design.Width, Design.Height};
  const Rect newRect{0, 0, width, height};
  std::vector<CISComponent*> bands;
  for (const auto& band : Bands->GetPartitions()) bands.push_back(band.get());
  LayoutComponents(bands, {.oldRect = oldRect, .newRect = newRect, .anchorTarget = this});
  // Strips follow their band (they are cut from its rectangle).
  for (const auto& band : Bands->GetPartitions()) band->PlaceStrips();
  if (bands.empty()) {
    LayoutChildren({.oldRect = oldRect, .newRect = newRect, .anchorTarget = this});
    return;
  }
  std::vector<LayoutRegion> regions;
  for (const auto& band : Bands->GetPartitions()) {
    if (band->GetStripCount() >= 2) {
      for (const auto& strip : band->GetStrips())
        regions.push_back({strip->GetDesignRect(), strip->GetRect(), strip->GetArrangeMode(),
                           strip->GetSpacing()});
    } else {
      regions.push_back(
          {band->GetDesignRect(), band->GetRect(), band->GetArrangeMode(), band->GetSpacing()});
    }
  }
  LayoutChildren({.oldRect = oldRect,
                  .newRect = Rect{0, 0, Bounds.Width, Bounds.Height},
                  .anchorTarget = this,
                  .regions = regions});
}

// ---------------------------------------------------------------------------
// Drawing

bool CISBackground::FireWholeRender(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                    int32_t phase) {
  FireRenderEvent(kEventRender, sprite, Wrap(int64_t{originX} + Bounds.X),
                  Wrap(int64_t{originY} + Bounds.Y), Bounds.Width, Bounds.Height, phase);
  return true;
}

bool CISBackground::RenderBandList(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                   uint32_t colour) {
  if (!Bands) return false;
  const int32_t x = Wrap(int64_t{originX} + Bounds.X), y = Wrap(int64_t{originY} + Bounds.Y);
  bool drew = false;
  // By index: a render listener may change the bands.
  for (int32_t i = 0; i < Bands->GetPartitionCount(); ++i)
    drew = Bands->GetPartitionAt(i)->Render(sprite, x, y, colour) || drew;
  return drew;
}

bool CISBackground::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (Hidden == 1) return false;
  if (RenderListenerCount > 0) return FireWholeRender(sprite, originX, originY, kPhaseWhole);
  const bool bands = RenderBandList(sprite, originX, originY, colour);
  const bool children = CISContainer::Render(sprite, originX, originY, colour);
  return bands || children;
}

bool CISBackground::RenderBands(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                uint32_t colour) {
  if (Hidden == 1) return false;
  if (RenderListenerCount > 0) return FireWholeRender(sprite, originX, originY, kPhaseBands);
  return RenderBandList(sprite, originX, originY, colour);
}

bool CISBackground::RenderChildren(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                   uint32_t colour) {
  if (Hidden == 1) return false;
  if (RenderListenerCount > 0) return FireWholeRender(sprite, originX, originY, kPhaseChildren);
  return CISContainer::Render(sprite, originX, originY, colour);
}

// ---------------------------------------------------------------------------
// Records

int32_t CISBackground::GetSavedSize() const {
  return 544 + GetNameSavedSize() + GetParametersSavedSize() + (Image ? Image->GetSavedSize() : 0) +
         (Bands ? Bands->GetSavedSize() : 0) + (Children ? Children->GetSavedSize() : 0);
}

int32_t CISBackground::Save(CISFile* file, int32_t offset, void* context,
                            ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.SaveNested(kImageOffsetAt, kImageSizeAt, [&](int32_t at) {
    return Image ? Image->Save(file, at, context, nullptr) : at;
  });
  writer.SaveNested(kBandListOffsetAt, kBandListSizeAt, [&](int32_t at) {
    return Bands ? Bands->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  SaveChildList(writer, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory);
}

bool CISBackground::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, Type)) return false;
  const int64_t base = offset;
  if (header.headerSize < kHeaderSize || !buffer.Has(base, kHeaderSize)) return false;
  const int32_t imageOffset = buffer.I32(base + kImageOffsetAt);
  const int32_t imageSize = buffer.I32(base + kImageSizeAt);
  if (imageOffset < header.headerSize || imageSize == 0) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  const RecordBuffer nested = buffer.Nested();
  auto image = std::make_unique<CISImage>();
  if (!image->Load(nested, imageOffset, device) || !image->IsValid()) return false;

  Bands.reset();  // the bands borrow the old image
  Image = std::move(image);
  const int32_t bandOffset = buffer.I32(base + kBandListOffsetAt);
  const int32_t bandSize = buffer.I32(base + kBandListSizeAt);
  auto bands = std::make_unique<CISPartitionList>();
  // Absolute offsets: a list right after the header of a record at 0 counts.
  // A damaged list leaves an empty one, as a record without a list does: no
  // band is drawn either way, and the background saves and reads back to
  // the same bytes.
  if (bandOffset >= header.headerSize && bandSize != 0 && bands->Load(nested, bandOffset, device)) {
    bands->SetPartitionsParent(this);
    bands->SetPartitionsImage(Image.get());
  } else {
    bands = std::make_unique<CISPartitionList>();
  }
  Bands = std::move(bands);
  return LoadContainerFields(buffer, offset, header, device);
}

bool CISBackground::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                               int32_t referenceHeight, GraphicsDevice* device) {
  return LoadLegacyBackground(buffer, offset, referenceWidth, referenceHeight, device);
}

bool CISBackground::LoadLegacyBackground(const RecordBuffer& buffer, int32_t offset,
                                         int32_t referenceWidth, int32_t referenceHeight,
                                         GraphicsDevice* device) {
  namespace lb = legacy_background;
  namespace band = legacy_band;
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + lb::kTypeAt, type) || (type != lb::kFixedType && type != lb::kType))
    return false;
  if (!buffer.Has(base, lb::kRecordEnd) || !buffer.EnterRecord()) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t count = word(lb::kBandCountAt);
  const int32_t directory = word(lb::kBandDirectoryAt);
  // The count is bounded by the bytes of its directory.
  if (count <= 0 || !buffer.Has(directory, int64_t{count} * 8)) return false;
  std::optional<std::u16string> name;
  if (!rec::ReadLegacyString(buffer, word(lb::kNameAt), word(lb::kNameAt + 4), name)) return false;

  const RecordBuffer nested = buffer.Nested();
  auto image = std::make_unique<CISImage>();
  if (!image->Load(nested, word(lb::kImageAt), device) || !image->IsValid()) return false;
  Bands.reset();  // the bands borrow the old image
  Image = std::move(image);

  Design = {LegacyScaledPercent(referenceWidth, buffer.F32(base + lb::kXAt)),
            LegacyScaledPercent(referenceHeight, buffer.F32(base + lb::kYAt)), word(lb::kWidthAt),
            word(lb::kHeightAt)};

  Bands = std::make_unique<CISPartitionList>();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t entryType = buffer.I32(int64_t{directory} + int64_t{i} * 4);
    const int64_t at = buffer.I32(int64_t{directory} + (int64_t{count} + i) * 4);
    if (entryType != band::kType || !buffer.Has(at, band::kRecordEnd) ||
        buffer.I32(at + band::kTypeAt) != band::kType)
      continue;
    const int32_t role = buffer.I32(at + band::kRoleAt);
    if (role < 0 || role >= kLegacyBandRoleCount) continue;
    const int64_t left = LegacyPercentOf(referenceWidth, buffer.F32(at + band::kLeftAt));
    const int64_t top = LegacyPercentOf(referenceHeight, buffer.F32(at + band::kTopAt));
    const int64_t w = LegacyScaledPercent(referenceWidth, buffer.F32(at + band::kWidthAt));
    const int64_t h =
        int64_t{LegacyScaledPercent(referenceHeight, buffer.F32(at + band::kHeightAt))} + 1;
    const int64_t rightMargin = int64_t{referenceWidth} - left - w - 1;
    const int64_t bottomMargin = int64_t{referenceHeight} - top - h;

    int32_t mode = kArrangeKeepOffset;
    bool vertical = false;
    if (buffer.I32(at + band::kHasArrangementAt) == 1) {
      switch (buffer.I32(at + band::kArrangementAt)) {
        case 0:
          mode = kArrangeCentredRow;
          break;
        case 1:
          mode = kArrangeCentredColumn;
          vertical = true;
          break;
        case 2:
          mode = kArrangeCentredRowMiddle;
          break;
        case 3:
          mode = kArrangeCentredRowMiddle;
          vertical = true;
          break;
        default:
          break;
      }
    }
    const LegacyBandRole& r = kLegacyBandRoles[role];
    CISPartition* added = nullptr;
    if (role == kLegacyViewAreaRole) {
      // The stored width and height of the view area are its right and
      // bottom margins.
      added = AddBand({.name = r.name,
                       .replace = true,
                       .design = {Wrap(left), Wrap(top), Wrap(w + 1), Wrap(h)},
                       .anchorLeft = true,
                       .anchorTop = true,
                       .anchorRight = true,
                       .anchorBottom = true,
                       .marginLeft = Wrap(left),
                       .marginTop = Wrap(top),
                       .marginRight = Wrap(w),
                       .marginBottom = Wrap(h)});
    } else {
      added = AddBand({.name = r.name,
                       .replace = true,
                       .design = {Wrap(left), Wrap(top), Wrap(w + 1), Wrap(h)},
                       .anchorLeft = r.anchors.Left == 1,
                       .anchorTop = r.anchors.Top == 1,
                       .anchorRight = r.anchors.Right == 1,
                       .anchorBottom = r.anchors.Bottom == 1,
                       .marginLeft = Wrap(left),
                       .marginTop = Wrap(top),
                       .marginRight = Wrap(rightMargin),
                       .marginBottom = Wrap(bottomMargin)});
    }
    if (!added) continue;
    added->SetArrangeMode(mode);
    added->SetTileMode(buffer.I32(at + band::kTileModeAt));
    added->SetSpacing(buffer.I32(at + band::kSpacingAt));
    const int32_t strips = buffer.I32(at + band::kStripCountAt);
    const int32_t extent =
        vertical ? added->DesignPlacement().Width : added->DesignPlacement().Height;
    // A strip is at least one pixel of the band: larger counts are not split.
    if (strips > 1 && strips <= band::kMaxStrips && strips <= extent)
      added->SplitIntoStrips(vertical ? CISPartition::kSideBySide : CISPartition::kStacked, strips,
                             mode);
  }
  Name.Clear();
  if (name) Name.Set(std::move(*name));
  Id = word(lb::kIdAt);
  return true;
}

bool CISBackground::LoadLegacyBackgroundAndChildren(const RecordBuffer& buffer,
                                                    int32_t backgroundOffset,
                                                    int32_t childrenOffset, int32_t referenceWidth,
                                                    int32_t referenceHeight,
                                                    GraphicsDevice* device) {
  if (!LoadLegacyBackground(buffer, backgroundOffset, referenceWidth, referenceHeight, device))
    return false;
  CISContainer::LoadLegacy(buffer, childrenOffset, referenceWidth, referenceHeight, device);
  return true;
}

}  // namespace kv
