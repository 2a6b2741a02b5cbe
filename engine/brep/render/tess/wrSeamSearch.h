// Where an edge crosses the seam of a closed surface, found on the edge's own curve between two
// of its samples, and whether a loop's face is free-form, so that its edge points are inverted
// with a tolerance.
#ifndef WR_SEAM_SEARCH_H
#define WR_SEAM_SEARCH_H

class KvBrLoopEdgeTraverser;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeParamInterval;
class KvGePoint2d;
class KvGePoint3d;
class wrSurface;

// How near the seam, in the direction's parameter, the search takes a point as the crossing; a
// sample that near counts as on the seam, or a second face along the edge would search again and
// put a second crossing point beside the first.
constexpr double kWrSeamCrossingReach = 1e-6;

// Searches the curve parameters between a and b (two consecutive samples, a < b) for the point
// whose coordinate in the direction (0 u, 1 v) comes within 1e-6 of the range's seam; the
// parameter curve, when given, is read at the curve parameter less shift. startsAboveMiddle
// tells on which half of the range the sample at a lies. True with the crossing's parameters,
// curve parameter and point; false when the samples are too close, the step has shrunk to
// nothing or the direction has no finite, positive period. The out values always hold the last
// point tried once the search has evaluated one.
bool wrFindSeamCrossing(int direction, double a, double b, const KvGeCurve3d& curve,
                        const KvGeCurve2d* parameterCurve, double shift, wrSurface& surface,
                        const KvGeParamInterval& range, bool startsAboveMiddle, KvGePoint2d& outUv,
                        double& outParam, KvGePoint3d& outPoint, double tolerance);

// Whether the face of the loop the traverser walks is a NURBS or external surface (or a trimmed
// external surface over a NURBS surface); a face whose kind cannot be read counts as one.
bool wrIsFreeFormLoopFace(const KvBrLoopEdgeTraverser& traverser);

// Sets tolerance to 1e-8 for a loop on a free-form face, else to 0. Always false: the callers
// go on sampling whatever the answer.
bool wrLoopMappingTolerance(const KvBrLoopEdgeTraverser& traverser, double& tolerance);

#endif  // WR_SEAM_SEARCH_H
