#include "controls/CISScrollbar.h"

#include "model/RecordFormat.h"

namespace kv {

CISScrollbar::CISScrollbar(CISComponent* parent) : CISRangeControl(parent, kClassLayout) {}

CISScrollbar::~CISScrollbar() = default;

void CISScrollbar::ResetToDefaults() {
  CISRangeControl::ResetToDefaults();
  RepeatPending = Repeating = 0;
  RepeatDirection = 0;
  PressTick = 0;
  SmallStep = 1;
  PageStep = 10;
}

std::unique_ptr<CISComponent> CISScrollbar::CreateInstance() const {
  return std::make_unique<CISScrollbar>();
}

// ---------------------------------------------------------------------------
// Setup and copies

bool CISScrollbar::Configure(int32_t orientation, const CISIconList* icons,
                             const int32_t iconIds[4], const int32_t stateIds[4],
                             std::unique_ptr<CISButton> thumb, std::unique_ptr<CISButton> decrement,
                             std::unique_ptr<CISButton> increment) {
  // A part already held in its place stays owned where it is.
  bool held = KeepHeld(thumb, kThumbPart);
  held = KeepHeld(decrement, kDecrementPart) || held;
  held = KeepHeld(increment, kIncrementPart) || held;
  if (held || !icons || !iconIds || !stateIds || !thumb || !decrement || !increment ||
      icons == Track.GetList())
    return false;
  if (!ConfigureTrack(orientation, icons, iconIds, stateIds)) return false;
  SetThumb(std::move(thumb));
  SetDecrementArrow(std::move(decrement));
  SetIncrementArrow(std::move(increment));
  return true;
}

bool CISScrollbar::CopyFrom(const CISComponent* other) {
  return CopyScrollbar(dynamic_cast<const CISScrollbar*>(other));
}

bool CISScrollbar::CopyScrollbar(const CISScrollbar* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  RemoveParts();
  if (other->GetThumb()) SetThumb(ClonePart(other->GetThumb()));
  if (other->GetDecrementArrow()) SetDecrementArrow(ClonePart(other->GetDecrementArrow()));
  if (other->GetIncrementArrow()) SetIncrementArrow(ClonePart(other->GetIncrementArrow()));
  CopyRange(*other);
  SmallStep = other->SmallStep;
  PageStep = other->PageStep;
  return CISComponent::CopyFrom(other);
}

void CISScrollbar::StepBy(int32_t delta, uint8_t invalidate) {
  Value =
      range::Clamp(range::Saturate(static_cast<double>(int64_t{Value} + delta)), Minimum, Maximum);
  if (invalidate == 1 && Parent) Parent->Invalidate(this, 1);
}

// ---------------------------------------------------------------------------
// Geometry

int64_t CISScrollbar::GetTrackLength() const {
  if (Orientation == kHorizontal)
    return int64_t{Bounds.Width} - 2 * kArrowLength - kHorizontalThumbLength;
  return int64_t{Bounds.Height} - 2 * kArrowLength - kVerticalThumbLength;
}

void CISScrollbar::LayoutParts() {
  if (Orientation != kHorizontal && Orientation != kVertical) return;
  const int32_t offset = range::ThumbOffset(Value, Minimum, Maximum, GetTrackLength());
  const auto place = [](CISButton* part, ComponentRect r) {
    if (!part) return;
    part->SetPlacement(r);
    part->SetDesignPlacement(r);
  };
  const int32_t w = Bounds.Width, h = Bounds.Height;
  if (Orientation == kHorizontal) {
    place(GetDecrementArrow(), {0, 0, kArrowLength, h});
    place(GetIncrementArrow(), {WrapSub(w, kArrowLength), 0, kArrowLength, h});
    place(GetThumb(), {kArrowLength + offset, 0, kHorizontalThumbLength, h});
  } else {
    place(GetDecrementArrow(), {0, 0, w, kArrowLength});
    place(GetIncrementArrow(), {0, WrapSub(h, kArrowLength), w, kArrowLength});
    place(GetThumb(), {0, kArrowLength + offset, w, kVerticalThumbLength});
  }
}

// ---------------------------------------------------------------------------
// Input

void CISScrollbar::ReportScroll(int32_t phase) {
  if (Parent) Parent->OnScrollChanged(this, Value, Minimum, Maximum, phase);
}

void CISScrollbar::StartRepeat(int32_t direction) {
  Repeating = 0;
  RepeatPending = 1;
  RepeatDirection = direction;
  PressTick = Clock->GetTickCount();
  // Once: a press whose release never reached the scrollbar left it
  // registered, and a second entry would tick it twice.
  if (Parent && !Registered) Registered = RegisterAnimated(this);
}

bool CISScrollbar::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  const int32_t px = WrapSub(x, Bounds.X), py = WrapSub(y, Bounds.Y);
  bool taken = false;
  if (PressThumb(x, y, keys)) {
    CISComponent::OnMouseDown(x, y, keys);
    return true;
  }
  CISButton* decrement = GetDecrementArrow();
  CISButton* increment = GetIncrementArrow();
  // An arrow press steps in OnPressed, which the arrow's command reports.
  if ((decrement && decrement->OnMouseDown(px, py, keys)) ||
      (increment && increment->OnMouseDown(px, py, keys))) {
    taken = true;
  } else if (CISComponent::OnMouseDown(x, y, keys)) {
    taken = true;
    State = kStatePressed;
    if (Parent) Parent->Invalidate(this, 1);
    if (const CISButton* thumb = GetThumb()) {
      const ComponentRect t = thumb->Placement();
      int32_t step = 0;
      int32_t direction = RepeatDirection;
      const bool horizontal = Orientation == kHorizontal;
      const int64_t at = horizontal ? x : y;
      const int64_t start = horizontal ? int64_t{Bounds.X} + t.X : int64_t{Bounds.Y} + t.Y;
      const int64_t end = start + (horizontal ? t.Width : t.Height);
      if (at >= end) {
        step = PageStep;
        direction = 1;
      } else if (at <= start) {
        step = range::Negate(PageStep);
        direction = -1;
      }
      StepBy(step, 1);
      ReportScroll(0);
      StartRepeat(direction);
    }
  }
  // After an arrow press this moves the focus from the arrow's command to
  // the scrollbar, so that the release comes here.
  CISComponent::OnMouseDown(x, y, keys);
  return taken;
}

void CISScrollbar::Animate() {
  if (RepeatPending) {
    Repeating = 0;
    if (Clock->GetTickCount() - PressTick >= kRepeatDelayMs) {
      RepeatPending = 0;
      Repeating = 1;
    }
  }
  if (Repeating) {
    StepBy(RepeatDirection > 0 ? SmallStep : RepeatDirection < 0 ? range::Negate(SmallStep) : 0, 1);
    ReportScroll(2);
  }
}

void CISScrollbar::DragTo(int32_t x, int32_t y) {
  int64_t delta = 0;
  int64_t track = 1;
  if (Orientation == kHorizontal || Orientation == kVertical) {
    delta = Orientation == kHorizontal ? int64_t{x} - DragStartX : int64_t{y} - DragStartY;
    track = GetTrackLength();
  }
  // Without travel the value stays and nothing is reported.
  if (const auto v = range::MapAlongTrack(delta, track, Minimum, Maximum, DragStartValue)) {
    Value = *v;
    ReportScroll(1);  // as computed, possibly outside the range
    StepBy(0, 1);
  }
}

void CISScrollbar::EndPress() {
  if (Dragging) {
    Dragging = 0;
    ReportScroll(0);  // every drag ends with its final report
  }
  if (RepeatPending || Repeating || Registered) {
    if (Registered) UnregisterAnimated(this);
    Registered = false;
    RepeatPending = Repeating = 0;
    RepeatDirection = 0;
  }
}

void CISScrollbar::OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakePartReport(source, kStateRollover)) CISComponent::OnEntered(source, x, y, keys);
}

void CISScrollbar::OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakePartReport(source, kStateNormal)) CISComponent::OnLeft(source, x, y, keys);
}

void CISScrollbar::OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakePartReport(source, kStatePressed)) CISComponent::OnEnteredPressed(source, x, y, keys);
}

void CISScrollbar::OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (TakePartReport(source, kStateRollover)) CISComponent::OnReleased(source, x, y, keys);
}

void CISScrollbar::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (!source || !source->GetParent()) return;
  const CISComponent* part = source->GetParent();
  if (IsPart(part) && x >= 0 && y >= 0 && x <= Bounds.Width && y <= Bounds.Height) {
    source->SetState(kStatePressed);
    int32_t direction = 0;
    if (part == GetDecrementArrow()) {
      StepBy(range::Negate(SmallStep), 1);
      direction = -1;
    } else if (part == GetIncrementArrow()) {
      StepBy(SmallStep, 1);
      direction = 1;
    }
    if (direction != 0) {
      ReportScroll(0);
      if (Parent) StartRepeat(direction);
    }
  }
  if (Parent) Parent->Invalidate(this, 1);
  CISComponent::OnPressed(source, x, y, keys);
}

// ---------------------------------------------------------------------------
// Records

void CISScrollbar::SaveClassFields(RecordWriter& writer) const {
  writer.PutI32(kSmallStepAt, SmallStep);
  writer.PutI32(kPageStepAt, PageStep);
}

void CISScrollbar::LoadClassFields(const RecordBuffer& buffer, int64_t base) {
  SmallStep = buffer.I32(base + kSmallStepAt);
  PageStep = buffer.I32(base + kPageStepAt);
}

}  // namespace kv
