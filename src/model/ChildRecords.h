// The child records of a current-layout record: its list block (+44 count,
// +48 directory offset, +52 child bytes) and the directory it names, four
// arrays of `count` words (types, kinds, offsets, sizes), one entry a child.
// The lists, the command, the button and the scene list save, load and size
// their children through here.
//
//   ...in GetSavedSize: twice the header and the children, then the rest:
//   return SavedSizeWithChildren(kHeaderSize, Items) + GetNameSavedSize();
//   ...in Save, after the strings and nested records:
//   SaveChildren(writer, Items, context);
//   return writer.Finish(directory);
//   ...in Load, before anything changes:
//   ChildDirectoryReader children;
//   if (!children.Read(buffer, offset)) return false;
//   for (int32_t i = 0; i < children.Count(); ++i) {
//     const rec::DirectoryEntry entry = children.Entry(i);
//     ...
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"

namespace kv {

namespace rec {

// The header of a record that is a list and no more: the common header and
// the list block.
constexpr int32_t kListHeaderSize = kChildBytesAt + 4;

}  // namespace rec

// The saved size a record with children gives, less its strings and nested
// records (the caller adds those): twice its header size and each child's
// saved size.
template <typename Child>
int32_t SavedSizeWithChildren(int32_t headerSize,
                              const std::vector<std::unique_ptr<Child>>& children) {
  int32_t size = 2 * headerSize;
  for (const auto& child : children) size += child->GetSavedSize();
  return size;
}

// Reserves the directory for `children` at the writer's position (with the
// count and offset at +44/+48; both 0 for no children), then saves each
// child after it, in order. A child that saves nothing takes no room and
// leaves its entry empty; the empty entries end the directory.
template <typename Child>
void SaveChildren(RecordWriter& writer, const std::vector<std::unique_ptr<Child>>& children,
                  void* context) {
  ChildDirectory& directory = writer.BeginDirectory(static_cast<int32_t>(children.size()));
  for (const auto& child : children) {
    const int32_t at = writer.Position();
    const int32_t end = child->Save(writer.file(), at, context, &directory);
    if (end > at) writer.Advance(end - at);
  }
}

// The directory of a record being loaded, checked against the buffer: every
// entry it gives was read from inside it.
class ChildDirectoryReader {
 public:
  // Reads the count and directory offset of the record at `recordOffset`.
  // False, and the reader as it was, when either word or the directory they
  // name does not lie inside the buffer.
  bool Read(const RecordBuffer& buffer, int32_t recordOffset);
  // The same for a count and directory offset the caller has read.
  bool Take(const RecordBuffer& buffer, int32_t count, int32_t directoryOffset);

  int32_t Count() const { return count_; }  // 0 for none and for a negative count
  // Entry i; all zeros outside [0, Count()).
  rec::DirectoryEntry Entry(int32_t i) const;

 private:
  RecordBuffer buffer_;
  int32_t count_ = 0;
  int32_t offset_ = 0;
};

}  // namespace kv
