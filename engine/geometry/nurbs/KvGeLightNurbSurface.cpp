#include "KvGeLightNurbSurface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeBsplineKernels.h"
#include "KvGeKnotSequence.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbSurfaceImpl.h"
#include "KvGeScratchArray.h"

namespace {

// The non-zero basis functions of one direction and their derivatives up to count at t:
// values(k, j) is the k-th derivative of function span - p + j. On the stack for the degrees
// drawings use.
struct Basis {
  Basis(int32_t count, int32_t p) : values(count + 1, p + 1, space, kSpace) {}
  static constexpr size_t kSpace = 64;
  int32_t span = 0;
  double space[kSpace];
  KvGeScratchArray values;
};

// clamp takes t to the natural range first; otherwise a parameter beyond it is evaluated by the
// end span's polynomial, as the light curve does.
void basisAt(Basis& b, const double* knots, int32_t n, int32_t p, double t, int32_t count,
             double spanTolerance, bool clamp) {
  if (clamp) t = std::clamp(t, knots[p], knots[n]);
  int32_t span = kvgeFindSpan(t, p, knots, n + p + 1, spanTolerance, false);
  // An interior knot as repeated as the end knots leaves an empty span at the domain's end.
  while (span > p && !(knots[span] < knots[span + 1])) --span;
  while (span < n - 1 && !(knots[span] < knots[span + 1])) ++span;
  b.span = span;
  if (!(knots[span] < knots[span + 1])) {
    // Every knot the same: the direction has one point.
    b.values(0, p) = 1.0;
    return;
  }
  kvgeBasisFunctionsAndDerivatives(t, p, count, span, knots, b.values.data(), count + 1, p + 1);
}

}  // namespace

namespace {

[[noreturn]] void raiseNoAllocator() {
  throw KvError(eInvalidInput, "Allocator must be set for KvGeLightNurbSurface");
}

template <class T>
T* allocateBlock(KvGeAllocator& allocator, int64_t count) {
  if (count <= 0) return nullptr;
  void* block = allocator.allocate(size_t(count) * sizeof(T));
  if (block == nullptr) throw KvError(eOutOfMemory);
  return static_cast<T*>(block);
}

}  // namespace

// The blocks of one record being filled, returned to their allocator unless handed over, so that
// an exception half-way leaves nothing behind.
struct KvGeLightNurbSurface::Blocks {
  Blocks(KvGeAllocator* owner, int32_t uCount, int32_t vCount, int32_t countU, int32_t countV,
         int32_t weightCountU, int32_t weightCountV)
      : allocator(owner), numU(uCount), numV(vCount), pointsU(countU), pointsV(countV),
        weightsU(weightCountU), weightsV(weightCountV) {
    if (allocator == nullptr) raiseNoAllocator();
    u = allocateBlock<double>(*allocator, numU);
    v = allocateBlock<double>(*allocator, numV);
    points = allocateBlock<KvGePoint3d>(*allocator, int64_t(pointsU) * pointsV);
    weights = allocateBlock<double>(*allocator, int64_t(weightsU) * weightsV);
  }
  ~Blocks() {
    for (void* block : {static_cast<void*>(u), static_cast<void*>(v), static_cast<void*>(points),
                        static_cast<void*>(weights)})
      if (block) allocator->release(block);
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  void giveTo(KvGeLightNurbSurface& surface) {
    surface.adopt(u, numU, v, numV, points, pointsU, pointsV, weights, weightsU, weightsV);
    u = v = weights = nullptr;
    points = nullptr;
  }

  KvGeAllocator* allocator;
  int32_t numU, numV, pointsU, pointsV, weightsU, weightsV;
  double* u = nullptr;
  double* v = nullptr;
  KvGePoint3d* points = nullptr;
  double* weights = nullptr;
};

KvGeLightNurbSurface::KvGeLightNurbSurface(KvGeLightNurbSurface&& other) noexcept {
  *this = std::move(other);
}

KvGeLightNurbSurface& KvGeLightNurbSurface::operator=(KvGeLightNurbSurface&& other) noexcept {
  if (this == &other) return *this;
  clear();
  uKnots = other.uKnots;
  numUKnots = other.numUKnots;
  vKnots = other.vKnots;
  numVKnots = other.numVKnots;
  controlPoints = other.controlPoints;
  numControlPointsU = other.numControlPointsU;
  numControlPointsV = other.numControlPointsV;
  weights = other.weights;
  numWeightsU = other.numWeightsU;
  numWeightsV = other.numWeightsV;
  allocator = other.allocator;
  other.forget();
  return *this;
}

void KvGeLightNurbSurface::forget() {
  uKnots = vKnots = weights = nullptr;
  controlPoints = nullptr;
  numUKnots = numVKnots = numControlPointsU = numControlPointsV = numWeightsU = numWeightsV = 0;
}

void KvGeLightNurbSurface::clear() {
  if (allocator != nullptr) {
    if (uKnots) allocator->release(const_cast<double*>(uKnots));
    if (vKnots) allocator->release(const_cast<double*>(vKnots));
    if (controlPoints) allocator->release(const_cast<KvGePoint3d*>(controlPoints));
    if (weights && isRational()) allocator->release(const_cast<double*>(weights));
  }
  forget();
}

void KvGeLightNurbSurface::adopt(double* uBlock, int32_t uCount, double* vBlock, int32_t vCount,
                                 KvGePoint3d* pointBlock, int32_t countU, int32_t countV,
                                 double* weightBlock, int32_t weightCountU,
                                 int32_t weightCountV) {
  clear();
  uKnots = uBlock;
  numUKnots = uCount;
  vKnots = vBlock;
  numVKnots = vCount;
  controlPoints = pointBlock;
  numControlPointsU = countU;
  numControlPointsV = countV;
  weights = weightBlock;
  numWeightsU = weightCountU;
  numWeightsV = weightCountV;
}

void KvGeLightNurbSurface::set(const double* uKnotValues, int32_t uKnotCount,
                               const double* vKnotValues, int32_t vKnotCount,
                               const KvGePoint3d* points, int32_t pointCountU,
                               int32_t pointCountV, const double* weightValues,
                               int32_t weightCountU, int32_t weightCountV) {
  if (allocator == nullptr) {
    forget();
    raiseNoAllocator();
  }
  const int64_t pointCount = int64_t(pointCountU) * pointCountV;
  const int64_t weightCount = int64_t(weightCountU) * weightCountV;
  if (uKnotCount < 0 || vKnotCount < 0 || pointCountU < 0 || pointCountV < 0 ||
      weightCountU < 0 || weightCountV < 0 || (uKnotCount && !uKnotValues) ||
      (vKnotCount && !vKnotValues) || (pointCount && !points) || (weightCount && !weightValues)) {
    clear();
    throw KvError(eInvalidInput, "Light NURBS surface arrays of %d x %d knots and %d x %d control "
                  "points are not given", int(uKnotCount), int(vKnotCount), int(pointCountU),
                  int(pointCountV));
  }
  // Copied before the current arrays go: the source may be this record's own.
  Blocks blocks(allocator, uKnotCount, vKnotCount, pointCountU, pointCountV, weightCountU,
                weightCountV);
  if (uKnotCount) std::memcpy(blocks.u, uKnotValues, size_t(uKnotCount) * sizeof(double));
  if (vKnotCount) std::memcpy(blocks.v, vKnotValues, size_t(vKnotCount) * sizeof(double));
  if (pointCount)
    std::memcpy(static_cast<void*>(blocks.points), points, size_t(pointCount) * sizeof(KvGePoint3d));
  if (weightCount) std::memcpy(blocks.weights, weightValues, size_t(weightCount) * sizeof(double));
  blocks.giveTo(*this);
}

KvGeLightNurbSurface::Arrays KvGeLightNurbSurface::allocateArrays(
    int32_t uKnotCount, int32_t vKnotCount, int32_t pointCountU, int32_t pointCountV,
    int32_t weightCountU, int32_t weightCountV) {
  if (allocator == nullptr) {
    forget();
    raiseNoAllocator();
  }
  if (uKnotCount < 0 || vKnotCount < 0 || pointCountU < 0 || pointCountV < 0 ||
      weightCountU < 0 || weightCountV < 0) {
    clear();
    throw KvError(eInvalidInput, "Light NURBS surface arrays of %d x %d knots and %d x %d control "
                  "points are not given", int(uKnotCount), int(vKnotCount), int(pointCountU),
                  int(pointCountV));
  }
  Blocks blocks(allocator, uKnotCount, vKnotCount, pointCountU, pointCountV, weightCountU,
                weightCountV);
  std::fill_n(blocks.points, int64_t(pointCountU) * pointCountV, KvGePoint3d());
  const Arrays arrays{blocks.u, blocks.v, blocks.points, blocks.weights};
  blocks.giveTo(*this);
  return arrays;
}

void KvGeLightNurbSurface::setView(const double* uKnotValues, int32_t uKnotCount,
                                   const double* vKnotValues, int32_t vKnotCount,
                                   const KvGePoint3d* points, int32_t pointCountU,
                                   int32_t pointCountV, const double* weightValues,
                                   int32_t weightCountU, int32_t weightCountV) {
  clear();
  allocator = nullptr;
  adopt(const_cast<double*>(uKnotValues), uKnotCount, const_cast<double*>(vKnotValues),
        vKnotCount, const_cast<KvGePoint3d*>(points), pointCountU, pointCountV,
        const_cast<double*>(weightValues), weightCountU, weightCountV);
}

void KvGeLightNurbSurface::copyFrom(const KvGeLightNurbSurface& other) {
  if (&other == this) return;
  set(other.uKnots, other.numUKnots, other.vKnots, other.numVKnots, other.controlPoints,
      other.numControlPointsU, other.numControlPointsV, other.weights, other.numWeightsU,
      other.numWeightsV);
}

void KvGeLightNurbSurface::setViewOf(const KvGeNurbSurface& surface) {
  clear();
  allocator = nullptr;
  const auto* impl = surface.implOfKind<KvGeNurbSurfaceImpl>(kNurbSurface);
  if (impl == nullptr) return;
  const bool hasPoints = !impl->controlPoints_.isEmpty();
  const bool hasWeights = !impl->weights_.isEmpty();
  setView(impl->knotsU_.asArray().data(), impl->knotsU_.length(), impl->knotsV_.asArray().data(),
          impl->knotsV_.length(), hasPoints ? impl->controlPoints_.data() : nullptr,
          hasPoints ? impl->numU_ : 0, hasPoints ? impl->numV_ : 0,
          hasWeights ? impl->weights_.data() : nullptr, hasWeights ? impl->numU_ : 0,
          hasWeights ? impl->numV_ : 0);
}

KvGeExtents3d KvGeLightNurbSurface::controlPointsExtents() const {
  KvGeExtents3d box;
  const int64_t count = int64_t(numControlPointsU) * numControlPointsV;
  if (controlPoints && count > 0)
    box.addPoints(std::span<const KvGePoint3d>(controlPoints, size_t(count)));
  return box;
}

bool KvGeLightNurbSurface::isValid() const {
  if (!uKnots || !vKnots || !controlPoints || degreeU() < 1 || degreeV() < 1 ||
      numControlPointsU < degreeU() + 1 || numControlPointsV < degreeV() + 1)
    return false;
  if (numWeightsU == 0 && numWeightsV == 0) return true;
  return weights && numWeightsU == numControlPointsU && numWeightsV == numControlPointsV;
}

void KvGeLightNurbSurface::evaluate(double u, double v, KvGePoint3d* out, int32_t n,
                                    int32_t stride, double spanToleranceU,
                                    double spanToleranceV) const {
  if (!out || n < 1) return;
  const auto put = [&](int32_t i, int32_t j, const KvGeVector3d& value) {
    out[size_t(i) * size_t(stride) + size_t(j)] = KvGePoint3d(value.x, value.y, value.z);
  };
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; i + j < n; ++j) put(i, j, {});
  if (!isValid() || !std::isfinite(u) || !std::isfinite(v)) return;
  const int32_t p = degreeU(), q = degreeV(), order = n - 1;
  const bool rational = isRational();
  // Above a direction's degree the homogeneous derivatives vanish (the table stays zero
  // there); the quotient rule below still runs over every order.
  const int32_t du = std::min(order, p), dv = std::min(order, q);
  Basis bu(du, p), bv(dv, q);
  basisAt(bu, uKnots, numControlPointsU, p, u, du, spanToleranceU, false);
  basisAt(bv, vKnots, numControlPointsV, q, v, dv, spanToleranceV, false);
  // Homogeneous partial derivatives A(k, l) = d^(k+l) (w S) / du^k dv^l and W(k, l) of the
  // weight, in an n x n table of their own.
  constexpr int32_t kLocal = 16;
  KvGeVector3d local[kLocal];
  std::vector<KvGeVector3d> heap;
  KvGeVector3d* table = local;
  if (size_t(n) * size_t(n) > size_t(kLocal)) {
    heap.resize(size_t(n) * size_t(n));
    table = heap.data();
  }
  for (int32_t i = 0; i < n * n; ++i) table[i] = {};
  double weightSpace[kLocal];
  KvGeScratchArray w(n, n, weightSpace, kLocal);
  for (int32_t k = 0; k <= du; ++k)
    for (int32_t l = 0; l <= std::min(dv, order - k); ++l)
      kvgeSurfaceHomogeneousPoint(bu.span, bv.span, p, q, controlPoints, numControlPointsV,
                                  rational ? weights : nullptr, numControlPointsV,
                                  bu.values.row(k), bv.values.row(l),
                                  table[size_t(k) * size_t(n) + size_t(l)], w(k, l));
  if (rational) kvgeRationalSurfaceDerivatives(table, n, n, w.data(), n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; i + j < n; ++j) put(i, j, table[size_t(i) * size_t(n) + size_t(j)]);
}

void KvGeLightNurbSurface::isoLine(int32_t d, double t, double spanTolerance, bool clamp,
                                   KvArray<KvGePoint3d>& points,
                                   KvArray<double>& lineWeights) const {
  const bool fixedU = d == 0;
  const double* fixedKnots = fixedU ? uKnots : vKnots;
  const int32_t fixedCount = fixedU ? numControlPointsU : numControlPointsV;
  const int32_t fixedDegree = fixedU ? degreeU() : degreeV();
  const int32_t freeCount = fixedU ? numControlPointsV : numControlPointsU;
  const bool rational = isRational();
  Basis basis(0, fixedDegree);
  basisAt(basis, fixedKnots, fixedCount, fixedDegree, t, 0, spanTolerance, clamp);
  points.clear();
  lineWeights.clear();
  points.reserve(freeCount);
  for (int32_t k = 0; k < freeCount; ++k) {
    KvGeVector3d sum;
    double weightSum = 0.0;
    for (int32_t a = 0; a <= fixedDegree; ++a) {
      const int32_t f = basis.span - fixedDegree + a;
      const int32_t index = fixedU ? f * numControlPointsV + k : k * numControlPointsV + f;
      const double weight = rational ? weights[index] : 1.0;
      const double n = basis.values(0, a);
      sum += controlPoints[index].asVector() * (weight * n);
      weightSum += weight * n;
    }
    points.append(KvGePoint3d::kOrigin + sum * (1.0 / (weightSum != 0.0 ? weightSum : 1.0)));
    if (rational) lineWeights.append(weightSum);
  }
}

bool KvGeLightNurbSurface::getIsoCurve(int32_t d, double t, double lo, double hi,
                                       KvGeLightNurbCurve& out, double toleranceU,
                                       double toleranceV) const {
  if (!isValid() || (d != 0 && d != 1) || !std::isfinite(t)) return false;
  const bool fixedU = d == 0;
  const double* freeKnots = fixedU ? vKnots : uKnots;
  const int32_t freeKnotCount = fixedU ? numVKnots : numUKnots;
  const int32_t freeCount = fixedU ? numControlPointsV : numControlPointsU;
  const int32_t freeDegree = fixedU ? degreeV() : degreeU();
  const double freeTolerance = fixedU ? toleranceV : toleranceU;
  const double start = freeKnots[freeDegree], end = freeKnots[freeCount];
  if (!(hi - lo > freeTolerance) || !(std::min(hi, end) - std::max(lo, start) > freeTolerance))
    return false;
  KvArray<KvGePoint3d> points;
  KvArray<double> lineWeights;
  // The span of t as evaluate finds it, unclamped: the curve is the surface's at t everywhere.
  isoLine(d, t, fixedU ? toleranceU : toleranceV, false, points, lineWeights);
  // Ends within the tolerance of a clamped line's ends copy it whole: the surface's own knots
  // stay, rather than being moved by less than the tolerance onto lo and hi.
  KvGeLightNurbCurve whole;
  whole.setView(freeKnots, freeKnotCount, points.data(), points.length(),
                lineWeights.isEmpty() ? nullptr : lineWeights.data(), lineWeights.length());
  return whole.getSubCurve(lo, hi, out, false, freeTolerance);
}

bool KvGeLightNurbSurface::extractIsoCurve(bool constantV, double x, double lower, double upper,
                                           KvGeNurbCurve3d& result, double toleranceU,
                                           double toleranceV, bool periodic) const {
  if (!isValid() || !std::isfinite(x) || std::isnan(lower) || std::isnan(upper)) return false;
  const int32_t d = constantV ? 1 : 0;
  const bool fixedU = d == 0;
  const double* freeKnots = fixedU ? vKnots : uKnots;
  const int32_t freeCount = fixedU ? numControlPointsV : numControlPointsU;
  const int32_t freeDegree = fixedU ? degreeV() : degreeU();
  const double freeTolerance = fixedU ? toleranceV : toleranceU;
  const double from = std::max(lower, freeKnots[freeDegree]);
  const double to = std::min(upper, freeKnots[freeCount]);
  if (!(to - from > freeTolerance)) return false;
  KvArray<KvGePoint3d> points;
  KvArray<double> lineWeights;
  isoLine(d, x, 0.0, true, points, lineWeights);
  // Only a range narrower than the natural one cuts the curve: the whole iso-line keeps its
  // knots as they are, and the periodic form of its direction.
  const bool cut =
      from > freeKnots[freeDegree] + freeTolerance || to < freeKnots[freeCount] - freeTolerance;
  KvGeNurbCurve3d curve(freeDegree, freeCount + freeDegree + 1, freeKnots, freeCount,
                        points.data(), lineWeights.isEmpty() ? nullptr : lineWeights.data(),
                        periodic && !cut);
  if (cut) curve.hardTrimByParams(from, to);
  result = curve;
  return true;
}

namespace {

// Inserts the cut's two ends of one direction, in place, into every line of a part's net whose
// points lie pointStride apart along the direction, lines lineStride apart. lo's right polygon
// becomes the start of each line and hi's left one its end; the polygons beyond the two ends
// go to a scratch line and are dropped.
void insertCutEnds(const KvGeKnotRangeCut& cut, int32_t p, const double* knots, int32_t lines,
                   int32_t pointStride, int32_t lineStride, KvGePoint3d* points, double* weights) {
  if (cut.whole) return;
  const int32_t most = std::max(cut.lowInsertions, cut.highInsertions) + 1;
  std::vector<KvGePoint3d> dropped(size_t(std::max(most, 1)));
  std::vector<double> droppedWeights(weights ? dropped.size() : 0);
  double* scratchWeights = weights ? droppedWeights.data() : nullptr;
  if (cut.lowInsertions > 0)
    kvgeSplitSpansAtParameter(p + 1, cut.lowInsertions, cut.lo, knots + cut.first, lines, points,
                              weights, pointStride, lineStride, dropped.data(), scratchWeights, 1,
                              0, points, weights, pointStride, lineStride);
  if (cut.highInsertions > 0) {
    std::vector<double> window(size_t(p + cut.highInsertions + 1));
    kvgeKnotRangeCutHighWindow(cut, p, knots, window.data());
    const size_t at = size_t(cut.highFirst) * size_t(pointStride);
    kvgeSplitSpansAtParameter(p + 1, cut.highInsertions, cut.hi, window.data(), lines,
                              points + at, weights ? weights + at : nullptr, pointStride,
                              lineStride, points + at, weights ? weights + at : nullptr,
                              pointStride, lineStride, dropped.data(), scratchWeights, 1, 0);
  }
}

}  // namespace

bool KvGeLightNurbSurface::getSubSurface(double uLower, double uUpper, double vLower,
                                         double vUpper, KvGeLightNurbSurface& out, bool alias,
                                         double toleranceU, double toleranceV) const {
  if (!isValid()) return false;
  const int32_t p = degreeU(), q = degreeV();
  const int32_t nu = numControlPointsU, nv = numControlPointsV;
  const double u0 = uKnots[p], u1 = uKnots[nu];
  const double v0 = vKnots[q], v1 = vKnots[nv];
  if (!(uUpper - uLower > toleranceU) || !(vUpper - vLower > toleranceV) ||
      !(std::min(uUpper, u1) - std::max(uLower, u0) > toleranceU) ||
      !(std::min(vUpper, v1) - std::max(vLower, v0) > toleranceV))
    return false;
  const bool whole = std::fabs(uLower - u0) <= toleranceU && std::fabs(uUpper - u1) <= toleranceU &&
                     std::fabs(vLower - v0) <= toleranceV && std::fabs(vUpper - v1) <= toleranceV &&
                     kvgeIsClampedKnots(uKnots, numUKnots, p, toleranceU) &&
                     kvgeIsClampedKnots(vKnots, numVKnots, q, toleranceV);
  if (whole) {
    if (alias) {
      out.setView(uKnots, numUKnots, vKnots, numVKnots, controlPoints, numControlPointsU,
                  numControlPointsV, weights, numWeightsU, numWeightsV);
    } else {
      out.copyFrom(*this);
    }
    return true;
  }
  if (out.allocator == nullptr) {
    out.clear();
    raiseNoAllocator();
  }
  // Each direction is cut as the light curve cuts a polygon, so that a line of the part equals
  // the curve's part of that line; a direction asked for its whole clamped domain stays as it is.
  KvGeKnotRangeCut cu, cv;
  if (!kvgeKnotRangeCut(uLower, uUpper, p, uKnots, nu, toleranceU, cu) ||
      !kvgeKnotRangeCut(vLower, vUpper, q, vKnots, nv, toleranceV, cv))
    return false;
  const int32_t cutU = cu.count, cutV = cv.count;
  const bool rational = isRational();
  Blocks blocks(out.allocator, cutU + p + 1, cutV + q + 1, cutU, cutV, rational ? cutU : 0,
                rational ? cutV : 0);
  if (cu.whole)
    std::copy(uKnots, uKnots + numUKnots, blocks.u);
  else
    kvgeKnotRangeCutKnots(cu, p, uKnots, blocks.u);
  if (cv.whole)
    std::copy(vKnots, vKnots + numVKnots, blocks.v);
  else
    kvgeKnotRangeCutKnots(cv, q, vKnots, blocks.v);
  // The window of the net the insertions work on, row by row.
  for (int32_t i = 0; i < cutU; ++i) {
    const size_t from = size_t(cu.first + i) * size_t(nv) + size_t(cv.first);
    const size_t to = size_t(i) * size_t(cutV);
    std::copy(controlPoints + from, controlPoints + from + cutV, blocks.points + to);
    if (rational) std::copy(weights + from, weights + from + cutV, blocks.weights + to);
  }
  // u first (every v line of the window), then v (every u line of the result).
  insertCutEnds(cu, p, uKnots, cutV, cutV, 1, blocks.points, rational ? blocks.weights : nullptr);
  insertCutEnds(cv, q, vKnots, cutU, 1, cutV, blocks.points, rational ? blocks.weights : nullptr);
  blocks.giveTo(out);
  return true;
}

void KvGeLightNurbSurface::split(int32_t d, double t, KvGeLightNurbSurface& lower,
                                 KvGeLightNurbSurface& upper, double tol) const {
  lower.clear();
  upper.clear();
  if (uKnots == nullptr) return;
  if (!isValid() || (d != 0 && d != 1))
    throw KvError(eInvalidInput, "Cannot split a light NURBS surface of %d x %d knots and %d x %d "
                  "control points", int(numUKnots), int(numVKnots), int(numControlPointsU),
                  int(numControlPointsV));
  const bool inU = d == 0;
  const int32_t p = inU ? degreeU() : degreeV();
  const int32_t n = inU ? numControlPointsU : numControlPointsV;
  const double* knots = inU ? uKnots : vKnots;
  const double start = knots[p], end = knots[n];
  if (t <= start + tol) {
    upper.copyFrom(*this);
    return;
  }
  if (t >= end - tol) {
    lower.copyFrom(*this);
    return;
  }
  if (splitInside(d, t, lower, upper, tol)) return;
  lower.clear();
  upper.clear();
  throw KvError(eGeneralModelingFailure,
                "Failed to split NURBS surface by %c at internal param: deg=%d #points=%d with "
                "param=%0.15g in [%0.15g %0.15g]",
                inU ? 'U' : 'V', int(p), int(n), t, start, end);
}

bool KvGeLightNurbSurface::splitInside(int32_t d, double t, KvGeLightNurbSurface& lower,
                                       KvGeLightNurbSurface& upper, double tol) const {
  const bool inU = d == 0;
  const int32_t p = inU ? degreeU() : degreeV(), ord = p + 1;
  const int32_t n = inU ? numControlPointsU : numControlPointsV;
  const int32_t other = inU ? numControlPointsV : numControlPointsU;
  const double* knots = inU ? uKnots : vKnots;
  const int32_t numKnots = inU ? numUKnots : numVKnots;
  // NaN fails here too.
  if (!(t > knots[p] + tol && t < knots[n] - tol)) return false;
  int32_t s = 0, m = 0;
  kvgeKnotSpanAndMultiplicity(t, p, knots, numKnots, s, m, tol);
  if (m > p) return false;
  const int32_t k = s - p, h = s + 1 - m, r = p - m, highCount = n - k;
  const bool rational = isRational();
  // Net index of point a along d on line b (b the index in the other direction), in a net of
  // count points along d.
  const auto at = [inU](int32_t a, int32_t b, int32_t count, int32_t lines) {
    return inU ? size_t(a) * size_t(lines) + size_t(b) : size_t(b) * size_t(count) + size_t(a);
  };
  const int32_t lowU = inU ? h : numControlPointsU, lowV = inU ? numControlPointsV : h;
  const int32_t highU = inU ? highCount : numControlPointsU,
                highV = inU ? numControlPointsV : highCount;
  const int32_t lowKnots = h + ord, highKnots = numKnots - (s + 1) + ord;
  Blocks low(lower.allocator, inU ? lowKnots : numUKnots, inU ? numVKnots : lowKnots, lowU, lowV,
             rational ? lowU : 0, rational ? lowV : 0);
  Blocks high(upper.allocator, inU ? highKnots : numUKnots, inU ? numVKnots : highKnots, highU,
              highV, rational ? highU : 0, rational ? highV : 0);
  double* lowCut = inU ? low.u : low.v;
  double* highCut = inU ? high.u : high.v;
  std::copy(knots, knots + h, lowCut);
  std::fill_n(lowCut + h, ord, t);
  std::fill_n(highCut, ord, t);
  std::copy(knots + s + 1, knots + numKnots, highCut + ord);
  const double* otherKnots = inU ? vKnots : uKnots;
  const int32_t otherCount = inU ? numVKnots : numUKnots;
  std::copy(otherKnots, otherKnots + otherCount, inU ? low.v : low.u);
  std::copy(otherKnots, otherKnots + otherCount, inU ? high.v : high.u);
  // The points the insertion leaves alone; the r + 1 it changes are blended in place in the
  // lower net from k (its left polygons), the right polygons going to the upper net's start.
  for (int32_t b = 0; b < other; ++b) {
    for (int32_t a = 0; a < h; ++a) {
      low.points[at(a, b, h, other)] = controlPoints[at(a, b, n, other)];
      if (rational) low.weights[at(a, b, h, other)] = weights[at(a, b, n, other)];
    }
    for (int32_t a = h; a < n; ++a) {
      high.points[at(a - k, b, highCount, other)] = controlPoints[at(a, b, n, other)];
      if (rational) high.weights[at(a - k, b, highCount, other)] = weights[at(a, b, n, other)];
    }
  }
  // Along d a point's stride is the line count in u-major order for u, 1 for v.
  const int32_t lowPoint = inU ? other : 1, lowLine = inU ? 1 : h;
  const int32_t highPoint = inU ? other : 1, highLine = inU ? 1 : highCount;
  const size_t lowFirst = at(k, 0, h, other);
  kvgeSplitSpansAtParameter(ord, r, t, knots + k, other, low.points + lowFirst,
                            rational ? low.weights + lowFirst : nullptr, lowPoint, lowLine,
                            low.points + lowFirst, rational ? low.weights + lowFirst : nullptr,
                            lowPoint, lowLine, high.points, rational ? high.weights : nullptr,
                            highPoint, highLine);
  low.giveTo(lower);
  high.giveTo(upper);
  return true;
}

bool KvGeLightNurbSurface::extractSubNet(double uLower, double uUpper, double vLower, double vUpper,
                                         KvArray<KvGePoint3d>& points) const {
  if (!isValid()) return false;
  const int32_t p = degreeU(), q = degreeV();
  const double ua = std::max(uLower, uKnots[p]), ub = std::min(uUpper, uKnots[numControlPointsU]);
  const double va = std::max(vLower, vKnots[q]), vb = std::min(vUpper, vKnots[numControlPointsV]);
  if (!(ua < ub) || !(va < vb)) return false;
  // Knots closer than this count as one; the insertions need a margin below the spans' widths.
  const double tolerance =
      1e-12 * std::max({1.0, std::fabs(ua), std::fabs(ub), std::fabs(va), std::fabs(vb)});
  KvGeLightNurbSurface part;
  part.allocator = &kvgeTheMallocAllocator;
  if (!getSubSurface(ua, ub, va, vb, part, true, tolerance, tolerance)) return false;
  const int64_t count = int64_t(part.numControlPointsU) * part.numControlPointsV;
  if (count <= 0) return false;
  KvArray<KvGePoint3d> result = KvArray<KvGePoint3d>::constructWithCapacity(int32_t(count));
  for (int64_t i = 0; i < count; ++i)
    result.pushBack(part.controlPoints[i]);
  points = result;
  return true;
}

namespace {

KvArray<double> doubles(const double* values, int64_t count) {
  KvArray<double> array = KvArray<double>::constructWithCapacity(int32_t(count));
  for (int64_t i = 0; i < count; ++i)
    array.pushBack(values[i]);
  return array;
}

}  // namespace

KvGeNurbSurface* KvGeLightNurbSurface::makeNurbSurface() const {
  if (!isValid())
    throw KvError(eInvalidInput, "Cannot make a surface of a light NURBS surface of %d x %d knots "
                  "and %d x %d control points", int(numUKnots), int(numVKnots),
                  int(numControlPointsU), int(numControlPointsV));
  const int64_t count = int64_t(numControlPointsU) * numControlPointsV;
  KvArray<KvGePoint3d> points = KvArray<KvGePoint3d>::constructWithCapacity(int32_t(count));
  for (int64_t i = 0; i < count; ++i)
    points.pushBack(controlPoints[i]);
  // 25 is what the surface is given; it classifies its own form flags when defined.
  return new KvGeNurbSurface(degreeU(), degreeV(), 25, 25, numControlPointsU, numControlPointsV,
                             points, doubles(weights, isRational() ? count : 0),
                             KvGeKnotSequence(doubles(uKnots, numUKnots), 1e-9),
                             KvGeKnotSequence(doubles(vKnots, numVKnots), 1e-9));
}

KvGeNurbSurface* KvGeLightNurbSurface::releaseToNurbSurface() {
  if (allocator != &kvgeTheArrayBufferAllocator) {
    try {
      KvGeNurbSurface* surface = makeNurbSurface();
      clear();
      return surface;
    } catch (...) {
      clear();
      throw;
    }
  }
  std::unique_ptr<KvGeNurbSurface> surface;
  try {
    if (!isValid())
      throw KvError(eInvalidInput, "Cannot release a light NURBS surface of %d x %d knots and "
                    "%d x %d control points", int(numUKnots), int(numVKnots),
                    int(numControlPointsU), int(numControlPointsV));
    surface = std::make_unique<KvGeNurbSurface>();
  } catch (...) {
    clear();
    throw;
  }
  const int32_t p = degreeU(), q = degreeV(), nu = numControlPointsU, nv = numControlPointsV;
  const bool rational = isRational();
  // The blocks belong to the arrays from here on.
  const KvArray<double> u = kvgeAdoptDoubleBuffer(const_cast<double*>(uKnots), numUKnots);
  const KvArray<double> v = kvgeAdoptDoubleBuffer(const_cast<double*>(vKnots), numVKnots);
  const KvArray<KvGePoint3d> points =
      kvgeAdoptPointBuffer(const_cast<KvGePoint3d*>(controlPoints), nu * nv);
  const KvArray<double> w = kvgeAdoptDoubleBuffer(
      rational ? const_cast<double*>(weights) : nullptr, rational ? numWeightsU * numWeightsV : 0);
  if (!rational && weights) allocator->release(const_cast<double*>(weights));
  forget();
  *surface = KvGeNurbSurface(p, q, 25, 25, nu, nv, points, w, KvGeKnotSequence(u, 1e-9),
                             KvGeKnotSequence(v, 1e-9));
  return surface.release();
}
