#include "KvMdEdgeParameters.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvMdTopology.h"

namespace {

double endOf(const KvGeParamInterval& domain, bool reversed, int32_t end) {
  return (end != 0) == reversed ? domain.lowerBound : domain.upperBound;
}

// lower + upper - t, formed from the nearer bound so that a parameter at a bound maps exactly
// onto the other one.
double mirrored(const KvGeParamInterval& domain, double t) {
  const double lower = domain.lowerBound, upper = domain.upperBound;
  return t - lower < upper - t ? upper - (t - lower) : lower + (upper - t);
}

const KvGeCurve3d& curveOf(const KvMdEdge& edge) {
  if (!edge.curve3d) throw KvError(eNullPtr, "No curve in edge");
  return *edge.curve3d;
}

}  // namespace

double kvmdEndParam(const KvMdEdge& edge, int32_t end) {
  return endOf(edge.domain, edge.reversed, end);
}

double kvmdEndParam(const KvMdCoedge& coedge, int32_t end) {
  return endOf(coedge.domain, coedge.reversed, end);
}

KvGePoint3d kvmdEdgeEndPoint(const KvMdEdge& edge, int32_t end) {
  return curveOf(edge).evalPoint(kvmdEndParam(edge, end));
}

KvGePoint3d kvmdEdgePointAt(const KvMdEdge& edge, double t) {
  return curveOf(edge).evalPoint(edge.reversed ? mirrored(edge.domain, t) : t);
}

KvGePoint3d kvmdEdgeEvaluate(const KvMdEdge& edge, double t, int32_t count,
                             KvGeVector3d* derivatives) {
  const KvGePoint3d point =
      curveOf(edge).evaluate(edge.reversed ? mirrored(edge.domain, t) : t, count, derivatives);
  if (edge.reversed && derivatives)
    for (int32_t k = 0; k < count; k += 2)
      derivatives[k] = -derivatives[k];
  return point;
}

double kvmdCoedgeParam(const KvMdCoedge& coedge, double t) {
  return coedge.reversed ? mirrored(coedge.domain, t) : t;
}

KvGePoint2d kvmdCoedgeEndUvPoint(const KvMdCoedge& coedge, int32_t end) {
  if (!coedge.curve2d) throw KvError(eNullPtr, "No UV-curve in coedge");
  return coedge.curve2d->evalPoint(kvmdEndParam(coedge, end)) + coedge.uvShift();
}
