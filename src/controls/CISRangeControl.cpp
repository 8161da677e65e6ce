#include "controls/CISRangeControl.h"

#include <algorithm>

#include "imaging/CISImage.h"
#include "model/RecordFormat.h"

namespace kv {

CISRangeControl::CISRangeControl(CISComponent* parent, const ClassLayout& layout)
    : CISComponent(parent), Layout(layout) {
  Type = Layout.kind;
  Bounds = Design = {0, 0, Layout.defaultWidth, Layout.defaultHeight};
}

CISRangeControl::~CISRangeControl() = default;

void CISRangeControl::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = Layout.kind;
  Bounds = Design = {0, 0, Layout.defaultWidth, Layout.defaultHeight};
  Dragging = 0;
  DragStartX = DragStartY = DragStartValue = 0;
  DeleteParts();
  Minimum = 0;
  Maximum = 100;
  Value = 0;
  Orientation = kHorizontal;
  Track = TrackIcons();
}

void CISRangeControl::ReleaseAll() {
  CISComponent::ReleaseAll();
  DeleteParts();
  Track.List.reset();
}

// ---------------------------------------------------------------------------
// Parts and setup

bool CISRangeControl::Adopt(int32_t slot, std::unique_ptr<CISButton> part) {
  if (!part) return false;
  std::unique_ptr<CISButton>& place = Parts[static_cast<size_t>(slot)];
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

bool CISRangeControl::KeepHeld(std::unique_ptr<CISButton>& part, int32_t slot) const {
  if (!part || part.get() != Part(slot)) return false;
  (void)part.release();
  return true;
}

bool CISRangeControl::IsPart(const CISComponent* c) const {
  return c &&
         std::any_of(Parts.begin(), Parts.end(), [&](const auto& part) { return part.get() == c; });
}

void CISRangeControl::DeleteParts() {
  for (auto& part : Parts) part.reset();
}

std::unique_ptr<CISButton> CISRangeControl::ClonePart(const CISButton* part) {
  if (!part) return nullptr;
  std::unique_ptr<CISComponent> copy = part->CloneComponent();
  auto* button = dynamic_cast<CISButton*>(copy.get());
  if (!button) return nullptr;
  (void)copy.release();
  return std::unique_ptr<CISButton>(button);
}

bool CISRangeControl::ConfigureTrack(int32_t orientation, const CISIconList* icons,
                                     const int32_t iconIds[4], const int32_t stateIds[4]) {
  if (!SetIconList(icons)) return false;
  Orientation = orientation;
  for (int i = 0; i < 4; ++i) SetStateIcon(stateIds[i], iconIds[i]);
  return true;
}

void CISRangeControl::CopyRange(const CISRangeControl& other) {
  if (other.Track.List) SetIconList(other.Track.List.get());
  Orientation = other.Orientation;
  for (int i = 0; i < 4; ++i) Track.Ids[i] = other.Track.Ids[i];
  Minimum = other.Minimum;
  Maximum = other.Maximum;
  Value = other.Value;
}

// The parts as buttons, so that their commands follow (a part drawn
// disabled keeps its command disabled and inert until enabled as a button).
void CISRangeControl::Enable() {
  State = kStateNormal;
  for (const auto& part : Parts)
    if (part) part->Enable();
}

void CISRangeControl::Disable() {
  State = kStateDisabled;
  for (const auto& part : Parts)
    if (part) part->Disable();
}

void CISRangeControl::Show() {
  Hidden = 0;
  for (const auto& part : Parts)
    if (part) part->Show();
}

void CISRangeControl::Hide() {
  Hidden = 1;
  for (const auto& part : Parts)
    if (part) part->Hide();
}

// ---------------------------------------------------------------------------
// Drawing

bool CISRangeControl::Render(SpriteBatch* sprite, int32_t originX, int32_t originY,
                             uint32_t colour) {
  if (Hidden == 1) return false;
  const int32_t x = WrapAdd(originX, Bounds.X), y = WrapAdd(originY, Bounds.Y);
  if (RenderListenerCount > 0) {
    FireRenderEvent(kEventRender, sprite, x, y, Bounds.Width, Bounds.Height, 0);
    return true;
  }
  const CISImage* image = Track.GetStateImage(State);
  const auto used = Parts.begin() + Layout.partCount;
  if (!image || !sprite || std::any_of(Parts.begin(), used, [](const auto& p) { return !p; }))
    return false;
  Value = range::Clamp(Value, Minimum, Maximum);
  const bool track = image->DrawSized(sprite, x, y, Bounds.Width, Bounds.Height, colour);
  if (Orientation != kHorizontal && Orientation != kVertical) return track;
  PlaceParts();
  bool parts = false;
  for (auto part = Parts.begin() + 1; part < used; ++part)
    parts = (*part)->Render(sprite, x, y, colour) || parts;
  parts = Parts[kThumbPart]->Render(sprite, x, y, colour) || parts;  // over the others
  return track || parts;
}

// ---------------------------------------------------------------------------
// Input

bool CISRangeControl::PressThumb(int32_t x, int32_t y, int32_t keys) {
  CISButton* thumb = GetThumb();
  if (!thumb || !thumb->OnMouseDown(WrapSub(x, Bounds.X), WrapSub(y, Bounds.Y), keys)) return false;
  Dragging = 1;
  DragStartX = x;
  DragStartY = y;
  DragStartValue = Value;
  return true;
}

bool CISRangeControl::TrackHover(int32_t x, int32_t y, int32_t keys) {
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

bool CISRangeControl::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  if (IsInert()) return false;
  if (Dragging) {
    DragTo(x, y);
    return true;
  }
  const int32_t px = WrapSub(x, Bounds.X), py = WrapSub(y, Bounds.Y);
  for (const auto& part : Parts)
    if (part && part->OnMouseMove(px, py, keys)) return true;
  return TrackHover(x, y, keys);
}

bool CISRangeControl::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  EndPress();
  if (IsInert()) return false;
  const int32_t px = WrapSub(x, Bounds.X), py = WrapSub(y, Bounds.Y);
  for (const auto& part : Parts)
    if (part && part->OnMouseUp(px, py, keys)) return true;
  if (!CISComponent::OnMouseUp(x, y, keys)) return false;
  State = kStateRollover;
  if (Parent) Parent->Invalidate(this, 1);
  return true;
}

bool CISRangeControl::TakePartReport(CISComponent* source, int32_t newState) {
  if (!source) return false;
  if (IsPart(source)) source->SetState(newState);
  if (Parent) Parent->Invalidate(this, 1);
  return true;
}

// ---------------------------------------------------------------------------
// Records

int32_t CISRangeControl::GetSavedSize() const {
  int32_t size = GetNameSavedSize() + GetParametersSavedSize() +
                 (Track.List ? Track.List->GetSavedSize() : 0) + 2 * Layout.headerSize;
  for (const auto& part : Parts)
    if (part) size += part->GetSavedSize();
  return size;
}

int32_t CISRangeControl::Save(CISFile* file, int32_t offset, void* context,
                              ChildDirectory* directory) const {
  RecordWriter writer(file, offset, Layout.headerSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  for (int32_t i = 0; i < Layout.partCount; ++i) {
    const CISButton* part = Part(i);
    const PartFields& fields = Layout.parts[static_cast<size_t>(i)];
    writer.SaveNested(fields.offsetAt, fields.sizeAt, [&](int32_t at) {
      return part ? part->Save(file, at, context, nullptr) : at;
    });
  }
  writer.SaveNested(Layout.iconListOffsetAt, Layout.iconListSizeAt, [&](int32_t at) {
    return Track.List ? Track.List->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  writer.PutI32(Layout.pastParametersAt, writer.Position());
  SaveComponentBlock(writer);
  for (int i = 0; i < 4; ++i) writer.PutI32(Layout.stateIconIdsAt + 4 * i, Track.Ids[i]);
  writer.PutI32(Layout.minimumAt, Minimum);
  writer.PutI32(Layout.maximumAt, Maximum);
  writer.PutI32(Layout.valueAt, Value);
  writer.PutI32(Layout.orientationAt, Orientation);
  SaveClassFields(writer);
  return writer.Finish(directory);
}

bool CISRangeControl::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, Layout.kind)) return false;
  const int64_t base = offset;
  if (!buffer.Has(base, Layout.headerSize)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t iconListOffset = word(Layout.iconListOffsetAt);
  if (iconListOffset < header.headerSize || word(Layout.iconListSizeAt) == 0) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  const RecordBuffer nested = buffer.Nested();
  if (Track.List) Track.List->RemoveAll();
  auto icons = std::make_unique<CISIconList>();
  if (icons->Load(nested, iconListOffset, device)) {
    Track.List = std::move(icons);
  } else if (!Track.List) {
    Track.List = std::make_unique<CISIconList>();
  }

  DeleteParts();
  Dragging = 0;
  for (int32_t i = 0; i < Layout.partCount; ++i) {
    const PartFields& fields = Layout.parts[static_cast<size_t>(i)];
    const int32_t at = word(fields.offsetAt);
    if (word(fields.sizeAt) <= 0 || at < header.headerSize) continue;
    auto part = std::make_unique<CISButton>(this);
    if (!part->Load(nested, at, device)) continue;
    // Adopted, a part keeps the place and state its record gives, so that
    // the control saves again to the bytes it was loaded from.
    CISButton* raw = part.get();
    const ComponentRect placed = raw->Placement(), designed = raw->DesignPlacement();
    const int32_t state = raw->GetState();
    if (Adopt(i, std::move(part))) {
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
  Type = Layout.kind;  // the kind was checked; the block's word does not change the class
  for (int i = 0; i < 4; ++i) Track.Ids[i] = word(Layout.stateIconIdsAt + 4 * i);
  Minimum = word(Layout.minimumAt);
  Maximum = word(Layout.maximumAt);
  Value = word(Layout.valueAt);
  Orientation = word(Layout.orientationAt);
  LoadClassFields(buffer, base);
  return true;
}

bool CISRangeControl::ReadLegacyStart(const RecordBuffer& buffer, int32_t offset,
                                      const LegacyLayout& layout, LegacyStart& out) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != layout.type) return false;
  if (!buffer.Has(base, layout.recordEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t count = word(layout.childCountAt);
  const int32_t directory = word(layout.directoryAt);
  // A count is bounded by the bytes of its directory.
  if (count > 0 && !buffer.Has(directory, int64_t{count} * 8)) return false;
  out.childCount = std::max(count, 0);
  out.directory = directory;
  out.name.reset();
  return rec::ReadLegacyString(buffer, word(layout.nameAt), word(layout.nameAt + 4), out.name);
}

}  // namespace kv
