#include "KvGeRegionIndicator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeRangeExtentsCache.h"
#include "KvGeCurvePiece.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayRegionIndicator.h"
#include "KvGeSurface.h"

struct KvGeRegionIndicator::Edge {
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range;
  bool reversed = false;
  KvGeVector2d displacement;
  const KvGeCurve3d* curve3d = nullptr;
  KvGeRange range3d{1e100, -1e100};
  bool reversed3d = false;
  double tolerance = 0.0;
  // The curve's points at the range's lower and upper bound, displaced.
  KvGePoint2d atLower;
  KvGePoint2d atUpper;

  const KvGePoint2d& start() const { return reversed ? atUpper : atLower; }
  const KvGePoint2d& end() const { return reversed ? atLower : atUpper; }
};

namespace {

constexpr double kOneOverTwoPi = 0.15915494309189535;
// Halvings of an edge's range whose boxes are tried before the nearest point search.
constexpr int32_t kNearLevels = 5;
// Edge records of loops up to this size stay on the stack.
constexpr int32_t kLocalEdges = 20;
// Pieces are split until shorter than this; it bounds the recursion for any range the indicator
// accepts (below 1e100 wide, so at most some 360 levels).
constexpr double kSplitTolerance = 1e-9;
constexpr int32_t kPieceBufferBytes = 16384;
// Pieces one edge may be cut into. Halving stops within some 360 levels, but a curve whose pieces
// keep boxes around the point at every level (an arc run round its circle a huge number of times)
// would branch at each; an ordinary edge near the point needs a few per level.
constexpr int32_t kPieceBudget = 1 << 16;

// The signed angle from a to b seen from c, in (-pi, pi].
double angle(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  const double ax = a.x - c.x, ay = a.y - c.y;
  const double bx = b.x - c.x, by = b.y - c.y;
  return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

// Within the numbers the kernel treats as real: unbounded sides stand at 1e100.
bool isUsable(double value) { return std::fabs(value) <= 1e100; }

KvGeRange uRange(const KvGeExtents2d& box) { return {box.minPoint.x, box.maxPoint.x}; }
KvGeRange vRange(const KvGeExtents2d& box) { return {box.minPoint.y, box.maxPoint.y}; }

KvGeParamInterval intervalOf(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

KvGeExtents2d emptyBox() { return KvGeExtents2d({1e20, 1e20}, {-1e20, -1e20}); }

void grow(KvGeExtents2d& box, const KvGeExtents2d& by) {
  box.minPoint.x = std::min(box.minPoint.x, by.minPoint.x);
  box.minPoint.y = std::min(box.minPoint.y, by.minPoint.y);
  box.maxPoint.x = std::max(box.maxPoint.x, by.maxPoint.x);
  box.maxPoint.y = std::max(box.maxPoint.y, by.maxPoint.y);
}

}  // namespace

int32_t KvGeRegionIndicator::classifyPoint(const KvGePoint2d& uv, bool nonOriented) {
  KvGeReplayScope<KvGeReplayRegionIndicator> scope("RegionIndicator", nullptr, [&] {
    return KvGeReplayRegionIndicator::create(tolerance_, tolerance2d_, region_, uv, nonOriented);
  });
  const int32_t result = classify(uv, nonOriented);
  if (auto* op = scope.op()) op->result = result;
  scope.end();
  return result;
}

int32_t KvGeRegionIndicator::classify(const KvGePoint2d& uv, bool nonOriented) {
  if (!region_) throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint, region is not set");
  if (nonOriented && region_->isPointInRegion3dEnabled())
    throw KvError(eInvalidInput,
                  "KvGeRegionIndicator::classifyPoint 3d algorithm can't be non oriented");
  bool boundary = false;
  const double w = windingValue(uv, boundary);
  if (boundary) return kOnBoundary;
  return (nonOriented ? std::fabs(w) : w) > 0.5 ? kInside : kOutside;
}

double KvGeRegionIndicator::windingValue(const KvGePoint2d& uv, bool& onBoundary) {
  if (!region_) throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint, region is not set");
  surface_ = region_->getSurface(loopCount_);
  // The 3d test comes first; NaN fails the comparison and is refused with the negative value.
  if (!(tol3() >= 0.0))
    throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint: 3d tolerance is negative");
  // Beyond 1e99 a number stands for the unset value 1e100: such tolerances and points are
  // refused rather than integrated into a meaningless answer.
  if (!(tol3() <= 1e99))
    throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint: 3d tolerance is too large");
  if (!(tolerance2d_ >= 0.0))
    throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint: 2d tolerance is negative");
  if (!(tolerance2d_ <= 1e99))
    throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint: 2d tolerance is too large");
  if (!(std::fabs(uv.x) <= 1e99 && std::fabs(uv.y) <= 1e99))
    throw KvError(eInvalidInput, "KvGeRegionIndicator::classifyPoint: point is not finite");
  // A region without a surface has no closed direction: it winds in the XY plane, not through
  // a null surface.
  if (region_->isPointInRegion3dEnabled() && surface_) {
    closedInU_ = surface_->isClosedInU(tolerance_);
    closedInV_ = surface_->isClosedInV(tolerance_);
    if (closedInU_ || closedInV_) {
      const int32_t r = classifyPointInternal3d(uv);
      onBoundary = r == kOnBoundary;
      return r == kInside ? 1.0 : 0.0;
    }
  }
  const double w = windingNumber(uv);
  onBoundary = onBoundary_;
  return w;
}

double KvGeRegionIndicator::windingNumber(const KvGePoint2d& uv) {
  queryPoint_ = uv;
  boxU_ = {uv.x, uv.x};
  boxV_ = {uv.y, uv.y};
  onBoundary_ = false;
  if (tol3() > 0.0) {
    // A region without a surface lies in the kernel's XY plane, as its vertex estimates do.
    if (!surface_) surface_ = &KvGePlane::worldXYPlane;
    queryPoint3d_ = surface_->evalPoint(uv);
  }
  return sumLoops() * kOneOverTwoPi;
}

double KvGeRegionIndicator::sumLoops() {
  double total = 0.0;
  for (int32_t i = 0; i < loopCount_; ++i) {
    const KvGeLoopHandle loop = region_->getLoop(i);
    bool reversed = false;
    int32_t n = 0;
    region_->getLoopProps(loop, reversed, n);
    const double a = integrateLoop(loop, n);
    total += reversed ? -a : a;
    // The first loop is the outer boundary: a point outside it is outside every hole too.
    if (i == 0 && std::fabs(a) < M_PI) break;
  }
  return total;
}

KvGeExtents2d KvGeRegionIndicator::curveBox(const KvGeCurve2d& curve,
                                            const KvGeRange& range) const {
  if (extentsCache_) return extentsCache_->extentsFor(curve, range.lowerBound, range.upperBound);
  KvGeExtents2d box;
  const KvGeParamInterval interval = intervalOf(range);
  curve.calcExtents(box, &interval);
  return box;
}

bool KvGeRegionIndicator::mayComeNear(const KvGeCurve2d& curve, const KvGeRange& range,
                                      const KvGePoint2d& point, double margin,
                                      int32_t levels) const {
  if (!(std::isfinite(range.lowerBound) && std::isfinite(range.upperBound) &&
        range.lowerBound < range.upperBound))
    return true;
  const KvGeExtents2d box = curveBox(curve, range);
  // A box that is no number or turned inside out proves nothing.
  if (!(box.minPoint.x <= box.maxPoint.x && box.minPoint.y <= box.maxPoint.y)) return true;
  if (point.x < box.minPoint.x - margin || point.x > box.maxPoint.x + margin ||
      point.y < box.minPoint.y - margin || point.y > box.maxPoint.y + margin)
    return false;
  if (levels <= 0) return true;
  const double middle = 0.5 * (range.lowerBound + range.upperBound);
  return mayComeNear(curve, KvGeRange{range.lowerBound, middle}, point, margin, levels - 1) ||
         mayComeNear(curve, KvGeRange{middle, range.upperBound}, point, margin, levels - 1);
}

KvGeExtents2d KvGeRegionIndicator::pieceBox(const KvGeCurvePiece& piece) const {
  if (extentsCache_)
    return extentsCache_->extentsForPiece(uintptr_t(currentCurve_), *currentCurve_, piece);
  return piece.boundingBox(*currentCurve_);
}

bool KvGeRegionIndicator::isFar(const KvGeExtents2d& box, const KvGeRange& u,
                                const KvGeRange& v) const {
  const KvGeRange bu = uRange(box), bv = vRange(box);
  if (!(kvgeUvBoxGap(bu, bv, u, v) > tolerance2d_)) return false;
  return tol3() <= 0.0 || kvgeSurfaceDistanceBetweenBoxes(bu, bv, u, v, *surface_) > tol3();
}

double KvGeRegionIndicator::integrateLoop(const KvGeLoopHandle& loop, int32_t n) {
  if (n <= 0) return 0.0;
  const bool use3d = tol3() > 0.0;
  Edge local[kLocalEdges];
  std::vector<Edge> heap;
  Edge* edges = local;
  if (n > kLocalEdges) {
    heap.resize(size_t(n));
    edges = heap.data();
  }
  for (int32_t j = 0; j < n; ++j) {
    Edge& e = edges[j];
    region_->getCurveProps2d(loop, j, e.curve, e.range, e.reversed, e.displacement);
    if (!e.curve)
      throw KvError(eInvalidInput, "KvGeRegionIndicator::integrateLoop: 2d curve is NULL");
    if (use3d) {
      region_->getCurveProps3d(loop, j, e.curve3d, e.range3d, e.reversed3d, &e.tolerance);
      if (!e.curve3d)
        throw KvError(eInvalidInput, "KvGeRegionIndicator::integrateLoop: 3d curve is NULL");
    }
    // An end at infinity or the unset value has no point to integrate from: refused, not guessed.
    if (!(isUsable(e.range.lowerBound) && isUsable(e.range.upperBound) &&
          isUsable(e.displacement.x) && isUsable(e.displacement.y) &&
          (!use3d || (isUsable(e.range3d.lowerBound) && isUsable(e.range3d.upperBound)))))
      throw KvError(eInvalidInput,
                    "KvGeRegionIndicator::integrateLoop: edge range or displacement is not finite");
    e.atLower = e.curve->evalPoint(e.range.lowerBound) + e.displacement;
    e.atUpper = e.curve->evalPoint(e.range.upperBound) + e.displacement;
  }

  const KvGePoint2d& q = queryPoint_;
  double total = 0.0;
  KvGeExtents2d group = emptyBox();
  int32_t g = 0;
  for (int32_t j = 0; j < n; ++j) {
    const Edge& e = edges[j];
    KvGeExtents2d box = curveBox(*e.curve, e.range);
    box.minPoint += e.displacement;
    box.maxPoint += e.displacement;
    const bool near3d =
        use3d && std::min(queryPoint3d_.distanceTo(e.curve3d->evalPoint(e.range3d.lowerBound)),
                          queryPoint3d_.distanceTo(e.curve3d->evalPoint(e.range3d.upperBound))) <=
                     tol3();
    KvGeExtents2d grown = group;
    if (box.isValidExtents()) grow(grown, box);
    if (!near3d && isFar(grown, boxU_, boxV_)) {
      group = grown;
      continue;
    }
    if (g < j) {
      total += angle(edges[g].start(), edges[j - 1].end(), q) +
               angle(edges[j - 1].end(), e.start(), q);
      group = emptyBox();
      g = j;
    }
    if (!near3d && isFar(box, boxU_, boxV_)) {
      // Edge j opens a new group.
      group = box;
      continue;
    }
    shiftedPoint_ = q - e.displacement;
    shiftedU_ = {boxU_.lowerBound - e.displacement.x, boxU_.upperBound - e.displacement.x};
    shiftedV_ = {boxV_.lowerBound - e.displacement.y, boxV_.upperBound - e.displacement.y};
    const double a = edgeAngle(e);
    total += e.reversed ? -a : a;
    total += angle(e.end(), edges[(j + 1) % n].start(), q);
    g = j + 1;
  }
  if (g < n)
    total += angle(edges[g].start(), edges[n - 1].end(), q) +
             angle(edges[n - 1].end(), edges[0].start(), q);
  return total;
}

double KvGeRegionIndicator::edgeAngle(const Edge& edge) {
  const KvGeCurve2d& c2 = *edge.curve;
  const KvGePoint2d s = c2.evalPoint(edge.range.lowerBound);
  const KvGePoint2d e = c2.evalPoint(edge.range.upperBound);
  bool boundary = false;
  if (tolerance2d_ > 0.0) {
    if (kvgeUvDistanceToBox(shiftedU_, shiftedV_, s) <= tolerance2d_ ||
        kvgeUvDistanceToBox(shiftedU_, shiftedV_, e) <= tolerance2d_) {
      boundary = true;
    } else if (!extentsCache_ ||
               mayComeNear(c2, edge.range, shiftedPoint_, 2.0 * tolerance2d_, kNearLevels)) {
      // The search for the nearest curve point evaluates the curve over all its spans; the
      // cached boxes of its pieces rule most points out first.
      double t = 0.0;
      const KvGeParamInterval range = intervalOf(edge.range);
      boundary = c2.isOn(shiftedPoint_, t, KvGeTolerance{tolerance2d_, tolerance2d_}) &&
                 range.contains(t);
    }
  }
  if (!boundary && tol3() > 0.0) {
    const KvGeCurve3d& c3 = *edge.curve3d;
    const double t3 = tol3() + edge.tolerance;
    if (queryPoint3d_.distanceTo(c3.evalPoint(edge.range3d.lowerBound)) <= t3 ||
        queryPoint3d_.distanceTo(c3.evalPoint(edge.range3d.upperBound)) <= t3) {
      boundary = true;
    } else {
      double t = 0.0;
      const KvGeParamInterval range = intervalOf(edge.range3d);
      boundary = c3.isOn(queryPoint3d_, t, KvGeTolerance{tolerance_.equalVector, t3}) &&
                 range.contains(t);
    }
  }
  if (boundary) {
    onBoundary_ = true;
    return angle(s, e, shiftedPoint_);
  }
  return curveAngle(c2, edge.range);
}

double KvGeRegionIndicator::curveAngle(const KvGeCurve2d& curve, const KvGeRange& range) {
  if (curve.kind() == kLineSeg2d)
    return angle(curve.evalPoint(range.lowerBound), curve.evalPoint(range.upperBound),
                 shiftedPoint_);
  alignas(16) unsigned char buffer[kPieceBufferBytes];
  KvGeStackAllocator allocator;
  allocator.addBuffer(buffer, sizeof(buffer));
  const KvGeCurvePiece piece(curve, range, &allocator, true);
  currentCurve_ = &curve;
  piecesLeft_ = kPieceBudget;
  return pieceAngle(piece, piece.endPoint(curve, false), piece.endPoint(curve, true));
}

double KvGeRegionIndicator::pieceAngle(const KvGeCurvePiece& piece, const KvGePoint2d& a,
                                       const KvGePoint2d& b) {
  if (--piecesLeft_ < 0)
    throw KvError(eGeneralModelingFailure,
                  "KvGeRegionIndicator::pieceAngle: the edge does not subdivide near the point");
  const KvGeExtents2d box = pieceBox(piece);
  const KvGeRange bu = uRange(box), bv = vRange(box);
  const bool near =
      kvgeUvBoxGap(bu, bv, shiftedU_, shiftedV_) <= 0.5 * tolerance2d_ ||
      (tol3() > 0.0 &&
       kvgeSurfaceDistanceBetweenBoxes(bu, bv, shiftedU_, shiftedV_, *surface_) <= 0.5 * tol3());
  if (near) {
    KvGeCurvePiece first, second;
    const double middle = 0.5 * (piece.lower() + piece.upper());
    const int32_t halves = piece.split(middle, first, second, nullptr, kSplitTolerance);
    if (halves == 3) {
      const KvGePoint2d x = first.endPoint(*currentCurve_, true);
      if (kvgeUvDistanceToBox(shiftedU_, shiftedV_, x) > tolerance2d_ &&
          (tol3() <= 0.0 || kvgeSurfaceDistanceToBox(shiftedU_, shiftedV_, x, *surface_) > tol3()))
        return pieceAngle(first, a, x) + pieceAngle(second, x, b);
      onBoundary_ = true;
    }
  }
  return angle(a, b, shiftedPoint_);
}

bool KvGeRegionIndicator::stepIsClear(const KvGeRegionProbe& probe, double h) {
  if (h == 0.0) return false;
  const double t = h * probe.scale + probe.origin;
  if (!probe.interval.contains(t) || !probe.curve) return true;
  const KvGeTolerance tol{probe.equalPoint, probe.equalPoint};
  const KvGePoint3d p = probe.curve->evalPoint(t);
  if (p.isEqualTo(probe.reference, tol)) return false;
  // The point of a curve nearest to p within its range.
  auto nearest = [&p](const KvGeCurve3d& curve, const KvGeParamInterval& range) {
    double param = 0.0;
    return curve.closestPointTo(p, param, &range);
  };
  if (probe.first && nearest(*probe.first, probe.firstRange).isEqualTo(p, tol)) return false;
  if (!probe.second || probe.second == probe.curve) return true;
  return !nearest(*probe.second, probe.secondRange).isEqualTo(p, tol);
}
