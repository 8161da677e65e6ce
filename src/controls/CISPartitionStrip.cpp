#include "controls/CISPartitionStrip.h"

#include <memory>

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

CISPartitionStrip::CISPartitionStrip(CISComponent* parent) : CISComponent(parent) { OwnDefaults(); }

void CISPartitionStrip::OwnDefaults() {
  Type = kComponentPartitionStrip;
  Orientation = 0;
  ArrangeMode = 0;
  SpacingForOrientation0 = 2;
  SpacingForOrientation1 = 2;
}

void CISPartitionStrip::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  OwnDefaults();
}

std::unique_ptr<CISComponent> CISPartitionStrip::CreateInstance() const {
  return std::make_unique<CISPartitionStrip>();
}

bool CISPartitionStrip::CopyFrom(const CISComponent* other) {
  return CopyStrip(dynamic_cast<const CISPartitionStrip*>(other));
}

bool CISPartitionStrip::CopyStrip(const CISPartitionStrip* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  CISComponent::CopyFrom(other);
  Orientation = other->Orientation;
  ArrangeMode = other->ArrangeMode;
  SpacingForOrientation0 = other->SpacingForOrientation0;
  SpacingForOrientation1 = other->SpacingForOrientation1;
  return true;
}

int32_t CISPartitionStrip::GetSavedSize() const {
  return GetNameSavedSize() + GetParametersSavedSize() + 272;
}

int32_t CISPartitionStrip::Save(CISFile* file, int32_t offset, void* context,
                                ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  writer.PutI32(kParametersEndAt, writer.Position());
  SaveComponentBlock(writer);
  writer.PutI32(kOrientationAt, Orientation);
  writer.PutI32(kArrangeModeAt, ArrangeMode);
  writer.PutI32(kSpacing0At, SpacingForOrientation0);
  writer.PutI32(kSpacing1At, SpacingForOrientation1);
  return writer.Finish(directory);
}

bool CISPartitionStrip::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice*) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentPartitionStrip))
    return false;
  const int64_t base = offset;
  if (header.headerSize < kHeaderSize || !buffer.Has(base, kHeaderSize)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;
  LoadObjectFields(buffer, header);
  LoadComponentBlock(buffer, offset);
  Type = kComponentPartitionStrip;
  Orientation = buffer.I32(base + kOrientationAt);
  ArrangeMode = buffer.I32(base + kArrangeModeAt);
  SpacingForOrientation0 = buffer.I32(base + kSpacing0At);
  SpacingForOrientation1 = buffer.I32(base + kSpacing1At);
  return true;
}

}  // namespace kv
