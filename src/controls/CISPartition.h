// Partitions: the pieces a background's image is cut into.
//
// CISPartition (type 2) draws the part of its image under its design
// rectangle into its current rectangle, stretched or tiled by its TileMode
// (0 stretch, 1 tile across, 2 tile down, 3 tile both), then announces its
// absolute rectangle with a kind-13 render event for whoever draws over the
// piece (the view area's panorama). With kind-12 listeners it draws nothing
// and raises kind 12 instead. It also tells the background's layout how to
// arrange the free children authored inside it (ArrangeMode, Spacing), or,
// split into two or more strips, how each strip does.
//
// CISPartitionStrip (type 3) draws nothing; it carries a rectangle, an
// orientation (0 stacked top to bottom, 1 side by side), an arrangement
// mode and one spacing per orientation.
//
// CISPartitionList (record type 7) owns the partitions of a background.
//
// Records: partition 132-byte header (+44/+48 strip count and directory,
// +120 TileMode, +124 ArrangeMode, +128 Spacing): name, parameter list,
// strip directory, strips. Strip 136-byte header (+48 the end of its
// parameter list, +120 Orientation, +124 ArrangeMode, +128/+132 the two
// spacings). The image is never stored with a partition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/CISComponent.h"

namespace kv {

class CISImage;

class CISPartitionStrip : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 136;
  enum Field : int32_t {
    kParametersEndAt = 48,
    kOrientationAt = 120,
    kArrangeModeAt = 124,
    kSpacing0At = 128,
    kSpacing1At = 132,
  };

  explicit CISPartitionStrip(CISComponent* parent = nullptr);

  int32_t GetSavedSize() const override;  // name + parameters + 272
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 3; else false, nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyStrip
  std::unique_ptr<CISComponent> CreateInstance() const override;

  // False for null, self or another type; the component part and the four
  // fields.
  virtual bool CopyStrip(const CISPartitionStrip* other);
  int32_t GetOrientation() const { return Orientation; }
  void SetOrientation(int32_t v) { Orientation = v; }
  int32_t GetArrangeMode() const { return ArrangeMode; }
  void SetArrangeMode(int32_t v) { ArrangeMode = v; }
  int32_t GetSpacingForOrientation0() const { return SpacingForOrientation0; }
  void SetSpacingForOrientation0(int32_t v) { SpacingForOrientation0 = v; }
  int32_t GetSpacingForOrientation1() const { return SpacingForOrientation1; }
  void SetSpacingForOrientation1(int32_t v) { SpacingForOrientation1 = v; }
  // The spacing that belongs to the strip's orientation.
  int32_t GetSpacing() const {
    return Orientation == 1 ? SpacingForOrientation1 : SpacingForOrientation0;
  }

 private:
  void OwnDefaults();
  int32_t Orientation = 0;
  int32_t ArrangeMode = 0;
  int32_t SpacingForOrientation0 = 2;
  int32_t SpacingForOrientation1 = 2;
};

class CISPartition : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 132;
  enum Field : int32_t {
    kTileModeAt = 120,
    kArrangeModeAt = 124,
    kSpacingAt = 128,
  };
  // Split directions.
  static constexpr int32_t kStacked = 0;     // strips top to bottom
  static constexpr int32_t kSideBySide = 1;  // strips left to right

  explicit CISPartition(CISComponent* parent = nullptr);
  ~CISPartition() override;

  int32_t GetSavedSize() const override;  // name + parameters + 264 + strips
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 2 and a block type of 2; else false, nothing changed. The
  // stored strips replace the ones held.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults() override;
  void ReleaseAll() override;                         // component releases, then the strips
  bool CopyFrom(const CISComponent* other) override;  // CopyPartition
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // See the file comment; true when the image part was drawn.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;

  // False for null, self or another type: the component part, clones of
  // the strips, TileMode, the image link, ArrangeMode, Spacing.
  virtual bool CopyPartition(const CISPartition* other);
  CISImage* GetImage() const { return Image; }
  void SetImage(CISImage* image) { Image = image; }  // borrowed
  int32_t GetTileMode() const { return TileMode; }
  void SetTileMode(int32_t mode) { TileMode = mode; }
  int32_t GetArrangeMode() const { return ArrangeMode; }
  void SetArrangeMode(int32_t mode) { ArrangeMode = mode; }
  int32_t GetSpacing() const { return Spacing; }
  void SetSpacing(int32_t pixels) { Spacing = pixels; }
  // Cuts the partition into `count` equal strips (the last takes the
  // remainder) along `direction` (kStacked / kSideBySide), each with
  // `arrangeMode`. Count < 2: nothing happens. Another direction removes
  // the strips and makes none.
  virtual void SplitIntoStrips(int32_t direction, int32_t count, int32_t arrangeMode);
  // Places the strips again over the current rectangle (the design
  // rectangles stay): each strip keeps its index's share along its
  // orientation. Called after the partition has been moved by layout.
  void PlaceStrips();
  int32_t GetStripCount() const { return static_cast<int32_t>(Strips.size()); }
  CISPartitionStrip* GetStripAt(int32_t index) const;  // null out of range
  // Adopts; the strip's parent becomes this partition. False for null or a
  // strip already held (the caller keeps it).
  bool AddStrip(CISPartitionStrip* strip);
  bool AddStrip(std::unique_ptr<CISPartitionStrip> strip);  // deleted when refused
  bool RemoveStrip(CISPartitionStrip* strip);               // deletes it
  void RemoveAllStrips();
  bool ContainsStrip(const CISPartitionStrip* strip) const;
  const std::vector<std::unique_ptr<CISPartitionStrip>>& GetStrips() const { return Strips; }

 private:
  void OwnDefaults();
  CISImage* Image = nullptr;  // the background's, borrowed
  int32_t TileMode = 0;
  int32_t ArrangeMode = 0;
  int32_t Spacing = 2;
  std::vector<std::unique_ptr<CISPartitionStrip>> Strips;
};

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
