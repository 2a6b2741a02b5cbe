// The spline's answers to the curve interface that need the geometry library's heavier
// operations: parameters of points, lengths, conversion from geometry curves and splitting.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvDbSpline.h"
#include "KvDbSplineImpl.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kSplineParamSlack = 1e-10;

// The length tolerance scales with the control polygon so that small and large splines are
// measured alike; beyond 0.01 the answer would be visibly coarse.
double lengthTolerance(const KvGeNurbCurve3d& curve) {
  double polygon = 0.0;
  const int32_t n = curve.numControlPoints();
  for (int32_t i = 1; i < n; ++i)
    polygon += curve.controlPointAt(i).distanceTo(curve.controlPointAt(i - 1));
  return std::min(1e-6 * polygon, 0.01);
}

// The curve trimmed to the interval; null and the code when it cannot be.
std::unique_ptr<KvGeNurbCurve3d> trimmedToInterval(const KvGeNurbCurve3d& curve,
                                                   const KvGeParamInterval& range,
                                                   KvResult& result) {
  result = eInvalidInput;
  if (!range.boundedBelow || !range.boundedAbove) return nullptr;
  const KvGeKnotSequence& knots = curve.knots();
  const int32_t degree = curve.degree();
  const int32_t count = curve.numControlPoints();
  if (degree < 0 || count <= degree || knots.length() <= count) return nullptr;
  const double low = knots[degree];
  const double high = knots[count];
  const double tol = knots.tolerance();
  auto copy = std::make_unique<KvGeNurbCurve3d>(curve);
  result = eOk;
  if (std::fabs(range.lowerBound - low) <= tol && std::fabs(range.upperBound - high) <= tol)
    return copy;
  if (range.lowerBound >= low - tol && range.upperBound <= high + tol) {
    copy->hardTrimByParams(std::max(range.lowerBound, low), std::min(range.upperBound, high));
    return copy;
  }
  double period = 0.0;
  if (!curve.isPeriodic(period) || !(period > 0.0)) {
    result = eInvalidInput;
    return nullptr;
  }
  // Whole periods bring both ends into the range; the piece past the seam follows the first.
  const double from = range.lowerBound - std::floor((range.lowerBound - low) / period) * period;
  const double to = range.upperBound - std::floor((range.upperBound - low) / period) * period;
  KvGeNurbCurve3d tail(curve);
  copy->hardTrimByParams(from, high);
  tail.hardTrimByParams(low, to);
  copy->joinWith(&tail);
  return copy;
}

}  // namespace

KvResult KvDbSpline::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  if (const KvSmartPtr<KvDbSplinePE> pe = KvDbSplinePE::query(this))
    return pe->paramFromPoint(this, point, param);
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->numKnots() == 0) return eDegenerateGeometry;
  param = impl->parameterOf(point);
  if (param < impl->startParam() - kSplineParamSlack ||
      param > impl->endParam() + kSplineParamSlack)
    return eInvalidInput;
  return impl->evalPoint(param).isEqualTo(point) ? eOk : eInvalidInput;
}

KvResult KvDbSpline::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  // A curve without knots has no start to measure from: degenerate, not a length of 0.
  if (impl->numKnots() == 0) return eDegenerateGeometry;
  const double start = impl->startParam();
  const double t = std::clamp(param, start, std::max(start, impl->endParam()));
  const double tol = lengthTolerance(*impl);
  dist = t > start ? impl->length(start, t, KvGeTolerance{tol, tol}) : 0.0;
  return eOk;
}

KvResult KvDbSpline::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->numKnots() == 0) return eDegenerateGeometry;
  try {
    param = impl->paramAtLength(impl->startParam(), dist, true);
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvResult KvDbSpline::areaOf(double& area) const {
  requireOpenForRead();
  if (const KvSmartPtr<KvDbSplinePE> pe = KvDbSplinePE::query(this)) return pe->areaOf(this, area);
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  KvGeExtents3d box;
  for (int32_t i = 0; i < impl->numControlPoints(); ++i)
    box.include(impl->controlPointAt(i));
  const double diagonal =
      impl->numControlPoints() > 0 ? box.minPoint.distanceTo(box.maxPoint) : 0.0;
  const double tol = std::max(1e-4 * diagonal, 1e-10);
  double value = 0.0;
  try {
    if (!impl->area(0.0, 0.0, value, KvGeTolerance{tol, tol})) return eNotApplicable;
  } catch (const KvError&) {
    return eNotApplicable;
  }
  area = value;
  return eOk;
}

KvResult KvDbSpline::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  curve = std::make_unique<KvGeNurbCurve3d>(*KvDbSplineImpl::of(this));
  return eOk;
}

KvResult KvDbSpline::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                 const KvGeTolerance&) {
  requireOpenForWrite();
  const int32_t kind = curve.kind();
  if (kind != kCircArc3d && kind != kEllipArc3d && kind != kLineSeg3d && kind != kNurbCurve3d)
    return eNotImplementedYet;
  KvResult result = eOk;
  std::unique_ptr<KvGeNurbCurve3d> trimmed;
  try {
    KvGeParamInterval range;
    curve.getInterval(range);
    if (kind == kNurbCurve3d) {
      trimmed = trimmedToInterval(static_cast<const KvGeNurbCurve3d&>(curve), range, result);
    } else {
      // The conversion covers the curve's own interval; trimming it again finds nothing to cut
      // once the parameters are the converted curve's.
      const KvGeNurbCurve3d converted(curve);
      KvGeParamInterval own;
      converted.getInterval(own);
      trimmed = trimmedToInterval(converted, own, result);
    }
  } catch (const KvError& e) {
    return e.resultCode();
  }
  if (!trimmed) return result;
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  static_cast<KvGeNurbCurve3d&>(*impl) = *trimmed;
  if (trimmed->hasFitData())
    impl->splineFlags_ |= KvDbSplineBits::kFitType;
  else
    impl->splineFlags_ &= ~KvDbSplineBits::kFitType;
  impl->markGeometryChanged();
  return eOk;
}

KvResult KvDbSpline::splitAtParams(const KvArray<double>& params,
                                   KvArray<KvSmartPtr<KvDbEntity>>& curves) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  std::vector<double> sorted(params.begin(), params.end());
  std::stable_sort(sorted.begin(), sorted.end());
  curves.clear();
  curves.reserve(int32_t(sorted.size()) + 1);
  const double tol = impl->knots().tolerance();
  KvGeParamInterval range;
  impl->getInterval(range);
  auto emit = [&](const KvGeNurbCurve3d& piece) {
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    spline->copyPropertiesFrom(this);
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvArray<KvGePoint3d> points;
    KvGeKnotSequence knots;
    KvArray<double> weights;
    piece.getDefinition(degree, rational, periodic, knots, points, weights);
    spline->setNurbsData(degree, rational, false, periodic, points, knots, weights,
                         impl->controlPointTolerance_);
    curves.append(KvSmartPtr<KvDbEntity>(spline.get()));
  };
  std::unique_ptr<KvGeCurve3d> working = std::make_unique<KvGeNurbCurve3d>(*impl);
  bool havePrevious = false;
  double previous = 0.0;
  for (const double t : sorted) {
    if (t < range.lowerBound + tol) continue;
    if (t > range.upperBound - tol) break;
    if (havePrevious && std::fabs(t - previous) <= 1e-10) continue;
    havePrevious = true;
    previous = t;
    KvGeCurve3d* head = nullptr;
    KvGeCurve3d* tail = nullptr;
    working->getSplitCurves(t, head, tail);
    std::unique_ptr<KvGeCurve3d> ownedHead(head), ownedTail(tail);
    if (!ownedHead && !ownedTail) break;
    if (ownedHead && ownedTail) emit(KvGeNurbCurve3d(*ownedHead));
    working = ownedTail ? std::move(ownedTail) : std::move(ownedHead);
  }
  emit(KvGeNurbCurve3d(*working));
  return eOk;
}

KvResult KvDbSpline::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  const int32_t degree = impl->degree();
  const int32_t count = impl->numControlPoints();
  const KvGeKnotSequence& knots = impl->knots();
  KvArray<double> values;
  KvArray<int32_t> multiplicities;
  knots.getDistinctKnots(values, &multiplicities);
  KvArray<double> corners;
  // Knots are sorted, so the last occurrence of each distinct value is its span index.
  int32_t last = -1;
  for (int32_t i = 0; i < values.length(); ++i) {
    last += multiplicities[i];
    if (i == 0 || i == values.length() - 1 || multiplicities[i] < degree) continue;
    const int32_t at = last - degree;
    if (at < 1 || at + 1 >= count) continue;
    const KvGePoint3d corner = impl->controlPointAt(at);
    int32_t before = at - 1;
    while (before > 0 && impl->controlPointAt(before).isEqualTo(corner))
      --before;
    const KvGePoint3d earlier = impl->controlPointAt(before);
    KvGe::ErrorCondition status = KvGe::kOk;
    if (!(corner - earlier)
             .parallelWithin(impl->controlPointAt(at + 1) - earlier, kvgeDefaultTolerance, status))
      corners.append(values[i]);
  }
  if (corners.isEmpty()) return eNotApplicable;
  KvArray<KvSmartPtr<KvDbEntity>> curves;
  const KvResult split = splitAtParams(corners, curves);
  if (split != eOk) return split;
  for (const KvSmartPtr<KvDbEntity>& curve : curves)
    pieces.append(KvDbObjectPtr(curve.get()));
  return eOk;
}
