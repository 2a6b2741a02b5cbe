#include "wrParamDomain.h"

#include <cmath>
#include <limits>

#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "wrFaceTessellator.h"
#include "wrSurface.h"

namespace {

constexpr double kSingularTolerance = 1e-10;
constexpr double kPeriodMatch = 1e-10;
// A loop has far fewer nodes than this; a walk that has not ended by then never will.
constexpr int32_t kMaxWalkSteps = 65000;

bool within(double a, double b, double t) { return std::fabs(a - b) <= t; }

void normalizeCoordinate(double& x, bool closed, double lower, double upper, double period,
                         double tol) {
  if (!std::isfinite(x)) return;
  if (closed) {
    // A value just past a bound belongs to that bound, not to the far copy of the seam.
    if (within(x, lower, tol)) x = lower;
    if (within(x, upper, tol)) x = upper;
    x = wrWrapIntoRange(x, lower, upper, period);
    if (within(x, lower, tol)) x = lower;
    if (within(x, upper, tol)) x = upper;
  } else if (x < lower + tol / 2) {
    x = lower;
  } else if (x > upper - tol / 2) {
    x = upper;
  }
}

void shiftOne(double a, double& b, double period) {
  if (!wrUsablePeriod(period)) return;
  const double d = std::fabs(b - a);
  if (!std::isfinite(d)) return;
  double n = std::floor(d / period);
  if (d / period - n >= 0.5) n += 1.0;
  const double shift = n * period;
  if (d > std::fabs(shift - d)) b = b > a ? b - shift : b + shift;
}

}  // namespace

double wrRangePeriod(const KvGeParamInterval& range) {
  return range.boundedAbove && range.boundedBelow ? range.upperBound - range.lowerBound : -1.0;
}

namespace {

bool usableShift(double value, double limit, double period) {
  return std::isfinite(value) && std::isfinite(limit) && wrUsablePeriod(period);
}

}  // namespace

double wrPeriodsUpTo(double value, double floor, double period) {
  if (!(value < floor) || !usableShift(value, floor, period)) return 0.0;
  return std::ceil((floor - value) / period);
}

double wrPeriodsAbove(double value, double floor, double period) {
  if (!(value <= floor) || !usableShift(value, floor, period)) return 0.0;
  return std::floor((floor - value) / period) + 1.0;
}

double wrPeriodsDownTo(double value, double ceiling, double period) {
  if (!(value > ceiling) || !usableShift(value, ceiling, period)) return 0.0;
  return std::ceil((value - ceiling) / period);
}

double wrPeriodsBelow(double value, double ceiling, double period) {
  if (!(value >= ceiling) || !usableShift(value, ceiling, period)) return 0.0;
  return std::floor((value - ceiling) / period) + 1.0;
}

double wrWrapIntoRange(double value, double lower, double upper, double period) {
  // No move is no arithmetic: 0 periods of an infinite one would make the value NaN.
  if (const double up = wrPeriodsUpTo(value, lower, period); up != 0.0) value += up * period;
  if (const double down = wrPeriodsDownTo(value, upper, period); down != 0.0)
    value -= down * period;
  return value;
}

bool wrParamDomain::init(wrSurface* surface) {
  const KvGeSurface* s = surface->geSurface();
  closedU = s->isClosedInU(kvgeDefaultTolerance);
  closedV = s->isClosedInV(kvgeDefaultTolerance);
  seamJumpV = surface->seamJumpV();
  seamJumpU = surface->seamJumpU();
  KvGeParamInterval u, v;
  s->getEnvelope(u, v);
  // An unbounded side stands at infinity: read as the interval's 0 it would clamp every node of
  // an unbounded plane's loops onto one line.
  const double inf = std::numeric_limits<double>::infinity();
  uLower = u.boundedBelow ? u.lowerBound : -inf;
  uUpper = u.boundedAbove ? u.upperBound : inf;
  vLower = v.boundedBelow ? v.lowerBound : -inf;
  vUpper = v.boundedAbove ? v.upperBound : inf;
  uPeriod = wrRangePeriod(u);
  vPeriod = wrRangePeriod(v);
  singularAtULower = surface->isDegenerateSide(wrSurface::kLowerU);
  singularAtUUpper = surface->isDegenerateSide(wrSurface::kUpperU);
  singularAtVLower = surface->isDegenerateSide(wrSurface::kLowerV);
  singularAtVUpper = surface->isDegenerateSide(wrSurface::kUpperV);
  anySingular = singularAtULower || singularAtUUpper || singularAtVLower || singularAtVUpper;
  const int32_t kind = s->kind();
  planeOrNurbs = kind == kPlane || kind == kNurbSurface;
  return planeOrNurbs;
}

bool onUSeam(const wrParamDomain& d, const KvGePoint2d& p, double tol) {
  return d.closedU && (within(p.x, d.uLower, tol) || within(p.x, d.uUpper, tol));
}

bool onVSeam(const wrParamDomain& d, const KvGePoint2d& p, double tol) {
  return d.closedV && (within(p.y, d.vLower, tol) || within(p.y, d.vUpper, tol));
}

bool onSeamBound(const wrParamDomain& d, const KvGePoint2d& p, double tol) {
  return onUSeam(d, p, tol) || onVSeam(d, p, tol);
}

int32_t classifyDomainPoint(const wrParamDomain& d, const KvGePoint2d& p, double tol) {
  const bool singular = (d.singularAtULower && within(p.x, d.uLower, kSingularTolerance)) ||
                        (d.singularAtUUpper && within(p.x, d.uUpper, kSingularTolerance)) ||
                        (d.singularAtVLower && within(p.y, d.vLower, kSingularTolerance)) ||
                        (d.singularAtVUpper && within(p.y, d.vUpper, kSingularTolerance));
  const bool seam = onSeamBound(d, p, tol);
  if (seam && singular) return wrParamDomain::kSeamAndSingular;
  if (seam) return wrParamDomain::kSeam;
  if (singular) return wrParamDomain::kSingular;
  return wrParamDomain::kInterior;
}

bool isDomainCorner(const KvGeSurface* s, const KvGePoint2d& p, double tol) {
  if (!s->isClosedInU(kvgeDefaultTolerance) || !s->isClosedInV(kvgeDefaultTolerance)) return false;
  KvGeParamInterval u, v;
  s->getEnvelope(u, v);
  return (within(p.y, v.lowerBound, tol) || within(p.y, v.upperBound, tol)) &&
         (within(p.x, u.lowerBound, tol) || within(p.x, u.upperBound, tol));
}

bool wrFaceSense(wrSurface* surface) {
  const KvGeSurface* s = surface->geSurface();
  if (s->isOfKind(kPlanarEnt)) return false;
  return (surface->faceSameSense != 0) != s->isLeftHanded();
}

bool periodIndex(const KvGeParamInterval& range, double x, int32_t& k) {
  const double period = wrRangePeriod(range);
  if (!wrUsablePeriod(period) || !std::isfinite(x)) return false;
  const double steps = std::floor((x - range.lowerBound) / period);
  if (!(std::fabs(steps) < 2e9)) return false;
  k = int32_t(steps);
  return within(x, range.lowerBound + steps * period, kPeriodMatch) ||
         within(x, range.lowerBound + (steps + 1.0) * period, kPeriodMatch);
}

void shiftTowardByPeriods(const KvGePoint2d& a, KvGePoint2d& b, const KvGeParamInterval& uRange,
                          const KvGeParamInterval& vRange, bool closedU, bool closedV) {
  if (closedU) shiftOne(a.x, b.x, wrRangePeriod(uRange));
  if (closedV) shiftOne(a.y, b.y, wrRangePeriod(vRange));
}

int32_t totalNodeCount(const KvArray<stLoop2d, KvObjectsAllocator>& loops) {
  int32_t n = 0;
  for (const stLoop2d& loop : loops)
    n += loop.nodes.length();
  return n;
}

void contourListSize(const KvArray<stLoop2d, KvObjectsAllocator>& loops, int32_t& nodeCount,
                     int32_t& listLength) {
  nodeCount = 0;
  listLength = 0;
  for (const stLoop2d& loop : loops) {
    nodeCount += loop.nodes.length();
    if (!loop.nodes.isEmpty()) ++listLength;
  }
  listLength += nodeCount;
}

void stLoop2d::normalizeToDomain(const wrParamDomain& d, double tol) {
  for (stNode* node : nodes) {
    KvGePoint2d& p = node->uv;
    normalizeCoordinate(p.x, d.closedU, d.uLower, d.uUpper, d.uPeriod, tol);
    normalizeCoordinate(p.y, d.closedV, d.vLower, d.vUpper, d.vPeriod, tol);
    if (d.singularAtULower && within(p.x, d.uLower, tol)) p.x = d.uLower;
    if (d.singularAtUUpper && within(p.x, d.uUpper, tol)) p.x = d.uUpper;
    if (d.singularAtVLower && within(p.y, d.vLower, tol)) p.y = d.vLower;
    if (d.singularAtVUpper && within(p.y, d.vUpper, tol)) p.y = d.vUpper;
  }
}

void stLoop2d::unwrapSeams(const wrParamDomain& d, bool, double tol, double areaTol) {
  const int32_t n = nodes.length();
  if (n < 2) return;
  split = false;
  const bool bothClosed = d.closedU && d.closedV;
  auto jumpsU = [&](const stNode* a, const stNode* b) {
    return d.closedU && std::fabs(a->uv.x - b->uv.x) > d.seamJumpU;
  };
  auto jumpsV = [&](const stNode* a, const stNode* b) {
    return d.closedV && std::fabs(a->uv.y - b->uv.y) > d.seamJumpV;
  };
  if (d.closedU || d.closedV) {
    const double uShift = d.closedU ? d.uPeriod : 0.0;
    const double vShift = d.closedV ? d.vPeriod : 0.0;
    int32_t i = 0;
    int32_t start = -1;
    bool forward = true;
    bool firstPass = true;
    bool seenStart = false;
    auto successor = [&](int32_t k) {
      return forward ? (k + 1 == n ? 0 : k + 1) : (k == 0 ? n - 1 : k - 1);
    };
    auto beginBackward = [&]() {
      forward = false;
      firstPass = false;
      seenStart = false;
      i = start;
    };
    for (int32_t step = 0; step < kMaxWalkSteps; ++step) {
      const int32_t j = successor(i);
      stNode* a = nodes[i];
      stNode* b = nodes[j];
      const bool ju = jumpsU(a, b);
      const bool jv = jumpsV(a, b);
      int32_t next;
      if (!ju && !jv) {
        if (start == -1) start = i;
        next = j;
      } else if (start == -1 || j == start) {
        next = j;
      } else {
        const int32_t ci = classifyDomainPoint(d, a->uv, tol);
        const int32_t cj = classifyDomainPoint(d, b->uv, tol);
        const bool pinned = ci == wrParamDomain::kSeamAndSingular &&
                            cj == wrParamDomain::kSeamAndSingular && !bothClosed;
        if (!pinned) {
          // A shift by a period that is no finite positive number would only spoil the point.
          if (ju && wrUsablePeriod(uShift)) b->uv.x += b->uv.x < a->uv.x ? uShift : -uShift;
          if (jv && wrUsablePeriod(vShift)) b->uv.y += b->uv.y < a->uv.y ? vShift : -vShift;
        }
        if (cj == wrParamDomain::kSeamAndSingular && !bothClosed) {
          if (!forward) break;
          beginBackward();
          continue;
        }
        next = i;
      }
      if (firstPass) {
        if (next == start) {
          // The first pass walks forward: start's predecessor is the node before it.
          const int32_t h = start == 0 ? n - 1 : start - 1;
          const bool pu = jumpsU(nodes[start], nodes[h]);
          const bool pv = jumpsV(nodes[start], nodes[h]);
          const bool again = (pu && (d.singularAtVLower || d.singularAtVUpper)) ||
                             (pv && (d.singularAtULower || d.singularAtUUpper)) ||
                             (bothClosed && (pu || pv));
          if (!again) break;
          beginBackward();
          continue;
        }
        // Without a start nothing changes, so a second round would repeat the first.
        if (start == -1 && next == 0) break;
        i = next;
      } else {
        if (next == start) {
          if (seenStart) break;
          seenStart = true;
        }
        i = next;
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      const stNode* h = nodes[k == 0 ? n - 1 : k - 1];
      const stNode* c = nodes[k];
      const bool ju = jumpsU(h, c);
      const bool jv = jumpsV(h, c);
      if ((ju || jv) && !d.planeOrNurbs) {
        const double along = ju ? c->uv.x - h->uv.x : h->uv.y - c->uv.y;
        flags = kDegenerate | (along > 0.0 ? kCounterClockwise : kClockwise);
        return;
      }
    }
  }
  uint32_t f = 0;
  area = classify(areaTol, f);
  flags = f;
}
