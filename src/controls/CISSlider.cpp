#include "controls/CISSlider.h"

#include <optional>
#include <string>

#include "imaging/CISImage.h"
#include "model/RecordFormat.h"

namespace kv {

CISSlider::CISSlider(CISComponent* parent) : CISComponent(parent) {
  Type = kComponentSlider;
  Bounds = Design = {0, 0, kDefaultWidth, kDefaultHeight};
}

CISSlider::~CISSlider() = default;

void CISSlider::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentSlider;
  Bounds = Design = {0, 0, kDefaultWidth, kDefaultHeight};
  Dragging = 0;
  DragStartX = DragStartY = DragStartValue = 0;
  Thumb.reset();
  Minimum = 0;
  Maximum = 100;
  Value = 0;
  Orientation = kHorizontal;
  Track = TrackIcons();
}

void CISSlider::ReleaseAll() {
  CISComponent::ReleaseAll();
  Thumb.reset();
  Track.List.reset();
}

std::unique_ptr<CISComponent> CISSlider::CreateInstance() const {
  return std::make_unique<CISSlider>();
}

// ---------------------------------------------------------------------------
// Setup and copies

bool CISSlider::SetThumb(std::unique_ptr<CISButton> thumb) {
  if (!thumb) return false;
  if (thumb.get() == Thumb.get()) {
    (void)thumb.release();  // already owned
    return false;
  }
  Thumb = std::move(thumb);
  Thumb->SetState(State);
  ComponentRect r = Thumb->Placement();
  r.X = r.Y = 0;
  Thumb->SetPlacement(r);
  r = Thumb->DesignPlacement();
  r.X = r.Y = 0;
  Thumb->SetDesignPlacement(r);
  Thumb->SetParent(this);
  return true;
}

bool CISSlider::SetIconList(const CISIconList* list) { return Track.SetList(list); }

bool CISSlider::Configure(int32_t orientation, const CISIconList* icons, const int32_t iconIds[4],
                          const int32_t stateIds[4], std::unique_ptr<CISButton> thumb) {
  if (!icons || !iconIds || !stateIds || !thumb || icons == Track.GetList()) return false;
  if (thumb.get() == Thumb.get()) {
    (void)thumb.release();
    return false;
  }
  if (!SetIconList(icons)) return false;
  Orientation = orientation;
  for (int i = 0; i < 4; ++i) SetStateIcon(stateIds[i], iconIds[i]);
  SetThumb(std::move(thumb));
  return true;
}

bool CISSlider::CopyFrom(const CISComponent* other) {
  return CopySlider(dynamic_cast<const CISSlider*>(other));
}

bool CISSlider::CopySlider(const CISSlider* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  if (other->Thumb) {
    std::unique_ptr<CISComponent> copy = other->Thumb->CloneComponent();
    if (auto* button = dynamic_cast<CISButton*>(copy.get())) {
      (void)copy.release();
      SetThumb(std::unique_ptr<CISButton>(button));
    }
  }
  if (other->Track.List) SetIconList(other->Track.List.get());
  Orientation = other->Orientation;
  for (int i = 0; i < 4; ++i) Track.Ids[i] = other->Track.Ids[i];
  Minimum = other->Minimum;
  Maximum = other->Maximum;
  Value = other->Value;
  return CISComponent::CopyFrom(other);
}

void CISSlider::Enable() {
  State = kStateNormal;
  // The thumb's commands too: a thumb drawn disabled keeps its command
  // disabled (and inert) until it is enabled as a button.
  if (Thumb) Thumb->Enable();
}

void CISSlider::Disable() {
  State = kStateDisabled;
  if (Thumb) Thumb->Disable();
}

void CISSlider::Show() {
  Hidden = 0;
  if (Thumb) Thumb->Show();
}

void CISSlider::Hide() {
  Hidden = 1;
  if (Thumb) Thumb->Hide();
}

bool CISSlider::TrackValue(int32_t v) {
  if (Dragging) return false;
  SetValue(v);
  return true;
}

// ---------------------------------------------------------------------------
// Geometry and drawing

int32_t CISSlider::GetTrackLength() const {
  if (!Thumb) return 0;
  if (Orientation == kHorizontal) return Bounds.Width - Thumb->Placement().Width;
  if (Orientation == kVertical) return Bounds.Height - Thumb->Placement().Height;
  return 1;
}

void CISSlider::LayoutThumb() {
  if (!Thumb || (Orientation != kHorizontal && Orientation != kVertical)) return;
  ComponentRect design = Thumb->DesignPlacement();
  ComponentRect r;
  if (Orientation == kHorizontal) {
    const int32_t track = Bounds.Width - design.Width;
    r = {range::ThumbOffset(Value, Minimum, Maximum, track), 0, design.Width, Bounds.Height};
  } else {
    const int32_t track = Bounds.Height - design.Height;
    r = {0, range::ThumbOffset(Value, Minimum, Maximum, track), Bounds.Width, design.Height};
  }
  design.X = r.X;
  design.Y = r.Y;
  Thumb->SetPlacement(r);
  Thumb->SetDesignPlacement(design);
}

bool CISSlider::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (Hidden == 1) return false;
  const int32_t x = originX + Bounds.X, y = originY + Bounds.Y;
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, x, y, Bounds.Width, Bounds.Height, 0);
    return true;
  }
  const CISImage* image = Track.GetStateImage(State);
  if (!image || !Thumb || !sprite) return false;
  Value = range::Clamp(Value, Minimum, Maximum);
  const bool track = image->DrawSized(sprite, x, y, Bounds.Width, Bounds.Height, colour);
  if (Orientation != kHorizontal && Orientation != kVertical) return track;
  LayoutThumb();
  const bool thumb = Thumb->Render(sprite, x, y, colour);
  return track || thumb;
}

// ---------------------------------------------------------------------------
// Input

void CISSlider::ReportRange(int32_t phase) {
  if (Parent) Parent->OnRangeChanged(this, Value, Minimum, Maximum, phase);
}

bool CISSlider::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  bool taken = false;
  if (Thumb && Thumb->OnMouseDown(x - Bounds.X, y - Bounds.Y, keys)) {
    Dragging = 1;
    DragStartX = x;
    DragStartY = y;
    DragStartValue = Value;
    taken = true;
  } else if (CISComponent::OnMouseDown(x, y, keys)) {
    taken = true;
    State = kStatePressed;
    if (Thumb) {
      int64_t pos = 0;
      if (Orientation == kHorizontal) {
        pos = int64_t{x} - Thumb->Placement().Width / 2 - Bounds.X;
      } else if (Orientation == kVertical) {
        pos = int64_t{y} - Thumb->Placement().Height / 2 - Bounds.Y;
      }
      const int64_t track = GetTrackLength();
      if (pos > track) pos = track;
      if (pos < 0) pos = 0;
      // A track without travel keeps the value and reports nothing.
      if (const auto v = range::MapAlongTrack(pos, track, Minimum, Maximum, Minimum)) {
        Value = *v;
        ReportRange(0);
      }
    }
    if (Parent) Parent->Invalidate(this, 1);
  }
  // After a thumb press this moves the focus from the thumb's command to the
  // slider, so the drag's moves and the release come here.
  CISComponent::OnMouseDown(x, y, keys);
  return taken;
}

bool CISSlider::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  if (Dragging) {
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
    return true;
  }
  if (Thumb && Thumb->OnMouseMove(x - Bounds.X, y - Bounds.Y, keys)) return true;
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

bool CISSlider::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  if (Dragging) {
    Dragging = 0;
    // The final value lies in the range, whether or not a frame was drawn
    // since the last move. A drag without travel changed nothing.
    if (GetTrackLength() > 0) {
      Value = range::Clamp(Value, Minimum, Maximum);
      ReportRange(0);
    }
  }
  if (IsInert()) return false;
  if (Thumb && Thumb->OnMouseUp(x - Bounds.X, y - Bounds.Y, keys)) return true;
  if (!CISComponent::OnMouseUp(x, y, keys)) return false;
  State = kStateRollover;
  if (Parent) Parent->Invalidate(this, 1);
  return true;
}

bool CISSlider::TakeThumbReport(CISComponent* source, int32_t newState) {
  if (!source) return false;
  if (source == Thumb.get()) source->SetState(newState);
  if (Parent) Parent->Invalidate(this, 1);
  return true;
}

void CISSlider::OnEntered(CISComponent* source, int32_t, int32_t, int32_t) {
  TakeThumbReport(source, kStateRollover);
}

void CISSlider::OnLeft(CISComponent* source, int32_t, int32_t, int32_t) {
  TakeThumbReport(source, kStateNormal);
}

void CISSlider::OnEnteredPressed(CISComponent* source, int32_t, int32_t, int32_t) {
  TakeThumbReport(source, kStatePressed);
}

void CISSlider::OnReleased(CISComponent* source, int32_t, int32_t, int32_t) {
  TakeThumbReport(source, kStateRollover);
}

void CISSlider::OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t) {
  if (!source || !source->GetParent()) return;
  if (Thumb && source->GetParent() == Thumb.get() && x >= 0 && y >= 0 && x <= Bounds.Width &&
      y <= Bounds.Height)
    source->SetState(kStatePressed);
  if (Parent) Parent->Invalidate(this, 1);
}

// ---------------------------------------------------------------------------
// Records

int32_t CISSlider::GetSavedSize() const {
  return GetNameSavedSize() + GetParametersSavedSize() +
         (Track.List ? Track.List->GetSavedSize() : 0) + 2 * kHeaderSize +
         (Thumb ? Thumb->GetSavedSize() : 0);
}

int32_t CISSlider::Save(CISFile* file, int32_t offset, void* context,
                        ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.SaveNested(kThumbOffsetAt, kThumbSizeAt, [&](int32_t at) {
    return Thumb ? Thumb->Save(file, at, context, nullptr) : at;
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
  writer.PutI32(kOrientationAt, Orientation);
  return writer.Finish(directory);
}

bool CISSlider::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, kComponentSlider))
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

  Thumb.reset();
  Dragging = 0;
  const int32_t thumbOffset = word(kThumbOffsetAt);
  if (word(kThumbSizeAt) > 0 && thumbOffset >= header.headerSize) {
    auto thumb = std::make_unique<CISButton>(this);
    if (thumb->Load(nested, thumbOffset, device)) {
      // Adopted, the thumb keeps the place and state its record gives, so
      // that the slider saves again to the bytes it was loaded from.
      const ComponentRect placed = thumb->Placement(), designed = thumb->DesignPlacement();
      const int32_t state = thumb->GetState();
      if (SetThumb(std::move(thumb))) {
        Thumb->SetPlacement(placed);
        Thumb->SetDesignPlacement(designed);
        Thumb->SetState(state);
      }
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
  Type = kComponentSlider;  // the kind was checked; the block's word does not change the class
  for (int i = 0; i < 4; ++i) Track.Ids[i] = word(kStateIconIdsAt + 4 * i);
  Minimum = word(kMinimumAt);
  Maximum = word(kMaximumAt);
  Value = word(kValueAt);
  Orientation = word(kOrientationAt);
  return true;
}

bool CISSlider::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                           int32_t referenceHeight, GraphicsDevice* device) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType) return false;
  if (!buffer.Has(base, kLegacyRecordEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t count = word(kLegacyChildCountAt);
  const int32_t directoryOffset = word(kLegacyDirectoryAt);
  if (count < 0 || (count > 0 && !buffer.Has(directoryOffset, int64_t{count} * 8))) return false;
  std::optional<std::u16string> name, tip;
  if (!rec::ReadLegacyString(buffer, word(kLegacyNameAt), word(kLegacyNameAt + 4), name) ||
      !rec::ReadLegacyString(buffer, word(kLegacyTooltipTextAt), word(kLegacyTooltipTextAt + 4),
                             tip))
    return false;

  const int32_t width = word(kLegacyWidthAt);
  const int32_t height = word(kLegacyHeightAt);
  const RecordBuffer nested = buffer.Nested();
  auto icons = std::make_unique<CISIconList>();
  auto thumb = std::make_unique<CISButton>(this);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t childType = buffer.I32(int64_t{directoryOffset} + int64_t{i} * 4);
    const int32_t childOffset = buffer.I32(int64_t{directoryOffset} + (int64_t{count} + i) * 4);
    if (childType != CISIcon::kLegacyType) continue;
    auto icon = std::make_unique<CISIcon>();
    if (icon->LoadLegacy(nested, childOffset, width, height, device))
      icons->AddIcon(std::move(icon));
  }
  if (!thumb->LoadLegacy(nested, word(kLegacyThumbAt), referenceWidth, referenceHeight, device))
    return false;  // the new list and button go; the slider is unchanged
  Dragging = 0;
  SetThumb(std::move(thumb));
  Track.List = std::move(icons);
  Name.Clear();
  if (name) Name.Set(std::move(*name));
  if (tip) TooltipText.Set(std::move(*tip));  // the setter: no text stored, none replaced
  Orientation = word(kLegacyOrientationAt);
  for (int i = 0; i < 4; ++i) Track.Ids[i] = word(kLegacyStateIconIdsAt + 4 * i);
  Id = word(kLegacyIdAt);
  float px = 0, py = 0;
  buffer.ReadF32(base + kLegacyXAt, px);
  buffer.ReadF32(base + kLegacyYAt, py);
  Bounds = {FromPercent(referenceWidth, px), FromPercent(referenceHeight, py), width, height};
  Design = Bounds;
  LoadLegacyTooltip(buffer, word(kLegacyTooltipAt), 0);
  return true;
}

}  // namespace kv
