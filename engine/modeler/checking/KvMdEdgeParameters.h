#ifndef KV_MD_EDGE_PARAMETERS_H
#define KV_MD_EDGE_PARAMETERS_H

// Parameters of edges and coedges read in their own direction: an element's direction is that
// of its reversed flag over its domain, so its start is the domain's upper bound when it is
// reversed. The repairs, the queries on faces and the edge splits all count along elements this
// way.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvMdCoedge;
class KvMdEdge;

// end 0 the start, 1 the end: the domain's lower bound when end equals the reversed flag, else
// the upper bound.
double kvmdEndParam(const KvMdEdge& edge, int32_t end);
double kvmdEndParam(const KvMdCoedge& coedge, int32_t end);

// The point of the edge's curve at kvmdEndParam. eNullPtr "No curve in edge" without a curve.
KvGePoint3d kvmdEdgeEndPoint(const KvMdEdge& edge, int32_t end);

// t counted in the edge's direction: a reversed edge mirrors it within the domain first.
KvGePoint3d kvmdEdgePointAt(const KvMdEdge& edge, double t);
// The same with count derivatives into derivatives; a reversed edge negates the odd ones, so
// they point along the edge.
KvGePoint3d kvmdEdgeEvaluate(const KvMdEdge& edge, double t, int32_t count,
                             KvGeVector3d* derivatives);

// The coedge's parameter-space curve parameter of t counted in the coedge's direction.
double kvmdCoedgeParam(const KvMdCoedge& coedge, double t);

// The parameter point of the coedge's start (0) or end (1), its period shift added. eNullPtr
// "No UV-curve in coedge" without a parameter-space curve.
KvGePoint2d kvmdCoedgeEndUvPoint(const KvMdCoedge& coedge, int32_t end);

#endif  // KV_MD_EDGE_PARAMETERS_H
