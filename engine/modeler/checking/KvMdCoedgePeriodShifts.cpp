#include "KvMdCoedgePeriodShifts.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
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

// The range one direction of a face's loops covers once shifted, from the ends of their
// parameter curves; false when no coedge of the face has a bounded curve to take them from.
bool shiftedEndRange(const KvMdFace& face, int32_t direction, double period, double& low,
                     double& high) {
  bool any = false;
  for (const KvMdLoop* loop : face.loops)
    for (const KvMdCoedge* coedge : loop->coedges) {
      if (!coedge || !coedge->curve2d || !coedge->domain.boundedBelow ||
          !coedge->domain.boundedAbove)
        continue;
      const double shift = period * (direction == 0 ? coedge->periodShiftU : coedge->periodShiftV);
      for (const double t : {coedge->domain.lowerBound, coedge->domain.upperBound}) {
        const KvGePoint2d uv = coedge->curve2d->evalPoint(t);
        const double value = (direction == 0 ? uv.x : uv.y) + shift;
        if (!std::isfinite(value)) return false;
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
      }
    }
  return any;
}

// Chaining starts each loop at its first coedge, so a loop whose first coedge lies at the lower
// end of the envelope and whose next one came back from the upper end closes a whole period below
// the envelope. Surface intersections look for the face within the envelope and would find none
// of it there: a face lying wholly outside the envelope is moved, every coedge by the same whole
// periods, so that the middle of its range falls inside. A face reaching into the envelope keeps
// its shifts.
void bringFaceIntoEnvelope(KvMdFace& face, const double periods[2]) {
  KvGeUvBox envelope;
  face.surface->getEnvelope(envelope);
  for (int32_t d = 0; d < 2; ++d) {
    const double period = periods[d];
    const KvGeParamInterval& range = d == 0 ? envelope.u : envelope.v;
    if (period <= 0.0 || !range.boundedBelow || !range.boundedAbove) continue;
    double low = 0.0, high = 0.0;
    if (!shiftedEndRange(face, d, period, low, high)) continue;
    const double margin = 1e-9 * period;
    if (high > range.lowerBound + margin && low < range.upperBound - margin) continue;
    const int32_t move =
        wholePeriods(std::floor((0.5 * (low + high) - range.lowerBound) / period) * period, period);
    if (move == 0) continue;
    for (KvMdLoop* loop : face.loops)
      for (KvMdCoedge* coedge : loop->coedges)
        if (coedge) (d == 0 ? coedge->periodShiftU : coedge->periodShiftV) -= move;
  }
}

double poleTol(const KvGeSurface& surface, const KvGePoint2d& uv) {
  return 1e-9 * std::max(1.0, surface.evalPoint(uv).asVector().length());
}

}  // namespace

bool kvmdCollapsesAlong(const KvGeSurface& surface, const KvGePoint2d& uv, int32_t direction,
                        double period, double tol) {
  const KvGePoint3d at = surface.evalPoint(uv);
  for (const double part : {0.25, 0.5}) {
    KvGePoint2d moved = uv;
    (direction == 0 ? moved.x : moved.y) += part * period;
    if (!(at.distanceTo(surface.evalPoint(moved)) <= tol)) return false;
  }
  return true;
}

// A loop that runs from one pole to another and back along the same edges (the seam of a face
// made by a full turn of a profile from pole to pole, a sphere from a half disc) turns back only
// where a closed direction collapses, so chaining sees no jump; the parameter curves of the two
// uses of each edge are the same, and placed alike the loop would retrace itself and bound
// nothing. A seam's two sides lie a period apart: the way back takes a period in that direction,
// to the side on which the loop runs around the face's inside as its parameter orientation says.
// A loop turning back anywhere else is a slit and stays as it is.
void KvMdPeriodShiftSolver::openRetracedSeam(KvMdLoop& loop, const KvGeSurface& surface,
                                             const double periods[2], CurveEnds* at,
                                             int32_t count) {
  if (count < 2 || count % 2 != 0 || !loop.face) return;
  const double closeness = 1e-9 * std::max({1.0, periods[0], periods[1]});
  auto placed = [&](int32_t i, const KvGePoint2d& uv) {
    return KvGePoint2d(uv.x + periods[0] * at[i].shift[0], uv.y + periods[1] * at[i].shift[1]);
  };
  auto same = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
    return std::fabs(a.x - b.x) <= closeness && std::fabs(a.y - b.y) <= closeness;
  };
  auto edgeOf = [&](int32_t i) { return loop.coedges[(i % count + count) % count]->edge; };
  // The first turn: two consecutive uses of one edge.
  int32_t turn = -1;
  for (int32_t i = 0; i < count && turn < 0; ++i)
    if (edgeOf(i) && edgeOf(i) == edgeOf(i + 1)) turn = i;
  if (turn < 0) return;
  // Going out from the turn both ways, each coedge must meet its mirror on the same edge, run
  // back over the same parameter points, and the other turn comes half the loop later.
  const int32_t half = count / 2;
  for (int32_t k = 0; k < half; ++k) {
    const int32_t out = ((turn - k) % count + count) % count;
    const int32_t back = (turn + 1 + k) % count;
    if (!edgeOf(out) || edgeOf(out) != edgeOf(back)) return;
    if (!same(placed(out, at[out].start), placed(back, at[back].end)) ||
        !same(placed(out, at[out].end), placed(back, at[back].start)))
      return;
  }
  const int32_t first = (turn + 1) % count;  // the way back: half the loop from here
  const KvGePoint2d turnAt = placed(turn, at[turn].end);
  const int32_t other = (turn + half) % count;
  const KvGePoint2d otherAt = placed(other, at[other].end);
  const double orientation = loop.face->isUvOrientationReversed() ? -1.0 : 1.0;
  for (int32_t d = 0; d < 2; ++d) {
    if (periods[d] <= 0.0) continue;
    if (!kvmdCollapsesAlong(surface, turnAt, d, periods[d], poleTol(surface, turnAt)) ||
        !kvmdCollapsesAlong(surface, otherAt, d, periods[d], poleTol(surface, otherAt)))
      continue;
    // The way back shifted by s periods along d encloses s * period times the travel of the way
    // back across d in the (u, v) plane, negated for d = v; the pole lines add nothing.
    double across = 0.0;
    for (int32_t k = 0; k < half; ++k) {
      const int32_t i = (first + k) % count;
      across += d == 0 ? at[i].end.y - at[i].start.y : at[i].end.x - at[i].start.x;
    }
    if (!(std::fabs(across) > closeness)) continue;
    const int32_t step = orientation * (d == 0 ? 1.0 : -1.0) * across > 0.0 ? 1 : -1;
    for (int32_t k = 0; k < half; ++k)
      at[(first + k) % count].shift[d] += step;
    return;
  }
}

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
  const KvGeSurface* surface = loop.face ? loop.face->surface : nullptr;
  int32_t shift[2] = {0, 0};
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      // Where the loop passes a pole the closed direction's value says nothing of where the
      // next coedge lies: a seam's two sides meet there a period apart, a lune's two meridians
      // less than one. Either keeps the place its own curve gives it.
      for (int32_t d = 0; d < 2; ++d) {
        const double gap =
            d == 0 ? at[i - 1].end.x - at[i].start.x : at[i - 1].end.y - at[i].start.y;
        const int32_t periodsOver = wholePeriods(gap, periods[d]);
        if (periodsOver == 0) continue;
        if (surface && kvmdCollapsesAlong(*surface, at[i - 1].end, d, periods[d],
                                          poleTol(*surface, at[i - 1].end)))
          continue;
        shift[d] += periodsOver;
      }
    }
    at[i].shift[0] = shift[0];
    at[i].shift[1] = shift[1];
  }
  // A loop that runs around a closed direction once and turns back at a pole (a face of a torus
  // whose tube touches its axis, cut at the contact point) has its jump of a period at the pole,
  // where the chaining above sees no gap. Left alone, the whole period would open where the loop
  // closes, between curves that meet on the surface only a period apart: the coedges from the
  // first pole on take the jump instead.
  if (surface && count > 1)
    for (int32_t d = 0; d < 2; ++d) {
      const CurveEnds& last = at[count - 1];
      const double closing = (d == 0 ? last.end.x - at[0].start.x : last.end.y - at[0].start.y) +
                             periods[d] * last.shift[d];
      const int32_t periodsOver = wholePeriods(closing, periods[d]);
      if (periodsOver == 0 ||
          kvmdCollapsesAlong(*surface, last.end, d, periods[d], poleTol(*surface, last.end)))
        continue;
      for (int32_t j = 1; j < count; ++j) {
        if (!kvmdCollapsesAlong(*surface, at[j - 1].end, d, periods[d],
                                poleTol(*surface, at[j - 1].end)))
          continue;
        for (int32_t i = j; i < count; ++i)
          at[i].shift[d] -= periodsOver;
        break;
      }
    }
  if (surface) openRetracedSeam(loop, *surface, periods, at, count);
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
  bringFaceIntoEnvelope(*face, periods);
}
