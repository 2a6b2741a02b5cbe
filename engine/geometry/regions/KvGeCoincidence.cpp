#include "KvGeCoincidence.h"

#include <cmath>
#include <limits>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeRangeCorrespondence.h"
#include "KvGeSampling.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

// A requested interval with its open sides taken from the geometry's own.
KvGeParamInterval filledInterval(const KvGeParamInterval& own, const KvGeParamInterval* range) {
  if (!range) return own;
  KvGeParamInterval out = *range;
  if (!out.boundedBelow && own.boundedBelow) {
    out.boundedBelow = true;
    out.lowerBound = own.lowerBound;
  }
  if (!out.boundedAbove && own.boundedAbove) {
    out.boundedAbove = true;
    out.upperBound = own.upperBound;
  }
  return out;
}

KvGeUvBox filledBox(const KvGeUvBox& own, const KvGeUvBox* box) {
  if (!box) return own;
  return KvGeUvBox{filledInterval(own.u, &box->u), filledInterval(own.v, &box->v)};
}

bool validTolerances(double tol, const KvGeTolerance& tolRecord) {
  return std::isfinite(tol) && tol >= 0.0 && std::isfinite(tolRecord.equalPoint) &&
         tolRecord.equalPoint >= 0.0 && std::isfinite(tolRecord.equalVector);
}

// A periodic direction whose intervals differ still carries the same points at the same
// parameters when both bands run a whole period (any shift covers the same set), or when each
// end of A lands on the matching end of B after whole periods. Matching either end of B, as a
// looser test would, lets [0, pi] pass for [pi, 2 pi].
bool periodicEndsMatch(const KvGeParamInterval& a, const KvGeParamInterval& b, double period,
                       double tol) {
  if (!a.isBounded() || !b.isBounded()) return false;
  const double lengthA = a.upperBound - a.lowerBound;
  const double lengthB = b.upperBound - b.lowerBound;
  if (std::fabs(lengthA - period) <= tol && std::fabs(lengthB - period) <= tol) return true;
  const double lower = kvgeWrapPeriodic(a.lowerBound, b.lowerBound, period);
  const double upper = kvgeWrapPeriodic(a.upperBound, b.upperBound, period);
  return std::fabs(lower - b.lowerBound) <= tol && std::fabs(upper - b.upperBound) <= tol;
}

// Every point projected on the geometry comes back within tol of itself. The search keeps to the
// geometry's own interval or envelope: the parameter query alone would answer on the unbounded
// carrier, and a patch would then pass for the whole surface it lies on.
bool pointsLieOn(const KvGeCurve2d* other, const KvArray<KvGePoint2d>& points,
                 const KvGeTolerance& tolRecord) {
  KvArray<double> params;
  KvArray<KvGePoint2d> near;
  KvGeParamInterval own;
  other->getInterval(own);
  kvgeProjectPointsOnCurve2d(other, points, params, near, tolRecord, 1, &own);
  return kvgeMatchPoints2d(points, near, nullptr, tolRecord.equalPoint);
}

bool pointsLieOn(const KvGeCurve3d* other, const KvArray<KvGePoint3d>& points,
                 const KvGeTolerance& tolRecord, double* largest = nullptr) {
  KvArray<double> params;
  KvArray<KvGePoint3d> near;
  KvGeParamInterval own;
  other->getInterval(own);
  kvgeProjectPointsOnCurve3d(other, points, params, near, tolRecord, 1, &own);
  return kvgeMatchPoints3d(points, near, nullptr, tolRecord.equalPoint, largest);
}

bool pointsLieOn(const KvGeSurface* other, const KvArray<KvGePoint3d>& points,
                 const KvGeTolerance& tolRecord) {
  KvArray<KvGePoint2d> params;
  KvArray<KvGePoint3d> near;
  KvGeUvBox own;
  other->getEnvelope(own);
  kvgeProjectPointsOnSurface(other, points, params, near, tolRecord, 1, &own);
  return kvgeMatchPoints3d(points, near, nullptr, tolRecord.equalPoint, nullptr);
}

}  // namespace

bool kvgeCurves2dCoincide(const KvGeCurve2d* a, const KvGeCurve2d* b,
                          const KvGeMatrix2d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB) {
  if (!a || !b || !validTolerances(tol, tolRecord) || samples <= 0) return false;
  KvGeParamInterval ownA;
  KvGeParamInterval ownB;
  a->getInterval(ownA);
  b->getInterval(ownB);
  const KvGeParamInterval intervalA = filledInterval(ownA, rangeA);
  const KvGeParamInterval intervalB = filledInterval(ownB, rangeB);
  if (sameParametrization) {
    if (!kvgeIntervalsEqual(intervalA, intervalB, tol)) return false;
    const KvArray<double> params = kvgeSampleParams(ownA, intervalA, samples);
    return kvgeMatchPoints2d(kvgeEvalCurve2dPoints(a, params), kvgeEvalCurve2dPoints(b, params),
                             transform, tolRecord.equalPoint);
  }
  KvArray<KvGePoint2d> onA = kvgeSampleCurve2dPoints(a, &intervalA, samples);
  KvArray<KvGePoint2d> onB = kvgeSampleCurve2dPoints(b, &intervalB, samples);
  if (transform) {
    kvgeTransformPoints2d(onA, *transform, false);
    kvgeTransformPoints2d(onB, *transform, true);
  }
  return pointsLieOn(a, onB, tolRecord) && pointsLieOn(b, onA, tolRecord);
}

bool kvgeCurves3dCoincide(const KvGeCurve3d* a, const KvGeCurve3d* b,
                          const KvGeMatrix3d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB, double* largest) {
  if (largest) *largest = std::numeric_limits<double>::infinity();
  if (!a || !b || !validTolerances(tol, tolRecord) || samples <= 0) return false;
  KvGeParamInterval ownA;
  KvGeParamInterval ownB;
  a->getInterval(ownA);
  b->getInterval(ownB);
  const KvGeParamInterval intervalA = filledInterval(ownA, rangeA);
  const KvGeParamInterval intervalB = filledInterval(ownB, rangeB);
  if (sameParametrization) {
    if (!kvgeIntervalsEqual(intervalA, intervalB, tol)) return false;
    const KvArray<double> params = kvgeSampleParams(ownA, intervalA, samples);
    return kvgeMatchPoints3d(kvgeEvalCurve3dPoints(a, params), kvgeEvalCurve3dPoints(b, params),
                             transform, tolRecord.equalPoint, largest);
  }
  KvArray<KvGePoint3d> onA = kvgeSampleCurve3dPoints(a, &intervalA, samples);
  KvArray<KvGePoint3d> onB = kvgeSampleCurve3dPoints(b, &intervalB, samples);
  if (transform) {
    kvgeTransformPoints3d(onA, *transform, false);
    kvgeTransformPoints3d(onB, *transform, true);
  }
  if (!largest) return pointsLieOn(a, onB, tolRecord) && pointsLieOn(b, onA, tolRecord);
  // The distance asked for is the worse of both ways, so neither way may stop the other.
  double bOnA = 0.0, aOnB = 0.0;
  const bool first = pointsLieOn(a, onB, tolRecord, &bOnA);
  const bool second = pointsLieOn(b, onA, tolRecord, &aOnB);
  *largest = bOnA > aOnB || std::isnan(bOnA) ? bOnA : aOnB;
  return first && second;
}

bool kvgeSurfacesCoincide(const KvGeSurface* a, const KvGeSurface* b,
                          const KvGeMatrix3d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization, int32_t nu,
                          int32_t nv, bool testBonA, bool testAonB, const KvGeUvBox* boxA,
                          const KvGeUvBox* boxB) {
  if (!a || !b || !validTolerances(tol, tolRecord) || nu <= 0 || nv <= 0) return false;
  KvGeUvBox ownA;
  KvGeUvBox ownB;
  a->getEnvelope(ownA);
  b->getEnvelope(ownB);
  const KvGeUvBox envelopeA = filledBox(ownA, boxA);
  const KvGeUvBox envelopeB = filledBox(ownB, boxB);
  if (sameParametrization) {
    if (!kvgeUvBoxesEqual(envelopeA, envelopeB, tol)) {
      for (const bool inU : {true, false}) {
        double periodA = 0.0;
        double periodB = 0.0;
        const bool periodicA = kvgeIsSurfacePeriodic(inU, a, tolRecord.equalPoint, &periodA);
        const bool periodicB = kvgeIsSurfacePeriodic(inU, b, tolRecord.equalPoint, &periodB);
        if (periodicA != periodicB) return false;
        const KvGeParamInterval& sideA = inU ? envelopeA.u : envelopeA.v;
        const KvGeParamInterval& sideB = inU ? envelopeB.u : envelopeB.v;
        if (kvgeIntervalsEqual(sideA, sideB, tol)) continue;
        // Different bands of an open direction are different pieces of the surface: sampling
        // A's band alone would let a patch pass for the whole.
        if (!periodicA || !(periodA > 0.0) || std::fabs(periodA - periodB) > tol) return false;
        if (!periodicEndsMatch(sideA, sideB, periodA, tol)) return false;
      }
    }
    const KvArray<KvGePoint2d> uvs = kvgeSampleUvGrid(ownA, envelopeA, nu, nv);
    return kvgeMatchPoints3d(kvgeEvalSurfacePoints(a, uvs), kvgeEvalSurfacePoints(b, uvs),
                             transform, tolRecord.equalPoint, nullptr);
  }
  KvArray<KvGePoint3d> onA = kvgeEvalSurfacePoints(a, kvgeSampleUvGrid(ownA, envelopeA, nu, nv));
  KvArray<KvGePoint3d> onB = kvgeEvalSurfacePoints(b, kvgeSampleUvGrid(ownB, envelopeB, nu, nv));
  if (transform) {
    kvgeTransformPoints3d(onA, *transform, false);
    kvgeTransformPoints3d(onB, *transform, true);
  }
  if (testBonA && !pointsLieOn(a, onB, tolRecord)) return false;
  if (testAonB && !pointsLieOn(b, onA, tolRecord)) return false;
  return true;
}

bool kvgeProjectPointsOnCurve2d(const KvGeCurve2d* curve, const KvArray<KvGePoint2d>& points,
                                KvArray<double>& params, KvArray<KvGePoint2d>& onCurve,
                                const KvGeTolerance& tol, int32_t mode,
                                const KvGeParamInterval* range) {
  if (!curve) return false;
  const int32_t n = points.length();
  params.resize(n);
  onCurve.resize(n);
  KvGeParamOfOptions options;
  options.range = range;
  for (int32_t i = 0; i < n; ++i) {
    double t = 0.0;
    if (mode == 1) {
      t = kvgeCurve2dParamOf(*curve, points[i], tol, &options);
      onCurve.writableAt(i) = curve->evalPoint(t);
    } else {
      onCurve.writableAt(i) = curve->closestPointTo(points[i], t, range, tol);
    }
    params.writableAt(i) = t;
  }
  return true;
}

bool kvgeProjectPointsOnCurve3d(const KvGeCurve3d* curve, const KvArray<KvGePoint3d>& points,
                                KvArray<double>& params, KvArray<KvGePoint3d>& onCurve,
                                const KvGeTolerance& tol, int32_t mode,
                                const KvGeParamInterval* range) {
  if (!curve) return false;
  const int32_t n = points.length();
  params.resize(n);
  onCurve.resize(n);
  KvGeParamOfOptions options;
  options.range = range;
  for (int32_t i = 0; i < n; ++i) {
    double t = 0.0;
    if (mode == 1) {
      t = kvgeCurveParamOf(*curve, points[i], tol, &options);
      onCurve.writableAt(i) = curve->evalPoint(t);
    } else {
      onCurve.writableAt(i) = curve->closestPointTo(points[i], t, range, tol);
    }
    params.writableAt(i) = t;
  }
  return true;
}

bool kvgeProjectPointsOnSurface(const KvGeSurface* surface, const KvArray<KvGePoint3d>& points,
                                KvArray<KvGePoint2d>& params, KvArray<KvGePoint3d>& onSurface,
                                const KvGeTolerance& tol, int32_t mode, const KvGeUvBox* box) {
  if (!surface) return false;
  const int32_t n = points.length();
  params.resize(n);
  onSurface.resize(n);
  KvGeParamOfOptions options;
  options.range = box;
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint2d uv;
    if (mode == 1) {
      uv = kvgeSurfaceParamOf(*surface, points[i], tol, &options);
      onSurface.writableAt(i) = surface->evalPoint(uv);
    } else {
      onSurface.writableAt(i) = surface->closestPointTo(points[i], &uv, box, tol);
    }
    params.writableAt(i) = uv;
  }
  return true;
}

bool kvgeMatchPoints2d(const KvArray<KvGePoint2d>& a, const KvArray<KvGePoint2d>& b,
                       const KvGeMatrix2d* matrix, double tol) {
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i) {
    KvGePoint2d p = a[i];
    if (matrix) p.applyMatrix(*matrix);
    // A distance that is not a number lies within no tolerance.
    if (!(p.distanceTo(b[i]) <= tol)) return false;
  }
  return true;
}

bool kvgeMatchPoints3d(const KvArray<KvGePoint3d>& a, const KvArray<KvGePoint3d>& b,
                       const KvGeMatrix3d* matrix, double tol, double* largest) {
  if (largest) *largest = 0.0;
  if (a.length() != b.length()) return false;
  double worst = 0.0;
  for (int32_t i = 0; i < a.length(); ++i) {
    KvGePoint3d p = a[i];
    if (matrix) p.applyMatrix(*matrix);
    const double d = p.distanceTo(b[i]);
    if (!(d <= worst)) worst = d;
  }
  if (largest) *largest = worst;
  return worst <= tol;
}

void kvgeTransformPoints2d(KvArray<KvGePoint2d>& points, const KvGeMatrix2d& matrix, bool invert) {
  const KvGeMatrix2d m = invert ? matrix.inverted() : matrix;
  for (int32_t i = 0; i < points.length(); ++i) points.writableAt(i).applyMatrix(m);
}

void kvgeTransformPoints3d(KvArray<KvGePoint3d>& points, const KvGeMatrix3d& matrix, bool invert) {
  KvGeMatrix3d m = matrix;
  if (invert && !matrix.invertAffine(m, 1e-9)) return;
  for (int32_t i = 0; i < points.length(); ++i) points.writableAt(i).applyMatrix(m);
}

bool kvgePointsOnCurve(const KvArray<KvGePoint3d>& points, const KvGeCurve3d* curve,
                       const KvGeParamInterval* range, double tol) {
  if (!curve) return false;
  KvGeParamOfOptions options;
  options.range = range;
  const KvGeTolerance pair{tol, tol};
  for (int32_t i = 0; i < points.length(); ++i) {
    const double t = kvgeCurveParamOf(*curve, points[i], pair, &options);
    const KvGeVector3d gap = curve->evalPoint(t) - points[i];
    if (!(gap.dotProduct(gap) <= tol * tol)) return false;
  }
  return true;
}

bool kvgePointsBelowPlane(const KvArray<KvGePoint3d>& points, const KvGePoint3d& planePoint,
                          const KvGeVector3d& normal, double limit) {
  for (int32_t i = 0; i < points.length(); ++i)
    if (!((points[i] - planePoint).dotProduct(normal) <= limit)) return false;
  return true;
}

bool kvgeCurveRangesCoincide(const KvGeCurve3d& a, const KvGeParamInterval& rangeA,
                             const KvGeCurve3d& b, const KvGeParamInterval& rangeB, double tol,
                             int32_t samples) {
  const KvGeTolerance pair{tol, tol};
  KvArray<double> params;
  KvArray<KvGePoint3d> near;
  const KvArray<KvGePoint3d> onA = kvgeSampleCurve3dPoints(&a, &rangeA, samples);
  kvgeProjectPointsOnCurve3d(&b, onA, params, near, pair, 1, &rangeB);
  if (!kvgeMatchPoints3d(onA, near, nullptr, tol, nullptr)) return false;
  const KvArray<KvGePoint3d> onB = kvgeSampleCurve3dPoints(&b, &rangeB, samples);
  kvgeProjectPointsOnCurve3d(&a, onB, params, near, pair, 1, &rangeA);
  return kvgeMatchPoints3d(onB, near, nullptr, tol, nullptr);
}
