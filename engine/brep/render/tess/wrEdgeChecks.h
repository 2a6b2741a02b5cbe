// What the renderer asks of one B-rep edge before it maps the edge's samples into the parameter
// space of a face: its parameter range on its curve, the period of a closed curve, moving a
// parameter pair into a parameter curve's interval, and whether a coedge's parameter curve runs
// with the edge and lies on the face's surface (reversed once when it runs against it).
#ifndef WR_EDGE_CHECKS_H
#define WR_EDGE_CHECKS_H

#include "KvBrException.h"

class KvBrEdge;
class KvBrFace;
class KvBrLoopEdgeTraverser;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGePoint2d;
class KvGePoint3d;
class KvGeSurface;

// The positions of the edge's start and end vertices (either may be null); false when a vertex
// is missing or the B-rep layer fails.
bool edgeEndPoints(const KvBrEdge& edge, KvGePoint3d* start, KvGePoint3d* end);
// The edge's parameters on its curve, start before end in the curve's sense; always true.
bool edgeParamRange(const KvBrEdge& edge, const KvGeCurve3d& curve, double& start, double& end);
// Whether the curve is closed; the period is written only when given (2 pi for arcs, the knot
// span for NURBS curves, the interval length for other closed curves).
bool curvePeriod(const KvGeCurve3d& curve, double* period);
// Moves a and b together by whole periods into the curve's interval narrowed by the margin on
// both sides; nothing for a period within 1e-7 of zero.
void shiftPairIntoInterval(const KvGeCurve2d& curve, double period, double& a, double& b,
                           double margin);
// a less the value a takes when the pair is moved into the curve's interval.
double pairShift(const KvGeCurve2d& curve, double period, double a, double b);
// Whether the point lies within the surface's envelope (1e-8 either side) in every direction in
// which the surface is not closed.
bool uvInsideEnvelope(const KvGeSurface& surface, const KvGePoint2d& uv);
// Reverses the curve onto negated parameters; a curve with fit data raises
// eGeneralModelingFailure, one without control points is left alone.
void reverseNurbsCurve2d(KvGeNurbCurve2d& curve);
// Whether the parameter curve runs with the edge on the surface; after a failed first try the
// curve is reversed and tried once more (and stays reversed when that fails too).
bool pcurveMatchesEdge(const KvBrEdge& edge, const KvGeCurve3d& curve, KvGeNurbCurve2d& pcurve,
                       const KvGeSurface& surface);
// The parameter curve of the traverser's coedge into scratch, tested with pcurveMatchesEdge: true
// sets status 0; a failed test, or an error raised by it, sets 3013. A coedge without a NURBS
// parameter curve answers false with the status untouched.
bool checkCoedgePcurve(const KvBrLoopEdgeTraverser& coedge, const KvBrEdge& edge,
                       const KvGeCurve3d* curve, const KvGeSurface& surface,
                       KvGeNurbCurve2d& scratch, KvBrErrorStatus* status);
// Whether every coedge of every loop of the face has a usable parameter curve.
bool allCoedgePcurvesMatch(const KvBrFace& face, const KvGeSurface& surface,
                           KvGeNurbCurve2d& scratch);

#endif  // WR_EDGE_CHECKS_H
