/*
 * Checks how a container copies, lays out, saves and loads its children and how it passes pointer
 * input to them. Most tests build a small tree with the helpers at the top, run one operation and
 * compare the children's rectangles or the saved bytes with numbers worked out by hand. Children
 * are handed over as unique_ptr, so a test that needs one later keeps a raw pointer taken before
 * the move, or looks the child up by name or index. The record tests go from object to bytes and
 * back, and some then overwrite single integers to see what loading refuses.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/CISButton.h"
#include "controls/CISContainer.h"
#include "controls/CISPartition.h"
#include "controls/CISTooltip.h"
#include "controls/ControlFactory.h"
#include "controls/LegacyRecordWriter.h"
#include "model/CISMemoryFile.h"
#include "support/ComponentTestKit.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// A template, so containers and clones returned under another static type can both be passed. The
// result is a plain vector, which lets a test compare two objects byte for byte or patch one field
// before loading.
template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return object.Save(&f, at, nullptr, nullptr); });
}

// Design and current placement start out equal, so a child that a layout skips still reports the
// rectangle it was authored with. The child is itself a container, which the nesting test relies
// on when it redirects the child's entry to the outer record.
std::unique_ptr<CISComponent> Child(const char16_t* name, ComponentRect design,
                                    ComponentAnchors anchors = {}, ComponentMargins margins = {}) {
  auto c = std::make_unique<CISContainer>();
  c->SetName(name);
  c->SetDesignPlacement(design);
  c->SetPlacement(design);
  c->Anchors = anchors;
  c->Margins = margins;
  return c;
}

// A missing child gives a rectangle of -1 values, which no test expects, so a wrong name shows up
// as a failed comparison and not as a null dereference.
ComponentRect PlacementOf(const CISContainer& parent, const char16_t* name) {
  const CISComponent* c = parent.FindChildByName(name, nullptr);
  return c ? c->Placement() : ComponentRect{-1, -1, -1, -1};
}

// --- copies ------------------------------------------------------------------

// A container with a child, or a grandchild, that cannot be cloned has no
// copy: CloneComponent gives null, CopyContainerFrom false with the
// container copied into unchanged, and nothing of the half copy stays.
TEST(ContainerCopies, AChildThatCannotBeClonedFailsTheWholeCopy) {
  struct Case {
    const char* name;
    bool nested;  // the uncloneable child sits one container deeper
  };
  for (const Case& c : {Case{"child", false}, Case{"grandchild", true}}) {
    SCOPED_TRACE(c.name);
    CISContainer source;
    source.SetName(u"source");
    // Stands before the uncloneable child, so a copy made in child order already holds one clone
    // when it fails and has to discard it.
    source.AddChild(Child(u"first", {0, 0, 10, 10}));
    auto bad = std::make_unique<test::UncloneableComponent>();
    if (c.nested) {
      auto inner = std::make_unique<CISContainer>();
      inner->SetName(u"inner");
      inner->AddChild(std::move(bad));
      source.AddChild(std::move(inner));
    } else {
      source.AddChild(std::move(bad));
    }
    source.AddChild(Child(u"last", {20, 0, 10, 10}));
    // Counted once the source tree is complete; the same count at the end shows that neither the
    // clone attempts nor the failed copy left an extra instance behind.
    const int alive = test::UncloneableComponent::Alive();

    EXPECT_EQ(source.CloneComponent(), nullptr);
    EXPECT_EQ(source.Clone(), nullptr);

    CISContainer target;
    target.SetName(u"target");
    target.SetPlacement({1, 2, 3, 4});
    target.AddChild(Child(u"kept", {0, 0, 5, 5}));
    // The target already has a name, a placement and a child of its own, so the checks below would
    // catch a copy that overwrote any of them before finding out that a child cannot be cloned.
    EXPECT_FALSE(target.CopyContainerFrom(&source));
    EXPECT_EQ(std::u16string(target.GetName()), u"target");
    EXPECT_EQ(target.Placement(), (ComponentRect{1, 2, 3, 4}));
    ASSERT_EQ(target.GetChildCount(), 1);
    EXPECT_EQ(std::u16string(target.GetChild(0)->GetName()), u"kept");
    EXPECT_EQ(test::UncloneableComponent::Alive(), alive);
  }
}

// --- layout ------------------------------------------------------------------

TEST(ContainerLayout, AnchoredChildrenKeepTheirMarginsFreeOnesTheirRegion) {
  CISContainer parent;
  parent.AddChild(Child(u"stretch", {5, 5, 40, 10}, {1, 0, 1, 0}, {10, 0, 20, 0}));
  parent.AddChild(Child(u"right", {5, 30, 50, 10}, {0, 0, 1, 0}, {0, 0, 8, 0}));
  parent.AddChild(Child(u"bottom", {5, 60, 10, 10}, {0, 0, 0, 1}, {0, 0, 0, 4}));
  // Starts at x 150, beyond the old right edge of 100. Its left and top anchors with zero margins
  // would pull it to (0, 0) if they were applied, so the unchanged result shows that it was left
  // alone.
  parent.AddChild(Child(u"outside", {150, 5, 10, 10}, {1, 1, 0, 0}));
  // Anchored left and right with zero margins, it would be stretched to x 0 and width 300 if this
  // parent's layout placed it.
  auto foreign = Child(u"foreign", {5, 80, 10, 10}, {1, 0, 1, 0});
  CISContainer other;
  CISComponent* f = foreign.get();
  parent.AddChild(std::move(foreign));
  f->SetAnchorTarget(&other);  // placed by another component's layout
  parent.AddChild(Child(u"free", {20, 40, 10, 10}));

  // The layout rectangles hold edges (left, top, right, bottom), while placements hold x, y, width
  // and height.
  parent.LayoutChildren(
      {.oldRect = {0, 0, 100, 100}, .newRect = {0, 0, 300, 200}, .anchorTarget = &parent});
  // Two opposite anchors set the size: 300 - 10 - 20 = 270. A single far anchor keeps the size and
  // sets the position: x = 300 - 8 - 50 = 242 for "right", y = 200 - 4 - 10 = 186 for "bottom".
  // The axis without an anchor keeps its authored value.
  EXPECT_EQ(PlacementOf(parent, u"stretch"), (ComponentRect{10, 5, 270, 10}));
  EXPECT_EQ(PlacementOf(parent, u"right"), (ComponentRect{242, 30, 50, 10}));
  EXPECT_EQ(PlacementOf(parent, u"bottom"), (ComponentRect{5, 186, 10, 10}));
  EXPECT_EQ(PlacementOf(parent, u"outside"), (ComponentRect{150, 5, 10, 10}));
  EXPECT_EQ(PlacementOf(parent, u"foreign"), (ComponentRect{5, 80, 10, 10}));
  EXPECT_EQ(PlacementOf(parent, u"free"), (ComponentRect{20, 40, 10, 10}));

  // Free children keep their offset to a moved rectangle.
  parent.LayoutChildren(
      {.oldRect = {0, 0, 100, 100}, .newRect = {7, 9, 307, 209}, .anchorTarget = &parent});
  EXPECT_EQ(PlacementOf(parent, u"free"), (ComponentRect{27, 49, 10, 10}));
}

// The row is 10 + 20 + 30 plus two gaps of 5, 70 in all, so it starts at (100 - 70) / 2 = 15 and
// continues at 15 + 10 + 5 = 30 and 30 + 20 + 5 = 55. A plain row or column changes one axis only;
// the other keeps the authored offset. In the middle-aligned row the child of height 6 is also
// lowered by (10 - 6) / 2 = 2, from 20 to 22.
TEST(ContainerLayout, ArrangementModesCentreRowsAndColumns) {
  struct Case {
    int32_t mode;
    std::vector<ComponentRect> expected;
  };
  // Widths 10, 20, 30 and heights 6, 10, 8 authored at (x, 2) in (0, 0,
  // 60, 20); arranged into (0, 0, 100, 50) with spacing 5.
  const Case cases[] = {
      {kArrangeKeepOffset, {{0, 2, 10, 6}, {10, 2, 20, 10}, {30, 2, 30, 8}}},
      {kArrangeCentredRow, {{15, 2, 10, 6}, {30, 2, 20, 10}, {55, 2, 30, 8}}},
      // column: H = 24, y starts at (50 - 10 - 24) >> 1 = 8
      {kArrangeCentredColumn, {{0, 8, 10, 6}, {10, 19, 20, 10}, {30, 34, 30, 8}}},
      // row, each centred on the tallest (10): top (50 - 10) >> 1 = 20
      {kArrangeCentredRowMiddle, {{15, 22, 10, 6}, {30, 20, 20, 10}, {55, 21, 30, 8}}},
      {7, {{0, 2, 10, 6}, {10, 2, 20, 10}, {30, 2, 30, 8}}},  // unknown mode: not moved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new parent for each mode, so no case starts from positions that an earlier arrangement
    // left behind.
    CISContainer parent;
    parent.AddChild(Child(u"a", {0, 2, 10, 6}));
    parent.AddChild(Child(u"b", {10, 2, 20, 10}));
    parent.AddChild(Child(u"c", {30, 2, 30, 8}));
    parent.LayoutChildren({.oldRect = {0, 0, 60, 20},
                           .newRect = {0, 0, 100, 50},
                           .mode = c.mode,
                           .spacing = 5,
                           .anchorTarget = &parent});
    // Compared by index, which also requires that arranging does not reorder the children.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(parent.GetChild(i)->Placement(), c.expected[i]) << i;
  }
}

// A child belongs to the region whose old rectangle contains it. "bottom" at (2, 42) lies in the
// last region, 2 below its top edge of 40, and so lands 2 below the new top edge of 90.
TEST(ContainerLayout, FreeChildrenMoveWithTheRegionTheyWereAuthoredIn) {
  CISContainer parent;
  parent.AddChild(Child(u"top", {2, 2, 4, 4}));
  parent.AddChild(Child(u"bottom", {2, 42, 4, 4}));
  parent.AddChild(Child(u"row1", {60, 42, 10, 4}));
  parent.AddChild(Child(u"row2", {80, 42, 10, 4}));
  const LayoutRegion regions[] = {
      {{0, 0, 100, 40}, {0, 0, 200, 90}, kArrangeKeepOffset, 0},
      {{50, 40, 100, 50}, {150, 90, 200, 100}, kArrangeCentredRow, 4},
      {{0, 40, 50, 50}, {0, 90, 150, 100}, kArrangeKeepOffset, 0},
  };
  // Mode and spacing are left unset here because each region brings its own; without the regions,
  // "bottom" would stay at y 42.
  parent.LayoutChildren({.oldRect = {0, 0, 100, 50},
                         .newRect = {0, 0, 200, 100},
                         .anchorTarget = &parent,
                         .regions = regions});
  EXPECT_EQ(PlacementOf(parent, u"top"), (ComponentRect{2, 2, 4, 4}));
  EXPECT_EQ(PlacementOf(parent, u"bottom"), (ComponentRect{2, 92, 4, 4}));
  // Centred row of 10 + 4 + 10 in 150..200: starts at 150 + (50 - 24) / 2.
  EXPECT_EQ(PlacementOf(parent, u"row1"), (ComponentRect{163, 92, 10, 4}));
  // The second child follows the first after its width and the gap: 163 + 10 + 4 = 177.
  EXPECT_EQ(PlacementOf(parent, u"row2"), (ComponentRect{177, 92, 10, 4}));
}

// --- input -------------------------------------------------------------------

TEST(ContainerInput, ThePointerGoesToTheFirstChildUnderIt) {
  // Declared first and therefore destroyed last, after the panel and its children are gone.
  test::InputStateGuard guard;
  test::Trace trace;
  test::Panel root(u"root", {0, 0, 200, 200});
  auto box = std::make_unique<CISContainer>();
  box->SetName(u"box");
  box->SetPlacement({10, 10, 100, 100});
  auto a = std::make_unique<CISComponent>();
  a->SetName(u"a");
  a->SetPlacement({0, 0, 20, 20});
  auto b = std::make_unique<CISComponent>();
  b->SetName(u"b");
  b->SetPlacement({10, 10, 20, 20});
  // Taken before the moves below, which leave a and b empty.
  CISComponent* ra = a.get();
  CISComponent* rb = b.get();
  box->AddChild(std::move(a));
  box->AddChild(std::move(b));
  CISContainer* rbox = root.Adopt(std::move(box));
  // Listening on the root alone is enough: the events of children nested inside the box are
  // reported there too, with the child's name.
  trace.Listen(root, {kEventEntered, kEventLeft, kEventPressed, kEventReleased});

  using test::Lines;
  // Input points are in root coordinates, while the trace shows them relative to the box at (10,
  // 10), not to the child: (35, 35) is logged as b@25,25 although b itself starts at (10, 10).
  // That point is past the right edge of a at 20, so only b is under it.
  test::Drive(root, trace,
              {
                  // (25, 25) is inside both children (box coordinates 15, 15):
                  // the earlier one takes it.
                  {'m', 25, 25, true, Lines{"root entered a@15,15"}},
                  {'m', 35, 35, true, Lines{"root left a@25,25", "root entered b@25,25"}},
                  {'d', 35, 35, true, Lines{"root pressed b@25,25"}},
                  {'u', 35, 35, true, Lines{"root released b@25,25"}},
                  // Outside both children: the root panel itself takes it.
                  {'m', 150, 150, true, Lines{"root left b@140,140"}},
              });
  // The press gave b the focus, and neither the release nor moving the pointer away took it back.
  EXPECT_EQ(CISComponent::GetFocusedComponent(), rb);
  (void)ra;

  rbox->SetState(kStateDisabled);  // an inert container passes nothing on
  EXPECT_FALSE(rbox->OnMouseMove(25, 25, 0));
  EXPECT_TRUE(trace.Take().empty());
}

// --- records -----------------------------------------------------------------

TEST(ContainerRecords, NestedContainersRoundTripToIdenticalBytes) {
  CISContainer outer;
  outer.SetFactory(&ControlFactory());
  outer.SetName(u"outer");
  outer.SetId(7);
  outer.SetPlacement({1, 2, 300, 200});
  outer.SetDesignPlacement({1, 2, 300, 200});
  outer.AddChild(Child(u"inner", {5, 6, 70, 80}, {1, 1, 0, 1}, {5, 6, 0, 9}));
  auto band = std::make_unique<CISPartition>();
  band->SetName(u"band");
  band->SetTileMode(3);
  band->SetDesignPlacement({0, 0, 30, 12});
  band->SplitIntoStrips(CISPartition::kSideBySide, 3, kArrangeCentredRow);
  outer.AddChild(std::move(band));

  const Bytes first = Saved(outer);
  ASSERT_FALSE(first.empty());
  // The fields and parts at offsets written out as numbers; after the
  // header: the name, the child list (+120, +124), the parameter list.
  EXPECT_EQ(test::GetI32(first, 8), 128);                                  // header size
  EXPECT_EQ(test::GetI32(first, 16), 1);                                   // kind: container
  EXPECT_EQ(test::GetI32(first, 20), 7);                                   // id
  EXPECT_EQ(test::GetI32(first, 40), static_cast<int32_t>(first.size()));  // total size
  EXPECT_EQ(test::GetI32(first, 88), 300);                                 // width
  // The name takes 12 bytes: five UTF-16 characters and a terminator, two bytes each.
  EXPECT_EQ(test::GetI32(first, 120), 128 + 12) << "the children right after the name";
  EXPECT_EQ(test::GetI32(first, 32), test::GetI32(first, 120) + test::GetI32(first, 124))
      << "the parameter list after the children";
  EXPECT_EQ(test::GetI32(first, test::GetI32(first, 120) + 12), 10) << "a component list";
  EXPECT_EQ(test::GetI32(first, test::GetI32(first, 120) + 44), 2) << "of two children";
  // The announced size is an upper bound, not necessarily the exact length written.
  EXPECT_LE(static_cast<int32_t>(first.size()), outer.GetSavedSize());

  CISContainer loaded;
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(first), 0, nullptr));
  ASSERT_EQ(loaded.GetChildCount(), 2);
  // Loading has to set the parent link again, as it is not something the bytes can carry.
  EXPECT_EQ(loaded.GetChild(0)->GetParent(), &loaded);
  EXPECT_EQ(loaded.GetChild(0)->Margins, (ComponentMargins{5, 6, 0, 9}));
  // The cast succeeds only if the factory made the child's real class and not a generic component.
  const auto* strips = dynamic_cast<CISPartition*>(loaded.GetChild(1));
  ASSERT_NE(strips, nullptr);
  EXPECT_EQ(strips->GetStripCount(), 3);
  // Saving the loaded tree again also covers fields that have no check of their own: one lost or
  // altered on loading would change the bytes.
  EXPECT_EQ(Saved(loaded), first);

  // A copy holds clones of the children.
  auto copy = loaded.CloneComponent();
  EXPECT_EQ(Saved(*copy), first);

  // Another kind is refused and changes nothing.
  Bytes wrongKind = first;
  // Offset 16 is the kind field checked above; everything else in the record stays valid, so the
  // kind alone causes the refusal.
  test::PutI32(wrongKind, 16, kComponentBackground);
  EXPECT_FALSE(loaded.Load(test::View(wrongKind), 0, nullptr));
  EXPECT_EQ(loaded.GetChildCount(), 2);
}

TEST(ContainerRecords, ANamelessContainerAtTheStartKeepsItsChildren) {
  // Its child list starts right at the end of its header.
  CISContainer outer;
  outer.AddChild(Child(u"inner", {0, 0, 1, 1}));
  const Bytes bytes = Saved(outer);
  // Confirms the setup: with no name stored, the list sits at the lowest offset it can have, and a
  // reader that accepted only offsets beyond the header would lose the child.
  ASSERT_EQ(test::GetI32(bytes, CISContainer::kChildListOffsetAt), CISContainer::kHeaderSize);
  CISContainer loaded;
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetChildCount(), 1);
}

TEST(ContainerRecords, LegacyChildrenAreMadeByTheirLegacyType) {
  LegacyRecordWriter w;
  // A legacy plain button at 50 % x 25 % of 200 x 100, 20 x 10.
  const int32_t button = w.Reserve(CISButton::kLegacyRecordEnd);
  w.PutI32(button + 4, CISButton::kLegacyType);
  w.PutF32(button + CISButton::kLegacyXAt, 50.0f);
  w.PutF32(button + CISButton::kLegacyYAt, 25.0f);
  w.PutI32(button + CISButton::kLegacyWidthAt, 20);
  w.PutI32(button + CISButton::kLegacyHeightAt, 10);
  w.PutString(button, CISButton::kLegacyNameAt, u"Close");
  const int32_t unknown = w.Reserve(16);
  w.PutI32(unknown + 4, 99);
  // Each entry is a type and a record offset. The second names a type the factory does not know
  // and the third points far past the end of the data; both are skipped without failing the load.
  const int32_t root = w.WriteContainer({{4, button}, {99, unknown}, {4, 1 << 30}});

  CISContainer container;
  container.SetFactory(&ControlFactory());
  container.AddChild(Child(u"old", {0, 0, 1, 1}));
  const RecordBuffer view(w.Bytes().data(), w.Bytes().size());
  ASSERT_TRUE(container.LoadLegacy(view, root, 200, 100, nullptr));
  ASSERT_EQ(container.GetChildCount(), 1);  // the old child is replaced; unknowns dropped
  const CISComponent* close = container.GetChild(0);
  EXPECT_EQ(close->GetComponentType(), kComponentButton);
  // The position is a percentage of the size passed to LoadLegacy: 50 % of 200 is 100 and 25 % of
  // 100 is 25. Width and height are taken as they are.
  EXPECT_EQ(close->Placement(), (ComponentRect{100, 25, 20, 10}));
  EXPECT_EQ(close->GetParent(), &container);

  // Not a container; a directory that does not fit.
  EXPECT_FALSE(container.LoadLegacy(view, button, 200, 100, nullptr));
  // A count of 268,435,456 entries cannot fit in this small buffer. It has to be rejected before
  // the existing children are replaced, since the one loaded earlier must still be there.
  w.PutI32(root + CISContainer::kLegacyChildCountAt, 0x10000000);
  const RecordBuffer broken(w.Bytes().data(), w.Bytes().size());
  EXPECT_FALSE(container.LoadLegacy(broken, root, 200, 100, nullptr));
  EXPECT_EQ(container.GetChildCount(), 1);
}

// The class of a legacy child comes from its directory entry, not from the
// type word of the record it points at; where the two disagree, the class
// named by the directory reads the record (and refuses one not of its kind).
TEST(ContainerRecords, LegacyChildrenAreMadeByTheirDirectoryEntry) {
  LegacyRecordWriter w;
  const int32_t button = w.Reserve(CISButton::kLegacyRecordEnd);
  w.PutI32(button + 4, CISButton::kLegacyType);
  w.PutI32(button + CISButton::kLegacyWidthAt, 20);
  w.PutI32(button + CISButton::kLegacyHeightAt, 10);
  w.PutString(button, CISButton::kLegacyNameAt, u"Close");
  // Reserved at a button's full length, so when the button class refuses this record it is because
  // of the type word and not for lack of room.
  const int32_t tooltip = w.Reserve(CISButton::kLegacyRecordEnd);
  w.PutI32(tooltip + 4, CISTooltip::kLegacyTypeFirst);
  struct Case {
    const char* name;
    int32_t directoryType, record;
    int32_t made;  // component type of the child, -1: none
  };
  // The second case shows that the classes differ in strictness: a tooltip accepts a record whose
  // type word says button, while a button refuses one marked as a tooltip.
  const Case cases[] = {
      {"button listed as a button", CISButton::kLegacyType, button, kComponentButton},
      {"button record listed as a tooltip", CISTooltip::kLegacyTypeFirst, button,
       kComponentTooltip},
      {"tooltip record listed as a button", CISButton::kLegacyType, tooltip, -1},
      {"button record listed under an unknown type", 99, button, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case appends its container to its own copy of the writer, so the offsets of the two
    // shared records stay valid and no case sees another's container.
    LegacyRecordWriter copy = w;
    const int32_t root = copy.WriteContainer({{c.directoryType, c.record}});
    CISContainer container;
    container.SetFactory(&ControlFactory());
    // Loading succeeds in all four cases; a child that cannot be made is left out and does not
    // fail its parent.
    ASSERT_TRUE(container.LoadLegacy(RecordBuffer(copy.Bytes().data(), copy.Bytes().size()), root,
                                     200, 100, nullptr));
    if (c.made < 0) {
      EXPECT_EQ(container.GetChildCount(), 0);
    } else {
      ASSERT_EQ(container.GetChildCount(), 1);
      EXPECT_EQ(container.GetChild(0)->GetComponentType(), c.made);
    }
  }
}

TEST(ContainerRecords, AContainerListingItselfStopsAtTheNestingBound) {
  CISContainer outer;
  outer.AddChild(Child(u"inner", {0, 0, 1, 1}));
  Bytes bytes = Saved(outer);
  ASSERT_FALSE(bytes.empty());
  // The child list's only entry points back at the outer container.
  const int32_t list = test::GetI32(bytes, CISContainer::kChildListOffsetAt);
  // The directory's offset is stored in the list at +48 and counts from the start of the buffer,
  // as does the record offset at +8 in the entry. Writing 0 there therefore names the outer
  // container, which begins at byte 0.
  const int32_t directory = test::GetI32(bytes, static_cast<size_t>(list) + 48);
  test::PutI32(bytes, static_cast<size_t>(directory) + 8, 0);
  // Every nested container makes its children with the default factory.
  RegisterControls(ComponentFactory::Default());
  CISContainer loaded;
  EXPECT_TRUE(loaded.Load(test::View(bytes), 0, nullptr));  // finite, and loads what it can
  // Follows the first child down and counts each component, the outermost included. The walk ends
  // when a container has no child or the component is not a container.
  int depth = 0;
  for (const CISComponent* c = &loaded; c; ++depth) {
    const auto* box = dynamic_cast<const CISContainer*>(c);
    c = box ? box->GetChild(0) : nullptr;
  }
  // The unpatched record has two levels, so more than two proves that the self-reference was
  // followed; the upper limit proves that the recursion was cut off.
  EXPECT_GT(depth, 2);
  EXPECT_LE(depth, RecordBuffer::kMaxDepth + 2);
}

}  // namespace
}  // namespace kv
