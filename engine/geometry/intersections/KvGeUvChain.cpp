#include "KvGeUvChain.h"

#include <cmath>

#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"

void KvGeUvChain::attachSurface(const KvGeSurface* surface, const KvGeTolerance& tolerance) {
  if (!surface) return;
  KvGeParamInterval ranges[2];
  surface->getEnvelope(ranges[0], ranges[1]);
  for (int32_t d = 0; d < 2; ++d) {
    range_[d][0] = ranges[d].boundedBelow ? ranges[d].lowerBound : -1e100;
    range_[d][1] = ranges[d].boundedAbove ? ranges[d].upperBound : 1e100;
    double p = 0.0;
    periodic_[d] = kvgeIsSurfacePeriodic(d == 0, surface, tolerance.equalPoint, &p);
    // A period that is not a positive finite length cannot be shifted by.
    if (periodic_[d] && !(std::isfinite(p) && p > 0.0)) periodic_[d] = false;
    period_[d] = periodic_[d] ? p : 0.0;
  }
  poleFinder_.attach(surface, &poles_[0]);
}

void KvGeUvChain::append(const KvGePoint2d& first, const KvGePoint2d& middle,
                         const KvGePoint2d& last) {
  entries_.push_back(Entry{{first, middle, last}});
  shifts_.push_back(Shift{});
}

int32_t KvGeUvChain::wrap(int32_t k) const {
  const int32_t n = count();
  if (n == 0) throw KvError(eInvalidIndex, "KvGeUvChain: no entries");
  if (k < 0)
    k += n;
  else if (k >= n)
    k -= n;
  if (k < 0 || k >= n) throw KvError(eInvalidIndex, "KvGeUvChain: index %d", k);
  return k;
}

void KvGeUvChain::shiftEntry(int32_t k, int32_t direction, int32_t periods) {
  Entry& e = entry(k);
  const double by = periods * period_[direction];
  for (KvGePoint2d& p : e.points)
    (direction == 0 ? p.x : p.y) += by;
  Shift& s = shifts_[size_t(wrap(k))];
  (direction == 0 ? s.u : s.v) += periods;
}

void KvGeUvChain::alignWithPrevious(int32_t k) {
  for (int32_t d = 0; d < 2; ++d) {
    if (!periodic_[d]) continue;
    const double p = period_[d];
    const KvGePoint2d& tail = entry(k).points[2];
    const double b = d == 0 ? tail.x : tail.y;
    auto a = [&] { return d == 0 ? entry(k + 1).points[0].x : entry(k + 1).points[0].y; };
    // A non-finite sample cannot be shifted into place; it is left for the caller's checks.
    if (!std::isfinite(a()) || !std::isfinite(b)) continue;
    if (std::fabs(b - a()) > 3.0 * p) {
      const double whole = std::trunc((b - a()) / p);
      // Beyond the counter's reach the entry cannot be brought back by whole periods.
      if (std::fabs(whole) > 1e9) continue;
      shiftEntry(k + 1, d, int32_t(whole));
    }
    // After the whole periods at most a few single steps remain.
    for (int32_t step = 0; step < 8 && a() - b > 0.5 * p; ++step)
      shiftEntry(k + 1, d, -1);
    for (int32_t step = 0; step < 8 && b - a() > 0.5 * p; ++step)
      shiftEntry(k + 1, d, 1);
  }
}

int32_t KvGeUvChain::normalizeRun(int32_t start, int32_t end) {
  if (end - start <= 0) return -1;
  double lo[2] = {1e20, 1e20}, hi[2] = {-1e20, -1e20};
  auto boxOf = [&] {
    lo[0] = lo[1] = 1e20;
    hi[0] = hi[1] = -1e20;
    for (int32_t k = start; k < end; ++k)
      for (const KvGePoint2d& p : entry(k).points) {
        lo[0] = std::fmin(lo[0], p.x);
        hi[0] = std::fmax(hi[0], p.x);
        lo[1] = std::fmin(lo[1], p.y);
        hi[1] = std::fmax(hi[1], p.y);
      }
  };
  boxOf();
  for (int32_t d = 0; d < 2; ++d) {
    // An unbounded side gives no base range to move into; the run stays where it is.
    if (!periodic_[d] || !(range_[d][0] > -1e99 && range_[d][1] < 1e99)) continue;
    // The kernel's wrap is half-open, so a run exactly on the upper seam moves onto the lower one
    // (the same line) and reports bit 1 or 4; only a run just below the upper end reports 2 or 8.
    const double c = 0.5 * (lo[d] + hi[d]);
    if (!std::isfinite(c)) continue;
    const double w = kvgeWrapIntoPeriodRange(c, range_[d][0], range_[d][1]);
    const double n = std::floor((w - c) / period_[d] + 0.5);
    if (!(std::fabs(n) <= 1e9) || n == 0.0) continue;
    for (int32_t k = start; k < end; ++k)
      shiftEntry(k, d, int32_t(n));
  }
  boxOf();
  int32_t bits = 0;
  for (int32_t d = 0; d < 2; ++d) {
    if (!periodic_[d]) continue;
    const double p = period_[d];
    if (!(hi[d] - lo[d] <= 0.001 * p)) continue;
    const double m = 0.5 * (lo[d] + hi[d]) - range_[d][0];
    if (std::fabs(m) <= 0.001 * p) bits |= d == 0 ? kSeamULower : kSeamVLower;
    if (std::fabs(m - p) <= 0.001 * p) bits |= d == 0 ? kSeamUUpper : kSeamVUpper;
  }
  return bits;
}
