// Inspector views of the text records: a text line's text, a tooltip's text
// list (its lines are described as text lines), the text field (which has
// no record: a kind-12 record is reported as one that loads nothing), and
// legacy tooltip records (types 42 to 44) with the tooltip style they carry.
// Nothing reads outside the buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// The class fields of a component record of kind 12, 14 or 15; false (node
// untouched) for other kinds.
bool DescribeTextComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                           const rec::Header& h, Node& node);

// A legacy tooltip record at offset; false (node untouched) for other records.
bool DescribeLegacyTooltip(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
