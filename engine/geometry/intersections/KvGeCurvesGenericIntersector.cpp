#include "KvGeCurvesGenericIntersector.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "KvError.h"
#include "KvGeBoxTree.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairNewton.h"
#include "KvGePieceHullTests.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeVector3d.h"

namespace {

// Bounds of the recursion: the depth of nested calls, the halvings beyond a pair's start level
// and the absolute level of a piece.
constexpr int32_t kMaxDepth = 1000;
constexpr int32_t kMaxHalvingsBeyondStart = 9;
constexpr int32_t kMaxLevel = 20;
// The steps one top-level pair of spans may take. Curves that coincide along a stretch the
// coincidence test cannot see (at coordinates whose digits are coarser than the tolerance) are
// otherwise cut into ever more found points without end; real pairs take a few hundred.
constexpr int32_t kMaxStepsPerPair = 20000;
// Samples of the coincidence test between two inherited points.
constexpr int32_t kCoincidenceSamples = 11;
// Angle within which refine treats the curves as meeting tangentially.
constexpr double kTangentAngle = 0.1;
constexpr double kPi = 3.141592653589793;
// Coordinates beyond this cannot be subdivided to a tolerance of any use; the run refuses them.
constexpr double kLargestCoordinate = 1e100;

// Rounds halves up, as the levels of pieces are counted. A piece whose length is no finite
// number (a range reaching past what its curve's lengths can say) gives no count: level 0.
int32_t roundHalfUp(double x) {
  if (!std::isfinite(x)) return 0;
  const double f = std::floor(x);
  return int32_t(x - f >= 0.5 ? f + 1 : f);
}

bool isFreeFormKind(int32_t kind) {
  return kind != kLine3d && kind != kLinearEnt3d && kind != kLineSeg3d && kind != kRay3d &&
         kind != kCircArc3d && kind != kEllipArc3d;
}

bool inside(const KvGeRange& inner, const KvGeRange& outer) {
  return inner.lowerBound >= outer.lowerBound && inner.upperBound <= outer.upperBound;
}

bool contains(const KvGeRange& range, double value) {
  return value >= range.lowerBound && value <= range.upperBound;
}

double lengthOf(const KvGeRange& range) { return range.upperBound - range.lowerBound; }

// Cutting the range out of the piece leaves it shorter: they share more than an end point.
bool coversMoreThanAPoint(const KvGeRange& range, const KvGeCurvePiece& piece) {
  return std::min(range.upperBound, piece.upper()) > std::max(range.lowerBound, piece.lower());
}

// A part's level: the piece's level and one more for every halving of its length.
int32_t partLevel(int32_t level, const KvGeCurvePiece& part, const KvGeCurvePiece& piece) {
  const double ratio = lengthOf(part.interval) / lengthOf(piece.interval);
  if (!(ratio > 0)) return level;
  return level + roundHalfUp(-std::log2(ratio));
}

}  // namespace

KvGeCurvesGenericIntersector::KvGeCurvesGenericIntersector() {
  stack_.addBuffer(firstBlock_, sizeof(firstBlock_));
}

KvGeCurvesGenericIntersector::~KvGeCurvesGenericIntersector() {
  // The whole pieces may hold arrays of the stack; drop them before the stack goes.
  wholePieces_[0] = KvGeCurvePiece();
  wholePieces_[1] = KvGeCurvePiece();
}

void KvGeCurvesGenericIntersector::setCurve(int32_t index, const KvGeCurve3d* curve,
                                            const KvGeRange& range, bool flag) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  curves_[index] = curve;
  ranges_[index] = range;
  curveFlags_[index] = flag;
}

void KvGeCurvesGenericIntersector::setTolerance(const KvGeTolerance& tolerance,
                                                double paramTolerance) {
  tolerance_ = tolerance;
  paramTolerance_ = paramTolerance;
}

void KvGeCurvesGenericIntersector::addInheritedPoint(double param0, double param1,
                                                     const KvGePoint3d& point,
                                                     const void* owner) {
  addInheritedPoint(param0, param1, point, owner, 0.0);
}

void KvGeCurvesGenericIntersector::addInheritedPoint(double param0, double param1,
                                                     const KvGePoint3d&, const void* owner,
                                                     double widthTolerance) {
  InheritedPoint p;
  p.param0 = param0;
  p.param1 = param1;
  p.owner = owner;
  p.widthTolerance = widthTolerance;
  p.index = int32_t(inheritedPoints_.size());
  inheritedPoints_.push_back(p);
}

void KvGeCurvesGenericIntersector::pointResult(int32_t index,
                                               KvGeCurvesIntersection& result) const {
  result = pointResults_.checkedAt(index);
}

void KvGeCurvesGenericIntersector::overlapResult(int32_t index, KvGeCurvesIntersection& result,
                                                 const void*& lowerOwner,
                                                 const void*& upperOwner) const {
  if (uint32_t(index) >= uint32_t(overlaps_.size())) throw KvError(eInvalidIndex);
  result = overlaps_[size_t(index)].result;
  lowerOwner = overlaps_[size_t(index)].lowerOwner;
  upperOwner = overlaps_[size_t(index)].upperOwner;
}

void KvGeCurvesGenericIntersector::checkInput() const {
  if (!(tolerance_.equalVector > 0) || !(tolerance_.equalPoint > 0) || !(paramTolerance_ > 0))
    throw KvError(eInvalidInput, "Tolerance is not set");
  for (int32_t i = 0; i < 2; ++i) {
    if (!curves_[i]) throw KvError(eInvalidInput, "KvGeCurvesGenericIntersector: curve %d is not set", int(i));
    const KvGeRange& r = ranges_[i];
    if (!(std::fabs(r.lowerBound) < KvGeParamInterval::kUnboundedParam &&
          std::fabs(r.upperBound) < KvGeParamInterval::kUnboundedParam &&
          r.lowerBound <= r.upperBound))
      throw KvError(eInvalidInput,
                    "KvGeCurvesGenericIntersector: range [%0.15g; %0.15g] of curve %d is not "
                    "bounded",
                    r.lowerBound, r.upperBound, int(i));
  }
}

void KvGeCurvesGenericIntersector::run() {
  checkInput();
  results_.clear();
  pointResults_.clear();
  overlaps_.clear();
  overlapResults_.clear();
  foundRegions_.clear();
  spanPairs_.clear();
  widthEstimates_ = 0;
  steps_ = 0;
  for (int32_t i = 0; i < 2; ++i) {
    freeIntervals_[i].clear();
    spans_[i].clear();
    paramLists_[i].clear();
  }
  KvGeStackAllocatorScope scope(stack_);
  for (int32_t i = 0; i < 2; ++i) {
    wholePieces_[i] = KvGeCurvePiece(*curves_[i], ranges_[i], &stack_, true);
    // A subdivision of a curve that is not finite, or lies where squared distances overflow,
    // would run to its level limits without deciding anything.
    if (!wholePieces_[i].boundingBox(*curves_[i]).isWithin(kLargestCoordinate))
      throw KvError(eInvalidInput,
                    "KvGeCurvesGenericIntersector: curve %d is not finite or lies beyond 1e100",
                    int(i));
    // The speeds of the whole curves floor the widths of the inherited points, which are
    // measured before any pair of pieces has set its own; each pair sets them before they are
    // read again, so without inherited points the whole curves' lengths are not needed (a
    // region's inner point search casts scan lines across long projected curves).
    lengthPerParam_[i] = 0.0;
    if (inheritedPoints_.empty()) continue;
    const double len = std::max(wholePieces_[i].length(*curves_[i]), tolerance_.equalPoint);
    const double span = lengthOf(ranges_[i]);
    lengthPerParam_[i] = span > 0 ? len / span : 0.0;
  }
  if (classifyCurves_)
    for (int32_t i = 0; i < 2; ++i) freeForm_[i] = isFreeFormKind(curves_[i]->kind());
  processInheritedPoints();
  buildSpans(0);
  buildSpans(1);
  findSpanPairs();
  for (const auto& [i, j] : spanPairs_) {
    KvGeStackAllocatorScope pairScope(stack_);
    const KvGeCurvePiece piece0(*curves_[0], spans_[0][i].range, &stack_, true);
    const KvGeCurvePiece piece1(*curves_[1], spans_[1][j].range, &stack_, true);
    startPair(piece0, piece1, false);
  }
  mergeResults();
  pointResults_ = results_;
  for (const OverlapRecord& o : overlaps_) results_.pushBack(o.result);
  wholePieces_[0] = KvGeCurvePiece();
  wholePieces_[1] = KvGeCurvePiece();
}

void KvGeCurvesGenericIntersector::processInheritedPoints() {
  const int32_t pointCount = int32_t(inheritedPoints_.size());
  // Range ends that an inherited point sits on exactly are represented by that point.
  for (int32_t i = 0; i < 2; ++i) {
    for (const double end : {ranges_[i].lowerBound, ranges_[i].upperBound}) {
      bool marked = false;
      for (const InheritedPoint& p : inheritedPoints_)
        if ((i == 0 ? p.param0 : p.param1) == end) {
          marked = true;
          break;
        }
      if (!marked) {
        ParamRecord r;
        r.param = end;
        paramLists_[i].push_back(r);
      }
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    std::unordered_map<double, size_t> byParam;
    for (size_t k = 0; k < paramLists_[i].size(); ++k)
      byParam.emplace(paramLists_[i][k].param, k);
    for (const InheritedPoint& p : inheritedPoints_) {
      const double param = i == 0 ? p.param0 : p.param1;
      auto [it, added] = byParam.emplace(param, paramLists_[i].size());
      if (added) {
        ParamRecord r;
        r.param = param;
        r.owner = p.owner;
        paramLists_[i].push_back(r);
      }
      ParamRecord& r = paramLists_[i][it->second];
      if (r.inherited[0] < 0)
        r.inherited[0] = p.index;
      else if (r.inherited[1] < 0)
        r.inherited[1] = p.index;
      else
        throw KvError(eInvalidInput, "crv-crv inters: >2 inh pts with same param");
    }
    std::stable_sort(paramLists_[i].begin(), paramLists_[i].end(),
                     [](const ParamRecord& a, const ParamRecord& b) { return a.param < b.param; });
  }

  // Where each inherited point sits in the sorted lists, so that neighbours sharing points are
  // found without comparing every pair of intervals.
  std::vector<int32_t> position[2];
  for (int32_t i = 0; i < 2; ++i) {
    position[i].assign(size_t(pointCount), -1);
    for (size_t k = 0; k < paramLists_[i].size(); ++k)
      for (int32_t m = 0; m < 2; ++m)
        if (paramLists_[i][k].inherited[m] >= 0)
          position[i][size_t(paramLists_[i][k].inherited[m])] = int32_t(k);
  }
  auto shares = [](const ParamRecord& a, const ParamRecord& b) {
    for (int32_t m = 0; m < 2 && a.inherited[m] >= 0; ++m)
      for (int32_t n = 0; n < 2 && b.inherited[n] >= 0; ++n)
        if (a.inherited[m] == b.inherited[n]) return true;
    return false;
  };
  const std::vector<ParamRecord>& list0 = paramLists_[0];
  const std::vector<ParamRecord>& list1 = paramLists_[1];
  std::vector<char> covered[2];
  covered[0].assign(list0.size(), 0);
  covered[1].assign(list1.size(), 0);
  for (size_t i = 0; i + 1 < list0.size(); ++i) {
    // Candidate intervals v of curve 1: those that have at one end a point of record i.
    int32_t candidates[4];
    int32_t count = 0;
    for (int32_t m = 0; m < 2 && list0[i].inherited[m] >= 0; ++m) {
      const int32_t at = position[1][size_t(list0[i].inherited[m])];
      for (const int32_t v : {at - 1, at})
        if (v >= 0 && size_t(v) + 1 < list1.size() &&
            std::find(candidates, candidates + count, v) == candidates + count)
          candidates[count++] = v;
    }
    std::sort(candidates, candidates + count);
    for (int32_t c = 0; c < count; ++c) {
      const size_t v = size_t(candidates[c]);
      const bool match = (shares(list0[i], list1[v]) && shares(list0[i + 1], list1[v + 1])) ||
                         (shares(list0[i], list1[v + 1]) && shares(list0[i + 1], list1[v]));
      if (!match) continue;
      const KvGeRange r0{list0[i].param, list0[i + 1].param};
      const KvGeRange r1{list1[v].param, list1[v + 1].param};
      if (lengthOf(r0) < paramTolerance_ || lengthOf(r1) < paramTolerance_) continue;
      KvGeStackAllocatorScope scope(stack_);
      const KvGeCurvePiece a(*curves_[0], r0, &stack_, true);
      const KvGeCurvePiece b(*curves_[1], r1, &stack_, true);
      const int32_t same = kvgeCurvePiecesCoincide(a, *curves_[0], b, *curves_[1], tolerance_,
                                                   paramTolerance_, kCoincidenceSamples, false);
      if (same == 0) continue;
      OverlapRecord o;
      o.result = KvGeCurvesIntersection::makeOverlap(r0, r1, same == -1);
      o.lowerOwner = list0[i].owner;
      o.upperOwner = list0[i + 1].owner;
      overlaps_.push_back(o);
      overlapResults_.push_back(o.result);
      if (!(classifyCurves_ && freeForm_[1])) covered[0][i] = 1;
      if (!(classifyCurves_ && freeForm_[0])) covered[1][v] = 1;
    }
  }

  for (int32_t b = 0; b < 2; ++b) {
    for (ParamRecord& r : paramLists_[b]) {
      r.widthLower = r.widthUpper = r.param;
      if (classifyCurves_ && freeForm_[1 - b]) continue;
      for (int32_t m = 0; m < 2 && r.inherited[m] >= 0; ++m) {
        const InheritedPoint& p = inheritedPoints_[size_t(r.inherited[m])];
        const KvGeCurvePairWidth w =
            estimateWidth(wholePieces_, p.param0, p.param1, p.widthTolerance, true);
        const KvGeRange& span = b == 0 ? w.range0 : w.range1;
        r.widthLower = std::min(r.widthLower, span.lowerBound);
        r.widthUpper = std::max(r.widthUpper, span.upperBound);
      }
    }
    const std::vector<ParamRecord>& list = paramLists_[b];
    for (size_t j = 0; j + 1 < list.size(); ++j) {
      if (covered[b][j]) continue;
      const KvGeRange free{list[j].widthUpper, list[j + 1].widthLower};
      if (lengthOf(free) > paramTolerance_) freeIntervals_[b].push_back(free);
    }
  }
}

void KvGeCurvesGenericIntersector::buildSpans(int32_t index) {
  for (const KvGeRange& free : freeIntervals_[index])
    kvgeCurveSpanBoxes(*curves_[index], free, spans_[index], paramTolerance_);
}

void KvGeCurvesGenericIntersector::findSpanPairs() {
  const double tol = tolerance_.equalPoint;
  const auto apart = [tol](const KvGeExtents3d& a, const KvGeExtents3d& b) {
    bool separated = false;
    for (int32_t k = 0; k < 3 && !separated; ++k)
      separated = a.minPoint[k] - tol > b.maxPoint[k] || a.maxPoint[k] + tol < b.minPoint[k];
    return separated;
  };
  const int32_t n0 = spans_[0].length(), n1 = spans_[1].length();
  // Boxes the trees cannot order (not finite, or turned inside out) and few spans are paired
  // each with each; otherwise the trees offer the pairs near each other, which the same test
  // then sorts out, in the same order as the pairing of each with each. A curve of a few spans
  // against one of many (a scan line against a projected curve, as a region's inner point search
  // asks again and again) is paired each with each as well: that walks the many spans a few
  // times, where building their tree costs far more than the walk.
  constexpr int32_t kFewSpans = 16;
  double magnitude = 0.0;
  bool ordered = std::isfinite(tol) && tol >= 0;
  for (int32_t c = 0; c < 2 && ordered; ++c)
    for (const KvGeCurveSpanBox& span : spans_[c])
      for (int32_t k = 0; k < 3; ++k) {
        const double lo = span.box.minPoint[k], hi = span.box.maxPoint[k];
        ordered = ordered && std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
        magnitude = std::max({magnitude, std::fabs(lo), std::fabs(hi)});
      }
  if (!ordered || int64_t(n0) * int64_t(n1) <= 1024 || std::min(n0, n1) <= kFewSpans) {
    for (int32_t i = 0; i < n0; ++i)
      for (int32_t j = 0; j < n1; ++j)
        if (!apart(spans_[0][i].box, spans_[1][j].box)) spanPairs_.emplace_back(i, j);
    return;
  }
  KvArray<KvGeExtents3d> boxes[2];
  for (int32_t c = 0; c < 2; ++c)
    for (const KvGeCurveSpanBox& span : spans_[c]) boxes[c].append(span.box);
  KvArray<KvGeBoxPair> near;
  // Wider than the test by more than its rounding, so that no pair it keeps is missed.
  kvgeFindOverlappingBoxPairs(boxes[0], boxes[1], near, 2 * tol + 1e-9 * (1 + magnitude));
  std::vector<std::pair<int32_t, int32_t>> found;
  for (const KvGeBoxPair& pair : near)
    if (!apart(spans_[0][pair.first].box, spans_[1][pair.second].box))
      found.emplace_back(pair.first, pair.second);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  spanPairs_.insert(spanPairs_.end(), found.begin(), found.end());
}

void KvGeCurvesGenericIntersector::startPair(const KvGeCurvePiece& piece0,
                                             const KvGeCurvePiece& piece1,
                                             bool stopAfterFirst) {
  const KvGeCurvePiece* pieces[2] = {&piece0, &piece1};
  double len[2];
  for (int32_t i = 0; i < 2; ++i) {
    len[i] = std::max(pieces[i]->length(*curves_[i]), tolerance_.equalPoint);
    lengthPerParam_[i] = len[i] / lengthOf(pieces[i]->interval);
  }
  const double longest = std::max(len[0], len[1]);
  for (int32_t i = 0; i < 2; ++i) startLevel_[i] = roundHalfUp(std::log2(longest / len[i]));
  stepsOfPair_ = 0;
  subdivide(piece0, piece1, startLevel_[0], startLevel_[1], 0, stopAfterFirst);
}

void KvGeCurvesGenericIntersector::subdivide(const KvGeCurvePiece& a, const KvGeCurvePiece& b,
                                             int32_t levelA, int32_t levelB, int32_t depth,
                                             bool stopAfterFirst) {
  if (depth >= kMaxDepth)
    throw KvError(eGeneralModelingFailure, "KvGeCurvesGenericIntersector: infinite recursion");
  ++steps_;
  if (++stepsOfPair_ > kMaxStepsPerPair)
    throw KvError(eGeneralModelingFailure, "KvGeCurvesGenericIntersector: too many steps");
  KvGeStackAllocatorScope scope(stack_);
  const KvGeExtents3d boxA = a.boundingBox(*curves_[0]);
  const KvGeExtents3d boxB = b.boundingBox(*curves_[1]);
  if (classifyCurves_ && freeForm_[0] && freeForm_[1])
    for (const OverlapRecord& o : overlaps_)
      if (inside(a.interval, o.result.range0) && inside(b.interval, o.result.range1)) return;
  if (boxA.isSeparatedFrom(boxB, tolerance_) || boxA.isFartherThan(boxB, tolerance_)) return;
  if (kvgeCurveHullsSeparated(a, b, *curves_[0], *curves_[1], tolerance_, stack_)) return;
  for (const KvGeCurvePairWidth& region : foundRegions_)
    if (inside(a.interval, region.range0) && inside(b.interval, region.range1)) return;

  double t = 0.0, s = 0.0;
  if (refine(a.interval, b.interval, t, s, false)) {
    // A point inside a region found before is that region's intersection met again from another
    // pair of pieces: along a stretch where the curves stay within tolerance of each other every
    // pair of spans on it meets it. The region is cut out as it stands; measuring its widths
    // again would give it back at the cost of all their probes, once per pair, and a copy of it
    // kept each time would make every later look through the regions longer.
    const KvGeCurvePairWidth* known = nullptr;
    for (const KvGeCurvePairWidth& region : foundRegions_)
      if (contains(region.range0, t) && contains(region.range1, s) &&
          coversMoreThanAPoint(region.range0, a) && coversMoreThanAPoint(region.range1, b)) {
        known = &region;
        break;
      }
    const KvGeCurvePairWidth region = known ? *known : addIntersection(wholePieces_, t, s);
    if (!known) foundRegions_.push_back(region);
    if (stopAfterFirst) return;
    if (classifyCurves_) {
      const KvGeCurvePiece* pieces[2] = {&a, &b};
      bool cut[2];
      for (int32_t i = 0; i < 2; ++i) {
        cut[i] = false;
        if (!freeForm_[i]) continue;
        KvGeDirectionCone cone;
        cut[i] = !pieces[i]->getTangentCone(*curves_[i], cone, stack_, tolerance_.equalPoint) ||
                 !(cone.cosine > 0);
      }
      if (cut[0] || cut[1]) {
        // Only the pieces that may turn back onto the other curve are cut; the rest of a
        // self-crossing curve is searched again against the whole of the other piece.
        if (cut[0]) {
          KvGeCurvePiece before, after;
          const int32_t parts = a.cutOut(region.range0.lowerBound, region.range0.upperBound,
                                         before, after, &stack_, 1e-9);
          if (parts & 1)
            subdivide(before, b, partLevel(levelA, before, a), levelB, depth + 1,
                      stopAfterFirst);
          if (parts & 2)
            subdivide(after, b, partLevel(levelA, after, a), levelB, depth + 1, stopAfterFirst);
        }
        if (cut[1]) {
          KvGeCurvePiece before, after;
          const int32_t parts = b.cutOut(region.range1.lowerBound, region.range1.upperBound,
                                         before, after, &stack_, 1e-9);
          if (parts & 1)
            subdivide(a, before, levelA, partLevel(levelB, before, b), depth + 1,
                      stopAfterFirst);
          if (parts & 2)
            subdivide(a, after, levelA, partLevel(levelB, after, b), depth + 1, stopAfterFirst);
        }
        return;
      }
    }
    KvGeCurvePiece partsA[2], partsB[2];
    const int32_t bitsA = a.cutOut(region.range0.lowerBound, region.range0.upperBound,
                                   partsA[0], partsA[1], &stack_, 1e-9);
    const int32_t bitsB = b.cutOut(region.range1.lowerBound, region.range1.upperBound,
                                   partsB[0], partsB[1], &stack_, 1e-9);
    for (int32_t i = 0; i < 2; ++i) {
      if (!(bitsA & (1 << i))) continue;
      for (int32_t j = 0; j < 2; ++j) {
        if (!(bitsB & (1 << j))) continue;
        const KvGeCurvePiece& pa = partsA[i];
        const KvGeCurvePiece& pb = partsB[j];
        if (!(a.lower() < pa.lower() || a.upper() > pa.upper() || b.lower() < pb.lower() ||
              b.upper() > pb.upper()))
          throw KvError(eGeneralModelingFailure,
                        "KvGeCurvesGenericIntersector: interval has not been reduced, potential "
                        "infinite recursion");
        subdivide(pa, pb, partLevel(levelA, pa, a), partLevel(levelB, pb, b), depth + 1,
                  stopAfterFirst);
      }
    }
    return;
  }

  if (std::min(levelA - startLevel_[0], levelB - startLevel_[1]) > kMaxHalvingsBeyondStart ||
      levelA >= kMaxLevel || levelB >= kMaxLevel)
    return;
  const bool splitA = levelA <= levelB, splitB = levelB <= levelA;
  KvGeCurvePiece halvesA[2], halvesB[2];
  int32_t countA = 1, countB = 1;
  if (splitA) {
    const double mid = a.snapToKnot(0.5 * (a.lower() + a.upper()));
    if (a.split(mid, halvesA[0], halvesA[1], &stack_, paramTolerance_) != 3) return;
    countA = 2;
  } else {
    halvesA[0] = a;
  }
  if (splitB) {
    const double mid = b.snapToKnot(0.5 * (b.lower() + b.upper()));
    if (b.split(mid, halvesB[0], halvesB[1], &stack_, paramTolerance_) != 3) return;
    countB = 2;
  } else {
    halvesB[0] = b;
  }
  const int32_t nextA = splitA ? levelA + 1 : levelA;
  const int32_t nextB = splitB ? levelB + 1 : levelB;
  for (int32_t i = 0; i < countA; ++i)
    for (int32_t j = 0; j < countB; ++j)
      subdivide(halvesA[i], halvesB[j], nextA, nextB, depth + 1, stopAfterFirst);
}

void KvGeCurvesGenericIntersector::mergeResults() {
  bool merged = true;
  while (merged && results_.length() > 1) {
    merged = false;
    const int32_t n = results_.length();
    std::vector<MergeItem> items;
    items.reserve(size_t(n));
    for (const KvGeCurvesIntersection& r : results_)
      items.push_back({r, {curves_[0]->evalPoint(r.param0), curves_[1]->evalPoint(r.param1)}});
    std::vector<char> present(size_t(n), 1);
    for (int32_t i = 0; i < n; ++i) {
      if (!present[size_t(i)]) continue;
      for (int32_t j = 0; j < n; ++j) {
        if (j == i || !present[size_t(j)]) continue;
        if (!mergeTwo(items[size_t(i)], items[size_t(j)], items[size_t(i)])) continue;
        present[size_t(j)] = 0;
        merged = true;
      }
    }
    if (!merged) break;
    results_.clear();
    for (int32_t i = 0; i < n; ++i)
      if (present[size_t(i)]) results_.pushBack(items[size_t(i)].result);
  }
}

bool KvGeCurvesGenericIntersector::mergeTwo(const MergeItem& x, const MergeItem& y,
                                            MergeItem& merged) const {
  const double tol = tolerance_.equalPoint;
  for (int32_t k = 0; k < 2; ++k) {
    const double p = k == 0 ? x.result.param0 : x.result.param1;
    const double q = k == 0 ? y.result.param0 : y.result.param1;
    if (std::fabs(p - q) < paramTolerance_) continue;
    // The arc through the chords is never shorter than the straight chord, so points apart by
    // more than the tolerance need no arc length.
    if (!(x.points[k].distanceTo(y.points[k]) < tol)) return false;
    if (!(kvgeApproxArcLength(*curves_[k], KvGeRange{std::min(p, q), std::max(p, q)}, 3) < tol))
      return false;
  }
  const double gapX = x.points[0].distanceTo(x.points[1]);
  const double gapY = y.points[0].distanceTo(y.points[1]);
  const KvGeRange r0{std::min(x.result.range0.lowerBound, y.result.range0.lowerBound),
                     std::max(x.result.range0.upperBound, y.result.range0.upperBound)};
  const KvGeRange r1{std::min(x.result.range1.lowerBound, y.result.range1.lowerBound),
                     std::max(x.result.range1.upperBound, y.result.range1.upperBound)};
  merged = gapY < gapX ? y : x;
  merged.result.range0 = r0;
  merged.result.range1 = r1;
  return true;
}

bool KvGeCurvesGenericIntersector::refine(const KvGeRange& range0, const KvGeRange& range1,
                                          double& t, double& s, bool fromGiven) {
  if (!fromGiven) {
    t = 0.5 * (range0.lowerBound + range0.upperBound);
    s = 0.5 * (range1.lowerBound + range1.upperBound);
  }
  const int32_t converged = fromGiven ? 20 : 2;
  KvGeCurvePairNewton newton;
  newton.setCurve(0, curves_[0], range0, false);
  newton.setCurve(1, curves_[1], range1, false);
  const bool ok = newton.solvePoint(t, s, tolerance_.equalPoint, 10, converged);
  KvGeVector3d d0[1], d1[1];
  curves_[0]->evaluate(t, 1, d0);
  curves_[1]->evaluate(s, 1, d1);
  const double angle = d0[0].angleBetween(d1[0]);
  if (angle >= kTangentAngle && angle <= kPi - kTangentAngle) return ok;
  newton.weight = std::max(lengthOf(range1) * lengthPerParam_[1],
                           lengthOf(range0) * lengthPerParam_[0]);
  double t2 = t, s2 = s;
  newton.solveTangent(t2, s2, 0.0, 10, converged);
  if (curves_[0]->evalPoint(t2).distanceTo(curves_[1]->evalPoint(s2)) < tolerance_.equalPoint) {
    t = t2;
    s = s2;
    return true;
  }
  return ok;
}

KvGeCurvePairWidth KvGeCurvesGenericIntersector::estimateWidth(const KvGeCurvePiece pieces[2],
                                                               double t, double s,
                                                               double extraTolerance,
                                                               bool widen) const {
  ++widthEstimates_;
  KvGeTolerance tol = tolerance_;
  if (extraTolerance > tol.equalPoint) tol.equalPoint = extraTolerance;
  return kvgeIntersectionWidth(curves_, pieces, t, s, overlapResults_.data(),
                               int32_t(overlapResults_.size()), lengthPerParam_, widen, tol,
                               paramTolerance_);
}

KvGeCurvePairWidth KvGeCurvesGenericIntersector::addIntersection(const KvGeCurvePiece pieces[2],
                                                                 double t, double s) {
  const KvGeCurvePairWidth tight = estimateWidth(pieces, t, s, 0.0, false);
  const KvGeCurvePairWidth wide = estimateWidth(pieces, t, s, 0.0, true);
  if (!classifyCurves_) {
    double t2 = t, s2 = s;
    if (refine(wide.range0, wide.range1, t2, s2, true)) {
      t = t2;
      s = s2;
    }
  }
  for (const KvGeCurvePairWidth& region : foundRegions_)
    if (contains(region.range0, t) && contains(region.range1, s)) return wide;
  results_.pushBack(KvGeCurvesIntersection::makePointWithRanges(t, s, tight.range0, tight.range1));
  return wide;
}
