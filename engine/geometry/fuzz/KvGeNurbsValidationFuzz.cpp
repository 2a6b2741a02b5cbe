// libFuzzer target for the checks of raw NURBS arrays: the bytes become counts, a check word,
// knots, weights and control points (NaN, infinities, huge and tiny values among them), handed
// to the validators and then, checked or not, to the knot refinement, the degree elevation, the
// trim and the knot clean-up; a valid curve also gets one knot edited to a value from the bytes
// and is evaluated, which runs its deferred checks. Everything must end in a result or a
// KvError. A definition that passes every check must really be usable, and whatever a reshaping
// routine accepts must keep one knot per control point plus the order: both are asserted.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "KvError.h"
#include "KvGeDegreeElevation.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotRefinement.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsTrimming.h"
#include "KvGeNurbsValidation.h"
#include "KvGePoint3d.h"

namespace kvgenurbsvalidationfuzz {

// The promise of a definition that passed every check: counts that fit its degree, finite
// sorted knots, positive weights and finite points.
void requireUsable(const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
                   const KvArray<double>& knots, double tol) {
  const int64_t p = int64_t(knots.length()) - int64_t(points.length()) - 1;
  if (p < 1 || p > 100 || int64_t(knots.length()) < 2 * p + 2) std::abort();
  if (!weights.isEmpty() && weights.length() != points.length()) std::abort();
  for (int32_t i = 0; i < knots.length(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1] - 2 * tol)) std::abort();
  for (double w : weights)
    if (!(w > 1e-9) || !std::isfinite(w)) std::abort();
  for (const KvGePoint3d& q : points)
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const int32_t pointCount = in.byte() % 20;
  // Often exactly the count a degree of 1 to 4 needs.
  const uint8_t countByte = in.byte();
  const int32_t knotCount =
      countByte < 128 ? pointCount + 2 + countByte % 4 : int32_t(countByte % 28);
  const bool rational = in.byte() & 1;
  const uint32_t checks = uint32_t(in.byte()) | (uint32_t(in.byte() & 7) << 16);
  const double tolerances[] = {1e-9, 0.0, 1e-3, 0.5};
  const double tol = tolerances[in.byte() % 4];
  const KvArray<double> knots = kvgeFuzzKnots(in, knotCount);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, pointCount, rational, points, weights);
  if (rational && (in.byte() & 1) && !weights.isEmpty()) weights.removeLast();
  const int32_t degree = int32_t(in.byte() % 8) - 1;
  try {
    kvgeValidateKnots(knots.data(), knots.length(), degree, tol, checks);
  } catch (const KvError&) {
  }
  try {
    kvgeValidateWeights(weights.data(), weights.length(), 1e-9, checks);
  } catch (const KvError&) {
  }
  try {
    kvgeValidateNurbsData(points.data(), points.length(), weights.data(), weights.length(),
                          knots.data(), knots.length(), tol, checks);
  } catch (const KvError&) {
  }
  const uint32_t all =
      kNurbsCheckSizesAndValues | kNurbsChecksAfterKnotEdit | kNurbsCheckWeightsPositive;
  bool usable = true;
  try {
    kvgeValidateNurbsData(points.data(), points.length(), weights.data(), weights.length(),
                          knots.data(), knots.length(), tol, all);
  } catch (const KvError&) {
    usable = false;
  }
  if (usable) requireUsable(points, weights, knots, tol);

  // The same arrays, valid or not, reshaped.
  auto reshaped = [&](int32_t p, const KvArray<double>& k, const KvArray<KvGePoint3d>& q,
                      const KvArray<double>& w) {
    if (int64_t(k.length()) != int64_t(q.length()) + p + 1) std::abort();
    if (!w.isEmpty() && w.length() != q.length()) std::abort();
  };
  // Mostly the degree the counts imply, so that the arrays fit and the routines get to work.
  const int32_t implied = knots.length() - points.length() - 1;
  const int32_t p = implied >= 1 && implied <= 8 && (in.byte() & 3) != 0 ? implied
                    : degree < 1                                         ? 1
                                                                         : degree;
  auto run = [&](int32_t which) {
    // Each routine reshapes its own copy.
    KvArray<double> k(knots);
    KvArray<KvGePoint3d> q(points);
    KvArray<double> w(weights);
    try {
      switch (which) {
        case 0: {
          KvArray<double> values;
          KvArray<int32_t> multiplicities;
          for (int32_t i = 0; i < 3; ++i) {
            values.append(in.value());
            multiplicities.append(int32_t(in.byte() % 8) - 1);
          }
          if (kvgeRefineCurveKnots(p, k, q, w, values, multiplicities, tol)) reshaped(p, k, q, w);
          break;
        }
        case 1: {
          int32_t elevated = p;
          if (kvgeElevateCurveDegree(elevated, k, q, w, int32_t(in.byte() % 4)))
            reshaped(elevated, k, q, w);
          break;
        }
        case 2: {
          KvGeKnotSequence sequence(k, tol);
          const double t0 = in.value(), t1 = in.value();
          if (kvgeTrimCurveData(p, sequence, q, w, t0, t1)) reshaped(p, sequence.asArray(), q, w);
          break;
        }
        default: {
          KvGeKnotSequence sequence(k, tol);
          kvgeNormalizeCurveKnotEnds(p, sequence, q, w, true);
          reshaped(p, sequence.asArray(), q, w);
          break;
        }
      }
    } catch (const KvError&) {
    }
  };
  for (int32_t which = 0; which < 4; ++which)
    run(which);

  // A knot of a valid cubic edited to a value of the bytes: the next evaluation checks it.
  KvArray<double> cubicKnots;
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
    cubicKnots.append(k);
  KvArray<KvGePoint3d> cubicPoints;
  for (int32_t i = 0; i < 6; ++i)
    cubicPoints.append(KvGePoint3d(i, i % 2, 0.0));
  KvGeNurbCurve3d curve(3, KvGeKnotSequence(cubicKnots, 1e-9), cubicPoints, KvArray<double>(),
                        false);
  try {
    curve.setKnotAt(in.byte() % 10, in.value());
    curve.setKnotAt(in.byte() % 10, in.value());
    (void)curve.evalPoint(in.value());
    (void)curve.evalPoint(1.5);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgenurbsvalidationfuzz
