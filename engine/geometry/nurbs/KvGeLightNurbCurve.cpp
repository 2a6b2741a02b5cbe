#include "KvGeLightNurbCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBsplineKernels.h"
#include "KvGeKnotUtilities.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"

namespace {

[[noreturn]] void raiseNoAllocator() {
  throw KvError(eInvalidInput, "Allocator must be set for KvGeLightNurbCurve");
}

[[noreturn]] void raiseMalformed(const char* what, const KvGeLightNurbCurve& c) {
  throw KvError(eInvalidInput, "%s a light NURBS curve of %d knots, %d control points and %d weights",
                what, int(c.numKnots), int(c.numControlPoints), int(c.numWeights));
}

template <class T>
T* allocateBlock(KvGeAllocator& allocator, int32_t count) {
  if (count == 0) return nullptr;
  void* block = allocator.allocate(size_t(count) * sizeof(T));
  if (block == nullptr) throw KvError(eOutOfMemory);
  return static_cast<T*>(block);
}

// A few points inside the object, the heap beyond: the polygons one knot insertion changes hold
// degree + 1 points, and drawings use degrees up to 3.
class ScratchPoints {
 public:
  explicit ScratchPoints(int32_t count, bool weighted) {
    const size_t n = size_t(std::max(count, 0));
    if (n > kInline) {
      heapPoints_.resize(n);
      heapWeights_.resize(weighted ? n : 0);
      points_ = heapPoints_.data();
      weights_ = weighted ? heapWeights_.data() : nullptr;
    } else {
      weights_ = weighted ? localWeights_ : nullptr;
    }
  }
  KvGePoint3d* points() { return points_; }
  double* weights() { return weights_; }

 private:
  static constexpr size_t kInline = 4;
  KvGePoint3d local_[kInline];
  double localWeights_[kInline] = {};
  KvGePoint3d* points_ = local_;
  double* weights_ = nullptr;
  std::vector<KvGePoint3d> heapPoints_;
  std::vector<double> heapWeights_;
};

}  // namespace

// The blocks of one record being filled, returned to their allocator unless handed over, so that
// an exception half-way leaves nothing behind.
struct KvGeLightNurbCurve::Blocks {
  Blocks(KvGeAllocator* owner, int32_t knotCount, int32_t pointCount, int32_t weightCount)
      : allocator(owner), numKnots(knotCount), numPoints(pointCount), numWeights(weightCount) {
    if (allocator == nullptr) raiseNoAllocator();
    knots = allocateBlock<double>(*allocator, numKnots);
    points = allocateBlock<KvGePoint3d>(*allocator, numPoints);
    weights = allocateBlock<double>(*allocator, numWeights);
  }
  ~Blocks() {
    if (knots) allocator->release(knots);
    if (points) allocator->release(points);
    if (weights) allocator->release(weights);
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  void giveTo(KvGeLightNurbCurve& curve) {
    curve.adopt(knots, numKnots, points, numPoints, weights, numWeights);
    knots = nullptr;
    points = nullptr;
    weights = nullptr;
  }

  KvGeAllocator* allocator;
  int32_t numKnots, numPoints, numWeights;
  double* knots = nullptr;
  KvGePoint3d* points = nullptr;
  double* weights = nullptr;
};

KvGeLightNurbCurve::KvGeLightNurbCurve(KvGeLightNurbCurve&& other) noexcept
    : knots(other.knots),
      numKnots(other.numKnots),
      controlPoints(other.controlPoints),
      numControlPoints(other.numControlPoints),
      weights(other.weights),
      numWeights(other.numWeights),
      allocator(other.allocator) {
  other.forget();
}

KvGeLightNurbCurve& KvGeLightNurbCurve::operator=(KvGeLightNurbCurve&& other) noexcept {
  if (this == &other) return *this;
  clear();
  knots = other.knots;
  numKnots = other.numKnots;
  controlPoints = other.controlPoints;
  numControlPoints = other.numControlPoints;
  weights = other.weights;
  numWeights = other.numWeights;
  allocator = other.allocator;
  other.forget();
  return *this;
}

bool KvGeLightNurbCurve::isWellFormed() const {
  if (numControlPoints < 1 || numKnots < 1 || knots == nullptr || controlPoints == nullptr)
    return false;
  const int64_t ord = int64_t(numKnots) - numControlPoints;
  if (ord < 2 || numControlPoints < ord) return false;
  return numWeights == 0 || (numWeights == numControlPoints && weights != nullptr);
}

void KvGeLightNurbCurve::forget() {
  knots = nullptr;
  controlPoints = nullptr;
  weights = nullptr;
  numKnots = numControlPoints = numWeights = 0;
}

void KvGeLightNurbCurve::clear() {
  if (allocator != nullptr) {
    if (knots) allocator->release(const_cast<double*>(knots));
    if (controlPoints) allocator->release(const_cast<KvGePoint3d*>(controlPoints));
    if (weights && numWeights != 0) allocator->release(const_cast<double*>(weights));
  }
  forget();
}

void KvGeLightNurbCurve::adopt(double* knotBlock, int32_t knotCount, KvGePoint3d* pointBlock,
                               int32_t pointCount, double* weightBlock, int32_t weightCount) {
  clear();
  knots = knotBlock;
  numKnots = knotCount;
  controlPoints = pointBlock;
  numControlPoints = pointCount;
  weights = weightBlock;
  numWeights = weightCount;
}

void KvGeLightNurbCurve::set(const double* knotValues, int32_t knotCount,
                             const KvGePoint3d* points, int32_t pointCount,
                             const double* weightValues, int32_t weightCount) {
  // Nothing is stored before the checks: a refused record holds no arrays, and no count that
  // would point past a missing one.
  if (allocator == nullptr) {
    forget();
    raiseNoAllocator();
  }
  if (knotCount < 0 || pointCount < 0 || weightCount < 0 || (knotCount && !knotValues) ||
      (pointCount && !points) || (weightCount && !weightValues)) {
    clear();
    throw KvError(eInvalidInput, "Light NURBS curve arrays of %d knots, %d control points and %d "
                  "weights are not given", int(knotCount), int(pointCount), int(weightCount));
  }
  // Copied before the current arrays go: the source may be this record's own.
  Blocks blocks(allocator, knotCount, pointCount, weightCount);
  if (knotCount) std::memcpy(blocks.knots, knotValues, size_t(knotCount) * sizeof(double));
  if (pointCount)
    std::memcpy(static_cast<void*>(blocks.points), points, size_t(pointCount) * sizeof(KvGePoint3d));
  if (weightCount) std::memcpy(blocks.weights, weightValues, size_t(weightCount) * sizeof(double));
  blocks.giveTo(*this);
}

KvGeLightNurbCurve::Arrays KvGeLightNurbCurve::allocateArrays(int32_t knotCount,
                                                               int32_t pointCount,
                                                               int32_t weightCount) {
  if (allocator == nullptr) {
    forget();
    raiseNoAllocator();
  }
  if (knotCount < 0 || pointCount < 0 || weightCount < 0) {
    clear();
    throw KvError(eInvalidInput, "Light NURBS curve arrays of %d knots, %d control points and %d "
                  "weights cannot be made", int(knotCount), int(pointCount), int(weightCount));
  }
  Blocks blocks(allocator, knotCount, pointCount, weightCount);
  std::fill_n(blocks.points, pointCount, KvGePoint3d());
  const Arrays arrays{blocks.knots, blocks.points, blocks.weights};
  blocks.giveTo(*this);
  return arrays;
}

void KvGeLightNurbCurve::setView(const double* knotValues, int32_t knotCount,
                                 const KvGePoint3d* points, int32_t pointCount,
                                 const double* weightValues, int32_t weightCount) {
  clear();
  allocator = nullptr;
  knots = knotValues;
  numKnots = knotCount;
  controlPoints = points;
  numControlPoints = pointCount;
  weights = weightValues;
  numWeights = weightCount;
}

void KvGeLightNurbCurve::copyFrom(const KvGeLightNurbCurve& other) {
  if (&other == this) return;
  set(other.knots, other.numKnots, other.controlPoints, other.numControlPoints, other.weights,
      other.numWeights);
}

namespace {

// Views the definition of a curve's implementation; the lazy definition is built first and the
// checks an edit deferred are run, so the view sees what evaluation of the curve would.
void viewDefinition(KvGeLightNurbCurve& view, const KvGeNurbCurve3dImpl* impl) {
  view.setView(nullptr, 0, nullptr, 0, nullptr, 0);
  if (impl == nullptr) throw KvError(eInvalidInput, "Only a NURBS curve can be viewed");
  impl->makeCurrent();
  if (!impl->knots_.isEmpty()) impl->runPendingChecks();
  const int32_t w = impl->weights_.length();
  view.setView(impl->knots_.asArray().data(), impl->knots_.length(), impl->controlPoints_.data(),
               impl->controlPoints_.length(), w ? impl->weights_.data() : nullptr, w);
  if (view.isWellFormed()) return;
  const int32_t k = view.numKnots, n = view.numControlPoints;
  view.setView(nullptr, 0, nullptr, 0, nullptr, 0);
  throw KvError(eInvalidInput,
                "A NURBS curve of %d knots, %d control points and %d weights cannot be viewed",
                int(k), int(n), int(w));
}

}  // namespace

void KvGeLightNurbCurve::setViewOf(const KvGeNurbCurve3d& curve) {
  viewDefinition(*this, curve.implOfKind<KvGeNurbCurve3dImpl>(kNurbCurve3d));
}

void KvGeLightNurbCurve::setViewOf(const KvGeNurbCurve2d& curve) {
  const auto* impl = curve.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
  viewDefinition(*this, impl ? &impl->core : nullptr);
}

KvGeExtents3d KvGeLightNurbCurve::controlPointsExtents() const {
  KvGeExtents3d box;
  if (controlPoints && numControlPoints > 0)
    box.addPoints(std::span<const KvGePoint3d>(controlPoints, size_t(numControlPoints)));
  return box;
}

KvGeExtents2d KvGeLightNurbCurve::controlPointsExtents2d() const {
  KvGeExtents2d box;
  for (int32_t i = 0; controlPoints && i < numControlPoints; ++i)
    box.include(KvGePoint2d(controlPoints[i].x, controlPoints[i].y));
  return box;
}

void KvGeLightNurbCurve::evaluate(double u, KvGePoint3d* out, int32_t n,
                                  double spanTolerance) const {
  if (n < 1 || !isWellFormed()) raiseMalformed("Cannot evaluate", *this);
  // Derivatives above the degree vanish: only those up to it are computed.
  const int32_t computed = std::min(n, order());
  KvGeVector3d local[4];
  std::vector<KvGeVector3d> heap;
  KvGeVector3d* values = local;
  if (computed > 4) {
    heap.resize(size_t(computed));
    values = heap.data();
  }
  // Well formed, so false can only be a zero weight sum; the homogeneous sums left in values
  // are no point of the curve.
  if (!evaluate(u, computed - 1, values, false, spanTolerance))
    throw KvError(eGeneralModelingFailure, "Zero weight");
  for (int32_t k = 0; k < n; ++k)
    out[k] = k < computed ? KvGePoint3d(values[k].x, values[k].y, values[k].z) : KvGePoint3d();
}

void KvGeLightNurbCurve::split(double u, KvGeLightNurbCurve& lower, KvGeLightNurbCurve& upper,
                               double tol) const {
  lower.clear();
  upper.clear();
  if (knots == nullptr) return;
  if (!isWellFormed()) raiseMalformed("Cannot split", *this);
  const double start = knots[degree()], end = knots[numControlPoints];
  if (u <= start + tol) {
    upper.copyFrom(*this);
    return;
  }
  if (u >= end - tol) {
    lower.copyFrom(*this);
    return;
  }
  if (splitAtKnot(u, lower, upper, tol)) return;
  lower.clear();
  upper.clear();
  throw KvError(eGeneralModelingFailure,
                "Failed to split NURBS curve at internal param: deg=%d #points=%d with "
                "param=%0.15g in [%0.15g %0.15g]",
                int(degree()), int(numControlPoints), u, start, end);
}

bool KvGeLightNurbCurve::splitAtKnot(double u, KvGeLightNurbCurve& lower,
                                     KvGeLightNurbCurve& upper, double tol) const {
  const int32_t p = degree(), ord = order(), n = numControlPoints;
  // NaN fails here too.
  if (!(u > knots[p] + tol && u < knots[n] - tol)) return false;
  int32_t s = 0, m = 0;
  kvgeKnotSpanAndMultiplicity(u, p, knots, numKnots, s, m, tol);
  if (m > p) return false;
  const int32_t k = s - p, h = s + 1 - m, r = p - m;
  const bool rational = isRational();
  Blocks low(lower.allocator, h + ord, h, rational ? h : 0);
  Blocks high(upper.allocator, n - k + ord, n - k, rational ? n - k : 0);
  std::copy(knots, knots + h, low.knots);
  std::fill_n(low.knots + h, ord, u);
  std::fill_n(high.knots, ord, u);
  std::copy(knots + s + 1, knots + numKnots, high.knots + ord);
  // The points the insertion leaves alone, then the r + 1 it changes: they go in place into the
  // lower curve's block from k, its left polygon, the right polygon to the upper curve's start.
  std::copy(controlPoints, controlPoints + h, low.points);
  std::copy(controlPoints + h, controlPoints + n, high.points + r + 1);
  if (rational) {
    std::copy(weights, weights + h, low.weights);
    std::copy(weights + h, weights + n, high.weights + r + 1);
  }
  kvgeSplitSpanAtParameter(p + 1, r, u, knots + k, low.points + k,
                           rational ? low.weights + k : nullptr, high.points,
                           rational ? high.weights : nullptr);
  low.giveTo(lower);
  high.giveTo(upper);
  return true;
}

bool KvGeLightNurbCurve::getSubCurve(double lo, double hi, KvGeLightNurbCurve& out, bool alias,
                                     double tol) const {
  if (!isWellFormed()) return false;
  const int32_t p = degree(), ord = order();
  KvGeKnotRangeCut cut;
  const bool found = kvgeKnotRangeCut(lo, hi, p, knots, numControlPoints, tol, cut);
  // An output that still holds arrays lets go of them here, where taking them as empty would
  // leak its blocks.
  if (cut.overlaps) out.clear();
  if (!found) return false;
  if (cut.whole) {
    if (!alias) {
      out.copyFrom(*this);
      return true;
    }
    out.knots = knots;
    out.numKnots = numKnots;
    out.controlPoints = controlPoints;
    out.numControlPoints = numControlPoints;
    out.weights = weights;
    out.numWeights = numWeights;
    out.allocator = nullptr;
    return true;
  }
  const int32_t k0 = cut.first, r0 = cut.lowInsertions, k1 = cut.highFirst,
                r1 = cut.highInsertions, count = cut.count;
  const bool rational = isRational();
  Blocks blocks(out.allocator, count + ord, count, rational ? count : 0);
  ScratchPoints scratch(p + 1, rational);
  // lo: the points its insertion changes, the right polygon to the start of the part.
  std::copy(controlPoints + k0, controlPoints + k0 + r0 + 1, scratch.points());
  if (rational) std::copy(weights + k0, weights + k0 + r0 + 1, scratch.weights());
  kvgeSplitSpanAtParameter(p + 1, r0, cut.lo, knots + k0, scratch.points(), scratch.weights(),
                           blocks.points, rational ? blocks.weights : nullptr);
  std::copy(controlPoints + k0 + r0 + 1, controlPoints + k0 + count, blocks.points + r0 + 1);
  if (rational) std::copy(weights + k0 + r0 + 1, weights + k0 + count, blocks.weights + r0 + 1);
  kvgeKnotRangeCutKnots(cut, p, knots, blocks.knots);
  if (r1 > 0) {
    // hi in place on the part's own points; its right polygon lies beyond hi and is dropped.
    double window[2 * 16];
    std::vector<double> wide;
    double* local = window;
    if (p + r1 + 1 > 2 * 16) {
      wide.resize(size_t(p + r1 + 1));
      local = wide.data();
    }
    kvgeKnotRangeCutHighWindow(cut, p, knots, local);
    kvgeSplitSpanAtParameter(p + 1, r1, cut.hi, local, blocks.points + k1,
                             rational ? blocks.weights + k1 : nullptr, scratch.points(),
                             scratch.weights());
  }
  blocks.giveTo(out);
  return true;
}

namespace {

KvArray<double> doubles(const double* values, int32_t count) {
  KvArray<double> array = KvArray<double>::constructWithCapacity(count);
  for (int32_t i = 0; i < count; ++i)
    array.pushBack(values[i]);
  return array;
}

KvArray<KvGePoint3d> points(const KvGePoint3d* values, int32_t count, bool flat) {
  KvArray<KvGePoint3d> array = KvArray<KvGePoint3d>::constructWithCapacity(count);
  for (int32_t i = 0; i < count; ++i)
    array.pushBack(flat ? KvGePoint3d(values[i].x, values[i].y, 0.0) : values[i]);
  return array;
}

// The definition a public curve's implementation takes, stored as given: the record's knots are
// already what the caller wants, so nothing is clamped or merged.
void define(KvGeNurbCurve3dImpl& impl, int32_t degree, const KvArray<double>& knots,
            double knotTolerance, const KvArray<KvGePoint3d>& points,
            const KvArray<double>& weights) {
  impl.setRaw(degree, knots, knotTolerance, points, weights, false, true, false);
}

bool liesOffThePlane(const KvGePoint3d* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (values[i].z != 0.0) return true;
  return false;
}

template <class Curve, class Impl>
Impl& implOf(Curve& curve, int32_t kind) {
  // The curve was made here a moment ago: changing its implementation is changing the curve.
  return const_cast<Impl&>(*curve.template implOfKind<Impl>(kind));
}

}  // namespace

KvGeNurbCurve3d* KvGeLightNurbCurve::makeNurbCurve3d(double knotTolerance) const {
  if (!isWellFormed()) raiseMalformed("Cannot make a curve of", *this);
  auto curve = std::make_unique<KvGeNurbCurve3d>();
  define(implOf<KvGeNurbCurve3d, KvGeNurbCurve3dImpl>(*curve, kNurbCurve3d), degree(),
         doubles(knots, numKnots), knotTolerance, points(controlPoints, numControlPoints, false),
         doubles(weights, numWeights));
  return curve.release();
}

KvGeNurbCurve2d* KvGeLightNurbCurve::makeNurbCurve2d(double knotTolerance) const {
  if (!isWellFormed()) raiseMalformed("Cannot make a curve of", *this);
  auto curve = std::make_unique<KvGeNurbCurve2d>();
  define(implOf<KvGeNurbCurve2d, KvGeNurbCurve2dImpl>(*curve, kNurbCurve2d).core, degree(),
         doubles(knots, numKnots), knotTolerance, points(controlPoints, numControlPoints, true),
         doubles(weights, numWeights));
  return curve.release();
}

KvArray<double> kvgeAdoptDoubleBuffer(double* block, int32_t count) {
  if (block == nullptr) return KvArray<double>();
  auto* header = reinterpret_cast<KvArrayBuffer*>(block) - 1;
  const int32_t grow = header->growLength;
  new (header) KvArrayBuffer{KvInterlockedCounter(1), grow, count, count};
  return KvArray<double>::adoptBuffer(block);
}

KvArray<KvGePoint3d> kvgeAdoptPointBuffer(KvGePoint3d* block, int32_t count) {
  if (block == nullptr) return KvArray<KvGePoint3d>();
  auto* header = reinterpret_cast<KvArrayBuffer*>(block) - 1;
  const int32_t grow = header->growLength;
  new (header) KvArrayBuffer{KvInterlockedCounter(1), grow, count, count};
  return KvArray<KvGePoint3d>::adoptBuffer(block);
}

namespace {

// A record whose blocks cannot be adopted: a copy, after which the record lets go of them.
template <class Make>
auto releaseByCopy(KvGeLightNurbCurve& record, Make make) {
  try {
    auto* curve = make();
    record.clear();
    return curve;
  } catch (...) {
    record.clear();
    throw;
  }
}

// The blocks of an array-buffer record become the public curve's arrays; the record holds none
// of them afterwards, whatever happens.
template <class Curve, class Impl, class Core>
Curve* releaseAdopting(KvGeLightNurbCurve& record, double knotTolerance, int32_t kind, bool flat,
                       Core core) {
  std::unique_ptr<Curve> curve;
  try {
    if (!record.isWellFormed())
      throw KvError(eInvalidInput,
                    "Cannot release a light NURBS curve of %d knots, %d control points and %d "
                    "weights",
                    int(record.numKnots), int(record.numControlPoints), int(record.numWeights));
    curve = std::make_unique<Curve>();
  } catch (...) {
    record.clear();
    throw;
  }
  const int32_t degree = record.degree();
  KvArray<double> knots, weights;
  KvArray<KvGePoint3d> cps;
  record.releaseToArrays(knots, cps, weights);
  if (flat && liesOffThePlane(cps.data(), cps.length())) cps = points(cps.data(), cps.length(), true);
  define(core(implOf<Curve, Impl>(*curve, kind)), degree, knots, knotTolerance, cps, weights);
  return curve.release();
}

}  // namespace

void KvGeLightNurbCurve::releaseToArrays(KvArray<double>& knotArray,
                                         KvArray<KvGePoint3d>& pointArray,
                                         KvArray<double>& weightArray) {
  if (allocator != &kvgeTheArrayBufferAllocator) {
    knotArray = doubles(knots, numKnots);
    pointArray = points(controlPoints, numControlPoints, false);
    weightArray = doubles(weights, numWeights);
    clear();
    return;
  }
  // The blocks belong to the arrays from here on.
  knotArray = kvgeAdoptDoubleBuffer(const_cast<double*>(knots), numKnots);
  pointArray = kvgeAdoptPointBuffer(const_cast<KvGePoint3d*>(controlPoints), numControlPoints);
  weightArray = kvgeAdoptDoubleBuffer(numWeights ? const_cast<double*>(weights) : nullptr,
                                      numWeights);
  forget();
}

KvGeNurbCurve3d* KvGeLightNurbCurve::releaseToNurbCurve3d(double knotTolerance) {
  if (allocator != &kvgeTheArrayBufferAllocator)
    return releaseByCopy(*this, [&] { return makeNurbCurve3d(knotTolerance); });
  return releaseAdopting<KvGeNurbCurve3d, KvGeNurbCurve3dImpl>(
      *this, knotTolerance, kNurbCurve3d, false,
      [](KvGeNurbCurve3dImpl& impl) -> KvGeNurbCurve3dImpl& { return impl; });
}

KvGeNurbCurve2d* KvGeLightNurbCurve::releaseToNurbCurve2d(double knotTolerance) {
  if (allocator != &kvgeTheArrayBufferAllocator)
    return releaseByCopy(*this, [&] { return makeNurbCurve2d(knotTolerance); });
  return releaseAdopting<KvGeNurbCurve2d, KvGeNurbCurve2dImpl>(
      *this, knotTolerance, kNurbCurve2d, true,
      [](KvGeNurbCurve2dImpl& impl) -> KvGeNurbCurve3dImpl& { return impl.core; });
}
