#ifndef KV_MD_EDGE_CURVE_JOIN_H
#define KV_MD_EDGE_CURVE_JOIN_H

// The parameter-space curve of a merged edge assembled from the old coedges' curves when
// projecting the merged curve fails.

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeSurface;

// Joins, drops and reorders the list (taken over, in the order the old coedges gave it) until one
// curve is left, which is returned. A curve equal to the running one, or lying on it along the
// edge curve, is dropped; one whose start meets the running one's end is joined on, one whose end
// meets the running one's start is joined in front. A full pass
// over the remaining curves that changes nothing throws KvError eGeneralModelingFailure
// "Infinite cycle in mergeEdgesGroup": two pieces that can be neither joined nor dropped would
// otherwise be rotated for ever. Every curve not returned is deleted, also on failure.
KvGeNurbCurve2d* kvmdJoinParameterCurves(KvArray<KvGeNurbCurve2d*> curves,
                                         const KvGeSurface& surface, const KvGeCurve3d& edgeCurve,
                                         const KvGeTolerance& tol);

#endif  // KV_MD_EDGE_CURVE_JOIN_H
