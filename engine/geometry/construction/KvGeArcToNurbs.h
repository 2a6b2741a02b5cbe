#ifndef KV_GE_ARC_TO_NURBS_H
#define KV_GE_ARC_TO_NURBS_H

#include <cstdint>

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// The exact rational quadratic form of a circular or elliptical arc between two of its
// parameters: one piece of at most a quarter turn per knot span, each with end weights 1 and a
// middle weight cos(half the span). The knots are the arc's own parameters at the span ends, so
// the NURBS curve starts, ends and joins its pieces at the arc's parameters (between them the
// rational parameter runs slightly differently from the angle). A new curve owned by the caller;
// null when the curve is not an arc of that dimension or the range is empty. A positive spans
// asks for that many equal spans instead (each below three radians, else null), as rows of
// a net need them alike.
KvGeNurbCurve3d* kvgeArcToNurbsCurve(const KvGeCurve3d& arc, double from, double to,
                                     int32_t spans = 0);
KvGeNurbCurve2d* kvgeArcToNurbsCurve(const KvGeCurve2d& arc, double from, double to,
                                     int32_t spans = 0);

#endif  // KV_GE_ARC_TO_NURBS_H
