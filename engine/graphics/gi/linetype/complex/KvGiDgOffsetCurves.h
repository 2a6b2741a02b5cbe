#ifndef KV_GI_DG_OFFSET_CURVES_H
#define KV_GI_DG_OFFSET_CURVES_H

#include <memory>
#include <vector>

#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeCompositeCurve3d;

// The copy of curve that a component running distance beside it (positive: to the left seen
// along n) is walked on. Polylines and composite curves always give a curve; an external curve
// is offset through its native curve; any other curve gives none (false) when distance is 0 or
// the curve is degenerate.
bool kvgiDgOffsetCurve(const KvGeCurve3d& curve, const KvGeVector3d& n, double distance,
                       std::shared_ptr<KvGeCurve3d>& out);

// The offset pieces of a composite curve, one entry per piece that gives one; neighbouring
// straight pieces meet at mitred corners, an arc and its neighbour are trimmed to their crossing
// when it lies near, and any remaining gap is closed by a straight bridge (the piece then becomes
// a composite of bridge, offset and bridge).
void kvgiOffsetCompositeCurve(const KvGeCompositeCurve3d& curve,
                              std::vector<std::shared_ptr<KvGeCurve3d>>& out, const KvGeVector3d& n,
                              double distance);

#endif  // KV_GI_DG_OFFSET_CURVES_H
