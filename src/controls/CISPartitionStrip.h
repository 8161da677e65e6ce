// A partition strip: one of the strips a partition of a background is split
// into.
//
// CISPartitionStrip (type 3) draws nothing; it carries a rectangle, an
// orientation (0 stacked top to bottom, 1 side by side), an arrangement
// mode and one spacing per orientation, which tell the background's layout
// how to arrange the free children authored inside the strip.
//
// Record: a 136-byte header (+48 the end of its parameter list, +120
// Orientation, +124 ArrangeMode, +128/+132 the two spacings), then the
// name and the parameter list.
#pragma once

#include <cstdint>
#include <memory>

#include "components/CISComponent.h"

namespace kv {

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

}  // namespace kv
