// The tolerances of tolerant vertices, estimated from the geometry around them where the data
// leave them pending: for versions that hold one tolerance, the largest gap between the vertex
// and the ends of the edges, coedges and face curves that meet there; for later versions that
// widened by the tolerances of the tolerant edges, and raised to cover plain edges.
#ifndef ACIS_TOLERANCES_H
#define ACIS_TOLERANCES_H

#include <cstdint>

#include "AcisEntity.h"

class KvGeNurbCurve2d;
class KvGePoint2d;
class KvGePoint3d;
class KvGeSurface;

namespace ACIS {

// The edge's curve parameter where the vertex at its start (or end) lies; false without curve
// or for a curve whose range cannot be had.
bool edgeParameterAtVertex(TableRecord& edge, bool atEnd, double& t);
// The point of the plain coedge's 2D curve at the edge curve's parameter t: a 2D curve that runs
// against the edge curve gives the edge's point at its negated parameter, so the one of the two
// lying nearer the edge's own point is the 2D curve's point for t.
KvGePoint2d plainCoedgeParamPoint(TableRecord& coedge, const KvGeNurbCurve2d& curve2d,
                                  const KvGeSurface& surface, double t);
// The tolerant coedge's point at the start (or end) of its range: its 2D curve on its face's
// surface, else the edge's curve where the coedge starts (or ends), else the origin.
KvGePoint3d tcoedgePointAtEnd(TableRecord& tcoedge, bool atEnd);

// The estimates for a vertex of a document (code 2 for a vertex without point). The first is
// the largest gap, plus 1e-11; the second the larger of the first tolerance given and each
// tolerant edge's tolerance + 1e-10 + its gap at the vertex; the third raises a tolerance above
// 2.5e-7 to each plain (or nearly exact tolerant) edge's gap + 1e-6. An edge the last two
// measure without curve throws code 2.
double firstToleranceEstimate(TableRecord& vertex);
double secondToleranceEstimate(TableRecord& vertex, double first);
double raiseByThirdEstimate(TableRecord& vertex, double tolerance);

// The tolerant vertex's tolerance for a target version: pending values it needs are estimated
// and kept. Up to 21200 the one tolerance; later the second, and from 21500 the third as well.
double tvertexTolerance(TableRecord& tvertex, int32_t version);
// Marks the second and third tolerance pending (or known).
void setLaterPending(TableRecord& tvertex, bool pending);

}  // namespace ACIS

#endif  // ACIS_TOLERANCES_H
