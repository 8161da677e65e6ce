// CISRangeControl: the behaviour the two range controls (CISSlider,
// CISScrollbar) share, written once: an integer Value between Minimum and
// Maximum along a horizontal or vertical track, the track picture chosen by
// State from an owned icon list (TrackIcons), the owned button parts (the
// thumb first; the scrollbar adds its two arrows), the track's hover state
// machine, the pointer's road through the parts, drawing, and the record
// steps around each class's own fields.
//
// Pointer moves (x, y in the parent's coordinates): a drag goes to the
// class (DragTo); otherwise each part in order is offered the move (in the
// control's coordinates), and a move no part takes is the track's hover:
// entering sets State 1 and reports OnEntered (State 2 and OnEnteredPressed
// while the button is held), every move inside asks for a repaint, leaving
// sets State 0 and reports OnLeft. A release first ends the class's press
// (EndPress), then goes to the parts, then to the track: a release on the
// track sets State 1.
//
// Records: each class names its own header (ClassLayout: kind, header size,
// where its part records, icon list, state icon ids, range and orientation
// lie); this base writes and reads them in one order: name, part records
// (thumb first), icon list, parameter list, the offset past it, component
// block, fields, then the class's further fields (SaveClassFields,
// LoadClassFields). Saved again, a loaded control gives the bytes it was
// loaded from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/CISComponent.h"
#include "controls/CISButton.h"
#include "controls/TrackIcons.h"

namespace kv {

class CISRangeControl : public CISComponent {
 public:
  enum Orientation : int32_t { kHorizontal = 0, kVertical = 1 };
  static constexpr int32_t kMaxParts = 3;

  ~CISRangeControl() override;

  // --- CISObject / CISComponent ---
  // Twice the header + name + parameters + icon list + parts.
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // The class's kind with an icon list stored; else false and nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ReleaseAll() override;  // component release, parts and icon list deleted
  void ResetToDefaults() override;
  // Clamps Value, draws the track picture of the current State over the
  // control, places the parts (PlaceParts) and draws them, the thumb last.
  // Nothing without a track picture or without any of the parts.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;

  // --- range ---
  int32_t GetMinimum() const { return Minimum; }
  void SetMinimum(int32_t v) { Minimum = v; }  // Value untouched
  int32_t GetMaximum() const { return Maximum; }
  void SetMaximum(int32_t v) { Maximum = v; }  // Value untouched
  int32_t GetValue() const { return Value; }
  void SetValue(int32_t v) { Value = range::Clamp(v, Minimum, Maximum); }  // no report, no repaint
  bool IsDragging() const { return Dragging != 0; }
  int32_t GetOrientation() const { return Orientation; }
  void SetOrientation(int32_t orientation) { Orientation = orientation; }

  virtual void Enable();   // State 0 on the control, each part enabled as a button
  virtual void Disable();  // State 3 on the control, each part disabled as a button
  virtual void Show();     // Hidden 0 on the control and each part
  virtual void Hide();     // Hidden 1 on the control and each part
  // Null or the thumb held: false (a null or held thumb is not deleted).
  // Otherwise the present thumb is deleted and the new one adopted with the
  // control's State, its rectangles' origins at (0, 0), the control as parent.
  virtual bool SetThumb(std::unique_ptr<CISButton> thumb) {
    return Adopt(kThumbPart, std::move(thumb));
  }
  virtual CISButton* GetThumb() const { return Parts[kThumbPart].get(); }

  // --- the track picture (forwarded to TrackIcons) ---
  virtual bool SetIconList(const CISIconList* list) { return Track.SetList(list); }  // a copy
  virtual CISIconList* GetIconList() const { return Track.GetList(); }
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

 protected:
  static constexpr int32_t kThumbPart = 0;

  // Where a part's nested record is named in the header.
  struct PartFields {
    int32_t offsetAt = 0, sizeAt = 0;
  };
  // What a range-control class is: its kind, its default size and its
  // header's layout (offsets from the record's start).
  struct ClassLayout {
    int32_t kind = 0;
    int32_t defaultWidth = 0, defaultHeight = 0;
    int32_t headerSize = 0;
    int32_t pastParametersAt = 0;  // the offset just past the parameter-list record
    int32_t iconListOffsetAt = 0, iconListSizeAt = 0;
    int32_t partCount = 1;  // the thumb, then the class's other parts
    std::array<PartFields, kMaxParts> parts{};
    int32_t stateIconIdsAt = 0;  // normal, rollover, pressed, disabled
    int32_t minimumAt = 0, maximumAt = 0, valueAt = 0, orientationAt = 0;
  };
  // The start of a legacy control record: the type word (+4), the fixed
  // part's bytes, the child directory and the name (byte length, offset).
  struct LegacyLayout {
    int32_t type = 0;
    int32_t recordEnd = 0;
    int32_t childCountAt = 0;
    int32_t directoryAt = 0;  // legacy types[count], then offsets[count]
    int32_t nameAt = 0;
  };
  struct LegacyStart {
    int32_t childCount = 0;  // 0 for a stored negative count
    int32_t directory = 0;
    std::optional<std::u16string> name;
  };

  // `layout` is static (the class's own); Type and the default size come
  // from it.
  CISRangeControl(CISComponent* parent, const ClassLayout& layout);

  // False for a record of another type, a fixed part outside the buffer, a
  // child directory (of a positive count) outside it, or a name that cannot
  // be read. A negative child count is taken as no children, as the legacy
  // button and container take it: the control still loads.
  static bool ReadLegacyStart(const RecordBuffer& buffer, int32_t offset,
                              const LegacyLayout& layout, LegacyStart& out);

  // --- the class's part of input, drawing and records ---
  virtual void DragTo(int32_t x, int32_t y) = 0;  // a move while dragging
  virtual void EndPress() = 0;                    // first step of every release
  virtual void PlaceParts() = 0;                  // for Value, before drawing
  virtual void SaveClassFields(RecordWriter& writer) const { (void)writer; }
  virtual void LoadClassFields(const RecordBuffer& buffer, int64_t base) {
    (void)buffer;
    (void)base;
  }

  // Null or the part held in `slot`: false (neither deleted). Otherwise the
  // part in the slot is deleted and the new one adopted as SetThumb says.
  bool Adopt(int32_t slot, std::unique_ptr<CISButton> part);
  // A part given back while it is held in `slot` stays owned there: the
  // pointer is released from `part`. True when it was held.
  bool KeepHeld(std::unique_ptr<CISButton>& part, int32_t slot) const;
  CISButton* Part(int32_t slot) const { return Parts[static_cast<size_t>(slot)].get(); }
  bool IsPart(const CISComponent* c) const;
  void DeleteParts();
  // A clone of a part, or null (for null, or a clone that is no button).
  static std::unique_ptr<CISButton> ClonePart(const CISButton* part);

  // The icon list (false, nothing changed, when its copy fails), the
  // orientation and the state icons of Configure.
  bool ConfigureTrack(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                      const int32_t stateIds[4]);
  // The other's icon list (a copy, when it has one), orientation, state icon
  // ids and range.
  void CopyRange(const CISRangeControl& other);

  // A press on the thumb starts a drag from (x, y) and the present Value.
  bool PressThumb(int32_t x, int32_t y, int32_t keys);
  // The track's hover state machine (see the comment at the top).
  bool TrackHover(int32_t x, int32_t y, int32_t keys);
  // The part the source's report comes from takes `newState`; a repaint is
  // asked for. False (nothing done) for a null source.
  bool TakePartReport(CISComponent* source, int32_t newState);

  uint8_t Dragging = 0;
  int32_t DragStartX = 0, DragStartY = 0;
  int32_t DragStartValue = 0;
  int32_t Minimum = 0;
  int32_t Maximum = 100;
  int32_t Value = 0;
  int32_t Orientation = kHorizontal;
  TrackIcons Track;  // IconList and the four state icon ids

 private:
  const ClassLayout& Layout;
  std::array<std::unique_ptr<CISButton>, kMaxParts> Parts;  // Layout.partCount of them used
};

}  // namespace kv
