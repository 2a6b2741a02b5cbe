// NURBS curves and surfaces made from fuzz bytes, for the targets that feed them to an algorithm
// rather than to the NURBS classes themselves.
#ifndef KV_GE_FUZZ_GEOMETRY_H
#define KV_GE_FUZZ_GEOMETRY_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint3d.h"

// Degree 1 to maxDegree, degree + 1 + (0 to extraPoints - 1) control points, rational or not.
inline std::unique_ptr<KvGeNurbCurve3d> kvgeFuzzNurbCurve3d(KvGeFuzzInput& in, int32_t maxDegree,
                                                            int32_t extraPoints) {
  const int32_t degree = 1 + in.byte() % maxDegree;
  const int32_t count = degree + 1 + in.byte() % extraPoints;
  const KvArray<double> knots = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, count, in.byte() & 1, points, weights);
  return std::make_unique<KvGeNurbCurve3d>(degree, KvGeKnotSequence(knots, 1e-9), points, weights);
}

// Degrees 1 to 3 each way, degree + 1 + (0 to extraPoints - 1) control points each way.
inline std::unique_ptr<KvGeNurbSurface> kvgeFuzzNurbSurface(KvGeFuzzInput& in, int32_t extraPoints) {
  const int32_t degreeU = 1 + in.byte() % 3, degreeV = 1 + in.byte() % 3;
  const int32_t numU = degreeU + 1 + in.byte() % extraPoints;
  const int32_t numV = degreeV + 1 + in.byte() % extraPoints;
  const KvGeKnotSequence knotsU(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeU, numU)), 1e-9);
  const KvGeKnotSequence knotsV(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeV, numV)), 1e-9);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, numU * numV, in.byte() & 1, points, weights);
  auto surface = std::make_unique<KvGeNurbSurface>();
  surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
  return surface;
}

#endif  // KV_GE_FUZZ_GEOMETRY_H
