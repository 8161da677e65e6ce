// Inspector views of the range controls: slider records (type 1, kind 11;
// legacy type 6) and scrollbar records (type 1, kind 10). Nothing reads
// outside the buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// The class fields and sub-records of a slider or scrollbar record, after
// the component block (DescribeComponent has filled it).
void DescribeRangeControl(Walker& walker, const RecordBuffer& buf, int64_t offset,
                          const rec::Header& h, Node& node);

// A legacy slider record (legacy type 6): its fields, track icons and thumb.
void DescribeLegacySlider(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
