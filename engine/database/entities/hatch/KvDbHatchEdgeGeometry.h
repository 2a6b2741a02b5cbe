// The geometry of one hatch boundary edge, as the loop chaining and the area measure it.
#ifndef KV_DB_HATCH_EDGE_GEOMETRY_H
#define KV_DB_HATCH_EDGE_GEOMETRY_H

#include <optional>
#include <utility>
#include <vector>

#include "KvDbHatch.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"

// The point of a circular or elliptic arc edge at an angle (a parameter of an ellipse) counted
// in the arc's own sense.
KvGePoint2d kvdbHatchArcPoint(const KvDbHatchEdge& edge, double angle);
// The curve of a spline edge's definition; none for another kind, a spline given by fit points
// only, or a definition that does not evaluate.
std::optional<KvGeNurbCurve2d> kvdbHatchSplineCurve(const KvDbHatchEdge& edge);
// The two ends of an edge; KvError eInvalidInput for a spline that has neither a definition
// that evaluates nor fit points.
std::pair<KvGePoint2d, KvGePoint2d> kvdbHatchEdgeEnds(const KvDbHatchEdge& edge);
// The same edge walked from its end to its start.
KvDbHatchEdge kvdbHatchReversedEdge(const KvDbHatchEdge& edge);

// The circular arc of a polyline bulge from a to b.
struct KvDbHatchBulgeArc {
  KvGePoint2d center;
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;  // signed: positive turns counter-clockwise
};
KvDbHatchBulgeArc kvdbHatchBulgeArc(const KvGePoint2d& a, const KvGePoint2d& b, double bulge);
// The sweep of an arc edge in its own sense, in (0, 2π]; 0 for a sweep that is no number.
double kvdbHatchArcSweep(const KvDbHatchEdge& edge);
// Points along an arc of the sweep: the chord stays within the deviation of the arc; a
// deviation of 0 takes 64 points a full turn. At least 2, at most 100,000.
int32_t kvdbHatchArcSampleCount(double sweep, double radius, double deviation);
// The points of an edge from its start to its end; empty for a spline that cannot be had.
std::vector<KvGePoint2d> kvdbHatchEdgePoints(const KvDbHatchEdge& edge, double deviation);
// A polyline loop's vertices with the arcs of its bulges sampled (the closing piece's too),
// the first vertex not repeated at the end.
std::vector<KvGePoint2d> kvdbHatchChainPoints(const KvDbHatchLoop& loop, double deviation);

#endif  // KV_DB_HATCH_EDGE_GEOMETRY_H
