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
// Records: type 1, kind 10, a 192-byte header: name, thumb, decrement
// arrow, increment arrow (button records), icon list, parameter list. There
// is no legacy layout of a scrollbar: LoadLegacy refuses every record.
#pragma once

#include <cstdint>
#include <memory>

#include "components/CISComponent.h"
#include "controls/CISButton.h"
#include "controls/TrackIcons.h"
#include "platform/sys/TickCounter.h"

namespace kv {

class CISScrollbar : public CISComponent {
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
  enum Orientation : int32_t { kHorizontal = 0, kVertical = 1 };
  static constexpr int32_t kArrowLength = 16;
  static constexpr int32_t kHorizontalThumbLength = 24;
  static constexpr int32_t kVerticalThumbLength = 16;
  static constexpr uint32_t kRepeatDelayMs = 50;
  static constexpr int32_t kDefaultWidth = 512, kDefaultHeight = 16;

  explicit CISScrollbar(CISComponent* parent = nullptr);
  ~CISScrollbar() override;

  // --- CISObject / CISComponent ---
  int32_t GetSavedSize() const override;  // 384 + name + parameters + icons + parts
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 10, an icon list stored; else false and nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ReleaseAll() override;  // component release, parts and icon list deleted
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyScrollbar
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Clamps Value, draws the track picture of the current State, places the
  // parts (LayoutParts) and draws the arrows and the thumb. Nothing without
  // a track picture or without any of the three parts.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;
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
  int32_t GetMinimum() const { return Minimum; }
  void SetMinimum(int32_t v) { Minimum = v; }  // Value untouched
  int32_t GetMaximum() const { return Maximum; }
  void SetMaximum(int32_t v) { Maximum = v; }  // Value untouched
  int32_t GetValue() const { return Value; }
  void SetValue(int32_t v) { Value = range::Clamp(v, Minimum, Maximum); }  // no report
  int32_t GetSmallStep() const { return SmallStep; }
  void SetSmallStep(int32_t v) { SmallStep = v; }
  int32_t GetPageStep() const { return PageStep; }
  void SetPageStep(int32_t v) { PageStep = v; }
  int32_t GetOrientation() const { return Orientation; }
  void SetOrientation(int32_t orientation) { Orientation = orientation; }
  // Value += delta (saturating), then clamped; invalidate 1: the parent is
  // asked to repaint the scrollbar.
  virtual void StepBy(int32_t delta, uint8_t invalidate);
  // Thumb travel: Width - 56 (horizontal), Height - 48 (otherwise); <= 0:
  // none.
  int32_t GetTrackLength() const;
  // Places the arrows and the thumb for Value (Render does it every frame).
  void LayoutParts();
  bool IsDragging() const { return Dragging != 0; }
  bool IsRepeatPending() const { return RepeatPending != 0; }
  bool IsRepeating() const { return Repeating != 0; }
  int32_t GetRepeatDirection() const { return RepeatDirection; }
  // The clock read for the repeat delay (borrowed; null: the system clock).
  void SetClock(TickCounter* clock) { Clock = clock ? clock : &SystemTicks(); }

  virtual bool SetIconList(const CISIconList* list);  // stores a copy; same list: true
  virtual CISIconList* GetIconList() const { return Track.GetList(); }
  virtual void Enable();   // State 0 on the scrollbar, each part enabled
  virtual void Disable();  // State 3 on the scrollbar, each part disabled
  virtual void Show();     // Hidden 0 on the scrollbar and each part
  virtual void Hide();     // Hidden 1 on the scrollbar and each part
  virtual CISIcon* GetIcon() const { return GetNormalIcon(); }
  virtual bool SetNormalIcon(int32_t id) { return Track.SetStateIcon(kStateNormal, id); }
  virtual CISIcon* GetNormalIcon() const { return Track.GetStateIcon(kStateNormal); }
  virtual bool SetRolloverIcon(int32_t id) { return Track.SetStateIcon(kStateRollover, id); }
  virtual CISIcon* GetRolloverIcon() const { return Track.GetStateIcon(kStateRollover); }
  virtual bool SetPressedIcon(int32_t id) { return Track.SetStateIcon(kStatePressed, id); }
  virtual CISIcon* GetPressedIcon() const { return Track.GetStateIcon(kStatePressed); }
  virtual bool SetDisabledIcon(int32_t id) { return Track.SetStateIcon(kStateDisabled, id); }
  virtual CISIcon* GetDisabledIcon() const { return Track.GetStateIcon(kStateDisabled); }
  virtual bool SetStateIcon(int32_t state, int32_t iconId) {
    return Track.SetStateIcon(state, iconId);
  }
  virtual CISIcon* GetStateIcon(int32_t state) const { return Track.GetStateIcon(state); }
  int32_t GetStateIconId(int32_t state) const { return Track.GetStateIconId(state); }
  virtual int32_t GetIconCount() const { return Track.GetIconCount(); }
  virtual CISIcon* GetIconAt(int32_t index) const { return Track.GetIconAt(index); }
  virtual bool AddImage(const CISImage* image, int32_t* outIconId) {
    return Track.AddImage(image, outIconId);
  }
  virtual bool AddIcon(CISIcon* icon) { return Track.AddIcon(icon); }
  virtual bool RemoveIcon(CISIcon* icon) { return Track.RemoveIcon(icon); }
  virtual void RemoveAllIcons() { Track.RemoveAllIcons(); }
  virtual bool ContainsIcon(const CISIcon* icon) const { return Track.ContainsIcon(icon); }
  virtual CISIcon* FindIconById(int32_t id) const { return Track.FindIconById(id); }
  virtual int32_t GetLastIconId() const { return Track.GetLastIconId(); }
  virtual CISIcon* GetIconForState(int32_t state) const { return Track.GetStateIcon(state); }
  virtual CISImage* GetStateImage(int32_t state) const { return Track.GetStateImage(state); }
  virtual int32_t CountIconUses(const CISIcon* icon) const { return Track.CountIconUses(icon); }
  virtual int32_t CountIconUsesAt(int32_t index) const { return Track.CountIconUsesAt(index); }
  // Part setters: null or the part held: false. Otherwise the present part is
  // deleted and the new one adopted with the scrollbar's State, its
  // rectangles' origins at (0, 0), the scrollbar as parent.
  virtual bool SetThumb(std::unique_ptr<CISButton> part) { return Adopt(Thumb, std::move(part)); }
  virtual CISButton* GetThumb() const { return Thumb.get(); }
  virtual bool SetDecrementArrow(std::unique_ptr<CISButton> part) {
    return Adopt(DecrementArrow, std::move(part));
  }
  virtual CISButton* GetDecrementArrow() const { return DecrementArrow.get(); }
  virtual bool SetIncrementArrow(std::unique_ptr<CISButton> part) {
    return Adopt(IncrementArrow, std::move(part));
  }
  virtual CISButton* GetIncrementArrow() const { return IncrementArrow.get(); }
  virtual void RemoveParts();  // deletes the thumb and both arrows

 private:
  bool Adopt(std::unique_ptr<CISButton>& place, std::unique_ptr<CISButton> part);
  bool IsPart(const CISComponent* c) const {
    return c && (c == Thumb.get() || c == DecrementArrow.get() || c == IncrementArrow.get());
  }
  void ReportScroll(int32_t phase);
  // Pending repeat from now in `direction`; registers for the tick once.
  void StartRepeat(int32_t direction);
  bool TakePartReport(CISComponent* source, int32_t newState);

  uint8_t RepeatPending = 0;
  uint8_t Repeating = 0;
  int32_t RepeatDirection = 0;
  uint32_t PressTick = 0;
  uint8_t Dragging = 0;
  int32_t DragStartX = 0, DragStartY = 0;
  int32_t DragStartValue = 0;
  std::unique_ptr<CISButton> Thumb;
  std::unique_ptr<CISButton> DecrementArrow;
  std::unique_ptr<CISButton> IncrementArrow;
  int32_t Minimum = 0;
  int32_t Maximum = 100;
  int32_t Value = 0;
  int32_t SmallStep = 1;
  int32_t PageStep = 10;
  int32_t Orientation = kHorizontal;
  TrackIcons Track;                     // IconList and the four state icon ids
  TickCounter* Clock = &SystemTicks();  // borrowed
  bool Registered = false;              // in the root's animated list by StartRepeat
};

}  // namespace kv
