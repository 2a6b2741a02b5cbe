#include "KvMdCoedgePeriodShifts.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvMdTopology.h"

namespace {

// Shifts far beyond any real drawing would overflow the whole-period counts: a gap that large
// is not a seam crossing, so it is not bridged.
constexpr double kMaxPeriods = 1.0e6;

int32_t wholePeriods(double gap, double period) {
  if (period <= 0.0) return 0;
  const double count = std::round(gap / period);
  if (!std::isfinite(count) || std::fabs(count) > kMaxPeriods) return 0;
  return static_cast<int32_t>(count);
}

}  // namespace

KvMdPeriodShiftSolver::CurveEnds* KvMdPeriodShiftSolver::ends(int32_t count) {
  if (count <= static_cast<int32_t>(inline_.size())) return inline_.data();
  heap_.resize(static_cast<size_t>(count));
  return heap_.data();
}

void KvMdPeriodShiftSolver::solveLoop(KvMdLoop& loop, const double periods[2]) {
  const int32_t count = loop.coedges.length();
  CurveEnds* at = ends(count);
  for (int32_t i = 0; i < count; ++i) {
    const KvMdCoedge* coedge = loop.coedges[i];
    if (!coedge || !coedge->curve2d || !coedge->domain.boundedBelow || !coedge->domain.boundedAbove)
      return;
    const double first = coedge->reversed ? coedge->domain.upperBound : coedge->domain.lowerBound;
    const double last = coedge->reversed ? coedge->domain.lowerBound : coedge->domain.upperBound;
    at[i].start = coedge->curve2d->evalPoint(first);
    at[i].end = coedge->curve2d->evalPoint(last);
  }
  int32_t shift[2] = {0, 0};
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      shift[0] += wholePeriods(at[i - 1].end.x - at[i].start.x, periods[0]);
      shift[1] += wholePeriods(at[i - 1].end.y - at[i].start.y, periods[1]);
    }
    KvMdCoedge* coedge = loop.coedges[i];
    coedge->periodShiftU = shift[0];
    coedge->periodShiftV = shift[1];
  }
}

void kvmdUpdateCoedgePeriodShifts(KvMdFace* face, KvMdPeriodShiftSolver& solver) {
  if (!face) throw KvError(eNullPtr, "face is null");
  if (!face->surface) throw KvError(eNullPtr, "surface of face is null");
  for (const KvMdLoop* loop : face->loops)
    if (!loop) throw KvError(eNullPtr, "loop pointer is null");
  const double periods[2] = {face->period(0), face->period(1)};
  if (periods[0] <= 0.0 && periods[1] <= 0.0) {
    for (KvMdLoop* loop : face->loops)
      for (KvMdCoedge* coedge : loop->coedges)
        if (coedge) coedge->periodShiftU = coedge->periodShiftV = 0;
    return;
  }
  for (KvMdLoop* loop : face->loops)
    if (loop->coedges.length() > 1) solver.solveLoop(*loop, periods);
}
