#include "KvGeCompositeCurve3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeCompositeCurve2dImpl.h"
#include "KvGeCompositeCurve3dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePointOnCurve3d.h"

std::shared_ptr<KvGeCurve3d> KvGeCompositeCurve3dImpl::makeDefaultComponent() {
  return std::make_shared<KvGeLineSeg3d>(KvGePoint3d::kOrigin, KvGePoint3d(1.0, 0.0, 0.0));
}

KvGeCompositeCurve3d::KvGeCompositeCurve3d() : KvGeCurve3d(new KvGeCompositeCurve3dImpl) {}

KvGeCompositeCurve3d::KvGeCompositeCurve3d(const KvGeCurve3dList& curves)
    : KvGeCurve3d(new KvGeCompositeCurve3dImpl(curves)) {}

KvGeCompositeCurve3d::KvGeCompositeCurve3d(const KvGeCompositeCurve3d& other)
    : KvGeCurve3d(new KvGeCompositeCurve3dImpl(other.compositeImpl())) {}

KvGeCompositeCurve3dImpl& KvGeCompositeCurve3d::compositeImpl() const {
  return *static_cast<KvGeCompositeCurve3dImpl*>(implOfFamily(*this, kCompositeCrv3d));
}

const KvGeCurve3dList& KvGeCompositeCurve3d::curveList() const {
  return compositeImpl().curveList();
}

void KvGeCompositeCurve3d::getCurveList(KvGeCurve3dList& curves) const {
  curves = compositeImpl().curveList();
}

KvGeCompositeCurve3d& KvGeCompositeCurve3d::setCurveList(const KvGeCurve3dList& curves) {
  compositeImpl().setCurveList(curves);
  return *this;
}

KvGeCompositeCurve3d& KvGeCompositeCurve3d::setCurveList(const KvGeCurve3d* const* curves,
                                                         int32_t count) {
  compositeImpl().setCurveList(curves, count);
  return *this;
}

double KvGeCompositeCurve3d::globalToLocalParam(double param, int32_t& index) const {
  return compositeImpl().globalToLocalParam(param, index);
}

double KvGeCompositeCurve3d::localToGlobalParam(double param, int32_t index) const {
  return compositeImpl().localToGlobalParam(param, index);
}

KvGeCompositeCurve3d& KvGeCompositeCurve3d::operator=(const KvGeCompositeCurve3d& other) {
  assignSameKind<KvGeCompositeCurve3dImpl>(other, kCompositeCrv3d);
  return *this;
}

KvGePoint3d KvGeCompositeCurve3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                                     const KvGeTolerance& tol) const {
  KvGePoint3d best = KvGePoint3d::kOrigin;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& component : curveList()) {
    const KvGePoint3d nearest = component->closestPointTo(point, tol);
    const double distance = nearest.distanceTo(point);
    if (!(distance < bestDistance)) continue;
    bestDistance = distance;
    best = nearest;
  }
  return best;
}

void KvGeCompositeCurve3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                                 KvGePointOnCurve3d& onThis,
                                                 KvGePointOnCurve3d& onOther,
                                                 const KvGeTolerance& tol) const {
  onThis.attachCurve(owner);
  const KvGeCurve3dList& curves = curveList();
  double bestSquared = 1e300, bestParam = 0.0;
  int32_t best = -1;
  for (size_t i = 0; i < curves.size(); ++i) {
    KvGePointOnCurve3d mine, theirs;
    curves[i]->getClosestPointTo(other, mine, theirs, tol);
    const double squared = (mine.position() - theirs.position()).lengthSqrd();
    if (!(squared < bestSquared)) continue;
    bestSquared = squared;
    bestParam = mine.curveParameter();
    onOther = theirs;
    best = int32_t(i);
  }
  if (best >= 0) onThis.setCurveParameter(localToGlobalParam(bestParam, best));
}

KvGeEntity3d* KvGeCompositeCurve3dImpl::projectOnPlane(const KvGeCurve3d& owner,
                                                       const KvGePlane& plane,
                                                       const KvGeVector3d& direction,
                                                       const KvGeTolerance& tol) const {
  const KvGeCurve3dList& curves = curveList();
  if (curves.empty()) return nullptr;
  KvGeCurve3dList projected;
  std::unique_ptr<KvGeEntity3d> lastPoint;
  for (const auto& curve : curves) {
    std::unique_ptr<KvGeEntity3d> image(curve->projectOnPlane(plane, direction, tol));
    if (!image) {
      // A component without a projection of its own: the whole chain goes through its NURBS
      // form, whose projection is exact.
      std::unique_ptr<KvGeNurbCurve3d> nurbs(owner.toNurbsCurve(tol));
      return nurbs ? nurbs->projectOnPlane(plane, direction, tol) : nullptr;
    }
    if (image->isOfKind(kCurve3d)) {
      projected.push_back(std::shared_ptr<KvGeCurve3d>(static_cast<KvGeCurve3d*>(image.release())));
    } else if (image->isOfKind(kPointEnt3d)) {
      lastPoint = std::move(image);
    } else {
      kvgeErrorHandler(eGeneralModelingFailure);
      return nullptr;
    }
  }
  if (projected.empty()) return lastPoint.release();
  return new KvGeCompositeCurve3d(projected);
}

KvGeCurve2dImpl* KvGeCompositeCurve3dImpl::convertTo2d(const KvGeCurve3d&, int32_t,
                                                       const KvGeTolerance& tol) const {
  KvGeCurve2dList flat;
  for (const auto& curve : curveList())
    flat.push_back(std::shared_ptr<KvGeCurve2d>(curve->convertTo2d(tol)));
  std::unique_ptr<KvGeCompositeCurve2dImpl> result(new KvGeCompositeCurve2dImpl(flat));
  // Arc length changes when z is dropped from a chain that climbs, so this chain's interval is
  // carried over as it stands only when the image keeps the chain's length; otherwise a
  // restricted interval goes over as the image's parameters of its end points.
  const KvGeParamInterval own = interval();
  const double total = totalLength(), flatTotal = result->totalLength();
  if (own.lowerBound == 0.0 && own.upperBound == total) return result.release();
  KvGeParamInterval restricted = own;
  if (std::fabs(total - flatTotal) > 1e-9 * std::max(1.0, total)) {
    const auto flatParam = [&](double param) {
      const KvGePoint3d p = evalPoint(param);
      return result->chainParamOf(KvGePoint2d(p.x, p.y), [&](size_t i) {
        return result->curveList()[i]->paramOf(KvGePoint2d(p.x, p.y), tol);
      });
    };
    restricted = KvGeParamInterval(flatParam(own.lowerBound), flatParam(own.upperBound));
  }
  result->setInterval(restricted);
  return result.release();
}
