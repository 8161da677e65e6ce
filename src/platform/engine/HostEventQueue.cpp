#include "platform/engine/HostEventQueue.h"

#include <algorithm>

namespace kv {

void HostEventQueue::Post(uint32_t message, uintptr_t wparam, void* lparam) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({message, wparam, lparam});
    wakeup = wakeup_;
    cv_.notify_all();  // under the lock: a waiter may destroy the queue once it returns
  }
  if (wakeup) wakeup();
}

bool HostEventQueue::Poll(HostEvent& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.empty()) return false;
  out = events_.front();
  events_.pop_front();
  return true;
}

bool HostEventQueue::Wait(HostEvent& out, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return false;
  out = events_.front();
  events_.pop_front();
  return true;
}

void HostEventQueue::RemoveFor(const void* lparam) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.erase(std::remove_if(events_.begin(), events_.end(),
                               [lparam](const HostEvent& e) { return e.lparam == lparam; }),
                events_.end());
}

size_t HostEventQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

void HostEventQueue::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeup_ = std::move(wakeup);
}

}  // namespace kv
