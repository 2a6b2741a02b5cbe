#ifndef KV_GE_VERTEX_CHAIN2D_H
#define KV_GE_VERTEX_CHAIN2D_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"

class KvGeCircArc2dImpl;

// Routines over a chain of 2D vertices P[0..n-1] whose segment i runs from P[i] to P[i+1] and
// is the circular arc of bulges[i] (sweep 4 atan|b|, counter-clockwise for b > 0) or straight.
// A missing bulge, one within 1e-10 of 0, or a segment whose ends coincide is straight: drawing
// files carry stray bulges on zero-length segments, which have no arc.

// Whether the segment from vertices[from] to vertices[to] with bulges[bulgeIndex] is an arc.
bool kvgeIsBulgedSegment2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                           int32_t from, int32_t to, int32_t bulgeIndex);

// The length of the arc from a to b with the bulge (|b| above 1e-10, a and b apart).
double kvgeBulgeArcLength(const KvGePoint2d& a, const KvGePoint2d& b, double bulge);

// The signed area between the arc and its chord: positive for a counter-clockwise arc.
double kvgeBulgeSegmentArea(const KvGeCircArc2dImpl& arc);

// The signed area of the closed polygon (the last vertex joined to the first with the bulge of
// index n - 1 when there is one), counter-clockwise positive.
double kvgePolygonArea2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges);

// lengths[i] = the length of the chain up to the end of segment i (n - 1 entries; none for no
// vertices).
void kvgeCumulativeLengths2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                             KvArray<double>& lengths);

// The point at chain length t inside segment k; bulge receives the bulge of the part of the arc
// before the point, or after it when reverse is set (0 for a straight segment). Past the last
// segment the last vertex with bulge 0. KvError_InvalidIndex without vertices or lengths.
KvGePoint2d kvgePointInSegment2d(const KvArray<double>& bulges, const KvArray<double>& lengths,
                                 int32_t k, double t, bool reverse, double& bulge,
                                 const KvArray<KvGePoint2d>& vertices);

// The part of the chain between the lengths from and to (to clamped to the total): its vertices
// and, when some part is an arc, its bulges. False, outputs untouched, for from < 0, from > to,
// fewer than two vertices or from at or past the end.
bool kvgeExtractSubChain2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                           double from, double to, KvArray<KvGePoint2d>& verticesOut,
                           KvArray<double>& bulgesOut);

// Appends sample points of the chain between the chain parameters from and to (the whole chain
// when from == to), arcs within approxEps, and their chain parameters when params is given.
// closed joins the last vertex to the first with the bulge of index n - 1; a closed whole chain
// ends on its first point.
void kvgeSampleVertexChain2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                             bool closed, double from, double to, double approxEps,
                             KvArray<KvGePoint2d>& points, KvArray<double>* params);

#endif  // KV_GE_VERTEX_CHAIN2D_H
