#include "KvGeClosestPointSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePiece.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeSurfacePiece.h"

namespace {

// A pass that starts with this many queued candidates ends the search, as do this many passes:
// the result is then the best so far, not final.
constexpr size_t kMaxCandidates = 1000;
constexpr int32_t kMaxPasses = 10000;
// Pieces split this often are 2^-39 of their first width: below the spacing of parameters worth
// telling apart, so they are not split again.
constexpr int32_t kMaxDepth = 39;
// The refinement inside a piece.
constexpr int32_t kNewtonSteps = 10;
constexpr int32_t kNearSteps = 2;
// The first page of piece memory lives in the solver's frame.
constexpr size_t kFramePage = 0x4000;
constexpr double kSpanTolerance = 1e-9;
// Spans of a spline looked at together first: a group whose control points all lie beyond the
// bound is passed over whole.
constexpr int32_t kSpanGroup = 16;
constexpr double kUnset = std::numeric_limits<double>::infinity();

bool isUsable(double x) { return std::isfinite(x) && std::fabs(x) <= 1e299; }
bool isUsable(const KvGePoint3d& p) { return isUsable(p.x) && isUsable(p.y) && isUsable(p.z); }

void requireUsable(const KvGePoint3d& target) {
  if (!isUsable(target))
    throw KvError(eInvalidInput, "The target of a closest-point search is not a finite point");
}

void requireRange(double lower, double upper) {
  if (std::isnan(lower) || std::isnan(upper) || lower > upper)
    throw KvError(eInvalidInput, "A closest-point search needs an ordered parameter range");
}

// The unit vector from a towards b; zero when they are closer than 1e-300.
KvGeVector3d unitTowards(const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeVector3d d = b - a;
  const double length = d.length();
  return length < 1e-300 ? KvGeVector3d() : d * (1.0 / length);
}

// Every point X of the hull of the points has |X - target| >= n.(X - target) >= this.
double projectionBound(const KvGePoint3d* points, int32_t count, const KvGeVector3d& n,
                       const KvGePoint3d& target) {
  double low = 1e300;
  for (int32_t i = 0; i < count; ++i) low = std::min(low, n.dotProduct(points[i] - target));
  return low;
}

// Near a minimum the distance is flat to rounding while Newton still moves the parameter to the
// root of the gradient: a later iterate as near within rounding is the better answer.
// The distance is computed from coordinates of the target's size, whose rounding it carries
// however small it is.
bool notWorse(double value, double best, const KvGePoint3d& target) {
  const double scale =
      std::max({std::fabs(target.x), std::fabs(target.y), std::fabs(target.z), best});
  return value <= best + 1e-14 * scale;
}

// A piece reaching out to the unbounded marker has no box or hull to bound it.
bool isFiniteRange(const KvGeRange& r) {
  return std::fabs(r.lowerBound) < 1e99 && std::fabs(r.upperBound) < 1e99;
}

KvGeExtents3d boxOf(const KvGePoint3d* points, int32_t count) {
  KvGeExtents3d box;
  for (int32_t i = 0; i < count; ++i) box.include(points[i]);
  return box;
}

double boxDistance(const KvGeExtents3d& box, const KvGePoint3d& target) {
  // An unbounded piece has no box: nothing is ruled out by it.
  return box.isValidExtents() ? box.distanceToPoint(target) : 0.0;
}

// A parameter brought into [lo, hi]: by whole periods when periodic, else clamped.
double intoRange(double t, double lo, double hi, bool periodic) {
  if (periodic && hi > lo && hi - lo < 1e99 && !(t >= lo && t <= hi)) {
    const double period = hi - lo;
    t = lo + std::fmod(t - lo, period);
    if (t < lo) t += period;
  }
  return std::clamp(t, lo, hi);
}

template <class Piece>
struct Candidate {
  Piece piece;
  double lowerBound = 1e100;
  double distance = 1e100;
  uint64_t sequence = 0;
  int32_t depth = 0;
  // The direction to split across when the piece's evaluation already knows it, else -1.
  int32_t splitDirection = -1;
};

// The heap's order: lower bound, then distance, then first queued first (what an ordered
// multiset keeps for equal keys). std's heaps put the greatest first, so this says "later".
template <class Piece>
struct ComesLater {
  bool operator()(const Candidate<Piece>& a, const Candidate<Piece>& b) const {
    if (a.lowerBound != b.lowerBound) return a.lowerBound > b.lowerBound;
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence > b.sequence;
  }
};

template <class Piece>
class CandidateQueue {
 public:
  void push(Candidate<Piece>&& c) {
    c.sequence = next_++;
    items_.push_back(std::move(c));
    std::push_heap(items_.begin(), items_.end(), ComesLater<Piece>());
  }
  Candidate<Piece> pop() {
    std::pop_heap(items_.begin(), items_.end(), ComesLater<Piece>());
    Candidate<Piece> c = std::move(items_.back());
    items_.pop_back();
    return c;
  }
  const Candidate<Piece>& first() const { return items_.front(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

 private:
  std::vector<Candidate<Piece>> items_;
  uint64_t next_ = 0;
};

// The frame page and the pages behind it, lent to the search for one solve.
struct PieceArena {
  alignas(16) char page[kFramePage];
  KvGeStackAllocator allocator;
  PieceArena() { allocator.addBuffer(page, sizeof page); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Curves

void KvGeCurveClosestPointSearch::setCurve(const KvGeCurve3d& curve, double lower, double upper,
                                           bool periodic) {
  requireRange(lower, upper);
  curve_ = &curve;
  kind_ = curve.kind();
  lower_ = std::max(lower, -1e100);
  upper_ = std::min(upper, 1e100);
  periodic_ = periodic;
  view_.setView(nullptr, 0, nullptr, 0, nullptr, 0);
  knotTolerance_ = 1e-9;
  if (kind_ == kNurbCurve3d) {
    const auto& nurb = static_cast<const KvGeNurbCurve3d&>(curve);
    view_.setViewOf(nurb);
    knotTolerance_ = nurb.knots().tolerance();
  }
  done_ = false;
}

void KvGeCurveClosestPointSearch::setCurve(const KvGeCurve3d& curve, bool periodic) {
  KvGeParamInterval own;
  curve.getInterval(own);
  setCurve(curve, own.boundedBelow ? own.lowerBound : -1e100,
           own.boundedAbove ? own.upperBound : 1e100, periodic);
}

void KvGeCurveClosestPointSearch::setTarget(const KvGePoint3d& target, const void* boundData,
                                            KvGeClosestPointBoundFunction boundFunction) {
  requireUsable(target);
  target_ = target;
  boundData_ = boundData;
  boundFunction_ = boundFunction;
  // Unlimited rather than 1e100: targets up to 1e299 away must still find a first point.
  bestDistance_ = kUnset;
  bestParam_ = 1e100;
  bound_ = boundFunction_(boundData_, kUnset);
  done_ = false;
}

bool KvGeCurveClosestPointSearch::tryParam(double t, bool polished) {
  const KvGePoint3d p = curve_->evalPoint(t);
  double d = p.distanceTo(target_);
  if (!(d < bestDistance_) && !(polished && notWorse(d, bestDistance_, target_))) return false;
  d = std::min(d, bestDistance_);
  bestDistance_ = d;
  bestParam_ = t;
  bestPoint_ = p;
  bound_ = boundFunction_(boundData_, d);
  if (bound_ <= 0.0) done_ = true;
  return true;
}

class KvGeCurveClosestPointSearch::Run {
 public:
  using Piece = KvGeCurvePiece;

  Run(KvGeCurveClosestPointSearch& search, KvGeStackAllocator& arena)
      : s_(search), arena_(arena) {}

  // The objective Newton from t, through the piece when one is given (its interval, not
  // periodic), else on the curve over [lo, hi]; its best parameter whatever the status.
  double newton(const Piece* piece, double t, double lo, double hi, bool periodic) const {
    KvGeCurvePointProblem problem;
    problem.set(*s_.curve_, s_.target_, lo, hi, periodic);
    problem.piece = piece;
    double param = t, best = t, objective = 0.0;
    kvgeNewtonObjectiveLoop(problem, param, best, objective, 0.0, kNewtonSteps, kNearSteps);
    return best;
  }

  // Offers the piece's point at t (through the piece).
  bool offer(const Piece& piece, double t) {
    KvGeVector3d p[1];
    if (!piece.evaluate(*s_.curve_, t, p, 1, kSpanTolerance)) return false;
    const KvGePoint3d point = KvGePoint3d::kOrigin + p[0];
    const double d = point.distanceTo(s_.target_);
    if (!(d < s_.bestDistance_)) return false;
    s_.bestDistance_ = d;
    s_.bestParam_ = t;
    s_.bestPoint_ = point;
    s_.bound_ = s_.boundFunction_(s_.boundData_, d);
    if (s_.bound_ <= 0.0) s_.done_ = true;
    return true;
  }

  // The bound, a refinement in the middle and the bound again; false when the piece cannot
  // improve enough.
  bool evaluatePiece(Candidate<Piece>& c) {
    const Piece& piece = c.piece;
    c.lowerBound = c.distance = 1e100;
    if (s_.kind_ == kNurbCurve3d && piece.isExact()) return false;
    const bool bounded = isFiniteRange(piece.interval);
    const KvGePoint3d* points = nullptr;
    int32_t count = 0;
    const bool hull =
        bounded && piece.getPolygon(*s_.curve_, points, count, arena_) && count > 0;
    // The enclosing points' box holds the piece as the curve's extents do, and costs no sampling.
    c.lowerBound = !bounded ? 0.0
                   : hull   ? boxDistance(boxOf(points, count), s_.target_)
                            : boxDistance(piece.boundingBox(*s_.curve_), s_.target_);
    if (c.lowerBound >= s_.bound_) return false;
    if (hull) {
      const KvGeVector3d n = unitTowards(s_.target_, s_.bestPoint_);
      c.lowerBound = std::max(c.lowerBound, projectionBound(points, count, n, s_.target_));
      if (c.lowerBound >= s_.bound_) return false;
    }
    const double lo = piece.lower(), hi = piece.upper();
    const double t = newton(&piece, middle(lo, hi), lo, hi, false);
    KvGeVector3d q[1];
    if (!piece.evaluate(*s_.curve_, t, q, 1, kSpanTolerance)) return bounded;
    const KvGePoint3d point = KvGePoint3d::kOrigin + q[0];
    c.distance = point.distanceTo(s_.target_);
    offer(piece, t);
    // Nothing bounds an unbounded piece: its Newton answer is all it gives, and halves of it
    // would stay unbounded.
    if (!bounded) return false;
    if (s_.done_ || !hull) return true;
    const KvGeVector3d n = unitTowards(s_.target_, point);
    c.lowerBound = std::max(c.lowerBound, projectionBound(points, count, n, s_.target_));
    return c.lowerBound < s_.bound_;
  }

  void seed() {
    // An unbounded end has no point to offer.
    if (std::fabs(s_.lower_) < 1e99) s_.tryParam(s_.lower_);
    if (!s_.done_ && std::fabs(s_.upper_) < 1e99) s_.tryParam(s_.upper_);
    if (s_.done_ || s_.kind_ != kNurbCurve3d) return;
    const KvGeLightNurbCurve& v = s_.view_;
    double guess = 0.5 * s_.lower_ + 0.5 * s_.upper_;
    try {
      guess = kvgeCurveParameterGuess(v.controlPoints, v.numControlPoints, v.knots, v.numKnots,
                                      s_.target_);
    } catch (const KvError&) {
      // Distances too large to square leave no closest control point: the spans decide.
    }
    guess = intoRange(guess, s_.lower_, s_.upper_, false);
    s_.tryParam(newton(nullptr, guess, s_.lower_, s_.upper_, s_.periodic_));
  }

  void fill() {
    if (s_.kind_ != kNurbCurve3d) {
      Candidate<Piece> c{Piece(*s_.curve_, KvGeRange{s_.lower_, s_.upper_}, &arena_, true)};
      // Queued whatever its bound, unless it is unbounded and Newton was all it could give.
      evaluatePiece(c);
      if (!s_.done_ && isFiniteRange(c.piece.interval)) queue_.push(std::move(c));
      return;
    }
    const KvGeLightNurbCurve& v = s_.view_;
    const int32_t p = v.degree(), ord = v.order();
    const int32_t spans = v.numControlPoints - ord + 1;
    for (int32_t j = 0; j < spans && !s_.done_; ++j) {
      if (j % kSpanGroup == 0) {
        const int32_t last = std::min(j + kSpanGroup, spans) - 1;
        if (spansBeyondBound(v.controlPoints + j, last - j + ord)) {
          j = last;
          continue;
        }
      }
      const double a = std::clamp(v.knots[p + j], s_.lower_, s_.upper_);
      const double b = std::clamp(v.knots[p + j + 1], s_.lower_, s_.upper_);
      if (!(b - a > s_.knotTolerance_)) continue;
      const KvGePoint3d* span = v.controlPoints + j;
      KvGeExtents3d box;
      for (int32_t i = 0; i < ord; ++i) box.include(span[i]);
      // The box's Euclidean distance, not the box grown by the bound per coordinate: it bounds
      // the span's distance as well and passes over the spans beyond a corner of that box too.
      if (box.distanceToPoint(s_.target_) > s_.bound_) continue;
      const KvGeVector3d n = unitTowards(s_.target_, s_.bestPoint_);
      if (!(projectionBound(span, ord, n, s_.target_) < s_.bound_)) continue;
      Candidate<Piece> c{Piece(*s_.curve_, KvGeRange{a, b}, &arena_, true)};
      if (evaluatePiece(c) && !s_.done_) queue_.push(std::move(c));
    }
  }

  // Whether the box of the control points lies beyond the bound by more than rounding: then the
  // box of every span among them does too, and each would be passed over.
  bool spansBeyondBound(const KvGePoint3d* points, int32_t count) const {
    KvGePoint3d lo = points[0], hi = points[0];
    for (int32_t i = 1; i < count; ++i) {
      const KvGePoint3d& q = points[i];
      lo = KvGePoint3d(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
      hi = KvGePoint3d(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    return KvGeExtents3d(lo, hi).distanceToPoint(s_.target_) * (1.0 - 1e-12) > s_.bound_;
  }

  void loop() {
    int32_t passes = 0;
    while (!queue_.empty() && !s_.done_ && queue_.size() < kMaxCandidates &&
           passes < kMaxPasses) {
      if (s_.bound_ < queue_.first().lowerBound) break;
      ++passes;
      Candidate<Piece> c = queue_.pop();
      if (c.depth >= kMaxDepth) {
        truncated_ = true;
        continue;
      }
      const double lo = c.piece.lower(), hi = c.piece.upper();
      const double t = c.piece.isExact() ? middle(lo, hi) : c.piece.snapToKnot(middle(lo, hi));
      Candidate<Piece> halves[2];
      const int32_t usable = c.piece.split(t, halves[0].piece, halves[1].piece, &arena_, 0.0);
      for (int32_t h = 0; h < 2; ++h) {
        if (!(usable & (1 << h))) continue;
        halves[h].depth = c.depth + 1;
        const bool keep = evaluatePiece(halves[h]);
        if (s_.done_) {
          s_.passes_ = passes;
          return;
        }
        if (keep && halves[h].lowerBound < s_.bound_) queue_.push(std::move(halves[h]));
      }
    }
    s_.passes_ = passes;
    s_.done_ = queue_.size() < kMaxCandidates && passes < kMaxPasses && !truncated_;
  }

  void clear() { queue_.clear(); }

 private:
  static double middle(double lo, double hi) { return 0.5 * lo + 0.5 * hi; }

  KvGeCurveClosestPointSearch& s_;
  KvGeStackAllocator& arena_;
  CandidateQueue<Piece> queue_;
  bool truncated_ = false;
};

void KvGeCurveClosestPointSearch::solve() {
  if (done_ || !curve_ || !boundFunction_) return;
  passes_ = 0;
  PieceArena arena;
  pieceAllocator_ = &arena.allocator;
  try {
    Run run(*this, arena.allocator);
    run.seed();
    if (!done_) run.fill();
    if (!done_) run.loop();
    run.clear();
    // The pieces' refinements run from their middles a few steps each: a last one from the best
    // parameter takes the answer to full precision.
    if (bestParam_ >= lower_ && bestParam_ <= upper_)
      tryParam(run.newton(nullptr, bestParam_, lower_, upper_, periodic_), true);
  } catch (...) {
    pieceAllocator_ = nullptr;
    throw;
  }
  pieceAllocator_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

namespace {

// The objective Newton from uv over the box, through the piece when one is given; its best
// parameter whatever the status.
KvGePoint2d surfaceNewton(const KvGeSurface& surface, const KvGeSurfacePiece* piece,
                          const KvGePoint3d& target, const KvGePoint2d& uv, double u0, double u1,
                          double v0, double v1, bool periodicU, bool periodicV) {
  KvGeSurfacePointProblem problem;
  problem.set(surface, target, u0, u1, v0, v1, periodicU, periodicV);
  problem.piece = piece;
  KvGePoint2d param = uv, best = uv;
  double objective = 0.0;
  kvgeNewtonObjectiveLoop(problem, param, best, objective, 0.0, kNewtonSteps, kNearSteps);
  return best;
}

// A lower bound of the distance from the target over a piece that has no enclosing net, from
// the derivatives at a point x0 of it (its refined point, or its middle before the refinement),
// at its middle and at its corners.
// Parameters are measured in units of the largest tangent of each direction so that both weigh
// alike. With D = x - x0, |S(x) - T|^2 = d0^2 + 2 g.D + D.H(y)D for some y between x0 and x,
// g the gradient of half the squared distance at x0 and H = J'J + (S - T).S'' its Hessian.
// With D.H D >= (Huu - |Huv|) Du^2 + (Hvv - |Huv|) Dv^2 and each coefficient the least over the
// samples (less a margin for what lies between them), the bound is the least of that quadratic
// over the piece, one direction at a time; where the coefficients stay positive and g vanishes or
// points out of the piece it is the distance at x0 itself:
// the piece holding the nearest point is settled after a few splits, not halved down to the
// tolerance. Elsewhere the tangent plane's least distance less the remainder of the second
// derivatives, or the first-order form (the distance at x0 less the tangents' size times the
// piece's reach), whichever is larger; both shrink to d0 as the piece does.
//
// longer receives the direction in which the piece is longer (its widest tangent times its width),
// the one to split it across: what the polylines of a grid of its points would say, from the
// derivatives already at hand.
// The derivatives of a piece at x0 (slot 0), its middle (1) and its corners (2 to 5); slot 1
// serves as x0 until the piece's refinement gives another.
struct PieceSamples {
  KvGePoint2d at[6];
  // m[k][i * 3 + j]: the derivative of order i in u and j in v at at[k].
  KvGeVector3d m[6][9];

  PieceSamples(const KvGeSurfaceImpl& surface, const KvGeRange& ur, const KvGeRange& vr) {
    at[1] = KvGePoint2d(0.5 * ur.lowerBound + 0.5 * ur.upperBound,
                        0.5 * vr.lowerBound + 0.5 * vr.upperBound);
    at[2] = KvGePoint2d(ur.lowerBound, vr.lowerBound);
    at[3] = KvGePoint2d(ur.upperBound, vr.lowerBound);
    at[4] = KvGePoint2d(ur.lowerBound, vr.upperBound);
    at[5] = KvGePoint2d(ur.upperBound, vr.upperBound);
    for (int32_t k = 1; k < 6; ++k) surface.evaluate(at[k], 2, m[k], nullptr);
    setRefined(surface, at[1]);
  }
  void setRefined(const KvGeSurfaceImpl& surface, const KvGePoint2d& x0) {
    at[0] = x0;
    if (x0.x == at[1].x && x0.y == at[1].y)
      std::copy(m[1], m[1] + 9, m[0]);
    else
      surface.evaluate(x0, 2, m[0], nullptr);
  }
};

double tangentBound(const PieceSamples& samples, const KvGeRange& ur, const KvGeRange& vr,
                    const KvGePoint3d& target, int32_t& longer) {
  constexpr double kMargin = 1.5;
  const auto& m = samples.m;
  const KvGePoint2d& x0 = samples.at[0];
  double cu = 0.0, cv = 0.0;
  for (int32_t k = 0; k < 6; ++k) {
    cu = std::max(cu, m[k][3].length());
    cv = std::max(cv, m[k][1].length());
  }
  longer = cu * (ur.upperBound - ur.lowerBound) >= cv * (vr.upperBound - vr.lowerBound) ? 0 : 1;
  if (!(cu > 1e-300)) cu = 1.0;
  if (!(cv > 1e-300)) cv = 1.0;
  // The smaller and larger eigenvalues of the symmetric [[a, b], [b, c]].
  const auto eigen = [](double a, double b, double c, double& low, double& high) {
    const double mean = 0.5 * (a + c), radius = std::hypot(0.5 * (a - c), b);
    low = mean - radius;
    high = mean + radius;
  };
  // The Hessian's coefficients per direction, the least and largest over the samples.
  double m1 = 0.0, m2 = 0.0;
  double hessianLow[2] = {1e300, 1e300}, hessianHigh[2] = {-1e300, -1e300};
  for (const KvGeVector3d* d : m) {
    const KvGeVector3d &su = d[3], &sv = d[1], r = d[0] - target.asVector();
    double low = 0.0, high = 0.0;
    eigen(su.lengthSqrd() / (cu * cu), su.dotProduct(sv) / (cu * cv), sv.lengthSqrd() / (cv * cv),
          low, high);
    m1 = std::max(m1, std::sqrt(std::max(high, 0.0)));
    eigen(d[6].length() / (cu * cu), d[4].length() / (cu * cv), d[2].length() / (cv * cv), low,
          high);
    m2 = std::max(m2, high);
    const double huv = std::fabs(su.dotProduct(sv) + r.dotProduct(d[4])) / (cu * cv);
    const double diagonal[2] = {(su.lengthSqrd() + r.dotProduct(d[6])) / (cu * cu) - huv,
                                (sv.lengthSqrd() + r.dotProduct(d[2])) / (cv * cv) - huv};
    for (int32_t e = 0; e < 2; ++e) {
      hessianLow[e] = std::min(hessianLow[e], diagonal[e]);
      hessianHigh[e] = std::max(hessianHigh[e], diagonal[e]);
    }
  }
  m1 *= kMargin;
  m2 *= kMargin;
  const double hessianU = hessianLow[0] - (kMargin - 1.0) * (hessianHigh[0] - hessianLow[0]);
  const double hessianV = hessianLow[1] - (kMargin - 1.0) * (hessianHigh[1] - hessianLow[1]);
  double reach = 0.0;
  for (int32_t k = 2; k < 6; ++k)
    reach = std::max(reach, std::hypot((samples.at[k].x - x0.x) * cu,
                                       (samples.at[k].y - x0.y) * cv));
  const KvGeVector3d r0 = m[0][0] - target.asVector();
  const double d0 = r0.length();
  if (!std::isfinite(d0) || !std::isfinite(m1) || !std::isfinite(m2) || !std::isfinite(reach) ||
      !std::isfinite(hessianU) || !std::isfinite(hessianV))
    return 0.0;
  // The least of 2 g.D + c |D|^2 over the piece, one direction at a time.
  const double gu = r0.dotProduct(m[0][3]) / cu, gv = r0.dotProduct(m[0][1]) / cv;
  const auto least = [](double g, double c, double a, double b) {
    const auto at = [g, c](double t) { return 2.0 * g * t + c * t * t; };
    double value = std::min(at(a), at(b));
    if (c > 0.0) value = std::min(value, at(std::clamp(-g / c, a, b)));
    return value;
  };
  const double au = (ur.lowerBound - x0.x) * cu, bu = (ur.upperBound - x0.x) * cu;
  const double av = (vr.lowerBound - x0.y) * cv, bv = (vr.upperBound - x0.y) * cv;
  const auto leastOverPiece = [&](double cU, double cV) {
    return least(gu, cU, std::min(au, 0.0), std::max(bu, 0.0)) +
           least(gv, cV, std::min(av, 0.0), std::max(bv, 0.0));
  };
  double best = d0 - m1 * reach;
  best = std::max(best, std::sqrt(std::max(d0 * d0 + leastOverPiece(hessianU, hessianV), 0.0)));
  // The tangent plane at x0: |r0 + J D|^2 >= d0^2 + 2 g.D + (E - |F|) Du^2 + (G - |F|) Dv^2.
  const KvGeVector3d &su0 = m[0][3], &sv0 = m[0][1];
  const double f0 = std::fabs(su0.dotProduct(sv0)) / (cu * cv);
  const double plane = std::sqrt(std::max(
      d0 * d0 + leastOverPiece(su0.lengthSqrd() / (cu * cu) - f0, sv0.lengthSqrd() / (cv * cv) - f0),
      0.0));
  best = std::max(best, plane - 0.5 * m2 * reach * reach);
  return best;
}

}  // namespace

void KvGeSurfaceClosestPointSearch::setSurface(const KvGeSurface& surface, double uLower,
                                               double uUpper, double vLower, double vUpper,
                                               bool periodicU, bool periodicV) {
  requireRange(uLower, uUpper);
  requireRange(vLower, vUpper);
  surface_ = &surface;
  kind_ = surface.kind();
  uLower_ = std::max(uLower, -1e100);
  uUpper_ = std::min(uUpper, 1e100);
  vLower_ = std::max(vLower, -1e100);
  vUpper_ = std::min(vUpper, 1e100);
  periodicU_ = periodicU;
  periodicV_ = periodicV;
  knotToleranceU_ = knotToleranceV_ = 1e-9;
  if (kind_ == kNurbSurface) {
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    static_cast<const KvGeNurbSurface&>(surface).getDefinition(du, dv, pu, pv, nu, nv, points,
                                                                weights, ku, kv);
    knotToleranceU_ = ku.tolerance();
    knotToleranceV_ = kv.tolerance();
  }
  done_ = false;
}

void KvGeSurfaceClosestPointSearch::setSurface(const KvGeSurface& surface, bool periodicU,
                                               bool periodicV) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  setSurface(surface, u.boundedBelow ? u.lowerBound : -1e100, u.boundedAbove ? u.upperBound : 1e100,
             v.boundedBelow ? v.lowerBound : -1e100, v.boundedAbove ? v.upperBound : 1e100,
             periodicU, periodicV);
}

void KvGeSurfaceClosestPointSearch::setTarget(const KvGePoint3d& target, const void* boundData,
                                              KvGeClosestPointBoundFunction boundFunction) {
  requireUsable(target);
  target_ = target;
  boundData_ = boundData;
  boundFunction_ = boundFunction;
  bestDistance_ = kUnset;
  bestParam_ = KvGePoint2d(1e100, 1e100);
  bound_ = boundFunction_(boundData_, kUnset);
  done_ = false;
}

KvGePoint2d KvGeSurfaceClosestPointSearch::clampToBox(const KvGePoint2d& uv) const {
  return KvGePoint2d(std::clamp(uv.x, uLower_, uUpper_), std::clamp(uv.y, vLower_, vUpper_));
}

bool KvGeSurfaceClosestPointSearch::tryParam(const KvGePoint2d& uv, bool polished) {
  const KvGePoint3d p = surface_->evalPoint(uv);
  double d = p.distanceTo(target_);
  if (!(d < bestDistance_) && !(polished && notWorse(d, bestDistance_, target_))) return false;
  d = std::min(d, bestDistance_);
  bestDistance_ = d;
  bestParam_ = uv;
  bestPoint_ = p;
  bound_ = boundFunction_(boundData_, d);
  if (bound_ <= 0.0) done_ = true;
  return true;
}

void KvGeSurfaceClosestPointSearch::tryStart(const KvGePoint2d& uv) { refineFrom(uv, false); }

void KvGeSurfaceClosestPointSearch::refineFrom(const KvGePoint2d& uv, bool polished) {
  if (!surface_ || !boundFunction_ || !isUsable(uv.x) || !isUsable(uv.y)) return;
  const KvGePoint2d start = clampToBox(uv);
  tryParam(surfaceNewton(*surface_, nullptr, target_, start, uLower_, uUpper_, vLower_, vUpper_,
                         periodicU_, periodicV_),
           polished);
}

class KvGeSurfaceClosestPointSearch::Run {
 public:
  using Piece = KvGeSurfacePiece;

  Run(KvGeSurfaceClosestPointSearch& search, KvGeStackAllocator& arena)
      : s_(search), arena_(arena) {}

  KvGePoint2d newton(const Piece& piece, const KvGePoint2d& start) const {
    return surfaceNewton(*s_.surface_, &piece, s_.target_, start, piece.uInterval.lowerBound,
                         piece.uInterval.upperBound, piece.vInterval.lowerBound,
                         piece.vInterval.upperBound, false, false);
  }

  bool offer(const Piece& piece, const KvGePoint2d& uv, KvGePoint3d& point) {
    KvGeVector3d p[1];
    if (!piece.evaluate(*s_.surface_, uv, p, 1, kSpanTolerance, kSpanTolerance)) return false;
    point = KvGePoint3d::kOrigin + p[0];
    const double d = point.distanceTo(s_.target_);
    if (!(d < s_.bestDistance_)) return true;
    s_.bestDistance_ = d;
    s_.bestParam_ = uv;
    s_.bestPoint_ = point;
    s_.bound_ = s_.boundFunction_(s_.boundData_, d);
    if (s_.bound_ <= 0.0) s_.done_ = true;
    return true;
  }

  bool evaluatePiece(Candidate<Piece>& c) {
    const Piece& piece = c.piece;
    c.lowerBound = c.distance = 1e100;
    if (s_.kind_ == kNurbSurface && piece.isExact()) return false;
    const bool bounded = isFiniteRange(piece.uInterval) && isFiniteRange(piece.vInterval);
    const KvGePoint3d* points = nullptr;
    int32_t count = 0;
    const bool hull = bounded &&
                      piece.getControlNet(*s_.surface_, points, count, arena_, nullptr, nullptr) &&
                      count > 0;
    // A piece without a net is bounded from its derivatives, at its middle before the
    // refinement and at the refined point after it.
    std::optional<PieceSamples> samples;
    if (bounded && !hull) {
      samples.emplace(impl(), piece.uInterval, piece.vInterval);
      c.lowerBound =
          tangentBound(*samples, piece.uInterval, piece.vInterval, s_.target_, c.splitDirection);
    } else {
      c.lowerBound = hull ? boxDistance(boxOf(points, count), s_.target_) : 0.0;
    }
    if (c.lowerBound >= s_.bound_) return false;
    if (hull) {
      const KvGeVector3d n = unitTowards(s_.target_, s_.bestPoint_);
      c.lowerBound = std::max(c.lowerBound, projectionBound(points, count, n, s_.target_));
      if (c.lowerBound >= s_.bound_) return false;
    }
    const KvGePoint2d mid(middle(piece.uInterval), middle(piece.vInterval));
    const KvGePoint2d uv = newton(piece, mid);
    KvGePoint3d point;
    if (!offer(piece, uv, point)) return bounded;
    c.distance = point.distanceTo(s_.target_);
    if (!bounded) return false;
    if (s_.done_) return true;
    if (samples) {
      samples->setRefined(impl(), uv);
      c.lowerBound = std::max(c.lowerBound, tangentBound(*samples, piece.uInterval,
                                                         piece.vInterval, s_.target_,
                                                         c.splitDirection));
      return c.lowerBound < s_.bound_;
    }
    const KvGeVector3d n = unitTowards(s_.target_, point);
    c.lowerBound = std::max(c.lowerBound, projectionBound(points, count, n, s_.target_));
    return c.lowerBound < s_.bound_;
  }

  void seed() {
    if (s_.kind_ != kNurbSurface) return;
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    static_cast<const KvGeNurbSurface&>(*s_.surface_).getDefinition(du, dv, pu, pv, nu, nv,
                                                                     points, weights, ku, kv);
    if (points.isEmpty() || int64_t(nu) * nv != points.length()) return;
    KvGePoint2d guess(0.5 * s_.uLower_ + 0.5 * s_.uUpper_, 0.5 * s_.vLower_ + 0.5 * s_.vUpper_);
    try {
      kvgeSurfaceParameterGuess(guess, points.data(), nu, nv, ku.asArray().data(), ku.length(),
                                kv.asArray().data(), kv.length(), s_.target_);
    } catch (const KvError&) {
      // As for curves: the patches decide.
    }
    // The residual Newton on a light view of the surface first, then the objective Newton from
    // the same estimate.
    if (kvgeIsUsableInversionInput(guess)) {
      KvGeLightNurbSurface view;
      view.setViewOf(static_cast<const KvGeNurbSurface&>(*s_.surface_));
      KvGeLightSurfacePointProblem problem;
      problem.set(view, s_.target_, s_.uLower_, s_.uUpper_, s_.vLower_, s_.vUpper_, s_.periodicU_,
                  s_.periodicV_);
      KvGePoint2d found = guess;
      kvgeNewtonLightSurface(problem, s_.clampToBox(guess), found, 0.0, kNewtonSteps);
      s_.tryParam(found);
    }
    if (!s_.done_) s_.tryStart(guess);
  }

  void fill() {
    if (s_.kind_ != kNurbSurface) {
      Candidate<Piece> c{Piece(*s_.surface_, KvGeRange{s_.uLower_, s_.uUpper_},
                               KvGeRange{s_.vLower_, s_.vUpper_}, &arena_, true)};
      evaluatePiece(c);
      if (!s_.done_ && isFiniteRange(c.piece.uInterval) && isFiniteRange(c.piece.vInterval))
        queue_.push(std::move(c));
      return;
    }
    // The patches, filtered by their control points' box and projection before any piece is cut.
    const Piece whole(*s_.surface_, KvGeRange{s_.uLower_, s_.uUpper_},
                      KvGeRange{s_.vLower_, s_.vUpper_}, &arena_, true);
    const KvGeLightNurbSurface& net = whole.nurbs;
    const int32_t pu = net.degreeU(), pv = net.degreeV();
    const bool rational = net.isRational();
    const int32_t ou = pu + 1, ov = pv + 1;
    // One patch's window: its control points with the knots that govern them, which the cut
    // clamps to the patch.
    std::vector<KvGePoint3d> patch(size_t(ou) * size_t(ov));
    std::vector<double> patchWeights(rational ? patch.size() : 0);
    for (int32_t i = 0; i + pu < net.numControlPointsU && !s_.done_; ++i) {
      const double a = std::clamp(net.uKnots[pu + i], s_.uLower_, s_.uUpper_);
      const double b = std::clamp(net.uKnots[pu + i + 1], s_.uLower_, s_.uUpper_);
      if (!(b - a > s_.knotToleranceU_)) continue;
      for (int32_t j = 0; j + pv < net.numControlPointsV && !s_.done_; ++j) {
        const double c0 = std::clamp(net.vKnots[pv + j], s_.vLower_, s_.vUpper_);
        const double c1 = std::clamp(net.vKnots[pv + j + 1], s_.vLower_, s_.vUpper_);
        if (!(c1 - c0 > s_.knotToleranceV_)) continue;
        KvGeExtents3d box;
        size_t k = 0;
        for (int32_t r = 0; r < ou; ++r)
          for (int32_t q = 0; q < ov; ++q, ++k) {
            const int32_t at = (i + r) * net.numControlPointsV + j + q;
            patch[k] = net.controlPoints[at];
            if (rational) patchWeights[k] = net.weights[at];
            box.include(patch[k]);
          }
        // The Euclidean test of the curve's spans.
        if (box.distanceToPoint(s_.target_) > s_.bound_) continue;
        const KvGeVector3d n = unitTowards(s_.target_, s_.bestPoint_);
        if (!(projectionBound(patch.data(), int32_t(k), n, s_.target_) < s_.bound_)) continue;
        KvGeLightNurbSurface window;
        window.init(net.uKnots + i, 2 * ou, net.vKnots + j, 2 * ov, patch.data(), ou, ov,
                    rational ? patchWeights.data() : nullptr);
        Candidate<Piece> c{Piece(window, KvGeRange{a, b}, KvGeRange{c0, c1}, s_.knotToleranceU_,
                                 s_.knotToleranceV_, &arena_)};
        if (evaluatePiece(c) && !s_.done_) queue_.push(std::move(c));
      }
    }
  }

  void loop() {
    int32_t passes = 0;
    while (!queue_.empty() && !s_.done_ && queue_.size() < kMaxCandidates &&
           passes < kMaxPasses) {
      if (s_.bound_ < queue_.first().lowerBound) break;
      ++passes;
      Candidate<Piece> c = queue_.pop();
      if (c.depth >= kMaxDepth) {
        truncated_ = true;
        continue;
      }
      // Across the direction in which the piece is longer.
      const int32_t d =
          c.splitDirection >= 0 ? c.splitDirection
          : c.piece.netLength(0, *s_.surface_) >= c.piece.netLength(1, *s_.surface_) ? 0
                                                                                     : 1;
      const double m = middle(c.piece.interval(d));
      const double t = c.piece.isExact() ? m : c.piece.snapToKnot(d, m);
      Candidate<Piece> halves[2];
      const int32_t usable = c.piece.split(d, t, halves[0].piece, halves[1].piece, &arena_, 0.0);
      for (int32_t h = 0; h < 2; ++h) {
        if (!(usable & (1 << h))) continue;
        halves[h].depth = c.depth + 1;
        const bool keep = evaluatePiece(halves[h]);
        if (s_.done_) {
          s_.passes_ = passes;
          return;
        }
        if (keep && halves[h].lowerBound < s_.bound_) queue_.push(std::move(halves[h]));
      }
    }
    s_.passes_ = passes;
    s_.done_ = queue_.size() < kMaxCandidates && passes < kMaxPasses && !truncated_;
  }

  void clear() { queue_.clear(); }

 private:
  static double middle(const KvGeRange& r) { return 0.5 * r.lowerBound + 0.5 * r.upperBound; }

  // The implementation behind the surface, which the Newton problem reaches without allocating.
  const KvGeSurfaceImpl& impl() {
    if (!impl_) {
      KvGeSurfacePointProblem problem;
      problem.set(*s_.surface_, s_.target_, s_.uLower_, s_.uUpper_, s_.vLower_, s_.vUpper_,
                  false, false);
      impl_ = problem.surface;
    }
    return *impl_;
  }

  KvGeSurfaceClosestPointSearch& s_;
  KvGeStackAllocator& arena_;
  CandidateQueue<Piece> queue_;
  bool truncated_ = false;
  const KvGeSurfaceImpl* impl_ = nullptr;
};

void KvGeSurfaceClosestPointSearch::solve() {
  if (done_ || !surface_ || !boundFunction_) return;
  passes_ = 0;
  PieceArena arena;
  pieceAllocator_ = &arena.allocator;
  try {
    Run run(*this, arena.allocator);
    run.seed();
    if (!done_) run.fill();
    if (!done_) run.loop();
    run.clear();
    if (bestParam_.x >= uLower_ && bestParam_.x <= uUpper_ && bestParam_.y >= vLower_ &&
        bestParam_.y <= vUpper_)
      refineFrom(bestParam_, true);
  } catch (...) {
    pieceAllocator_ = nullptr;
    throw;
  }
  pieceAllocator_ = nullptr;
}
