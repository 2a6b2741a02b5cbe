#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurvesGenericIntersector.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

namespace {

// Probe counts of the width search: each loop halves or doubles, so 100 steps span 2^100.
constexpr int32_t kMaxProbeSteps = 100;
constexpr int32_t kBisections = 4;
// Free Newton steps of a probe's projection onto the other curve.
constexpr int32_t kProbeNewtonSteps = 10;

// One direction of one curve in the width search around an intersection.
struct WidthProbe {
  const KvGeCurve3d* curve;
  const KvGeCurvePiece* piece;
  const KvGeCurve3d* otherCurve;
  const KvGeCurvePiece* otherPiece;
  double param;
  double otherParam;
  double direction;
  int32_t index;
  const KvGeCurvesIntersection* overlaps;
  int32_t overlapCount;
  KvGeTolerance tolerance;

  // True while the curve at the offset x still lies on the other curve.
  bool goesOn(double x) const {
    if (x < 1e-14) return true;
    const double p = param + direction * x;
    if (!(p >= piece->lower() && p <= piece->upper())) return false;
    for (int32_t k = 0; k < overlapCount; ++k) {
      const KvGeRange& r = index == 0 ? overlaps[k].range0 : overlaps[k].range1;
      if (p >= r.lowerBound && p <= r.upperBound) return true;
    }
    // Newton from the other curve's parameter of the intersection: a width is a neighbourhood,
    // and a global search could only add far stretches of the other curve that happen to pass
    // close by.
    double q = otherParam;
    return otherPiece->closestParam(*otherCurve, curve->evalPoint(p), tolerance, q,
                                    kProbeNewtonSteps);
  }
};

}  // namespace

KvGeCurvePairWidth kvgeIntersectionWidth(const KvGeCurve3d* const curves[2],
                                         const KvGeCurvePiece pieces[2], double t, double s,
                                         const KvGeCurvesIntersection* overlaps,
                                         int32_t overlapCount, const double lengthPerParam[2],
                                         bool widen, const KvGeTolerance& tolerance,
                                         double paramTolerance) {
  double tolW = tolerance.equalPoint;
  if (widen) tolW = std::max(1.5 * tolW, 1.1 * paramTolerance);
  KvGeCurvePairWidth width;
  width.range0 = {t, t};
  width.range1 = {s, s};
  const double params[2] = {t, s};
  for (int32_t i = 0; i < 2; ++i) {
    const double p = params[i];
    const KvGeCurvePiece& piece = pieces[i];
    KvGeVector3d derivative[1];
    curves[i]->evaluate(p, 1, derivative);
    const double speed = std::max({derivative[0].length(), 0.1 * lengthPerParam[i], 1e-10});
    const double e = 1.0 / speed;
    KvGeRange& out = i == 0 ? width.range0 : width.range1;
    for (const double d : {-1.0, 1.0}) {
      const double k = d < 0 ? p - piece.lower() : piece.upper() - p;
      const double threshold = std::min(0.001 * e * tolW, paramTolerance);
      double offset;
      if (k < threshold) {
        offset = k;
      } else {
        const double x0 = std::min(k, tolW * e);
        if (x0 <= 0) {
          offset = x0;
        } else {
          const WidthProbe probe{curves[i], &pieces[i], curves[1 - i], &pieces[1 - i],
                                 p, params[1 - i], d, i, overlaps, overlapCount,
                                 KvGeTolerance{tolerance.equalVector, tolW}};
          auto leaves = [&probe](double x) { return !probe.goesOn(x); };
          double lower = 0.0;
          // A NaN first guess falls through to here and is refused by the bracket.
          kvgeBracketThreshold(x0, leaves, kBisections, lower, offset, kMaxProbeSteps);
        }
      }
      const double end = std::clamp(p + d * offset, piece.lower(), piece.upper());
      (d < 0 ? out.lowerBound : out.upperBound) = end;
    }
  }
  return width;
}

void kvgeEstimateIntersectionWidths(KvArray<KvGeCurvesIntersection>& results,
                                    const KvGeCurve3d& curve0, const KvGeCurve3d& curve1,
                                    const KvGeRange& range0, const KvGeRange& range1,
                                    bool widen, const KvGeTolerance& tolerance,
                                    double paramTolerance) {
  if (results.isEmpty()) return;
  const KvGeCurve3d* curves[2] = {&curve0, &curve1};
  const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(curve0, range0, nullptr, true),
                                    KvGeCurvePiece(curve1, range1, nullptr, true)};
  double lengthPerParam[2];
  for (int32_t i = 0; i < 2; ++i)
    lengthPerParam[i] = std::max(pieces[i].length(*curves[i]), tolerance.equalPoint) /
                        (pieces[i].upper() - pieces[i].lower());
  for (int32_t i = 0; i < results.length(); ++i) {
    if (results[i].isOverlap) continue;
    KvGeCurvesIntersection& r = results.writableAt(i);
    const KvGeCurvePairWidth w =
        kvgeIntersectionWidth(curves, pieces, r.param0, r.param1, nullptr, 0, lengthPerParam,
                              widen, tolerance, paramTolerance);
    r.range0 = w.range0;
    r.range1 = w.range1;
  }
}
