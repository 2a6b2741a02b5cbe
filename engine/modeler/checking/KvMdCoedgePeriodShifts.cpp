#include "KvMdCoedgePeriodShifts.h"

#include <algorithm>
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
    at[i].shift[0] = shift[0];
    at[i].shift[1] = shift[1];
  }
  // Chaining from the first coedge puts the loop wherever that coedge's curve lies. A seam made
  // at one end of the face's range has its curve there, and the rest of the loop would follow it
  // a whole period out of the range the other curves share; the intersectors then meet the face
  // only in a range its surface never reaches. So the loop keeps the place most of its curves
  // already have (on a tie, the one met first along the loop).
  int32_t offset[2] = {0, 0};
  for (int32_t d = 0; d < 2; ++d) {
    // A loop crosses its seams a few times at most: the distinct shifts are few.
    tally_.clear();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t value = at[i].shift[d];
      auto found = std::find_if(tally_.begin(), tally_.end(),
                                [value](const auto& entry) { return entry.first == value; });
      if (found == tally_.end())
        tally_.emplace_back(value, 1);
      else
        ++found->second;
    }
    int32_t bestCount = 0;
    for (const auto& [value, same] : tally_)
      if (same > bestCount) {
        bestCount = same;
        offset[d] = value;
      }
  }
  for (int32_t i = 0; i < count; ++i) {
    KvMdCoedge* coedge = loop.coedges[i];
    coedge->periodShiftU = at[i].shift[0] - offset[0];
    coedge->periodShiftV = at[i].shift[1] - offset[1];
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
