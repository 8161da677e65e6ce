// Inspector views of the lens record (type 38, inside a scene or as a
// standalone lens file) and of its curve record (type 36, also a file of
// its own). Both are size-first records without magic, so the
// walker's common-header reader does not apply: these views read the fields
// themselves, bounded by the buffer, and report what a load would refuse or
// what would make the curve misbehave.
#pragma once

#include <cstdint>

#include "inspect/Inspector.h"
#include "model/RecordBuffer.h"

namespace kv::inspect {

// Adds the lens's fields (name, info, id, angle range, settings, curve
// offset) to `node` and the curve as a child node.
void DescribeLens(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

// The standalone lens file at offset (normally 0): the lens's fields (its
// texts' lengths counted in characters), its directory and, as a child, the
// curve its first curve entry names.
void DescribeLensFile(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

// Adds the spline's fields (id, knot count, array length, domain, knots,
// second derivatives) to `node`.
void DescribeSpline(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node);

}  // namespace kv::inspect
