/*
 * Builds the buffer and lends out pointers into its bytes, one lock at a time. Unlock marks the
 * contents dirty, and the destructor hands the card object's name to garbage_ instead of deleting
 * it, since it may run off the drawing thread.
 */
#include "platform/gfx/VertexBuffer.h"

#include <new>

#include "platform/imagefile/CardGarbage.h"

namespace kv {

VertexBuffer::VertexBuffer(size_t bytes) : data_() { (void)bytes; }

std::unique_ptr<VertexBuffer> VertexBuffer::Create(size_t bytes) {
  if (bytes == 0 || bytes > kMaxBytes) return nullptr;
  std::unique_ptr<VertexBuffer> buffer(new (std::nothrow) VertexBuffer(bytes));
  if (!buffer) return nullptr;
  try {
    buffer->data_.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return buffer;
}

VertexBuffer::~VertexBuffer() {
  if (garbage_) garbage_->AddBuffer(glName_);
}

bool VertexBuffer::Lock(size_t offset, size_t size, void** out) {
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  if (locked_ || offset >= data_.size()) return false;
  // The check above keeps offset below the size, so this subtraction cannot wrap, as offset + size
  // could.
  if (size != 0 && size > data_.size() - offset) return false;
  locked_ = true;
  *out = data_.data() + offset;
  return true;
}

bool VertexBuffer::Unlock() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!locked_) return false;
  locked_ = false;
  dirty_ = true;
  return true;
}

}  // namespace kv
