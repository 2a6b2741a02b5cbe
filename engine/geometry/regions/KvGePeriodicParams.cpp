#include "KvGePeriodicParams.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeOffsetSurface.h"
#include "KvGeOffsetSurfaceImpl.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"
#include "KvGeTorusImpl.h"

double kvgeWrapPeriodic(double value, double centre, double period) {
  if (!(period > 1e-50)) kvgeRaiseWithText(eGeneralModelingFailure, "Period must be positive");
  if (!std::isfinite(value) || !std::isfinite(centre)) return value;
  // A value far away takes one remainder step: stepping period by period would take as many
  // steps as the value holds periods.
  if (std::fabs(value - centre) > 5.0 * period) value = centre + std::fmod(value - centre, period);
  // Now at most six periods away. A period below the spacing of doubles near the centre makes no
  // step at all, so the steps are counted rather than trusted to end.
  for (int step = 0; step < 8 && value >= centre + period / 2.0; ++step) value -= period;
  for (int step = 0; step < 8 && value < centre - period / 2.0; ++step) value += period;
  return value;
}

double kvgeWrapIntoPeriodRange(double value, double lower, double upper) {
  return kvgeWrapPeriodic(value, (lower + upper) / 2.0, upper - lower);
}

double kvgeWrapIntoRange(double value, double lower, double upper, double period) {
  return kvgeWrapPeriodic(value, (lower + upper) / 2.0, period);
}

namespace {

bool answer(bool periodic, double value, double* period) {
  if (period) *period = periodic ? value : 0.0;
  return periodic;
}

}  // namespace

namespace {

// The public curves and surfaces and their implementations answer the same questions; one rule
// serves both.
template <class Curve>
bool curvePeriodic(const Curve* curve, double* period, int32_t circle, int32_t ellipse,
                   std::initializer_list<int32_t> straight) {
  if (!curve) return answer(false, 0.0, period);
  const int32_t kind = curve->kind();
  if (kind == circle || kind == ellipse) return answer(true, kvgeTwoPi, period);
  for (const int32_t k : straight)
    if (kind == k) return answer(false, 0.0, period);
  double own = 0.0;
  const bool periodic = curve->isPeriodic(own);
  return answer(periodic, own, period);
}

}  // namespace

bool kvgeIsCurve3dImplPeriodic(const KvGeCurve3dImpl* curve, double* period) {
  return curvePeriodic(curve, period, kCircArc3d, kEllipArc3d,
                       {kLine3d, kLinearEnt3d, kLineSeg3d, kRay3d});
}

bool kvgeIsCurve3dPeriodic(const KvGeCurve3d* curve, double* period) {
  return curvePeriodic(curve, period, kCircArc3d, kEllipArc3d,
                       {kLine3d, kLinearEnt3d, kLineSeg3d, kRay3d});
}

bool kvgeIsCurve2dImplPeriodic(const KvGeCurve2dImpl* curve, double* period) {
  return curvePeriodic(curve, period, kCircArc2d, kEllipArc2d,
                       {kLine2d, kLinearEnt2d, kLineSeg2d, kRay2d});
}

bool kvgeIsCurve2dPeriodic(const KvGeCurve2d* curve, double* period) {
  return curvePeriodic(curve, period, kCircArc2d, kEllipArc2d,
                       {kLine2d, kLinearEnt2d, kLineSeg2d, kRay2d});
}

namespace {

// The tube of a torus with major radius R and tube radius r (unsigned) goes round the axis
// without touching it.
bool tubeClearsAxis(double R, double r, double tol) { return R > 0.0 && !(R <= r - tol); }

double envelopeLength(const KvGeParamInterval& range) {
  return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
}

template <class Torus, class Offset, class Surface>
bool surfacePeriodic(bool inU, const Surface* surface, double tol, double* period) {
  if (!surface) return answer(false, 0.0, period);
  const KvGeTolerance closure{1e-10, tol};
  switch (surface->kind()) {
    case kPlane:
    case kBoundedPlane:
    case kPlanarEnt:
      return answer(false, 0.0, period);
    case kSphere:
    case kCylinder:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      return answer(!inU, kvgeTwoPi, period);
    case kTorus: {
      if (!inU) return answer(true, kvgeTwoPi, period);
      const auto& torus = static_cast<const Torus&>(*surface);
      return answer(tubeClearsAxis(torus.majorRadius(), std::fabs(torus.minorRadius()), tol),
                    kvgeTwoPi, period);
    }
    case kOffsetSurface: {
      const auto& offset = static_cast<const Offset&>(*surface);
      const KvGeSurface* base = offset.getConstSurface();
      if (!base) return answer(false, 0.0, period);
      if (base->kind() != kTorus) return kvgeIsSurfacePeriodic(inU, base, tol, period);
      if (!inU) return answer(true, kvgeTwoPi, period);
      // The offset moves the tube's radius along the torus's normal: outwards when the minor
      // radius is positive.
      const auto& torus = static_cast<const KvGeTorus&>(*base);
      const double r = torus.minorRadius();
      const double s = r >= 0.0 ? 1.0 : -1.0;
      const double tube = std::fabs(r) + s * offset.offsetDist();
      return answer(!(std::fabs(tube) + tol > torus.majorRadius()), kvgeTwoPi, period);
    }
    default:
      break;
  }
  if (surface->kind() == KvGeRuledImpl::kKind)
    return answer(inU && surface->isClosedInU(closure), 1.0, period);
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  const bool closed = inU ? surface->isClosedInU(closure) : surface->isClosedInV(closure);
  return answer(closed, envelopeLength(inU ? u : v), period);
}

}  // namespace

bool kvgeIsSurfaceImplPeriodic(bool inU, const KvGeSurfaceImpl* surface, double tol,
                               double* period) {
  return surfacePeriodic<KvGeTorusImpl, KvGeOffsetSurfaceImpl>(inU, surface, tol, period);
}

bool kvgeIsSurfacePeriodic(bool inU, const KvGeSurface* surface, double tol, double* period) {
  return surfacePeriodic<KvGeTorus, KvGeOffsetSurface>(inU, surface, tol, period);
}

bool kvgeIsSurfaceClosed(bool inU, const KvGeSurface* surface, double tol) {
  if (!surface) return false;
  const KvGeTolerance closure{1e-10, tol};
  return inU ? surface->isClosedInU(closure) : surface->isClosedInV(closure);
}

bool kvgePeriodShiftRange(const KvGeRange& a, const KvGeRange& b, double period, double tol,
                          int32_t& first, int32_t& last) {
  first = last = 0;
  if (!(period > 0.0)) {
    return std::max(a.lowerBound, b.lowerBound) - std::min(a.upperBound, b.upperBound) <= tol;
  }
  const double lo = std::ceil((b.lowerBound - a.upperBound - tol) / period);
  const double hi = std::floor((b.upperBound - a.lowerBound + tol) / period);
  // Counts no int32_t holds name no useful shift (and would not convert).
  constexpr double kLimit = 2147483647.0;
  if (!(std::fabs(lo) <= kLimit) || !(std::fabs(hi) <= kLimit)) return false;
  first = int32_t(lo);
  last = int32_t(hi);
  return last >= first;
}

bool kvgePeriodicIntervalOverlap(const KvGeParamInterval& a, double period,
                                 const KvGeParamInterval& b, KvGeParamInterval& result) {
  if (!a.isBounded()) {
    // Without both ends the reference has no period to be measured from.
    KvGeParamInterval clipped;
    if (!b.clipTo(a, clipped)) return false;
    result = clipped;
    return true;
  }
  const KvGeParamInterval P(a.lowerBound, std::min(a.upperBound, a.lowerBound + period), 1e-12);
  if (envelopeLength(a) >= period - a.tolerance) {
    // An interval without both ends covers every period; its stored bounds would mean nothing
    // as the start of one, so the reference's own period stands for it (here and below).
    if (!b.isBounded()) {
      result = P;
      return true;
    }
    result = KvGeParamInterval(b.lowerBound, std::min(b.lowerBound + period, b.upperBound), 1e-12);
    return true;
  }
  if (!b.isBounded() || envelopeLength(b) >= period - a.tolerance) {
    result = P;
    return true;
  }
  KvGeParamInterval Q(b.lowerBound, std::min(b.lowerBound + period, b.upperBound), 1e-12);
  const double length = Q.upperBound - Q.lowerBound;
  const double middleP = (P.lowerBound + P.upperBound) / 2.0;
  const double middle = kvgeWrapPeriodic((Q.lowerBound + Q.upperBound) / 2.0, middleP, period);
  Q.set(middle - length / 2.0, middle + length / 2.0);
  KvGeParamInterval common;
  if (!Q.overlapWith(P, common)) return false;
  // One more period towards P: a copy that meets it there too wraps round the seam.
  const double step = middleP > middle ? period : -period;
  KvGeParamInterval next(Q.lowerBound + step, Q.upperBound + step, 1e-12);
  KvGeParamInterval other;
  result = next.overlapWith(P, other) ? P : common;
  return true;
}

namespace {

KvGeParamInterval ordered(KvGeParamInterval range) {
  if (range.isBounded() && range.upperBound < range.lowerBound)
    std::swap(range.lowerBound, range.upperBound);
  return range;
}

bool isDefaultInterval(const KvGeParamInterval& range) {
  return range.equals(KvGeParamInterval());
}

KvGeUvBox& clipBox(KvGeUvBox& result, const KvGeSurfaceImpl& surface, const KvGeUvBox& requested,
                   bool periodicU, double periodU, double periodV) {
  KvGeUvBox envelope;
  surface.getEnvelope(envelope.u, envelope.v);
  envelope.u = ordered(envelope.u);
  envelope.v = ordered(envelope.v);
  KvGeUvBox box = requested;
  if (isDefaultInterval(box.u) && isDefaultInterval(box.v)) box = envelope;
  KvGeUvBox clipped;
  const bool u = periodicU ? kvgePeriodicIntervalOverlap(envelope.u, periodU, box.u, clipped.u)
                           : box.u.clipTo(envelope.u, clipped.u);
  const bool v = u && kvgePeriodicIntervalOverlap(envelope.v, periodV, box.v, clipped.v);
  if (!u || !v) throw KvError(eInvalidInput);
  result = clipped;
  return result;
}

}  // namespace

KvGeUvBox& kvgeClipUvBoxPeriodicV(KvGeUvBox& result, const KvGeSurfaceImpl& surface,
                                  const KvGeUvBox& requested, double periodV) {
  return clipBox(result, surface, requested, false, 0.0, periodV);
}

KvGeUvBox& kvgeClipUvBoxPeriodicUV(KvGeUvBox& result, const KvGeSurfaceImpl& surface,
                                   const KvGeUvBox& requested, double periodU, double periodV) {
  return clipBox(result, surface, requested, true, periodU, periodV);
}

KvGePoint2d& kvgeWrapUvNear(KvGePoint2d& result, const KvGePoint2d& uv,
                            const KvGePoint2d& reference, const KvGeSurface* surface, double tol) {
  KvGePoint2d wrapped = uv;
  double period = 0.0;
  if (kvgeIsSurfacePeriodic(true, surface, tol, &period) && period > 0.0)
    wrapped.x = kvgeWrapPeriodic(uv.x, reference.x, period);
  if (kvgeIsSurfacePeriodic(false, surface, tol, &period) && period > 0.0)
    wrapped.y = kvgeWrapPeriodic(uv.y, reference.y, period);
  result = wrapped;
  return result;
}

KvGePoint2d& kvgeWrapUvIntoEnvelope(KvGePoint2d& result, const KvGePoint2d& uv,
                                    const KvGeSurface* surface, double tol) {
  if (!surface) {
    result = uv;
    return result;
  }
  KvGeUvBox envelope;
  surface->getEnvelope(envelope);
  if (!envelope.u.isBounded() || !envelope.v.isBounded()) {
    result = uv;
    return result;
  }
  const KvGePoint2d middle((envelope.u.lowerBound + envelope.u.upperBound) / 2.0,
                           (envelope.v.lowerBound + envelope.v.upperBound) / 2.0);
  return kvgeWrapUvNear(result, uv, middle, surface, tol);
}
