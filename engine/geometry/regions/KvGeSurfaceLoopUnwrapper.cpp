#include "KvGeSurfaceLoopUnwrapper.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeEdgeCurve.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"

namespace {

bool isUsable(double value) { return std::fabs(value) <= 1e99; }

// Poles of the second direction sit in the mask's bits from 16 up.
constexpr int32_t kSecondDirectionMask = 16;
// The joints where a loop passes a pole, and the stretches between them, are told apart from the
// rest within this distance.
constexpr double kPoleTolerance = 1e-5;

}  // namespace

void KvGeSurfaceLoopUnwrapper::init(const KvGeSurface* surface, const KvGeTolerance& tolerance) {
  surface_ = surface;
  n_ = 0;
  for (int32_t d = 0; d < 2; ++d) {
    envelope_[d] = {-1e100, 1e100};
    periodic_[d] = false;
    period_[d] = 0.0;
  }
  KvGeSurfaceSingularities::compute(surface, poles_);
  if (!surface) return;
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  const KvGeParamInterval* ranges[2] = {&u, &v};
  for (int32_t d = 0; d < 2; ++d) {
    const KvGeParamInterval& r = *ranges[d];
    envelope_[d] = {r.boundedBelow ? r.lowerBound : -1e100, r.boundedAbove ? r.upperBound : 1e100};
    double period = 0.0;
    // A period that is not a usable positive number cannot shift anything.
    periodic_[d] = kvgeIsSurfacePeriodic(d == 0, surface, tolerance.equalPoint, &period) &&
                   period > 1e-50 && isUsable(period);
    period_[d] = periodic_[d] ? period : 0.0;
  }
}

void KvGeSurfaceLoopUnwrapper::shift(int32_t curve, int32_t direction, int32_t periods) {
  if (periods == 0) return;
  const double by = periods * period_[direction];
  for (int32_t k = 0; k < 3; ++k) {
    KvGePoint2d& p = points_[size_t(3 * curve + k)];
    (direction == 0 ? p.x : p.y) += by;
  }
  counts_[size_t(2 * curve + direction)] += periods;
}

void KvGeSurfaceLoopUnwrapper::repairJoint(int32_t i) {
  if (n_ <= 0) return;
  const int32_t next = (i + 1) % n_;
  for (int32_t d = 0; d < 2; ++d) {
    if (!periodic_[d]) continue;
    const double period = period_[d];
    const double end = coordinate(point(i % n_, 2), d);
    const double gap = end - coordinate(point(next, 0), d);
    // Far off: whole periods at once (the points are bounded, so the count fits), then single
    // periods; each single step brings the start nearer, so at most a few run.
    if (std::fabs(gap) > 3 * period) shift(next, d, int32_t(gap / period));
    for (int32_t step = 0; step < 8; ++step) {
      const double start = coordinate(point(next, 0), d);
      if (start < end - period / 2)
        shift(next, d, 1);
      else if (start > end + period / 2)
        shift(next, d, -1);
      else
        break;
    }
  }
}

int32_t KvGeSurfaceLoopUnwrapper::center(int32_t a, int32_t b) {
  if (n_ <= 0) return 0;
  a = ((a % n_) + n_) % n_;
  b = ((b % n_) + n_) % n_;
  const int32_t count = b > a ? b - a : b + n_ - a;
  int32_t bits = 0;
  for (int32_t d = 0; d < 2; ++d) {
    if (!periodic_[d]) continue;
    const KvGeRange& env = envelope_[d];
    if (!(env.lowerBound > -1e99 && env.upperBound < 1e99)) continue;
    double lo = 1e300, hi = -1e300;
    for (int32_t j = 0; j < count; ++j)
      for (int32_t k = 0; k < 3; ++k) {
        const double c = coordinate(point((a + j) % n_, k), d);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
    const double period = period_[d];
    const double centre = 0.5 * (lo + hi);
    const double wrapped = kvgeWrapIntoPeriodRange(centre, env.lowerBound, env.upperBound);
    const int32_t periods = int32_t(std::floor((wrapped - centre) / period + 0.5));
    for (int32_t j = 0; j < count; ++j) shift((a + j) % n_, d, periods);
    if (hi - lo <= 0.001 * period) {
      const double moved = centre + periods * period;
      const double margin = 0.001 * period;
      if (std::fabs(moved - env.lowerBound) <= margin) bits |= d == 0 ? kLowerU : kLowerV;
      if (std::fabs(moved - (env.lowerBound + period)) <= margin)
        bits |= d == 0 ? kUpperU : kUpperV;
    }
  }
  return bits;
}

void KvGeSurfaceLoopUnwrapper::buildLoop(const KvArray<const KvGeCurve2d*>& curves,
                                         const KvArray<KvGeParamInterval>& intervals,
                                         const KvArray<bool>& reversed, bool loopFlag) {
  if (curves.length() != intervals.length() || curves.length() != reversed.length())
    throw KvError(eInvalidInput, "sizes of input arrays must be equal");
  const int32_t n = curves.length();
  n_ = 0;
  points_.assign(size_t(3 * n), KvGePoint2d());
  counts_.assign(size_t(2 * n), 0);
  masks_.assign(size_t(2 * n + 1), 0);
  for (int32_t i = 0; i < n; ++i) {
    const KvGeCurve2d* curve = curves[i];
    if (!curve) throw KvError(eNullPtr, "coedge curve is null");
    const KvGeParamInterval& interval = intervals[i];
    if (!interval.isBounded()) throw KvError(eInfinite, "coedge domain interval is infinite");
    const double lower = interval.lowerBound, upper = interval.upperBound;
    if (!(isUsable(lower) && isUsable(upper)))
      throw KvError(eInvalidInput, "coedge domain interval is not finite");
    KvGePoint2d first = curve->evalPoint(lower);
    const KvGePoint2d middle = curve->evalPoint(0.5 * (lower + upper));
    KvGePoint2d last = curve->evalPoint(upper);
    if (reversed[i]) std::swap(first, last);
    for (const KvGePoint2d& p : {first, middle, last})
      if (!(isUsable(p.x) && isUsable(p.y)))
        throw KvError(eInvalidInput, "coedge curve point is not finite");
    points_[size_t(3 * i)] = first;
    points_[size_t(3 * i + 1)] = middle;
    points_[size_t(3 * i + 2)] = last;
  }
  n_ = n;
  if (n <= 1) return;

  bool anyPole = false;
  for (int32_t i = 0; i < n; ++i) {
    repairJoint(i);
    const KvGePoint2d& end = point(i, 2);
    const KvGePoint2d& start = point((i + 1) % n, 0);
    const KvGePoint2d mid(0.5 * (end.x + start.x), 0.5 * (end.y + start.y));
    const int32_t mask = poles_.hasNone() ? 0
                                          : poles_.hitMask(mid, kPoleTolerance,
                                                           KvGeSurfaceSingularities::kU |
                                                               KvGeSurfaceSingularities::kV);
    masks_[size_t(i + 1)] = mask;
    masks_[size_t(n + i + 1)] = mask;
    anyPole = anyPole || mask != 0;
  }
  masks_[0] = masks_[size_t(n)];
  if (!anyPole) return;

  // Stretches between consecutive pole joints; joint J lies between curve J - 1 and curve J.
  int32_t first = 0;
  while (masks_[size_t(first)] == 0) ++first;
  struct Stretch {
    int32_t from, to;
  };
  std::vector<Stretch> stretches;
  int32_t previous = first;
  for (int32_t joint = first + 1; joint <= first + n; ++joint) {
    const int32_t m = masks_[size_t(joint)];
    if (m == 0) continue;
    const int32_t k = m >= kSecondDirectionMask ? 1 : 0;
    for (int32_t j = previous + 1; j < joint; ++j) repairJoint((j - 1) % n);
    // A stretch lying on the pole's own parameter line (a collapsed boundary) stays.
    bool alongPole = true;
    for (int32_t j = previous; j < joint && alongPole; ++j) alongPole = masks_[size_t(j)] == m;
    const double reference = coordinate(point((joint - 1 + n) % n, 2), k);
    const double margin = 0.001 * (envelope_[k].upperBound - envelope_[k].lowerBound);
    for (int32_t c = previous; c < joint && alongPole; ++c)
      for (int32_t q = 0; q < 3 && alongPole; ++q)
        alongPole = std::fabs(coordinate(point(c % n, q), k) - reference) <= margin;
    if (!alongPole) stretches.push_back({previous, joint});
    previous = joint;
  }
  if (stretches.size() < 2) return;
  for (const Stretch& s : stretches) {
    const int32_t bits = center(s.from, s.to);
    const int32_t d = masks_[size_t(s.to)] < kSecondDirectionMask ? 1 : 0;
    const bool lowerSeam = (bits & (d == 0 ? kLowerU : kLowerV)) != 0;
    const bool upperSeam = (bits & (d == 0 ? kUpperU : kUpperV)) != 0;
    if (!lowerSeam && !upperSeam) continue;
    // A stretch along a seam runs up or down the other parameter; its direction and the loop's
    // flag say on which side of the seam the region lies.
    const double x = loopFlag == ((d == 1) != lowerSeam) ? 1.0 : -1.0;
    const int32_t lastCurve = (s.to - 1 + n) % n;
    const int32_t firstCurve = s.from % n;
    const double run =
        coordinate(point(lastCurve, 2), 1 - d) - coordinate(point(firstCurve, 0), 1 - d);
    if (run * x < 0.0)
      for (int32_t c = s.from; c < s.to; ++c) shift(c % n, d, lowerSeam ? 1 : -1);
  }
}

int32_t KvGeSurfaceLoopUnwrapper::buildAndCenterLoop(const KvArray<const KvGeCurve2d*>& curves,
                                                     const KvArray<KvGeParamInterval>& intervals,
                                                     const KvArray<bool>& reversed,
                                                     bool loopFlag) {
  buildLoop(curves, intervals, reversed, loopFlag);
  return center(0, n_);
}

void kvgeComputeRegionDisplacements(KvGeSurfaceLoopUnwrapper& unwrapper, KvGeRegion& region) {
  if (!region.surface) throw KvError(eNullPtr, "surface of region is null");
  const int32_t loops = region.curves2d.length();
  // The displacements are written for every curve: an array left empty by the region's maker
  // (the default, no displacement) is made whole first.
  if (region.displacements2d.length() < loops) region.displacements2d.resize(loops);
  for (int32_t i = 0; i < loops; ++i) {
    const int32_t n = region.curves2d[i].length();
    if (region.displacements2d[i].length() < n)
      region.displacements2d.writableAt(i).resize(n, KvGeVector2d(0.0, 0.0));
  }
  if (!unwrapper.isPeriodic(0) && !unwrapper.isPeriodic(1)) {
    for (int32_t i = 0; i < loops; ++i) {
      KvArray<KvGeVector2d>& d = region.displacements2d.writableAt(i);
      for (int32_t e = 0; e < d.length(); ++e) d.writableAt(e) = KvGeVector2d(0.0, 0.0);
    }
    return;
  }
  for (int32_t i = 0; i < loops; ++i) {
    const KvArray<const KvGeCurve2d*>& curves = region.curves2d[i];
    const int32_t n = curves.length();
    if (n == 1) continue;
    KvArray<KvGeParamInterval> intervals;
    KvArray<bool> reversed;
    for (int32_t e = 0; e < n; ++e) {
      KvGeParamInterval interval;
      if (!region.ranges2d.isEmpty()) {
        const KvGeRange& r = region.ranges2d.checkedAt(i).checkedAt(e);
        const double bounds[2] = {r.lowerBound, r.upperBound};
        interval = kvgeIntervalFromBounds(bounds);
      } else if (curves[e]) {
        curves[e]->getInterval(interval);
      }
      intervals.pushBack(interval);
      reversed.pushBack(region.reversed2d.isEmpty() ? false
                                                    : region.reversed2d.checkedAt(i).checkedAt(e));
    }
    const bool flag = region.loopReversed.isEmpty() ? false : region.loopReversed.checkedAt(i);
    unwrapper.buildLoop(curves, intervals, reversed, flag);
    unwrapper.center(0, n);
    KvArray<KvGeVector2d>& d = region.displacements2d.writableAt(i);
    for (int32_t e = 0; e < n; ++e)
      d.writableAt(e) = KvGeVector2d(unwrapper.periodCount(e, 0) * unwrapper.period(0),
                                     unwrapper.periodCount(e, 1) * unwrapper.period(1));
  }
}
