#include "KvGeNurbSurface.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbRecording.h"
#include "KvGeNurbSurfaceImpl.h"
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
  const KvGeNurbSurfaceImpl& s = nurb();
  if (!s.isSet()) return false;
  const KvGeKnotSequence& k = isU ? s.knotsU_ : s.knotsV_;
  const int32_t d = isU ? s.degreeU_ : s.degreeV_;
  const int32_t n = isU ? s.numU_ : s.numV_;
  result = k[d + n] - k[0];
  KvGeParamInterval uRange;
  KvGeParamInterval vRange;
  s.getEnvelope(uRange, vRange);
  const KvGeParamInterval& range = isU ? uRange : vRange;
  const double length =
      range.boundedBelow && range.boundedAbove ? range.upperBound - range.lowerBound : -1.0;
  const int32_t props = isU ? s.propsU_ : s.propsV_;
  return (props & KvGe::kPeriodic) != 0 && std::fabs(length - (k[n] - k[d])) <= k.tolerance();
}

bool KvGeNurbSurface::periodInU(double& result) const { return period(true, result); }
bool KvGeNurbSurface::periodInV(double& result) const { return period(false, result); }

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
    return KvGeReplayNurbSurfaceModification::create(
        *this,
        {degreeU, degreeV, propsU, propsV, numU, numV, kvgeVectorOf(controlPoints),
         kvgeVectorOf(weights), kvgeVectorOf(knotsU.asArray()), kvgeVectorOf(knotsV.asArray())},
        "set");
  });
  nurb().set(degreeU, degreeV, propsU, propsV, numU, numV, controlPoints, weights, knotsU, knotsV);
  if (auto* op = scope.op()) op->output.setSurface(this, false);
  scope.end();
  return *this;
}

void KvGeNurbSurface::computeUIsoLine(double u, KvGeNurbCurve3d& curve) const {
  KvGeReplayScope<KvGeReplayComputeIsolines> scope("projectcomputeisolines", nullptr, [&] {
    return KvGeReplayComputeIsolines::create(*this, u, "computeUIsoLine");
  });
  nurb().isoLine(true, u, curve);
  if (auto* op = scope.op()) op->output.setCurve3d(&curve, false);
  scope.end();
}

void KvGeNurbSurface::computeVIsoLine(double v, KvGeNurbCurve3d& curve) const {
  KvGeReplayScope<KvGeReplayComputeIsolines> scope("projectcomputeisolines", nullptr, [&] {
    return KvGeReplayComputeIsolines::create(*this, v, "computeVIsoLine");
  });
  nurb().isoLine(false, v, curve);
  if (auto* op = scope.op()) op->output.setCurve3d(&curve, false);
  scope.end();
}

KvGePoint2d KvGeNurbSurface::paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", "nurbssurfaceprec", [&] {
    return KvGeReplayProjectPoint::forSurface(*this, point, tol.equalPoint, 1);
  });
  kvgeRaiseNotImplemented(u"KvGeNurbSurfaceImpl::paramOf", kNurbSurface);
  const KvGePoint2d uv;
  if (auto* op = scope.op()) {
    op->setParameter(uv.x, uv.y, 2, false);
    op->appendPoint(point);
  }
  scope.end();
  return uv;
}

KvGeNurbSurface& KvGeNurbSurface::joinWith(const KvGeNurbSurface& other, int32_t edge,
                                           int32_t otherEdge, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope("joinwith", nullptr, [&] {
    return KvGeReplayJoinWith::forEntity3d(*this, other, tol, true);
  });
  const bool above = edge > 2;
  std::unique_ptr<KvGeNurbSurface> joined;
  if (above == (otherEdge > 2))
    joined.reset(kvgeJoinNurbSurfaces(*this, other, above, edge % 2 == 0, otherEdge % 2 == 0, tol));
  if (joined) *this = *joined;
  if (auto* op = scope.op()) op->output.setSurface(this, false);
  scope.end();
  if (!joined) kvgeErrorHandler(eInvalidInput);
  return *this;
}

KvGeNurbSurface* kvgeJoinNurbSurfaces(const KvGeNurbSurface&, const KvGeNurbSurface&, bool, bool,
                                      bool, const KvGeTolerance&) {
  kvgeRaiseNotImplemented(u"KvGeNurbSurfaceImpl::joinWith", kNurbSurface);
  return nullptr;
}
