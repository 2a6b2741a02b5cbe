// Where a revolution's contour curves meet its axis: the contacts that cut a curve into pieces.
#ifndef KV_MD_REVOLUTION_AXIS_CONTACTS_H
#define KV_MD_REVOLUTION_AXIS_CONTACTS_H

#include "KvArray.h"
#include "KvGeCurvesIntersection.h"

class KvGeCurve3d;

// Removes, once each, the point contacts whose point on the curve (the results' first curve)
// lies closer than the distance to either end of an overlap's range on it; an overlap reports
// its own ends, and these duplicates would cut the curve again at the same place. The other
// results keep their order.
void kvmdRemovePointsAtOverlapEnds(KvArray<KvGeCurvesIntersection>& results,
                                   const KvGeCurve3d& curve, double distance);

#endif  // KV_MD_REVOLUTION_AXIS_CONTACTS_H
