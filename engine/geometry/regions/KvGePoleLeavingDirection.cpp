#include "KvGePoleLeavingDirection.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeMinimize.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

namespace {

constexpr int32_t kIntervals = 16;
// Golden-section steps refining a pole's free coordinate: 0.618^60 of a sample interval is far
// below what the misfit, flat at its minimum, can resolve.
constexpr int32_t kRefineSteps = 60;

bool isUsable(double value) { return std::fabs(value) <= 1e99; }

// The non-negative factor of d nearest to v, 0 for a vanishing d.
double factorOf(const KvGeVector3d& v, const KvGeVector3d& d) {
  const double dd = d.dotProduct(d);
  return dd > 0.0 ? std::max(0.0, v.dotProduct(d) / dd) : 0.0;
}

double squaredLength(const KvGeVector3d& v) { return v.dotProduct(v); }

}  // namespace

KvGeVector2d kvgeMatchDerivativeAlongIso(const KvGeSurface& surface, const KvGePoint2d& uv,
                                         const KvGeVector3d& V, int32_t k, bool negate,
                                         double& parameter) {
  // A direction other than 0 or 1 would index past the derivatives, and a point or vector at the
  // unset value would sample nothing meaningful: both are refused, not evaluated.
  if (k != 0 && k != 1)
    throw KvError(eInvalidInput, "kvgeMatchDerivativeAlongIso: direction must be 0 or 1");
  if (!(isUsable(uv.x) && isUsable(uv.y) && isUsable(V.x) && isUsable(V.y) && isUsable(V.z)))
    throw KvError(eInvalidInput, "kvgeMatchDerivativeAlongIso: point or vector is not finite");
  const int32_t j = 1 - k;
  KvGeParamInterval ranges[2];
  surface.getEnvelope(ranges[0], ranges[1]);
  const KvGeParamInterval& range = ranges[j];
  const double lo = range.boundedBelow ? range.lowerBound : -1e100;
  const double hi = range.boundedAbove ? range.upperBound : 1e100;

  KvGeVector3d d[kIntervals + 1];
  KvArray<KvGeVector3d> derivatives;
  int32_t best = 0;
  double bestResidual = 0.0;
  double bestFactor = 0.0;
  for (int32_t i = 0; i <= kIntervals; ++i) {
    const double w = double(i) / kIntervals;
    const double t = (1.0 - w) * lo + w * hi;
    KvGePoint2d at = uv;
    (j == 0 ? at.x : at.y) = t;
    KvGePoint3d point;
    surface.evalPointDerivs(point, at, 1, derivatives);
    d[i] = derivatives[k];
    if (negate) d[i] = -d[i];
    const double c = factorOf(V, d[i]);
    const double r = squaredLength(V - d[i] * c);
    if (i == 0 || r < bestResidual) {
      best = i;
      bestResidual = r;
      bestFactor = c;
    }
  }
  parameter = (1.0 - double(best) / kIntervals) * lo + (double(best) / kIntervals) * hi;

  // The intervals beside the best sample, cyclically over the sixteen.
  const int32_t beside[2] = {best == 0 ? kIntervals - 1 : best - 1,
                             best == kIntervals ? 0 : best};
  for (const int32_t s : beside) {
    const KvGeVector3d& a = d[s];
    const KvGeVector3d& b = d[s + 1];
    KvGeVector3d ra, rb;
    if (kvgePseudoInverse3x2(a, b, ra, rb) != 2) continue;
    const double beta = ra.dotProduct(V);
    const double alpha = rb.dotProduct(V);
    if (!(alpha >= 0.0 && beta >= 0.0 && alpha + beta >= 1e-10)) continue;
    const double r = squaredLength(V - (b * alpha + a * beta));
    if (!(r < bestResidual)) continue;
    const double w = alpha / (alpha + beta);
    bestResidual = r;
    parameter = lo + ((s + w) / kIntervals) * (hi - lo);
    const double da = a.dotProduct(a), db = b.dotProduct(b);
    bestFactor = (1.0 - w) * (da > 0.0 ? V.dotProduct(a) / da : 0.0) +
                 w * (db > 0.0 ? V.dotProduct(b) / db : 0.0);
  }
  const double c = negate ? -bestFactor : bestFactor;
  return k == 0 ? KvGeVector2d(c, 0.0) : KvGeVector2d(0.0, c);
}

bool kvgeMoveOffPole(KvGePoint2d& out, const KvGeSurface& surface, const KvGePoint2d& uv,
                     const KvGeVector3d& direction, int32_t poleDirection, bool upperSide,
                     double start) {
  if (!isUsable(start))
    throw KvError(eInvalidInput, "kvgeMoveOffPole: start value is not finite");
  double parameter = 0.0;
  const KvGeVector2d step =
      kvgeMatchDerivativeAlongIso(surface, uv, direction, poleDirection, upperSide, parameter);
  out = uv;
  double across = poleDirection == 0 ? step.x : step.y;
  if (!(across != 0.0)) return false;
  KvGeParamInterval ranges[2];
  surface.getEnvelope(ranges[0], ranges[1]);
  // The sampled match is good to a few milliradians; a search leaving the pole from there meets
  // the curve's point sideways, and near the pole a sideways miss is a large step of the free
  // coordinate. The free coordinate is refined to the best match within one sample interval.
  const KvGeParamInterval& freeRange = ranges[1 - poleDirection];
  if (freeRange.isBounded()) {
    const double interval = (freeRange.upperBound - freeRange.lowerBound) / kIntervals;
    const KvGeVector3d unit = direction.unitCopy();
    KvArray<KvGeVector3d> derivatives;
    const auto derivativeAt = [&](double w) {
      KvGePoint2d at = uv;
      (poleDirection == 0 ? at.y : at.x) = w;
      KvGePoint3d point;
      surface.evalPointDerivs(point, at, 1, derivatives);
      return upperSide ? -derivatives[poleDirection] : derivatives[poleDirection];
    };
    auto misfit = [&](double w) {
      const KvGeVector3d d = derivativeAt(w);
      const double length = d.length();
      return length > 0.0 ? squaredLength(unit - d * (1.0 / length)) : 4.0;
    };
    double best = parameter;
    if (kvgeGoldenSectionMinimize(std::max(freeRange.lowerBound, parameter - interval),
                                  std::min(freeRange.upperBound, parameter + interval), misfit,
                                  kRefineSteps, &best) <= misfit(parameter)) {
      const double refined = factorOf(direction, derivativeAt(best));
      if (refined > 0.0) {
        parameter = best;
        across = upperSide ? -refined : refined;
      }
    }
  }
  const KvGeParamInterval& range = ranges[poleDirection];
  const double lo = range.boundedBelow ? range.lowerBound : -1e100;
  const double hi = range.boundedAbove ? range.upperBound : 1e100;
  double& fixed = poleDirection == 0 ? out.x : out.y;
  fixed = std::clamp(fixed + std::fabs(start) * across, lo, hi);
  (poleDirection == 0 ? out.y : out.x) = parameter;
  return true;
}
