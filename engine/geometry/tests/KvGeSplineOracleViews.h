#ifndef KV_GE_SPLINE_ORACLE_VIEWS_H
#define KV_GE_SPLINE_ORACLE_VIEWS_H

// The engine's NURBS curves and surfaces read into the reference evaluator's records, and back:
// the builders' tests judge what the engine made by the definition alone.

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSplineOracle.h"

namespace kvgesplineoracle {

// The surface's definition, and its property words in u and v when asked for.
inline Surface oracleOf(const KvGeNurbSurface& s, int32_t* propsU = nullptr,
                        int32_t* propsV = nullptr) {
  Surface o;
  int32_t pu = 0, pv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  s.getDefinition(o.degreeU, o.degreeV, pu, pv, o.numU, o.numV, points, weights, ku, kv);
  if (propsU) *propsU = pu;
  if (propsV) *propsV = pv;
  o.points = toVector(points);
  o.weights = toVector(weights);
  o.knotsU = toVector(ku.asArray());
  o.knotsV = toVector(kv.asArray());
  return o;
}

inline Curve oracleOf(const KvGeNurbCurve3d& c) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  c.getDefinition(degree, rational, periodic, knots, points, weights);
  return Curve{degree, toVector(knots.asArray()), toVector(points), toVector(weights)};
}

inline KvGeNurbCurve3d nurbsOf(const Curve& c) {
  return KvGeNurbCurve3d(c.degree, KvGeKnotSequence(toArray(c.knots), 1e-9), toArray(c.points),
                         toArray(c.weights));
}

}  // namespace kvgesplineoracle

#endif  // KV_GE_SPLINE_ORACLE_VIEWS_H
