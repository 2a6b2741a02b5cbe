#include "KvGeCurveSurfaceGenericIntersector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEntityKind.h"
#include "KvGeMinimize.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNewtonResidualIteration.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePieceHullTests.h"
#include "KvGePoleLeavingDirection.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeVector3d.h"

namespace {

constexpr int32_t kMaxDepth = 1000;
// Splits of a pair beyond its start, and splits in all, before a pair is given up as apart.
constexpr int32_t kMaxSplitsBeyondBase = 10;
constexpr int32_t kMaxSplits = 20;
// The steps one pair of spans may take. A curve that lies in the surface along a stretch the
// width search cannot follow (coordinates coarser than the tolerance) would otherwise be cut
// into ever more roots; real pairs take a few hundred.
constexpr int32_t kMaxStepsPerPair = 20000;
constexpr int32_t kNewtonIterations = 10;
constexpr int32_t kNewtonConverging = 20;
constexpr int32_t kStartProjectionSteps = 5;
// Width search: doublings and halvings (each spans 2^100), bisections, and the Newton steps of
// a probe's projection, which asks whether the curve is still on the surface next to the root,
// not where else it might be.
constexpr int32_t kWidthSteps = 100;
constexpr int32_t kWidthBisections = 4;
constexpr int32_t kProbeSteps = 2;
// Units in the last place of a probe point's largest coordinate that its distance to the surface
// may carry from rounding alone.
constexpr double kRoundingUlps = 8.0;
constexpr int32_t kRefineSteps = 50;
constexpr int32_t kRefineProjectionSteps = 10;
// Samples of the overlap test, 1/12 .. 11/12 of the uv curve's interval.
constexpr int32_t kOverlapSamples = 12;
// The stretch between two known points is probed off its middle, where a curve that only
// touches the surface at evenly spaced points would pass the test.
constexpr double kProbeWeight = 0.5845234052349;
// A root's width shorter than this many tolerances is a point whatever lies under it.
constexpr double kStretchLengths = 10.0;
// Halvings that find where a stretch on the surface ends (2^-64 of its width's overshoot).
constexpr int32_t kSettleHalvings = 64;
constexpr double kLargestValue = 1e99;

double widthOf(const KvGeRange& r) { return r.upperBound - r.lowerBound; }

bool contains(const KvGeRange& r, double x) { return x >= r.lowerBound && x <= r.upperBound; }

// A count of halvings. A piece of no width, or of no finite length, gives a logarithm that is
// infinite or no number at all, which converts to no int: it saturates far beyond every split
// limit, and no number counts none.
int32_t roundHalfUp(double x) {
  constexpr double kFarBeyondSplits = double(1 << 20);
  if (std::isnan(x)) return 0;
  x = std::clamp(x, -kFarBeyondSplits, kFarBeyondSplits);
  const double f = std::floor(x);
  return int32_t(x - f >= 0.5 ? f + 1 : f);
}

bool finiteRange(const KvGeRange& r) {
  return std::fabs(r.lowerBound) < kLargestValue && std::fabs(r.upperBound) < kLargestValue &&
         r.lowerBound <= r.upperBound;
}

// The unknowns (t, u, v) of the Newton loop; minus and sameBits are found by the loop's
// argument-dependent lookup.
struct Unknowns {
  double x[3] = {0.0, 0.0, 0.0};
};
Unknowns minus(const Unknowns& a, const Unknowns& b) {
  Unknowns r;
  for (int32_t i = 0; i < 3; ++i)
    r.x[i] = a.x[i] - b.x[i];
  return r;
}
bool sameBits(const Unknowns& a, const Unknowns& b) {
  for (int32_t i = 0; i < 3; ++i)
    if (std::bit_cast<uint64_t>(a.x[i]) != std::bit_cast<uint64_t>(b.x[i])) return false;
  return true;
}

KvGePoint3d curvePoint(const KvGeCurve3d& curve, const KvGeCurvePiece& piece, double t) {
  KvGeVector3d out[1];
  if (piece.evaluate(curve, t, out, 1, 1e-9)) return KvGePoint3d::kOrigin + out[0];
  return curve.evalPoint(t);
}

KvGeVector3d curveDerivative(const KvGeCurve3d& curve, double t) {
  KvGeVector3d d[1];
  curve.evaluate(t, 1, d);
  return d[0];
}

}  // namespace

// ---- Newton -------------------------------------------------------------------------------

void KvGeCurveSurfaceNewtonSolver::clampParams(double x[3]) const {
  for (int32_t i = 0; i < 3; ++i)
    x[i] = std::min(std::max(ranges[i].lowerBound, x[i]), ranges[i].upperBound);
}

double KvGeCurveSurfaceNewtonSolver::residual(const double x[3], double step[3]) const {
  KvGeVector3d c[2];
  if (!curvePiece->evaluate(*curve, x[0], c, 2, 1e-9)) {
    KvGeVector3d d[1];
    c[0] = curve->evaluate(x[0], 1, d) - KvGePoint3d::kOrigin;
    c[1] = d[0];
  }
  KvGeVector3d s[3];
  if (!surfacePiece->evaluate(*surface, KvGePoint2d(x[1], x[2]), s, 2, 1e-9, 1e-9)) {
    KvArray<KvGeVector3d> derivatives;
    KvGePoint3d p;
    surface->evalPointDerivs(p, KvGePoint2d(x[1], x[2]), 1, derivatives);
    s[0] = p - KvGePoint3d::kOrigin;
    s[1] = derivatives[0];
    s[2] = derivatives[1];
  }
  const KvGeVector3d f = c[0] - s[0];
  // Rows x, y, z; columns C', -Su, -Sv.
  const double m[9] = {c[1].x,  -s[1].x, -s[2].x, c[1].y, -s[1].y,
                       -s[2].y, c[1].z,  -s[1].z, -s[2].z};
  const double rhs[3] = {f.x, f.y, f.z};
  kvgeSolve3x3(m, rhs, step);
  return f.lengthSqrd();
}

uint32_t KvGeCurveSurfaceNewtonSolver::solve(double x[3], double& residualLength) const {
  KvGeNewtonSettings settings;
  settings.tolerance = tolerance;
  settings.exactTolerance = exactTolerance;
  settings.improvementFactor = reduceFactor;
  settings.maxIterations = maxIterations;
  settings.maxNearSteps = convergeCount;
  settings.divergenceFactor = divergenceFactor;
  Unknowns param, best;
  std::copy(x, x + 3, param.x);
  const uint32_t status = kvgeNewtonResidualIterate(
      param, best, residualLength, settings,
      [&](const Unknowns& at, double& squared, Unknowns& step) {
        squared = residual(at.x, step.x);
        return uint32_t(0);
      },
      [&](const Unknowns& candidate, const Unknowns&) {
        Unknowns r = candidate;
        clampParams(r.x);
        return r;
      });
  std::copy(best.x, best.x + 3, x);
  return status;
}

bool kvgeCurveSurfaceNewton(const KvGeCurve3d& curve, const KvGeSurface& surface,
                            const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece,
                            double& t, KvGePoint2d& uv, double tolerance, int32_t maxIterations,
                            int32_t convergeCount, double& residualLength) {
  KvGeCurveSurfaceNewtonSolver solver;
  solver.curve = &curve;
  solver.surface = &surface;
  solver.curvePiece = &curvePiece;
  solver.surfacePiece = &surfacePiece;
  solver.ranges[0] = curvePiece.interval;
  solver.ranges[1] = surfacePiece.uInterval;
  solver.ranges[2] = surfacePiece.vInterval;
  solver.tolerance = tolerance;
  solver.maxIterations = maxIterations;
  solver.convergeCount = convergeCount;
  double x[3] = {t, uv.x, uv.y};
  const uint32_t status = solver.solve(x, residualLength);
  t = x[0];
  uv = KvGePoint2d(x[1], x[2]);
  return !(status & kNewtonStopped) && residualLength <= tolerance;
}

// ---- Widths -------------------------------------------------------------------------------

namespace {

// Coordinates so large that their rounding exceeds the tolerance cannot come within it of any
// surface point: a projection measured at the tolerance alone never converges there.
KvGeTolerance roundingTolerance(const KvGeTolerance& tolerance, const KvGePoint3d& point) {
  KvGeTolerance wider = tolerance;
  const double scale = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  wider.equalPoint = std::max(tolerance.equalPoint,
                              kRoundingUlps * std::numeric_limits<double>::epsilon() * scale);
  return wider;
}

// One direction of the width search around a root.
struct RootWidthProbe {
  const KvGeCurve3d* curve;
  const KvGeSurface* surface;
  const KvGeCurvePiece* curvePiece;
  const KvGeSurfacePiece* surfacePiece;
  double t;
  KvGePoint2d uv;
  double direction;
  const KvGeCurveSurfaceIntersection* overlaps;
  int32_t overlapCount;
  KvGeTolerance tolerance;

  // kvgeRootWidthPredicate: true once the curve at the step s has left the surface.
  bool operator()(double s) const {
    if (s < 1e-14) return false;
    const double at = t + direction * s;
    if (at < curvePiece->lower() || at > curvePiece->upper()) return true;
    for (int32_t k = 0; k < overlapCount; ++k)
      if (contains(overlaps[k].range, at)) return false;
    KvGePoint2d start = uv;
    const KvGePoint3d point = curvePoint(*curve, *curvePiece, at);
    // Every probe of a stretch lying on the surface would leave it at once, and the stretch would
    // be cut into roots of no width.
    const KvGeTolerance probeTolerance = roundingTolerance(tolerance, point);
    if (surfacePiece->closestParam(*surface, point, probeTolerance, start, kProbeSteps))
      return false;
    // A projection whose nearest point is a corner of the surface (a knot line meeting a side,
    // a pole) may stop there without converging: no step makes the distance shrink. The probe's
    // own start is a point of the surface, and a curve point within the tolerance of it has not
    // left the surface, whatever the projection made of it; else the root gets no width and the
    // pieces beside it are cut into ever more roots until the search gives up.
    KvGeVector3d anchor[1];
    return !(surfacePiece->evaluate(*surface, uv, anchor, 1, 0.0, 0.0) &&
             (KvGePoint3d::kOrigin + anchor[0]).distanceTo(point) <= probeTolerance.equalPoint);
  }
};

}  // namespace

KvGeRange kvgeEstimateRootWidth(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                const KvGeCurvePiece& curvePiece,
                                const KvGeSurfacePiece& surfacePiece, double t,
                                const KvGePoint2d& uv, const KvGeCurveSurfaceIntersection* overlaps,
                                int32_t overlapCount, double speed, bool widen,
                                const KvGeTolerance& tolerance, double paramTolerance) {
  double tolW = tolerance.equalPoint;
  if (widen) tolW = std::max(1.1 * paramTolerance, 1.5 * tolW);
  KvGeRange range{t, t};
  // On a pole every value of the free coordinate is the same point, and a probe's projection
  // started there with the wrong one does not reach the curve in its few steps: the curve would
  // seem to leave the surface at once. The probes start off the pole on the meridian the curve
  // leaves along instead.
  int32_t poleDirection = -1;
  bool upperSide = false;
  if (!surfacePiece.isExact()) {
    KvGeSurfacePoles poles;
    KvGeSurfacePoleFinder finder;
    finder.attach(&surface, &poles);
    const int32_t kind = kvgeClassifyPoleMask(finder.testPoles(uv, tolW, 3));
    if (kind == 0 || kind == 1) {
      poleDirection = kind;
      const KvGeRange& r = surfacePiece.interval(kind);
      upperSide = (kind == 0 ? uv.x : uv.y) > 0.5 * (r.lowerBound + r.upperBound);
    }
  }
  const KvGeVector3d tangent = curveDerivative(curve, t);
  const double m = std::max({tangent.length(), 0.1 * speed, 1e-10});
  const double k = 1.0 / m;
  for (const double i : {-1.0, 1.0}) {
    const double end = i < 0 ? curvePiece.lower() : curvePiece.upper();
    const double b = std::fabs(t - end);
    double step = b;
    if (b >= std::min(paramTolerance, 0.001 * k * tolW)) {
      const double first = std::min(b, k * tolW);
      KvGePoint2d start = uv;
      if (poleDirection >= 0) {
        kvgeMoveOffPole(start, surface, uv, tangent * i, poleDirection, upperSide, first);
        // Off a true pole the move lands next to the curve's point a first step on. A line that
        // is a pole only because the tolerance swallows it has points apart: the meridian whose
        // derivative matches may lie at its far end and the move run to a side of the box, from
        // where no probe reaches the curve and the root would get no width. The root's own
        // parameters are then the better start.
        const KvGePoint3d ahead = curvePoint(curve, curvePiece, t + i * first);
        if (surface.evalPoint(start).distanceTo(ahead) > surface.evalPoint(uv).distanceTo(ahead))
          start = uv;
      }
      const RootWidthProbe probe{&curve,
                                 &surface,
                                 &curvePiece,
                                 &surfacePiece,
                                 t,
                                 start,
                                 i,
                                 overlaps,
                                 overlapCount,
                                 KvGeTolerance{tolerance.equalVector, tolW}};
      double low = 0.0;
      kvgeBracketThreshold(first, probe, kWidthBisections, low, step, kWidthSteps);
    }
    const double value = std::clamp(t + i * step, curvePiece.lower(), curvePiece.upper());
    (i < 0 ? range.lowerBound : range.upperBound) = value;
  }
  return range;
}

// ---- The engine ---------------------------------------------------------------------------

KvGeCurveSurfaceGenericIntersector::KvGeCurveSurfaceGenericIntersector() = default;

KvGeCurveSurfaceGenericIntersector::~KvGeCurveSurfaceGenericIntersector() { clearOverlaps(); }

void KvGeCurveSurfaceGenericIntersector::clearOverlaps() {
  for (int32_t i = 0; i < overlapResults_.length(); ++i)
    delete overlapResults_[i].result.uvCurve;
  overlapResults_.clear();
}

void KvGeCurveSurfaceGenericIntersector::setTolerance(const KvGeTolerance& tolerance,
                                                      double paramTolerance) {
  tolerance_ = tolerance;
  paramTolerance_ = paramTolerance;
}

void KvGeCurveSurfaceGenericIntersector::setCurve(const KvGeCurve3d* curve,
                                                  const KvGeRange& range) {
  curve_ = curve;
  curveRange_ = range;
}

void KvGeCurveSurfaceGenericIntersector::setSurface(const KvGeSurface* surface,
                                                    const KvGeParamInterval& uRange,
                                                    const KvGeParamInterval& vRange,
                                                    const KvGeRegionInterface* region) {
  surface_ = surface;
  uRange_ = {uRange.boundedBelow ? uRange.lowerBound : -1e100,
             uRange.boundedAbove ? uRange.upperBound : 1e100};
  vRange_ = {vRange.boundedBelow ? vRange.lowerBound : -1e100,
             vRange.boundedAbove ? vRange.upperBound : 1e100};
  region_ = region;
}

void KvGeCurveSurfaceGenericIntersector::addKnownPoint(double param, const KvGePoint2d& uv,
                                                       const KvGePoint3d& point, int32_t vertexId) {
  addKnownPointWithTolerance(param, uv, point, 0.0, vertexId);
}

void KvGeCurveSurfaceGenericIntersector::addKnownPointWithTolerance(double param,
                                                                    const KvGePoint2d& uv,
                                                                    const KvGePoint3d& point,
                                                                    double tolerance,
                                                                    int32_t vertexId) {
  KvGeKnownPoint p;
  p.param = param;
  p.uv = uv;
  p.point = point;
  p.vertexId = vertexId;
  p.tolerance = tolerance;
  knownPoints_.pushBack(p);
}

void KvGeCurveSurfaceGenericIntersector::linkKnownPoints(int32_t id0, int32_t id1) {
  links_.pushBack(Link{id0, id1, -1});
}

void KvGeCurveSurfaceGenericIntersector::getPointResult(
    int32_t index, KvGeCurveSurfaceIntersection& result) const {
  result = pointResults_.checkedAt(index);
}

void KvGeCurveSurfaceGenericIntersector::takeOverlapResult(int32_t index,
                                                           KvGeCurveSurfaceIntersection& result,
                                                           int32_t& id0, int32_t& id1, bool clear) {
  const OverlapResult& o = overlapResults_.checkedAt(index);
  result = o.result;
  id0 = o.id0;
  id1 = o.id1;
  if (clear) overlapResults_.writableAt(index).result = KvGeCurveSurfaceIntersection();
}

KvGeRegionIndicator KvGeCurveSurfaceGenericIntersector::regionIndicator(double tolerance2d) const {
  KvGeRegionIndicator indicator;
  indicator.setRegion(region_);
  indicator.setTolerance2d(tolerance2d);
  // The model-space tests need the edges' 3d curves, which a region vouches for by enabling them.
  if (region_->isPointInRegion3dEnabled()) indicator.setTolerance(tolerance_);
  return indicator;
}

KvArray<KvGeCurveSurfaceIntersection> KvGeCurveSurfaceGenericIntersector::overlapList() const {
  KvArray<KvGeCurveSurfaceIntersection> list;
  for (const OverlapResult& o : overlapResults_)
    list.pushBack(o.result);
  return list;
}

void KvGeCurveSurfaceGenericIntersector::checkInput() const {
  if (!(tolerance_.equalPoint > 0) || !(tolerance_.equalVector > 0) || !(paramTolerance_ > 0) ||
      !kvgeIsUsableInversionInput(tolerance_.equalPoint) ||
      !kvgeIsUsableInversionInput(tolerance_.equalVector) ||
      !kvgeIsUsableInversionInput(paramTolerance_))
    throw KvError(eInvalidInput, "KvGeCurveSurfaceGenericIntersector: tolerance is not set");
  if (!curve_ || !surface_)
    throw KvError(eInvalidInput, "KvGeCurveSurfaceGenericIntersector: curve or surface is not set");
  for (const KvGeRange* r : {&curveRange_, &uRange_, &vRange_})
    if (!finiteRange(*r))
      throw KvError(eInvalidInput,
                    "KvGeCurveSurfaceGenericIntersector: range [%0.15g; %0.15g] is not bounded",
                    r->lowerBound, r->upperBound);
  for (const KvGeKnownPoint& p : knownPoints_)
    if (!kvgeIsUsableInversionInput(p.param) || !kvgeIsUsableInversionInput(p.uv) ||
        !kvgeIsUsableInversionInput(p.point) || !kvgeIsUsableInversionInput(p.tolerance))
      throw KvError(eInvalidInput,
                    "KvGeCurveSurfaceGenericIntersector: known point %d is not finite",
                    int(p.vertexId));
}

void KvGeCurveSurfaceGenericIntersector::run() {
  checkInput();
  clearOverlaps();
  pointResults_.clear();
  searchRanges_.clear();
  curveSpans_.clear();
  surfaceSpans_.clear();
  pairs_.clear();
  excludedRanges_.clear();
  refineSearches_ = 0;
  for (int32_t i = 0; i < links_.length(); ++i)
    links_.writableAt(i).pairIndex = -1;
  KvArray<KvGeKnownPoint> kept;
  for (const KvGeKnownPoint& p : knownPoints_)
    if (!p.synthetic) kept.pushBack(p);
  knownPoints_ = kept;

  alignas(16) char firstBlock[16384];
  KvGeStackAllocator stack;
  stack.addBuffer(firstBlock, sizeof(firstBlock));
  allocator_ = &stack;
  struct Reset {
    KvGeCurveSurfaceGenericIntersector* self;
    ~Reset() {
      // The whole pieces hold arrays of the stack; they go before it does.
      self->wholeCurve_ = KvGeCurvePiece();
      self->wholeSurface_ = KvGeSurfacePiece();
      self->allocator_ = nullptr;
    }
  } reset{this};

  wholeCurve_ = KvGeCurvePiece(*curve_, curveRange_, allocator_, true);
  wholeSurface_ = KvGeSurfacePiece(*surface_, uRange_, vRange_, allocator_, true);
  // Geometry that is not finite, or lies where squared distances overflow, would be subdivided
  // to the limits without deciding anything.
  if (!wholeCurve_.boundingBox(*curve_).isWithin(1e100) ||
      !wholeSurface_.boundingBox(*surface_).isWithin(1e100))
    throw KvError(eInvalidInput,
                  "KvGeCurveSurfaceGenericIntersector: curve or surface is not finite or lies "
                  "beyond 1e100");
  // The whole curve's speed floors the widths of the known points, measured before any pair
  // has set its own.
  const double span = widthOf(curveRange_);
  curveSpeed_ = span > 0 ? std::max(wholeCurve_.length(*curve_), tolerance_.equalPoint) / span : 0;

  processKnownPoints();
  buildSpanBoxes();
  findCandidatePairs();
  for (const Pair& pair : pairs_) {
    KvGeStackAllocatorScope scope(stack);
    const KvGeCurveSpanBox& c = curveSpans_[pair.curveSpan];
    const KvGeSurfaceSpanBox& s = surfaceSpans_[pair.surfaceSpan];
    const KvGeCurvePiece curvePiece(*curve_, c.range, allocator_, true);
    const KvGeSurfacePiece surfacePiece(*surface_, s.uRange, s.vRange, allocator_, true);
    solvePair(curvePiece, surfacePiece);
  }
  mergePointResults();
}

void KvGeCurveSurfaceGenericIntersector::processKnownPoints() {
  for (const double end : {curveRange_.lowerBound, curveRange_.upperBound}) {
    bool present = false;
    for (const KvGeKnownPoint& p : knownPoints_)
      present = present || p.param == end;
    if (present) continue;
    KvGeKnownPoint p;
    p.param = end;
    p.uv = KvGePoint2d(1e100, 1e100);
    p.point = KvGePoint3d(1e100, 1e100, 1e100);
    p.synthetic = true;
    knownPoints_.pushBack(p);
  }
  std::vector<KvGeKnownPoint> sorted(knownPoints_.begin(), knownPoints_.end());
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const KvGeKnownPoint& a, const KvGeKnownPoint& b) { return a.param < b.param; });
  knownPoints_.clear();
  for (size_t i = 0; i < sorted.size(); ++i) {
    sorted[i].index = int32_t(i);
    knownPoints_.pushBack(sorted[i]);
  }
  // Groups of equal parameters: [first, last) index ranges.
  std::vector<std::pair<int32_t, int32_t>> groups;
  for (int32_t i = 0; i < int32_t(sorted.size());) {
    int32_t j = i + 1;
    while (j < int32_t(sorted.size()) && sorted[size_t(j)].param == sorted[size_t(i)].param)
      ++j;
    groups.emplace_back(i, j);
    i = j;
  }
  if (groups.size() < 2) return;
  KvGeStackAllocator& stack = *allocator_;
  // First every stretch between known points that is known or lies on the surface, so that the
  // widths below see them all.
  std::vector<bool> settled(groups.size(), false);
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    const KvGeKnownPoint& a = sorted[size_t(groups[g].second - 1)];
    const KvGeKnownPoint& b = sorted[size_t(groups[g + 1].first)];
    bool linked = false;
    for (int32_t k = 0; k < links_.length() && !linked; ++k) {
      const Link& l = links_[k];
      if ((l.id0 == a.vertexId && l.id1 == b.vertexId) ||
          (l.id0 == b.vertexId && l.id1 == a.vertexId)) {
        links_.writableAt(k).pairIndex = a.index;
        linked = true;
      }
    }
    if (linked) {
      settled[g] = true;
      continue;
    }
    if (!a.synthetic && !b.synthetic) {
      KvGeStackAllocatorScope scope(stack);
      const KvGePoint3d probe =
          curve_->evalPoint(kProbeWeight * a.param + (1.0 - kProbeWeight) * b.param);
      KvGePoint2d uv(0.0, 0.0);
      if (wholeSurface_.closestParam(*surface_, probe, tolerance_, uv, -1)) {
        const KvGeCurvePiece piece(*curve_, KvGeRange{a.param, b.param}, allocator_, true);
        KvGeCurve2d* uvCurve = nullptr;
        KvGeRange uvRange;
        if (testOverlap(piece, uvCurve, uvRange)) {
          OverlapResult o;
          o.result.range = {a.param, b.param};
          o.result.uvCurve = uvCurve;
          o.result.uvRange = uvRange;
          o.id0 = a.vertexId;
          o.id1 = b.vertexId;
          overlapResults_.pushBack(o);
          settled[g] = true;
        }
      }
    }
  }
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    if (settled[g]) continue;
    const KvGeKnownPoint& a = sorted[size_t(groups[g].second - 1)];
    const KvGeKnownPoint& b = sorted[size_t(groups[g + 1].first)];
    auto widthAt = [&](const KvGeKnownPoint& p) {
      KvGeTolerance tol = tolerance_;
      tol.equalPoint = std::max(tol.equalPoint, p.tolerance);
      const KvArray<KvGeCurveSurfaceIntersection> overlaps = overlapList();
      const KvGeRange width =
          kvgeEstimateRootWidth(*curve_, *surface_, wholeCurve_, wholeSurface_, p.param, p.uv,
                                overlaps.data(), overlaps.length(), curveSpeed_, true, tol,
                                paramTolerance_);
      // The width keeps the stretch out of the search; a stretch the curve lies on is an overlap
      // and must come out as one, not vanish behind a border hit.
      acceptStretch(wholeCurve_, wholeSurface_, p.param, p.uv, width, p.vertexId);
      return width;
    };
    double lower = a.param, upper = b.param;
    for (int32_t i = groups[g].first; i < groups[g].second; ++i)
      if (!sorted[size_t(i)].synthetic)
        lower = std::max(lower, widthAt(sorted[size_t(i)]).upperBound);
    for (int32_t i = groups[g + 1].first; i < groups[g + 1].second; ++i)
      if (!sorted[size_t(i)].synthetic)
        upper = std::min(upper, widthAt(sorted[size_t(i)]).lowerBound);
    if (upper - lower > paramTolerance_) searchRanges_.pushBack(KvGeRange{lower, upper});
  }
}

bool KvGeCurveSurfaceGenericIntersector::testOverlap(const KvGeCurvePiece& curvePiece,
                                                     KvGeCurve2d*& uvCurve, KvGeRange& uvRange) {
  uvCurve = nullptr;
  std::unique_ptr<KvGeCurve2d> image;
  KvGeParamInterval imageInterval;
  if (!kvgeProjectCurveOnSurface(*curve_,
                                 KvGeParamInterval(curvePiece.lower(), curvePiece.upper()),
                                 *surface_, image, imageInterval, tolerance_, kParametrize))
    return false;
  if (!image || !imageInterval.boundedBelow || !imageInterval.boundedAbove) return false;
  const KvGeTolerance onCurve{tolerance_.equalVector, 2 * tolerance_.equalPoint};
  const double lo = imageInterval.lowerBound, hi = imageInterval.upperBound;
  auto onPiece = [&](double s) {
    const KvGePoint3d p = surface_->evalPoint(image->evalPoint(s));
    double t =
        curvePiece.lower() + (s - lo) / (hi > lo ? hi - lo : 1.0) * widthOf(curvePiece.interval);
    return curvePiece.closestParam(*curve_, p, onCurve, t, -1);
  };
  std::optional<KvGeRegionIndicator> indicator;
  if (region_) indicator.emplace(regionIndicator(tolerance_.equalPoint));
  for (int32_t k = 1; k < kOverlapSamples; ++k) {
    const double s = lo + double(k) / kOverlapSamples * (hi - lo);
    if (!onPiece(s)) return false;
    if (indicator && !kvgeIsUvInsideFace(image->evalPoint(s), *surface_, uRange_, vRange_,
                                         &*indicator, region_, tolerance_))
      return false;
  }
  // A spline image is checked at its knots and between them as well; a closed form has none.
  if (image->kind() == kNurbCurve2d) {
    const KvGeNurbCurve2d& spline = static_cast<const KvGeNurbCurve2d&>(*image);
    const int32_t knots = spline.numKnots();
    for (int32_t i = 0; i < knots; ++i) {
      const double knot = spline.knotAt(i);
      if (knot < lo || knot > hi) continue;
      if (!onPiece(knot)) return false;
      if (i + 1 < knots) {
        const double mid = 0.5 * (knot + spline.knotAt(i + 1));
        if (mid > knot && mid <= hi && !onPiece(mid)) return false;
      }
    }
  }
  uvRange = {lo, hi};
  uvCurve = image.release();
  return true;
}

void KvGeCurveSurfaceGenericIntersector::buildSpanBoxes() {
  for (const KvGeRange& r : searchRanges_)
    kvgeCurveSpanBoxes(*curve_, r, curveSpans_, paramTolerance_);
  if (!curveSpans_.isEmpty())
    kvgeSurfaceSpanBoxes(*surface_, uRange_, vRange_, surfaceSpans_, paramTolerance_,
                         paramTolerance_);
}

void KvGeCurveSurfaceGenericIntersector::findCandidatePairs() {
  const double tol = tolerance_.equalPoint;
  for (int32_t i = 0; i < curveSpans_.length(); ++i) {
    const KvGeExtents3d& c = curveSpans_[i].box;
    for (int32_t j = 0; j < surfaceSpans_.length(); ++j) {
      const KvGeExtents3d& s = surfaceSpans_[j].box;
      bool touch = true;
      for (int32_t k = 0; k < 3 && touch; ++k)
        touch = s.minPoint[k] - tol <= c.maxPoint[k] && s.maxPoint[k] + tol >= c.minPoint[k];
      if (touch) pairs_.pushBack(Pair{i, j});
    }
  }
}

void KvGeCurveSurfaceGenericIntersector::solvePair(const KvGeCurvePiece& curvePiece,
                                                   const KvGeSurfacePiece& surfacePiece) {
  const double tol = tolerance_.equalPoint;
  double lengths[3] = {curvePiece.length(*curve_), surfacePiece.netLength(0, *surface_),
                       surfacePiece.netLength(1, *surface_)};
  const double widths[3] = {widthOf(curvePiece.interval), widthOf(surfacePiece.uInterval),
                            widthOf(surfacePiece.vInterval)};
  double* speeds[3] = {&curveSpeed_, &uSpeed_, &vSpeed_};
  for (int32_t i = 0; i < 3; ++i)
    *speeds[i] = widths[i] > 0 ? lengths[i] / widths[i] : 0.0;
  for (double& l : lengths)
    l = std::max(l, tol);
  const double longest = std::max({lengths[0], lengths[1], lengths[2]});
  for (int32_t i = 0; i < 3; ++i)
    baseSplits_[i] = roundHalfUp(std::log2(longest / lengths[i]));
  stepsOfPair_ = 0;
  subdivide(curvePiece, surfacePiece, baseSplits_[0], baseSplits_[1], baseSplits_[2], 0);
}

void KvGeCurveSurfaceGenericIntersector::subdivide(const KvGeCurvePiece& c,
                                                   const KvGeSurfacePiece& s, int32_t nC,
                                                   int32_t nU, int32_t nV, int32_t depth) {
  // The message names this engine; the curves engine's name would send a reader to the wrong one.
  if (depth >= kMaxDepth)
    throw KvError(eGeneralModelingFailure,
                  "KvGeCurveSurfaceGenericIntersector: infinite recursion");
  if (++stepsOfPair_ > kMaxStepsPerPair)
    throw KvError(eGeneralModelingFailure, "KvGeCurveSurfaceGenericIntersector: too many steps");
  KvGeStackAllocator& stack = *allocator_;
  KvGeStackAllocatorScope scope(stack);
  const KvGeExtents3d boxC = c.boundingBox(*curve_);
  const KvGeExtents3d boxS = s.boundingBox(*surface_);
  if (boxC.isSeparatedFrom(boxS, tolerance_) || boxC.isFartherThan(boxS, tolerance_)) return;
  if (kvgeSurfaceCurveHullsSeparated(s, c, *curve_, *surface_, tolerance_, stack)) return;
  for (const KvGeRange& r : excludedRanges_)
    if (c.lower() >= r.lowerBound && c.upper() <= r.upperBound) return;

  double t = 0.5 * (c.lower() + c.upper());
  KvGePoint2d uv(0.5 * (s.uInterval.lowerBound + s.uInterval.upperBound),
                 0.5 * (s.vInterval.lowerBound + s.vInterval.upperBound));
  const double t0 = t;
  const bool onSurface =
      s.closestParam(*surface_, curvePoint(*curve_, c, t0), tolerance_, uv, kStartProjectionSteps);
  const KvGePoint2d uv0 = uv;
  double residual = 0.0;
  bool solved = kvgeCurveSurfaceNewton(*curve_, *surface_, c, s, t, uv, tolerance_.equalPoint,
                                       kNewtonIterations, kNewtonConverging, residual);
  if (solved || onSurface) {
    const bool refine = !solved;
    if (refine) {
      t = t0;
      uv = uv0;
    }
    const KvGeRange width = acceptRoot(wholeCurve_, wholeSurface_, t, uv, refine);
    excludedRanges_.pushBack(width);
    KvGeCurvePiece parts[2];
    const int32_t bits =
        c.cutOut(width.lowerBound, width.upperBound, parts[0], parts[1], &stack, 1e-9);
    for (int32_t i = 0; i < 2; ++i) {
      if (!(bits & (1 << i))) continue;
      const KvGeCurvePiece& part = parts[i];
      if (part.lower() <= c.lower() && part.upper() >= c.upper())
        throw KvError(eGeneralModelingFailure,
                      "KvGeCurveSurfaceGenericIntersector: interval has not been reduced, "
                      "potential infinite recursion");
      const double ratio = widthOf(part.interval) / widthOf(c.interval);
      subdivide(part, s, nC + roundHalfUp(-std::log2(ratio)), nU, nV, depth + 1);
    }
    return;
  }

  const int32_t m = std::min({nU - baseSplits_[1], nV - baseSplits_[2], nC - baseSplits_[0]});
  if (!(m < kMaxSplitsBeyondBase && nC < kMaxSplits && nU < kMaxSplits && nV < kMaxSplits)) return;
  const int32_t least = std::min({nC, nU, nV});
  KvGeCurvePiece curves[2];
  int32_t curveCount = 1;
  if (nC == least) {
    const double mid = c.snapToKnot(0.5 * (c.lower() + c.upper()));
    if (c.split(mid, curves[0], curves[1], &stack, paramTolerance_) != 3) return;
    curveCount = 2;
  } else {
    curves[0] = c;
  }
  KvGeSurfacePiece surfaces[4];
  int32_t surfaceCount = 1;
  surfaces[0] = s;
  for (int32_t d = 0; d < 2; ++d) {
    if ((d == 0 ? nU : nV) != least) continue;
    KvGeSurfacePiece halves[4];
    for (int32_t k = 0; k < surfaceCount; ++k) {
      const KvGeSurfacePiece& piece = surfaces[k];
      const KvGeRange& r = piece.interval(d);
      const double mid = piece.snapToKnot(d, 0.5 * (r.lowerBound + r.upperBound));
      if (piece.split(d, mid, halves[2 * k], halves[2 * k + 1], &stack, paramTolerance_) != 3)
        return;
    }
    surfaceCount *= 2;
    for (int32_t k = 0; k < surfaceCount; ++k)
      surfaces[k] = std::move(halves[k]);
  }
  const int32_t nextC = nC == least ? nC + 1 : nC;
  const int32_t nextU = nU == least ? nU + 1 : nU;
  const int32_t nextV = nV == least ? nV + 1 : nV;
  for (int32_t i = 0; i < curveCount; ++i)
    for (int32_t k = 0; k < surfaceCount; ++k)
      subdivide(curves[i], surfaces[k], nextC, nextU, nextV, depth + 1);
}

KvGeRange KvGeCurveSurfaceGenericIntersector::acceptRoot(const KvGeCurvePiece& curvePiece,
                                                         const KvGeSurfacePiece& surfacePiece,
                                                         double t, const KvGePoint2d& uv,
                                                         bool refine) {
  bool excluded = false;
  for (const KvGeRange& r : excludedRanges_)
    excluded = excluded || contains(r, t);
  // A root on the region's boundary is the caller's known point or a neighbour face's root.
  bool accepted = true;
  if (region_) {
    KvGeRegionIndicator indicator = regionIndicator(paramTolerance_);
    accepted = indicator.classifyPoint(uv) == KvGeRegionIndicator::kInside;
  }
  KvGeTolerance tol = tolerance_;
  tol.equalPoint = std::max(tol.equalPoint, 0.0);
  const KvArray<KvGeCurveSurfaceIntersection> overlaps = overlapList();
  const KvGeRange width =
      kvgeEstimateRootWidth(*curve_, *surface_, curvePiece, surfacePiece, t, uv, overlaps.data(),
                            overlaps.length(), curveSpeed_, true, tol, paramTolerance_);
  if (accepted && !excluded && !acceptStretch(curvePiece, surfacePiece, t, uv, width, 0)) {
    double at = t;
    KvGePoint2d atUv = uv;
    if (refine) refineRoot(curvePiece, surfacePiece, at, atUv, width);
    KvGeCurveSurfaceIntersection r;
    r.uv = atUv;
    r.param = at;
    r.range = width;
    pointResults_.pushBack(r);
  }
  return width;
}

bool KvGeCurveSurfaceGenericIntersector::acceptStretch(const KvGeCurvePiece& curvePiece,
                                                       const KvGeSurfacePiece& surfacePiece,
                                                       double t, const KvGePoint2d& uv,
                                                       const KvGeRange& width, int32_t vertexId) {
  // Within the tolerance a touch and a stretch lying on the surface look alike: both keep the
  // curve near the surface over a width. They part when the tolerance tightens: a touch narrows
  // with the root of the tolerance (a sixteenth of it leaves a quarter of the width), a stretch
  // keeps its width but for the ends where the curve leaves. A stretch found between the border
  // hits would be an overlap (the known points' test); one found by a root inside the problem is
  // the same overlap.
  constexpr double kTightening = 1.0 / 16.0;
  constexpr double kKeptShare = 0.75;
  const double tolP = tolerance_.equalPoint;
  if (!(widthOf(width) > paramTolerance_) ||
      !(kvgeApproxArcLength(*curve_, width, 3) > kStretchLengths * tolP))
    return false;
  KvGeTolerance tight = tolerance_;
  tight.equalPoint = tolP * kTightening;
  const KvArray<KvGeCurveSurfaceIntersection> overlaps = overlapList();
  const KvGeRange narrow =
      kvgeEstimateRootWidth(*curve_, *surface_, curvePiece, surfacePiece, t, uv, overlaps.data(),
                            overlaps.length(), curveSpeed_, false, tight, paramTolerance_);
  if (!(widthOf(narrow) >= kKeptShare * widthOf(width))) return false;
  // The width ends where the curve has left the surface already (its bracket overshoots): the
  // stretch itself ends where the curve last lies on it, found by halving towards the root.
  const auto settle = [&](double inner, double outer) {
    KvGePoint2d at = uv;
    for (int32_t i = 0; i < kSettleHalvings && std::fabs(outer - inner) > paramTolerance_; ++i) {
      const double mid = 0.5 * (inner + outer);
      KvGePoint2d probe = at;
      if (surfacePiece.closestParam(*surface_, curve_->evalPoint(mid), tolerance_, probe,
                                    kRefineProjectionSteps)) {
        inner = mid;
        at = probe;
      } else {
        outer = mid;
      }
    }
    return inner;
  };
  const KvGeRange stretch{settle(t, width.lowerBound), settle(t, width.upperBound)};
  if (!(widthOf(stretch) > paramTolerance_)) return false;
  // The stretch may run out of the face past the point it was found from: only its pieces on the
  // face are overlaps.
  KvArray<KvGeRange> spans;
  KvArray<KvGePoint3d> touches;
  std::optional<KvGeRegionIndicator> indicator;
  if (region_) indicator.emplace(regionIndicator(tolP));
  kvgeClipCurveByFace(*curve_, stretch, spans, touches, *surface_, uRange_, vRange_,
                      indicator ? &*indicator : nullptr, region_, tolerance_);
  // What overlaps found before and the caller's links of two known points (overlaps the caller
  // reports itself) explain already is no new overlap: only the rest of each span is tested.
  std::vector<KvGeRange> explained;
  for (const OverlapResult& o : overlapResults_) explained.push_back(o.result.range);
  for (const Link& l : links_) {
    double ends[2] = {1e100, 1e100};
    for (const KvGeKnownPoint& k : knownPoints_) {
      if (k.synthetic || k.vertexId == 0) continue;
      if (k.vertexId == l.id0) ends[0] = k.param;
      if (k.vertexId == l.id1) ends[1] = k.param;
    }
    if (ends[0] < 1e99 && ends[1] < 1e99)
      explained.push_back({std::min(ends[0], ends[1]), std::max(ends[0], ends[1])});
  }
  std::sort(explained.begin(), explained.end(),
            [](const KvGeRange& x, const KvGeRange& y) { return x.lowerBound < y.lowerBound; });
  bool any = false;
  for (const KvGeRange& span : spans) {
    std::vector<KvGeRange> rest;
    double from = span.lowerBound;
    for (const KvGeRange& e : explained) {
      if (e.upperBound < from || e.lowerBound > span.upperBound) continue;
      if (e.lowerBound > from) rest.push_back({from, e.lowerBound});
      from = std::max(from, e.upperBound);
      any = true;
    }
    if (from < span.upperBound) rest.push_back({from, span.upperBound});
    for (const KvGeRange& part : rest) {
      if (!(widthOf(part) > paramTolerance_) ||
          !(kvgeApproxArcLength(*curve_, part, 3) > kStretchLengths * tolP))
        continue;
      KvGeStackAllocatorScope scope(*allocator_);
      const KvGeCurvePiece piece(*curve_, part, allocator_, true);
      KvGeCurve2d* uvCurve = nullptr;
      KvGeRange uvRange;
      if (!testOverlap(piece, uvCurve, uvRange)) continue;
      OverlapResult o;
      o.result.range = part;
      o.result.uvCurve = uvCurve;
      o.result.uvRange = uvRange;
      // A known point at an end of the stretch names that end.
      o.id0 = std::fabs(part.lowerBound - t) <= paramTolerance_ ? vertexId : 0;
      o.id1 = std::fabs(part.upperBound - t) <= paramTolerance_ ? vertexId : 0;
      overlapResults_.pushBack(o);
      any = true;
    }
  }
  return any;
}

bool KvGeCurveSurfaceGenericIntersector::refineRoot(const KvGeCurvePiece& curvePiece,
                                                    const KvGeSurfacePiece& surfacePiece, double& t,
                                                    KvGePoint2d& uv, const KvGeRange& range) const {
  KvGePoint2d last = uv;
  auto distance = [&](double s) -> double {
    try {
      const KvGePoint3d p = curvePoint(*curve_, curvePiece, s);
      // A search of the whole surface that cannot converge for rounding alone exhausts its
      // budget at each of the minimiser's steps, for every root of a curve running near the
      // surface.
      const KvGeTolerance tol = roundingTolerance(tolerance_, p);
      KvGePoint2d at = uv;
      if (!surfacePiece.closestParam(*surface_, p, tol, at, kRefineProjectionSteps)) {
        at = uv;
        ++refineSearches_;
        surfacePiece.closestParam(*surface_, p, tol, at, -1);
      }
      last = at;
      return surface_->evalPoint(at).distanceTo(p);
    } catch (const KvError&) {
      return 1e100;
    }
  };
  double best = t;
  const double value =
      kvgeGoldenSectionMinimize(range.lowerBound, range.upperBound, distance, kRefineSteps, &best);
  if (!(value < tolerance_.equalPoint)) return false;
  distance(best);
  t = best;
  uv = last;
  return true;
}

void KvGeCurveSurfaceGenericIntersector::mergePointResults() {
  for (bool changed = true; changed && pointResults_.length() > 1;) {
    changed = false;
    const int32_t n = pointResults_.length();
    std::vector<KvGeCurveSurfaceIntersection> items(pointResults_.begin(), pointResults_.end());
    std::vector<char> present(size_t(n), 1);
    // The length estimate between two results runs through both their points, so it is never
    // shorter than their distance: a pair further apart than twice the tolerance (rounding
    // aside) never merges, and is told without the estimate's evaluations. Thousands of results
    // (a curve lying on the surface) meet every other one here.
    std::vector<KvGePoint3d> at(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      at[size_t(i)] = curve_->evalPoint(items[size_t(i)].param);
    const double apart = 2.0 * tolerance_.equalPoint;
    for (int32_t i = 0; i < n; ++i) {
      if (!present[size_t(i)]) continue;
      for (int32_t j = 0; j < n; ++j) {
        if (j == i || !present[size_t(j)]) continue;
        if (!(std::fabs(items[size_t(i)].param - items[size_t(j)].param) < paramTolerance_) &&
            at[size_t(i)].distanceTo(at[size_t(j)]) > apart)
          continue;
        KvGeCurveSurfaceIntersection kept;
        if (!mergeTwoPoints(items[size_t(i)], items[size_t(j)], kept)) continue;
        items[size_t(i)] = kept;
        at[size_t(i)] = curve_->evalPoint(kept.param);
        present[size_t(j)] = 0;
        changed = true;
      }
    }
    if (!changed) break;
    pointResults_.clear();
    for (int32_t i = 0; i < n; ++i)
      if (present[size_t(i)]) pointResults_.pushBack(items[size_t(i)]);
  }
}

bool KvGeCurveSurfaceGenericIntersector::mergeTwoPoints(const KvGeCurveSurfaceIntersection& a,
                                                        const KvGeCurveSurfaceIntersection& b,
                                                        KvGeCurveSurfaceIntersection& kept) const {
  const double lo = std::min(a.param, b.param), hi = std::max(a.param, b.param);
  if (!(hi - lo < paramTolerance_) &&
      !(kvgeApproxArcLength(*curve_, KvGeRange{lo, hi}, 3) < tolerance_.equalPoint))
    return false;
  const double gapA = curve_->evalPoint(a.param).distanceTo(surface_->evalPoint(a.uv));
  const double gapB = curve_->evalPoint(b.param).distanceTo(surface_->evalPoint(b.uv));
  kept = gapB < gapA ? b : a;
  return true;
}
