// Card objects whose owners were destroyed on some thread; the device that
// made them deletes them on its drawing thread (Collect). Internal to the
// graphics layer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kv {

class CardGarbage {
 public:
  // any thread
  void AddTexture(uint32_t name) { Add(textures_, name); }
  void AddBuffer(uint32_t name) { Add(buffers_, name); }
  // Called by the device as it is destroyed: its context deletes everything,
  // later additions are dropped.
  void Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    textures_.clear();
    buffers_.clear();
  }
  // drawing thread: takes the pending names
  void Take(std::vector<uint32_t>& textures, std::vector<uint32_t>& buffers) {
    std::lock_guard<std::mutex> guard(mutex_);
    textures.swap(textures_);
    buffers.swap(buffers_);
    textures_.clear();
    buffers_.clear();
  }

 private:
  void Add(std::vector<uint32_t>& list, uint32_t name) {
    if (name == 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!closed_) list.push_back(name);
  }
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<uint32_t> textures_;
  std::vector<uint32_t> buffers_;
};

}  // namespace kv
