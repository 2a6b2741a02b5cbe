#include "KvDbSpline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbEntityImpl.h"
#include "KvDbMessageText.h"
#include "KvDbSplineImpl.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

namespace {

constexpr double kParamSlack = 1e-10;
constexpr int32_t kMsgCoincidentControlPoints = 760;
constexpr int32_t kMsgKnotVector = 761;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;

using namespace KvDbSplineBits;

// Points in one plane: status 0 and the plane's unit normal; on one line or in one place: 13
// (degenerate); otherwise 12 (not coplanar). The tolerance grows with the points' spread.
int32_t planarityOf(const std::vector<KvGePoint3d>& points, KvGeVector3d& normal) {
  if (points.empty()) return KvGe::kDegenerateGeometry;
  const KvGePoint3d& origin = points.front();
  double farthest = 0.0;
  KvGeVector3d axis;
  for (const KvGePoint3d& p : points) {
    const double d = p.distanceTo(origin);
    if (d > farthest) {
      farthest = d;
      axis = p - origin;
    }
  }
  const double tol = 1e-10 * std::max(1.0, farthest);
  if (farthest <= tol) return KvGe::kDegenerateGeometry;
  axis = axis * (1.0 / farthest);
  double widest = 0.0;
  KvGeVector3d side;
  for (const KvGePoint3d& p : points) {
    const KvGeVector3d v = p - origin;
    const KvGeVector3d off = v - axis * v.dotProduct(axis);
    const double d = off.length();
    if (d > widest) {
      widest = d;
      side = off;
    }
  }
  if (widest <= tol) return KvGe::kDegenerateGeometry;
  const KvGeVector3d n = axis.cross(side * (1.0 / widest)).unitCopy();
  for (const KvGePoint3d& p : points)
    if (std::fabs((p - origin).dotProduct(n)) > tol) return KvGe::kNonCoplanarGeometry;
  normal = n;
  return KvGe::kOk;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbSpline, KvDbBuiltinType::kSpline, KvDbCurve)
KV_RX_DEFINE_MEMBERS(KvDbSplinePE, KvRxObject, nullptr)

KvDbSplineImpl* KvDbSplineImpl::of(const KvDbSpline* spline) {
  return static_cast<KvDbSplineImpl*>(KvDbEntityImpl::of(spline));
}

void KvDbSplineImpl::markGeometryChanged() {
  cacheFlags_ = uint8_t((cacheFlags_ & ~kPlanar) | kLinear);
}

void KvDbSplineImpl::updatePlanarity() {
  if (!(cacheFlags_ & kLinear) || (cacheFlags_ & kPlanar)) return;
  std::vector<KvGePoint3d> points;
  if (!hasFitData()) {
    const int32_t n = numControlPoints();
    for (int32_t i = 0; i < n; ++i)
      points.push_back(controlPointAt(i));
  } else {
    const KvArray<KvGePoint3d>& fit = fitPoints();
    points.assign(fit.begin(), fit.end());
    KvGeVector3d start, end;
    bool startDefined = false, endDefined = false;
    getFitTangents(start, end, startDefined, endDefined);
    if (end.lengthSqrd() > 0.0) points.push_back(fit.last() + end);
    if (start.lengthSqrd() > 0.0) points.push_back(fit.first() + start);
  }
  KvGeVector3d normal;
  const int32_t status = planarityOf(points, normal);
  if (status == KvGe::kNonCoplanarGeometry) {
    cacheFlags_ = uint8_t(cacheFlags_ & ~(kPlanar | kLinear));
  } else if (status != KvGe::kOk) {
    cacheFlags_ = uint8_t(cacheFlags_ | kPlanar | kLinear);
  } else {
    cacheFlags_ = uint8_t((cacheFlags_ | kPlanar) & ~kLinear);
    planeNormal_ = normal.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, -1.0))
                       ? KvGeVector3d(0.0, 0.0, 1.0)
                       : normal;
  }
}

bool KvDbSplineImpl::endsCoincide() const {
  if (hasFitData()) {
    const KvArray<KvGePoint3d>& fit = fitPoints();
    return fit.first().distanceTo(fit.last()) < 1e-6;
  }
  const int32_t n = numControlPoints();
  if (n == 0) throw KvError(eDegenerateGeometry);
  return controlPointAt(0).distanceTo(controlPointAt(n - 1)) < 1e-6;
}

void KvDbSplineImpl::drawExtras(KvGiWorldDraw* worldDraw) const {
  if (!(splineFlags_ & kShowControlPoints)) return;
  const int32_t n = numControlPoints();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint3d dot[2] = {controlPointAt(i), controlPointAt(i)};
    worldDraw->worldGeometry().emitPolyline(2, dot, nullptr, -1);
  }
}

void KvDbSplineImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  int32_t message = 0;
  try {
    const int32_t n = numControlPoints();
    bool coincident = true;
    for (int32_t i = 1; i < n && coincident; ++i)
      coincident = controlPointAt(i).distanceTo(controlPointAt(i - 1)) <= 1e-8;
    if (coincident) {
      message = kMsgCoincidentControlPoints;
    } else {
      const KvGeKnotSequence& k = knots();
      for (int32_t i = 1; i < k.length() && !message; ++i)
        if (k[i] < k[i - 1]) message = kMsgKnotVector;
    }
  } catch (const KvError&) {
    // A definition that cannot even be built has no usable control points.
    message = kMsgCoincidentControlPoints;
  }
  if (!message) return;
  info.addErrorsFound(1);
  info.printError(self, kvdbMessageText(self, message), kvdbMessageText(self, kMsgInvalid),
                  kvdbMessageText(self, kMsgRemoved));
  if (info.isFixing()) {
    self->setErased(true);
    info.addErrorsFixed(1);
  }
}

// --- public operations --------------------------------------------------------------------------

KvDbSpline::KvDbSpline() : KvDbCurve(new KvDbSplineImpl()) {
  KvArray<KvGePoint3d> points;
  points.append(KvGePoint3d(0.0, 0.0, 0.0));
  points.append(KvGePoint3d(1.0, 0.0, 0.0));
  KvDbSplineImpl::of(this)->setFitData(points, KvGeVector3d::kXAxis, KvGeVector3d::kXAxis,
                                       kvgeDefaultTolerance);
}

KvDbSpline::KvDbSpline(KvDbSplineImpl* impl) : KvDbCurve(impl) {}

KvDbSpline::SplineType KvDbSpline::splineType() const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->isFitType() ? kFitPoints : kControlPoints;
}

KvResult KvDbSpline::setSplineType(SplineType type) {
  requireOpenForWrite();
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if ((type == kFitPoints) == impl->isFitType()) return eOk;
  if (type == kControlPoints) {
    impl->splineFlags_ &= ~kFitType;
    return eOk;
  }
  impl->splineFlags_ |= kFitType;
  if (!impl->hasFitData())
    impl->buildFitData(KvGe::KvGeKnotParameterization(impl->knotParameterization_));
  return eOk;
}

int32_t KvDbSpline::knotParameterization() const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->knotParameterization_;
}

int32_t KvDbSpline::degree() const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->KvGeNurbCurve3d::degree();
}

int32_t KvDbSpline::numControlPoints() const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->KvGeNurbCurve3d::numControlPoints();
}

KvGePoint3d KvDbSpline::controlPointAt(int32_t index) const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->KvGeNurbCurve3d::controlPointAt(index);
}

int32_t KvDbSpline::numFitPoints() const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->KvGeNurbCurve3d::numFitPoints();
}

KvGePoint3d KvDbSpline::fitPointAt(int32_t index) const {
  requireOpenForRead();
  return KvDbSplineImpl::of(this)->KvGeNurbCurve3d::fitPoints().checkedAt(index);
}

KvResult KvDbSpline::nurbsData(int32_t& degree, bool& rational, bool& closed, bool& periodic,
                               KvArray<KvGePoint3d>& controlPoints, KvGeKnotSequence& knots,
                               KvArray<double>& weights, double& controlPointTolerance) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  bool stored = false;
  impl->getDefinition(degree, rational, stored, knots, controlPoints, weights);
  periodic = !controlPoints.isEmpty() && impl->endsCoincide();
  controlPointTolerance = impl->controlPointTolerance_;
  closed = !controlPoints.isEmpty() &&
           controlPoints.first().distanceTo(controlPoints.last()) < controlPointTolerance;
  return eOk;
}

KvResult KvDbSpline::nurbsData(int32_t& degree, bool& rational, bool& closed, bool& periodic,
                               KvArray<KvGePoint3d>& controlPoints, KvArray<double>& knots,
                               KvArray<double>& weights, double& controlPointTolerance,
                               double& knotTolerance) const {
  KvGeKnotSequence sequence;
  const KvResult result = nurbsData(degree, rational, closed, periodic, controlPoints, sequence,
                                    weights, controlPointTolerance);
  knots = sequence.asArray();
  knotTolerance = sequence.tolerance();
  return result;
}

KvResult KvDbSpline::setNurbsData(int32_t degree, bool rational, bool closed, bool periodic,
                                  const KvArray<KvGePoint3d>& controlPoints,
                                  const KvGeKnotSequence& knots, const KvArray<double>& weights,
                                  double controlPointTolerance) {
  requireOpenForWrite();
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  // Built aside first, so that a refused definition leaves the spline as it was.
  KvGeNurbCurve3d curve(*impl);
  curve.set(degree, controlPoints, knots, rational ? weights : KvArray<double>(), periodic);
  if (closed) curve.makeClosed();
  static_cast<KvGeNurbCurve3d&>(*impl) = curve;
  impl->controlPointTolerance_ = controlPointTolerance;
  impl->splineFlags_ &= ~kFitType;
  impl->markGeometryChanged();
  return eOk;
}

KvResult KvDbSpline::setNurbsData(int32_t degree, bool rational, bool closed, bool periodic,
                                  const KvArray<KvGePoint3d>& controlPoints,
                                  const KvArray<double>& knots, const KvArray<double>& weights,
                                  double controlPointTolerance, double knotTolerance) {
  return setNurbsData(degree, rational, closed, periodic, controlPoints,
                      KvGeKnotSequence(knots, knotTolerance), weights, controlPointTolerance);
}

KvResult KvDbSpline::setFitData(const KvArray<KvGePoint3d>& fitPoints, int32_t degree,
                                double fitTolerance, const KvGeVector3d& startTangent,
                                const KvGeVector3d& endTangent) {
  requireOpenForWrite();
  for (int32_t i = 0; i < fitPoints.length(); ++i) {
    const bool tooFar = fitPoints[i].asVector().length() > 1e31 ||
                        (i > 0 && fitPoints[i].distanceTo(fitPoints[i - 1]) > 1e16);
    if (tooFar) {
      kvgeErrorHandler(eGeneralModelingFailure);
      return eGeneralModelingFailure;
    }
  }
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  impl->KvGeNurbCurve3d::setFitData(degree, fitPoints, KvGeTolerance{fitTolerance, fitTolerance});
  if (!impl->isFitType()) {
    impl->splineFlags_ |= kFitType;
    if (!impl->hasFitData())
      impl->buildFitData(KvGe::KvGeKnotParameterization(impl->knotParameterization_));
  }
  impl->setFitTangents(startTangent, endTangent,
                       startTangent.length() > kvgeDefaultTolerance.equalVector,
                       endTangent.length() > kvgeDefaultTolerance.equalVector);
  impl->markGeometryChanged();
  return eOk;
}

KvResult KvDbSpline::fitData(KvArray<KvGePoint3d>& fitPoints, int32_t& degree, double& fitTolerance,
                             bool& tangentsExist, KvGeVector3d& startTangent,
                             KvGeVector3d& endTangent) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->numFitPoints() == 0) return eNotApplicable;
  fitPoints = impl->KvGeNurbCurve3d::fitPoints();
  degree = impl->KvGeNurbCurve3d::degree();
  KvGeTolerance tol;
  impl->getFitTolerance(tol);
  fitTolerance = tol.equalPoint;
  bool startDefined = false, endDefined = false;
  tangentsExist = impl->getFitTangents(startTangent, endTangent, startDefined, endDefined);
  return eOk;
}

KvResult KvDbSpline::toGeCurve(std::unique_ptr<KvGeNurbCurve3d>& curve) const {
  requireOpenForRead();
  curve = std::make_unique<KvGeNurbCurve3d>(*KvDbSplineImpl::of(this));
  return eOk;
}

bool KvDbSpline::isPlanar() const {
  requireOpenForRead();
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  impl->updatePlanarity();
  return (impl->cacheFlags_ & kPlanar) != 0;
}

KvResult KvDbSpline::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  impl->updatePlanarity();
  if (impl->cacheFlags_ & kLinear) {
    planarity = 2;
    return eDegenerateGeometry;
  }
  if (!(impl->cacheFlags_ & kPlanar)) {
    planarity = 0;
    return eNonCoplanarGeometry;
  }
  const KvGePoint3d origin = impl->hasFitData() ? impl->KvGeNurbCurve3d::fitPoints().first()
                                                : impl->KvGeNurbCurve3d::controlPointAt(0);
  plane.set(origin, impl->planeNormal_);
  planarity = 1;
  return eOk;
}

KvResult KvDbSpline::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  impl->KvGeNurbCurve3d::transformBy(matrix);
  impl->markGeometryChanged();
  transformXData(matrix);
  return eOk;
}

KvResult KvDbSpline::paramOfStart(double& param) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->numKnots() == 0) return eDegenerateGeometry;
  param = impl->startParam();
  return eOk;
}

KvResult KvDbSpline::paramOfEnd(double& param) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->numKnots() == 0) return eDegenerateGeometry;
  param = impl->endParam();
  return eOk;
}

KvResult KvDbSpline::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->KvGeNurbCurve3d::numControlPoints() == 0) return eDegenerateGeometry;
  point = impl->startPoint();
  return eOk;
}

KvResult KvDbSpline::pointOfEnd(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  if (impl->KvGeNurbCurve3d::numControlPoints() == 0) return eDegenerateGeometry;
  point = impl->endPoint();
  return eOk;
}

KvResult KvDbSpline::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  const KvGeKnotSequence& k = impl->knots();
  if (k.isEmpty() || param < k.startParam() - kParamSlack || param > k.endParam() + kParamSlack)
    return eInvalidInput;
  point = impl->evalPoint(param);
  return eOk;
}

namespace {

KvResult derivativeAt(const KvDbSplineImpl* impl, double param, int32_t order,
                      KvGeVector3d& deriv) {
  if (impl->numKnots() == 0) return eInvalidInput;
  if (param < impl->startParam() - kParamSlack || param > impl->endParam() + kParamSlack)
    return eInvalidInput;
  const KvArray<KvGeVector3d> values = impl->evaluate(param, order);
  if (values.length() <= order) return eInvalidInput;
  deriv = values[order];
  return eOk;
}

}  // namespace

KvResult KvDbSpline::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  return derivativeAt(KvDbSplineImpl::of(this), param, 1, deriv);
}

KvResult KvDbSpline::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  return derivativeAt(KvDbSplineImpl::of(this), param, 2, deriv);
}

KvResult KvDbSpline::reverseDirection() {
  requireOpenForWrite();
  KvDbSplineImpl::of(this)->reverseParam();
  return eOk;
}

bool KvDbSpline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  // The extents pass draws the curve too: its control points may lie far off it.
  worldDraw->worldGeometry().emitNurbs(*impl);
  impl->drawExtras(worldDraw);
  return true;
}
