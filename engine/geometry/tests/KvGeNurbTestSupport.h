#ifndef KV_GE_NURB_TEST_SUPPORT_H
#define KV_GE_NURB_TEST_SUPPORT_H

// What the NURBS curve and surface tests share to write their fixtures briefly: knot sequences
// from literal lists and the biquadratic Bezier patch of a 3 x 3 net.

#include <initializer_list>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint3d.h"

namespace kvgenurbtest {

inline KvGeKnotSequence knots(std::initializer_list<double> list, double tol = 1e-9) {
  KvArray<double> a;
  for (double k : list) a.append(k);
  return KvGeKnotSequence(a, tol);
}

// The non-rational biquadratic patch over [0, 1]^2 whose net holds u rows of v points.
inline KvGeNurbSurface biquadraticPatch(const KvGePoint3d (&net)[3][3]) {
  KvArray<KvGePoint3d> points;
  for (const auto& row : net)
    for (const KvGePoint3d& p : row) points.append(p);
  return KvGeNurbSurface(2, 2, 0, 0, 3, 3, points, KvArray<double>(), knots({0, 0, 0, 1, 1, 1}),
                         knots({0, 0, 0, 1, 1, 1}));
}

}  // namespace kvgenurbtest

#endif  // KV_GE_NURB_TEST_SUPPORT_H
