#include "KvGeCurveIntersectors.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePiece.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePolyline3dImpl.h"

namespace {

// Sides at or beyond this count as unbounded, as the callers pass them.
constexpr double kUnbounded = KvGeParamInterval::kUnboundedParam;
// A piece whose tangents all lie within this much less than a right angle of one direction
// advances along it and so cannot meet itself; the margin keeps rounding in the cone's sums
// from passing a piece that just turns back.
constexpr double kSimpleConeCosine = 0.05;
// A split leaves at most three quarters of a piece: past this depth the pieces are far below
// the parameter tolerance, 1e-9 of the range. Only a piece that keeps a turn (a cusp, a kink) is split that deep,
// one path down the tree per turn.
constexpr int32_t kMaxDepth = 100;

bool boundedRange(double lower, double upper) {
  return std::isfinite(lower) && std::isfinite(upper) && lower > -kUnbounded &&
         upper < kUnbounded && lower < upper;
}

// The curve split into pieces that cannot cross themselves; every two pieces that are not
// neighbours in the split are intersected by the pair intersector, the curve against itself
// over the two disjoint ranges, so that the only engine of curve crossings finds these too.
// The split follows a binary tree, each node's two halves intersected with each other: two
// pieces meet in the one pair run of their lowest common node, and a run covers its halves'
// whole ranges, so the number of runs is the number of splits.
class SelfSearch {
 public:
  SelfSearch(const KvGeCurve3d& curve, double lower, double upper, const KvGeTolerance& tol)
      : curve_(curve), lower_(lower), upper_(upper), tol_(tol) {
    span_ = upper - lower;
    paramTol_ = 1e-9 * std::max(1.0, span_);
    closed_ = curve.evalPoint(lower).isEqualTo(curve.evalPoint(upper), tol);
    collectBreaks();
  }

  bool search(double a, double b, int32_t depth) {
    bool simple = false;
    if (!classify(a, b, simple)) return false;
    if (simple) return true;
    if (depth >= kMaxDepth) return false;
    const double m = splitParam(a, b);
    if (!search(a, m, depth + 1) || !search(m, b, depth + 1)) return false;
    return crossings(a, m, b);
  }

  const std::vector<KvGeSelfIntersectionFinder::Result>& found() const { return found_; }

 private:
  // Knots of a NURBS and vertices of a polyline, where a piece best splits: a span or a segment
  // alone is simple far more often than a stretch across a knot or a vertex.
  void collectBreaks() {
    KvArray<double> values;
    if (const auto* nurbs = curve_.implOfKind<KvGeNurbCurve3dImpl>(kNurbCurve3d)) {
      nurbs->knots().getDistinctKnots(values);
    } else if (const auto* polyline = curve_.implOfKind<KvGePolyline3dImpl>(kPolyline3d)) {
      for (int32_t i = 0; i < polyline->vertexCount(); ++i) values.append(polyline->knotAt(i));
    }
    for (const double v : values)
      if (v > lower_ + paramTol_ && v < upper_ - paramTol_) breaks_.push_back(v);
    std::sort(breaks_.begin(), breaks_.end());
  }

  // The break nearest the middle, when one lies in the middle half; else the middle. Either way
  // a piece keeps at most three quarters of the parent.
  double splitParam(double a, double b) const {
    const double middle = 0.5 * (a + b);
    const double margin = 0.25 * (b - a);
    const auto at = std::lower_bound(breaks_.begin(), breaks_.end(), middle);
    double best = middle;
    double bestDistance = 0.5 * (b - a);
    for (auto it : {at, at == breaks_.begin() ? at : at - 1}) {
      if (it == breaks_.end()) continue;
      const double v = *it;
      if (v > a + margin && v < b - margin && std::fabs(v - middle) < bestDistance) {
        best = v;
        bestDistance = std::fabs(v - middle);
      }
    }
    return best;
  }

  // Whether [a, b] is simple; false when its tangents cannot be bounded at all (a kind with no
  // control polygon), which no split would mend.
  bool classify(double a, double b, bool& simple) {
    // Narrower than the parameters can tell apart: no two points of it are different ones.
    simple = b - a <= paramTol_;
    if (simple) return true;
    KvGeStackAllocator stack;
    const KvGeCurvePiece piece(curve_, KvGeRange{a, b}, &stack, false);
    KvGeDirectionCone cone;
    if (!piece.getTangentCone(curve_, cone, stack, tol_.equalPoint)) return false;
    simple = cone.cosine > kSimpleConeCosine;
    return true;
  }

  // The crossings of [a, m] with [m, b]. The two always share the curve's point at m, and the
  // two ends of a closed curve meet: neither is a crossing.
  bool crossings(double a, double m, double b) {
    KvGeCurvePairIntersector pair;
    pair.setCurve(0, &curve_, KvGeRange{a, m}, true);
    pair.setCurve(1, &curve_, KvGeRange{m, b}, true);
    pair.setTolerance(tol_);
    // Both halves may turn: each crossing found is cut out and the rest searched again.
    pair.setDetectSelfIntersections(true);
    if (!pair.run()) return false;
    for (const KvGeCurvesIntersection& r : pair.results()) {
      double t = r.param0;
      double s = r.param1;
      if (r.isOverlap) {
        // A stretch that the curve runs along twice; it counts once, at its middle, unless it
        // is no more than the shared point.
        t = 0.5 * (r.range0.lowerBound + r.range0.upperBound);
        s = 0.5 * (r.range1.lowerBound + r.range1.upperBound);
      }
      add(std::min(t, s), std::max(t, s));
    }
    return true;
  }

  void add(double t, double s) {
    if (s - t <= paramTol_) return;
    if (closed_ && t - lower_ <= paramTol_ && upper_ - s <= paramTol_) return;
    const KvGePoint3d point = curve_.evalPoint(t);
    // A crossing at a split parameter is found by the runs on both sides of it.
    const double same = 1e-7 * span_;
    for (const KvGeSelfIntersectionFinder::Result& known : found_)
      if (std::fabs(known.param1 - t) <= same && std::fabs(known.param2 - s) <= same) return;
    found_.push_back({t, s, point});
  }

  const KvGeCurve3d& curve_;
  const double lower_;
  const double upper_;
  const KvGeTolerance tol_;
  double span_ = 0.0;
  double paramTol_ = 0.0;
  bool closed_ = false;
  std::vector<double> breaks_;
  std::vector<KvGeSelfIntersectionFinder::Result> found_;
};

}  // namespace

void KvGeSelfIntersectionFinder::setCurve(const KvGeCurve3d* curve, double lower, double upper) {
  curve_ = curve;
  lower_ = lower;
  upper_ = upper;
}

bool KvGeSelfIntersectionFinder::run() {
  results_.clear();
  if (!curve_ || !boundedRange(lower_, upper_)) return false;
  std::vector<Result> found;
  try {
    SelfSearch search(*curve_, lower_, upper_, tol_);
    if (!search.search(lower_, upper_, 0)) return false;
    found = search.found();
  } catch (...) {
    // A curve that cannot be evaluated or cut over the range: undecided.
    return false;
  }
  std::sort(found.begin(), found.end(), [](const Result& x, const Result& y) {
    return x.param1 < y.param1 || (x.param1 == y.param1 && x.param2 < y.param2);
  });
  for (const Result& r : found) results_.append(r);
  return true;
}
