// What an edge answers about its curve: the library curve kind, the interval it spans on its
// curve's own parameterisation, its vertex positions, and the library curve between its vertices
// in curve or edge direction (a coedge's in coedge direction); and the reversal of library curves
// the way the document's reversed curves run.
#ifndef ACIS_EDGE_CURVE_H
#define ACIS_EDGE_CURVE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "AcisEntity.h"

class KvGeCurve3d;
class KvGeNurbCurve3d;
class KvGePoint3d;

namespace ACIS {

// kExternalCurve3d without curve or for a curve of another kind; kLineSeg3d for a straight,
// kEllipArc3d or kCircArc3d (a ratio of 1) for an ellipse, kNurbCurve3d for an intersection curve
// holding its approximation in full. Code 13 for a curve link to a record that is no curve.
int32_t edgeCurveKind(TableRecord& edge);
// Both vertex links name one record and there is no curve.
bool edgeIsDegenerate(TableRecord& edge);
// The coedges of the edge's partner ring, each once.
int32_t edgeCoedgeCount(TableRecord& edge);
// The lower and upper end of the edge's interval on its curve: the range as it stands for a
// forward edge, negated and swapped for a reversed one. The range is computed from the vertices
// when the record holds none.
double edgeStartParameter(TableRecord& edge);
double edgeEndParameter(TableRecord& edge);
// Mode 0 start, 1 end, 2 where the edge starts in its own direction, 3 the other, 6 start and
// end, 7 both in edge direction; false for another mode or an edge without both vertices. Code 2
// for a vertex without point.
bool edgeVertexPositions(TableRecord& edge, int32_t mode, std::vector<KvGePoint3d>& out);
// The edge's library curve: mode 0 in curve direction, mode 1 in edge direction; null for another
// mode, without curve or for a curve not made here. Over the edge's interval, or the whole curve
// when both vertices stand at one place.
std::unique_ptr<KvGeCurve3d> makeEdgeGeCurve(TableRecord& edge, int32_t mode);
// The same curve as a NURBS curve in the caller's curve (the whole curve for a closed edge);
// false, the target unchanged, where makeEdgeGeCurve gives none or the curve has no NURBS form.
bool fillEdgeGeCurve(TableRecord& edge, KvGeNurbCurve3d& target, int32_t mode);
// The coedge's edge curve in coedge direction; null as above.
std::unique_ptr<KvGeCurve3d> makeCoedgeGeCurve(TableRecord& coedge);
// Reverses a library curve in place: line segments, arcs and NURBS curves on negated parameters
// (the interval [a, b] becomes [-b, -a]); composite curves component by component in reverse order; other
// kinds by their own reversal. A NURBS curve with fit data the library refuses throws KvError
// eGeneralModelingFailure.
void reverseGeCurve(KvGeCurve3d& curve);
void reverseNurbCurve(KvGeNurbCurve3d& curve);
// Where the vertex stands; code 2 for a vertex without point.
KvGePoint3d vertexPosition(ENTITY* vertex);
// 1e-6 for a plain vertex; a tolerant one's tolerance field.
double vertexTolerance(TableRecord& vertex);
// How far the edge's library curve may stand off the surfaces of its faces: 1e-6 for a plain
// edge, as for a plain vertex, a tolerant edge's tolerance field raised to that where it holds
// less; and on an intersection curve, whose library curve is its approximation, that plus the
// approximation's fit tolerance. Code 13 for a curve link to a record that is no curve.
double edgeTolerance(TableRecord& edge);

}  // namespace ACIS

#endif  // ACIS_EDGE_CURVE_H
