#include <cmath>

#include "KvError.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3dImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGeSplineEnt2d.h"
#include "KvGeSplineEnt3d.h"
#include "KvGeSplineEntImpl.h"
#include "KvRaise.h"

// --- implementation defaults
// ----------------------------------------------------------------------

namespace {

template <class T>
T notImplemented(const KvChar* method, int32_t kind, T fallback) {
  kvgeRaiseNotImplemented(method, kind);
  return fallback;
}

}  // namespace

KvGeEntity3dImpl* KvGeSplineEnt3dImpl::copy() const {
  return notImplemented<KvGeEntity3dImpl*>(u"KvGeSplineEnt3dImpl::copy", kind(), nullptr);
}

void KvGeSplineEnt3dImpl::getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                                      KvGePoint3d& end) const {
  getInterval(interval);
  start = startPoint();
  end = endPoint();
}

bool KvGeSplineEnt3dImpl::isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const {
  const int32_t n = numControlPoints();
  if (n <= 1) return false;
  const KvGePoint3d first = controlPointAt(0), last = controlPointAt(n - 1);
  // Three or more control points that end where they start make a closed curve.
  if (n >= 3 && first.isEqualTo(last)) return false;
  const KvGeVector3d direction = last - first;
  // Two ends in one place name no line to be straight along.
  if (!(direction.length() > 0.0)) return false;
  const KvGeLine3dImpl carrier(first, direction);
  for (int32_t i = 1; i + 1 < n; ++i) {
    const KvGePoint3d p = controlPointAt(i);
    const double t = (p - first).dotProduct(direction) / direction.lengthSqrd();
    if (p.distanceTo(first + direction * t) > tol.equalPoint) return false;
  }
  if (line) *line = carrier;
  return true;
}

bool KvGeSplineEnt3dImpl::isPeriodic(double& period) const {
  if (!periodic_) return false;
  period = endParam() - startParam();
  return true;
}

bool KvGeSplineEnt3dImpl::isRational() const {
  return notImplemented(u"KvGeSplineEnt3dImpl::isRational", kind(), false);
}
int32_t KvGeSplineEnt3dImpl::degree() const {
  return notImplemented(u"KvGeSplineEnt3dImpl::degree", kind(), 0);
}
int32_t KvGeSplineEnt3dImpl::numKnots() const { return knots_.length(); }
int32_t KvGeSplineEnt3dImpl::continuityAtKnot(int32_t, const KvGeTolerance&) const {
  return notImplemented(u"KvGeSplineEnt3dImpl::continuityAtKnot", kind(), 0);
}
double KvGeSplineEnt3dImpl::knotAt(int32_t i) const {
  if (i < 0 || i >= numKnots()) throw KvError_InvalidIndex();
  return knots_[i];
}
void KvGeSplineEnt3dImpl::setKnotAt(int32_t i, double value) {
  if (i < 0 || i >= numKnots()) throw KvError_InvalidIndex();
  knots_.setKnotAt(i, value);
}
int32_t KvGeSplineEnt3dImpl::numControlPoints() const {
  return notImplemented(u"KvGeSplineEnt3dImpl::numControlPoints", kind(), 0);
}
KvGePoint3d KvGeSplineEnt3dImpl::controlPointAt(int32_t) const {
  return notImplemented(u"KvGeSplineEnt3dImpl::controlPointAt", kind(), KvGePoint3d());
}
void KvGeSplineEnt3dImpl::setControlPointAt(int32_t, const KvGePoint3d&) {
  kvgeRaiseNotImplemented(u"KvGeSplineEnt3dImpl::setControlPointAt", kind());
}
double KvGeSplineEnt3dImpl::startParam() const { return interval_.lowerBound; }
double KvGeSplineEnt3dImpl::endParam() const { return interval_.upperBound; }
double KvGeSplineEnt3dImpl::knotRangeStart() const {
  const int32_t index = periodic_ || order() < 1 ? 0 : order() - 1;
  if (index >= knots_.length()) throw KvError_InvalidIndex();
  return knots_[index];
}
double KvGeSplineEnt3dImpl::knotRangeEnd() const {
  const int32_t index = periodic_ || order() < 1 ? knots_.length() - 1 : knots_.length() - order();
  if (index < 0 || index >= knots_.length()) throw KvError_InvalidIndex();
  return knots_[index];
}
bool KvGeSplineEnt3dImpl::hasFitData() const {
  return notImplemented(u"KvGeSplineEnt3dImpl::hasFitData", kind(), false);
}

void KvGeSplineEnt2dImpl::getInterval(KvGeParamInterval& interval, KvGePoint2d& start,
                                      KvGePoint2d& end) const {
  getInterval(interval);
  start = pointAtStart();
  end = pointAtEnd();
}

bool KvGeSplineEnt2dImpl::isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const {
  const int32_t n = numControlPoints();
  if (n < 2 || isClosedLoop(kvgeDefaultTolerance)) return false;
  const KvGePoint2d first = controlPointAt(0);
  const KvGeVector2d direction = controlPointAt(n - 1) - first;
  const double squared = direction.x * direction.x + direction.y * direction.y;
  if (!(squared > 0.0)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const KvGeVector2d d = controlPointAt(i) - first;
    // The distance from the carrier: the cross product over the direction's length.
    if (std::fabs(d.x * direction.y - d.y * direction.x) > tol.equalPoint * std::sqrt(squared))
      return false;
  }
  if (line) line->set(first, direction);
  return true;
}

bool KvGeSplineEnt2dImpl::isPeriodic(double& period) const {
  if (!periodic_) return false;
  period = endParam() - startParam();
  return true;
}

KvGeEntity2dImpl* KvGeSplineEnt2dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeSplineEnt2dImpl::copy", kind());
  return nullptr;
}

bool KvGeSplineEnt2dImpl::isRational() const {
  return notImplemented(u"KvGeSplineEnt2dImpl::isRational", kind(), false);
}
int32_t KvGeSplineEnt2dImpl::degree() const {
  return notImplemented(u"KvGeSplineEnt2dImpl::degree", kind(), 0);
}
int32_t KvGeSplineEnt2dImpl::numKnots() const { return knots_.length(); }
int32_t KvGeSplineEnt2dImpl::continuityAtKnot(int32_t, const KvGeTolerance&) const {
  return notImplemented(u"KvGeSplineEnt2dImpl::continuityAtKnot", kind(), 0);
}
double KvGeSplineEnt2dImpl::knotAt(int32_t i) const {
  if (i < 0 || i >= numKnots()) throw KvError_InvalidIndex();
  return knots_[i];
}
void KvGeSplineEnt2dImpl::setKnotAt(int32_t i, double value) {
  if (i < 0 || i >= numKnots()) throw KvError_InvalidIndex();
  knots_.setKnotAt(i, value);
}
int32_t KvGeSplineEnt2dImpl::numControlPoints() const {
  return notImplemented(u"KvGeSplineEnt2dImpl::numControlPoints", kind(), 0);
}
KvGePoint2d KvGeSplineEnt2dImpl::controlPointAt(int32_t) const {
  return notImplemented(u"KvGeSplineEnt2dImpl::controlPointAt", kind(), KvGePoint2d());
}
void KvGeSplineEnt2dImpl::setControlPointAt(int32_t, const KvGePoint2d&) {
  kvgeRaiseNotImplemented(u"KvGeSplineEnt2dImpl::setControlPointAt", kind());
}
double KvGeSplineEnt2dImpl::startParam() const { return interval_.lowerBound; }
double KvGeSplineEnt2dImpl::endParam() const { return interval_.upperBound; }
bool KvGeSplineEnt2dImpl::hasFitData() const {
  return notImplemented(u"KvGeSplineEnt2dImpl::hasFitData", kind(), false);
}

// --- public forwards
// ------------------------------------------------------------------------------

namespace {

// The held implementation as a spline. A class whose implementation reports the spline family
// without deriving from the spline interface answers as not implemented.
template <class SplineImpl, class Entity, class Impl>
SplineImpl& splineOf(const Entity& entity, Impl* impl, const KvChar* method) {
  auto* spline = dynamic_cast<SplineImpl*>(impl);
  if (!spline) {
    kvgeRaiseNotImplemented(method, impl ? impl->kind() : entity.kind());
    kvThrowError(eNotImplementedYet);
  }
  return *spline;
}

}  // namespace

KvGeSplineEnt3dImpl& KvGeSplineEnt3d::spline() const {
  return splineOf<KvGeSplineEnt3dImpl>(*this, impl(), u"KvGeSplineEnt3dImpl");
}

int32_t KvGeSplineEnt3d::degree() const { return spline().degree(); }
int32_t KvGeSplineEnt3d::numKnots() const { return spline().numKnots(); }
int32_t KvGeSplineEnt3d::numControlPoints() const { return spline().numControlPoints(); }
double KvGeSplineEnt3d::startParam() const { return spline().startParam(); }
double KvGeSplineEnt3d::endParam() const { return spline().endParam(); }
bool KvGeSplineEnt3d::hasFitData() const { return spline().hasFitData(); }
double KvGeSplineEnt3d::knotAt(int32_t index) const { return spline().knotAt(index); }

KvGePoint3d& KvGeSplineEnt3d::pointAtStartParam(KvGePoint3d& point) const {
  return point = evalPoint(spline().startParam());
}

KvGePoint3d& KvGeSplineEnt3d::pointAtEndParam(KvGePoint3d& point) const {
  return point = evalPoint(spline().endParam());
}

KvGeSplineEnt3d& KvGeSplineEnt3d::setKnotAt(int32_t index, double value) {
  spline().setKnotAt(index, value);
  return *this;
}

KvGePoint3d& KvGeSplineEnt3d::controlPointAt(int32_t index, KvGePoint3d& point) const {
  return point = spline().controlPointAt(index);
}

KvGeSplineEnt3d& KvGeSplineEnt3d::setControlPointAt(int32_t index, const KvGePoint3d& point) {
  spline().setControlPointAt(index, point);
  return *this;
}

KvGeSplineEnt2dImpl& KvGeSplineEnt2d::spline() const {
  return splineOf<KvGeSplineEnt2dImpl>(*this, impl(), u"KvGeSplineEnt2dImpl");
}

int32_t KvGeSplineEnt2d::degree() const { return spline().degree(); }
int32_t KvGeSplineEnt2d::numKnots() const { return spline().numKnots(); }
int32_t KvGeSplineEnt2d::numControlPoints() const { return spline().numControlPoints(); }
double KvGeSplineEnt2d::startParam() const { return spline().startParam(); }
double KvGeSplineEnt2d::endParam() const { return spline().endParam(); }
bool KvGeSplineEnt2d::hasFitData() const { return spline().hasFitData(); }
double KvGeSplineEnt2d::knotAt(int32_t index) const { return spline().knotAt(index); }

KvGePoint2d& KvGeSplineEnt2d::pointAtStart(KvGePoint2d& point) const {
  return point = spline().pointAtStart();
}

KvGePoint2d& KvGeSplineEnt2d::pointAtEnd(KvGePoint2d& point) const {
  return point = spline().pointAtEnd();
}

KvGeSplineEnt2d& KvGeSplineEnt2d::setKnotAt(int32_t index, double value) {
  spline().setKnotAt(index, value);
  return *this;
}

KvGePoint2d& KvGeSplineEnt2d::controlPointAt(int32_t index, KvGePoint2d& point) const {
  return point = spline().controlPointAt(index);
}

KvGeSplineEnt2d& KvGeSplineEnt2d::setControlPointAt(int32_t index, const KvGePoint2d& point) {
  spline().setControlPointAt(index, point);
  return *this;
}
