// CISScrollbar: a range control (component type 10) made of a track picture
// and three owned CISButton parts: a decrement arrow at the start, an
// increment arrow at the end and a thumb between them.
//
// Geometry (length along the bar; across it every part takes the bar's full
// thickness): arrows 16 pixels each; the thumb 24 pixels (horizontal) or 16
// (vertical); the thumb travels Width - 56 (horizontal) or Height - 48
// (vertical) pixels. A bar too short for that has no travel: dragging its
// thumb keeps the value and its moves report nothing (the release still
// sends the final report; the arrows and the track still step).
//
// Input (x, y in the parent's coordinates):
//  - an arrow press steps by SmallStep; a press on the track beside the
//    thumb steps by PageStep toward the pointer; both report with phase 0
//    and start the auto-repeat;
//  - auto-repeat: the scrollbar registers with the tree's animation tick
//    (RegisterAnimated); on the first Animate at least 50 ms after the press
//    (read from its TickCounter) and on every Animate after that it steps by
//    SmallStep in the press's direction and reports with phase 2; the next
//    release that reaches it unregisters it. The repeat rate is the rate at
//    which the window drives Animate on the root;
//  - dragging the thumb reports the computed value with phase 1 (possibly
//    outside the range) and then holds Value inside it; every release of a
//    drag reports with phase 0, whatever the bar's size and orientation.
// Reports go to the parent as OnScrollChanged(scrollbar, value, minimum,
// maximum, phase): every ancestor fires event kind 17 on its listeners.
//
// The track picture, the parts, hovering, drawing and the record steps are
// the range controls' (CISRangeControl).
//
// Records: type 1, kind 10, a 192-byte header: name, thumb, decrement
// arrow, increment arrow (button records), icon list, parameter list. There
// is no legacy layout of a scrollbar: LoadLegacy refuses every record.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISButton.h"
#include "controls/CISRangeControl.h"
#include "platform/sys/TickCounter.h"

namespace kv {

class CISScrollbar : public CISRangeControl {
 public:
  static constexpr int32_t kHeaderSize = 192;
  enum Field : int32_t {
    kPastParametersAt = 48,  // offset just past the parameter-list record
    kIconListOffsetAt = 120,
    kIconListSizeAt = 124,
    kThumbOffsetAt = 128,
    kThumbSizeAt = 132,
    kDecrementOffsetAt = 136,
    kDecrementSizeAt = 140,
    kIncrementOffsetAt = 144,
    kIncrementSizeAt = 148,
    kStateIconIdsAt = 152,  // normal, rollover, pressed, disabled
    kMinimumAt = 168,
    kMaximumAt = 172,
    kValueAt = 176,
    kSmallStepAt = 180,
    kPageStepAt = 184,
    kOrientationAt = 188,
  };
  // Legacy records of this type map to a scrollbar, which refuses them.
  static constexpr int32_t kLegacyType = 8;
  static constexpr int32_t kArrowLength = 16;
  static constexpr int32_t kHorizontalThumbLength = 24;
  static constexpr int32_t kVerticalThumbLength = 16;
  static constexpr uint32_t kRepeatDelayMs = 50;
  static constexpr int32_t kDefaultWidth = 512, kDefaultHeight = 16;

  explicit CISScrollbar(CISComponent* parent = nullptr);
  ~CISScrollbar() override;

  // --- CISObject / CISComponent ---
  // GetSavedSize (384 + name + parameters + icons + parts), Save and Load
  // (type 1, kind 10, an icon list stored; else false and nothing changed)
  // are the range control's, with the two steps.
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyScrollbar
  std::unique_ptr<CISComponent> CreateInstance() const override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  void Animate() override;  // one auto-repeat tick (see the class comment)
  // Reports of the parts' commands: an arrow press steps; all pass up.
  void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;

  // --- scrollbar ---
  // False for a null pointer, the list held or a part already held in its
  // place, or a failed list copy; the parts given are adopted (deleted when
  // refused).
  virtual bool Configure(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                         const int32_t stateIds[4], std::unique_ptr<CISButton> thumb,
                         std::unique_ptr<CISButton> decrement,
                         std::unique_ptr<CISButton> increment);
  // False for null, self or another type. Clones of the other's parts, a
  // copy of its icon list, its orientation, icon ids, range and steps, then
  // the component part.
  virtual bool CopyScrollbar(const CISScrollbar* other);
  int32_t GetSmallStep() const { return SmallStep; }
  void SetSmallStep(int32_t v) { SmallStep = v; }
  int32_t GetPageStep() const { return PageStep; }
  void SetPageStep(int32_t v) { PageStep = v; }
  // Value += delta (saturating), then clamped; invalidate 1: the parent is
  // asked to repaint the scrollbar.
  virtual void StepBy(int32_t delta, uint8_t invalidate);
  // Thumb travel: Width - 56 (horizontal), Height - 48 (otherwise), in 64
  // bits (the length is a raw record word); <= 0: none.
  int64_t GetTrackLength() const;
  // Places the arrows and the thumb for Value (Render does it every frame).
  void LayoutParts();
  bool IsRepeatPending() const { return RepeatPending != 0; }
  bool IsRepeating() const { return Repeating != 0; }
  int32_t GetRepeatDirection() const { return RepeatDirection; }
  // The clock read for the repeat delay (borrowed; null: the system clock).
  void SetClock(TickCounter* clock) { Clock = clock ? clock : &SystemTicks(); }

  // Arrow setters: null or the part held: false. Otherwise the present part
  // is deleted and the new one adopted as SetThumb says.
  virtual bool SetDecrementArrow(std::unique_ptr<CISButton> part) {
    return Adopt(kDecrementPart, std::move(part));
  }
  virtual CISButton* GetDecrementArrow() const { return Part(kDecrementPart); }
  virtual bool SetIncrementArrow(std::unique_ptr<CISButton> part) {
    return Adopt(kIncrementPart, std::move(part));
  }
  virtual CISButton* GetIncrementArrow() const { return Part(kIncrementPart); }
  virtual void RemoveParts() { DeleteParts(); }  // the thumb and both arrows

 private:
  static constexpr int32_t kDecrementPart = 1, kIncrementPart = 2;
  static constexpr ClassLayout kClassLayout = {
      .kind = kComponentScrollbar,
      .defaultWidth = kDefaultWidth,
      .defaultHeight = kDefaultHeight,
      .headerSize = kHeaderSize,
      .pastParametersAt = kPastParametersAt,
      .iconListOffsetAt = kIconListOffsetAt,
      .iconListSizeAt = kIconListSizeAt,
      .partCount = 3,
      .parts = {{{kThumbOffsetAt, kThumbSizeAt},
                 {kDecrementOffsetAt, kDecrementSizeAt},
                 {kIncrementOffsetAt, kIncrementSizeAt}}},
      .stateIconIdsAt = kStateIconIdsAt,
      .minimumAt = kMinimumAt,
      .maximumAt = kMaximumAt,
      .valueAt = kValueAt,
      .orientationAt = kOrientationAt,
  };

  void DragTo(int32_t x, int32_t y) override;
  void EndPress() override;
  void PlaceParts() override { LayoutParts(); }
  void SaveClassFields(RecordWriter& writer) const override;  // the two steps
  void LoadClassFields(const RecordBuffer& buffer, int64_t base) override;
  void ReportScroll(int32_t phase);
  // Pending repeat from now in `direction`; registers for the tick once.
  void StartRepeat(int32_t direction);

  uint8_t RepeatPending = 0;
  uint8_t Repeating = 0;
  int32_t RepeatDirection = 0;
  uint32_t PressTick = 0;
  int32_t SmallStep = 1;
  int32_t PageStep = 10;
  TickCounter* Clock = &SystemTicks();  // borrowed
  bool Registered = false;              // in the root's animated list by StartRepeat
};

}  // namespace kv
