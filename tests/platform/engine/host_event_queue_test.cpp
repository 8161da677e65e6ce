#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/engine/HostEventQueue.h"

namespace kv {
namespace {

TEST(HostEventQueueTest, EventsFromManyThreadsArriveOnceInPostingOrderPerThread) {
  HostEventQueue queue;
  std::atomic<int> wakeups{0};
  queue.SetWakeup([&] { wakeups.fetch_add(1); });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i)
        queue.Post(HostEventQueue::kGraphNotify, static_cast<uintptr_t>(i),
                   reinterpret_cast<void*>(t + 1));
    });
  std::vector<int> next(kThreads, 0);
  int received = 0;
  HostEvent e;
  while (received < kThreads * kEach) {
    if (!queue.Wait(e, std::chrono::milliseconds(2000))) break;
    const int t = static_cast<int>(reinterpret_cast<uintptr_t>(e.lparam)) - 1;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(e.wparam, static_cast<uintptr_t>(next[static_cast<size_t>(t)]++));
    ++received;
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(received, kThreads * kEach);
  EXPECT_EQ(wakeups.load(), kThreads * kEach);
  EXPECT_FALSE(queue.Poll(e));
}

TEST(HostEventQueueTest, RemoveForDropsOnlyThatTargetsEvents) {
  HostEventQueue queue;
  int a = 0, b = 0;
  queue.Post(1, 0, &a);
  queue.Post(2, 0, &b);
  queue.Post(3, 0, &a);
  queue.RemoveFor(&a);
  HostEvent e;
  ASSERT_TRUE(queue.Poll(e));
  EXPECT_EQ(e.message, 2u);
  EXPECT_FALSE(queue.Poll(e));
  EXPECT_FALSE(queue.Wait(e, std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace kv
