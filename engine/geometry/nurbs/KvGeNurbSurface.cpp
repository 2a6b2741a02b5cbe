#include "KvGeNurbSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurfaceImpl.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvGeReplayOperators.h"
#include "KvRaise.h"

KvGeNurbSurface::KvGeNurbSurface() : KvGeSurface(new KvGeNurbSurfaceImpl()) {}

KvGeNurbSurface::KvGeNurbSurface(const KvGeNurbSurface& other)
    : KvGeSurface(new KvGeNurbSurfaceImpl(other.nurb())) {}

KvGeNurbSurface::KvGeNurbSurface(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV,
                                 int32_t numU, int32_t numV,
                                 const KvArray<KvGePoint3d>& controlPoints,
                                 const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                                 const KvGeKnotSequence& knotsV)
    : KvGeNurbSurface() {
  nurb().set(degreeU, degreeV, propsU, propsV, numU, numV, controlPoints, weights, knotsU, knotsV);
}

KvGeNurbSurface& KvGeNurbSurface::operator=(const KvGeNurbSurface& other) {
  return *this = static_cast<const KvGeSurface&>(other);
}

KvGeNurbSurface& KvGeNurbSurface::operator=(const KvGeSurface& other) {
  if (this == &other) return *this;
  // other may be a plain surface holding a NURBS implementation, so only the implementations
  // are compared and copied.
  assignSameKind<KvGeNurbSurfaceImpl>(other, kNurbSurface);
  return *this;
}

KvGeNurbSurfaceImpl& KvGeNurbSurface::nurb() const {
  return *static_cast<KvGeNurbSurfaceImpl*>(implOfFamily(*this, kNurbSurface));
}

int32_t KvGeNurbSurface::degreeInU() const { return nurb().degreeU_; }
int32_t KvGeNurbSurface::degreeInV() const { return nurb().degreeV_; }
int32_t KvGeNurbSurface::numControlPointsInU() const { return nurb().isSet() ? nurb().numU_ : 0; }
int32_t KvGeNurbSurface::numControlPointsInV() const { return nurb().isSet() ? nurb().numV_ : 0; }
int32_t KvGeNurbSurface::numKnotsInU() const { return nurb().knotsU_.length(); }
int32_t KvGeNurbSurface::numKnotsInV() const { return nurb().knotsV_.length(); }

KvGeKnotSequence& KvGeNurbSurface::getKnotsInU(KvGeKnotSequence& knots) const {
  return knots = nurb().knotsU_;
}

KvGeKnotSequence& KvGeNurbSurface::getKnotsInV(KvGeKnotSequence& knots) const {
  return knots = nurb().knotsV_;
}

bool KvGeNurbSurface::getControlPointArray(KvArray<KvGePoint3d>& points) const {
  if (!nurb().isSet()) return false;
  points = nurb().controlPoints_;
  return true;
}

KvArray<double>& KvGeNurbSurface::getWeights(KvArray<double>& weights) const {
  if (nurb().isSet())
    weights = nurb().weights_;
  else
    weights.clear();
  return weights;
}

void KvGeNurbSurface::getDefinition(int32_t& degreeU, int32_t& degreeV, int32_t& propsU,
                                    int32_t& propsV, int32_t& numU, int32_t& numV,
                                    KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                    KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV) const {
  const KvGeNurbSurfaceImpl& s = nurb();
  degreeU = s.degreeU_;
  degreeV = s.degreeV_;
  propsU = s.propsU_;
  propsV = s.propsV_;
  numU = numControlPointsInU();
  numV = numControlPointsInV();
  controlPoints = s.controlPoints_;
  getWeights(weights);
  knotsU = s.knotsU_;
  knotsV = s.knotsV_;
}

bool KvGeNurbSurface::period(bool isU, double& result) const {
  return isU ? nurb().isPeriodicInU(result) : nurb().isPeriodicInV(result);
}

bool KvGeNurbSurface::periodInU(double& result) const { return period(true, result); }
bool KvGeNurbSurface::periodInV(double& result) const { return period(false, result); }

KvGePoint3d KvGeNurbSurface::controlPointAt(int32_t i, int32_t j) const {
  const KvGeNurbSurfaceImpl& s = nurb();
  if (!s.isSet() || i < 0 || i >= s.numU_ || j < 0 || j >= s.numV_) throw KvError_InvalidIndex();
  return s.controlPoints_[i * s.numV_ + j];
}

KvGeNurbSurface& KvGeNurbSurface::setControlPointAt(int32_t i, int32_t j, const KvGePoint3d& point) {
  KvGeNurbSurfaceImpl& s = nurb();
  if (!s.isSet() || i < 0 || i >= s.numU_ || j < 0 || j >= s.numV_) throw KvError_InvalidIndex();
  s.controlPoints_.writableAt(i * s.numV_ + j) = point;
  return *this;
}

bool KvGeNurbSurface::isRationalInU() const { return nurb().isSet() && !nurb().weights_.isEmpty(); }
bool KvGeNurbSurface::isRationalInV() const { return isRationalInU(); }

double KvGeNurbSurface::knotAt(bool isU, int32_t index) const {
  return (isU ? nurb().knotsU_ : nurb().knotsV_).knotAt(index);
}

KvGeNurbSurface& KvGeNurbSurface::set(int32_t degreeU, int32_t degreeV, int32_t propsU,
                                      int32_t propsV, int32_t numU, int32_t numV,
                                      const KvArray<KvGePoint3d>& controlPoints,
                                      const KvArray<double>& weights,
                                      const KvGeKnotSequence& knotsU,
                                      const KvGeKnotSequence& knotsV) {
  KvGeReplayScope<KvGeReplayNurbSurfaceModification> scope("nurbsurfacemodification", nullptr, [&] {
    return KvGeReplayNurbSurfaceModification::createForSet(
        *this, degreeU, degreeV, propsU, propsV, numU, numV, controlPoints, weights, knotsU,
        knotsV, KvGeTolerance{1e-10, 1e-10}, "set");
  });
  nurb().set(degreeU, degreeV, propsU, propsV, numU, numV, controlPoints, weights, knotsU, knotsV);
  if (auto* op = scope.op()) op->output.setSurface(this, false);
  scope.end();
  return *this;
}

KvGeNurbSurface& KvGeNurbSurface::setFitData(
    const KvArray<KvGePoint3d>& points, const KvArray<KvGeVector3d>& tangentsU,
    const KvArray<KvGeVector3d>& tangentsV, const KvArray<KvGeVector3d>& mixed,
    const KvGeKnotSequence& uParams, const KvGeKnotSequence& vParams, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayNurbSurfaceModification> scope("nurbsurfacemodification", nullptr, [&] {
    return KvGeReplayNurbSurfaceModification::createForFitData(
        *this, points, tangentsU, tangentsV, mixed, uParams, vParams, tol, "setFitData");
  });
  nurb().setFitData(points, tangentsU, tangentsV, mixed, uParams, vParams, tol);
  if (auto* op = scope.op()) op->output.setSurface(this, false);
  scope.end();
  return *this;
}

KvGeNurbSurface& KvGeNurbSurface::insertKnot(bool isU, double value, int32_t times) {
  nurb().insertKnot(isU, value, times);
  return *this;
}

KvGeNurbSurface& KvGeNurbSurface::elevateDegree(bool isU, int32_t times) {
  nurb().elevateDegree(isU, times);
  return *this;
}

void KvGeNurbSurface::computeUIsoLine(double u, KvGeNurbCurve3d& curve) const {
  KvGeReplayScope<KvGeReplayComputeIsolines> scope("projectcomputeisolines", nullptr, [&] {
    return KvGeReplayComputeIsolines::create(*this, u, "computeUIsoLine");
  });
  nurb().isoLine(true, u, curve);
  if (auto* op = scope.op()) {
    op->output.setCurve3d(&curve, false);
    op->resultName = op->operationName;
  }
  scope.end();
}

void KvGeNurbSurface::computeVIsoLine(double v, KvGeNurbCurve3d& curve) const {
  KvGeReplayScope<KvGeReplayComputeIsolines> scope("projectcomputeisolines", nullptr, [&] {
    return KvGeReplayComputeIsolines::create(*this, v, "computeVIsoLine");
  });
  nurb().isoLine(false, v, curve);
  if (auto* op = scope.op()) {
    op->output.setCurve3d(&curve, false);
    op->resultName = op->operationName;
  }
  scope.end();
}

bool KvGeNurbSurface::curveOnSurfaceToNurbs(const KvGeNurbCurve2d& curve, KvGeNurbCurve3d& result,
                                            double tolerance) const {
  return nurb().curveOnSurfaceToNurbs(curve, result, tolerance);
}

KvGePoint2d KvGeNurbSurface::paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", "nurbssurfaceprec", [&] {
    return KvGeReplayProjectPoint::createForSurface(*this, point, tol.equalPoint);
  });
  const KvGePoint2d uv = nurb().paramOfPoint(*this, point, tol);
  if (auto* op = scope.op()) op->recordParameter(uv, 2, true);
  scope.end();
  return uv;
}

KvGeNurbSurface& KvGeNurbSurface::joinWith(const KvGeNurbSurface& other, int32_t edge,
                                           int32_t otherEdge, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope("joinwith", nullptr, [&] {
    return KvGeReplayJoinWith::createSurface(*this, other, tol, edge, otherEdge);
  });
  const bool above = edge > 2;
  std::unique_ptr<KvGeNurbSurface> joined;
  if (above == (otherEdge > 2))
    joined.reset(kvgeJoinNurbSurfaces(*this, other, above, edge % 2 == 0, otherEdge % 2 == 0, tol));
  // A failed join is no join to record: it leaves, by the error or after it, unended.
  if (!joined) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  *this = *joined;
  if (auto* op = scope.op()) op->joined.setSurface(this, false);
  scope.end();
  return *this;
}

namespace {

// A surface definition as plain values, control point (i, j) at i * nv + j.
struct Grid {
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;  // empty: not rational
  std::vector<double> ku, kv;
  double tolU = 1e-9, tolV = 1e-9;
};

Grid gridOf(const KvGeNurbSurface& s) {
  Grid g;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  s.getDefinition(g.du, g.dv, g.pu, g.pv, g.nu, g.nv, points, weights, ku, kv);
  g.points.assign(points.begin(), points.end());
  g.weights.assign(weights.begin(), weights.end());
  g.ku.assign(ku.asArray().begin(), ku.asArray().end());
  g.kv.assign(kv.asArray().begin(), kv.asArray().end());
  g.tolU = ku.tolerance();
  g.tolV = kv.tolerance();
  return g;
}

Grid transposed(const Grid& g) {
  Grid t = g;
  std::swap(t.du, t.dv);
  std::swap(t.pu, t.pv);
  std::swap(t.nu, t.nv);
  std::swap(t.ku, t.kv);
  std::swap(t.tolU, t.tolV);
  for (int32_t i = 0; i < g.nu; ++i)
    for (int32_t j = 0; j < g.nv; ++j) {
      t.points[size_t(j) * size_t(g.nu) + size_t(i)] =
          g.points[size_t(i) * size_t(g.nv) + size_t(j)];
      if (!g.weights.empty())
        t.weights[size_t(j) * size_t(g.nu) + size_t(i)] =
            g.weights[size_t(i) * size_t(g.nv) + size_t(j)];
    }
  return t;
}

// The same surface with u running the other way: over the same range, or (fromZero) with every
// knot t taken to the last knot minus t, so that the range starts at 0.
void reverseU(Grid& g, bool fromZero) {
  const double a = fromZero ? 0.0 : g.ku.front(), b = g.ku.back();
  std::vector<double> ku(g.ku.rbegin(), g.ku.rend());
  for (double& k : ku)
    k = a + b - k;
  g.ku = ku;
  for (int32_t i = 0; i < g.nu / 2; ++i)
    for (int32_t j = 0; j < g.nv; ++j) {
      const size_t x = size_t(i) * size_t(g.nv) + size_t(j);
      const size_t y = size_t(g.nu - 1 - i) * size_t(g.nv) + size_t(j);
      std::swap(g.points[x], g.points[y]);
      if (!g.weights.empty()) std::swap(g.weights[x], g.weights[y]);
    }
}

bool clampedInU(const Grid& g) {
  return g.ku[0] == g.ku[size_t(g.du)] && g.ku[size_t(g.nu)] == g.ku[size_t(g.nu + g.du)];
}

// x's high-u edge onto y's low-u edge, x keeping its parameters and y's following on. False
// when the two do not fit together: other degrees, edges apart, v knots that differ (after
// mapping y's v range onto x's), or weights along the seam that no single factor reconciles.
// The v knots must agree in value, not only in number: y's half is built on x's v knots, which
// would carry y's net into another surface. And y's weights are scaled to meet x's at the seam:
// the seam row keeps x's weights, which y's other rows must be in proportion with to keep y.
// The property words are deliberately not compared: the surface class derives them from the
// net (poles, closure), so patches that fit together can differ in them.
bool appendInU(Grid& x, Grid y, const KvGeTolerance& tol) {
  if (x.du != y.du || x.dv != y.dv || x.nv != y.nv || x.kv.size() != y.kv.size() ||
      !clampedInU(x) || !clampedInU(y))
    return false;
  const double xa = x.kv.front(), xb = x.kv.back(), ya = y.kv.front(), yb = y.kv.back();
  if (!(yb > ya)) return false;
  for (size_t i = 0; i < x.kv.size(); ++i) {
    const double mapped = xa + (y.kv[i] - ya) * (xb - xa) / (yb - ya);
    if (std::fabs(mapped - x.kv[i]) > std::max(x.tolV, 1e-12 * (xb - xa))) return false;
  }
  const int32_t nv = x.nv;
  for (int32_t j = 0; j < nv; ++j)
    if (!x.points[size_t(x.nu - 1) * size_t(nv) + size_t(j)].isEqualTo(y.points[size_t(j)], tol))
      return false;
  if (x.weights.empty() != y.weights.empty()) {
    if (x.weights.empty()) x.weights.assign(x.points.size(), 1.0);
    if (y.weights.empty()) y.weights.assign(y.points.size(), 1.0);
  }
  if (!x.weights.empty()) {
    const double ratio = x.weights[size_t(x.nu - 1) * size_t(nv)] / y.weights[0];
    for (int32_t j = 0; j < nv; ++j) {
      const double r = x.weights[size_t(x.nu - 1) * size_t(nv) + size_t(j)] / y.weights[size_t(j)];
      if (std::fabs(r - ratio) > 1e-9 * std::fabs(ratio)) return false;
    }
    for (double& w : y.weights)
      w *= ratio;
  }
  const double shift = x.ku.back() - y.ku.front();
  const int32_t p = x.du;
  std::vector<double> ku;
  for (int32_t i = 0; i < x.nu + p; ++i)
    ku.push_back(x.ku[size_t(i)]);
  for (int32_t i = p + 1; i < y.nu + p + 1; ++i)
    ku.push_back(y.ku[size_t(i)] + shift);
  x.ku = ku;
  x.points.insert(x.points.end(), y.points.begin() + nv, y.points.end());
  if (!x.weights.empty())
    x.weights.insert(x.weights.end(), y.weights.begin() + nv, y.weights.end());
  x.nu += y.nu - 1;
  x.pu = (x.pu & ~(KvGe::kClosed | KvGe::kPeriodic)) | KvGe::kOpen;
  return true;
}

}  // namespace

KvGeNurbSurface* kvgeJoinNurbSurfaces(const KvGeNurbSurface& surface, const KvGeNurbSurface& other,
                                      bool bothAbove2, bool firstEven, bool secondEven,
                                      const KvGeTolerance& tol) {
  if (surface.numControlPointsInU() == 0 || other.numControlPointsInU() == 0) return nullptr;
  Grid self = gridOf(surface);
  Grid next = gridOf(other);
  // A join in v is a join in u of the transposed surfaces.
  if (bothAbove2) {
    self = transposed(self);
    next = transposed(next);
  }
  // An even code names the high edge, the end of the direction.
  bool joined = false;
  if (firstEven) {
    // At this surface's end the other follows on, reversed when its end is the edge that meets.
    if (secondEven) reverseU(next, false);
    joined = appendInU(self, next, tol);
  } else if (secondEven) {
    // This surface's start meets the other's end: the two change roles, and the other keeps
    // its parameters with this one following on.
    joined = appendInU(next, self, tol);
    self = next;
  } else {
    // Two starts: this surface is taken reversed, its start then ending it.
    reverseU(self, true);
    joined = appendInU(self, next, tol);
  }
  if (!joined) return nullptr;
  if (bothAbove2) self = transposed(self);
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& point : self.points)
    points.append(point);
  KvArray<double> weights;
  for (double w : self.weights)
    weights.append(w);
  KvArray<double> ku, kv;
  for (double k : self.ku)
    ku.append(k);
  for (double k : self.kv)
    kv.append(k);
  // The joined surface's own knot tolerances, not a fixed 1e-9: a caller's finer or coarser
  // knots stay as they were (those built here carry 1e-9 anyway).
  return new KvGeNurbSurface(self.du, self.dv, self.pu, self.pv, self.nu, self.nv, points, weights,
                             KvGeKnotSequence(ku, self.tolU), KvGeKnotSequence(kv, self.tolV));
}
