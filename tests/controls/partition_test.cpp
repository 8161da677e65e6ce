#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/CISPartition.h"
#include "controls/CISPartitionList.h"
#include "model/CISMemoryFile.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return object.Save(&f, at, nullptr, nullptr); });
}

std::vector<ComponentRect> StripRects(const CISPartition& p, bool design) {
  std::vector<ComponentRect> out;
  for (const auto& s : p.GetStrips()) out.push_back(design ? s->DesignPlacement() : s->Placement());
  return out;
}

TEST(PartitionStrips, SplittingCutsEqualStripsAndTheLastTakesTheRest) {
  CISPartition p;
  p.SetPlacement({10, 20, 100, 40});
  p.SetDesignPlacement({0, 0, 50, 41});
  p.SplitIntoStrips(CISPartition::kSideBySide, 3, 1);
  EXPECT_EQ(StripRects(p, false),
            (std::vector<ComponentRect>{{10, 20, 33, 40}, {43, 20, 33, 40}, {76, 20, 34, 40}}));
  EXPECT_EQ(StripRects(p, true),
            (std::vector<ComponentRect>{{0, 0, 16, 41}, {16, 0, 16, 41}, {32, 0, 18, 41}}));
  for (const auto& s : p.GetStrips()) {
    EXPECT_EQ(s->GetOrientation(), 1);
    EXPECT_EQ(s->GetArrangeMode(), 1);
    EXPECT_EQ(s->GetSpacing(), 2);
    EXPECT_EQ(s->GetParent(), &p);
  }

  p.SplitIntoStrips(CISPartition::kStacked, 1, 0);  // fewer than two: nothing
  EXPECT_EQ(p.GetStripCount(), 3);
  p.SplitIntoStrips(CISPartition::kStacked, 2, 2);
  EXPECT_EQ(StripRects(p, false),
            (std::vector<ComponentRect>{{10, 20, 100, 20}, {10, 40, 100, 20}}));
  EXPECT_EQ(p.GetStripAt(1)->GetOrientation(), 0);

  // After the partition moves, its strips are cut from the new rectangle.
  p.SetPlacement({0, 0, 100, 51});
  p.PlaceStrips();
  EXPECT_EQ(StripRects(p, false), (std::vector<ComponentRect>{{0, 0, 100, 25}, {0, 25, 100, 26}}));

  p.SplitIntoStrips(2, 4, 0);  // another direction only removes them
  EXPECT_EQ(p.GetStripCount(), 0);
}

TEST(PartitionRecords, PartitionsAndListsRoundTripAndLoadReplacesOrAppends) {
  CISPartitionList list;
  list.SetName(u"bands");
  for (int i = 0; i < 2; ++i) {
    auto p = std::make_unique<CISPartition>();
    p->SetName(i == 0 ? u"TOP_PADDING" : u"VIEW_AREA");
    p->SetId(40 + i);
    p->SetDesignPlacement({i, 2, 30, 12});
    p->SetPlacement({i, 2, 30, 12});
    p->Anchors = {1, 1, 1, 0};
    p->Margins = {3, 0, 4, 0};
    p->SetTileMode(i + 1);
    p->SetArrangeMode(3);
    p->SetSpacing(7);
    if (i == 1) {
      p->SplitIntoStrips(CISPartition::kSideBySide, 2, 2);
      p->GetStripAt(1)->SetSpacingForOrientation1(9);
    }
    list.AddPartition(std::move(p));
  }
  const Bytes first = Saved(list);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(test::GetI32(first, 12), 7);
  EXPECT_EQ(test::GetI32(first, 44), 2);
  EXPECT_LE(static_cast<int32_t>(first.size()), list.GetSavedSize());

  CISPartitionList loaded;
  ASSERT_TRUE(loaded.Load(test::View(first), 0, nullptr));
  ASSERT_EQ(loaded.GetPartitionCount(), 2);
  const CISPartition* view = loaded.FindPartitionByName(u"VIEW_AREA", nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTileMode(), 2);
  EXPECT_EQ(view->GetSpacing(), 7);
  ASSERT_EQ(view->GetStripCount(), 2);
  EXPECT_EQ(view->GetStripAt(1)->GetSpacing(), 9);
  EXPECT_EQ(Saved(loaded), first);

  int32_t index = 5;
  EXPECT_EQ(loaded.FindPartitionById(41, &index), view);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(loaded.FindPartitionById(99, &index), nullptr);
  EXPECT_EQ(index, -1);

  // A list load appends; a partition load replaces the strips.
  ASSERT_TRUE(loaded.Load(test::View(first), 0, nullptr));
  EXPECT_EQ(loaded.GetPartitionCount(), 4);
  CISPartition single;
  single.SplitIntoStrips(CISPartition::kStacked, 5, 0);
  const Bytes viewBytes = Saved(*view);
  ASSERT_TRUE(single.Load(test::View(viewBytes), 0, nullptr));
  EXPECT_EQ(single.GetStripCount(), 2);
  EXPECT_EQ(Saved(single), viewBytes);
}

TEST(PartitionRecords, DamagedRecordsAreRefusedWithoutReadingOutside) {
  CISPartition p;
  p.SetName(u"band");
  p.SplitIntoStrips(CISPartition::kSideBySide, 2, 0);
  p.SetDesignPlacement({0, 0, 10, 10});
  p.SplitIntoStrips(CISPartition::kSideBySide, 2, 0);
  const Bytes good = Saved(p);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"strip count beyond the buffer", 44, 0x7FFFFFFF},
      {"strip directory past the end", 48, 1 << 30},
      {"block type of another class", 56, 3},
      {"kind of another class", 16, 3},
      {"header size shorter than a partition's", 8, 100},
      {"name without a terminator inside the buffer", 28, static_cast<int32_t>(good.size()) - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    test::PutI32(bad, c.at, c.value);
    if (std::string(c.what).rfind("name", 0) == 0) bad[bad.size() - 1] = bad[bad.size() - 2] = 1;
    CISPartition target;
    target.SetName(u"kept");
    EXPECT_FALSE(target.Load(test::View(bad), 0, nullptr));
    EXPECT_EQ(std::u16string(target.GetName()), u"kept");
  }
  // Truncated anywhere: refused or loaded from what is there, never a read
  // outside (the sanitizer build checks that).
  for (size_t n = 0; n < good.size(); n += 7) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    CISPartition target;
    target.Load(test::View(cut), 0, nullptr);
    CISPartitionList list;
    list.Load(test::View(cut), 0, nullptr);
  }
}

}  // namespace
}  // namespace kv
