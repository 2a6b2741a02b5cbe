#include "KvMdSweepUtilities.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceBuilder.h"

namespace {

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeTolerance& tol) {
  return a.distanceTo(b) < tol.equalPoint;
}

// A copy running the other way; the kernel's reversal is trusted only once its ends have
// swapped.
std::unique_ptr<KvGeCurve3d> reversedCopy(const KvGeCurve3d& curve, const KvGeTolerance& tol) {
  std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
  copy->reverseParam();
  if (!samePoint(kvmdCurveEndPoint(*copy, false), kvmdCurveEndPoint(curve, true), tol) ||
      !samePoint(kvmdCurveEndPoint(*copy, true), kvmdCurveEndPoint(curve, false), tol))
    throw KvError(eInvalidInput, "Not correct reverseParam for Curve");
  return copy;
}

void appendReversed(std::vector<std::unique_ptr<KvGeCurve3d>>& out,
                    const KvArray<KvGeCurve3d*>& path, int last, const KvGeTolerance& tol) {
  for (int i = last; i >= 0; --i)
    out.push_back(reversedCopy(*path[i], tol));
}

void appendCopies(std::vector<std::unique_ptr<KvGeCurve3d>>& out, const KvArray<KvGeCurve3d*>& path,
                  int first) {
  for (int i = first; i < path.length(); ++i)
    out.push_back(path[i]->copyCurve());
}

}  // namespace

KvGePoint3d kvmdCurveEndPoint(const KvGeCurve3d& curve, bool atEnd) {
  KvGePoint3d point;
  const bool bounded = atEnd ? curve.hasEndPoint(point) : curve.hasStartPoint(point);
  return bounded ? point : KvGePoint3d::kOrigin;
}

KvGeVector3d kvmdCurveEndTangent(const KvGeCurve3d& curve, bool atEnd) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvGeVector3d derivative;
  curve.evaluate(atEnd ? interval.upperBound : interval.lowerBound, 1, &derivative);
  return derivative.makeUnit(kvgeDefaultTolerance);
}

std::unique_ptr<KvGePlane> kvmdBisectorPlane(const KvGeVector3d& t0, const KvGeVector3d& t1,
                                             const KvGePoint3d& point, const KvGeTolerance& tol) {
  KvGeVector3d normal = t0 + t1;
  if (normal.isNotLongerThan(tol.equalVector)) {
    if (t0.isNotLongerThan(tol.equalVector) || t1.isNotLongerThan(tol.equalVector))
      return std::make_unique<KvGePlane>();
    // A cusp: the path turns back on itself.
    normal = t0;
  }
  return std::make_unique<KvGePlane>(point, normal.unitCopy(kvgeDefaultTolerance));
}

bool kvmdSameParamRange(const KvGeCurve3d& c1, const KvGeCurve3d& c2, const KvGeTolerance& tol) {
  KvGeParamInterval i1, i2;
  c1.getInterval(i1);
  c2.getInterval(i2);
  const auto lower = [](const KvGeParamInterval& i) {
    return i.boundedBelow ? i.lowerBound : -1e100;
  };
  const auto upper = [](const KvGeParamInterval& i) {
    return i.boundedAbove ? i.upperBound : 1e100;
  };
  return tol.equalPoint >=
         std::max(std::fabs(upper(i1) - upper(i2)), std::fabs(lower(i1) - lower(i2)));
}

KvGeVector3d kvmdAverageSurfaceNormal(const KvArray<KvArray<KvGeCurve3d*>>& lists,
                                      const KvGeSurface& surface, const KvGeTolerance& tol) {
  KvGeVector3d sum(0.0, 0.0, 0.0);
  for (const KvArray<KvGeCurve3d*>& list : lists) {
    for (const KvGeCurve3d* curve : list) {
      KvGeParamInterval interval;
      curve->getInterval(interval);
      // The middle of the interval: half its width alone lies outside a curve that does not
      // start at parameter 0.
      const double t = (interval.lowerBound + interval.upperBound) * 0.5;
      const KvGePoint2d uv = surface.paramOf(curve->evalPoint(t), tol);
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d normal;
      surface.evalPoint(uv, 1, derivatives, normal);
      sum += normal.unitCopy(kvgeDefaultTolerance);
    }
  }
  return sum.makeUnit(kvgeDefaultTolerance);
}

void kvmdTransformCurves(const KvGeMatrix3d& matrix, const KvArray<KvGeCurve3d*>& curves) {
  for (KvGeCurve3d* curve : curves)
    curve->transformBy(matrix);
}

KvMdSplitPath kvmdSplitPathAtOrigin(const KvArray<KvGeCurve3d*>& path, const KvGePoint3d& origin,
                                    const KvGeTolerance& tol) {
  KvMdSplitPath result;
  const int n = path.length();
  for (int b = 0; b < n; ++b) {
    const KvGeCurve3d& curve = *path[b];
    if (samePoint(kvmdCurveEndPoint(curve, false), origin, tol)) {
      appendReversed(result.backward, path, b - 1, tol);
      appendCopies(result.forward, path, b);
      return result;
    }
    if (samePoint(kvmdCurveEndPoint(curve, true), origin, tol)) {
      appendReversed(result.backward, path, b, tol);
      appendCopies(result.forward, path, b + 1);
      return result;
    }
    double param = 0.0;
    if (!curve.isOn(origin, param, tol)) continue;
    const std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
    KvGeParamInterval range;
    param = copy->paramOf(origin, copy->getInterval(range), tol);
    KvGeCurve3d* first = nullptr;
    KvGeCurve3d* second = nullptr;
    copy->getSplitCurves(param, first, second);
    std::unique_ptr<KvGeCurve3d> firstPiece(first), secondPiece(second);
    if (!firstPiece || !secondPiece) throw KvError(eInvalidInput, "split curves return NULL");
    if (!firstPiece->isOn(origin, tol) || !secondPiece->isOn(origin, tol) ||
        !samePoint(kvmdCurveEndPoint(*firstPiece, false), kvmdCurveEndPoint(*copy, false), tol) ||
        !samePoint(kvmdCurveEndPoint(*firstPiece, true), origin, tol) ||
        !samePoint(kvmdCurveEndPoint(*secondPiece, false), origin, tol) ||
        !samePoint(kvmdCurveEndPoint(*secondPiece, true), kvmdCurveEndPoint(*copy, true), tol))
      throw KvError(eInvalidInput, "not correct split curves");
    result.backward.push_back(reversedCopy(*firstPiece, tol));
    appendReversed(result.backward, path, b - 1, tol);
    result.forward.push_back(std::move(secondPiece));
    appendCopies(result.forward, path, b + 1);
    return result;
  }
  return result;
}

KvGeMatrix3d kvmdPathTransport(const KvArray<KvGeCurve3d*>& path, const KvGeTolerance& tol) {
  KvGeMatrix3d m = KvGeMatrix3d::kIdentity;
  for (int32_t i = 0; i < path.length(); ++i) {
    const KvGeCurve3d* curve = path[i];
    if (i > 0 && curve && path[i - 1]) {
      const KvGePoint3d joint = kvmdCurveEndPoint(*path[i - 1], true);
      const KvGeVector3d t0 = kvmdCurveEndTangent(*path[i - 1], true);
      const KvGeVector3d t1 = kvmdCurveEndTangent(*curve, false);
      KvGeVector3d axis = t0.cross(t1);
      // Parallel tangents turn the frame by nothing; the transport along the curve still
      // applies.
      if (!axis.isNotLongerThan(1e-10)) {
        axis.makeUnit(kvgeDefaultTolerance);
        const KvGeMatrix3d turn = KvGeMatrix3d::alignmentMatrix(joint, t0, axis, t0.cross(axis),
                                                                joint, t1, axis, t1.cross(axis));
        m = turn * m;
      }
    }
    m = kvgeSweepEndTransform(curve, tol) * m;
  }
  return m;
}
