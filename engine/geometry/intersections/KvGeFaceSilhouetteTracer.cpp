#include "KvGeFaceSilhouetteTracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents2d.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSurfacePiece.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"
#include "KvRaise.h"

namespace KvGeZeroCurveTracerNamespace {

namespace {

constexpr double kUnbounded = 1e100;
// Loops and edges a region may report: far beyond any real face, small enough to stay finite.
constexpr int32_t kMaxLoops = 10000;
constexpr int32_t kMaxEdges = 100000;
// A boundary curve is halved this many times before its pieces are searched for roots.
constexpr int32_t kMaxSplitLevel = 6;
constexpr int32_t kMaxNewtonIterations = 1000;
// Crossings sought in one edge piece at the finest split.
constexpr int32_t kMaxRootsPerPiece = 8;

bool usable(double value) { return std::isfinite(value) && std::fabs(value) < kUnbounded; }

bool finite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// kvgeSurfacePathLength over three chords: four evaluations of the surface.
double pathLength(const KvGePoint2d& a, const KvGePoint2d& b, const KvGeSurface& surface,
                  int64_t& evaluations) {
  evaluations += 4;
  return kvgeSurfacePathLength(a, b, surface, 3);
}

KvGeVector3d v3(const double* a) { return KvGeVector3d(a[0], a[1], a[2]); }

struct Frame {
  KvGeVector3d point, su, sv, suu, suv, svv, normal;
};

// The point and derivatives up to order (1 or 2); false when the surface gives no finite answer.
bool frameAt(const KvGeSurface& surface, double u, double v, int32_t order, Frame& f,
             int64_t& evaluations) {
  if (!usable(u) || !usable(v)) return false;
  ++evaluations;
  KvGeVector3d matrix[9];
  KvGeVector3d normal;
  try {
    kvgeSurfaceImplOf(surface).evaluate(KvGePoint2d(u, v), order, matrix, &normal);
  } catch (const KvError&) {
    return false;
  }
  const int32_t n = order + 1;
  f.point = matrix[0];
  f.sv = matrix[1];
  f.su = matrix[n];
  if (order >= 2) {
    f.svv = matrix[2];
    f.suv = matrix[n + 1];
    f.suu = matrix[2 * n];
  }
  const KvGeVector3d cross = f.su.cross(f.sv);
  const double l = normal.length();
  const double c = cross.length();
  f.normal = l > 0.0 ? normal * (1.0 / l) : (c > 0.0 ? cross * (1.0 / c) : KvGeVector3d());
  if (!finite(f.point) || !finite(f.su) || !finite(f.sv) || !finite(f.normal)) return false;
  if (order >= 2 && (!finite(f.suu) || !finite(f.suv) || !finite(f.svv))) return false;
  return true;
}

const void* ownerOf(int32_t counter) {
  return reinterpret_cast<const void*>(static_cast<intptr_t>(counter));
}

double lowerOf(const KvGeParamInterval& r) {
  return r.boundedBelow && usable(r.lowerBound) ? r.lowerBound : -kUnbounded;
}
double upperOf(const KvGeParamInterval& r) {
  return r.boundedAbove && usable(r.upperBound) ? r.upperBound : kUnbounded;
}

}  // namespace

bool kvgeRegionHasEdgeCurves3d(const KvGeRegionInterface* region) {
  if (!region) return false;
  int32_t loops = 0;
  region->getSurface(loops);
  if (loops <= 0 || loops > kMaxLoops) return false;
  for (int32_t l = 0; l < loops; ++l) {
    const KvGeLoopHandle loop = region->getLoop(l);
    bool reversed = false;
    int32_t count = 0;
    region->getLoopProps(loop, reversed, count);
    if (count < 0 || count > kMaxEdges) return false;
    for (int32_t e = 0; e < count; ++e) {
      const KvGeCurve3d* curve = nullptr;
      KvGeRange range;
      bool rev = false;
      region->getCurveProps3d(loop, e, curve, range, rev, nullptr);
      if (!curve) return false;
    }
  }
  return true;
}

FaceSilhouetteTracer::FaceSilhouetteTracer() {
  bounds_.resize(kCoordinates);
  for (int32_t i = 0; i < kCoordinates; ++i)
    bounds_[i] = CoordinateBounds{kUnbounded, -kUnbounded};
  regions_.resize(1);
  regions_[0] = DomainRegion{-1, nullptr, nullptr};
  ZeroCurveTracer::setTolerance(silhouetteTolerance_);
}

FaceSilhouetteTracer::~FaceSilhouetteTracer() = default;

void FaceSilhouetteTracer::setTolerance(double tolerance) {
  if (!(tolerance > 0.0) || !usable(tolerance)) kvThrowError(eInvalidInput);
  ZeroCurveTracer::setTolerance(tolerance);
  silhouetteTolerance_ = tolerance;
}

void FaceSilhouetteTracer::setViewDirection(const KvGeVector3d& direction) {
  const double l = direction.length();
  if (!usable(direction.x) || !usable(direction.y) || !usable(direction.z) || !(l > 1e-300) ||
      !std::isfinite(l))
    kvThrowError(eInvalidInput);
  direction_ = direction * (1.0 / l);
}

void FaceSilhouetteTracer::setFace(const KvGeSurface* surface, const KvGeUvBox* box,
                                   const KvGeRegionInterface* region) {
  if (regions_.length() < 1) kvrxThrowInvalidIndex();
  surface_ = surface;
  region_ = region;
  poleFinder_.attach(surface, &poleData_);
  delete regions_[0].indicator;
  regions_[0] = DomainRegion{3, region, nullptr};
  if (box) {
    bounds_[3] = {lowerOf(box->u), upperOf(box->u)};
    bounds_[4] = {lowerOf(box->v), upperOf(box->v)};
  } else {
    bounds_[3] = {-kUnbounded, kUnbounded};
    bounds_[4] = {-kUnbounded, kUnbounded};
  }
}

void FaceSilhouetteTracer::prepare() {
  if (!surface_) kvgeRaiseWithText(eInvalidInput, "Surface not set");
  if (!(direction_.length() > 0.0)) kvThrowError(eInvalidContext);
  prepareBase();
  // A silhouette loop round a closed direction runs on past the seam and closes one period on.
  for (int32_t k = 0; k < 2; ++k) {
    double period = 0.0;
    if (kvgeIsSurfacePeriodic(k == 0, surface_, silhouetteTolerance_, &period))
      setCoordinatePeriod(3 + k, period);
  }
  seedEdges_.clear();
  seedIndexByPoint_.clear();
  ownerCounter_ = 0;
  result_ = false;
  firstSpatial_ = 0;
  for (int32_t i = 0; i < 3; ++i)
    bounds_[i] = {-kUnbounded, kUnbounded};
  for (int32_t i = 1; i < regions_.length(); ++i)
    delete regions_[i].indicator;
  regions_.resize(1);
  delete regions_[0].indicator;
  regions_[0].indicator = nullptr;
  if (region_) {
    auto* indicator = new KvGeRegionIndicator();
    configureIndicator(*indicator);
    regions_[0] = DomainRegion{3, region_, indicator};
  }
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeParamInterval* ranges[2] = {&envelope.u, &envelope.v};
  for (int32_t k = 0; k < 2; ++k) {
    CoordinateBounds& b = bounds_[3 + k];
    if (ranges[k]->boundedBelow && usable(ranges[k]->lowerBound))
      b.lower = std::max(b.lower, ranges[k]->lowerBound);
    if (ranges[k]->boundedAbove && usable(ranges[k]->upperBound))
      b.upper = std::min(b.upper, ranges[k]->upperBound);
  }
}

void FaceSilhouetteTracer::configureIndicator(KvGeRegionIndicator& indicator) const {
  indicator.setRegion(region_);
  indicator.setTolerance2d(silhouetteTolerance_);
  // The model-space test needs every edge's 3d curve: a region that lacks one is classified in
  // the parameter plane alone rather than refused point by point.
  if (kvgeRegionHasEdgeCurves3d(region_))
    indicator.setTolerance(KvGeTolerance{silhouetteTolerance_, silhouetteTolerance_});
}

bool FaceSilhouetteTracer::silhouetteFunction(double u, double v, double& value) const {
  Frame f;
  if (!surface_ || !frameAt(*surface_, u, v, 1, f, evaluations_)) return false;
  value = f.su.cross(f.sv).dotProduct(direction_);
  return std::isfinite(value);
}

bool FaceSilhouetteTracer::gradientStep(double u, double v, double& gu, double& gv) const {
  Frame f;
  if (!frameAt(*surface_, u, v, 2, f, evaluations_)) return false;
  const double fu = direction_.dotProduct(f.suu.cross(f.sv) + f.su.cross(f.suv));
  const double fv = direction_.dotProduct(f.suv.cross(f.sv) + f.su.cross(f.svv));
  const double n2 = fu * fu + fv * fv;
  if (!std::isfinite(n2)) return false;
  if (n2 <= 1e-40) {
    gu = gv = 0.0;
  } else {
    gu = fu / n2;
    gv = fv / n2;
  }
  return true;
}

bool FaceSilhouetteTracer::silhouetteTangent(const double* x, double* out,
                                             const double* reference) const {
  Frame f;
  if (!frameAt(*surface_, x[3], x[4], 2, f, evaluations_)) return false;
  const double fu = direction_.dotProduct(f.suu.cross(f.sv) + f.su.cross(f.suv));
  const double fv = direction_.dotProduct(f.suv.cross(f.sv) + f.su.cross(f.svv));
  KvGeVector3d t = f.su * fv - f.sv * fu;
  if (!(t.length() > silhouetteTolerance_)) t = f.normal.cross(direction_);
  if (reference && t.dotProduct(v3(reference)) < 0.0) t = -t;
  KvGeVector3d du, dv;
  if (kvgePseudoInverse3x2(f.su, f.sv, du, dv) != 2) return false;
  const double l = t.length();
  // The base needs a unit spatial part: a direction too short to normalise is no direction.
  if (!(l > 1e-10) || !std::isfinite(l)) return false;
  t = t * (1.0 / l);
  out[0] = t.x;
  out[1] = t.y;
  out[2] = t.z;
  out[3] = t.dotProduct(du);
  out[4] = t.dotProduct(dv);
  return std::isfinite(out[3]) && std::isfinite(out[4]);
}

bool FaceSilhouetteTracer::correctOntoSilhouette(double* x) const {
  double u = x[3], v = x[4];
  for (int32_t iteration = 0; iteration < 100; ++iteration) {
    if (evaluations_ > kMaxRunEvaluations) return false;
    double value = 0.0, gu = 0.0, gv = 0.0;
    if (!silhouetteFunction(u, v, value) || !gradientStep(u, v, gu, gv)) return false;
    const double nu = u - value * gu, nv = v - value * gv;
    Frame f;
    if (!frameAt(*surface_, nu, nv, 1, f, evaluations_)) return false;
    x[0] = f.point.x;
    x[1] = f.point.y;
    x[2] = f.point.z;
    x[3] = nu;
    x[4] = nv;
    const double moved =
        pathLength(KvGePoint2d(u, v), KvGePoint2d(nu, nv), *surface_, evaluations_);
    double after = 0.0;
    if (!silhouetteFunction(nu, nv, after)) return false;
    if (moved < silhouetteTolerance_ || std::fabs(after) < silhouetteTolerance_) return true;
    u = nu;
    v = nv;
  }
  return false;
}

TracePoint* FaceSilhouetteTracer::stepFrom(double h) {
  if (evaluations_ > kMaxRunEvaluations) {
    spendRunSteps();
    return nullptr;
  }
  const TracePoint& last = lastPoint();
  TracePoint* p = newPoint(true);
  p->parameter = last.parameter + h;
  double k[4][kCoordinates];
  double y[kCoordinates];
  copyVector(k[0], last.tangent);
  bool ok = true;
  const double fractions[3] = {0.5, 0.5, 1.0};
  for (int32_t stage = 1; stage < 4 && ok; ++stage) {
    for (int32_t i = 0; i < kCoordinates; ++i)
      y[i] = last.coordinates[i] + fractions[stage - 1] * h * k[stage - 1][i];
    ok = silhouetteTangent(y, k[stage], last.tangent);
  }
  for (int32_t i = 0; i < kCoordinates; ++i)
    p->coordinates[i] =
        last.coordinates[i] +
        (ok ? (h / 6.0) * (k[0][i] + 2.0 * k[1][i] + 2.0 * k[2][i] + k[3][i]) : h * k[0][i]);
  if (!correctOntoSilhouette(p->coordinates)) {
    // A correction the budget cut short ends the run's steps with it.
    if (evaluations_ > kMaxRunEvaluations) spendRunSteps();
    return nullptr;
  }
  if (!silhouetteTangent(p->coordinates, p->tangent, last.tangent))
    copyVector(p->tangent, last.tangent);
  return p;
}

double FaceSilhouetteTracer::errorRatio(const TracePoint& p, const TracePoint& q) {
  double c = 0.0, b = 0.0;
  errorMargins(c, b);
  Frame fp, fq;
  if (!frameAt(*surface_, p.coordinates[3], p.coordinates[4], 1, fp, evaluations_) ||
      !frameAt(*surface_, q.coordinates[3], q.coordinates[4], 1, fq, evaluations_))
    return 1e300;
  const KvGeVector3d pp = v3(p.coordinates), pq = v3(q.coordinates);
  double d2 = (pp - fp.point).lengthSqrd();
  d2 = std::max(d2, (fq.point - fp.point).lengthSqrd());
  d2 = std::max(d2, (pq - fq.point).lengthSqrd());
  d2 = std::max(d2, (pq - pp).lengthSqrd());
  const double ratio = std::max(std::sqrt(d2) / c, 2.0 * (v3(q.tangent) - v3(p.tangent)).length());
  return std::isnan(ratio) ? 1e300 : ratio;
}

int32_t FaceSilhouetteTracer::branchDirections(TracerSeed& seed, BranchPair* pairs, int32_t max) {
  if (max < 2 || !pairs) return 0;
  const double* at = seed.coordinates;
  const KvGePoint2d uv(at[3], at[4]);
  const int32_t kind = kvgeClassifyPoleMask(poleFinder_.testPoles(uv, silhouetteTolerance_, 3));
  if (kind == -2) {
    double tangent[kCoordinates];
    if (!silhouetteTangent(at, tangent, nullptr)) return 0;
    for (int32_t k = 0; k < 2; ++k) {
      double* direction = newVector(false);
      const double sign = k == 0 ? -1.0 : 1.0;
      for (int32_t i = 0; i < kCoordinates; ++i)
        direction[i] = sign * tangent[i];
      pairs[k] = BranchPair{direction, nullptr};
    }
    return 2;
  }
  if (kind == -1) return 0;
  // On a degenerate line F vanishes identically: the branches are where F changes sign just
  // off the line, along the other parameter.
  const int32_t p = kind, q = 1 - p;
  // Searched over the face's box within the envelope, not the whole envelope: a branch point
  // off the face would start a curve outside it.
  const CoordinateBounds& pRange = bounds_[3 + p];
  const CoordinateBounds& qRange = bounds_[3 + q];
  if (!(pRange.lower > -kUnbounded && pRange.upper < kUnbounded && qRange.lower > -kUnbounded &&
        qRange.upper < kUnbounded))
    return 0;
  const double pValue = at[3 + p];
  const double inward = pValue >= 0.5 * (pRange.lower + pRange.upper) ? -1.0 : 1.0;
  const double off = pValue + inward * 1e-4 * (pRange.upper - pRange.lower);
  auto sampleF = [&](double qValue, double& value) {
    const double u = p == 0 ? off : qValue;
    const double v = p == 0 ? qValue : off;
    return silhouetteFunction(u, v, value);
  };
  constexpr int32_t kPieces = 31;
  int32_t written = 0;
  double previousQ = qRange.lower, previousF = 0.0;
  bool havePrevious = sampleF(previousQ, previousF);
  for (int32_t k = 1; k <= kPieces && written + 2 <= max; ++k) {
    const double qValue = qRange.lower + (qRange.upper - qRange.lower) * k / kPieces;
    double value = 0.0;
    const bool have = sampleF(qValue, value);
    if (have && havePrevious && ((previousF < 0.0) != (value < 0.0))) {
      double a = previousQ, b = qValue, fa = previousF;
      for (int32_t i = 0; i < 60; ++i) {
        const double m = 0.5 * (a + b);
        double fm = 0.0;
        if (!sampleF(m, fm)) break;
        if ((fa < 0.0) == (fm < 0.0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
        }
      }
      const double branch = 0.5 * (a + b);
      const double bu = p == 0 ? pValue : branch;
      const double bv = p == 0 ? branch : pValue;
      Frame f;
      if (frameAt(*surface_, bu, bv, 1, f, evaluations_)) {
        const KvGeVector3d sp = p == 0 ? f.su : f.sv;
        const double l = sp.length();
        if (l > 1e-300 && std::isfinite(l)) {
          for (int32_t s = 0; s < 2 && written < max; ++s) {
            const double sigma = s == 0 ? -1.0 : 1.0;
            double* direction = newVector(false);
            direction[0] = sigma * sp.x / l;
            direction[1] = sigma * sp.y / l;
            direction[2] = sigma * sp.z / l;
            direction[3 + p] = sigma / l;
            direction[3 + q] = 0.0;
            double* start = newVector(false);
            copyVector(start, at);
            start[3] = bu;
            start[4] = bv;
            pairs[written++] = BranchPair{direction, start};
          }
        }
      }
    }
    previousQ = qValue;
    previousF = value;
    havePrevious = have;
  }
  return written;
}

bool FaceSilhouetteTracer::isWholeSurfaceSilhouette() const {
  double lo[2], hi[2];
  for (int32_t k = 0; k < 2; ++k) {
    lo[k] = bounds_[3 + k].lower;
    hi[k] = bounds_[3 + k].upper;
    // The face's box rather than the envelope: only the face has to be silhouette all over.
    // An unbounded side is sampled over a finite stretch next to the bounded one (or 0).
    if (!(lo[k] > -kUnbounded)) lo[k] = hi[k] < kUnbounded ? hi[k] - 10.0 : -10.0;
    if (!(hi[k] < kUnbounded)) hi[k] = lo[k] + 20.0;
  }
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53);
  };
  int32_t checked = 0;
  for (int32_t i = 0; i < 100; ++i) {
    const double u = lo[0] + (hi[0] - lo[0]) * next();
    const double v = lo[1] + (hi[1] - lo[1]) * next();
    Frame f;
    if (!frameAt(*surface_, u, v, 1, f, evaluations_)) continue;
    const KvGeVector3d n = f.su.cross(f.sv);
    const double l = n.length();
    if (!(l > 1e-300)) continue;
    ++checked;
    // The cosine, not F itself, against the tolerance: F scales with the parameter speed, so a
    // slowly parameterised face would pass as silhouette wherever it faces the viewer.
    if (std::fabs(n.dotProduct(direction_)) / l > silhouetteTolerance_) return false;
  }
  return checked > 0;
}

int32_t FaceSilhouetteTracer::solveOnCurve(const KvGeCurve2d& curve, const KvGePoint2d& offset,
                                           double lower, double upper, double& t, double& best,
                                           double& bestValue, const NewtonSettings& settings,
                                           double* startValue) const {
  int32_t flags = 0;
  t = std::clamp(t, lower, upper);
  best = t;
  double bestG2 = 1e300;
  double previousG2 = 1e300;
  int32_t small = 0;
  for (int32_t iteration = 0;; ++iteration) {
    if (iteration >= kMaxNewtonIterations) {
      flags |= kDiverged;
      break;
    }
    KvGePoint2d c;
    KvGeVector2d d[1];
    Frame f;
    bool evaluated = true;
    try {
      curve.evaluate(c, t, 1, d);
    } catch (const KvError&) {
      evaluated = false;
    }
    if (!evaluated || !frameAt(*surface_, c.x + offset.x, c.y + offset.y, 2, f, evaluations_) ||
        !std::isfinite(d[0].x) || !std::isfinite(d[0].y)) {
      flags |= kEvaluationFailed;
      break;
    }
    const double g = f.su.cross(f.sv).dotProduct(direction_);
    if (iteration == 0 && startValue) *startValue = g;
    const KvGeVector3d su = f.suu * d[0].x + f.suv * d[0].y;
    const KvGeVector3d sv = f.suv * d[0].x + f.svv * d[0].y;
    const double gp = (su.cross(f.sv) + f.su.cross(sv)).dotProduct(direction_);
    const double step = std::fabs(gp) <= 1e-20 ? 0.0 : g / gp;
    const double g2 = g * g;
    if (!std::isfinite(g2) || !std::isfinite(step)) {
      flags |= kEvaluationFailed;
      break;
    }
    if (g2 >
            (bestG2 < 1e299 ? bestG2 + 1.0 : 1e300) * settings.growthLimit * settings.growthLimit &&
        bestG2 < 1e299) {
      flags |= kDiverged;
      break;
    }
    if (g2 <= bestG2) {
      bestG2 = g2;
      best = t;
    }
    if (g2 <= settings.convergenceTolerance * settings.convergenceTolerance) {
      flags |= kConverged;
      break;
    }
    const bool isSmall = g2 <= settings.smallTolerance * settings.smallTolerance;
    if (isSmall && ++small > settings.maximumSmallIterations) {
      flags |= kSmallOften;
      break;
    }
    if (!isSmall && iteration >= settings.minimumIterations &&
        previousG2 <= g2 * settings.decreaseFactor * settings.decreaseFactor) {
      flags |= kDiverged;
      break;
    }
    previousG2 = g2;
    const double moved = std::clamp(t - step, lower, upper);
    if (moved == t) {
      flags |= kNoChange | (isSmall ? kSmallOften : kDiverged);
      break;
    }
    t = moved;
  }
  bestValue = bestG2 < 1e299 ? std::sqrt(bestG2) : 1e300;
  return flags;
}

void FaceSilhouetteTracer::collectEdges(std::vector<Edge>& edges) {
  if (region_) {
    int32_t loops = 0;
    region_->getSurface(loops);
    loops = std::clamp(loops, 0, kMaxLoops);
    for (int32_t l = 0; l < loops; ++l) {
      const KvGeLoopHandle loop = region_->getLoop(l);
      bool reversed = false;
      int32_t count = 0;
      region_->getLoopProps(loop, reversed, count);
      count = std::clamp(count, 0, kMaxEdges);
      for (int32_t e = 0; e < count && int32_t(edges.size()) < kMaxEdges; ++e) {
        Edge edge;
        KvGeRange range;
        bool rev = false;
        KvGeVector2d displacement;
        region_->getCurveProps2d(loop, e, edge.curve2d, range, rev, displacement);
        if (!edge.curve2d) continue;
        bool seen = false;
        for (const Edge& other : edges)
          seen = seen || other.curve2d == edge.curve2d;
        if (seen) continue;
        edge.lower2d = range.lowerBound;
        edge.upper2d = range.upperBound;
        edge.offset = KvGePoint2d(displacement.x, displacement.y);
        KvGeRange range3;
        region_->getCurveProps3d(loop, e, edge.curve3d, range3, rev, nullptr);
        edge.lower3d = range3.lowerBound;
        edge.upper3d = range3.upperBound;
        edges.push_back(edge);
      }
    }
    return;
  }
  // Without loops the box's bounded sides are the face boundary.
  const CoordinateBounds& u = bounds_[3];
  const CoordinateBounds& v = bounds_[4];
  if (!(u.lower > -kUnbounded && u.upper < kUnbounded && v.lower > -kUnbounded &&
        v.upper < kUnbounded))
    return;
  if (boxSides_.empty()) {
    const KvGePoint2d corners[4] = {
        {u.lower, v.lower}, {u.upper, v.lower}, {u.upper, v.upper}, {u.lower, v.upper}};
    for (int32_t i = 0; i < 4; ++i)
      boxSides_.push_back(std::make_unique<KvGeLineSeg2d>(corners[i], corners[(i + 1) % 4]));
  }
  for (const auto& side : boxSides_) {
    Edge edge;
    edge.curve2d = side.get();
    KvGeParamInterval interval;
    side->getInterval(interval);
    edge.lower2d = interval.lowerBound;
    edge.upper2d = interval.upperBound;
    edges.push_back(edge);
  }
}

bool FaceSilhouetteTracer::edgeOnSilhouette(const Edge& edge) const {
  if (!edge.curve3d || !usable(edge.lower3d) || !usable(edge.upper3d) ||
      !(edge.upper3d > edge.lower3d))
    return false;
  // The edge runs along V when the stretches of its tangent parallel to V are one, spanning the
  // whole interval: samples alone pass a curve that turns away between them.
  KvArray<KvGeParamInterval> parallel;
  const KvGeParamInterval interval(edge.lower3d, edge.upper3d);
  try {
    kvgeTangentParallelIntervals(parallel, *edge.curve3d, &interval, direction_,
                                 silhouetteTolerance_);
  } catch (const KvError&) {
    return false;
  }
  if (parallel.length() != 1) return false;
  const KvGeParamInterval& run = parallel[0];
  return run.boundedBelow && run.boundedAbove &&
         std::fabs(run.lowerBound - edge.lower3d) <= silhouetteTolerance_ &&
         std::fabs(run.upperBound - edge.upper3d) <= silhouetteTolerance_;
}

void FaceSilhouetteTracer::offsetIntoFace(Edge& edge) {
  if (!region_) return;
  const double middle = 0.5 * (edge.lower2d + edge.upper2d);
  KvGePoint2d c;
  KvGeVector2d d[1];
  edge.curve2d->evaluate(c, middle, 1, d);
  c = KvGePoint2d(c.x + edge.offset.x, c.y + edge.offset.y);
  const double l = std::sqrt(d[0].x * d[0].x + d[0].y * d[0].y);
  if (!(l > 1e-300) || !std::isfinite(l))
    kvgeRaiseWithText(eGeneralModelingFailure, "Unable to offset curve!");
  const KvGeVector2d s(-d[0].y / l * silhouetteTolerance_, d[0].x / l * silhouetteTolerance_);
  KvGeRegionIndicator indicator;
  configureIndicator(indicator);
  auto inside = [&](double k, double sign) {
    try {
      return indicator.classifyPoint(KvGePoint2d(c.x + sign * k * s.x, c.y + sign * k * s.y)) ==
             KvGeRegionIndicator::kInside;
    } catch (const KvError&) {
      return false;
    }
  };
  double k = 1.0;
  int32_t doublings = 0;
  while (!inside(k, 1.0) && !inside(k, -1.0) && doublings < 100) {
    k *= 2.0;
    ++doublings;
  }
  if (doublings > 0 && (inside(k, 1.0) || inside(k, -1.0))) {
    double a = k / 2.0, b = k;
    for (int32_t i = 0; i < 100; ++i) {
      const double m = 0.5 * (a + b);
      if (inside(m, 1.0) || inside(m, -1.0))
        b = m;
      else
        a = m;
    }
    k = b;
  }
  if (inside(k, 1.0)) {
    edge.offset = KvGePoint2d(edge.offset.x + k * s.x, edge.offset.y + k * s.y);
  } else if (inside(k, -1.0)) {
    edge.offset = KvGePoint2d(edge.offset.x - k * s.x, edge.offset.y - k * s.y);
  } else {
    kvgeRaiseWithText(eGeneralModelingFailure, "Unable to offset curve!");
  }
}

void FaceSilhouetteTracer::rootsOnEdge(const Edge& edge, std::vector<double>& roots) const {
  struct Piece {
    double lower, upper;
    int32_t level;
  };
  // The boxes grow by a margin that covers what the knots of a NURBS surface blur.
  double margin = 1e-8;
  if (surface_->kind() == kNurbSurface) {
    const auto& nurbs = static_cast<const KvGeNurbSurface&>(*surface_);
    KvGeKnotSequence knotsU, knotsV;
    nurbs.getKnotsInU(knotsU);
    nurbs.getKnotsInV(knotsV);
    const double widest = 1000.0 * std::max(knotsU.tolerance(), knotsV.tolerance());
    if (usable(widest)) margin = widest;
  }
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  std::vector<Piece> work{{edge.lower2d, edge.upper2d, 0}};
  std::vector<Piece> done;
  // Each level at most doubles the list: the loop ends after 2^(kMaxSplitLevel + 1) pieces.
  for (size_t head = 0; head < work.size(); ++head) {
    const Piece piece = work[head];
    if (piece.level >= kMaxSplitLevel) {
      done.push_back(piece);
      continue;
    }
    // The halves are intervals of the curve itself, not split NURBS data: a split need not land
    // on a knot to keep the halves well formed, so the plain middle serves.
    const double middle = 0.5 * (piece.lower + piece.upper);
    const Piece halves[2] = {{piece.lower, middle, piece.level + 1},
                             {middle, piece.upper, piece.level + 1}};
    for (const Piece& half : halves) {
      bool keep = true;
      {
        // A patch whose normals all stay away from perpendicular to V holds no crossing. The box
        // is the curve's own extents over the half, for every kind of curve: it holds every point
        // of the half, as the box of its NURBS data would. A box past the envelope is clamped
        // to it and not grown again, since no patch reaches beyond the envelope.
        try {
          KvGeExtents2d box;
          const KvGeParamInterval interval(half.lower, half.upper);
          edge.curve2d->calcExtents(box, &interval);
          KvGeRange ur{std::max(box.minPoint.x + edge.offset.x - margin, lowerOf(envelope.u)),
                       std::min(box.maxPoint.x + edge.offset.x + margin, upperOf(envelope.u))};
          KvGeRange vr{std::max(box.minPoint.y + edge.offset.y - margin, lowerOf(envelope.v)),
                       std::min(box.maxPoint.y + edge.offset.y + margin, upperOf(envelope.v))};
          if (ur.upperBound > ur.lowerBound && vr.upperBound > vr.lowerBound) {
            // The patch lives in a scratch stack of its own, gone with it: the same as one stack
            // rolled back after each patch.
            KvGeStackAllocator scratch;
            const KvGeSurfacePiece patch(*surface_, ur, vr, &scratch, false);
            KvGeDirectionCone cone;
            if (patch.getNormalCone(*surface_, cone, scratch, 1e-10) && cone.isNarrow() &&
                !cone.containsPerpendicularTo(direction_, silhouetteTolerance_))
              keep = false;
          }
        } catch (const KvError&) {
          keep = true;
        }
      }
      if (keep) work.push_back(half);
    }
  }
  NewtonSettings settings;
  settings.smallTolerance = silhouetteTolerance_;
  settings.convergenceTolerance = 0.0;
  settings.decreaseFactor = 2.0;
  settings.minimumIterations = 10;
  settings.maximumSmallIterations = 10;
  settings.growthLimit = 100000.0;
  const KvGePoint2d offset = edge.offset;
  // F along the edge at t; false where it cannot be evaluated.
  auto valueAt = [&](double t, double& g) {
    KvGePoint2d c;
    try {
      edge.curve2d->evaluate(c, t, 0, nullptr);
    } catch (const KvError&) {
      return false;
    }
    return silhouetteFunction(c.x + offset.x, c.y + offset.y, g);
  };
  // The root of one span of the edge, or false.
  auto searchSpan = [&](double lo, double hi, double& root) {
    const double starts[3] = {lo, hi, 0.5 * (lo + hi)};
    double atLower = std::numeric_limits<double>::quiet_NaN();
    for (int32_t k = 0; k < 3; ++k) {
      // Differs on purpose from a search from the lower end alone: where F bends between that
      // end and the root, Newton heads for a root outside the piece and stalls at its end, and
      // the crossing would be lost without a word. F changing sign over the piece proves a root
      // inside, and then the upper end and the middle are tried in turn.
      double atUpper = 0.0;
      if (k == 1 &&
          !(std::isfinite(atLower) && valueAt(hi, atUpper) && (atLower < 0.0) != (atUpper < 0.0)))
        return false;
      double t = starts[k], best = t, value = 0.0;
      const int32_t flags = solveOnCurve(*edge.curve2d, offset, lo, hi, t, best, value, settings,
                                         k == 0 ? &atLower : nullptr);
      if (flags & (kEvaluationFailed | kDiverged)) continue;
      root = best;
      return true;
    }
    return false;
  };
  for (const Piece& piece : done) {
    // Differs on purpose from one root per piece: the pieces stop splitting at a fixed level,
    // so a piece may hold several crossings. Where F still changes sign on a side of the root
    // found, that side holds another and is searched in turn (a bounded number of times).
    std::vector<std::pair<double, double>> spans{{piece.lower, piece.upper}};
    const double gap = 1e-6 * (piece.upper - piece.lower);
    for (int32_t searched = 0; !spans.empty() && searched < kMaxRootsPerPiece; ++searched) {
      const auto [lo, hi] = spans.back();
      spans.pop_back();
      double root = 0.0;
      if (!searchSpan(lo, hi, root)) continue;
      roots.push_back(root);
      const std::pair<double, double> sides[2] = {{lo, root - gap}, {root + gap, hi}};
      for (const auto& [a, b] : sides) {
        double ga = 0.0, gb = 0.0;
        if (b - a > gap && valueAt(a, ga) && valueAt(b, gb) && (ga < 0.0) != (gb < 0.0) &&
            std::fabs(ga) > silhouetteTolerance_ && std::fabs(gb) > silhouetteTolerance_)
          spans.push_back({a, b});
      }
    }
  }
  std::sort(roots.begin(), roots.end());
}

int32_t FaceSilhouetteTracer::addSeed(int32_t kind, const KvGePoint2d& uv, const KvGePoint3d& point,
                                      const void* owner) {
  const double x[kCoordinates] = {point.x, point.y, point.z, uv.x, uv.y};
  return appendSeed(kind, owner, 0.0, x);
}

std::pair<int32_t, int32_t> FaceSilhouetteTracer::addSeedsAt(double u, double v) {
  const KvGePoint3d p = surface_->evalPoint(KvGePoint2d(u, v));
  std::vector<KvGePoint2d> list{KvGePoint2d(u, v)};
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeParamInterval* ranges[2] = {&envelope.u, &envelope.v};
  for (int32_t k = 0; k < 2; ++k) {
    if (!kvgeIsSurfacePeriodic(k == 0, surface_, silhouetteTolerance_, nullptr)) continue;
    const double lower = lowerOf(*ranges[k]), upper = upperOf(*ranges[k]);
    if (!(lower > -kUnbounded && upper < kUnbounded)) continue;
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
      const double value = k == 0 ? list[i].x : list[i].y;
      // The twin across the seam: a copy at the bound the point is not already on.
      for (double bound : {lower, upper}) {
        if (std::fabs(bound - value) <= 1e-12 * std::max(1.0, std::fabs(bound))) continue;
        const KvGePoint2d twin =
            k == 0 ? KvGePoint2d(bound, list[i].y) : KvGePoint2d(list[i].x, bound);
        // A twin outside the face's box would seed a curve off the face.
        if (surface_->evalPoint(twin).distanceTo(p) <= silhouetteTolerance_) {
          if (inFaceBox(twin.x, twin.y)) list.push_back(twin);
          break;
        }
      }
    }
  }
  const void* owner = ownerOf(++ownerCounter_);
  int32_t first = -1, last = -1;
  for (const KvGePoint2d& uv : list) {
    const int32_t index = addSeed(1, uv, p, owner);
    if (first < 0) first = index;
    if (last >= 0 && index != last + 1) kvgeRaiseWithText(eInvalidInput, "Bad point handle");
    last = index;
  }
  return {first, last + 1};
}

bool FaceSilhouetteTracer::inFaceBox(double u, double v) const {
  const double slack = 1e-9;
  return u >= bounds_[3].lower - slack && u <= bounds_[3].upper + slack &&
         v >= bounds_[4].lower - slack && v <= bounds_[4].upper + slack;
}

void FaceSilhouetteTracer::findBoundarySeeds() {
  if (regions_.length() < 1) kvrxThrowInvalidIndex();
  std::vector<Edge> edges;
  collectEdges(edges);
  for (Edge& edge : edges) {
    // A curve without both bounds (or of no length) bounds no face: its pieces would start a
    // root search 1e100 away, so it gives no seeds.
    if (!usable(edge.lower2d) || !usable(edge.upper2d) || !(edge.upper2d > edge.lower2d)) continue;
    const bool onSilhouette = edgeOnSilhouette(edge);
    if (onSilhouette) offsetIntoFace(edge);
    std::vector<double> roots;
    rootsOnEdge(edge, roots);
    bool haveLast = false;
    KvGePoint3d lastUsed;
    for (double t : roots) {
      KvGePoint2d c;
      edge.curve2d->evaluate(c, t, 0, nullptr);
      const double u = c.x + edge.offset.x, v = c.y + edge.offset.y;
      // A root outside the face's box (an edge curve running past it) is no point of the face.
      if (!inFaceBox(u, v)) continue;
      const KvGePoint3d p = surface_->evalPoint(KvGePoint2d(u, v));
      if (haveLast && p.distanceTo(lastUsed) <= 2.0 * silhouetteTolerance_) continue;
      haveLast = true;
      lastUsed = p;
      const auto [first, end] = addSeedsAt(u, v);
      if (!onSilhouette) continue;
      for (int32_t i = first; i < end; ++i) {
        seedEdges_[i] = edge.curve3d;
        const TracerSeed* seed = seedAt(i);
        seedIndexByPoint_[KvGePoint3d(seed->coordinates[0], seed->coordinates[1],
                                      seed->coordinates[2])] = i;
      }
    }
  }
  mergeSeeds();
}

void FaceSilhouetteTracer::mergeSeeds() {
  const int32_t n = seedCount();
  for (int32_t j = 0; j < n; ++j) {
    const TracerSeed* a = seedAt(j);
    if (!a) continue;
    for (int32_t k = 0; k < n; ++k) {
      TracerSeed* b = seedRecord(k);
      if (k == j || !b) continue;
      const double along =
          kvgeSurfacePathLength(KvGePoint2d(a->coordinates[3], a->coordinates[4]),
                                KvGePoint2d(b->coordinates[3], b->coordinates[4]), *surface_, 3);
      if (along < silhouetteTolerance_) {
        removeSeed(k);
      } else if ((v3(a->coordinates) - v3(b->coordinates)).length() < silhouetteTolerance_) {
        for (int32_t i = 0; i < 3; ++i)
          b->coordinates[i] = a->coordinates[i];
      }
    }
  }
}

void FaceSilhouetteTracer::snapEnds() {
  if (seedEdges_.empty()) return;
  KvGeRegionIndicator indicator;
  configureIndicator(indicator);
  const KvGeTolerance tol{silhouetteTolerance_, silhouetteTolerance_};
  for (int32_t i = 0; i < curveCount(); ++i) {
    const TraceCurve& curve = curveAt(i);
    if (curve.pointCount < 2) continue;
    for (int32_t side = 0; side < 2; ++side) {
      CurveEnd* end = side == 0 ? curve.start : curve.end;
      if (!end || !end->seed || (end->state != kStartEnd && end->state != kClosed)) continue;
      TracerSeed* seed = end->seed;
      try {
        if (region_ &&
            indicator.classifyPoint(KvGePoint2d(seed->coordinates[3], seed->coordinates[4])) ==
                KvGeRegionIndicator::kOnBoundary)
          continue;
      } catch (const KvError&) {
        continue;
      }
      const auto found = seedIndexByPoint_.find(
          KvGePoint3d(seed->coordinates[0], seed->coordinates[1], seed->coordinates[2]));
      if (found == seedIndexByPoint_.end()) continue;
      const auto edge = seedEdges_.find(found->second);
      if (edge == seedEdges_.end() || !edge->second) continue;
      TracePoint* point = side == 0 ? curve.points[0] : curve.points[curve.pointCount - 1];
      KvGeVector3d t = v3(point->tangent);
      const double l = t.length();
      if (!(l > 1e-300)) continue;
      t = t * ((side == 0 ? -1.0 : 1.0) / l);
      try {
        const KvGePoint3d at = edge->second->projClosestPointTo(
            KvGePoint3d(seed->coordinates[0], seed->coordinates[1], seed->coordinates[2]), t, tol);
        const KvGePoint2d uv = surface_->parameterOf(at, tol);
        const double moved[kCoordinates] = {at.x, at.y, at.z, uv.x, uv.y};
        bool ok = true;
        for (double value : moved)
          ok = ok && usable(value);
        if (!ok) continue;
        for (int32_t k = 0; k < kCoordinates; ++k) {
          point->coordinates[k] = moved[k];
          seed->coordinates[k] = moved[k];
        }
      } catch (const KvError&) {
        continue;
      }
    }
  }
}

void FaceSilhouetteTracer::run() {
  if (!surface_ || firstSpatial_ != 0) kvThrowError(eInvalidContext);
  result_ = false;
  evaluations_ = 0;
  if (isWholeSurfaceSilhouette()) {
    result_ = true;
    return;
  }
  findBoundarySeeds();
  bool anySeed = false, boundarySeed = false;
  for (int32_t i = 0; i < seedCount(); ++i) {
    const TracerSeed* seed = seedAt(i);
    if (!seed) continue;
    anySeed = true;
    boundarySeed = boundarySeed || seed->kind == 1;
  }
  if (boundarySeed) ZeroCurveTracer::run();
  snapEnds();
  // A run that spent its steps or evaluations left directions untraced: the curves it has are
  // not known to be all of the face's silhouette, so the face is not handled.
  result_ = !runStepsSpent() && (!anySeed || curveCount() > 0);
}

bool FaceSilhouetteTracer::getCurve(int32_t index, KvGeLightNurbCurve* spatial,
                                    KvGeLightNurbCurve* uv) const {
  const TraceCurve& curve = curveAt(index);
  bool ok = true;
  if (spatial) ok = toBSplineData(curve, *spatial, 0, 1, 2) && ok;
  if (uv) ok = toBSplineData(curve, *uv, 3, 4, -1) && ok;
  return ok;
}

}  // namespace KvGeZeroCurveTracerNamespace
