// Inspector views of the layout records: containers (type 1, kind 1) with
// their child list, partitions (kind 2) with their tile and arrangement
// fields and strips, partition strips (kind 3), backgrounds (kinds 4 to 6)
// with their image, bands and the view area; and the legacy background
// (26, 27), band (25) and container (31) records. Nothing reads outside the
// buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// The class fields of a layout component record (kinds 1 to 6); false (node
// untouched) for other kinds.
bool DescribeLayoutComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                             const rec::Header& h, Node& node);

// A legacy record of type 25, 26, 27 or 31; false (node untouched) for
// other types.
bool DescribeLegacyLayout(Walker& walker, const RecordBuffer& buf, int64_t offset, int32_t type,
                          Node& node);

}  // namespace kv::inspect
