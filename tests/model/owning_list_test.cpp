#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CISParameterList.h"
#include "model/OwningList.h"

namespace kv {
namespace {

// An item that says, as it is deleted, whether its list still held it.
struct Item {
  Item(const char16_t* name, int32_t id, std::vector<std::string>* log,
       const OwningList<Item>* list = nullptr)
      : name(name), id(id), log(log), list(list) {}
  ~Item() {
    if (log) log->push_back(std::to_string(id) + (list && list->Contains(this) ? " listed" : ""));
  }
  const char16_t* GetName() const { return name; }
  int32_t GetId() const { return id; }

  const char16_t* name;
  int32_t id;
  std::vector<std::string>* log;
  const OwningList<Item>* list;
};

TEST(OwningList, AdoptsOnceAndRefusesNullAndHeldItems) {
  std::vector<std::string> deleted;
  {
    OwningList<Item> list;
    Item* one = new Item(u"one", 1, &deleted);
    struct Case {
      const char* name;
      bool (*adopt)(OwningList<Item>&, Item*);
      Item* item;
      bool taken;
    };
    const auto raw = [](OwningList<Item>& l, Item* i) { return l.Adopt(i); };
    const auto owned = [](OwningList<Item>& l, Item* i) {
      return l.Adopt(std::unique_ptr<Item>(i));
    };
    const Case cases[] = {
        {"a new item", raw, one, true},
        {"the same item again", raw, one, false},
        {"the same item again, owned", owned, one, false},  // stays held, not deleted
        {"null", raw, nullptr, false},
        {"null, owned", owned, nullptr, false},
        {"another new item, owned", owned, new Item(u"two", 2, &deleted), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.adopt(list, c.item), c.taken);
    }
    EXPECT_TRUE(deleted.empty());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0), one);
    EXPECT_EQ(list.At(2), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
  }
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"1", "2"}));  // each once
}

TEST(OwningList, AnItemLeavesTheListBeforeItIsDeleted) {
  std::vector<std::string> deleted;
  OwningList<Item> list;
  for (int32_t id = 1; id <= 4; ++id) list.Adopt(std::make_unique<Item>(u"x", id, &deleted, &list));
  Item* second = list.At(1);
  EXPECT_TRUE(list.Remove(second));
  EXPECT_FALSE(list.Remove(second));  // gone
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Adopt(std::make_unique<Item>(u"x", 5, &deleted, &list));
  list.Replace({});
  ASSERT_EQ(deleted.size(), 5u);
  EXPECT_EQ(deleted.front(), "2");
  std::sort(deleted.begin(), deleted.end());
  // None of them was still listed when it was deleted.
  EXPECT_EQ(deleted, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(OwningList, FindsTheFirstByExactNameOrId) {
  OwningList<Item> list;
  list.Adopt(std::make_unique<Item>(nullptr, 7, nullptr));
  list.Adopt(std::make_unique<Item>(u"Volume", 7, nullptr));
  list.Adopt(std::make_unique<Item>(u"Volume", 8, nullptr));
  int32_t index = 99;
  EXPECT_EQ(list.FindByName(u"Volume", &index), list.At(1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.FindByName(u"volume", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.FindById(7, &index), list.At(0));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.FindById(9, nullptr), nullptr);
}

// A parameter handed back to the list that holds it stays there once and is
// not deleted (the list would otherwise keep a deleted parameter).
TEST(OwningList, AParameterListKeepsAParameterGivenBackToIt) {
  CISParameterList list;
  ASSERT_TRUE(list.Add(1, "abcd", 4, u"Held", 2));
  CISParameter* held = list.GetAt(0);
  EXPECT_FALSE(list.Append(std::unique_ptr<CISParameter>(held)));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.FindByName(u"Held", nullptr), held);
  EXPECT_EQ(held->GetDataSize(), 4);
}

}  // namespace
}  // namespace kv
