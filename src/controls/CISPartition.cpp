#include "controls/CISPartition.h"

#include <algorithm>
#include <tuple>

#include "imaging/CISImage.h"
#include "model/CISFile.h"
#include "model/NamedLookup.h"
#include "model/OwningList.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// Share i of n of a length starting at `start`: (offset, length); the last
// share takes the remainder. Division truncates towards zero.
std::pair<int32_t, int32_t> Share(int32_t start, int32_t length, int32_t i, int32_t n) {
  const int32_t part = length / n;
  const int32_t size = i == n - 1 ? part + length % n : part;
  return {static_cast<int32_t>(static_cast<uint32_t>(int64_t{start} + int64_t{i} * part)), size};
}

}  // namespace

// ---------------------------------------------------------------------------
// Partition

CISPartition::CISPartition(CISComponent* parent) : CISComponent(parent) { OwnDefaults(); }

CISPartition::~CISPartition() { Strips.clear(); }

void CISPartition::OwnDefaults() {
  Type = kComponentPartition;
  Image = nullptr;
  TileMode = 0;
  ArrangeMode = 0;
  Spacing = 2;
}

void CISPartition::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  OwnDefaults();
}

void CISPartition::ReleaseAll() {
  CISComponent::ReleaseAll();
  RemoveAllStrips();
}

std::unique_ptr<CISComponent> CISPartition::CreateInstance() const {
  return std::make_unique<CISPartition>();
}

bool CISPartition::CopyFrom(const CISComponent* other) {
  return CopyPartition(dynamic_cast<const CISPartition*>(other));
}

bool CISPartition::CopyPartition(const CISPartition* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  CISComponent::CopyFrom(other);
  RemoveAllStrips();
  for (const auto& strip : other->Strips) {
    auto copy = std::make_unique<CISPartitionStrip>(this);
    copy->CopyStrip(strip.get());
    AddStrip(std::move(copy));
  }
  TileMode = other->TileMode;
  Image = other->Image;
  ArrangeMode = other->ArrangeMode;
  Spacing = other->Spacing;
  return true;
}

CISPartitionStrip* CISPartition::GetStripAt(int32_t index) const {
  if (index < 0 || index >= GetStripCount()) return nullptr;
  return Strips[static_cast<size_t>(index)].get();
}

bool CISPartition::ContainsStrip(const CISPartitionStrip* strip) const {
  return HoldsItem(Strips, strip);
}

bool CISPartition::AddStrip(CISPartitionStrip* strip) {
  if (!strip || ContainsStrip(strip)) return false;
  strip->SetParent(this);
  Strips.emplace_back(strip);
  return true;
}

bool CISPartition::AddStrip(std::unique_ptr<CISPartitionStrip> strip) {
  if (!strip) return false;
  if (ContainsStrip(strip.get())) {
    (void)strip.release();  // already owned
    return false;
  }
  return AddStrip(strip.release());
}

bool CISPartition::RemoveStrip(CISPartitionStrip* strip) { return EraseHeldItem(Strips, strip); }

void CISPartition::RemoveAllStrips() {
  std::vector<std::unique_ptr<CISPartitionStrip>> doomed = std::move(Strips);
  Strips.clear();
}

void CISPartition::SplitIntoStrips(int32_t direction, int32_t count, int32_t arrangeMode) {
  if (count < 2) return;
  if (direction != kStacked && direction != kSideBySide) {
    RemoveAllStrips();
    return;
  }
  std::vector<std::unique_ptr<CISPartitionStrip>> made;
  made.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto strip = std::make_unique<CISPartitionStrip>(this);
    ComponentRect r = Bounds, d = Design;
    if (direction == kSideBySide) {
      std::tie(r.X, r.Width) = Share(Bounds.X, Bounds.Width, i, count);
      std::tie(d.X, d.Width) = Share(Design.X, Design.Width, i, count);
    } else {
      std::tie(r.Y, r.Height) = Share(Bounds.Y, Bounds.Height, i, count);
      std::tie(d.Y, d.Height) = Share(Design.Y, Design.Height, i, count);
    }
    strip->SetPlacement(r);
    strip->SetDesignPlacement(d);
    strip->SetOrientation(direction);
    strip->SetArrangeMode(arrangeMode);
    made.push_back(std::move(strip));
  }
  RemoveAllStrips();
  for (auto& strip : made) AddStrip(std::move(strip));
}

void CISPartition::PlaceStrips() {
  const auto n = static_cast<int32_t>(Strips.size());
  if (n < 2) return;
  for (int32_t i = 0; i < n; ++i) {
    CISPartitionStrip& strip = *Strips[static_cast<size_t>(i)];
    ComponentRect r = Bounds;
    if (strip.GetOrientation() == kSideBySide) {
      std::tie(r.X, r.Width) = Share(Bounds.X, Bounds.Width, i, n);
    } else {
      std::tie(r.Y, r.Height) = Share(Bounds.Y, Bounds.Height, i, n);
    }
    strip.SetPlacement(r);
  }
}

bool CISPartition::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(int64_t{originX} + Bounds.X));
  const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(int64_t{originY} + Bounds.Y));
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, x, y, Bounds.Width, Bounds.Height, 0);
    return true;
  }
  if (!Image || !sprite) return false;
  const Rect source = GetDesignRect();
  Rect target = GetRect();
  target = {static_cast<int32_t>(static_cast<uint32_t>(int64_t{target.left} + originX)),
            static_cast<int32_t>(static_cast<uint32_t>(int64_t{target.top} + originY)),
            static_cast<int32_t>(static_cast<uint32_t>(int64_t{target.right} + originX)),
            static_cast<int32_t>(static_cast<uint32_t>(int64_t{target.bottom} + originY))};
  const bool drew = Image->DrawTiled(sprite, target, source, TileMode, colour);
  FireRenderEvent(kEventRenderPart, sprite, x, y, Bounds.Width, Bounds.Height, 0);
  return drew;
}

int32_t CISPartition::GetSavedSize() const {
  int32_t size = GetNameSavedSize() + GetParametersSavedSize() + 264;
  for (const auto& strip : Strips) size += strip->GetSavedSize();
  return size;
}

int32_t CISPartition::Save(CISFile* file, int32_t offset, void* context,
                           ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  ChildDirectory& children = writer.BeginDirectory(GetStripCount());
  for (const auto& strip : Strips) {
    const int32_t at = writer.Position();
    const int32_t end = strip->Save(file, at, context, &children);
    if (end > at) writer.Advance(end - at);
  }
  SaveComponentBlock(writer);
  writer.PutI32(kTileModeAt, TileMode);
  writer.PutI32(kArrangeModeAt, ArrangeMode);
  writer.PutI32(kSpacingAt, Spacing);
  return writer.Finish(directory);  // +52 stays 0
}

bool CISPartition::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentPartition))
    return false;
  const int64_t base = offset;
  if (header.headerSize < kHeaderSize || !buffer.Has(base, kHeaderSize)) return false;
  if (buffer.I32(base + kComponentTypeAt) != kComponentPartition) return false;
  const int32_t count = buffer.I32(base + rec::kChildCountAt);
  const int32_t directoryOffset = buffer.I32(base + rec::kDirectoryOffsetAt);
  // The count is bounded by the bytes of its directory.
  if (count > 0 && !rec::DirectoryFits(buffer, directoryOffset, count)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  LoadComponentBlock(buffer, offset);
  Type = kComponentPartition;
  TileMode = buffer.I32(base + kTileModeAt);
  ArrangeMode = buffer.I32(base + kArrangeModeAt);
  Spacing = buffer.I32(base + kSpacingAt);
  RemoveAllStrips();
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buffer, directoryOffset, count, i);
    if (e.type != rec::kComponent || e.kind != kComponentPartitionStrip) continue;
    auto strip = std::make_unique<CISPartitionStrip>();
    if (strip->Load(nested, e.offset, device)) AddStrip(std::move(strip));
  }
  return true;
}

}  // namespace kv
