#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/CISCommand.h"
#include "components/CISComponentList.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "support/ComponentTestKit.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Saved(const CISComponentList& list) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return list.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

std::unique_ptr<CISCommand> Named(const char16_t* name, int32_t id) {
  auto c = std::make_unique<CISCommand>();
  c->SetName(name);
  c->SetId(id);
  return c;
}

TEST(ComponentLists, OwnershipAndLookups) {
  CISComponent parent;  // outlives the components that point at it
  CISComponentList list;
  auto owned = Named(u"Play", 1);
  CISCommand* play = owned.get();
  ASSERT_TRUE(list.Add(std::move(owned)));
  EXPECT_FALSE(list.Add(play));  // a duplicate is refused; one entry stays
  EXPECT_FALSE(list.Add(static_cast<CISComponent*>(nullptr)));
  list.Add(Named(u"Stop", 2));
  list.Add(std::make_unique<CISComponent>());  // unnamed: never found by name
  EXPECT_EQ(list.GetCount(), 3);
  int32_t index = 9;
  EXPECT_EQ(list.FindByName(u"play", &index), nullptr);  // case-sensitive
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.FindByName(u"Stop", &index), list.GetAt(1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.FindById(1, &index), play);
  EXPECT_EQ(list.GetAt(3), nullptr);

  list.SetParentOfAll(&parent);
  EXPECT_EQ(list.GetAt(2)->GetParent(), &parent);

  auto copy = list.Clone();
  auto* c = static_cast<CISComponentList*>(copy.get());
  ASSERT_EQ(c->GetCount(), 3);
  EXPECT_NE(c->GetAt(0), play);
  EXPECT_EQ(c->GetAt(0)->GetComponentType(), kComponentCommand);

  EXPECT_TRUE(list.Remove(play));  // deleted
  EXPECT_FALSE(list.Remove(play));
  EXPECT_EQ(std::u16string(list.GetAt(0)->GetName()), u"Stop");
}

// A list with one child that cannot be cloned has no copy: Clone gives
// null and CopyListFrom false, the list copied into keeps what it held, and
// the clones already made are gone.
TEST(ComponentLists, ACloneMissingAChildIsNoClone) {
  CISComponentList list;
  list.Add(Named(u"Play", 1));
  list.Add(std::make_unique<test::UncloneableComponent>());
  list.Add(Named(u"Stop", 2));
  const int alive = test::UncloneableComponent::Alive();
  EXPECT_EQ(list.Clone(), nullptr);

  CISComponentList target;
  target.SetName(u"target");
  target.Add(Named(u"Kept", 7));
  EXPECT_FALSE(target.CopyListFrom(&list));
  ASSERT_EQ(target.GetCount(), 1);
  EXPECT_EQ(std::u16string(target.GetAt(0)->GetName()), u"Kept");
  EXPECT_EQ(std::u16string(target.GetName()), u"target");
  EXPECT_EQ(test::UncloneableComponent::Alive(), alive);
  EXPECT_EQ(list.GetCount(), 3);

  // Without it the same list copies whole.
  list.Remove(list.GetAt(1));
  auto copy = list.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<CISComponentList*>(copy.get())->GetCount(), 2);
}

TEST(ComponentLists, EmptyListSavesHeaderNameAndParameters) {
  CISComponentList list;
  list.SetName(u"L");
  const Bytes saved = Saved(list);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(test::GetI32(saved, 44), 0);  // child count
  EXPECT_EQ(test::GetI32(saved, 52), 0);  // directory and children bytes
  EXPECT_EQ(test::GetI32(saved, 24), 4);  // name size
  CISComponentList loaded;
  ASSERT_TRUE(loaded.Load(test::View(saved), 0, nullptr));
  EXPECT_EQ(Saved(loaded), saved);
}

TEST(ComponentLists, RoundTripSkipsWhatTheFactoryCannotMake) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000, 0xFF00FF00});
  const int32_t ids[4] = {0, 1, 1, 0}, kinds[4] = {0, 1, 2, 3};
  CISComponentList list;
  list.SetName(u"controls");
  for (const char16_t* word : {u"PLAY", u"PAUSE", u"STOP"}) {
    auto c = std::make_unique<CISCommand>();
    ASSERT_TRUE(c->Setup(word, 1, 0, 0, 10, 10, icons.get(), 4, ids, kinds));
    list.Add(std::move(c));
  }
  const Bytes first = Saved(list);
  const int32_t dir = test::GetI32(first, 48);  // directory offset
  EXPECT_EQ(test::GetI32(first, 44), 3);        // child count
  EXPECT_EQ(test::GetI32(first, 52),
            static_cast<int32_t>(first.size()) - dir);  // directory and children bytes

  const auto reload = [&](const Bytes& bytes) {
    CISComponentList loaded;
    EXPECT_TRUE(loaded.Load(test::View(bytes), 0, device.get()));
    for (const auto& c : loaded.GetComponents())
      static_cast<CISCommand*>(c.get())->SetIconList(icons.get());
    return loaded.Clone();
  };
  auto loaded = reload(first);
  EXPECT_EQ(Saved(*static_cast<CISComponentList*>(loaded.get())), first);

  // Entry kinds the factory refuses (13: a skin, 8: a button it does not
  // know, 99), another record type, and a kind-0 component whose class has
  // no record of its own are all left out; the others load.
  struct Case {
    const char* name;
    int32_t array;  // 0 types, 1 kinds
    int32_t value;
  } cases[] = {{"skin kind", 1, 13},
               {"unknown kind", 1, 99},
               {"button kind", 1, 8},
               {"plain component", 1, 0},
               {"another type", 0, 9}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes patched = first;
    test::PutI32(patched, static_cast<size_t>(dir + (k.array * 3 + 1) * 4), k.value);
    CISComponentList l;
    ASSERT_TRUE(l.Load(test::View(patched), 0, device.get()));
    ASSERT_EQ(l.GetCount(), 2);
    EXPECT_EQ(std::u16string(l.GetAt(1)->GetName()), u"STOP");
  }

  // Loading into a list that holds components appends.
  CISComponentList twice;
  ASSERT_TRUE(twice.Load(test::View(first), 0, device.get()));
  ASSERT_TRUE(twice.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(twice.GetCount(), 6);
}

TEST(ComponentLists, HostileRecordsFailCleanly) {
  // A saved list of commands without icons: the states save nothing.
  CISComponentList list;
  for (int i = 0; i < 3; ++i) list.Add(Named(u"C", i));
  const Bytes good = Saved(list);
  const int32_t dir = test::GetI32(good, 48);  // directory offset
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
    bool loads;
    int32_t count;
  } cases[] = {
      {"count beyond the bytes", rec::kChildCountAt, 1 << 28, false, 0},
      {"negative count", rec::kChildCountAt, -5, true, 0},
      {"directory past the end", rec::kDirectoryOffsetAt, 1 << 30, false, 0},
      {"name without terminator", rec::kNameOffsetAt, static_cast<int32_t>(good.size()) - 1, false,
       0},
      {"child offset past the end", static_cast<size_t>(dir + 8 * 4), 1 << 30, true, 2},
      {"child offset negative", static_cast<size_t>(dir + 8 * 4), -44, true, 2},
      {"child is the list itself", static_cast<size_t>(dir + 6 * 4), 0, true, 2},
      {"version 2.9", rec::kVersionAt, 0, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes bad = good;
    if (k.at == rec::kVersionAt) {
      test::PutF32(bad, k.at, 2.9f);
    } else {
      test::PutI32(bad, k.at, k.value);
    }
    if (std::string(k.name) == "name without terminator") test::PutI32(bad, rec::kNameSizeAt, 4);
    CISComponentList l;
    EXPECT_EQ(l.Load(test::View(bad), 0, nullptr), k.loads);
    EXPECT_EQ(l.GetCount(), k.count);
  }
  // Every truncation of the record is read without leaving the buffer.
  for (size_t n = 0; n < good.size(); ++n) {
    CISComponentList l;
    l.Load(RecordBuffer(good.data(), n), 0, nullptr);
  }
  // A directory whose entries all point back at one command is bounded by
  // the buffer's record budget, whatever the count says.
  Bytes fan = good;
  const int32_t n = static_cast<int32_t>((fan.size() - static_cast<size_t>(dir)) / 16);
  test::PutI32(fan, rec::kChildCountAt, n);
  for (int32_t i = 0; i < n; ++i) {
    test::PutI32(fan, static_cast<size_t>(dir + 4 * i), rec::kComponent);
    test::PutI32(fan, static_cast<size_t>(dir + 4 * (n + i)), kComponentCommand);
    test::PutI32(fan, static_cast<size_t>(dir + 4 * (2 * n + i)),
                 test::GetI32(good, static_cast<size_t>(dir + 8 * 4)));
  }
  CISComponentList l;
  EXPECT_TRUE(l.Load(test::View(fan), 0, nullptr));
  EXPECT_LE(l.GetCount(), n);
}

}  // namespace
}  // namespace kv
