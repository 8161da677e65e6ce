// The partition list (record type 7): owns the partitions of a background.
//
// Record: a 56-byte header, then the name, the parameter list, the
// directory and the partition records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/CISPartition.h"
#include "model/CISObject.h"

namespace kv {

class CISComponent;
class CISImage;

class CISPartitionList : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = 56;

  CISPartitionList();
  ~CISPartitionList() override;

  std::unique_ptr<CISObject> Clone() const override;  // a new list, then CopyFrom
  int32_t GetSavedSize() const override;              // name + parameters + 112 + partitions
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Record type 7. Replaces parameters, name and id; appends the stored
  // partitions (type 1, kind 2) that load to those already held.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ReleaseAll() override;  // object releases, then the partitions

  // False for null or self: the partitions replaced by clones of the
  // other's, then its name and id.
  bool CopyFrom(const CISPartitionList* other);
  void SetPartitionsParent(CISComponent* parent);
  void SetPartitionsImage(CISImage* image);
  int32_t GetPartitionCount() const { return static_cast<int32_t>(Partitions.size()); }
  CISPartition* GetPartitionAt(int32_t index) const;  // null out of range
  // Adopts; false for null or one already held (the caller keeps it).
  bool AddPartition(CISPartition* partition);
  bool AddPartition(std::unique_ptr<CISPartition> partition);  // deleted when refused
  bool RemovePartition(CISPartition* partition);               // deletes it
  void RemoveAllPartitions();
  bool ContainsPartition(const CISPartition* partition) const;
  const std::vector<std::unique_ptr<CISPartition>>& GetPartitions() const { return Partitions; }
  CISPartition* FindPartitionByName(const char16_t* name, int32_t* outIndex) const;
  CISPartition* FindPartitionById(int32_t id, int32_t* outIndex) const;

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISPartitionList>();
  }

 private:
  std::vector<std::unique_ptr<CISPartition>> Partitions;
};

}  // namespace kv
