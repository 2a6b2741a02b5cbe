// The parameter range of an edge on its curve, for edges of files that hold none (before
// version 5.00) written where the range is a field.
#ifndef ACIS_EDGE_RANGE_H
#define ACIS_EDGE_RANGE_H

#include "AcisEntity.h"

namespace ACIS {

// The range from the curve parameters of the edge's vertices, negated for a reversed edge, a
// closed periodic one spanning a period, shifted by whole periods into the curve's bounds;
// (0, 0) without curve. Intersection curves answer through their approximating B-spline; false
// for one that holds none in full, and for curves of other kinds.
bool computeEdgeRange(const TableRecord& edge, double& start, double& end);
// Whether the edge's stored range stands: not for an edge read from files before 5.00, nor after
// one of its vertices was set, until the range is computed again.
bool edgeRangeValid(const TableRecord& edge);
void invalidateEdgeRange(TableRecord& edge);
// Computes and stores the range of an edge whose range is not valid, which it then is; a range
// that cannot be computed leaves the stored one. False in that case.
bool settleEdgeRange(TableRecord& edge);
// The edge's range: settled first where it waits for its vertices, then the stored one where it
// stands (or is left to a later write), else computed without storing it. False when it cannot
// be computed.
bool storedOrComputedEdgeRange(TableRecord& edge, double& start, double& end);

}  // namespace ACIS

#endif  // ACIS_EDGE_RANGE_H
