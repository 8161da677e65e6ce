// HostEventQueue: the host window's message queue for news from other
// threads. The engine posts graph notifications here (a message number and
// a parameter, for example 0x8001 with the media that has events); the
// window's loop drains the queue on its own thread and dispatches each
// message. Tests drain it by hand.
//
// Threads: Post from any thread; Poll/Wait from the owning (window) thread,
// though any thread may call them. The wake-up function, when set, is called
// after every Post on the posting thread (e.g. to push an SDL user event so a
// sleeping loop wakes); it must not call back into the queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kv {

struct HostEvent {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  void* lparam = nullptr;
};

class HostEventQueue {
 public:
  static constexpr uint32_t kGraphNotify = 0x8001;  // first private message: graph notifications

  HostEventQueue() = default;
  HostEventQueue(const HostEventQueue&) = delete;
  HostEventQueue& operator=(const HostEventQueue&) = delete;

  void Post(uint32_t message, uintptr_t wparam, void* lparam);
  bool Poll(HostEvent& out);  // false: queue empty
  // Waits up to `timeout` for an event; false when none came.
  bool Wait(HostEvent& out, std::chrono::milliseconds timeout);
  // Drops every queued event whose lparam is `lparam` (an object that goes away).
  void RemoveFor(const void* lparam);
  size_t Size() const;
  void SetWakeup(std::function<void()> wakeup);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  // guarded by mutex_
  std::deque<HostEvent> events_;
  std::function<void()> wakeup_;
};

}  // namespace kv
