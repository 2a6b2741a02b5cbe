#include "KvGeSurfacesIntersectionTracer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeUvBox.h"
#include "KvRaise.h"

namespace KvGeZeroCurveTracerNamespace {

namespace {

// A parameter whose range is unbounded on a side counts as this wide: three of it bound a
// corrector's move (the sentinels of an unbounded range would allow any move).
constexpr double kUnboundedRange = 1e10;
constexpr double kUnbounded = 1e100;

// Finite and below the unbounded sentinel.
bool usable(double value) { return std::isfinite(value) && std::fabs(value) < kUnbounded; }

struct SurfaceFrame {
  KvGeVector3d point, su, sv, normal;
};

bool finite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Point, first derivatives and unit normal; false when the surface gives no finite answer.
bool frameAt(const KvGeSurface& surface, double u, double v, SurfaceFrame& frame) {
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  KvGeVector3d matrix[4];
  KvGeVector3d normal;
  try {
    kvgeSurfaceImplOf(surface).evaluate(KvGePoint2d(u, v), 1, matrix, &normal);
  } catch (const KvError&) {
    return false;
  }
  frame.point = matrix[0];
  frame.sv = matrix[1];
  frame.su = matrix[2];
  const KvGeVector3d cross = frame.su.cross(frame.sv);
  // The derivatives' own normal when the surface's is missing; the sign follows the surface.
  const double l = normal.length();
  frame.normal = l > 0.0 ? normal * (1.0 / l) : cross * (1.0 / std::max(cross.length(), 1e-300));
  return finite(frame.point) && finite(frame.su) && finite(frame.sv) && finite(frame.normal);
}

KvGeVector3d v3(const double* a) { return KvGeVector3d(a[0], a[1], a[2]); }

// The parameter rows of a surface's tangents; false unless they have rank 2.
bool dualRows(const SurfaceFrame& f, KvGeVector3d& du, KvGeVector3d& dv) {
  return kvgePseudoInverse3x2(f.su, f.sv, du, dv) == 2;
}

bool intersectionTangent(const KvGeSurface* const (&surfaces)[2], const double* x, double* out,
                         const double* reference, double tol) {
  SurfaceFrame f[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!frameAt(*surfaces[i], x[3 + 2 * i], x[4 + 2 * i], f[i])) return false;
  KvGeVector3d t = f[0].normal.cross(f[1].normal);
  const double l = t.length();
  if (!(l > tol)) return false;
  t = t * (1.0 / l);
  if (reference && t.dotProduct(v3(reference)) < 0.0) t = -t;
  KvGeVector3d rows[2][2];
  for (int32_t i = 0; i < 2; ++i)
    if (!dualRows(f[i], rows[i][0], rows[i][1])) return false;
  out[0] = t.x;
  out[1] = t.y;
  out[2] = t.z;
  for (int32_t i = 0; i < 2; ++i) {
    out[3 + 2 * i] = t.dotProduct(rows[i][0]);
    out[4 + 2 * i] = t.dotProduct(rows[i][1]);
  }
  return true;
}

// The three-plane Newton corrector on x (7 coordinates); bounds (4 pairs for u1, v1, u2, v2) or
// null. Stops after 10 iterations, at tangent surfaces, and on a move beyond three parameter
// ranges (diverging).
bool correctOntoIntersection(const KvGeSurface* const (&surfaces)[2], double* x, double tol,
                             const CoordinateBounds* bounds, bool clamp) {
  int32_t counter = INT_MIN;
  for (int32_t iteration = 0; iteration < 10; ++iteration) {
    SurfaceFrame f[2];
    for (int32_t i = 0; i < 2; ++i)
      if (!frameAt(*surfaces[i], x[3 + 2 * i], x[4 + 2 * i], f[i])) return false;
    const KvGeVector3d mid = (f[0].point + f[1].point) * 0.5;
    x[0] = mid.x;
    x[1] = mid.y;
    x[2] = mid.z;
    const KvGeVector3d d = f[1].point - f[0].point;
    if (d.length() <= tol) {
      counter = std::max(counter, 0) + 1;
      if (counter >= 2) return true;
    } else {
      counter = INT_MIN;
    }
    KvGeVector3d t = f[0].normal.cross(f[1].normal);
    const double l = t.length();
    if (!(l > 1e-8)) return counter > 0;
    t = t * (1.0 / l);
    const KvGeVector3d a1 = t.cross(f[0].normal), a2 = t.cross(f[1].normal);
    const double s = f[1].normal.dotProduct(d) / f[1].normal.dotProduct(a1);
    const double r = -f[0].normal.dotProduct(d) / f[0].normal.dotProduct(a2);
    const double w = std::fabs(s) / std::max(std::fabs(s) + std::fabs(r), 1e-50);
    const KvGeVector3d target = a1 * ((1.0 - w) * s) + (d + a2 * r) * w;
    const KvGeVector3d moves[2] = {target, target - d};
    double change[4] = {0.0, 0.0, 0.0, 0.0};
    for (int32_t i = 0; i < 2; ++i) {
      KvGeVector3d du, dv;
      if (!dualRows(f[i], du, dv)) continue;
      change[2 * i] = moves[i].dotProduct(du);
      change[2 * i + 1] = moves[i].dotProduct(dv);
    }
    bool changed = false;
    double next[4];
    for (int32_t k = 0; k < 4; ++k) {
      double range = kUnboundedRange;
      if (bounds && bounds[k].lower > -kUnbounded && bounds[k].upper < kUnbounded)
        range = bounds[k].upper - bounds[k].lower;
      if (!(std::fabs(change[k]) <= 3.0 * range)) return false;
      next[k] = x[3 + k] + change[k];
      if (clamp && bounds) next[k] = std::clamp(next[k], bounds[k].lower, bounds[k].upper);
      if (next[k] != x[3 + k]) changed = true;
    }
    if (!changed) return counter > 0;
    for (int32_t k = 0; k < 4; ++k)
      x[3 + k] = next[k];
  }
  return false;
}

}  // namespace

SurfacesIntersectionTracer::SurfacesIntersectionTracer() {
  bounds_.resize(kCoordinates);
  for (int32_t i = 0; i < kCoordinates; ++i)
    bounds_[i] = CoordinateBounds{kUnbounded, -kUnbounded};
  regions_.resize(2);
  for (int32_t i = 0; i < 2; ++i)
    regions_[i] = DomainRegion{-1, nullptr, nullptr};
  // The parameter curves become the faces' edges: a curve that runs past a seam is handed out
  // as pieces within each surface's box, as if the seam had held boundary seeds.
  setCutAtSeams(true);
}

SurfacesIntersectionTracer::~SurfacesIntersectionTracer() = default;

void SurfacesIntersectionTracer::setTolerance(double tolerance) {
  if (!(tolerance > 0.0) || !usable(tolerance)) kvThrowError(eInvalidInput);
  ZeroCurveTracer::setTolerance(tolerance);
  correctorTolerance_ = tolerance;
}

void SurfacesIntersectionTracer::setSurface(int32_t index, const KvGeSurface* surface,
                                            const KvGeUvBox* box,
                                            const KvGeRegionInterface* region) {
  if (index < 0 || index > 1) kvrxThrowInvalidIndex();
  surfaces_[index] = surface;
  // Surfaces may be set again after a preparation: the region list is rebuilt by prepare.
  regionOf_[index] = region;
  const auto side = [](bool bounded, double value, double unbounded) {
    return bounded && usable(value) ? value : unbounded;
  };
  CoordinateBounds& u = bounds_[3 + 2 * index];
  CoordinateBounds& v = bounds_[4 + 2 * index];
  if (box) {
    u = {side(box->u.boundedBelow, box->u.lowerBound, -kUnbounded),
         side(box->u.boundedAbove, box->u.upperBound, kUnbounded)};
    v = {side(box->v.boundedBelow, box->v.lowerBound, -kUnbounded),
         side(box->v.boundedAbove, box->v.upperBound, kUnbounded)};
  } else {
    u = {-kUnbounded, kUnbounded};
    v = {-kUnbounded, kUnbounded};
  }
  hasBox_[index] = box != nullptr;
}

void SurfacesIntersectionTracer::prepare() {
  if (!surfaces_[0] || !surfaces_[1]) kvgeRaiseWithText(eInvalidInput, "Surfaces are not set");
  prepareBase();
  firstSpatial_ = 0;
  for (int32_t i = 0; i < 3; ++i)
    bounds_[i] = {-kUnbounded, kUnbounded};
  for (int32_t i = 0; i < regions_.length(); ++i)
    delete regions_[i].indicator;
  regions_.clear();
  for (int32_t i = 0; i < 2; ++i) {
    if (!regionOf_[i]) continue;
    auto* indicator = new KvGeRegionIndicator();
    indicator->setRegion(regionOf_[i]);
    // A region classified in model space (not oriented by its parameter loops) measures its
    // distances with the corrector's tolerance.
    if (regionOf_[i]->isPointInRegion3dEnabled())
      indicator->setTolerance(KvGeTolerance{correctorTolerance_, correctorTolerance_});
    regions_.pushBack(DomainRegion{3 + 2 * i, regionOf_[i], indicator});
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (hasBox_[i]) continue;
    KvGeUvBox envelope;
    surfaces_[i]->getEnvelope(envelope);
    const auto lower = [](const KvGeParamInterval& r) {
      return r.boundedBelow && usable(r.lowerBound) ? r.lowerBound : -kUnbounded;
    };
    const auto upper = [](const KvGeParamInterval& r) {
      return r.boundedAbove && usable(r.upperBound) ? r.upperBound : kUnbounded;
    };
    bounds_[3 + 2 * i] = {lower(envelope.u), upper(envelope.u)};
    bounds_[4 + 2 * i] = {lower(envelope.v), upper(envelope.v)};
  }
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t k = 0; k < 2; ++k) {
      double period = 0.0;
      if (kvgeIsSurfacePeriodic(k == 0, surfaces_[i], std::max(tolerance(), 1e-10), &period))
        setCoordinatePeriod(3 + 2 * i + k, period);
    }
  }
}

int32_t SurfacesIntersectionTracer::addSeed(int32_t kind, const KvGePoint2d& uv1,
                                            const KvGePoint2d& uv2, const KvGePoint3d& point,
                                            double radius, const void* owner) {
  const double x[kCoordinates] = {point.x, point.y, point.z, uv1.x, uv1.y, uv2.x, uv2.y};
  for (double value : x)
    if (!usable(value)) kvThrowError(eInvalidInput);
  if (!(radius >= 0.0) || !usable(radius)) kvThrowError(eInvalidInput);
  double settled[kCoordinates];
  std::copy(x, x + kCoordinates, settled);
  const bool kept = dimension() != kCoordinates || settleIntoBoxes(settled, radius);
  const int32_t index = appendSeed(kind, owner, radius, settled);
  if (!kept) removeSeed(index);
  return index;
}

double SurfacesIntersectionTracer::boxReach(double radius) const {
  return std::max(kBoxReachTolerances * tolerance(), radius);
}

bool SurfacesIntersectionTracer::settleIntoBoxes(double* x, double radius) const {
  const double reach = boxReach(radius);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t first = 3 + 2 * i;
    double moved[2] = {x[first], x[first + 1]};
    bool outside = false;
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t c = first + k;
      const CoordinateBounds& b = bounds_[c];
      const double value = x[c];
      if (value >= b.lower && value <= b.upper) continue;
      // A periodic parameter is judged by its representative nearest the box; the seed keeps
      // its own period, so a curve leaving it stays continuous.
      const double period = c < periods_.length() ? periods_[c] : 0.0;
      const double shifted = period > 0.0 && b.lower > -kUnbounded && b.upper < kUnbounded
                                 ? kvgeShiftIntoPeriod(b.lower, b.upper, value, period)
                                 : value;
      if (shifted >= b.lower && shifted <= b.upper) continue;
      moved[k] = value + (std::clamp(shifted, b.lower, b.upper) - shifted);
      outside = true;
    }
    if (!outside) continue;
    SurfaceFrame at, side;
    if (!frameAt(*surfaces_[i], x[first], x[first + 1], at) ||
        !frameAt(*surfaces_[i], moved[0], moved[1], side))
      return false;
    if (!((side.point - at.point).length() <= reach)) return false;
    x[first] = moved[0];
    x[first + 1] = moved[1];
  }
  return true;
}

void SurfacesIntersectionTracer::addSeedDirection(int32_t seedIndex, bool isExplicit,
                                                  const KvGeVector2d& duv1,
                                                  const KvGeVector2d& duv2,
                                                  const KvGeVector3d& direction) {
  TracerSeed* seed = seedRecord(seedIndex);
  // A seed removed for lying off the boxes has no way out to be given.
  if (!seed) return;
  const double l = direction.length();
  if (!(l > 1e-300) || !std::isfinite(l) || !usable(duv1.x) || !usable(duv1.y) || !usable(duv2.x) ||
      !usable(duv2.y))
    kvThrowError(eInvalidInput);
  double* vector = newVector(false);
  vector[0] = direction.x / l;
  vector[1] = direction.y / l;
  vector[2] = direction.z / l;
  const KvGeVector2d duv[2] = {duv1, duv2};
  for (int32_t i = 0; i < 2; ++i) {
    SurfaceFrame f;
    double scale = 0.0;
    if (frameAt(*surfaces_[i], seed->coordinates[3 + 2 * i], seed->coordinates[4 + 2 * i], f)) {
      const double speed = (f.su * duv[i].x + f.sv * duv[i].y).length();
      if (speed > 1e-300) scale = 1.0 / speed;
    }
    vector[3 + 2 * i] = duv[i].x * scale;
    vector[4 + 2 * i] = duv[i].y * scale;
  }
  appendDirection(*seed, vector, nullptr, !isExplicit, isExplicit);
}

void SurfacesIntersectionTracer::addKnownCurve(const KnownIntersectionCurve& known) {
  if (!known.curve3d || !known.curve2d[0] || !known.curve2d[1]) kvThrowError(eInvalidInput);
  for (int32_t b = 0; b < 2; ++b) {
    const bool upper = (b != 0) != known.reversed3d;
    const double sign = upper ? -1.0 : 1.0;
    KvGeVector3d derivative;
    known.curve3d->evaluate(known.interval3d[upper ? 1 : 0], 1, &derivative);
    const KvGeVector3d direction = derivative * sign;
    KvGePoint2d uv[2];
    KvGeVector2d duv[2];
    for (int32_t i = 0; i < 2; ++i) {
      const bool up = (b != 0) != known.reversed2d[i];
      KvGeVector2d d;
      known.curve2d[i]->evaluate(uv[i], known.interval2d[i][up ? 1 : 0], 1, &d);
      uv[i] = uv[i] + known.offset2d[i];
      duv[i] = d * (up ? -1.0 : 1.0);
    }
    const void* owner = b == 0 ? known.startOwner : known.endOwner;
    int32_t best = -1;
    double bestLength = 0.0;
    for (int32_t s = 0; s < seedCount(); ++s) {
      const TracerSeed* seed = seedAt(s);
      if (!seed || seed->owner != owner) continue;
      double length = 0.0;
      for (int32_t i = 0; i < 2; ++i) {
        const KvGePoint2d at(seed->coordinates[3 + 2 * i], seed->coordinates[4 + 2 * i]);
        length = std::max(length, kvgeSurfacePathLength(at, uv[i], *surfaces_[i], 3));
      }
      if (best < 0 || length < bestLength) {
        best = s;
        bestLength = length;
      }
    }
    if (best < 0)
      kvgeRaiseWithText(eInvalidInput, "no matching endpoint for preexisting intersection curve");
    addSeedDirection(best, false, duv[0], duv[1], direction);
  }
}

void SurfacesIntersectionTracer::run() {
  if (!surfaces_[0] || !surfaces_[1]) kvgeRaiseWithText(eInvalidInput, "Surfaces are not set");
  const double tol = tolerance();
  for (int32_t i = 0; i < seedCount(); ++i) {
    TracerSeed* seed = seedRecord(i);
    if (!seed || seed->kind != 3) continue;
    for (int32_t j = 0; j < seedCount(); ++j) {
      const TracerSeed* other = seedAt(j);
      if (j == i || !other) continue;
      const KvGeVector3d d = v3(seed->coordinates) - v3(other->coordinates);
      if (d.length() <= std::max(10.0 * tol, 3.0 * (seed->radius + other->radius))) {
        removeSeed(i);
        break;
      }
    }
  }
  ZeroCurveTracer::run();
}

int32_t SurfacesIntersectionTracer::branchDirections(TracerSeed& seed, BranchPair* pairs,
                                                     int32_t max) {
  // The two ways of a crossing are written only where the caller has room for both; writing
  // them regardless of max would run past a smaller array.
  if (max < 2) return 0;
  // The tangent where the curves will start: at the projected seed when it has one, which lies
  // on the intersection, rather than at the seed as given.
  const double* at = seed.projected ? seed.projected : seed.coordinates;
  double tangent[kCoordinates];
  if (!intersectionTangent(surfaces_, at, tangent, nullptr, 0.001)) {
    widenTangencyRadius(seed);
    return branchesAtSingularPoint(seed, pairs, max);
  }
  for (int32_t k = 0; k < 2; ++k) {
    double* direction = newVector(false);
    const double sign = k == 0 ? -1.0 : 1.0;
    for (int32_t i = 0; i < kCoordinates; ++i)
      direction[i] = sign * tangent[i];
    pairs[k] = BranchPair{direction, nullptr};
  }
  return 2;
}

void SurfacesIntersectionTracer::widenTangencyRadius(TracerSeed& seed) {
  if (seed.kind != 2 && seed.kind != 3) return;
  const double* at = seed.coordinates;
  SurfaceFrame f[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!frameAt(*surfaces_[i], at[3 + 2 * i], at[4 + 2 * i], f[i])) return;
  if (!(f[0].normal.cross(f[1].normal).length() <= 0.001)) return;
  // Where the surfaces touch, the angle of their normals grows with the distance d from the
  // point as d / rho (rho a curvature radius), so a point within the tolerance of both lies up
  // to tolerance x rho / d off the branch: below d = sqrt(tolerance x rho) the traced curve
  // cannot be told from the crossing. The size of the seeds' box stands for rho, half of the
  // root for the relative curvature of two surfaces bending the same way. A curve passing that
  // close has reached the point: it closes there (on a retry, with this as its margin) instead
  // of running past it and over the branches traced from the other side.
  const double radius = 0.5 * std::sqrt(tolerance() * initialStep());
  if (std::isfinite(radius) && radius > seed.radius) seed.radius = radius;
}

bool SurfacesIntersectionTracer::parameterRadius(int32_t i, int32_t p, const double* at,
                                                 double radius, double& h) {
  const KvGeSurface& surface = *surfaces_[i];
  const KvGePoint2d uv(at[3 + 2 * i], at[4 + 2 * i]);
  const CoordinateBounds& range = bounds_[3 + 2 * i + p];
  const double value = p == 0 ? uv.x : uv.y;
  auto farEnough = [&](double step) {
    for (double sign : {-1.0, 1.0}) {
      const double moved = value + sign * step;
      if (!(moved >= range.lower && moved <= range.upper)) continue;
      const KvGePoint2d next = p == 0 ? KvGePoint2d(moved, uv.y) : KvGePoint2d(uv.x, moved);
      if (!(kvgeSurfacePathLength(uv, next, surface, 3) >= radius)) return false;
    }
    return true;
  };
  double low = 0.0, high = 0.0;
  kvgeBracketThreshold(std::max(previousRadius_[i][p], 1e-15), farEnough, 4, low, high, 100);
  if (!(high > 0.0) || !std::isfinite(high)) return false;
  h = high;
  previousRadius_[i][p] = h;
  return value - h >= range.lower || value + h <= range.upper;
}

int32_t SurfacesIntersectionTracer::branchesAtSingularPoint(TracerSeed& seed, BranchPair* pairs,
                                                            int32_t max) {
  constexpr int32_t kRing = 43;
  constexpr double kEpsilon = 2.220446049250313e-16;
  constexpr double kTwoPi = 6.283185307179586;
  const double phases[2] = {0.7182818284590452, 0.14159265358979323};
  const double* at = seed.coordinates;
  SurfaceFrame f[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!frameAt(*surfaces_[i], at[3 + 2 * i], at[4 + 2 * i], f[i])) return 0;
  const double scale = (f[0].point.length() + f[1].point.length()) / 2.0;
  struct Sample {
    bool valid;
    KvGeVector3d e;
    double du, dv;
  };
  Sample rings[2][kRing];
  struct Found {
    KvGeVector3d d;
    double w[2];
    int32_t k[2];
  };
  Found found[kMaxBranchDirections];
  int32_t count = 0;
  int32_t poleParam[2] = {-1, -1};
  double r = correctorTolerance_;
  for (int32_t attempt = 0; attempt < 10; ++attempt, r *= 10.0) {
    double steps[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    for (int32_t i = 0; i < 2; ++i) {
      KvGeSurfacePoleFinder finder;
      finder.attach(surfaces_[i], &poles_[i]);
      const KvGePoint2d uv(at[3 + 2 * i], at[4 + 2 * i]);
      const int32_t kind = kvgeClassifyPoleMask(finder.testPoles(uv, r, 3));
      if (kind == -1) return 0;
      poleParam[i] = kind >= 0 ? kind : -1;
      for (int32_t p = 0; p < 2; ++p) {
        if (poleParam[i] >= 0 && p != poleParam[i]) continue;
        if (!parameterRadius(i, p, at, r, steps[i][p])) return 0;
      }
    }
    for (int32_t i = 0; i < 2; ++i) {
      const double u = at[3 + 2 * i], v = at[4 + 2 * i];
      const CoordinateBounds& bu = bounds_[3 + 2 * i];
      const CoordinateBounds& bv = bounds_[4 + 2 * i];
      for (int32_t k = 0; k < kRing; ++k) {
        Sample& sample = rings[i][k];
        sample.valid = false;
        double su = u, sv = v;
        if (poleParam[i] < 0) {
          const double a = kTwoPi * (double(k) / kRing + phases[i]);
          su = u + std::cos(a) * steps[i][0];
          sv = v + std::sin(a) * steps[i][1];
        } else {
          // Along the pole, the other parameter runs over its range a little off the pole.
          const int32_t p = poleParam[i];
          const CoordinateBounds& other = p == 0 ? bv : bu;
          const CoordinateBounds& own = p == 0 ? bu : bv;
          if (!(other.lower > -kUnbounded && other.upper < kUnbounded)) continue;
          const double tau = std::clamp((k - phases[i]) / (kRing - 1), 0.0, 1.0);
          const double q = (1.0 - tau) * other.lower + tau * other.upper;
          const double value = p == 0 ? u : v;
          const double sigma = value >= (own.lower + own.upper) / 2.0 ? -1.0 : 1.0;
          const double moved = value + sigma * steps[i][p];
          su = p == 0 ? moved : q;
          sv = p == 0 ? q : moved;
        }
        if (!(su >= bu.lower && su <= bu.upper && sv >= bv.lower && sv <= bv.upper)) continue;
        SurfaceFrame g;
        if (!frameAt(*surfaces_[i], su, sv, g)) continue;
        const KvGeVector3d d = g.point - f[i].point;
        const double l = d.length();
        if (!(l > 0.0)) continue;
        sample = Sample{true, d * (1.0 / l), (su - u) / l, (sv - v) / l};
      }
    }
    const double epsilon = (scale / r + 1.0) * kEpsilon;
    bool uncertain = false;
    count = 0;
    for (int32_t k = 0; k < kRing && !uncertain; ++k) {
      const Sample& e0 = rings[0][k];
      const Sample& e1 = rings[0][(k + 1) % kRing];
      if (!e0.valid || !e1.valid) continue;
      KvGeVector3d ne = e0.e.cross(e1.e);
      const double se = ne.length();
      if (!(se > 1e2 * kEpsilon)) continue;
      const double rho1 = epsilon / se;
      ne = ne * (1.0 / se);
      for (int32_t m = 0; m < kRing; ++m) {
        const Sample& f0 = rings[1][m];
        const Sample& f1 = rings[1][(m + 1) % kRing];
        if (!f0.valid || !f1.valid) continue;
        const double a0 = ne.dotProduct(f0.e), a1 = ne.dotProduct(f1.e);
        if ((a0 > rho1 && a1 > rho1) || (a0 < -rho1 && a1 < -rho1)) continue;
        KvGeVector3d nf = f0.e.cross(f1.e);
        const double sf = nf.length();
        if (!(sf > 1e2 * kEpsilon)) continue;
        const double rho2 = epsilon / sf;
        nf = nf * (1.0 / sf);
        const double b0 = nf.dotProduct(e0.e), b1 = nf.dotProduct(e1.e);
        if ((b0 > rho2 && b1 > rho2) || (b0 < -rho2 && b1 < -rho2)) continue;
        if (e0.e.dotProduct(f0.e) < 0.0) continue;
        KvGeVector3d d = ne.cross(nf);
        const double sd = std::max(d.length(), 1e-100);
        if ((rho1 + rho2) / sd > 0.01) {
          uncertain = true;
          break;
        }
        d = d * (1.0 / sd);
        if (d.dotProduct(e0.e) < 0.0) d = -d;
        if (count >= kMaxBranchDirections) continue;
        const double w1 = std::asin(std::clamp(e0.e.cross(d).dotProduct(ne), -1.0, 1.0)) /
                          std::asin(std::min(se, 1.0));
        const double w2 = std::asin(std::clamp(f0.e.cross(d).dotProduct(nf), -1.0, 1.0)) /
                          std::asin(std::min(sf, 1.0));
        found[count++] = Found{d, {w1, w2}, {k, m}};
      }
    }
    if (uncertain) continue;
    const int32_t written = std::min(count, max);
    for (int32_t n = 0; n < written; ++n) {
      double* direction = newVector(false);
      direction[0] = found[n].d.x;
      direction[1] = found[n].d.y;
      direction[2] = found[n].d.z;
      double* start = nullptr;
      for (int32_t i = 0; i < 2; ++i) {
        const Sample& a = rings[i][found[n].k[i]];
        const Sample& b = rings[i][(found[n].k[i] + 1) % kRing];
        const double w = found[n].w[i];
        direction[3 + 2 * i] = (1.0 - w) * a.du + w * b.du;
        direction[4 + 2 * i] = (1.0 - w) * a.dv + w * b.dv;
        if (poleParam[i] < 0) continue;
        // On a pole the seed's other parameter is arbitrary: the curve starts at the value the
        // ring found.
        if (!start) {
          start = newVector(false);
          copyVector(start, at);
        }
        const int32_t other = poleParam[i] == 0 ? 4 + 2 * i : 3 + 2 * i;
        const CoordinateBounds& range = bounds_[other];
        const double tau = std::clamp(((found[n].k[i] + w) - phases[i]) / (kRing - 1), 0.0, 1.0);
        start[other] = (1.0 - tau) * range.lower + tau * range.upper;
        // The ring's samples differ from the seed in that parameter by a share of its whole
        // range over a ring radius near the tolerance: as a rate that would claim the curve
        // sweeps the range within a step. A curve leaves a pole along one value of it, the
        // value the start now holds.
        direction[other] = 0.0;
      }
      pairs[n] = BranchPair{direction, start};
    }
    return written;
  }
  return 0;
}

TracePoint* SurfacesIntersectionTracer::stepFrom(double h) {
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
    ok = intersectionTangent(surfaces_, y, k[stage], last.tangent, 1e-8);
  }
  for (int32_t i = 0; i < kCoordinates; ++i)
    p->coordinates[i] =
        last.coordinates[i] +
        (ok ? (h / 6.0) * (k[0][i] + 2.0 * k[1][i] + 2.0 * k[2][i] + k[3][i]) : h * k[0][i]);
  if (!correctOntoIntersection(surfaces_, p->coordinates, correctorTolerance_, &bounds_[3], false))
    return nullptr;
  if (!intersectionTangent(surfaces_, p->coordinates, p->tangent, last.tangent, 1e-8))
    copyVector(p->tangent, last.tangent);
  return p;
}

double SurfacesIntersectionTracer::errorRatio(const TracePoint& p, const TracePoint& q) {
  double c = 0.0, b = 0.0;
  errorMargins(c, b);
  double position = (v3(q.coordinates) - v3(p.coordinates)).length();
  double tangent = (v3(q.tangent) - v3(p.tangent)).length();
  for (int32_t i = 0; i < 2; ++i) {
    SurfaceFrame f;
    const int32_t u = 3 + 2 * i, v = 4 + 2 * i;
    if (!frameAt(*surfaces_[i], p.coordinates[u], p.coordinates[v], f)) return 1e300;
    position = std::max(position, (f.su * (q.coordinates[u] - p.coordinates[u]) +
                                   f.sv * (q.coordinates[v] - p.coordinates[v]))
                                      .length());
    tangent = std::max(
        tangent,
        (f.su * (q.tangent[u] - p.tangent[u]) + f.sv * (q.tangent[v] - p.tangent[v])).length());
  }
  const double ratio = std::max(position / c, tangent / b);
  return std::isnan(ratio) ? 1e300 : ratio;
}

double* SurfacesIntersectionTracer::projectSeed(TracerSeed& seed) {
  double x[kCoordinates];
  copyVector(x, seed.coordinates);
  if (!correctOntoIntersection(surfaces_, x, correctorTolerance_, &bounds_[3], true))
    return nullptr;
  double* result = newVector(false);
  copyVector(result, x);
  return result;
}

bool SurfacesIntersectionTracer::settleOnSeam(TracePoint& point, int32_t pinned) {
  if (pinned < 3 || pinned > 6) return false;
  // Worked on a copy: a failure leaves the interpolated point to the caller.
  double x[kCoordinates];
  copyVector(x, point.coordinates);
  const int32_t held = (pinned - 3) / 2, free = 1 - held;
  const bool heldIsU = (pinned - 3) % 2 == 0;
  bool converged = false;
  for (int32_t iteration = 0; iteration < 20 && !converged; ++iteration) {
    SurfaceFrame f[2];
    for (int32_t i = 0; i < 2; ++i)
      if (!frameAt(*surfaces_[i], x[3 + 2 * i], x[4 + 2 * i], f[i])) return false;
    const KvGeVector3d d = f[free].point - f[held].point;
    if (d.length() <= correctorTolerance_) {
      converged = true;
      const KvGeVector3d mid = (f[0].point + f[1].point) * 0.5;
      x[0] = mid.x;
      x[1] = mid.y;
      x[2] = mid.z;
      break;
    }
    // S_held(moving parameter) - S_free(u, v) = -d, to first order: a 3 x 3 system by Cramer.
    const KvGeVector3d a = heldIsU ? f[held].sv : f[held].su;
    const KvGeVector3d b = -f[free].su, c = -f[free].sv;
    const double det = a.dotProduct(b.cross(c));
    const double size = a.length() * b.length() * c.length();
    if (!(std::fabs(det) > 1e-12 * size) || !std::isfinite(det)) return false;
    const double da = d.dotProduct(b.cross(c)) / det;
    const double db = a.dotProduct(d.cross(c)) / det;
    const double dc = a.dotProduct(b.cross(d)) / det;
    const int32_t moving = heldIsU ? 4 + 2 * held : 3 + 2 * held;
    const double changes[3] = {da, db, dc};
    const int32_t indices[3] = {moving, 3 + 2 * free, 4 + 2 * free};
    for (int32_t k = 0; k < 3; ++k) {
      const CoordinateBounds& range = bounds_[indices[k]];
      double width = kUnboundedRange;
      if (range.lower > -kUnbounded && range.upper < kUnbounded) width = range.upper - range.lower;
      // A move beyond the box's size is no seam point near the interpolated one.
      if (!(std::fabs(changes[k]) <= width)) return false;
      x[indices[k]] += changes[k];
    }
  }
  if (!converged) return false;
  // Newton may settle on another branch of the intersection, off the other surface's box: the
  // seam point must lie where the curve may run, else the interpolated one stands.
  if (!isInDomain(x)) return false;
  double tangent[kCoordinates];
  if (!intersectionTangent(surfaces_, x, tangent, point.tangent, 1e-8)) return false;
  copyVector(point.coordinates, x);
  copyVector(point.tangent, tangent);
  return true;
}

bool SurfacesIntersectionTracer::getCurve(int32_t index, KvGeLightNurbCurve* spatial,
                                          KvGeLightNurbCurve* uv1, KvGeLightNurbCurve* uv2) const {
  const TraceCurve& curve = curveAt(index);
  bool ok = true;
  if (spatial) ok = toBSplineData(curve, *spatial, 0, 1, 2) && ok;
  if (uv1) ok = toBSplineData(curve, *uv1, 3, 4, -1) && ok;
  if (uv2) ok = toBSplineData(curve, *uv2, 5, 6, -1) && ok;
  return ok;
}

bool SurfacesIntersectionTracer::refinePoint(const KvGeSurface& surface1,
                                             const KvGeSurface& surface2, KvGePoint2d& uv1,
                                             KvGePoint2d& uv2, KvGePoint3d& point, double tol) {
  double x[kCoordinates] = {point.x, point.y, point.z, uv1.x, uv1.y, uv2.x, uv2.y};
  for (double value : x)
    if (!usable(value)) return false;
  if (!(tol > 0.0) || !usable(tol)) return false;
  const KvGeSurface* const surfaces[2] = {&surface1, &surface2};
  if (!correctOntoIntersection(surfaces, x, tol, nullptr, false)) return false;
  point = KvGePoint3d(x[0], x[1], x[2]);
  uv1 = KvGePoint2d(x[3], x[4]);
  uv2 = KvGePoint2d(x[5], x[6]);
  return true;
}

}  // namespace KvGeZeroCurveTracerNamespace
