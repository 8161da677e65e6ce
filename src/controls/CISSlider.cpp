/*
 * Converts between pointer positions and an integer value, and keeps the thumb where that value
 * puts it. A press or drag goes from pixels to Value through range::MapAlongTrack, and LayoutThumb
 * goes back from Value to pixels. Track presses, drag moves and the end of a drag store Value
 * first and then tell the parent through ReportRange, while TrackValue changes it from outside
 * without a report. The Dragging flag separates the two sources, so an outside update cannot
 * disturb a running drag.
 */
#include "controls/CISSlider.h"

#include <optional>
#include <string>

#include "imaging/CISIcon.h"
#include "model/RecordFormat.h"

namespace kv {

CISSlider::CISSlider(CISComponent* parent) : CISRangeControl(parent, kClassLayout) {}

CISSlider::~CISSlider() = default;

std::unique_ptr<CISComponent> CISSlider::CreateInstance() const {
  return std::make_unique<CISSlider>();
}

// ---------------------------------------------------------------------------
// Setup and copies

bool CISSlider::Configure(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                          const int32_t stateIds[4], std::unique_ptr<CISButton> thumb) {
  // KeepHeld has to run first: the parameter owns the thumb, and an early return would delete one
  // that the slider already holds.
  if (KeepHeld(thumb, kThumbPart) || !icons || !iconIds || !stateIds || !thumb ||
      icons == Track.GetList())
    return false;
  // The list copy can fail, so it comes before the thumb is replaced; on failure the old thumb
  // stays and the new one is deleted with the parameter.
  if (!ConfigureTrack(orientation, icons, iconIds, stateIds)) return false;
  SetThumb(std::move(thumb));
  return true;
}

bool CISSlider::CopyFrom(const CISComponent* other) {
  return CopySlider(dynamic_cast<const CISSlider*>(other));
}

bool CISSlider::CopySlider(const CISSlider* other) {
  // The type is compared as well as the class, so a derived slider with another component type is
  // refused although the cast succeeded.
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  // A slider copied from one without a thumb keeps its own.
  if (other->GetThumb()) SetThumb(ClonePart(other->GetThumb()));
  CopyRange(*other);
  return CISComponent::CopyFrom(other);
}

bool CISSlider::TrackValue(int32_t v) {
  if (Dragging) return false;
  SetValue(v);
  return true;
}

// ---------------------------------------------------------------------------
// Geometry

int64_t CISSlider::GetTrackLength() const {
  const CISButton* thumb = GetThumb();
  if (!thumb) return 0;
  if (Orientation == kHorizontal) return int64_t{Bounds.Width} - thumb->Placement().Width;
  if (Orientation == kVertical) return int64_t{Bounds.Height} - thumb->Placement().Height;
  // Any other orientation has length 1, not 0, so it counts as travel. The offsets computed from
  // the pointer stay 0 there: a track press gives Minimum, and a drag keeps the value it started
  // with.
  return 1;
}

void CISSlider::LayoutThumb() {
  CISButton* thumb = GetThumb();
  if (!thumb || (Orientation != kHorizontal && Orientation != kVertical)) return;
  // Sizes come from the design rectangle because the placement's thickness is overwritten with the
  // slider's on each layout. The design keeps its own width and height and takes over only the new
  // position.
  ComponentRect design = thumb->DesignPlacement();
  ComponentRect r;
  if (Orientation == kHorizontal) {
    const int64_t track = int64_t{Bounds.Width} - design.Width;
    r = {range::ThumbOffset(Value, Minimum, Maximum, track), 0, design.Width, Bounds.Height};
  } else {
    const int64_t track = int64_t{Bounds.Height} - design.Height;
    r = {0, range::ThumbOffset(Value, Minimum, Maximum, track), Bounds.Width, design.Height};
  }
  design.X = r.X;
  design.Y = r.Y;
  thumb->SetPlacement(r);
  thumb->SetDesignPlacement(design);
}

// ---------------------------------------------------------------------------
// Input

void CISSlider::ReportRange(int32_t phase) {
  if (Parent) Parent->OnRangeChanged(this, Value, Minimum, Maximum, phase);
}

bool CISSlider::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  bool taken = false;
  // The thumb is tried first, since it lies over the track; a press it takes must not also make
  // the value jump.
  if (PressThumb(x, y, keys)) {
    taken = true;
  } else if (CISComponent::OnMouseDown(x, y, keys)) {
    taken = true;
    State = kStatePressed;
    if (const CISButton* thumb = GetThumb()) {
      int64_t pos = 0;
      // Half the thumb's length is taken off so that its centre lands under the pointer. With X
      // 100, width 90, a thumb 10 wide and a range of 0 to 100, a press at x = 145 gives pos 40 on
      // a track of 80, hence value 50.
      if (Orientation == kHorizontal) {
        pos = int64_t{x} - thumb->Placement().Width / 2 - Bounds.X;
      } else if (Orientation == kVertical) {
        pos = int64_t{y} - thumb->Placement().Height / 2 - Bounds.Y;
      }
      const int64_t track = GetTrackLength();
      // The upper end is applied before zero because the track is negative when the thumb is
      // longer than the slider; pos then still ends at 0.
      if (pos > track) pos = track;
      if (pos < 0) pos = 0;
      // A track without travel keeps the value and reports nothing.
      if (const auto v = range::MapAlongTrack(pos, track, Minimum, Maximum, Minimum)) {
        Value = *v;
        ReportRange(0);
      }
    }
    // Needed even when the value did not change, because the pressed state selects another track
    // picture.
    if (Parent) Parent->Invalidate(this, 1);
  }
  // After a thumb press this moves the focus from the thumb's command to the
  // slider, so the drag's moves and the release come here.
  CISComponent::OnMouseDown(x, y, keys);
  return taken;
}

// Measures from the point of the press, not from the last move, so truncation does not add up over
// a long drag. With a track of 80, a range of 0 to 100 and a start value of 50, moving 20 pixels
// gives 75 and moving 60 gives 125, which stands until EndPress.
void CISSlider::DragTo(int32_t x, int32_t y) {
  int64_t delta = 0;
  if (Orientation == kHorizontal) {
    delta = int64_t{x} - DragStartX;
  } else if (Orientation == kVertical) {
    delta = int64_t{y} - DragStartY;
  }
  // Unclamped while dragging; nothing at all without travel.
  if (const auto v =
          range::MapAlongTrack(delta, GetTrackLength(), Minimum, Maximum, DragStartValue)) {
    Value = *v;
    ReportRange(1);
    if (Parent) Parent->Invalidate(this, 1);
  }
}

void CISSlider::EndPress() {
  if (!Dragging) return;
  // Cleared before the report, so that a parent answering it with TrackValue is not refused.
  Dragging = 0;
  // The final value lies in the range, whether or not a frame was drawn
  // since the last move. A drag without travel changed nothing.
  if (GetTrackLength() > 0) {
    // A drag left at 125 in a range of 0 to 100 ends, and is reported, as 100.
    Value = range::Clamp(Value, Minimum, Maximum);
    ReportRange(0);
  }
}

void CISSlider::OnEntered(CISComponent* source, int32_t, int32_t, int32_t) {
  TakePartReport(source, kStateRollover);
}

void CISSlider::OnLeft(CISComponent* source, int32_t, int32_t, int32_t) {
  TakePartReport(source, kStateNormal);
}

void CISSlider::OnEnteredPressed(CISComponent* source, int32_t, int32_t, int32_t) {
  TakePartReport(source, kStatePressed);
}

void CISSlider::OnReleased(CISComponent* source, int32_t, int32_t, int32_t) {
  // After a release inside, the pointer is still over the slider, so the state is rollover and not
  // normal.
  TakePartReport(source, kStateRollover);
}

void CISSlider::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t) {
  // The report comes from the thumb's command, so it is the source's parent, the thumb, that is
  // checked against the parts.
  if (!source || !source->GetParent()) return;
  if (IsPart(source->GetParent()) && x >= 0 && y >= 0 && x <= Bounds.Width && y <= Bounds.Height)
    source->SetState(kStatePressed);
  if (Parent) Parent->Invalidate(this, 1);
}

// ---------------------------------------------------------------------------
// Legacy record

bool CISSlider::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                           int32_t referenceHeight, GraphicsDevice* device) {
  static constexpr LegacyLayout kLegacy = {kLegacyType, kLegacyRecordEnd, kLegacyChildCountAt,
                                           kLegacyDirectoryAt, kLegacyNameAt};
  LegacyStart start;
  if (!ReadLegacyStart(buffer, offset, kLegacy, start)) return false;
  const int64_t base = offset;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  std::optional<std::u16string> tip;
  if (!rec::ReadLegacyString(buffer, word(kLegacyTooltipTextAt), word(kLegacyTooltipTextAt + 4),
                             tip))
    return false;

  const int32_t width = word(kLegacyWidthAt);
  const int32_t height = word(kLegacyHeightAt);
  const RecordBuffer nested = buffer.Nested();
  // The new icon list and thumb are built aside, and no field of the slider is written until the
  // thumb has loaded. Any new check that can fail belongs before that point.
  auto icons = std::make_unique<CISIconList>();
  auto thumb = std::make_unique<CISButton>(this);
  const int32_t count = start.childCount;
  for (int32_t i = 0; i < count; ++i) {
    // The directory holds all types first and then all offsets. With 3 children, child 1 has its
    // type at +4 and its offset at (3 + 1) x 4 = +16.
    const int32_t childType = buffer.I32(int64_t{start.directory} + int64_t{i} * 4);
    const int32_t childOffset = buffer.I32(int64_t{start.directory} + (int64_t{count} + i) * 4);
    // Children of other types are skipped, and an icon that fails to load is left out without
    // failing the slider.
    if (childType != CISIcon::kLegacyType) continue;
    auto icon = std::make_unique<CISIcon>();
    if (icon->LoadLegacy(nested, childOffset, width, height, device))
      icons->AddIcon(std::move(icon));
  }
  if (!thumb->LoadLegacy(nested, word(kLegacyThumbAt), referenceWidth, referenceHeight, device))
    return false;  // the new list and button go; the slider is unchanged
  // A running drag belongs to the old thumb and the old value, so it is dropped without a report.
  Dragging = 0;
  SetThumb(std::move(thumb));
  Track.List = std::move(icons);
  // Unlike the tooltip text, the old name goes even when the record has none.
  Name.Clear();
  if (start.name) Name.Set(std::move(*start.name));
  if (tip) TooltipText.Set(std::move(*tip));  // the setter: no text stored, none replaced
  Orientation = word(kLegacyOrientationAt);
  for (int i = 0; i < 4; ++i) Track.Ids[i] = word(kLegacyStateIconIdsAt + 4 * i);
  Id = word(kLegacyIdAt);
  float px = 0, py = 0;
  buffer.ReadF32(base + kLegacyXAt, px);
  buffer.ReadF32(base + kLegacyYAt, py);
  // Only the position is a percentage: 25 percent of a reference width of 800 gives X 200. Width
  // and height are taken from the record unchanged.
  Bounds = {FromPercent(referenceWidth, px), FromPercent(referenceHeight, py), width, height};
  Design = Bounds;
  LoadLegacyTooltip(buffer, word(kLegacyTooltipAt), 0);
  return true;
}

}  // namespace kv
