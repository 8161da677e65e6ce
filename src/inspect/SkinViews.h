// Inspector views of skins: the current skin record (type 1, kind 13) with
// its background kind, size rules and background, and the legacy skin root
// (legacy type 31 with the skin's fields: class name, design and initial
// size, size limits, its controls and the background it names). Nothing
// reads outside the buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// The class fields of a current skin record.
void DescribeSkin(Walker& walker, const RecordBuffer& buf, int64_t offset, const rec::Header& h,
                  Node& node);
// A legacy skin root at offset; false (node untouched) when the record is
// not of legacy type 31, its fields do not fit in the buffer or it names no
// legacy background (type 27) at +68.
bool DescribeLegacySkin(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
