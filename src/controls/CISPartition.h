// Partitions: the pieces a background's image is cut into.
//
// CISPartition (type 2) draws the part of its image under its design
// rectangle into its current rectangle, stretched or tiled by its TileMode
// (0 stretch, 1 tile across, 2 tile down, 3 tile both), then announces its
// absolute rectangle with a kind-13 render event for whoever draws over the
// piece (the view area's panorama). With kind-12 listeners it draws nothing
// and raises kind 12 instead. It also tells the background's layout how to
// arrange the free children authored inside it (ArrangeMode, Spacing), or,
// split into two or more strips (CISPartitionStrip), how each strip does.
// The partitions of a background are held by a CISPartitionList.
//
// Record: a 132-byte header (+44/+48 strip count and directory, +120
// TileMode, +124 ArrangeMode, +128 Spacing), then the name, the parameter
// list, the strip directory and the strips. The image is never stored with
// a partition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/CISComponent.h"
#include "controls/CISPartitionStrip.h"

namespace kv {

class CISImage;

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

}  // namespace kv
