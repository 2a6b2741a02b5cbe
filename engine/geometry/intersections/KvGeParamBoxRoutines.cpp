#include "KvGeParamBoxRoutines.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"

namespace {

// The range a curve's box is sampled over: the one asked for (the interval when none is), moved
// by whole periods next to the interval on a periodic curve and cut to the interval. False, with
// the error reported, when it misses the interval; true with an unbounded result when there is
// nothing to sample.
template <class CurveImpl>
bool samplingRange(const CurveImpl& curve, const KvGeParamInterval* range,
                   KvGeParamInterval& result) {
  KvGeParamInterval own;
  curve.getInterval(own);
  if (!range) {
    result = own;
    return true;
  }
  KvGeParamInterval asked = *range;
  if (asked.isBounded() && own.isBounded()) {
    double period = 0.0;
    bool periodic = false;
    try {
      periodic = curve.isPeriodic(period);
    } catch (const KvError& e) {
      if (e.resultCode() != eNotImplementedYet) throw;
    }
    if (periodic) {
      // A range some turns away asks for the same points: its middle is moved to the turn
      // nearest the interval's middle, its length kept.
      const double middle = 0.5 * (asked.lowerBound + asked.upperBound);
      const double moved =
          kvgeWrapPeriodic(middle, 0.5 * (own.lowerBound + own.upperBound), period) - middle;
      if (std::isfinite(moved)) {
        asked.lowerBound += moved;
        asked.upperBound += moved;
      }
    }
  }
  if (!asked.overlapWith(own, result)) {
    kvgeErrorHandler(eInvalidInput);
    result = KvGeParamInterval();
    return false;
  }
  return true;
}

KvGePoint3d inFrame(const KvGePoint3d& p, const KvGeMatrix3d* frame) {
  if (!frame) return p;
  const KvGeVector3d w = (p - KvGePoint3d::kOrigin) - frame->translationPart();
  return {w.dotProduct(frame->axisX()), w.dotProduct(frame->axisY()),
          w.dotProduct(frame->axisZ())};
}

}  // namespace

double kvgeUvDistanceToBox(const KvGeRange& u, const KvGeRange& v, const KvGePoint2d& uv) {
  return std::max({uv.x - u.upperBound, u.lowerBound - uv.x, uv.y - v.upperBound,
                   v.lowerBound - uv.y, 0.0});
}

double kvgeUvBoxGap(const KvGeRange& u1, const KvGeRange& v1, const KvGeRange& u2,
                    const KvGeRange& v2) {
  const double gapU = std::max(u1.lowerBound, u2.lowerBound) - std::min(u1.upperBound, u2.upperBound);
  const double gapV = std::max(v1.lowerBound, v2.lowerBound) - std::min(v1.upperBound, v2.upperBound);
  return std::max({gapU, gapV, 0.0});
}

void kvgeExtentsOfPoints(KvGeExtents3d& box, const KvGePoint3d* points, int32_t count,
                         const KvGeMatrix3d* frame) {
  box = KvGeExtents3d();
  for (int32_t i = 0; i < count; ++i) box.include(inFrame(points[i], frame));
}

void kvgeExtents2dOfPoints(KvGeExtents2d& box, const KvGePoint3d* points, int32_t count,
                           const KvGeMatrix3d* frame) {
  box = KvGeExtents2d();
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = inFrame(points[i], frame);
    box.include({p.x, p.y});
  }
}

void kvgeExtentsOfPointRun(KvGeExtents3d& box, const KvArray<KvGePoint3d>& points, int32_t first,
                           int32_t count, const KvGeMatrix3d* frame) {
  box = KvGeExtents3d();
  for (int32_t i = 0; i < count; ++i) box.include(inFrame(points.checkedAt(first + i), frame));
}

void kvgeExtentsOfPointGrid(KvGeExtents3d& box, const KvGePoint3d* grid, int32_t stride,
                            int32_t firstRow, int32_t firstColumn, int32_t rows, int32_t columns,
                            const KvGeMatrix3d* frame) {
  box = KvGeExtents3d();
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns; ++j)
      box.include(inFrame(grid[int64_t(firstRow + i) * stride + firstColumn + j], frame));
}

void kvgeExtentsOfPointArray(KvGeExtents3d& box, const KvArray<KvGePoint3d>& points,
                             const KvGeMatrix3d* frame) {
  kvgeExtentsOfPoints(box, points.data(), points.length(), frame);
}

void kvgeProjectionRange(KvGeRange& range, const KvGePoint3d* points, int32_t count,
                         const KvGeVector3d& direction) {
  range = {1e100, -1e100};
  for (int32_t i = 0; i < count; ++i) {
    const double t = direction.dotProduct(points[i] - KvGePoint3d::kOrigin);
    range.lowerBound = std::min(range.lowerBound, t);
    range.upperBound = std::max(range.upperBound, t);
  }
}

double kvgeMinProjectionOnGrid(const KvGePoint3d* grid, int32_t stride, int32_t firstRow,
                               int32_t firstColumn, int32_t rows, int32_t columns,
                               const KvGeVector3d& direction) {
  double least = 1e100;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns; ++j)
      least = std::min(least, direction.dotProduct(
                                  grid[int64_t(firstRow + i) * stride + firstColumn + j] -
                                  KvGePoint3d::kOrigin));
  return least;
}

bool kvgeDirectionsSeparate(const KvGePoint3d* a, int32_t countA, const KvGePoint3d* b,
                            int32_t countB, const KvGeVector3d* directions, int32_t count,
                            double tolerance) {
  if (countA <= 0 || countB <= 0) return false;
  const auto along = [](const KvGeVector3d& n, const KvGePoint3d& p) {
    return n.dotProduct(p - KvGePoint3d::kOrigin);
  };
  for (int32_t k = 0; k < count; ++k) {
    const KvGeVector3d& n = directions[k];
    // A zero axis projects everything to 0: it never separates, whatever the tolerance.
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) continue;
    // The sign puts B's first point on the upper side of A's first point.
    const double a0 = along(n, b[0]), b0 = along(n, a[0]);
    const double s = a0 < b0 ? -1.0 : 1.0;
    double highestA = s * b0;
    for (int32_t i = 1; i < countA; ++i) highestA = std::max(highestA, s * along(n, a[i]));
    if (!(s * a0 - highestA > tolerance)) continue;
    double lowestB = s * a0;
    for (int32_t i = 1; i < countB; ++i) lowestB = std::min(lowestB, s * along(n, b[i]));
    if (lowestB - highestA > tolerance) return true;
  }
  return false;
}

double kvgeSurfacePathLength(const KvGePoint2d& a, const KvGePoint2d& b, const KvGeSurface& surface,
                             int32_t n) {
  if (n <= 0) return 0.0;
  double length = 0.0;
  KvGePoint3d previous = surface.evalPoint(a);
  for (int32_t k = 1; k <= n; ++k) {
    const double t = double(k) / n;
    const KvGePoint3d next = surface.evalPoint(a + (b - a) * t);
    length += next.distanceTo(previous);
    previous = next;
  }
  return length;
}

double kvgeSurfaceDistanceToBox(const KvGeRange& u, const KvGeRange& v, const KvGePoint2d& uv,
                                const KvGeSurface& surface) {
  const KvGePoint2d clamped(std::clamp(uv.x, u.lowerBound, std::max(u.lowerBound, u.upperBound)),
                            std::clamp(uv.y, v.lowerBound, std::max(v.lowerBound, v.upperBound)));
  if (clamped.x == uv.x && clamped.y == uv.y) return 0.0;
  return kvgeSurfacePathLength(clamped, uv, surface, 2);
}

double kvgeSurfaceDistanceBetweenBoxes(const KvGeRange& u1, const KvGeRange& v1,
                                       const KvGeRange& u2, const KvGeRange& v2,
                                       const KvGeSurface& surface) {
  const double hu = std::min(u1.upperBound, u2.upperBound);
  const double lu = std::max(u1.lowerBound, u2.lowerBound);
  const double hv = std::min(v1.upperBound, v2.upperBound);
  const double lv = std::max(v1.lowerBound, v2.lowerBound);
  if (hu >= lu && hv >= lv) return 0.0;
  if (hu <= lu && hv <= lv) return kvgeSurfacePathLength({lu, lv}, {hu, hv}, surface, 2);
  if (hu >= lu)
    return std::min(kvgeSurfacePathLength({lu, hv}, {lu, lv}, surface, 2),
                    kvgeSurfacePathLength({hu, hv}, {hu, lv}, surface, 2));
  return std::min(kvgeSurfacePathLength({hu, lv}, {lu, lv}, surface, 2),
                  kvgeSurfacePathLength({hu, hv}, {lu, hv}, surface, 2));
}

double kvgeCurveLengthEstimate(const KvGeCurve3d& curve, const KvGeRange& range, int32_t n) {
  if (n <= 0) return 0.0;
  const double lo = range.lowerBound, hi = range.upperBound;
  double length = 0.0;
  KvGePoint3d previous = curve.evalPoint(lo);
  for (int32_t k = 1; k <= n; ++k) {
    const KvGePoint3d next = curve.evalPoint(lo + (hi - lo) * k / n);
    length += next.distanceTo(previous);
    previous = next;
  }
  return length;
}

bool kvgePlaneUvBoxInBox(const KvGePlanarEnt& plane, const KvGeExtents3d& box, KvGeUvBox& uvBox,
                         const KvGeTolerance& tol) {
  KvGePoint3d origin;
  KvGeVector3d uAxis, vAxis;
  plane.getOriginAndAxes(origin, uAxis, vAxis);
  KvGeVector3d normal = uAxis.cross(vAxis);
  if (normal.normalizeGetLength(1e-300) == 0.0 || !box.isValidExtents()) return false;
  KvGeExtents2d params;
  const auto add = [&](const KvGePoint3d& p) { params.include(plane.paramOfPoint(p)); };
  const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
  for (int axis = 0; axis < 3; ++axis) {
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const double length = box.maxPoint[axis] - box.minPoint[axis];
    KvGeVector3d direction;
    (axis == 0 ? direction.x : axis == 1 ? direction.y : direction.z) = 1.0;
    for (int i = 0; i < 4; ++i) {
      double start[3];
      start[axis] = box.minPoint[axis];
      start[a] = corners[i & 1][a];
      start[b] = corners[i >> 1][b];
      const KvGePoint3d from(start[0], start[1], start[2]);
      bool inPlane = false;
      KvGePoint3d crossing;
      if (!kvgeIntersectLinePlane(origin, normal, from, direction, tol, inPlane, crossing))
        continue;
      if (inPlane) {
        add(from);
        add(from + direction * length);
        continue;
      }
      const double along = (crossing - from).dotProduct(direction);
      if (along >= -tol.equalVector && along <= length + tol.equalVector) add(crossing);
    }
  }
  if (!params.isValidExtents()) return false;
  uvBox.u = KvGeParamInterval(params.minPoint.x, params.maxPoint.x);
  uvBox.v = KvGeParamInterval(params.minPoint.y, params.maxPoint.y);
  return true;
}

bool kvgeSurfaceNormalOpposesUv(const KvGeSurfaceImpl& surface) {
  // Interior samples, away from the seams and poles where Su x Sv vanishes.
  static constexpr double kSamples[5][2] = {{0.61695324047886, 0.42991253516824},
                                            {0.49538134002008, 0.458926038553608},
                                            {0.588252313691587, 0.720884815828878},
                                            {0.484376226056007, 0.720667761924444},
                                            {0.498524688421029, 0.383856774569213}};
  KvGeParamInterval uRange, vRange;
  surface.getEnvelope(uRange, vRange);
  const auto at = [](const KvGeParamInterval& range, double a) {
    return range.boundedBelow && range.boundedAbove
               ? (1.0 - a) * range.lowerBound + a * range.upperBound
               : a;
  };
  double bestWeight = -1.0;
  double bestDot = 0.0;
  for (const auto& sample : kSamples) {
    KvGeVector3d m[4];
    KvGeVector3d normal;
    surface.evaluate(KvGePoint2d(at(uRange, sample[0]), at(vRange, sample[1])), 1, m, &normal);
    // Unit, so that the weight favours a sample with a normal over one where Su x Sv vanishes,
    // not a sample where the parametrisation merely runs faster.
    KvGeVector3d n = m[2].cross(m[1]);
    KvGe::ErrorCondition status;
    n.normalizeChecked(kvgeDefaultTolerance, status);
    const double weight = n.dotProduct(n) * normal.dotProduct(normal);
    if (weight > bestWeight) {
      bestWeight = weight;
      bestDot = n.dotProduct(normal);
    }
  }
  return bestDot < 0.0;
}

KvGeExtents2d& kvgeCurve2dExtentsBySampling(KvGeExtents2d& box, const KvGeCurve2dImpl& curve,
                                            const KvGeParamInterval* range,
                                            const KvGeMatrix2d* matrix) {
  box = KvGeExtents2d();
  KvGeParamInterval over;
  if (!samplingRange(curve, range, over) || !over.isBounded()) return box;
  KvArray<KvGePoint2d> points;
  curve.samplePointsBetween(over.lowerBound, over.upperBound, 1e-5, points, nullptr);
  const KvGeMatrix2d toFrame = matrix ? matrix->inverted() : KvGeMatrix2d();
  for (KvGePoint2d p : points) {
    if (matrix) p.applyMatrix(toFrame);
    box.include(p);
  }
  return box;
}

KvGeExtents3d& kvgeCurve3dExtentsBySampling(KvGeExtents3d& box, const KvGeCurve3dImpl& curve,
                                            const KvGeParamInterval* range,
                                            const KvGeMatrix3d* matrix) {
  box = KvGeExtents3d();
  KvGeParamInterval over;
  if (!samplingRange(curve, range, over) || !over.isBounded()) return box;
  if (!matrix) return box = curve.sampleExtents(over.lowerBound, over.upperBound, 1e-5);
  KvArray<KvGePoint3d> points;
  curve.appendSamplePoints(over.lowerBound, over.upperBound, 1e-5, points, nullptr);
  // applyMatrix divides by the projective row, so a perspective frame maps the points too.
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  for (KvGePoint3d p : points) {
    if (matrix) p.applyMatrix(toFrame);
    box.include(p);
  }
  return box;
}

KvGeExtents2d kvgeCurve2dTightExtents(const KvGeCurve2d& curve, const KvGeParamInterval* range) {
  KvGeExtents2d box;
  if (const auto* nurbs = curve.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d))
    return kvgeCurve2dExtentsBySampling(box, *nurbs, range, nullptr);
  return curve.calcExtents(box, range);
}

KvGeExtents3d kvgeCurve3dTightExtents(const KvGeCurve3d& curve, const KvGeParamInterval* range,
                                      const KvGeMatrix3d* matrix) {
  KvGeExtents3d box;
  if (const auto* nurbs = curve.implOfKind<KvGeNurbCurve3dImpl>(kNurbCurve3d))
    return kvgeCurve3dExtentsBySampling(box, *nurbs, range, matrix);
  return curve.calcExtents(range, matrix);
}

KvGeExtents3d& kvgeSurfaceExtentsBySampling(KvGeExtents3d& extents, const KvGeSurfaceImpl& surface,
                                            const KvGeUvBox& box, const KvGeMatrix3d* matrix) {
  extents = KvGeExtents3d();
  KvGeParamInterval uEnvelope, vEnvelope;
  surface.getEnvelope(uEnvelope, vEnvelope);
  // A direction in which the surface closes over a bounded envelope repeats with the envelope's
  // width: a range beyond it, or across its seam, is taken modulo that period rather than cut
  // away. Any other range is cut to the envelope.
  struct Direction {
    KvGeParamInterval range;
    double period = 0.0;
    double low = 0.0, high = 0.0;
    double at(int32_t i) const {
      const double a = i / 10.0;
      const double t = (1.0 - a) * range.lowerBound + a * range.upperBound;
      return period > 0.0 ? kvgeShiftIntoPeriod(low, high, t, period) : t;
    }
  };
  const auto direction = [](const KvGeParamInterval& range, const KvGeParamInterval& envelope,
                            bool closed) {
    Direction d;
    const double width = envelope.upperBound - envelope.lowerBound;
    if (closed && envelope.isBounded() && width > 0.0 && std::isfinite(width)) {
      d.range = range.isBounded() && std::isfinite(range.lowerBound) &&
                        std::isfinite(range.upperBound) &&
                        range.upperBound - range.lowerBound < width
                    ? range
                    : envelope;
      d.period =
          d.range.lowerBound == envelope.lowerBound && d.range.upperBound == envelope.upperBound
              ? 0.0
              : width;
      d.low = envelope.lowerBound;
      d.high = envelope.upperBound;
      return d;
    }
    if (!range.overlapWith(envelope, d.range) || !d.range.isBounded()) throw KvError(eInvalidInput);
    return d;
  };
  const Direction u = direction(box.u, uEnvelope, surface.isClosedInU(kvgeDefaultTolerance));
  const Direction v = direction(box.v, vEnvelope, surface.isClosedInV(kvgeDefaultTolerance));
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (int32_t i = 0; i <= 10; ++i) {
    for (int32_t j = 0; j <= 10; ++j) {
      KvGePoint3d p = surface.evalPoint(KvGePoint2d(u.at(i), v.at(j)));
      if (matrix) p.applyMatrix(inverse);
      extents.include(p);
    }
  }
  return extents;
}
