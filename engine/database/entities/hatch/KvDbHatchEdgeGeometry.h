// The geometry of one hatch boundary edge, as the loop chaining and the area measure it.
#pragma once

#include <optional>
#include <utility>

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
