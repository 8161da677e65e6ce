#include "controls/CISContainer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// Layout works in 64 bits; a stored value that overflows wraps as the
// 32-bit fields do, without undefined behaviour.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool OriginInside(const CISComponent& c, const Rect& r) {
  const ComponentRect& d = c.DesignPlacement();
  return r.left <= d.X && d.X <= r.right && r.top <= d.Y && d.Y <= r.bottom;
}

void PlaceAnchored(CISComponent& c, const Rect& n) {
  const ComponentRect& d = c.DesignPlacement();
  const ComponentMargins& m = c.Margins;
  const ComponentAnchors& a = c.Anchors;
  int64_t left = int64_t{n.left} + d.X, top = int64_t{n.top} + d.Y;
  int64_t right = left + d.Width, bottom = top + d.Height;
  if (a.Left == 1) {
    left = int64_t{n.left} + m.Left;
    if (a.Right != 1) right = left + d.Width;
  }
  if (a.Top == 1) {
    top = int64_t{n.top} + m.Top;
    if (a.Bottom != 1) bottom = top + d.Height;
  }
  if (a.Right == 1) {
    right = int64_t{n.right} - m.Right;
    if (a.Left != 1) left = right - d.Width;
  }
  if (a.Bottom == 1) {
    bottom = int64_t{n.bottom} - m.Bottom;
    if (a.Top != 1) top = bottom - d.Height;
  }
  c.SetPlacement({Wrap(left), Wrap(top), Wrap(right - left), Wrap(bottom - top)});
}

// Arranges a group authored in region o into region n.
void Arrange(const std::vector<CISComponent*>& group, const Rect& o, const Rect& n, int32_t mode,
             int32_t spacing) {
  if (group.empty() || mode < kArrangeKeepOffset || mode > kArrangeCentredRowMiddle) return;
  const int64_t s = spacing < 0 ? 0 : spacing;
  const auto count = static_cast<int64_t>(group.size());
  int64_t widths = 0, heights = 0, tallest = 0;
  for (const CISComponent* c : group) {
    widths += c->DesignPlacement().Width;
    heights += c->DesignPlacement().Height;
    tallest = std::max<int64_t>(tallest, c->DesignPlacement().Height);
  }
  // ">> 1" of a negative value rounds down, as an arithmetic shift does.
  const auto half = [](int64_t v) { return v >> 1; };
  int64_t x = int64_t{n.left} + half(int64_t{n.right} - (count - 1) * s - n.left - widths);
  int64_t y = int64_t{n.top} + half(int64_t{n.bottom} - (count - 1) * s - n.top - heights);
  for (CISComponent* c : group) {
    const ComponentRect d = c->DesignPlacement();
    const int64_t keptX = int64_t{d.X} - o.left + n.left;
    const int64_t keptY = int64_t{d.Y} - o.top + n.top;
    int64_t px = keptX, py = keptY;
    switch (mode) {
      case kArrangeCentredRow:
        px = x;
        x += d.Width + s;
        break;
      case kArrangeCentredColumn:
        py = y;
        y += d.Height + s;
        break;
      case kArrangeCentredRowMiddle:
        px = x;
        py = int64_t{n.top} + half(int64_t{n.bottom} - n.top - tallest) + half(tallest - d.Height);
        x += d.Width + s;
        break;
      default:
        break;
    }
    c->SetPlacement({Wrap(px), Wrap(py), d.Width, d.Height});
  }
}

}  // namespace

CISContainer::CISContainer(CISComponent* parent) : CISContainer(parent, kComponentContainer) {}

CISContainer::CISContainer(CISComponent* parent, int32_t type)
    : CISComponent(parent), ClassType(type), Children(NewList()) {
  Type = type;
}

CISContainer::~CISContainer() {
  // Children go first: their destructors may still walk up to this one.
  Children.reset();
}

std::unique_ptr<CISComponentList> CISContainer::NewList() const {
  auto list = std::make_unique<CISComponentList>();
  list->SetFactory(Factory);
  return list;
}

void CISContainer::SetFactory(const ComponentFactory* factory) {
  Factory = factory;
  if (Children) Children->SetFactory(factory);
}

void CISContainer::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = ClassType;
  Children = NewList();
}

void CISContainer::ReleaseAll() {
  CISComponent::ReleaseAll();
  Children.reset();
}

std::unique_ptr<CISComponent> CISContainer::CreateInstance() const {
  auto c = std::make_unique<CISContainer>();
  c->SetFactory(Factory);
  return c;
}

bool CISContainer::CopyFrom(const CISComponent* other) {
  return CopyContainerFrom(dynamic_cast<const CISContainer*>(other));
}

bool CISContainer::CopyContainerFrom(const CISContainer* container) {
  if (!container || container == this || container->GetComponentType() != GetComponentType())
    return false;
  // The children are cloned first: one that cannot be cloned fails the whole
  // copy, and this container stays as it was.
  std::vector<std::unique_ptr<CISComponent>> clones;
  if (container->Children) {
    for (const auto& child : container->Children->GetComponents()) {
      clones.push_back(child->CloneComponent());
      if (!clones.back()) return false;
    }
  }
  CISComponent::CopyFrom(container);
  Children = NewList();
  for (auto& clone : clones) AddChild(std::move(clone));
  return true;
}

// ---------------------------------------------------------------------------
// Children

CISComponent* CISContainer::GetChild(int32_t index) const {
  return Children ? Children->GetAt(index) : nullptr;
}

bool CISContainer::AddChild(CISComponent* component) {
  if (!component) return false;
  if (!Children) Children = NewList();
  if (Children->Contains(component)) return false;
  component->SetParent(this);
  return Children->Add(component);
}

bool CISContainer::AddChild(std::unique_ptr<CISComponent> component) {
  if (!component) return false;
  if (ContainsChild(component.get())) {
    (void)component.release();  // already owned
    return false;
  }
  CISComponent* raw = component.release();
  if (AddChild(raw)) return true;
  delete raw;
  return false;
}

bool CISContainer::RemoveChild(CISComponent* component) {
  return Children && Children->Remove(component);
}

bool CISContainer::ContainsChild(const CISComponent* component) const {
  return Children && Children->Contains(component);
}

CISComponent* CISContainer::FindChildByName(const char16_t* name, int32_t* outIndex) const {
  if (!Children) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Children->FindByName(name, outIndex);
}

CISComponent* CISContainer::FindChildById(int32_t id, int32_t* outIndex) const {
  if (!Children) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  return Children->FindById(id, outIndex);
}

// ---------------------------------------------------------------------------
// Layout

void CISContainer::LayoutChildren(const LayoutDesc& layout) {
  if (!Children) return;
  std::vector<CISComponent*> items;
  for (const auto& child : Children->GetComponents()) items.push_back(child.get());
  LayoutComponents(items, layout);
}

void CISContainer::LayoutComponents(const std::vector<CISComponent*>& items,
                                    const LayoutDesc& layout) {
  if (items.empty()) return;
  const Rect& oldRect = layout.oldRect;
  const Rect& newRect = layout.newRect;
  const CISComponent* anchorTarget = layout.anchorTarget;
  std::vector<CISComponent*> anchored, free;
  for (CISComponent* c : items) {
    if (!c || !OriginInside(*c, oldRect)) continue;
    if (c->HasAnchors()) {
      if (c->GetAnchorTarget() == anchorTarget) anchored.push_back(c);
    } else {
      free.push_back(c);
    }
  }
  for (CISComponent* c : anchored) PlaceAnchored(*c, newRect);

  if (layout.regions.size() >= 2) {
    for (const LayoutRegion& region : layout.regions) {
      const Rect& o = region.oldRect;
      if (o.Width() <= 0 || o.Height() <= 0) continue;
      std::vector<CISComponent*> group;
      for (CISComponent* c : free)
        if (OriginInside(*c, o)) group.push_back(c);
      Arrange(group, o, region.newRect, region.mode, region.spacing);
    }
  } else {
    Arrange(free, oldRect, newRect, layout.mode, layout.spacing);
  }
}

// ---------------------------------------------------------------------------
// Drawing and input

bool CISContainer::Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) {
  if (!Children) return false;
  const int32_t x = Wrap(int64_t{originX} + Bounds.X), y = Wrap(int64_t{originY} + Bounds.Y);
  bool drew = false;
  // By index: a render listener may change the children.
  for (int32_t i = 0; i < Children->GetCount(); ++i)
    drew = Children->GetAt(i)->Render(sprite, x, y, colour) || drew;
  return drew;
}

template <typename Handler>
bool CISContainer::Route(const Handler& handler) {
  if (IsInert() || !Children) return false;
  bool taken = false;
  for (int32_t i = 0; i < Children->GetCount(); ++i) {
    taken = handler(*Children->GetAt(i));
    if (taken) break;
  }
  return taken;
}

bool CISContainer::OnMouseMove(int32_t x, int32_t y, int32_t keys) {
  const int32_t cx = Wrap(int64_t{x} - Bounds.X), cy = Wrap(int64_t{y} - Bounds.Y);
  return Route([&](CISComponent& c) { return c.OnMouseMove(cx, cy, keys); });
}

bool CISContainer::OnMouseDown(int32_t x, int32_t y, int32_t keys) {
  const int32_t cx = Wrap(int64_t{x} - Bounds.X), cy = Wrap(int64_t{y} - Bounds.Y);
  return Route([&](CISComponent& c) { return c.OnMouseDown(cx, cy, keys); });
}

bool CISContainer::OnMouseUp(int32_t x, int32_t y, int32_t keys) {
  const int32_t cx = Wrap(int64_t{x} - Bounds.X), cy = Wrap(int64_t{y} - Bounds.Y);
  return Route([&](CISComponent& c) { return c.OnMouseUp(cx, cy, keys); });
}

bool CISContainer::OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) {
  const int32_t cx = Wrap(int64_t{x} - Bounds.X), cy = Wrap(int64_t{y} - Bounds.Y);
  return Route([&](CISComponent& c) { return c.OnMouseWheel(delta, cx, cy, keys); });
}

bool CISContainer::OnKeyDown(int32_t key, int32_t keyData) {
  return Route([&](CISComponent& c) { return c.OnKeyDown(key, keyData); });
}

bool CISContainer::OnKeyUp(int32_t key, int32_t keyData) {
  return Route([&](CISComponent& c) { return c.OnKeyUp(key, keyData); });
}

bool CISContainer::OnKeyOther(int32_t a, int32_t b) {
  return Route([&](CISComponent& c) { return c.OnKeyOther(a, b); });
}

// ---------------------------------------------------------------------------
// Records

int32_t CISContainer::GetSavedSize() const {
  return GetNameSavedSize() + 256 + GetParametersSavedSize() +
         (Children ? Children->GetSavedSize() : 0);
}

void CISContainer::SaveChildList(RecordWriter& writer, void* context) const {
  writer.SaveNested(kChildListOffsetAt, kChildListSizeAt, [&](int32_t at) {
    return Children ? Children->Save(writer.file(), at, context, nullptr) : at;
  });
}

int32_t CISContainer::Save(CISFile* file, int32_t offset, void* context,
                           ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kComponent, Type, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveChildList(writer, context);
  SaveParameters(writer, context);
  SaveComponentBlock(writer);
  return writer.Finish(directory);
}

bool CISContainer::LoadContainerFields(const RecordBuffer& buffer, int32_t offset,
                                       const rec::Header& header, GraphicsDevice* device) {
  const int64_t base = offset;
  if (!LoadObjectFields(buffer, header)) return false;
  LoadComponentBlock(buffer, offset);
  Type = ClassType;
  const int32_t listOffset = buffer.I32(base + kChildListOffsetAt);
  const int32_t listSize = buffer.I32(base + kChildListSizeAt);
  Children.reset();
  auto list = NewList();
  // Offsets are absolute: a nameless record at the start of the buffer has
  // its child list exactly at the header's end, which still counts.
  if (listOffset >= header.headerSize && listSize != 0 &&
      list->Load(buffer.Nested(), listOffset, device)) {
    Children = std::move(list);
    Children->SetParentOfAll(this);
  }
  return true;
}

bool CISContainer::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kComponent, Type)) return false;
  if (header.headerSize < kHeaderSize || !buffer.Has(offset, kHeaderSize)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;
  return LoadContainerFields(buffer, offset, header, device);
}

bool CISContainer::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                              int32_t referenceHeight, GraphicsDevice* device) {
  const int64_t base = offset;
  int32_t type = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType) return false;
  if (!buffer.Has(base, kLegacyRecordEnd) || !buffer.EnterRecord()) return false;
  const int32_t count = buffer.I32(base + kLegacyChildCountAt);
  const int32_t directory = buffer.I32(base + kLegacyDirectoryAt);
  // The count is bounded by the bytes of its directory.
  if (count > 0 && !buffer.Has(directory, int64_t{count} * 8)) return false;

  auto list = NewList();
  const ComponentFactory& factory = GetFactory();
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < count; ++i) {
    // The directory's type code chooses the class; the child's own reader
    // then checks the record.
    const int32_t childType = buffer.I32(int64_t{directory} + int64_t{i} * 4);
    const int32_t childOffset = buffer.I32(int64_t{directory} + (int64_t{count} + i) * 4);
    auto child = factory.CreateLegacyComponent(childType, nested, childOffset);
    if (!child || !child->LoadLegacy(nested, childOffset, referenceWidth, referenceHeight, device))
      continue;
    list->Add(std::move(child));
  }
  Children = std::move(list);
  Children->SetParentOfAll(this);
  return true;
}

}  // namespace kv
