// The parameter range of an edge on its curve, for edges of files that hold none (before
// version 5.00) written where the range is a field.
#ifndef ACIS_EDGE_RANGE_H
#define ACIS_EDGE_RANGE_H

#include "AcisEntity.h"

namespace ACIS {

// The range from the curve parameters of the edge's vertices, negated for a reversed edge, a
// closed periodic one spanning a period, shifted by whole periods into the curve's bounds;
// (0, 0) without curve. False for a curve whose parameters are not computed here (intersection
// curves).
bool computeEdgeRange(const TableRecord& edge, double& start, double& end);

}  // namespace ACIS

#endif  // ACIS_EDGE_RANGE_H
