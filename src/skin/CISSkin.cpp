#include "skin/CISSkin.h"

#include <algorithm>
#include <vector>

#include "controls/CISButton.h"
#include "controls/CISFixedSizeBackground.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISSlider.h"
#include "controls/LegacyBackground.h"
#include "model/CISFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/TickCounter.h"
#include "skin/CursorMetrics.h"
#include "skin/PlayerComponents.h"

namespace kv {

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::unique_ptr<CISBackground> NewBackground(int32_t kind) {
  if (kind == CISSkin::kBackgroundFixed) return std::make_unique<CISFixedSizeBackground>();
  if (kind == CISSkin::kBackgroundResizable) return std::make_unique<CISResizableBackground>();
  return nullptr;
}

int32_t KindOf(const CISBackground& background) {
  return background.GetComponentType() == kComponentResizableBackground
             ? CISSkin::kBackgroundResizable
             : CISSkin::kBackgroundFixed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

CISSkin::CISSkin(CISComponent* parent, int32_t backgroundKind) : CISComponent(nullptr) {
  CISSkin::ResetToDefaults();
  if (parent != this && parent) SetParent(parent);
  SetBackgroundKind(backgroundKind);
}

CISSkin::~CISSkin() {
  // The parts point back at the skin: they go while it is still whole.
  TooltipOwner = nullptr;
  ViewArea = nullptr;
  Background.reset();
  Tooltip.reset();
}

void CISSkin::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentSkin;
  MinSizeEnabled = 0;
  MinWidth = MinHeight = 0;
  MaxSizeEnabled = 0;
  MaxWidth = MaxHeight = 0;
  InitialWidth = InitialHeight = 0;
  BackgroundKind = kBackgroundFixed;
  ViewArea = nullptr;
  TooltipOwner = nullptr;
  Background.reset();
  Tooltip = std::make_unique<CISTooltip>(this);
  TooltipState = kTooltipHidden;
  TooltipShownAt = 0;
  TooltipPending = 0;
}

void CISSkin::ReleaseAll() {
  CISComponent::ReleaseAll();
  TooltipOwner = nullptr;
  TooltipPending = 0;
  ViewArea = nullptr;
  Background.reset();
  Tooltip.reset();
}

std::unique_ptr<CISComponent> CISSkin::CreateInstance() const {
  auto skin = std::make_unique<CISSkin>(nullptr, BackgroundKind);
  skin->SetFactory(Factory);
  return skin;
}

const ComponentFactory& CISSkin::GetFactory() const {
  return Factory ? *Factory : PlayerComponentFactory();
}

bool CISSkin::CopyFrom(const CISComponent* other) {
  return CopySkinFrom(dynamic_cast<const CISSkin*>(other));
}

bool CISSkin::CopySkinFrom(const CISSkin* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  std::unique_ptr<CISBackground> background;
  if (other->Background) {
    std::unique_ptr<CISComponent> clone = other->Background->CloneComponent();
    auto* raw = dynamic_cast<CISBackground*>(clone.get());
    if (!raw) return false;
    clone.release();
    background.reset(raw);
  }
  if (!CISComponent::CopyFrom(other)) return false;
  ReplaceBackground(std::move(background));
  BackgroundKind = other->BackgroundKind;
  MinSizeEnabled = other->MinSizeEnabled;
  MinWidth = other->MinWidth;
  MinHeight = other->MinHeight;
  MaxSizeEnabled = other->MaxSizeEnabled;
  MaxWidth = other->MaxWidth;
  MaxHeight = other->MaxHeight;
  InitialWidth = other->InitialWidth;
  InitialHeight = other->InitialHeight;
  FindViewArea();
  return true;
}

void CISSkin::ReplaceBackground(std::unique_ptr<CISBackground> background) {
  // Whatever pointed into the old background goes with it.
  TooltipOwner = nullptr;
  TooltipPending = 0;
  ViewArea = nullptr;
  Background = std::move(background);
  if (Background) Background->SetParent(this);
}

bool CISSkin::IsValid() const { return Background && Background->HasImage(); }

void CISSkin::SetBackgroundKind(int32_t kind) {
  if (kind == BackgroundKind) return;
  ReplaceBackground(nullptr);
  BackgroundKind = kind;
  auto background = NewBackground(kind);
  if (background) background->SetFactory(&GetFactory());
  ReplaceBackground(std::move(background));
  FindViewArea();
}

bool CISSkin::SetBackground(CISBackground* background) {
  if (!background || background == Background.get()) return false;
  const int32_t type = background->GetComponentType();
  ReplaceBackground(std::unique_ptr<CISBackground>(background));
  BackgroundKind = type == kComponentResizableBackground ? kBackgroundResizable : kBackgroundFixed;
  FindViewArea();
  return true;
}

bool CISSkin::SetBackground(std::unique_ptr<CISBackground> background) {
  if (!background) return false;
  if (background.get() == Background.get()) {
    (void)background.release();  // already owned
    return false;
  }
  return SetBackground(background.release());
}

// ---------------------------------------------------------------------------
// Size

void CISSkin::SetSize(int32_t width, int32_t height) {
  if (Background) {
    Background->ResizeTo(width, height);
    const BackgroundSize size = Background->GetSize();
    Bounds.Width = size.Width;
    Bounds.Height = size.Height;
  }
  Invalidate(this, 1);
}

SizePair CISSkin::GetSize() const {
  if (!Background) return {};
  const ComponentRect& r = Background->Placement();
  return {r.Width, r.Height};
}

void CISSkin::GetSizeOut(int32_t* width, int32_t* height) const {
  if (Background && (width || height)) Background->GetSizeOut(width, height);
}

SizePair CISSkin::GetMinimalSize() const {
  if (!Background) return {};
  const BackgroundSize size = Background->GetMinimumSize();
  return {size.Width, size.Height};
}

void CISSkin::GetSizeOutAgain(int32_t* width, int32_t* height) const {
  if (Background && (width || height)) Background->GetSizeOutAgain(width, height);
}

// ---------------------------------------------------------------------------
// Children and bands

int32_t CISSkin::GetChildCount() const { return Background ? Background->GetChildCount() : 0; }

CISComponent* CISSkin::GetChild(int32_t index) const {
  return Background ? Background->GetChild(index) : nullptr;
}

bool CISSkin::AddChild(CISComponent* component) {
  return Background && Background->AddChild(component);
}

bool CISSkin::RemoveChild(CISComponent* component) {
  if (!Background || !Background->ContainsChild(component)) return false;
  // The owner reported up may be a part of the child (a button's command).
  for (CISComponent* c = TooltipOwner; c; c = c->GetParent()) {
    if (c == component) {
      TooltipOwner = nullptr;
      TooltipPending = 0;
      break;
    }
    if (c == this) break;
  }
  return Background->RemoveChild(component);
}

bool CISSkin::ContainsChild(const CISComponent* component) const {
  return Background && Background->ContainsChild(component);
}

CISComponentList* CISSkin::GetChildList() const {
  return Background ? Background->GetChildList() : nullptr;
}

CISComponent* CISSkin::FindChildByName(const char16_t* name, int32_t* outIndex) const {
  if (!Background) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Background->FindChildByName(name, outIndex);
}

CISComponent* CISSkin::FindChildById(int32_t id, int32_t* outIndex) const {
  if (!Background) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Background->FindChildById(id, outIndex);
}

CISSlider* CISSkin::FindSliderByName(const char16_t* name) const {
  if (!name) return nullptr;
  const std::u16string_view wanted(name);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CISComponent* child = GetChild(i);
    if (!child || child->GetComponentType() != kComponentSlider || !child->GetName()) continue;
    if (std::u16string_view(child->GetName()) == wanted) return dynamic_cast<CISSlider*>(child);
  }
  return nullptr;
}

CISButton* CISSkin::FindButtonByCommand(const char16_t* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CISComponent* child = GetChild(i);
    if (!child || child->GetComponentType() != kComponentButton) continue;
    auto* button = dynamic_cast<CISButton*>(child);
    if (button && button->FindCommandByName(name)) return button;
  }
  return nullptr;
}

void CISSkin::RemoveButtonsByCommand(const char16_t* name) {
  while (CISButton* button = FindButtonByCommand(name)) {
    if (!RemoveChild(button)) break;
  }
}

int32_t CISSkin::GetBandCount() const { return Background ? Background->GetBandCount() : 0; }

CISPartition* CISSkin::GetBand(int32_t index) const {
  return Background ? Background->GetBand(index) : nullptr;
}

bool CISSkin::AddBandObject(CISPartition* band) {
  return Background && Background->AddBandObject(band);
}

bool CISSkin::RemoveBand(CISPartition* band) {
  if (!Background || !Background->ContainsBand(band)) return false;
  if (band == ViewArea) ViewArea = nullptr;
  return Background->RemoveBand(band);
}

bool CISSkin::ContainsBand(const CISPartition* band) const {
  return Background && Background->ContainsBand(band);
}

CISPartitionList* CISSkin::GetBandList() const {
  return Background ? Background->GetBandList() : nullptr;
}

CISPartition* CISSkin::FindBandByName(const char16_t* name, int32_t* outIndex) const {
  if (!Background) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Background->FindBandByName(name, outIndex);
}

CISPartition* CISSkin::FindBandById(int32_t id, int32_t* outIndex) const {
  if (!Background) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Background->FindBandById(id, outIndex);
}

CISPartition* CISSkin::FindViewArea() {
  ViewArea = FindBandByName(kViewArea, nullptr);
  return ViewArea;
}

// ---------------------------------------------------------------------------
// Tooltip

bool CISSkin::ShowTooltip(CISComponent* control, int32_t x, int32_t y) {
  if (!control || !Tooltip) return false;
  ComponentRect r = Tooltip->Placement();
  r.X = x;
  r.Y = Wrap(int64_t{y} + SystemCursorHeight());
  Tooltip->SetPlacement(r);
  ComponentRect d = Tooltip->DesignPlacement();
  d.X = r.X;
  d.Y = r.Y;
  Tooltip->SetDesignPlacement(d);
  TooltipPending = 1;
  TooltipOwner = control;
  Invalidate(this, 1);
  return true;
}

void CISSkin::HideTooltip() {
  TooltipState = kTooltipHidden;
  TooltipPending = 0;  // one not drawn yet does not come up later
  TooltipOwner = nullptr;
  Invalidate(this, 1);
}

bool CISSkin::RenderTooltip(SpriteBatch* sprite, int32_t originX, int32_t originY) {
  if (TooltipPending) {
    TooltipPending = 0;
    if (TooltipOwner && Tooltip) {
      Tooltip->ApplyStyle(TooltipOwner->GetTooltipStyle(), &sprite->Device());
      Tooltip->SetText(TooltipOwner->GetTooltipText());
      TooltipOwner = nullptr;
      TooltipState = kTooltipShown;
      TooltipShownAt = SystemTicks().GetTickCount();
      int32_t w = 0, h = 0;
      Tooltip->MeasureTooltip(&w, &h);
      ComponentRect r = Tooltip->Placement();
      const int64_t right = int64_t{r.X} + w;
      const int64_t bottom = int64_t{r.Y} + h;
      const BackgroundSize size = Background ? Background->GetSize() : BackgroundSize{};
      int64_t left = 0, top = 0, limitX = size.Width, limitY = size.Height;
      if (TooltipArea.Width > 0 && TooltipArea.Height > 0) {
        left = std::max<int64_t>(left, TooltipArea.X);
        top = std::max<int64_t>(top, TooltipArea.Y);
        limitX = std::min<int64_t>(limitX, int64_t{TooltipArea.X} + TooltipArea.Width);
        limitY = std::min<int64_t>(limitY, int64_t{TooltipArea.Y} + TooltipArea.Height);
      }
      int64_t tx = r.X, ty = r.Y;
      if (right > limitX) tx -= right - limitX;
      if (bottom > limitY) ty -= bottom - limitY;
      if (tx < left) tx = left;
      if (ty < top) ty = top;
      Tooltip->SetPlacement({Wrap(tx), Wrap(ty), w, h});
    }
  }
  if (TooltipState == kTooltipHidden || !Tooltip) return false;
  return Tooltip->Render(sprite, Wrap(int64_t{originX} + Bounds.X),
                         Wrap(int64_t{originY} + Bounds.Y), 0xFFFFFFFF);
}

void CISSkin::OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  if (source && source->GetTooltipText()) ShowTooltip(source, x, y);
  CISComponent::OnEntered(source, x, y, keys);
}

void CISSkin::OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) {
  HideTooltip();
  CISComponent::OnLeft(source, x, y, keys);
}

// ---------------------------------------------------------------------------
// Drawing

void CISSkin::DrawViewAreaHook(SpriteBatch*, CISPartition*, const Rect&) {}

bool CISSkin::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (Hidden == 1 || !Background || !sprite) return false;
  const bool drew = Background->Render(sprite, Wrap(int64_t{originX} + Bounds.X),
                                       Wrap(int64_t{originY} + Bounds.Y), colour);
  if (ViewArea && drew) DrawViewAreaHook(sprite, ViewArea, ViewArea->GetRect());
  const bool tip = RenderTooltip(sprite, originX, originY);
  return drew || tip;
}

bool CISSkin::RenderBackgroundPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t flags) {
  if (Hidden == 1 || !sprite || !Background) return false;
  return Background->RenderBands(sprite, Wrap(int64_t{x} + Bounds.X), Wrap(int64_t{y} + Bounds.Y),
                                 flags);
}

bool CISSkin::RenderControlsPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t flags) {
  if (Hidden == 1 || !sprite || !Background) return false;
  return Background->RenderChildren(sprite, Wrap(int64_t{x} + Bounds.X),
                                    Wrap(int64_t{y} + Bounds.Y), flags);
}

bool CISSkin::RenderOverlayPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t) {
  if (Hidden == 1 || !sprite || !Background) return false;
  bool drew = false;
  if (ViewArea) {
    DrawViewAreaHook(sprite, ViewArea, ViewArea->GetRect());
    drew = true;
  }
  return RenderTooltip(sprite, x, y) || drew;
}

// ---------------------------------------------------------------------------
// Input

template <typename Handler>
bool CISSkin::RouteToChildren(bool mouse, const Handler& handler) {
  (void)mouse;
  if (IsInert() || !Background) return false;
  // By index: a handler may change the children.
  for (int32_t i = 0; i < Background->GetChildCount(); ++i) {
    CISComponent* child = Background->GetChild(i);
    if (child && handler(child)) return true;
  }
  return false;
}

bool CISSkin::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  const int32_t rx = Wrap(int64_t{x} - Bounds.X), ry = Wrap(int64_t{y} - Bounds.Y);
  return RouteToChildren(true, [&](CISComponent* c) { return c->OnMouseMove(rx, ry, keys); });
}

bool CISSkin::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  if (IsInert() || !Background) return false;
  HideTooltip();
  const int32_t rx = Wrap(int64_t{x} - Bounds.X), ry = Wrap(int64_t{y} - Bounds.Y);
  return RouteToChildren(true, [&](CISComponent* c) { return c->OnMouseDown(rx, ry, keys); });
}

bool CISSkin::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  if (IsInert() || !Background) return false;
  const int32_t rx = Wrap(int64_t{x} - Bounds.X), ry = Wrap(int64_t{y} - Bounds.Y);
  const bool handled =
      RouteToChildren(true, [&](CISComponent* c) { return c->OnMouseUp(rx, ry, keys); });
  SetMouseButtonDown(false);
  // Released away from the pressed control: the controls learn where the
  // pointer is now, so the pressed one stops looking pressed.
  if (!handled) OnMouseMove(x, y, keys);
  return handled;
}

bool CISSkin::OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) {
  const int32_t rx = Wrap(int64_t{x} - Bounds.X), ry = Wrap(int64_t{y} - Bounds.Y);
  return RouteToChildren(true,
                         [&](CISComponent* c) { return c->OnMouseWheel(delta, rx, ry, keys); });
}

bool CISSkin::OnKeyDown(int32_t key, int32_t keyData) {
  return RouteToChildren(false, [&](CISComponent* c) { return c->OnKeyDown(key, keyData); });
}

bool CISSkin::OnKeyUp(int32_t key, int32_t keyData) {
  return RouteToChildren(false, [&](CISComponent* c) { return c->OnKeyUp(key, keyData); });
}

bool CISSkin::OnKeyOther(int32_t a, int32_t b) {
  return RouteToChildren(false, [&](CISComponent* c) { return c->OnKeyOther(a, b); });
}

// ---------------------------------------------------------------------------
// Records

int32_t CISSkin::GetSavedSize() const {
  return 328 + GetNameSavedSize() + GetParametersSavedSize() +
         (Background ? Background->GetSavedSize() : 0);
}

int32_t CISSkin::Save(CISFile* file, int32_t offset, void* context,
                      ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, kComponentSkin, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  writer.SaveNested(kBackgroundOffsetAt, kBackgroundSizeAt, [&](int32_t at) {
    return Background ? Background->Save(file, at, context, nullptr) : at;
  });
  SaveParameters(writer, context);
  SaveComponentBlock(writer);
  writer.PutI32(kBackgroundKindAt, BackgroundKind);
  writer.PutU8(kMinSizeEnabledAt, MinSizeEnabled);
  writer.PutI32(kMinWidthAt, MinWidth);
  writer.PutI32(kMinHeightAt, MinHeight);
  writer.PutU8(kMaxSizeEnabledAt, MaxSizeEnabled);
  writer.PutI32(kMaxWidthAt, MaxWidth);
  writer.PutI32(kMaxHeightAt, MaxHeight);
  writer.PutI32(kInitialWidthAt, InitialWidth);
  writer.PutI32(kInitialHeightAt, InitialHeight);
  return writer.Finish(directory);
}

bool CISSkin::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  if (!buffer.valid()) return false;
  rec::Header header;
  if (!rec::ReadHeader(buffer, offset, header)) return false;
  if (!rec::IsCurrent(header)) return LoadLegacySkin(buffer, offset, device);
  if (header.type != rec::kComponent || header.kind != kComponentSkin) return false;
  const int64_t base = offset;
  if (header.headerSize < kHeaderSize || !buffer.Has(base, kHeaderSize)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t backgroundOffset = word(kBackgroundOffsetAt);
  if (backgroundOffset < header.headerSize || word(kBackgroundSizeAt) == 0) return false;
  const int32_t kind = word(kBackgroundKindAt);
  auto background = NewBackground(kind);
  if (!background) return false;
  // Everything that can refuse the record is checked before anything changes.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;
  background->SetFactory(&GetFactory());
  if (!background->Load(buffer.Nested(), backgroundOffset, device) || !background->HasImage())
    return false;

  ReplaceBackground(std::move(background));
  BackgroundKind = kind;
  LoadObjectFields(buffer, header);
  LoadComponentBlock(buffer, offset);
  Type = kComponentSkin;
  const auto byte = [&](int32_t at) {
    uint8_t v = 0;
    buffer.ReadU8(base + at, v);
    return v;
  };
  MinSizeEnabled = byte(kMinSizeEnabledAt);
  MinWidth = word(kMinWidthAt);
  MinHeight = word(kMinHeightAt);
  MaxSizeEnabled = byte(kMaxSizeEnabledAt);
  MaxWidth = word(kMaxWidthAt);
  MaxHeight = word(kMaxHeightAt);
  InitialWidth = word(kInitialWidthAt);
  InitialHeight = word(kInitialHeightAt);
  FindViewArea();
  return true;
}

bool CISSkin::LoadLegacySkin(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  if (!buffer.valid() || offset < 0) return false;
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + kLegacyTypeAt, type) || type != kLegacyType) return false;
  if (!buffer.Has(base, kLegacyRecordEnd)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(base + at); };
  const int32_t backgroundOffset = word(kLegacyBackgroundAt);
  int32_t backgroundType = 0;
  if (!buffer.ReadI32(int64_t{backgroundOffset} + legacy_background::kTypeAt, backgroundType) ||
      backgroundType != legacy_background::kType)
    return false;
  const int32_t designWidth = word(kLegacyDesignWidthAt);
  const int32_t designHeight = word(kLegacyDesignHeightAt);
  auto background = CreateBackgroundFromLegacy(buffer, backgroundOffset, offset, designWidth,
                                               designHeight, device, &GetFactory());
  if (!background || !background->HasImage()) return false;

  BackgroundKind = KindOf(*background);
  ReplaceBackground(std::move(background));
  Design = {0, 0, designWidth, designHeight};
  Bounds = {0, 0, word(kLegacyInitialWidthAt), word(kLegacyInitialHeightAt)};
  MinSizeEnabled = word(kLegacyMinEnabledAt) == 1 ? 1 : 0;
  MinWidth = word(kLegacyMinWidthAt);
  MinHeight = word(kLegacyMinHeightAt);
  MaxSizeEnabled = word(kLegacyMaxEnabledAt) == 1 ? 1 : 0;
  MaxWidth = word(kLegacyMaxWidthAt);
  MaxHeight = word(kLegacyMaxHeightAt);
  InitialWidth = word(kLegacyInitialWidthAt);
  InitialHeight = word(kLegacyInitialHeightAt);
  SetSize(InitialWidth, InitialHeight);
  FindViewArea();
  return true;
}

bool CISSkin::LoadFromFile(CISFile* file, GraphicsDevice* device) {
  if (!file) return false;
  const int32_t size = file->GetSize() - file->Tell();
  if (size <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  file->Read(bytes.data(), 1, size);
  return Load(RecordBuffer(bytes.data(), bytes.size()), 0, device);
}

int32_t CISSkin::SaveToFile(CISFile* file, void* context) {
  if (!file || !IsValid()) return 0;
  return Save(file, 0, context, nullptr);
}

std::optional<std::u16string> CISSkin::GetSkinClassName(const RecordBuffer& buffer,
                                                        int32_t offset) {
  if (!buffer.valid() || offset < 0) return std::nullopt;
  rec::Header header;
  if (rec::ReadHeader(buffer, offset, header) && rec::IsCurrent(header)) {
    if (header.type != rec::kComponent || header.kind != kClassNameKind || header.nameSize <= 0)
      return std::nullopt;
    return buffer.ReadTerminatedString(header.nameOffset);
  }
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + kLegacyTypeAt, type) || type != kLegacyType ||
      !buffer.Has(base, kLegacyClassNameAt + 8))
    return std::nullopt;
  std::optional<std::u16string> name;
  if (!rec::ReadLegacyString(buffer, buffer.I32(base + kLegacyClassNameAt),
                             buffer.I32(base + kLegacyClassNameAt + 4), name))
    return std::nullopt;
  return name;
}

}  // namespace kv
