#include "controls/CISPartitionList.h"

#include <memory>

#include "controls/CISPartition.h"
#include "model/CISFile.h"
#include "model/OwningList.h"
#include "model/RecordFormat.h"

namespace kv {

CISPartitionList::CISPartitionList() = default;
CISPartitionList::~CISPartitionList() = default;

std::unique_ptr<CISObject> CISPartitionList::Clone() const {
  auto copy = std::make_unique<CISPartitionList>();
  if (!copy->CopyFrom(this)) return nullptr;
  return copy;
}

void CISPartitionList::ReleaseAll() {
  CISObject::ReleaseAll();
  RemoveAllPartitions();
}

bool CISPartitionList::CopyFrom(const CISPartitionList* other) {
  if (!other || other == this) return false;
  RemoveAllPartitions();
  for (const auto& partition : other->Partitions) {
    auto copy = std::make_unique<CISPartition>(partition->GetParent());
    copy->CopyPartition(partition.get());
    AddPartition(std::move(copy));
  }
  Name.Set(other->Name.Get());
  if (!other->Name.IsSet()) Name.Clear();
  Id = other->Id;
  return true;
}

void CISPartitionList::SetPartitionsParent(CISComponent* parent) {
  for (const auto& p : Partitions) p->SetParent(parent);
}

void CISPartitionList::SetPartitionsImage(CISImage* image) {
  for (const auto& p : Partitions) p->SetImage(image);
}

CISPartition* CISPartitionList::GetPartitionAt(int32_t index) const {
  if (index < 0 || index >= GetPartitionCount()) return nullptr;
  return Partitions[static_cast<size_t>(index)].get();
}

bool CISPartitionList::ContainsPartition(const CISPartition* partition) const {
  return HoldsItem(Partitions, partition);
}

bool CISPartitionList::AddPartition(CISPartition* partition) {
  if (!partition || ContainsPartition(partition)) return false;
  Partitions.emplace_back(partition);
  return true;
}

bool CISPartitionList::AddPartition(std::unique_ptr<CISPartition> partition) {
  if (!partition) return false;
  if (ContainsPartition(partition.get())) {
    (void)partition.release();  // already owned
    return false;
  }
  return AddPartition(partition.release());
}

bool CISPartitionList::RemovePartition(CISPartition* partition) {
  return EraseHeldItem(Partitions, partition);
}

void CISPartitionList::RemoveAllPartitions() {
  std::vector<std::unique_ptr<CISPartition>> doomed = std::move(Partitions);
  Partitions.clear();
}

CISPartition* CISPartitionList::FindPartitionByName(const char16_t* name, int32_t* outIndex) const {
  return FindItemByName(Partitions, name, outIndex);
}

CISPartition* CISPartitionList::FindPartitionById(int32_t id, int32_t* outIndex) const {
  return FindItemById(Partitions, id, outIndex);
}

int32_t CISPartitionList::GetSavedSize() const {
  int32_t size = GetNameSavedSize() + GetParametersSavedSize() + 112;
  for (const auto& p : Partitions) size += p->GetSavedSize();
  return size;
}

int32_t CISPartitionList::Save(CISFile* file, int32_t offset, void* context,
                               ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kPartitionList, rec::kPartitionList, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  ChildDirectory& children = writer.BeginDirectory(GetPartitionCount());
  for (const auto& p : Partitions) {
    const int32_t at = writer.Position();
    const int32_t end = p->Save(file, at, context, &children);
    if (end > at) writer.Advance(end - at);
  }
  return writer.Finish(directory);  // +52 stays 0
}

bool CISPartitionList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kPartitionList)) return false;
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  const int32_t count = buffer.I32(base + rec::kChildCountAt);
  const int32_t directoryOffset = buffer.I32(base + rec::kDirectoryOffsetAt);
  if (count > 0 && !rec::DirectoryFits(buffer, directoryOffset, count)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buffer, directoryOffset, count, i);
    if (e.type != rec::kComponent || e.kind != kComponentPartition) continue;
    auto partition = std::make_unique<CISPartition>();
    if (partition->Load(nested, e.offset, device)) AddPartition(std::move(partition));
  }
  return true;
}

}  // namespace kv
