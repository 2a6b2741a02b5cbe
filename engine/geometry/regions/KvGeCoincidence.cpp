#include "KvGeCoincidence.h"

#include <cmath>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSampling.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

// Every sample of one within tol of its nearest point on the other.
bool samplesLieOn(const KvArray<KvGePoint2d>& samples, const KvGeCurve2d& other, double tol) {
  KvArray<double> params;
  KvArray<KvGePoint2d> near;
  kvgeProjectPointsOnCurve2d(&other, samples, params, near, kvgeDefaultTolerance, 0, nullptr);
  return kvgeMatchPoints2d(samples, near, nullptr, tol);
}

bool samplesLieOn(const KvArray<KvGePoint3d>& samples, const KvGeCurve3d& other, double tol) {
  KvArray<double> params;
  KvArray<KvGePoint3d> near;
  kvgeProjectPointsOnCurve3d(&other, samples, params, near, kvgeDefaultTolerance, 0, nullptr);
  return kvgeMatchPoints3d(samples, near, nullptr, tol, nullptr);
}

bool samplesLieOn(const KvArray<KvGePoint3d>& samples, const KvGeSurface& other, double tol) {
  KvArray<KvGePoint2d> params;
  KvArray<KvGePoint3d> near;
  kvgeProjectPointsOnSurface(&other, samples, params, near, kvgeDefaultTolerance, 0, nullptr);
  return kvgeMatchPoints3d(samples, near, nullptr, tol, nullptr);
}

}  // namespace

bool kvgeCurves2dCoincide(const KvGeCurve2d& a, const KvGeCurve2d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB) {
  return samplesLieOn(kvgeSampleCurve2dPoints(&a, rangeA, samples), b, tol) &&
         samplesLieOn(kvgeSampleCurve2dPoints(&b, rangeB, samples), a, tol);
}

bool kvgeCurves3dCoincide(const KvGeCurve3d& a, const KvGeCurve3d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB) {
  return samplesLieOn(kvgeSampleCurve3dPoints(&a, rangeA, samples), b, tol) &&
         samplesLieOn(kvgeSampleCurve3dPoints(&b, rangeB, samples), a, tol);
}

bool kvgeSurfacesCoincide(const KvGeSurface& a, const KvGeSurface& b, double tol,
                          int32_t samples, const KvGeUvBox* boxA, const KvGeUvBox* boxB) {
  return samplesLieOn(kvgeSampleSurfacePoints(&a, boxA, samples, samples), b, tol) &&
         samplesLieOn(kvgeSampleSurfacePoints(&b, boxB, samples, samples), a, tol);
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
