#include "KvGeInterpSourceProjUV.h"

#include <bit>
#include <cmath>

#include "KvGeClosestPointSearch.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEntityKind.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeSameBits.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"

namespace {

constexpr double kUnbounded = 1e100;

// Where a parameter lies in its range, 0 at the lower end and 1 at the upper; an unbounded range
// has no ends to come near, so it counts as the middle.
double fractionOf(double x, const KvGeParamInterval& range) {
  if (!range.isBounded()) return 0.5;
  const double width = range.upperBound - range.lowerBound;
  return width > 0.0 ? (x - range.lowerBound) / width : 0.5;
}

double periodOf(const KvGeParamInterval& range) {
  return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
}

double clampInto(double x, const KvGeParamInterval& range) {
  if (range.boundedBelow && x < range.lowerBound) x = range.lowerBound;
  if (range.boundedAbove && x > range.upperBound) x = range.upperBound;
  return x;
}

// The search stops once any point within the tolerance is found.
double withinToleranceBound(const void* data, double best) {
  const double tol = *static_cast<const double*>(data);
  return best <= tol ? 0.0 : best;
}

}  // namespace

const KvGePoint3d* KvGeInterpSourceCurve_ProjUV::RecentPoints::find(double a, double b) const {
  const uint64_t ka = std::bit_cast<uint64_t>(a), kb = std::bit_cast<uint64_t>(b);
  for (int32_t i = 0; i < count_; ++i)
    if (keys_[i][0] == ka && keys_[i][1] == kb) return &points_[i];
  return nullptr;
}

void KvGeInterpSourceCurve_ProjUV::RecentPoints::add(double a, double b, const KvGePoint3d& point) {
  keys_[next_][0] = std::bit_cast<uint64_t>(a);
  keys_[next_][1] = std::bit_cast<uint64_t>(b);
  points_[next_] = point;
  next_ = (next_ + 1) % kSize;
  if (count_ < kSize) ++count_;
}

KvGeInterpSourceCurve_ProjUV::KvGeInterpSourceCurve_ProjUV(const KvGeCurve3d& curve,
                                                           const KvGeParamInterval& interval,
                                                           const KvGeSurface& surface,
                                                           const KvGeTolerance& tolerance,
                                                           bool parametrize, bool reverse)
    : curve_(curve),
      lower_(interval.boundedBelow ? interval.lowerBound : -kUnbounded),
      upper_(interval.boundedAbove ? interval.upperBound : kUnbounded),
      surface_(surface),
      surfaceImpl_(kvgeSurfaceImplOf(surface)),
      tolerance_(tolerance),
      parametrize_(parametrize),
      reverse_(reverse) {
  surface.getEnvelope(uRange_, vRange_);
  closedInU_ = surface.isClosedInU();
  closedInV_ = surface.isClosedInV();
  // The nearest point of a circular cylinder and of a torus comes in closed form, which the
  // continuity test of the feet reads without parameters. The feet the image is made of still
  // take their Newton steps: those move some of them by a unit in the last place, and the image
  // keeps those bits.
  exactFoot_ = surface.kind() == kCylinder || surface.kind() == kTorus;
  if (surface.kind() == kTorus) {
    const auto& torus = static_cast<const KvGeTorus&>(surface);
    torusCentre_ = torus.center();
    torusAxis_ = torus.axisOfSymmetry().unitCopy();
    torusMajor_ = torus.majorRadius();
    torusTube_ = std::fabs(torus.minorRadius());
  }
  // A spline's point comes out of the same sums whatever order is asked, and so does the point
  // of a circle or an ellipse (one sine and cosine, whatever derivatives follow), so most
  // evaluations, which want the point alone, leave out the derivative rows. Other kinds keep the
  // first-order evaluation their images were made with.
  const int32_t curveKind = curve.kind();
  pointAloneExact_ =
      curveKind == kNurbCurve3d || curveKind == kCircArc3d || curveKind == kEllipArc3d;
}

void KvGeInterpSourceCurve_ProjUV::getInterval(KvGeParamInterval& interval) const {
  interval = KvGeParamInterval(lower_, upper_, 1e-12);
  interval.boundedBelow = lower_ >= -1e99;
  interval.boundedAbove = upper_ <= 1e99;
}

bool KvGeInterpSourceCurve_ProjUV::getComponentPeriod(int32_t component, KvGeParamInterval& range,
                                                      bool& periodic) const {
  if (component == 0 || component == 1) {
    range = component == 0 ? uRange_ : vRange_;
    periodic = component == 0 ? closedInU_ : closedInV_;
    return true;
  }
  return SourceCurve2<3>::getComponentPeriod(component, range, periodic);
}

KvGePoint3d KvGeInterpSourceCurve_ProjUV::curvePoint(double t, KvGeVector3d* derivative) const {
  if (!derivative)
    if (const KvGePoint3d* known = curvePoints_.find(t, 0.0)) return *known;
  const double s = reverse_ ? lower_ + upper_ - t : t;
  KvGeVector3d d[1];
  const KvGePoint3d p = curve_.evaluate(s, derivative || !pointAloneExact_ ? 1 : 0, d);
  if (derivative) *derivative = reverse_ ? -d[0] : d[0];
  curvePoints_.add(t, 0.0, p);
  return p;
}

KvGePoint3d KvGeInterpSourceCurve_ProjUV::surfacePoint(const KvGePoint2d& uv) const {
  if (const KvGePoint3d* known = surfacePoints_.find(uv.x, uv.y)) return *known;
  const KvGePoint3d p = surface_.evalPoint(uv);
  surfacePoints_.add(uv.x, uv.y, p);
  return p;
}

double KvGeInterpSourceCurve_ProjUV::residual(double t, const KvGePoint2d& uv) const {
  const KvGePoint3d c = curvePoint(t, nullptr);
  // No normal: only the first derivatives are read, and they come out the same without it.
  KvGeVector3d su, sv;
  const KvGePoint3d s = surfaceImpl_.evalFirstOrder(uv, su, sv, &residualDerivatives_);
  const double pointTol = tolerance_.equalPoint;
  const double r = s.distanceTo(c) / pointTol;
  if (parametrize_ || r < 1.0) return r;
  // Near an open side the nearest surface point may sit on the boundary, where the offset is
  // not normal to the surface: only the full distance is sound there.
  if (!closedInU_) {
    const double f = fractionOf(uv.x, uRange_);
    if (!(f >= 0.1 && f <= 0.9)) return r;
  }
  if (!closedInV_) {
    const double f = fractionOf(uv.y, vRange_);
    if (!(f >= 0.1 && f <= 0.9)) return r;
  }
  const KvGeVector3d n = su.cross(sv);
  const double nn = n.dotProduct(n);
  const KvGeVector3d offset = c - s;
  if (!(nn > 0.0)) return r;
  const KvGeVector3d w = offset - n * (offset.dotProduct(n) / nn);
  return w.length() / pointTol;
}

KvGePoint2d KvGeInterpSourceCurve_ProjUV::settledFoot(const KvGePoint3d& c,
                                                      KvGePoint2d uv) const {
  // The parameter queries of some kinds (elliptic cylinders and cones) correct their first
  // guess with a few Gauss-Newton steps, which settle slowly for a point well off the surface:
  // Newton steps on the stationarity of |S - C|^2 finish the foot. A step is kept only when it
  // brings the surface point nearer, so the foot cannot climb to a far critical point.
  constexpr int32_t kSettleSteps = 8;
  const double pointTol = tolerance_.equalPoint;
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  KvGePoint3d s = surface_.evalPoint(uv, 2, d, normal);
  double distance = s.distanceTo(c);
  for (int32_t step = 0; step < kSettleSteps; ++step) {
    const KvGeVector3d &su = d[0], &suu = d[1], &sv = d[2], &svv = d[3], &suv = d[4];
    const KvGeVector3d e = s - c;
    const double g1 = su.dotProduct(e), g2 = sv.dotProduct(e);
    const double a = su.dotProduct(su) + e.dotProduct(suu);
    const double b = su.dotProduct(sv) + e.dotProduct(suv);
    const double dd = sv.dotProduct(sv) + e.dotProduct(svv);
    const double det = a * dd - b * b;
    // Only a minimum of the distance is a foot; elsewhere the query's answer stands.
    if (!(a > 0.0 && det > 1e-20)) break;
    KvGePoint2d next(uv.x - (dd * g1 - b * g2) / det, uv.y - (a * g2 - b * g1) / det);
    if (!closedInU_) next.x = clampInto(next.x, uRange_);
    if (!closedInV_) next.y = clampInto(next.y, vRange_);
    KvArray<KvGeVector3d> nd;
    const KvGePoint3d ns = surface_.evalPoint(next, 2, nd, normal);
    const double nextDistance = ns.distanceTo(c);
    if (!(nextDistance < distance) || !std::isfinite(next.x) || !std::isfinite(next.y)) break;
    const double moved = ns.distanceTo(s);
    uv = next;
    s = ns;
    d = nd;
    distance = nextDistance;
    if (moved <= 1e-3 * pointTol) break;
  }
  // footRates asks for the same evaluation at the foot found.
  settled_.uv = uv;
  settled_.point = s;
  settled_.derivatives = d;
  settled_.valid = true;
  return uv;
}

bool KvGeInterpSourceCurve_ProjUV::nearestPointInClosedForm(const KvGePoint3d& c,
                                                            KvGePoint3d& foot) const {
  if (!exactFoot_) return false;
  if (surface_.kind() == kCylinder) return surface_.project(c, foot, tolerance_);
  // The tube circle in the half-plane of c through the axis holds its nearest point: its centre
  // lies at the signed major radius along the direction of c from the axis, as the torus's own
  // parameters place it.
  const KvGeVector3d d = c - torusCentre_;
  const KvGeVector3d w = d - torusAxis_ * d.dotProduct(torusAxis_);
  const double reach = w.length();
  if (!(reach > 0.0) || !std::isfinite(reach)) return false;
  const KvGePoint3d centre = torusCentre_ + w * (torusMajor_ / reach);
  const KvGeVector3d e = c - centre;
  const double offset = e.length();
  if (!(offset > 0.0) || !std::isfinite(offset)) return false;
  foot = centre + e * (torusTube_ / offset);
  return true;
}

KvGePoint2d KvGeInterpSourceCurve_ProjUV::footOf(const KvGePoint3d& c,
                                                 const KvGePoint2d* start) const {
  // A ruled surface carries no kind of its own here: only NURBS surfaces take the search from
  // the start, which keeps the image on the branch it is following.
  if (parametrize_ || !start || surface_.kind() != kNurbSurface) {
    KvGeParamOfOptions options;
    options.flags = kParamOfUseParameterOf;
    const KvGePoint2d uv = kvgeSurfaceParamOf(surface_, c, tolerance_, &options);
    return parametrize_ ? uv : settledFoot(c, uv);
  }
  KvGeSurfaceClosestPointSearch search;
  search.setSurface(surface_, closedInU_, closedInV_);
  double pointTol = tolerance_.equalPoint;
  search.setTarget(c, &pointTol, withinToleranceBound);
  search.tryStart(*start);
  search.solve();
  return search.bestParam();
}

int32_t KvGeInterpSourceCurve_ProjUV::footRates(double t, const KvGePoint2d& uv,
                                                const KvGePoint3d& c, const KvGeVector3d& dc,
                                                double& du, double& dv) const {
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  int32_t status = 0;
  du = 0.0;
  dv = 0.0;
  if (parametrize_) {
    const KvGePoint3d s = surface_.evalPoint(uv, 1, d, normal);
    if (s.distanceTo(c) > tolerance_.equalPoint) status = 1;
    KvGeVector3d ru, rv;
    kvgePseudoInverse3x2(d[0], d[1], ru, rv, 1e-12);
    du = ru.dotProduct(dc);
    dv = rv.dotProduct(dc);
  } else {
    // Rates of the foot point of c: the stationarity of |S - C|^2 differentiated along t.
    const bool settledHere = settled_.valid && kvgeSameBits(settled_.uv, uv);
    const KvGePoint3d s = settledHere ? settled_.point : surface_.evalPoint(uv, 2, d, normal);
    const KvArray<KvGeVector3d>& sd = settledHere ? settled_.derivatives : d;
    const KvGeVector3d &su = sd[0], &suu = sd[1], &sv = sd[2], &svv = sd[3], &suv = sd[4];
    const KvGeVector3d e = s - c;
    const double a = su.dotProduct(su) + e.dotProduct(suu);
    const double b = su.dotProduct(sv) + e.dotProduct(suv);
    const double dd = sv.dotProduct(sv) + e.dotProduct(svv);
    const double g1 = su.dotProduct(dc), g2 = sv.dotProduct(dc);
    const double det = a * dd - b * b;
    if (std::fabs(det) > 1e-20) {
      du = (dd * g1 - b * g2) / det;
      dv = (a * g2 - b * g1) / det;
    } else {
      const double q = a * a + dd * dd + 2.0 * b * b;
      if (q > 0.0) {
        du = (b * g2 + a * g1) / q;
        dv = (b * g1 + dd * g2) / q;
      }
    }
  }
  // Inside the curve a parameter pinned at an open side of the envelope stays there.
  if (t != lower_ && t != upper_) {
    if (!closedInU_ && ((uRange_.boundedBelow && uv.x <= uRange_.lowerBound) ||
                        (uRange_.boundedAbove && uv.x >= uRange_.upperBound)))
      du = 0.0;
    if (!closedInV_ && ((vRange_.boundedBelow && uv.y <= vRange_.lowerBound) ||
                        (vRange_.boundedAbove && uv.y >= vRange_.upperBound)))
      dv = 0.0;
  }
  return status;
}

namespace {

// One stretch of the curve between two feet, in the continuity test of the feet.
struct FootSpan {
  double ta, tb;
  KvGePoint2d uva;
  KvGePoint3d ca, cb;  // curve points
  KvGePoint3d fa, fb;  // their feet on the surface
};

}  // namespace

bool KvGeInterpSourceCurve_ProjUV::feetContinuous(const Sample& previous, double t,
                                                  const KvGePoint2d& uv,
                                                  const KvGePoint3d& c) const {
  const double pointTol = tolerance_.equalPoint;
  const double width = upper_ - lower_;
  const KvGePoint2d uvPrevious(previous.values[0], previous.values[1]);
  if (!(previous.parameter != t)) return true;
  const bool previousFirst = previous.parameter < t;
  FootSpan first;
  first.ta = previousFirst ? previous.parameter : t;
  first.tb = previousFirst ? t : previous.parameter;
  first.uva = previousFirst ? uvPrevious : uv;
  const KvGePoint3d cPrevious = curvePoint(previous.parameter, nullptr);
  first.ca = previousFirst ? cPrevious : c;
  first.cb = previousFirst ? c : cPrevious;
  first.fa = surfacePoint(previousFirst ? uvPrevious : uv);
  first.fb = surfacePoint(previousFirst ? uv : uvPrevious);
  // A foot may move no farther than the curve does, within the tolerance. A jump beyond that is
  // followed down by halving the stretch, into the half where the foot outruns the curve most.
  // A continuous foot soon falls within the bound, or outruns the curve by a steady factor (a
  // concave side magnifies the curve's motion), which ends the search once the factor has held
  // for a few halvings. A foot that leaps across a medial axis keeps its jump however short the
  // stretch gets, its factor doubling with each halving; so does a solver that slides over to a
  // far foot, beyond any factor a continuous foot shows. Such a foot still jumps by more than the
  // tolerance where the curve moves by a small share of it: discontinuous.
  constexpr double kFootMagnification = 64.0;
  constexpr double kSteadyGrowth = 1.25;
  constexpr int32_t kSteadyHalvings = 3;
  constexpr int32_t kMaxHalvings = 200;
  const auto factorOf = [](const FootSpan& s) {
    const double move = s.ca.distanceTo(s.cb);
    return s.fa.distanceTo(s.fb) / std::fmax(move, 1e-300);
  };
  FootSpan s = first;
  double factor = factorOf(s);
  int32_t steady = 0;
  for (int32_t halving = 0; halving < kMaxHalvings; ++halving) {
    const double move = s.ca.distanceTo(s.cb);
    if (!(s.fa.distanceTo(s.fb) > move + pointTol)) return true;
    const double tm = 0.5 * (s.ta + s.tb);
    if (move <= pointTol / kFootMagnification || s.tb - s.ta <= 1e-12 * width ||
        !(s.ta < tm && tm < s.tb))
      return false;
    const KvGePoint3d cm = curvePoint(tm, nullptr);
    KvGePoint2d uvm = s.uva;
    KvGePoint3d fm;
    if (!nearestPointInClosedForm(cm, fm)) {
      uvm = footOf(cm, &s.uva);
      fm = surfacePoint(uvm);
    }
    const FootSpan left{s.ta, tm, s.uva, s.ca, cm, s.fa, fm};
    const FootSpan right{tm, s.tb, uvm, cm, s.cb, fm, s.fb};
    const double leftFactor = factorOf(left), rightFactor = factorOf(right);
    const double next = std::fmax(leftFactor, rightFactor);
    s = leftFactor >= rightFactor ? left : right;
    steady = next <= kSteadyGrowth * factor && next <= kFootMagnification ? steady + 1 : 0;
    if (steady >= kSteadyHalvings) return true;
    factor = next;
  }
  return true;
}

int32_t KvGeInterpSourceCurve_ProjUV::evaluateSample(Sample& sample, const double* prediction,
                                                     const Sample* previous, const Sample*) {
  const double t = sample.parameter;
  if (!sample.needsEvaluation && t != upper_ && (sample.samePrevious || parametrize_)) return 0;
  // Only the nearest foot can jump; a parametrised image is held on the curve itself.
  const bool watchFeet = previous && !parametrize_;
  if (t == upper_ && prediction) {
    // The far end: a prediction that already lands on the curve keeps the image continuous
    // where an inversion could jump to another preimage (a seam, a pole).
    const KvGePoint2d clamped(closedInU_ ? prediction[0] : clampInto(prediction[0], uRange_),
                              closedInV_ ? prediction[1] : clampInto(prediction[1], vRange_));
    if (residual(t, clamped) < 1.0 &&
        (!watchFeet || feetContinuous(*previous, t, clamped, curvePoint(t, nullptr)))) {
      const double values[3] = {clamped.x, clamped.y, 0.0};
      const double derivatives[3] = {prediction[3], prediction[4], 0.0};
      sample.setEvaluated(values, derivatives);
      return 0;
    }
  }
  KvGeVector3d dc;
  const KvGePoint3d c = curvePoint(t, &dc);
  const KvGePoint2d start = prediction ? KvGePoint2d(prediction[0], prediction[1]) : KvGePoint2d();
  const KvGePoint2d uv = footOf(c, prediction ? &start : nullptr);
  double du = 0.0, dv = 0.0;
  const int32_t status = footRates(t, uv, c, dc, du, dv);
  // Beyond the plain inversion: a nearest foot that leaps from the previous one has no continuous
  // image to interpolate, so the run fails with a code of its own instead of bridging the jump.
  if (status == 0 && watchFeet && !feetContinuous(*previous, t, uv, c))
    return kProjectionFootJumps;
  const double values[3] = {uv.x, uv.y, 0.0};
  const double derivatives[3] = {du, dv, 0.0};
  sample.setEvaluated(values, derivatives);
  return status;
}

int32_t KvGeInterpSourceCurve_ProjUV::estimateSampleError(Sample& sample, double& error,
                                                          const double* prediction,
                                                          const Sample* previous,
                                                          const Sample* next) {
  if (!prediction) {
    error = 1e20;
    return 0;
  }
  error = residual(sample.parameter, KvGePoint2d(prediction[0], prediction[1]));
  if (error < 1.0 || parametrize_) return 0;
  if (sample.needsEvaluation || !sample.samePrevious) {
    if (const int32_t status = evaluateSample(sample, prediction, previous, next)) return status;
  }
  KvGePoint2d predicted(prediction[0], prediction[1]);
  const KvGePoint2d evaluated(sample.values[0], sample.values[1]);
  if (closedInU_) predicted.x = kvgeWrapPeriodic(predicted.x, evaluated.x, periodOf(uRange_));
  if (closedInV_) predicted.y = kvgeWrapPeriodic(predicted.y, evaluated.y, periodOf(vRange_));
  error = kvgeSurfacePathLength(predicted, evaluated, surface_, 3) / tolerance_.equalPoint;
  return 0;
}

