/*
 * Checks a record's child directory once and then hands out its entries: Read fetches the two
 * words, and Take tests them and stores the result for Entry.
 */
#include "model/ChildRecords.h"

namespace kv {

bool ChildDirectoryReader::Read(const RecordBuffer& buffer, int32_t recordOffset) {
  int32_t count = 0, directoryOffset = 0;
  if (!buffer.ReadI32(int64_t{recordOffset} + rec::kChildCountAt, count) ||
      !buffer.ReadI32(int64_t{recordOffset} + rec::kDirectoryOffsetAt, directoryOffset))
    return false;
  return Take(buffer, count, directoryOffset);
}

bool ChildDirectoryReader::Take(const RecordBuffer& buffer, int32_t count,
                                int32_t directoryOffset) {
  if (!rec::DirectoryFits(buffer, directoryOffset, count)) return false;
  buffer_ = buffer;
  // A negative count that passes the check is held as 0, so Entry then returns only zeros.
  count_ = count > 0 ? count : 0;
  offset_ = directoryOffset;
  return true;
}

rec::DirectoryEntry ChildDirectoryReader::Entry(int32_t i) const {
  if (i < 0 || i >= count_) return {};
  return rec::ReadDirectoryEntry(buffer_, offset_, count_, i);
}

}  // namespace kv
