#ifndef KV_GE_EDGE_CURVE_FITTING_H
#define KV_GE_EDGE_CURVE_FITTING_H

// Fitting a classified edge's curves to its refined vertices: where an end of the exact edge
// misses its vertex, the end moves. An intersection edge is traced anew between the vertices, an
// onsurface edge gets a new 3D curve, and an exact edge has its curves extended or trimmed to
// the new end parameters. New curves go to the caller's owner arrays, as in classification.

#include "KvGeEdgeCurveClassification.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeParamInterval.h"

struct KvGeEdgeVertexData;

// x is the fitting tolerance; newDomain (may be null) the end parameters wanted instead of the
// record's domain; keepOnlyClosed (the option flag) makes a closed intersection edge keep its
// own end and an onsurface edge keep only kClosed of its flags. A missing vertex data counts as
// met unless a new domain is given. False when the edge cannot be fitted (the record is then
// unchanged); true when it was fitted or needed nothing. KvError eInvalidInput "EdgeCurve: bad
// vertex" when an exact vertex lacks the (u, v) of one of an intersection edge's surfaces at a
// regular end.
bool kvgeFitEdgeCurveToVertices(KvGeEdgeCurveData& record, double x, const KvGeRange* newDomain,
                                bool keepOnlyClosed, const KvGeEdgeVertexData* startVertex,
                                const KvGeEdgeVertexData* endVertex, KvGeCurve3dOwner* owner3d,
                                KvGeCurve2dOwner* ownerUv);

#endif  // KV_GE_EDGE_CURVE_FITTING_H
