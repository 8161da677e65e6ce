// Inspector views of the picture records: images (current layout, type 2,
// and legacy layout, legacy type 3), icons (type 3 and legacy type 3) and
// icon lists (type 4). For a current-layout record the walker has already
// described the common header; these views add the class's own fields and
// report, as problems, what the loaders would refuse. A legacy record gets
// its whole description here. Nothing reads outside the buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// Format code and name, image bytes (offset, size, the file format and size
// found in them), stored width, height and depth; for a legacy record its
// encoding, data and whether (and at what size) it decodes.
void DescribeImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

// Icon id and picture record (added as a child node).
void DescribeIcon(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

// Icon count and ids; directory entries the list would skip.
void DescribeIconList(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
