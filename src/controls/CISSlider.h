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
// Records: type 1, kind 11, a 232-byte header: name, thumb (a button
// record), icon list, parameter list. Legacy type 6 (see LegacySliderWriter.h
// for its layout).
#pragma once

#include <cstdint>
#include <memory>

#include "components/CISComponent.h"
#include "controls/CISButton.h"
#include "controls/TrackIcons.h"

namespace kv {

class CISSlider : public CISComponent {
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
  enum Orientation : int32_t { kHorizontal = 0, kVertical = 1 };
  static constexpr int32_t kDefaultWidth = 90, kDefaultHeight = 10;

  explicit CISSlider(CISComponent* parent = nullptr);
  ~CISSlider() override;

  // --- CISObject / CISComponent ---
  int32_t GetSavedSize() const override;  // 464 + name + parameters + icons + thumb
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 11, an icon list stored; else false and nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Legacy type 6 with a loadable thumb; else false and nothing changed.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ReleaseAll() override;  // component release, thumb and icon list deleted
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopySlider
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Clamps Value, draws the track picture of the current State over the
  // slider, places the thumb (LayoutThumb) and draws it. Nothing without a
  // track picture or a thumb.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;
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
  // iconIds[i]) and the thumb (adopted; deleted when refused).
  virtual bool Configure(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                         const int32_t stateIds[4], std::unique_ptr<CISButton> thumb);
  // False for null, self or another type. A clone of the other's thumb, a
  // copy of its icon list, its orientation, icon ids and range, then the
  // component part.
  virtual bool CopySlider(const CISSlider* other);
  int32_t GetMinimum() const { return Minimum; }
  void SetMinimum(int32_t v) { Minimum = v; }  // Value untouched
  int32_t GetMaximum() const { return Maximum; }
  void SetMaximum(int32_t v) { Maximum = v; }  // Value untouched
  int32_t GetValue() const { return Value; }
  void SetValue(int32_t v) { Value = range::Clamp(v, Minimum, Maximum); }  // no report, no repaint
  // SetValue unless a drag is running; false (nothing changed) while dragging.
  bool TrackValue(int32_t v);
  bool IsDragging() const { return Dragging != 0; }
  int32_t GetOrientation() const { return Orientation; }
  void SetOrientation(int32_t orientation) { Orientation = orientation; }
  // Along the track: the slider's length minus the thumb's (0 without a thumb).
  int32_t GetTrackLength() const;
  // Places the thumb for Value (Render does it on every frame): along the
  // track by the value, across it the slider's full thickness; both of the
  // thumb's rectangles.
  void LayoutThumb();

  virtual bool SetIconList(const CISIconList* list);  // stores a copy; same list: true
  virtual CISIconList* GetIconList() const { return Track.GetList(); }
  virtual void Enable();   // State 0 on the slider, the thumb enabled
  virtual void Disable();  // State 3 on the slider, the thumb disabled
  virtual void Show();     // Hidden 0 on both
  virtual void Hide();     // Hidden 1 on both
  virtual CISIcon* GetIcon() const { return GetNormalIcon(); }
  virtual bool SetNormalIcon(int32_t id) { return Track.SetStateIcon(kStateNormal, id); }
  virtual CISIcon* GetNormalIcon() const { return Track.GetStateIcon(kStateNormal); }
  virtual bool SetRolloverIcon(int32_t id) { return Track.SetStateIcon(kStateRollover, id); }
  virtual CISIcon* GetRolloverIcon() const { return Track.GetStateIcon(kStateRollover); }
  virtual bool SetPressedIcon(int32_t id) { return Track.SetStateIcon(kStatePressed, id); }
  virtual CISIcon* GetPressedIcon() const { return Track.GetStateIcon(kStatePressed); }
  virtual bool SetDisabledIcon(int32_t id) { return Track.SetStateIcon(kStateDisabled, id); }
  virtual CISIcon* GetDisabledIcon() const { return Track.GetStateIcon(kStateDisabled); }
  // State 0..3; the id is stored only when the icon list holds it.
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
  // Null or the thumb held: false (a null or held thumb is not deleted).
  // Otherwise the present thumb is deleted and the new one adopted with the
  // slider's State, its rectangles' origins at (0, 0), the slider as parent.
  virtual bool SetThumb(std::unique_ptr<CISButton> thumb);
  virtual CISButton* GetThumb() const { return Thumb.get(); }

 private:
  // The notification steps shared by the thumb's reports; false when the
  // source is null.
  bool TakeThumbReport(CISComponent* source, int32_t newState);
  void ReportRange(int32_t phase);

  uint8_t Dragging = 0;
  int32_t DragStartX = 0, DragStartY = 0;
  int32_t DragStartValue = 0;
  std::unique_ptr<CISButton> Thumb;
  int32_t Minimum = 0;
  int32_t Maximum = 100;
  int32_t Value = 0;
  int32_t Orientation = kHorizontal;
  TrackIcons Track;  // IconList and the four state icon ids
};

}  // namespace kv
