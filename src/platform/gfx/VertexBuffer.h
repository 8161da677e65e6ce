// A static vertex buffer: a block of bytes filled through Lock/Unlock and
// drawn by GraphicsDevice::DrawPrimitive. Like textures, the bytes live in
// system memory and are copied to the card lazily on the drawing thread;
// a buffer may be created, filled and destroyed on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kv {

class CardGarbage;
class GraphicsDevice;

// The one vertex layout the device draws (24 bytes): position, diffuse colour
// (0xAARRGGBB, modulates the texture), one texture coordinate pair.
struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == 24, "vertices are 24 bytes");

class VertexBuffer {
 public:
  static constexpr size_t kMaxBytes = size_t{1} << 30;

  // A buffer of `bytes` zero bytes; null for 0 or more than kMaxBytes, or no memory.
  static std::unique_ptr<VertexBuffer> Create(size_t bytes);
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  size_t Size() const { return data_.size(); }

  // Points `out` at bytes [offset, offset + size) (size 0: to the end).
  // False when the range is outside the buffer or the buffer is already locked.
  bool Lock(size_t offset, size_t size, void** out);
  bool Unlock();  // false when not locked; the contents count as changed

 private:
  friend class GraphicsDevice;
  explicit VertexBuffer(size_t bytes);

  std::mutex mutex_;  // guards data_, dirty_, locked_
  std::vector<uint8_t> data_;
  bool dirty_ = true;
  bool locked_ = false;

  // drawing thread only
  uint32_t glName_ = 0;
  uint64_t glOwner_ = 0;  // serial number of that device (0: none)
  std::shared_ptr<CardGarbage> garbage_;
};

}  // namespace kv
