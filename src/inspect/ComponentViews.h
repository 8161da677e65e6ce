// Inspector views of the component records: the component block shared by
// every component record (type 1 with a component type code at +56), the
// states of commands, the icon list and commands of buttons, visual states
// (type 9), text lines, tooltips and their text lists (TextViews.h), and the
// legacy command, button, slider, scrollbar and tooltip records with the
// action a legacy command carries and its parameters. Nothing reads outside
// the buffer.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// True when the type-1 record at offset is a component record this view
// describes (its +56 word is a component type code).
bool IsComponentRecord(const RecordBuffer& buf, int64_t offset, const rec::Header& h);

void DescribeComponent(Walker& walker, const RecordBuffer& buf, int64_t offset,
                       const rec::Header& h, Node& node);
void DescribeState(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

// A legacy record at offset: legacy types 2 (command), 4 (button), 6
// (slider), 8 (scrollbar, which loads nothing) and 42 to 44 (tooltip, with
// its style), and the layout records of LayoutViews.h; false
// (node untouched) for other records.
bool DescribeLegacyComponent(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
