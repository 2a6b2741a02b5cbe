#include "KvGeNurbCurve3d.h"

#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvRaise.h"

KvGeNurbCurve3d::KvGeNurbCurve3d() : KvGeEntity3d(new KvGeNurbCurve3dImpl()) {}

KvGeNurbCurve3d::KvGeNurbCurve3d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint3d>& controlPoints,
                                 const KvArray<double>& weights, bool periodic)
    : KvGeNurbCurve3d() {
  nurb().set(degree, knots, controlPoints, weights, periodic, true);
}

KvGeNurbCurve3d::KvGeNurbCurve3d(const KvGeNurbCurve3d& other)
    : KvGeEntity3d(new KvGeNurbCurve3dImpl(other.nurb())) {}

KvGeNurbCurve3d& KvGeNurbCurve3d::operator=(const KvGeNurbCurve3d& other) {
  if (this != &other) nurb() = other.nurb();
  return *this;
}

KvGeNurbCurve3dImpl& KvGeNurbCurve3d::nurb() const {
  return *static_cast<KvGeNurbCurve3dImpl*>(implOfFamily(*this, kNurbCurve3d));
}

KvGeNurbCurve3d& KvGeNurbCurve3d::set(int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
                                      const KvGeKnotSequence& knots, const KvArray<double>& weights,
                                      bool periodic) {
  nurb().set(degree, knots, controlPoints, weights, periodic, true);
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setAll(
    int32_t degree, const KvArray<KvGePoint3d>& controlPoints, const KvGeKnotSequence& knots,
    const KvArray<double>& weights, const KvArray<KvGePoint3d>& fitPoints,
    const KvGeVector3d& startTangent, const KvGeVector3d& endTangent, bool startDefined,
    bool endDefined, bool periodic, const KvGeTolerance& fitTolerance) {
  KvGeNurbCurve3dImpl& c = nurb();
  if (controlPoints.isEmpty()) {
    // Fit data alone: the definition waits for the lazy rule.
    c.purgeFitData();
    // The degree of a fit curve comes from its interpolation; a stored one out of range is not
    // kept.
    c.degree_ = degree >= 1 && degree <= 100 ? degree : 3;
    c.clearDefinition();
    c.knots_.setTolerance(knots.tolerance());
  } else {
    c.set(degree, knots, controlPoints, weights, periodic, true);
  }
  c.setFitPointsUnique(fitPoints);
  c.startTangent_ = startTangent;
  c.endTangent_ = endTangent;
  c.startDefined_ = startDefined;
  c.endDefined_ = endDefined;
  c.fitTolerance_ = fitTolerance;
  if (controlPoints.isEmpty()) c.periodic_ = periodic;
  return *this;
}

void KvGeNurbCurve3d::getDefinition(int32_t& degree, bool& rational, bool& periodic,
                                    KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                                    KvArray<double>& weights) const {
  const KvGeNurbCurve3dImpl& c = nurb();
  c.makeCurrent();
  periodic = c.periodic_;
  if (c.knots_.isEmpty()) {
    degree = 0;
    rational = false;
    knots = KvGeKnotSequence(c.knots_.tolerance());
    controlPoints.clear();
    weights.clear();
    return;
  }
  degree = c.degree_;
  rational = !c.weights_.isEmpty();
  knots = c.knots_;
  controlPoints = c.controlPoints_;
  weights = c.weights_;
}

int32_t KvGeNurbCurve3d::degree() const {
  nurb().makeCurrent();
  return nurb().degree_;
}

bool KvGeNurbCurve3d::isRational() const {
  nurb().makeCurrent();
  return !nurb().weights_.isEmpty();
}

int32_t KvGeNurbCurve3d::numKnots() const {
  nurb().makeCurrent();
  return nurb().knots_.length();
}

const KvGeKnotSequence& KvGeNurbCurve3d::knots() const {
  nurb().makeCurrent();
  return nurb().knots_;
}

double KvGeNurbCurve3d::knotAt(int32_t i) const { return knots().knotAt(i); }

KvGeNurbCurve3d& KvGeNurbCurve3d::setKnotAt(int32_t i, double value) {
  KvGeNurbCurve3dImpl& c = nurb();
  c.dropFitDataDerivable();
  c.knots_.setKnotAt(i, value);
  const int32_t n = c.controlPoints_.length();
  if (c.degree_ < c.knots_.length() && n < c.knots_.length())
    c.interval_ = KvGeParamInterval(c.knots_[c.degree_], c.knots_[n]);
  return *this;
}

int32_t KvGeNurbCurve3d::numControlPoints() const {
  nurb().makeCurrent();
  return nurb().controlPoints_.length();
}

KvGePoint3d KvGeNurbCurve3d::controlPointAt(int32_t i) const {
  nurb().makeCurrent();
  return nurb().controlPoints_.checkedAt(i);
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setControlPointAt(int32_t i, const KvGePoint3d& point) {
  KvGeNurbCurve3dImpl& c = nurb();
  c.makeCurrent();
  if (i < 0 || i >= c.controlPoints_.length()) kvrxThrowInvalidIndex();
  c.dropFitDataDerivable();
  c.controlPoints_.writableAt(i) = point;
  return *this;
}

int32_t KvGeNurbCurve3d::numWeights() const {
  nurb().makeCurrent();
  return nurb().weights_.length();
}

double KvGeNurbCurve3d::weightAt(int32_t i) const {
  nurb().makeCurrent();
  return nurb().weights_.checkedAt(i);
}

double KvGeNurbCurve3d::startParam() const { return nurb().startParam(); }
double KvGeNurbCurve3d::endParam() const { return nurb().endParam(); }

KvGeParamInterval KvGeNurbCurve3d::getInterval() const {
  KvGeParamInterval interval = nurb().interval_;
  interval.set(startParam(), endParam());
  return interval;
}

KvGePoint3d KvGeNurbCurve3d::startPoint() const { return nurb().startPoint(); }
KvGePoint3d KvGeNurbCurve3d::endPoint() const { return nurb().endPoint(); }
bool KvGeNurbCurve3d::isClosed(const KvGeTolerance& tol) const { return nurb().isClosed(tol); }

bool KvGeNurbCurve3d::isPeriodic(double& period) const {
  period = 0.0;
  if (!nurb().periodic_ || !isClosed()) return false;
  period = endParam() - startParam();
  return true;
}

KvGePoint3d KvGeNurbCurve3d::evalPoint(double t) const { return nurb().evalPoint(t); }

KvArray<KvGeVector3d> KvGeNurbCurve3d::evaluate(double t, int32_t count) const {
  return nurb().evaluateAt(nurb().clampParam(t), count);
}

bool KvGeNurbCurve3d::hasFitData() const { return !nurb().fitPoints_.isEmpty(); }

int32_t KvGeNurbCurve3d::numFitPoints() const {
  nurb().deriveFitDataIfNeeded();
  return nurb().fitPoints_.length();
}

const KvArray<KvGePoint3d>& KvGeNurbCurve3d::fitPoints() const {
  nurb().deriveFitDataIfNeeded();
  return nurb().fitPoints_;
}

bool KvGeNurbCurve3d::getFitPointAt(int32_t i, KvGePoint3d& point) const {
  const KvArray<KvGePoint3d>& points = fitPoints();
  if (i < 0 || i >= points.length()) return false;
  point = points[i];
  return true;
}

bool KvGeNurbCurve3d::getFitTolerance(KvGeTolerance& tol) const {
  nurb().deriveFitDataIfNeeded();
  tol = nurb().fitTolerance_;
  return hasFitData();
}

bool KvGeNurbCurve3d::getFitTangents(KvGeVector3d& start, KvGeVector3d& end, bool& startDefined,
                                     bool& endDefined) const {
  const KvGeNurbCurve3dImpl& c = nurb();
  start = c.startTangent_;
  end = c.endTangent_;
  startDefined = c.startDefined_;
  endDefined = c.endDefined_;
  return startDefined || endDefined;
}

bool KvGeNurbCurve3d::getFitKnotParameterization(KvGe::KvGeKnotParameterization& value) const {
  value = nurb().knotParameterization_;
  return true;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeVector3d& startTangent,
                                             const KvGeVector3d& endTangent,
                                             const KvGeTolerance& fitTolerance) {
  KvGeNurbCurve3dImpl& c = nurb();
  c.setFitDataCore(fitPoints, startTangent, endTangent, fitTolerance);
  c.fitDataDerivable_ = false;
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(int32_t, const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeTolerance& fitTolerance) {
  KvGeNurbCurve3dImpl& c = nurb();
  c.clearDefinition();
  c.setFitPointsUnique(fitPoints);
  c.fitTolerance_ = fitTolerance;
  c.fitDataDerivable_ = false;
  return *this;
}

bool KvGeNurbCurve3d::setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end,
                                     bool startDefined, bool endDefined) {
  KvGeNurbCurve3dImpl& c = nurb();
  c.deriveFitDataIfNeeded();
  if (c.fitPoints_.isEmpty()) return false;
  c.clearDefinition();
  c.startTangent_ = start;
  c.endTangent_ = end;
  c.startDefined_ = startDefined;
  c.endDefined_ = endDefined;
  return true;
}

bool KvGeNurbCurve3d::setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end) {
  return setFitTangents(start, end, start.length() > kvgeDefaultTolerance.equalVector,
                        end.length() > kvgeDefaultTolerance.equalVector);
}

bool KvGeNurbCurve3d::setFitKnotParameterization(KvGe::KvGeKnotParameterization value) {
  KvGeNurbCurve3dImpl& c = nurb();
  if (c.fitPoints_.isEmpty()) return false;
  c.knotParameterization_ = value;
  c.clearDefinition();
  return true;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::purgeFitData() {
  nurb().makeCurrent();
  nurb().purgeFitData();
  return *this;
}

bool KvGeNurbCurve3d::buildFitData(KvGe::KvGeKnotParameterization value) {
  return nurb().buildFitData(value);
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makeClosed() {
  KvGeNurbCurve3dImpl& c = nurb();
  if (c.isClosed(KvGeTolerance{1e-10, 1e-10})) {
    c.periodic_ = true;
    return *this;
  }
  if (c.fitPoints_.length() >= 2) {
    const int32_t m = c.fitPoints_.length();
    const KvGeVector3d seam =
        c.startDefined_ ? c.startTangent_ : (c.fitPoints_[1] - c.fitPoints_[m - 1]).unitCopy();
    c.startTangent_ = c.endTangent_ = seam;
    c.startDefined_ = c.endDefined_ = true;
    c.fitPoints_.append(c.fitPoints_[0]);
    c.clearDefinition();
    c.dropFitDataDerivable();
    c.periodic_ = true;
    return *this;
  }
  kvgeRaiseNotImplemented(u"KvGeNurbCurve3dImpl::makeClosed", kNurbCurve3d);
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::closeFitCurve() {
  nurb().periodic_ = true;
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::reverseParam() {
  nurb().reverseParam();
  return *this;
}
