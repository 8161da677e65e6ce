// CISSlider: a value control (component type 11). A track picture, chosen by
// the slider's own state from an icon list it owns, and an owned thumb (a
// complete CISButton) that maps the pointer position along the track onto
// an integer value between Minimum and Maximum.
//
// Input (x, y in the parent's coordinates):
//  - a press on the thumb starts a drag; each move sets Value =
//    trunc(delta / track x (Maximum - Minimum)) + the value at the press,
//    unclamped, and reports it with phase 1; the release ends the drag,
//    holds Value inside the range and reports it with phase 0;
//  - a press on the track puts the thumb's centre under the pointer (held to
//    the track's ends) and reports the value with phase 0;
//  - hovering moves State: 1 inside, 2 when entered with the button held,
//    0 outside, 2 on a track press, 1 on a release inside.
// Reports go to the parent as OnRangeChanged(slider, value, minimum,
// maximum, phase): every ancestor fires event kind 16 on its listeners.
// The track length is the slider's length minus the thumb's: a slider whose
// thumb is as long as (or longer than) itself has no travel; presses and
// drags then keep the value and report nothing.
//
// Driven from outside (a position display): TrackValue sets the value
// without any report unless the user is dragging (IsDragging); a phase-0
// report marks a value the user chose (track press, end of a drag).
//
//   slider->TrackValue(position);               // once per frame
//   root->AddListener(&OnRange, kEventRangeChanged, 0);
//   // OnRange: source is the slider, Values = {value, min, max, phase};
//   // phase 0 -> act on the chosen value.
//
// The track picture, the thumb as a part, hovering, drawing and the record
// steps are the range controls' (CISRangeControl).
//
// Records: type 1, kind 11, a 232-byte header: name, thumb (a button
// record), icon list, parameter list. Legacy type 6 (see LegacySliderWriter.h
// for its layout); a negative legacy child count is read as no children.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISButton.h"
#include "controls/CISRangeControl.h"

namespace kv {

class CISSlider : public CISRangeControl {
 public:
  static constexpr int32_t kHeaderSize = 232;
  enum Field : int32_t {
    kPastParametersAt = 48,  // offset just past the parameter-list record
    kIconListOffsetAt = 120,
    kIconListSizeAt = 124,
    kThumbOffsetAt = 128,
    kThumbSizeAt = 132,
    kStateIconIdsAt = 136,  // normal, rollover, pressed, disabled
    kMinimumAt = 152,
    kMaximumAt = 156,
    kValueAt = 160,
    kOrientationAt = 164,
  };
  static constexpr int32_t kLegacyType = 6;
  enum LegacyField : int32_t {
    kLegacyChildCountAt = 8,
    kLegacyDirectoryAt = 12,  // legacy types[count], then offsets[count]
    kLegacyXAt = 20,          // float percent of the reference width
    kLegacyYAt = 24,          // float percent of the reference height
    kLegacyWidthAt = 28,
    kLegacyHeightAt = 32,
    kLegacyOrientationAt = 36,
    kLegacyIdAt = 40,
    kLegacyNameAt = 44,          // byte length, offset
    kLegacyTooltipTextAt = 52,   // byte length, offset
    kLegacyStateIconIdsAt = 64,  // normal, rollover, pressed, disabled
    kLegacyThumbAt = 80,         // offset of the thumb's legacy button record
    kLegacyTooltipAt = 116,      // offset of the legacy tooltip-style record
    kLegacyRecordEnd = 120,
  };
  static constexpr int32_t kDefaultWidth = 90, kDefaultHeight = 10;

  explicit CISSlider(CISComponent* parent = nullptr);
  ~CISSlider() override;

  // --- CISObject / CISComponent ---
  // GetSavedSize (464 + name + parameters + icons + thumb), Save and Load
  // (type 1, kind 11, an icon list stored; else false and nothing changed)
  // are the range control's.
  // Legacy type 6 with a loadable thumb; else false and nothing changed.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  bool CopyFrom(const CISComponent* other) override;  // CopySlider
  std::unique_ptr<CISComponent> CreateInstance() const override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  // Reports of the thumb's command: the state changes stop here (not passed
  // up, no events).
  void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;

  // --- slider ---
  // False for a null list or thumb, the list or thumb already held, or a
  // failed list copy. Then orientation, the state icons (stateIds[i] shows
  // iconIds[i]) and the thumb (adopted; deleted when refused, kept where it
  // is when held).
  virtual bool Configure(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                         const int32_t stateIds[4], std::unique_ptr<CISButton> thumb);
  // False for null, self or another type. A clone of the other's thumb, a
  // copy of its icon list, its orientation, icon ids and range, then the
  // component part.
  virtual bool CopySlider(const CISSlider* other);
  // SetValue unless a drag is running; false (nothing changed) while dragging.
  bool TrackValue(int32_t v);
  // Along the track: the slider's length minus the thumb's (0 without a
  // thumb), in 64 bits: both lengths are raw record words.
  int64_t GetTrackLength() const;
  // Places the thumb for Value (Render does it on every frame): along the
  // track by the value, across it the slider's full thickness; both of the
  // thumb's rectangles.
  void LayoutThumb();

 private:
  static constexpr ClassLayout kClassLayout = {
      .kind = kComponentSlider,
      .defaultWidth = kDefaultWidth,
      .defaultHeight = kDefaultHeight,
      .headerSize = kHeaderSize,
      .pastParametersAt = kPastParametersAt,
      .iconListOffsetAt = kIconListOffsetAt,
      .iconListSizeAt = kIconListSizeAt,
      .partCount = 1,
      .parts = {{{kThumbOffsetAt, kThumbSizeAt}}},
      .stateIconIdsAt = kStateIconIdsAt,
      .minimumAt = kMinimumAt,
      .maximumAt = kMaximumAt,
      .valueAt = kValueAt,
      .orientationAt = kOrientationAt,
  };

  void DragTo(int32_t x, int32_t y) override;
  void EndPress() override;
  void PlaceParts() override { LayoutThumb(); }
  void ReportRange(int32_t phase);
};

}  // namespace kv
