// A straight boundary segment or inside piece held as its two end points, the form the hatch
// evaluation gathers and the cutter works in: no curve object per segment on the hot path.
#ifndef KV_GE_HATCH_SEGMENT_H
#define KV_GE_HATCH_SEGMENT_H

#include "KvGePoint2d.h"

struct KvGeHatchSegment {
  KvGePoint2d start;
  KvGePoint2d end;
};

// The points a line segment made from start and end gives back: it keeps start and the direction
// end - start and answers start + t * direction (a zero comes back as +0). The point forms of the
// cutter and the dash generator agree to the last bit with the curve forms only when they read
// their ends this way too.
inline KvGePoint2d kvgeLineSegmentStart(const KvGePoint2d& start) {
  return KvGePoint2d(0.0 + start.x, 0.0 + start.y);
}
inline KvGePoint2d kvgeLineSegmentEnd(const KvGePoint2d& start, const KvGePoint2d& end) {
  return KvGePoint2d(0.0 + (start.x + (end.x - start.x)), 0.0 + (start.y + (end.y - start.y)));
}

#endif  // KV_GE_HATCH_SEGMENT_H
