// Stand-ins for the subdivision path of the curve pair intersector until it is built: a pair
// that no exact case answers stays undecided (run answers false).

#include "KvError.h"
#include "KvGeCurvePairIntersector.h"

void KvGeCurvePairIntersector::intersectGeneric() {
  throw KvError(eNotImplementedYet, "Curve pair intersector: the general path is not built yet");
}

void KvGeCurvePairIntersector::addSelfIntersectionsOfOverlaps() {
  throw KvError(eNotImplementedYet, "Curve pair intersector: the general path is not built yet");
}

void kvgeEstimateIntersectionWidths(KvArray<KvGeCurvesIntersection>&, const KvGeCurve3d&,
                                    const KvGeCurve3d&, const KvGeRange&, const KvGeRange&, bool,
                                    const KvGeTolerance&, double) {
  throw KvError(eNotImplementedYet,
                "Curve pair intersector: intersection widths are not built yet");
}
