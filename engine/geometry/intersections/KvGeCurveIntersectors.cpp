#include "KvGeCurveIntersectors.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBoxTree.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePiece.h"
#include "KvGeDirectionCone.h"
#include "KvGeExtents3d.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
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
constexpr int64_t kMaxPiecesBeyondBreaks = 4096;

bool boundedRange(double lower, double upper) {
  return std::isfinite(lower) && std::isfinite(upper) && lower > -kUnbounded &&
         upper < kUnbounded && lower < upper;
}

// The self-intersections gathered over [lower, upper] of one curve, whichever search finds
// them: each once, none where the two parameters are one, and not the meeting of a closed
// curve's two ends.
class FoundPoints {
 public:
  FoundPoints(const KvGeCurve3d& curve, double lower, double upper, const KvGeTolerance& tol)
      : curve_(curve), lower_(lower), upper_(upper), pointTol_(tol.equalPoint) {
    span_ = upper - lower;
    paramTol_ = 1e-9 * std::max(1.0, span_);
    closed_ = curve.evalPoint(lower).isEqualTo(curve.evalPoint(upper), tol);
  }

  double paramTol() const { return paramTol_; }
  const std::vector<KvGeSelfIntersectionFinder::Result>& all() const { return found_; }

  void add(double t, double s) {
    if (s < t) std::swap(t, s);
    if (s - t <= paramTol_) return;
    if (closed_ && t - lower_ <= paramTol_ && upper_ - s <= paramTol_) return;
    // Pieces joined end to end far from the origin meet only to within a few units in the last
    // place, so the curve may run over a joint a little way twice; a stretch that never leaves
    // its point is that one point, however far its parameters lie apart.
    if (staysAt(t, s)) return;
    if (closed_ && staysAt(lower_, t) && staysAt(s, upper_)) return;
    const KvGePoint3d point = curve_.evalPoint(t);
    // A crossing at a split parameter is found by the runs on both sides of it.
    const double same = 1e-7 * span_;
    for (const KvGeSelfIntersectionFinder::Result& known : found_)
      if (std::fabs(known.param1 - t) <= same && std::fabs(known.param2 - s) <= same) return;
    found_.push_back({t, s, point});
  }

 private:
  bool staysAt(double a, double b) const {
    constexpr int32_t kSamples = 8;
    const KvGePoint3d from = curve_.evalPoint(a);
    for (int32_t k = 1; k <= kSamples; ++k)
      if (curve_.evalPoint(a + (b - a) * k / kSamples).distanceTo(from) > pointTol_) return false;
    return true;
  }

  const KvGeCurve3d& curve_;
  const double lower_;
  const double upper_;
  const double pointTol_;
  double span_ = 0.0;
  double paramTol_ = 0.0;
  bool closed_ = false;
  std::vector<KvGeSelfIntersectionFinder::Result> found_;
};

// The curve split into pieces that cannot cross themselves; every two pieces that are not
// neighbours in the split are intersected by the pair intersector, the curve against itself
// over the two disjoint ranges, so that the only engine of curve crossings finds these too.
// The split follows a binary tree, each node's two halves intersected with each other: two
// pieces meet in the one pair run of their lowest common node, and a run covers its halves'
// whole ranges, so the number of runs is the number of splits.
class SelfSearch {
 public:
  SelfSearch(const KvGeCurve3d& curve, double lower, double upper, const KvGeTolerance& tol)
      : curve_(curve), lower_(lower), upper_(upper), tol_(tol), found_(curve, lower, upper, tol) {
    paramTol_ = found_.paramTol();
    collectBreaks();
    findPolylineSpline();
  }

  bool search(double a, double b, int32_t depth) {
    // Each split runs the pair intersector over both halves, and a piece that keeps a turn is
    // split down to the parameter tolerance: a curve with turns in many of its spans (fuzzed
    // splines of two thousand points ran for minutes) would take without end. The tree is
    // bounded as a whole, beyond what its breaks need; past that the search is undecided.
    if (++pieces_ > kMaxPiecesBeyondBreaks + 8 * int64_t(breaks_.size())) return false;
    bool simple = false;
    if (!classify(a, b, simple)) return false;
    if (simple) return true;
    if (depth >= kMaxDepth) return false;
    const double m = splitParam(a, b);
    if (!search(a, m, depth + 1) || !search(m, b, depth + 1)) return false;
    return crossings(a, m, b);
  }

  const std::vector<KvGeSelfIntersectionFinder::Result>& found() const { return found_.all(); }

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

  // A spline of degree one, clamped, not periodic and with no knot repeated inside: its part
  // between two of its knots is its own control points and knots between them, nothing
  // computed, so the pair runs of a node can be given that part alone.
  void findPolylineSpline() {
    if (curve_.kind() != kNurbCurve3d) return;
    const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(curve_);
    double period = 0.0;
    if (nurbs.degree() != 1 || nurbs.isPeriodic(period)) return;
    const KvGeKnotSequence& knots = nurbs.knots();
    const int32_t n = nurbs.numControlPoints();
    if (n < 2 || knots.length() != n + 2 || knots[0] != knots[1] || knots[n] != knots[n + 1])
      return;
    for (int32_t i = 1; i < n; ++i)
      if (!(knots[i] < knots[i + 1])) return;
    polyline_ = &nurbs;
  }

  // The curve over [a, b] alone, exactly as the whole curve is there, or null when [a, b] is the
  // whole curve or does not run between two of its knots (the whole curve then serves). A pair
  // run copies its curves, bounds all their control points and seeds its closest-point searches
  // over all of them: given the whole curve at every node, the search of a long chain grew with
  // the square of its segments.
  std::unique_ptr<KvGeNurbCurve3d> partOver(double a, double b) const {
    if (!polyline_ || (a == lower_ && b == upper_)) return nullptr;
    const KvGeKnotSequence& knots = polyline_->knots();
    const int32_t n = polyline_->numControlPoints();
    // The knot of control point j is knots[j + 1].
    const double* first = knots.asArray().data() + 1;
    const double* last = first + n;
    const double* at = std::lower_bound(first, last, a);
    const double* to = std::lower_bound(first, last, b);
    if (at == last || to == last || *at != a || *to != b || !(at < to)) return nullptr;
    const int32_t from = int32_t(at - first), upTo = int32_t(to - first);
    const int32_t count = upTo - from + 1;
    std::vector<double> partKnots;
    partKnots.reserve(size_t(count) + 2);
    partKnots.push_back(a);
    partKnots.insert(partKnots.end(), at, to + 1);
    partKnots.push_back(b);
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    const bool rational = polyline_->isRational();
    for (int32_t j = from; j <= upTo; ++j) {
      points.append(polyline_->controlPointAt(j));
      if (rational) weights.append(polyline_->weightAt(j));
    }
    return std::make_unique<KvGeNurbCurve3d>(
        1, KvGeKnotSequence(partKnots.data(), int32_t(partKnots.size()), knots.tolerance()),
        points, weights);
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
    const std::unique_ptr<KvGeNurbCurve3d> part = partOver(a, b);
    const KvGeCurve3d* searched = part ? part.get() : &curve_;
    KvGeCurvePairIntersector pair;
    pair.setCurve(0, searched, KvGeRange{a, m}, true);
    pair.setCurve(1, searched, KvGeRange{m, b}, true);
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

  void add(double t, double s) { found_.add(t, s); }

  const KvGeCurve3d& curve_;
  const double lower_;
  const double upper_;
  const KvGeTolerance tol_;
  double paramTol_ = 0.0;
  std::vector<double> breaks_;
  const KvGeNurbCurve3d* polyline_ = nullptr;
  int64_t pieces_ = 0;
  FoundPoints found_;
};


// A composite curve has no control polygon of its own: its self-intersections are those of its
// components, each within itself and each against every other whose box comes near it, in the
// composite's parameters. Two components that follow each other share their joint, and the
// first and last of a closed chain share its start; those meetings are the chain itself.
class CompositeSelfSearch {
 public:
  CompositeSelfSearch(const KvGeCompositeCurve3d& composite, double lower, double upper,
                      const KvGeTolerance& tol)
      : composite_(composite), tol_(tol), found_(composite, lower, upper, tol) {
    collectParts(lower, upper);
  }

  bool search() {
    for (const Part& part : parts_)
      if (!ownCrossings(part)) return false;
    KvArray<KvGeBoxPair> pairs;
    candidatePairs(pairs);
    for (const KvGeBoxPair& pair : pairs)
      if (!crossings(pair.first, pair.second)) return false;
    return true;
  }

  const std::vector<KvGeSelfIntersectionFinder::Result>& found() const { return found_.all(); }

 private:
  struct Part {
    const KvGeCurve3d* curve = nullptr;
    int32_t index = 0;
    KvGeRange local;
    // Whether the part keeps its component's start and end, where the joints lie.
    bool hasStart = false;
    bool hasEnd = false;
  };

  // The components within [lower, upper], the ones holding an end cut there.
  void collectParts(double lower, double upper) {
    const KvGeCurve3dList& components = composite_.curveList();
    int32_t lowerIndex = -1;
    int32_t upperIndex = static_cast<int32_t>(components.size());
    const double lowerLocal = composite_.globalToLocalParam(lower, lowerIndex);
    const double upperLocal = composite_.globalToLocalParam(upper, upperIndex);
    for (int32_t f = std::max(lowerIndex, 0);
         f <= upperIndex && f < static_cast<int32_t>(components.size()); ++f) {
      const KvGeCurve3d* component = components[f].get();
      if (!component) continue;
      KvGeParamInterval own;
      component->getInterval(own);
      if (!own.isBounded()) throw KvError(eInvalidInput, "Unbounded component of a composite");
      Part part{component, f, {own.lowerBound, own.upperBound}, true, true};
      if (f == lowerIndex && lowerLocal > own.lowerBound) {
        part.local.lowerBound = lowerLocal;
        part.hasStart = false;
      }
      if (f == upperIndex && upperLocal < own.upperBound) {
        part.local.upperBound = upperLocal;
        part.hasEnd = false;
      }
      // A component of no extent is one point, the joint of its neighbours.
      if (!(part.local.upperBound > part.local.lowerBound)) continue;
      parts_.push_back(part);
    }
    closed_ = !parts_.empty() && parts_.front().hasStart && parts_.back().hasEnd &&
              composite_.evalPoint(lower).isEqualTo(composite_.evalPoint(upper), tol_);
  }

  double global(const Part& part, double local) const {
    return composite_.localToGlobalParam(local, part.index);
  }

  bool ownCrossings(const Part& part) {
    KvGeSelfIntersectionFinder finder;
    finder.setCurve(part.curve, part.local.lowerBound, part.local.upperBound);
    finder.setTolerance(tol_);
    if (!finder.run()) return false;
    for (const KvGeSelfIntersectionFinder::Result& r : finder.results())
      found_.add(global(part, r.param1), global(part, r.param2));
    return true;
  }

  // Pairs i < j of parts whose boxes come within reach of each other: the search stays near
  // linear in the number of components. Boxes the tree cannot order (not finite) pair all.
  void candidatePairs(KvArray<KvGeBoxPair>& pairs) const {
    const int32_t n = static_cast<int32_t>(parts_.size());
    KvArray<KvGeExtents3d> boxes;
    bool finite = true;
    for (const Part& part : parts_) {
      const KvGeParamInterval range(part.local.lowerBound, part.local.upperBound);
      const KvGeExtents3d box = part.curve->calcExtents(&range);
      for (int axis = 0; axis < 3; ++axis)
        finite = finite && std::isfinite(box.minPoint[axis]) && std::isfinite(box.maxPoint[axis]);
      boxes.append(box);
    }
    KvArray<KvGeBoxPair> all;
    if (finite) {
      kvgeFindOverlappingBoxPairs(boxes, boxes, all, 2.0 * tol_.equalPoint);
    } else {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) all.append({i, j});
    }
    std::vector<std::pair<int32_t, int32_t>> ordered;
    for (const KvGeBoxPair& p : all)
      if (p.first < p.second) ordered.emplace_back(p.first, p.second);
    std::sort(ordered.begin(), ordered.end());
    pairs.clear();
    for (const auto& [i, j] : ordered) pairs.append({i, j});
  }

  bool crossings(int32_t i, int32_t j) {
    const Part& a = parts_[i];
    const Part& b = parts_[j];
    KvGeCurvePairIntersector pair;
    pair.setCurve(0, a.curve, a.local, true);
    pair.setCurve(1, b.curve, b.local, true);
    pair.setTolerance(tol_);
    pair.setDetectSelfIntersections(true);
    if (!pair.run()) return false;
    const int32_t last = static_cast<int32_t>(parts_.size()) - 1;
    // The joints the two parts share: the end of a with the start of b when b follows a (parts
    // apart only by components of no extent follow each other), and
    // the start of the chain with its end when it is closed.
    const bool follows = j == i + 1 && a.hasEnd && b.hasStart;
    const bool wraps = closed_ && i == 0 && j == last;
    for (const KvGeCurvesIntersection& r : pair.results()) {
      double t = r.param0;
      double s = r.param1;
      if (r.isOverlap) {
        t = 0.5 * (r.range0.lowerBound + r.range0.upperBound);
        s = 0.5 * (r.range1.lowerBound + r.range1.upperBound);
      }
      if (follows && atJoint(a, t, true) && atJoint(b, s, false)) continue;
      if (wraps && atJoint(a, t, false) && atJoint(b, s, true)) continue;
      found_.add(global(a, t), global(b, s));
    }
    return true;
  }

  // Whether t lies at the part's end (its start when not atEnd) as closely as a meeting there
  // can be told from it: two components leaving their joint along one tangent meet it at
  // parameters only as sharp as the square root of the tolerance.
  bool atJoint(const Part& part, double t, bool atEnd) const {
    const double end = atEnd ? part.local.upperBound : part.local.lowerBound;
    const double span = part.local.upperBound - part.local.lowerBound;
    return std::fabs(t - end) <= 1e-6 * span + found_.paramTol();
  }

  const KvGeCompositeCurve3d& composite_;
  const KvGeTolerance tol_;
  FoundPoints found_;
  std::vector<Part> parts_;
  bool closed_ = false;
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
    if (curve_->kind() == kExternalCurve3d) return runOnNativeCurve();
    if (curve_->kind() == kCompositeCrv3d) {
      CompositeSelfSearch search(static_cast<const KvGeCompositeCurve3d&>(*curve_), lower_,
                                 upper_, tol_);
      if (!search.search()) return false;
      found = search.found();
    } else {
      SelfSearch search(*curve_, lower_, upper_, tol_);
      if (!search.search(lower_, upper_, 0)) return false;
      found = search.found();
    }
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

bool KvGeSelfIntersectionFinder::runOnNativeCurve() {
  // An external curve that holds one of this library's curves is that curve; its own answer
  // stands only when it keeps the external curve's parameters, which its interval shows.
  KvGeCurve3d* native = nullptr;
  if (!static_cast<const KvGeExternalCurve3d&>(*curve_).getNativeCurve(native) || !native)
    return false;
  const std::unique_ptr<KvGeCurve3d> owner(native);
  KvGeParamInterval mine;
  KvGeParamInterval theirs;
  curve_->getInterval(mine);
  native->getInterval(theirs);
  if (mine.boundedBelow != theirs.boundedBelow || mine.boundedAbove != theirs.boundedAbove ||
      mine.lowerBound != theirs.lowerBound || mine.upperBound != theirs.upperBound)
    return false;
  KvGeSelfIntersectionFinder finder;
  finder.setCurve(native, lower_, upper_);
  finder.setTolerance(tol_);
  if (!finder.run()) return false;
  results_ = finder.results();
  return true;
}

bool KvGeCurveSelfIntersections::run() {
  records_.clear();
  KvGeSelfIntersectionFinder finder;
  finder.setCurve(&curve_, range_.lowerBound, range_.upperBound);
  finder.setTolerance(tolerance_);
  if (!finder.run()) return false;
  std::vector<Record> gathered;
  auto addParam = [](Record& record, double param) {
    for (const double held : record.params)
      if (std::fabs(held - param) <= 1e-12) return;
    record.params.append(param);
  };
  for (const KvGeSelfIntersectionFinder::Result& r : finder.results()) {
    Record* record = nullptr;
    for (Record& held : gathered)
      if (!record && held.point.distanceTo(r.point) <= tolerance_.equalPoint) record = &held;
    if (!record) {
      gathered.emplace_back();
      record = &gathered.back();
      record->point = r.point;
    }
    addParam(*record, r.param1);
    addParam(*record, r.param2);
  }
  for (Record& record : gathered) {
    std::sort(record.params.beginWritable(), record.params.endWritable());
    for (const double param : record.params) record.ranges.append(KvGeRange{param, param});
  }
  std::sort(gathered.begin(), gathered.end(),
            [](const Record& a, const Record& b) { return a.params[0] < b.params[0]; });
  for (const Record& record : gathered) records_.append(record);
  return true;
}
