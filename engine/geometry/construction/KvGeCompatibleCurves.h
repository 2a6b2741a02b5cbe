#ifndef KV_GE_COMPATIBLE_CURVES_H
#define KV_GE_COMPATIBLE_CURVES_H

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeNurbCurve3d;

// Section curves for lofted and ruled surfaces: out receives one entry per input, each a new
// NURBS curve owned by the caller, or null. With at least two curves converted, they share one
// degree and one knot vector (clamped, mapped onto [0, 1] when their domains differ), so that
// control point i of every output belongs to the same parameter. Curves whose rational forms do
// not match (some rational, weights of other lengths or not proportional) are interpolated
// without weights instead. With exactly two inputs and a range, each curve is first cut to that
// range as fractions of its own parameter range; a range other than [0, 1] needs the curves'
// own parameters and so switches sameParametrization on.
//
// Failure leaves every output null and throws nothing: a null entry among three or more, an
// interpolation that gives no curve, or clamping, degree elevation or knot refinement refused.
void kvgeMakeCurvesCompatible(const std::vector<const KvGeCurve3d*>& curves,
                              std::vector<std::unique_ptr<KvGeNurbCurve3d>>& out,
                              const KvGeTolerance& tol, bool sameParametrization,
                              const KvGeParamInterval* range);

// A curve definition being reshaped.
struct KvGeCurveData {
  int32_t degree = 0;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;  // empty: not rational
};

// The unification behind kvgeMakeCurvesCompatible, for callers that hold definitions already:
// every curve clamped, raised to the highest degree, its knots mapped onto [0, 1] when the
// domains differ beyond the first curve's knot tolerance, and refined to the union of all knot
// vectors. False when a step is refused or the curves cannot share one knot vector (the data
// is then partly changed).
bool kvgeUnifyCurveData(std::vector<KvGeCurveData>& curves);

#endif  // KV_GE_COMPATIBLE_CURVES_H
