#include "controls/CISScrollbar.h"

#include "imaging/CISImage.h"
#include "model/RecordFormat.h"

namespace kv {

CISScrollbar::CISScrollbar(CISComponent* parent) : CISComponent(parent) {
  Type = kComponentScrollbar;
  Bounds = Design = {0, 0, kDefaultWidth, kDefaultHeight};
}

CISScrollbar::~CISScrollbar() = default;

void CISScrollbar::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentScrollbar;
  Bounds = Design = {0, 0, kDefaultWidth, kDefaultHeight};
  RepeatPending = Repeating = 0;
  RepeatDirection = 0;
  PressTick = 0;
  Dragging = 0;
  DragStartX = DragStartY = DragStartValue = 0;
  RemoveParts();
  Minimum = 0;
  Maximum = 100;
  Value = 0;
  SmallStep = 1;
  PageStep = 10;
  Orientation = kHorizontal;
  Track = TrackIcons();
}

void CISScrollbar::ReleaseAll() {
  CISComponent::ReleaseAll();
  RemoveParts();
  Track.List.reset();
}

std::unique_ptr<CISComponent> CISScrollbar::CreateInstance() const {
  return std::make_unique<CISScrollbar>();
}

// ---------------------------------------------------------------------------
// Setup and copies

bool CISScrollbar::Adopt(std::unique_ptr<CISButton>& place, std::unique_ptr<CISButton> part) {
  if (!part) return false;
  if (part.get() == place.get()) {
    (void)part.release();  // already owned
    return false;
  }
  place = std::move(part);
  place->SetState(State);
  ComponentRect r = place->Placement();
  r.X = r.Y = 0;
  place->SetPlacement(r);
  r = place->DesignPlacement();
  r.X = r.Y = 0;
  place->SetDesignPlacement(r);
  place->SetParent(this);
  return true;
}

void CISScrollbar::RemoveParts() {
  Thumb.reset();
  DecrementArrow.reset();
  IncrementArrow.reset();
}

bool CISScrollbar::SetIconList(const CISIconList* list) { return Track.SetList(list); }

bool CISScrollbar::Configure(int32_t orientation, const CISIconList* icons,
                             const int32_t iconIds[4], const int32_t stateIds[4],
                             std::unique_ptr<CISButton> thumb, std::unique_ptr<CISButton> decrement,
                             std::unique_ptr<CISButton> increment) {
  // A part already held in its place stays owned where it is.
  bool held = false;
  if (thumb && thumb.get() == Thumb.get()) held = true, (void)thumb.release();
  if (decrement && decrement.get() == DecrementArrow.get()) held = true, (void)decrement.release();
  if (increment && increment.get() == IncrementArrow.get()) held = true, (void)increment.release();
  if (held || !icons || !iconIds || !stateIds || !thumb || !decrement || !increment ||
      icons == Track.GetList())
    return false;
  if (!SetIconList(icons)) return false;
  Orientation = orientation;
  for (int i = 0; i < 4; ++i) SetStateIcon(stateIds[i], iconIds[i]);
  SetThumb(std::move(thumb));
  SetDecrementArrow(std::move(decrement));
  SetIncrementArrow(std::move(increment));
  return true;
}

bool CISScrollbar::CopyFrom(const CISComponent* other) {
  return CopyScrollbar(dynamic_cast<const CISScrollbar*>(other));
}

namespace {

std::unique_ptr<CISButton> ClonePart(const CISButton* part) {
  if (!part) return nullptr;
  std::unique_ptr<CISComponent> copy = part->CloneComponent();
  auto* button = dynamic_cast<CISButton*>(copy.get());
  if (!button) return nullptr;
  (void)copy.release();
  return std::unique_ptr<CISButton>(button);
}

}  // namespace

bool CISScrollbar::CopyScrollbar(const CISScrollbar* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  RemoveParts();
  if (other->Thumb) SetThumb(ClonePart(other->Thumb.get()));
  if (other->DecrementArrow) SetDecrementArrow(ClonePart(other->DecrementArrow.get()));
  if (other->IncrementArrow) SetIncrementArrow(ClonePart(other->IncrementArrow.get()));
  if (other->Track.List) SetIconList(other->Track.List.get());
  Orientation = other->Orientation;
  for (int i = 0; i < 4; ++i) Track.Ids[i] = other->Track.Ids[i];
  Minimum = other->Minimum;
  Maximum = other->Maximum;
  Value = other->Value;
  SmallStep = other->SmallStep;
  PageStep = other->PageStep;
  return CISComponent::CopyFrom(other);
}

// The parts as buttons, so that their commands follow (a part drawn
// disabled keeps its command disabled and inert until enabled as a button).
void CISScrollbar::Enable() {
  State = kStateNormal;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part) part->Enable();
}

void CISScrollbar::Disable() {
  State = kStateDisabled;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part) part->Disable();
}

void CISScrollbar::Show() {
  Hidden = 0;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part) part->Show();
}

void CISScrollbar::Hide() {
  Hidden = 1;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part) part->Hide();
}

void CISScrollbar::StepBy(int32_t delta, uint8_t invalidate) {
  Value =
      range::Clamp(range::Saturate(static_cast<double>(int64_t{Value} + delta)), Minimum, Maximum);
  if (invalidate == 1 && Parent) Parent->Invalidate(this, 1);
}

// ---------------------------------------------------------------------------
// Geometry and drawing

int32_t CISScrollbar::GetTrackLength() const {
  if (Orientation == kHorizontal) return Bounds.Width - 2 * kArrowLength - kHorizontalThumbLength;
  return Bounds.Height - 2 * kArrowLength - kVerticalThumbLength;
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
    place(DecrementArrow.get(), {0, 0, kArrowLength, h});
    place(IncrementArrow.get(), {w - kArrowLength, 0, kArrowLength, h});
    place(Thumb.get(), {kArrowLength + offset, 0, kHorizontalThumbLength, h});
  } else {
    place(DecrementArrow.get(), {0, 0, w, kArrowLength});
    place(IncrementArrow.get(), {0, h - kArrowLength, w, kArrowLength});
    place(Thumb.get(), {0, kArrowLength + offset, w, kVerticalThumbLength});
  }
}

bool CISScrollbar::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (Hidden == 1) return false;
  const int32_t x = originX + Bounds.X, y = originY + Bounds.Y;
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, x, y, Bounds.Width, Bounds.Height, 0);
    return true;
  }
  const CISImage* image = Track.GetStateImage(State);
  if (!image || !Thumb || !DecrementArrow || !IncrementArrow || !sprite) return false;
  Value = range::Clamp(Value, Minimum, Maximum);
  const bool track = image->DrawSized(sprite, x, y, Bounds.Width, Bounds.Height, colour);
  if (Orientation != kHorizontal && Orientation != kVertical) return track;
  LayoutParts();
  bool parts = false;
  for (CISButton* part : {DecrementArrow.get(), IncrementArrow.get(), Thumb.get()})
    parts = part->Render(sprite, x, y, colour) || parts;
  return track || parts;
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
  const int32_t px = x - Bounds.X, py = y - Bounds.Y;
  bool taken = false;
  if (Thumb && Thumb->OnMouseDown(px, py, keys)) {
    Dragging = 1;
    DragStartX = x;
    DragStartY = y;
    DragStartValue = Value;
    CISComponent::OnMouseDown(x, y, keys);
    return true;
  }
  // An arrow press steps in OnPressed, which the arrow's command reports.
  if ((DecrementArrow && DecrementArrow->OnMouseDown(px, py, keys)) ||
      (IncrementArrow && IncrementArrow->OnMouseDown(px, py, keys))) {
    taken = true;
  } else if (CISComponent::OnMouseDown(x, y, keys)) {
    taken = true;
    State = kStatePressed;
    if (Parent) Parent->Invalidate(this, 1);
    if (Thumb) {
      const ComponentRect t = Thumb->Placement();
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

bool CISScrollbar::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  if (Dragging) {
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
    return true;
  }
  const int32_t px = x - Bounds.X, py = y - Bounds.Y;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part && part->OnMouseMove(px, py, keys)) return true;
  if (Contains(x, y)) {
    if (!Hovered) {
      Hovered = 1;
      if (IsMouseButtonDown()) {
        State = kStatePressed;
        if (Parent) Parent->OnEnteredPressed(this, x, y, keys);
      } else {
        State = kStateRollover;
        if (Parent) Parent->OnEntered(this, x, y, keys);
      }
    }
    if (Parent) Parent->Invalidate(this, 1);
    return true;
  }
  if (Hovered) {
    Hovered = 0;
    State = kStateNormal;
    if (Parent) Parent->OnLeft(this, x, y, keys);
  }
  return false;
}

bool CISScrollbar::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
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
  if (IsInert()) return false;
  const int32_t px = x - Bounds.X, py = y - Bounds.Y;
  for (CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part && part->OnMouseUp(px, py, keys)) return true;
  if (!CISComponent::OnMouseUp(x, y, keys)) return false;
  State = kStateRollover;
  if (Parent) Parent->Invalidate(this, 1);
  return true;
}

bool CISScrollbar::TakePartReport(CISComponent* source, int32_t newState) {
  if (!source) return false;
  if (IsPart(source)) source->SetState(newState);
  if (Parent) Parent->Invalidate(this, 1);
  return true;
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
    if (part == DecrementArrow.get()) {
      StepBy(range::Negate(SmallStep), 1);
      direction = -1;
    } else if (part == IncrementArrow.get()) {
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

int32_t CISScrollbar::GetSavedSize() const {
  int32_t size = GetNameSavedSize() + GetParametersSavedSize() +
                 (Track.List ? Track.List->GetSavedSize() : 0) + 2 * kHeaderSize;
  for (const CISButton* part : {Thumb.get(), DecrementArrow.get(), IncrementArrow.get()})
    if (part) size += part->GetSavedSize();
  return size;
}

int32_t CISScrollbar::Save(CISFile* file, int32_t offset, void* context,
                           ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  const struct {
    const CISButton* part;
    int32_t offsetField, sizeField;
  } parts[] = {{Thumb.get(), kThumbOffsetAt, kThumbSizeAt},
               {DecrementArrow.get(), kDecrementOffsetAt, kDecrementSizeAt},
               {IncrementArrow.get(), kIncrementOffsetAt, kIncrementSizeAt}};
  for (const auto& p : parts)
    writer.SaveNested(p.offsetField, p.sizeField, [&](int32_t at) {
      return p.part ? p.part->Save(file, at, context, nullptr) : at;
    });
  writer.SaveNested(kIconListOffsetAt, kIconListSizeAt, [&](int32_t at) {
    return Track.List ? Track.List->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  writer.PutI32(kPastParametersAt, writer.Position());
  SaveComponentBlock(writer);
  for (int i = 0; i < 4; ++i) writer.PutI32(kStateIconIdsAt + 4 * i, Track.Ids[i]);
  writer.PutI32(kMinimumAt, Minimum);
  writer.PutI32(kMaximumAt, Maximum);
  writer.PutI32(kValueAt, Value);
  writer.PutI32(kSmallStepAt, SmallStep);
  writer.PutI32(kPageStepAt, PageStep);
  writer.PutI32(kOrientationAt, Orientation);
  return writer.Finish(directory);
}

bool CISScrollbar::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentScrollbar))
    return false;
  const int64_t base = offset;
  if (!buffer.Has(base, kHeaderSize)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t iconListOffset = word(kIconListOffsetAt);
  if (iconListOffset < header.headerSize || word(kIconListSizeAt) == 0) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  const RecordBuffer nested = buffer.Nested();
  if (Track.List) Track.List->RemoveAll();
  auto icons = std::make_unique<CISIconList>();
  if (icons->Load(nested, iconListOffset, device)) {
    Track.List = std::move(icons);
  } else if (!Track.List) {
    Track.List = std::make_unique<CISIconList>();
  }

  RemoveParts();
  Dragging = 0;
  const struct {
    int32_t offsetField, sizeField;
    bool (CISScrollbar::*adopt)(std::unique_ptr<CISButton>);
  } parts[] = {{kThumbOffsetAt, kThumbSizeAt, &CISScrollbar::SetThumb},
               {kDecrementOffsetAt, kDecrementSizeAt, &CISScrollbar::SetDecrementArrow},
               {kIncrementOffsetAt, kIncrementSizeAt, &CISScrollbar::SetIncrementArrow}};
  for (const auto& p : parts) {
    const int32_t at = word(p.offsetField);
    if (word(p.sizeField) <= 0 || at < header.headerSize) continue;
    auto part = std::make_unique<CISButton>(this);
    if (!part->Load(nested, at, device)) continue;
    // Adopted, a part keeps the place and state its record gives, so that
    // the scrollbar saves again to the bytes it was loaded from.
    CISButton* raw = part.get();
    const ComponentRect placed = raw->Placement(), designed = raw->DesignPlacement();
    const int32_t state = raw->GetState();
    if ((this->*p.adopt)(std::move(part))) {
      raw->SetPlacement(placed);
      raw->SetDesignPlacement(designed);
      raw->SetState(state);
    }
  }

  if (header.nameSize > 0) {
    LoadObjectFields(buffer, header);
  } else {
    OwnedString name = Name;  // the name stays when none is stored
    LoadObjectFields(buffer, header);
    Name = name;
  }
  LoadComponentBlock(buffer, offset);
  Type = kComponentScrollbar;
  for (int i = 0; i < 4; ++i) Track.Ids[i] = word(kStateIconIdsAt + 4 * i);
  Minimum = word(kMinimumAt);
  Maximum = word(kMaximumAt);
  Value = word(kValueAt);
  SmallStep = word(kSmallStepAt);
  PageStep = word(kPageStepAt);
  Orientation = word(kOrientationAt);
  return true;
}

}  // namespace kv
