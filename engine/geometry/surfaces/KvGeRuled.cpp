#include "KvGeRuled.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNurbSurface.h"
#include "KvGeRuledImpl.h"
#include "KvGeRuledSurfaces.h"

namespace {

KvGeParamInterval unitRange() { return KvGeParamInterval(0.0, 1.0); }

// The hull of two ranges: a side stays bounded only where both are, at the outer bound.
KvGeParamInterval hull(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  KvGeParamInterval r;
  r.tolerance = 1e-12;
  if (a.boundedBelow && b.boundedBelow) {
    r.boundedBelow = true;
    r.lowerBound = std::min(a.lowerBound, b.lowerBound);
  }
  if (a.boundedAbove && b.boundedAbove) {
    r.boundedAbove = true;
    r.upperBound = std::max(a.upperBound, b.upperBound);
  }
  return r;
}

bool inside(const KvGeParamInterval& wanted, const KvGeParamInterval& cached) {
  return wanted.isBounded() && cached.isBounded() && wanted.lowerBound >= cached.lowerBound &&
         wanted.upperBound <= cached.upperBound;
}

void curveRange(const KvGeCurve3d& curve, double& a, double& b) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  a = interval.boundedBelow ? interval.lowerBound : 0.0;
  b = interval.boundedAbove ? interval.upperBound : 1.0;
}

// The side's parameters for the u range [ulo, uhi]; false when they reach past the curve's own
// interval, where the side cannot be cut to them.
bool sideInterval(const KvGeCurve3d& curve, double ulo, double uhi, KvGeParamInterval& sub) {
  double a = 0.0, b = 1.0;
  curveRange(curve, a, b);
  sub = KvGeParamInterval((1.0 - ulo) * a + ulo * b, (1.0 - uhi) * a + uhi * b);
  KvGeParamInterval own;
  curve.getInterval(own);
  const double slack = 1e-12 * (1.0 + std::fabs(a) + std::fabs(b));
  return !(own.boundedBelow && std::min(sub.lowerBound, sub.upperBound) < own.lowerBound - slack) &&
         !(own.boundedAbove && std::max(sub.lowerBound, sub.upperBound) > own.upperBound + slack);
}

// The box's range cut to the envelope's and at least width wide about its middle.
KvGeParamInterval clippedAndGrown(const KvGeParamInterval& box, const KvGeParamInterval& envelope,
                                  double width) {
  double lo = box.lowerBound, hi = box.upperBound;
  if (envelope.boundedBelow) lo = std::max(lo, envelope.lowerBound);
  if (envelope.boundedAbove) hi = std::min(hi, envelope.upperBound);
  if (hi - lo < width) {
    const double middle = 0.5 * (lo + hi);
    lo = middle - 0.5 * width;
    hi = middle + 0.5 * width;
  }
  return KvGeParamInterval(lo, hi);
}

// The ruled surface as a source of the bicubic fit, through the derivative matrix (its
// evalPoint stops at the first order).
class RuledFitSource final : public KvGeHermiteSurfaceInterpolation::SourceSurface {
 public:
  RuledFitSource(const KvGeRuledImpl& surface, const KvGeUvBox& box, double tolerance)
      : surface_(surface), box_(box), tolerance_(tolerance) {}
  void getDomain(KvGeUvBox& box) const override { box = box_; }
  int32_t evaluate(const KvGePoint2d& uv, KvGeHermiteSurfaceInterpolation::Sample& sample,
                   int32_t) override {
    KvGeVector3d m[9];
    surface_.evaluate(uv, 2, m, nullptr);
    sample.point = m[0];
    sample.alongV = m[1];
    sample.alongU = m[3];
    sample.mixed = m[4];
    return 0;
  }
  double getTolerance() const override { return tolerance_; }

 private:
  const KvGeRuledImpl& surface_;
  KvGeUvBox box_;
  double tolerance_;
};

}  // namespace

KvGeRuledImpl::KvGeRuledImpl() = default;

KvGeRuledImpl::KvGeRuledImpl(const KvGeRuledImpl& other) : KvGeSurfaceImpl(other) {
  *this = other;
}

KvGeRuledImpl& KvGeRuledImpl::operator=(const KvGeRuledImpl& other) {
  if (this == &other) return *this;
  KvGeSurfaceImpl::operator=(other);
  for (int32_t i = 0; i < 2; ++i) {
    curves_[i] = other.curves_[i] ? other.curves_[i]->copyCurve() : nullptr;
    points_[i] = other.points_[i];
  }
  uRange_ = other.uRange_;
  vRange_ = other.vRange_;
  cache_ = other.cache_ ? std::make_unique<KvGeNurbSurface>(*other.cache_) : nullptr;
  cacheTolerance_ = other.cacheTolerance_;
  cacheBox_ = other.cacheBox_;
  return *this;
}

KvGeRuledImpl::~KvGeRuledImpl() = default;

void KvGeRuledImpl::resetRanges() {
  uRange_ = unitRange();
  vRange_ = unitRange();
  cache_.reset();
}

KvGeRuledImpl& KvGeRuledImpl::set(const KvGeCurve3d& first, const KvGeCurve3d& second) {
  if (isNormalFlipped()) flipNormal();
  curves_[0] = first.copyCurve();
  curves_[1] = second.copyCurve();
  resetRanges();
  return *this;
}

KvGeRuledImpl& KvGeRuledImpl::set(const KvGeCurve3d& first, const KvGePoint3d& second) {
  if (isNormalFlipped()) flipNormal();
  curves_[0] = first.copyCurve();
  curves_[1].reset();
  points_[1] = second;
  resetRanges();
  return *this;
}

KvGeRuledImpl& KvGeRuledImpl::set(const KvGePoint3d& first, const KvGeCurve3d& second) {
  if (isNormalFlipped()) flipNormal();
  curves_[0].reset();
  points_[0] = first;
  curves_[1] = second.copyCurve();
  resetRanges();
  return *this;
}

KvResult KvGeRuledImpl::getCurve(int32_t side, const KvGeCurve3d*& curve) const {
  if (side != 0 && side != 1) return eInvalidIndex;
  curve = curves_[side].get();
  return eOk;
}

KvResult KvGeRuledImpl::getPoint(int32_t side, KvGePoint3d& point) const {
  if (side != 0 && side != 1) return eInvalidIndex;
  point = points_[side];
  return eOk;
}

void KvGeRuledImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange = uRange_;
  vRange = vRange_;
}

bool KvGeRuledImpl::setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) {
  uRange_ = uRange;
  vRange_ = vRange;
  cache_.reset();
  return true;
}

bool KvGeRuledImpl::isClosedInU(const KvGeTolerance& tol) const {
  if (curves_[0] && curves_[1]) return curves_[0]->isClosed(tol) && curves_[1]->isClosed(tol);
  if (curves_[0]) return curves_[0]->isClosed(tol);
  if (curves_[1]) return curves_[1]->isClosed(tol);
  return false;
}

void KvGeRuledImpl::sideDerivatives(int32_t side, double u, int32_t count, KvGeVector3d* d) const {
  if (!curves_[side]) {
    d[0] = points_[side].asVector();
    for (int32_t k = 1; k <= count; ++k) d[k] = KvGeVector3d();
    return;
  }
  double a = 0.0, b = 1.0;
  curveRange(*curves_[side], a, b);
  kvgeCurveDerivatives(*curves_[side], (1.0 - u) * a + u * b, count, d);
  double scale = 1.0;
  for (int32_t k = 1; k <= count; ++k) {
    scale *= b - a;
    d[k] = d[k] * scale;
  }
}

void KvGeRuledImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                             KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  if (!curves_[0] && !curves_[1]) return kvgeErrorHandler(eNotImplementedYet);
  // Every u-order comes from the sides; the surface is linear in v. Four vectors per side fit
  // on the stack, higher orders take the heap.
  const int32_t count = std::max(n, normal ? 1 : 0);
  KvGeVector3d stack1[4], stack2[4];
  std::vector<KvGeVector3d> heap1, heap2;
  KvGeVector3d* d1 = stack1;
  KvGeVector3d* d2 = stack2;
  if (count > 3) {
    heap1.resize(size_t(count) + 1);
    heap2.resize(size_t(count) + 1);
    d1 = heap1.data();
    d2 = heap2.data();
  }
  sideDerivatives(0, uv.x, count, d1);
  sideDerivatives(1, uv.x, count, d2);
  const double v = uv.y;
  for (int32_t i = 0; i <= n; ++i) {
    m[i * w] = d1[i] * (1.0 - v) + d2[i] * v;
    if (i + 1 <= n) m[i * w + 1] = d2[i] - d1[i];
  }
  if (!normal) return;
  const KvGeVector3d su = d1[1] * (1.0 - v) + d2[1] * v;
  const KvGeVector3d sv = d2[0] - d1[0];
  KvGeVector3d nrm;
  if (su.isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
    // Along a point side Su vanishes; the tangent of the curve side gives the limit normal.
    const KvGeVector3d f = !curves_[1] ? d1[1] : (!curves_[0] ? d2[1] : KvGeVector3d());
    nrm = (f - su).cross(sv);
  } else {
    nrm = su.cross(sv);
  }
  (void)nrm.normalizeGetLength(1e-300);
  *normal = isNormalFlipped() ? -nrm : nrm;
}

KvGePoint3d KvGeRuledImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                     KvArray<KvGeVector3d>& derivatives,
                                     KvGeVector3d* normal) const {
  if (order > 1) kvgeRaiseNotImplemented(u"KvGeRuledImpl::evalPoint", kind());
  derivatives.clear();
  if (!curves_[0] && !curves_[1]) {
    kvgeErrorHandler(eNotImplementedYet);
    return KvGePoint3d();
  }
  if (!kvgeCheckSurfaceParams(uv)) return KvGePoint3d();
  KvGeVector3d d1[3], d2[3];
  sideDerivatives(0, uv.x, 2, d1);
  sideDerivatives(1, uv.x, 2, d2);
  const double v = uv.y;
  const KvGeVector3d s = d1[0] * (1.0 - v) + d2[0] * v;
  const KvGeVector3d su = d1[1] * (1.0 - v) + d2[1] * v;
  KvGeVector3d sv = d2[0] - d1[0];
  KvGeVector3d f;
  if (!curves_[1]) f = d1[1];
  if (!curves_[0]) f = d2[1];
  if (curves_[0] && curves_[1] && sv.isNotLongerThan(kvgeDefaultTolerance.equalVector))
    sv = d1[1].cross(d2[1]).makeUnit();  // the sides meet: the normal of the two tangents
  derivatives.append(su);
  derivatives.append(sv);
  if (normal) {
    KvGeVector3d nrm;
    if (su.isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
      nrm = (f - su).cross(sv);
    } else {
      nrm = su.cross(sv);
      if (curves_[0] && curves_[1] && nrm.isNotLongerThan(kvgeDefaultTolerance.equalVector))
        nrm = (d1[2] + (d2[2] - d1[2]) * v).cross(sv);
    }
    nrm.makeUnit();
    *normal = isNormalFlipped() ? -nrm : nrm;
  }
  return KvGePoint3d::kOrigin + s;
}

std::unique_ptr<KvGeNurbSurface> KvGeRuledImpl::buildNurbs(double tolerance,
                                                          const KvGeUvBox& box) const {
  if (!curves_[0] && !curves_[1]) throw KvError(eNotInitializedYet);
  if (!box.u.isBounded() || !box.v.isBounded()) throw KvError(eInvalidInput);
  const KvGeTolerance tol{tolerance, tolerance};
  const double ulo = box.u.lowerBound, uhi = box.u.upperBound;
  std::unique_ptr<KvGeNurbCurve3d> nurbs[2];
  bool restricted = true;
  for (int32_t i = 0; i < 2 && restricted; ++i) {
    if (!curves_[i]) continue;
    // The conversion clips to the curve's own interval; a box reaching past it would map the
    // clipped curve onto the whole box and shift every parameter of the cache.
    KvGeParamInterval sub;
    if (!sideInterval(*curves_[i], ulo, uhi, sub)) {
      restricted = false;
      break;
    }
    // The NURBS keeps the side's own parametrisation, so the cache's parameters are the
    // surface's.
    nurbs[i].reset(kvgeCurveRangeToNurbs(&*curves_[i], sub, tol, true));
    restricted = nurbs[i] != nullptr;
  }
  if (!restricted) {
    // The surface itself, evaluated past its sides' intervals, is fitted over the box; the
    // fit's parameters are the surface's.
    RuledFitSource source(*this, box, 0.3 * tolerance);
    KvGeHermiteSurfaceInterpolation::Interpolator driver;
    driver.setSource(&source);
    KvGeLightNurbSurface light;
    if (driver.run() == KvGeHermiteCurveInterpolation::kHermiteOk) driver.getResult(light);
    if (light.numControlPointsU == 0 || light.numControlPointsV == 0) {
      light.clear();
      throw KvError(eCreateFailed);
    }
    std::unique_ptr<KvGeNurbSurface> out(light.releaseToNurbSurface());
    if (!out) throw KvError(eCreateFailed);
    return out;
  }
  const KvGePoint3d* apex = !curves_[0] ? &points_[0] : !curves_[1] ? &points_[1] : nullptr;
  const KvGeParamInterval unit(0.0, 1.0);
  auto out = std::make_unique<KvGeNurbSurface>();
  if (!kvgeRuledSurfaceFromCurves(nurbs[0].get(), nurbs[1].get(), *out, tol, &box.u, &unit, apex,
                                  0.0, 1.0))
    kvgeRaiseWithText(eGeneralModelingFailure, "Failed to build NURBS representation for Ruled");
  if (box.v.lowerBound == 0.0 && box.v.upperBound == 1.0) return out;
  // The rulings are straight: the rows at the box's v bounds are those of the segments' points
  // there, in homogeneous form.
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  out->getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  const bool rational = !weights.isEmpty();
  KvArray<KvGePoint3d> net;
  KvArray<double> netWeights;
  for (int32_t i = 0; i < nu; ++i) {
    const KvGePoint3d p0 = points[2 * i], p1 = points[2 * i + 1];
    const double w0 = rational ? weights[2 * i] : 1.0, w1 = rational ? weights[2 * i + 1] : 1.0;
    for (const double v : {box.v.lowerBound, box.v.upperBound}) {
      const double w = (1.0 - v) * w0 + v * w1;
      const KvGeVector3d h = (p0 - KvGePoint3d::kOrigin) * ((1.0 - v) * w0) +
                             (p1 - KvGePoint3d::kOrigin) * (v * w1);
      net.append(KvGePoint3d::kOrigin + h * (1.0 / w));
      if (rational) netWeights.append(w);
    }
  }
  KvArray<double> vKnots;
  for (double x : {box.v.lowerBound, box.v.lowerBound, box.v.upperBound, box.v.upperBound})
    vKnots.append(x);
  return std::make_unique<KvGeNurbSurface>(du, 1, pu, pv, nu, 2, net, netWeights, ku,
                                           KvGeKnotSequence(vKnots, 1e-9));
}

const KvGeNurbSurface& KvGeRuledImpl::ensureNurbs(double tolerance, const KvGeUvBox* box) const {
  KvGeUvBox wanted{uRange_, vRange_};
  if (cache_) {
    KvGeParamInterval u, v;
    cache_->getEnvelope(u, v);
    wanted.u = hull(wanted.u, u);
    wanted.v = hull(wanted.v, v);
  }
  if (box) {
    wanted.u = hull(wanted.u, box->u);
    wanted.v = hull(wanted.v, box->v);
  }
  if (cache_ && tolerance >= cacheTolerance_ && inside(wanted.u, cacheBox_.u) &&
      inside(wanted.v, cacheBox_.v))
    return *cache_;
  cacheTolerance_ = tolerance;
  cache_.reset();
  cache_ = buildNurbs(tolerance, wanted);
  cacheBox_ = wanted;
  return *cache_;
}

KvGePoint2d KvGeRuledImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                   const KvGeUvBox* box, const KvGeTolerance& tol) const {
  const KvGeSurface& cache = ensureNurbs(tol.equalPoint, box);
  return box ? cache.paramOf(point, *box, tol) : cache.parameterOf(point, tol);
}

KvGePoint2d KvGeRuledImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) const {
  return paramOf(owner, point, nullptr, tol);
}

KvGePoint3d KvGeRuledImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                          const KvGeTolerance& tol) const {
  return static_cast<const KvGeSurface&>(ensureNurbs(tol.equalPoint, nullptr))
      .closestPointTo(point, tol);
}

KvGeExtents3d KvGeRuledImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  const KvGeUvBox used = box.u.isBounded() && box.v.isBounded() ? box : KvGeUvBox{uRange_, vRange_};
  KvGeExtents3d sides[2];
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  KvGeExtents3d extents;
  bool restricted = true;
  for (int32_t i = 0; i < 2 && restricted; ++i) {
    if (!curves_[i]) {
      KvGePoint3d p = points_[i];
      if (matrix) p.applyMatrix(inverse);
      sides[i] = KvGeExtents3d(p, p);
      continue;
    }
    KvGeParamInterval sub;
    restricted = sideInterval(*curves_[i], used.u.lowerBound, used.u.upperBound, sub);
    if (restricted) sides[i] = curves_[i]->calcExtents(&sub, matrix);
  }
  if (!restricted) {
    // A side cannot be cut to the box: the boundary iso-curves of the surface itself, over the
    // part of the box within the envelope, hold the extents.
    const KvGeParamInterval u = clippedAndGrown(used.u, uRange_, 5.0 * cacheTolerance_);
    for (const double v : {used.v.lowerBound, used.v.upperBound}) {
      const std::unique_ptr<KvGeCurve3d> iso(makeIsoCurve(false, v, u));
      if (iso) {
        extents.includeExtents(iso->calcExtents(nullptr, matrix));
        continue;
      }
      KvGePoint3d p = KvGeSurfaceImpl::evalPoint(KvGePoint2d(0.5 * (u.lowerBound + u.upperBound), v));
      if (matrix) p.applyMatrix(inverse);
      extents.include(p);
    }
    return extents;
  }
  for (const double v : {used.v.lowerBound, used.v.upperBound}) {
    extents.include(sides[0].minPoint + (sides[1].minPoint - sides[0].minPoint) * v);
    extents.include(sides[0].maxPoint + (sides[1].maxPoint - sides[0].maxPoint) * v);
  }
  return extents;
}

KvGeCurve3d* KvGeRuledImpl::makeIsoCurve(bool isU, double value,
                                         const KvGeParamInterval& range) const {
  if (isU) return kvgeIsoLineBounded(*this, true, value, range);
  const KvGeUvBox box{range, vRange_};
  return ensureNurbs(cacheTolerance_, &box).makeIsoCurve(false, value, range);
}

bool KvGeRuledImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kKind) return false;
  const auto& o = static_cast<const KvGeRuledImpl&>(other);
  for (int32_t i = 0; i < 2; ++i) {
    if (bool(curves_[i]) != bool(o.curves_[i])) return false;
    if (curves_[i] ? !curves_[i]->isEqualTo(*o.curves_[i], tol)
                   : !points_[i].isEqualTo(o.points_[i], tol))
      return false;
  }
  // End by end: a range bounded on one side only still has to agree on that side.
  return KvGeUvBox{uRange_, vRange_}.isEqualTo(KvGeUvBox{o.uRange_, o.vRange_});
}

KvGeEntity3dImpl& KvGeRuledImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  if (cache_) cache_->transformBy(m);
  for (int32_t i = 0; i < 2; ++i) {
    if (curves_[i])
      curves_[i]->transformBy(m);
    else
      points_[i].applyMatrix(m);
  }
  if (m.determinant3x3() < 0.0) flipNormal();
  return *this;
}

// --- public ruled surface -------------------------------------------------------------------

KvGeRuled::KvGeRuled() : KvGeSurface(new KvGeRuledImpl) {}
KvGeRuled::KvGeRuled(const KvGeCurve3d& first, const KvGeCurve3d& second)
    : KvGeSurface(new KvGeRuledImpl) {
  ruled().set(first, second);
}
KvGeRuled::KvGeRuled(const KvGeRuled& other) : KvGeSurface(new KvGeRuledImpl(other.ruled())) {}
KvGeRuled& KvGeRuled::operator=(const KvGeRuled& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeRuledImpl& KvGeRuled::ruled() const { return implAs<KvGeRuledImpl>(*this, KvGeRuledImpl::kKind); }
KvGeRuled& KvGeRuled::set(const KvGeCurve3d& first, const KvGeCurve3d& second) {
  ruled().set(first, second);
  return *this;
}
KvGeRuled& KvGeRuled::set(const KvGeCurve3d& first, const KvGePoint3d& second) {
  ruled().set(first, second);
  return *this;
}
KvGeRuled& KvGeRuled::set(const KvGePoint3d& first, const KvGeCurve3d& second) {
  ruled().set(first, second);
  return *this;
}
KvResult KvGeRuled::getCurve(int32_t side, const KvGeCurve3d*& curve) const {
  return ruled().getCurve(side, curve);
}
KvResult KvGeRuled::getPoint(int32_t side, KvGePoint3d& point) const {
  return ruled().getPoint(side, point);
}
