#include "KvGeSurfacePiece.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBsplineKernels.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbSurface.h"
#include "KvGeParametrizeNurbs.h"
#include "KvGePieceControlPoints.h"
#include "KvGeSurface.h"

namespace {

constexpr double kSnapFraction = 0.001;

KvGeAllocator* orHeap(KvGeAllocator* allocator) {
  return allocator ? allocator : &kvgeTheMallocAllocator;
}

template <class T>
T* allocateArray(KvGeAllocator& allocator, int32_t count) {
  if (count <= 0) return nullptr;
  void* block = allocator.allocate(size_t(count) * sizeof(T));
  if (!block) throw KvError(eOutOfMemory);
  return static_cast<T*>(block);
}

void releaseNet(KvGeSurfacePieceNet& net) {
  if (net.allocator) {
    if (net.uKnots) net.allocator->release(const_cast<double*>(net.uKnots));
    if (net.vKnots) net.allocator->release(const_cast<double*>(net.vKnots));
    if (net.points) net.allocator->release(const_cast<KvGePoint3d*>(net.points));
    if (net.weights) net.allocator->release(const_cast<double*>(net.weights));
  }
  KvGeAllocator* allocator = net.allocator;
  net = KvGeSurfacePieceNet();
  net.allocator = allocator;
}

// The public surface's definition, shared (the runtime arrays are copy-on-write), viewed as a net.
struct SourceDefinition {
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU, knotsV;
  KvGeSurfacePieceNet net;

  explicit SourceDefinition(const KvGeSurface& surface) {
    int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
    static_cast<const KvGeNurbSurface&>(surface).getDefinition(
        degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
    net.uKnots = knotsU.length() ? knotsU.asArray().data() : nullptr;
    net.numUKnots = knotsU.length();
    net.vKnots = knotsV.length() ? knotsV.asArray().data() : nullptr;
    net.numVKnots = knotsV.length();
    net.points = points.length() ? points.data() : nullptr;
    net.countU = numU;
    net.countV = numV;
    net.weights = weights.length() == points.length() && weights.length() ? weights.data() : nullptr;
  }
  bool isUsable() const {
    return net.uKnots && net.vKnots && net.points && net.countU > 0 && net.countV > 0 &&
           int64_t(net.countU) * net.countV == points.length() && net.degreeU() >= 1 &&
           net.degreeV() >= 1 && net.countU > net.degreeU() && net.countV > net.degreeV();
  }
};

// Point i of line k running in direction d, and its index in a net of countV columns.
int32_t netIndex(int32_t d, int32_t k, int32_t i, int32_t countV) {
  return d == 0 ? i * countV + k : k * countV + i;
}

// Every line of in running in direction d, as a light curve over that direction's knots, is
// handed to make, which fills the results (curves through allocator, one per output net); the
// outputs gather the lines again. A result without knots on the first line leaves that output
// empty. The net is reshaped line by line in homogeneous form by the light curve's own knot
// insertion, which is what the tensor product of the two directions allows.
template <class Make>
void reshapeLines(const KvGeSurfacePieceNet& in, int32_t d, KvGeAllocator& allocator, Make&& make,
                  KvGeSurfacePieceNet* outputs, int32_t outputCount) {
  const int32_t along = in.count(d), lines = in.count(1 - d);
  const bool rational = in.weights != nullptr;
  KvGePoint3d* linePoints = allocateArray<KvGePoint3d>(allocator, along);
  double* lineWeights = rational ? allocateArray<double>(allocator, along) : nullptr;
  KvGeLightNurbCurve results[2];
  struct Scratch {
    KvGeAllocator& a;
    void* p;
    void* w;
    ~Scratch() {
      if (p) a.release(p);
      if (w) a.release(w);
    }
  } scratch{allocator, linePoints, lineWeights};
  int32_t resultCounts[2] = {0, 0};
  for (int32_t r = 0; r < outputCount; ++r) releaseNet(outputs[r]);
  for (int32_t k = 0; k < lines; ++k) {
    for (int32_t i = 0; i < along; ++i) {
      const int32_t at = netIndex(d, k, i, in.countV);
      linePoints[i] = in.points[at];
      if (rational) lineWeights[i] = in.weights[at];
    }
    KvGeLightNurbCurve line;
    line.setView(in.knots(d), in.numKnots(d), linePoints, along, lineWeights,
                 rational ? along : 0);
    for (int32_t r = 0; r < outputCount; ++r) {
      results[r].clear();
      results[r].allocator = &allocator;
    }
    make(line, results);
    for (int32_t r = 0; r < outputCount; ++r) {
      KvGeSurfacePieceNet& out = outputs[r];
      const KvGeLightNurbCurve& part = results[r];
      if (k == 0) {
        resultCounts[r] = part.knots ? part.numControlPoints : 0;
        if (!part.knots) continue;
        out.allocator = &allocator;
        const int32_t m = part.numControlPoints;
        double* knots = allocateArray<double>(allocator, part.numKnots);
        std::memcpy(knots, part.knots, sizeof(double) * size_t(part.numKnots));
        const double* otherKnots = in.knots(1 - d);
        double* other = allocateArray<double>(allocator, in.numKnots(1 - d));
        std::memcpy(other, otherKnots, sizeof(double) * size_t(in.numKnots(1 - d)));
        out.countU = d == 0 ? m : in.countU;
        out.countV = d == 0 ? in.countV : m;
        (d == 0 ? out.uKnots : out.vKnots) = knots;
        (d == 0 ? out.numUKnots : out.numVKnots) = part.numKnots;
        (d == 0 ? out.vKnots : out.uKnots) = other;
        (d == 0 ? out.numVKnots : out.numUKnots) = in.numKnots(1 - d);
        out.points = allocateArray<KvGePoint3d>(allocator, out.countU * out.countV);
        out.weights = rational ? allocateArray<double>(allocator, out.countU * out.countV) : nullptr;
      }
      if (!resultCounts[r]) continue;
      if (part.numControlPoints != resultCounts[r])
        throw KvError(eGeneralModelingFailure, "The lines of a NURBS net were cut unevenly");
      auto* points = const_cast<KvGePoint3d*>(out.points);
      auto* weights = const_cast<double*>(out.weights);
      for (int32_t i = 0; i < part.numControlPoints; ++i) {
        const int32_t at = netIndex(d, k, i, out.countV);
        points[at] = part.controlPoints[i];
        if (weights) weights[at] = part.numWeights ? part.weights[i] : 1.0;
      }
    }
  }
}

// The part of the net over the box into out through allocator; false when a direction has no
// part (the light curve's cut refuses the range). The light surface's own sub-surface cut takes
// this over once it is in.
bool cutNet(const KvGeSurfacePieceNet& in, const KvGeRange& u, const KvGeRange& v, double tolU,
            double tolV, KvGeAllocator& allocator, KvGeSurfacePieceNet& out) {
  bool fits = true;
  KvGeSurfacePieceNet alongU;
  reshapeLines(in, 0, allocator,
               [&](const KvGeLightNurbCurve& line, KvGeLightNurbCurve* parts) {
                 fits = fits && line.getSubCurve(u.lowerBound, u.upperBound, parts[0], false, tolU);
               },
               &alongU, 1);
  if (!fits || !alongU.uKnots) {
    releaseNet(alongU);
    return false;
  }
  reshapeLines(alongU, 1, allocator,
               [&](const KvGeLightNurbCurve& line, KvGeLightNurbCurve* parts) {
                 fits = fits && line.getSubCurve(v.lowerBound, v.upperBound, parts[0], false, tolV);
               },
               &out, 1);
  releaseNet(alongU);
  if (fits && out.uKnots) return true;
  releaseNet(out);
  return false;
}

bool coversClamped(const KvGeSurfacePieceNet& net, int32_t d, const KvGeRange& range, double tol) {
  const int32_t p = net.degree(d), n = net.count(d);
  const double* knots = net.knots(d);
  return range.lowerBound <= knots[p] + tol && range.upperBound >= knots[n] - tol &&
         kvgeIsClampedKnots(knots, net.numKnots(d), p, tol);
}

[[noreturn]] void raiseCutFailure(const KvGeRange& u, const KvGeRange& v) {
  throw KvError(eInvalidInput,
                "Failed to cut NURBS surface on uvbox [%0.15g; %0.15g] x [%0.15g; %0.15g]",
                u.lowerBound, u.upperBound, v.lowerBound, v.upperBound);
}

KvGeUvBox boxOf(const KvGeRange& u, const KvGeRange& v) {
  KvGeUvBox box;
  const auto interval = [](const KvGeRange& r) {
    KvGeParamInterval i;
    i.lowerBound = r.lowerBound;
    i.upperBound = r.upperBound;
    i.boundedBelow = r.lowerBound >= -KvGeParamInterval::kUnboundedParam;
    i.boundedAbove = r.upperBound <= KvGeParamInterval::kUnboundedParam;
    return i;
  };
  box.u = interval(u);
  box.v = interval(v);
  return box;
}

}  // namespace

KvGeSurfacePiece::KvGeSurfacePiece(const KvGeSurface& surface, const KvGeRange& uRange,
                                   const KvGeRange& vRange, KvGeAllocator* allocator, bool borrow)
    : uInterval(uRange), vInterval(vRange) {
  if (surface.kind() != kNurbSurface) return;
  const SourceDefinition source(surface);
  if (!source.isUsable()) raiseCutFailure(uRange, vRange);
  const double tolU = source.knotsU.tolerance(), tolV = source.knotsV.tolerance();
  // The light curve's cut refuses these too; checked here so that a whole-surface borrow does not
  // skip them.
  const auto overlaps = [](const KvGeSurfacePieceNet& n, int32_t d, const KvGeRange& r, double t) {
    const double start = n.knots(d)[n.degree(d)], end = n.knots(d)[n.count(d)];
    return r.upperBound - r.lowerBound > t &&
           std::min(r.upperBound, end) - std::max(r.lowerBound, start) > t;
  };
  if (!overlaps(source.net, 0, uRange, tolU) || !overlaps(source.net, 1, vRange, tolV))
    raiseCutFailure(uRange, vRange);
  if (borrow && coversClamped(source.net, 0, uRange, tolU) &&
      coversClamped(source.net, 1, vRange, tolV)) {
    // The surface's own arrays: shared with the surface, which outlives the piece.
    net = source.net;
    net.allocator = nullptr;
    viewNet();
    return;
  }
  if (!cutNet(source.net, uRange, vRange, tolU, tolV, *orHeap(allocator), net))
    raiseCutFailure(uRange, vRange);
  viewNet();
}

KvGeSurfacePiece::KvGeSurfacePiece(const KvGeSurface& surface, const KvGeUvBox& box,
                                   KvGeAllocator* allocator, bool borrow)
    : KvGeSurfacePiece(surface,
                       KvGeRange{box.u.boundedBelow ? box.u.lowerBound : -1e100,
                                 box.u.boundedAbove ? box.u.upperBound : 1e100},
                       KvGeRange{box.v.boundedBelow ? box.v.lowerBound : -1e100,
                                 box.v.boundedAbove ? box.v.upperBound : 1e100},
                       allocator, borrow) {}

KvGeSurfacePiece::KvGeSurfacePiece(const KvGeSurfacePieceNet& source, const KvGeRange& uRange,
                                   const KvGeRange& vRange, double uTolerance, double vTolerance,
                                   KvGeAllocator* allocator)
    : uInterval(uRange), vInterval(vRange) {
  if (!cutNet(source, uRange, vRange, uTolerance, vTolerance, *orHeap(allocator), net))
    raiseCutFailure(uRange, vRange);
  viewNet();
}

void KvGeSurfacePiece::releaseArrays() {
  releaseNet(net);
  net.allocator = nullptr;
  nurbs.release();
}

void KvGeSurfacePiece::viewNet() {
  if (isExact()) {
    nurbs.release();
    return;
  }
  nurbs.init(net.uKnots, net.numUKnots, net.vKnots, net.numVKnots, net.points, net.countU,
             net.countV, net.weights);
}

KvGeSurfacePiece& KvGeSurfacePiece::operator=(const KvGeSurfacePiece& other) {
  if (&other == this) return *this;
  releaseArrays();
  net = other.net;
  net.allocator = nullptr;
  uInterval = other.uInterval;
  vInterval = other.vInterval;
  viewNet();
  return *this;
}

KvGeSurfacePiece& KvGeSurfacePiece::operator=(KvGeSurfacePiece&& other) noexcept {
  if (&other == this) return *this;
  releaseArrays();
  net = other.net;
  uInterval = other.uInterval;
  vInterval = other.vInterval;
  other.net = KvGeSurfacePieceNet();
  other.nurbs.release();
  viewNet();
  return *this;
}

int32_t KvGeSurfacePiece::split(int32_t direction, double t, KvGeSurfacePiece& lowerPiece,
                                KvGeSurfacePiece& upperPiece, KvGeAllocator* allocator,
                                double tol) const {
  const int32_t d = direction == 0 ? 0 : 1;
  const KvGeRange& range = interval(d);
  const double lo = range.lowerBound, hi = range.upperBound;
  const double c = std::clamp(t, std::min(lo, hi), std::max(lo, hi));
  const bool lowerUsable = c > lo + tol, upperUsable = c < hi - tol;
  lowerPiece.releaseArrays();
  upperPiece.releaseArrays();
  lowerPiece.uInterval = upperPiece.uInterval = uInterval;
  lowerPiece.vInterval = upperPiece.vInterval = vInterval;
  (d == 0 ? lowerPiece.uInterval : lowerPiece.vInterval) = KvGeRange{lo, c};
  (d == 0 ? upperPiece.uInterval : upperPiece.vInterval) = KvGeRange{c, hi};
  if (isExact()) return int32_t(lowerUsable) + 2 * int32_t(upperUsable);
  KvGeAllocator& own = *orHeap(allocator ? allocator : net.allocator);
  KvGeSurfacePieceNet halves[2];
  try {
    reshapeLines(net, d, own,
                 [&](const KvGeLightNurbCurve& line, KvGeLightNurbCurve* parts) {
                   line.split(t, parts[0], parts[1], tol);
                 },
                 halves, 2);
  } catch (const KvError& e) {
    releaseNet(halves[0]);
    releaseNet(halves[1]);
    if (e.resultCode() != eGeneralModelingFailure) throw;
    const double* knots = net.knots(d);
    throw KvError(eGeneralModelingFailure,
                  "Failed to split NURBS surface by %c at internal param: deg=%d #points=%d with "
                  "param=%0.15g in [%0.15g %0.15g]",
                  d == 0 ? 'U' : 'V', int(net.degree(d)), int(net.count(d)), t,
                  knots[net.degree(d)], knots[net.count(d)]);
  }
  lowerPiece.net = halves[0];
  upperPiece.net = halves[1];
  lowerPiece.viewNet();
  upperPiece.viewNet();
  return int32_t(lowerUsable && lowerPiece.net.uKnots) +
         2 * int32_t(upperUsable && upperPiece.net.uKnots);
}

double KvGeSurfacePiece::netLength(int32_t direction, const KvGeSurface& surface) const {
  const int32_t d = direction == 0 ? 0 : 1;
  const auto longest = [d](const KvGePoint3d* points, int32_t countU, int32_t countV) {
    const int32_t along = d == 0 ? countU : countV, lines = d == 0 ? countV : countU;
    double best = 0.0;
    for (int32_t k = 0; k < lines; ++k) {
      double sum = 0.0;
      for (int32_t i = 1; i < along; ++i)
        sum += points[netIndex(d, k, i, countV)].distanceTo(points[netIndex(d, k, i - 1, countV)]);
      best = std::max(best, sum);
    }
    return best;
  };
  if (!isExact()) return longest(net.points, net.countU, net.countV);
  KvGePoint3d grid[25];
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j)
      grid[i * 5 + j] = surface.evalPoint(
          KvGePoint2d(uInterval.lowerBound + i / 4.0 * (uInterval.upperBound - uInterval.lowerBound),
                      vInterval.lowerBound + j / 4.0 * (vInterval.upperBound - vInterval.lowerBound)));
  return longest(grid, 5, 5);
}

double KvGeSurfacePiece::snapToKnot(int32_t direction, double t) const {
  if (isExact()) return t;
  const int32_t d = direction == 0 ? 0 : 1;
  const double* knots = net.knots(d);
  const int32_t p = net.degree(d), n = net.count(d), count = net.numKnots(d);
  const int32_t s = std::clamp(kvgeFindSpan(t, p, knots, count, 0.0, false), p, n - 1);
  const double width = (knots[count - 1] - knots[0]) * kSnapFraction;
  if (std::fabs(knots[s] - t) <= width) return knots[s];
  if (std::fabs(knots[s + 1] - t) <= width) return knots[s + 1];
  return t;
}

bool KvGeSurfacePiece::evaluate(const KvGeSurface& surface, const KvGePoint2d& uv,
                                KvGeVector3d* out, int32_t n, double uTolerance,
                                double vTolerance) const {
  if (n < 1 || n > 2) return false;
  if (!(uv.x >= uInterval.lowerBound - uTolerance && uv.x <= uInterval.upperBound + uTolerance &&
        uv.y >= vInterval.lowerBound - vTolerance && uv.y <= vInterval.upperBound + vTolerance))
    return false;
  if (!isExact()) {
    KvGePoint3d matrix[4];
    nurbs.evaluate(uv.x, uv.y, matrix, n, n, 0.0, 0.0);
    out[0] = matrix[0] - KvGePoint3d::kOrigin;
    if (n == 2) {
      out[1] = matrix[2] - KvGePoint3d::kOrigin;  // (1, 0): along u
      out[2] = matrix[1] - KvGePoint3d::kOrigin;  // (0, 1): along v
    }
    return true;
  }
  if (n == 1) {
    out[0] = surface.evalPoint(uv) - KvGePoint3d::kOrigin;
    return true;
  }
  KvArray<KvGeVector3d> derivatives;
  KvGePoint3d point;
  surface.evalPointDerivs(point, uv, 1, derivatives);
  out[0] = point - KvGePoint3d::kOrigin;
  out[1] = derivatives[0];
  out[2] = derivatives[1];
  return true;
}

bool KvGeSurfacePiece::closestParam(const KvGeSurface& surface, const KvGePoint3d& point,
                                    const KvGeTolerance& tol, KvGePoint2d& uv,
                                    int32_t mode) const {
  if (!isExact()) {
    // Newton on the piece's NURBS from the given start with mode free iterations; a negative
    // mode allows 10 and, when they fail, searches the whole piece.
    const KvGeRange &ru = uInterval, &rv = vInterval;
    const KvGePoint2d start(uv.x >= ru.lowerBound && uv.x <= ru.upperBound ? uv.x : ru.lowerBound,
                            uv.y >= rv.lowerBound && uv.y <= rv.upperBound ? uv.y : rv.lowerBound);
    KvGeLightSurfacePointProblem problem;
    problem.set(nurbs, point, ru.lowerBound, ru.upperBound, rv.lowerBound, rv.upperBound, false,
                false);
    if (kvgeNewtonLightSurface(problem, start, uv, tol.equalPoint, mode < 0 ? 10 : mode))
      return true;
    if (mode >= 0) return false;
    KvGeParametrizeNurbsSurface solver;
    solver.set(nurbs, point, tol.equalPoint, ru.lowerBound, ru.upperBound, rv.lowerBound,
               rv.upperBound, false, false);
    solver.setStartParam(start);
    const bool found = solver.solve();
    uv = solver.bestParam;
    return found;
  }
  uv = surface.paramOf(point, boxOf(uInterval, vInterval), tol);
  return surface.evalPoint(uv).distanceTo(point) <= tol.equalPoint;
}

KvGeExtents3d KvGeSurfacePiece::boundingBox(const KvGeSurface& surface) const {
  KvGeExtents3d box;
  if (!isExact()) {
    for (int32_t i = 0; i < net.countU * net.countV; ++i) box.include(net.points[i]);
    return box;
  }
  surface.calcExtents(box, boxOf(uInterval, vInterval));
  return box;
}

bool KvGeSurfacePiece::getControlNet(const KvGeSurface& surface, const KvGePoint3d*& points,
                                     int32_t& count, KvGeAllocator& allocator, int32_t* uCount,
                                     int32_t* vCount) const {
  if (!isExact()) {
    points = net.points;
    count = net.countU * net.countV;
    if (uCount) *uCount = net.countU;
    if (vCount) *vCount = net.countV;
    return count > 0;
  }
  KvGeControlNet patch{allocateArray<KvGePoint3d>(allocator, 9), 9};
  const KvGeUvBox box = boxOf(uInterval, vInterval);
  if (!kvgeSurfacePatchControlNet(surface, box.u, box.v, patch)) {
    allocator.release(patch.points);
    return false;
  }
  points = patch.points;
  count = patch.rows * patch.columns;
  if (uCount) *uCount = patch.rows;
  if (vCount) *vCount = patch.columns;
  return true;
}

bool KvGeSurfacePiece::getDirectionCone(const KvGeSurface& surface, int32_t direction,
                                        KvGeDirectionCone& cone, KvGeAllocator& allocator,
                                        double tolerance) const {
  cone.clear();
  if (direction != 0 && direction != 1) return false;
  const KvGePoint3d* points = nullptr;
  int32_t count = 0, rows = 0, columns = 0;
  if (!getControlNet(surface, points, count, allocator, &rows, &columns)) return false;
  cone.setFromGridDirection(points, rows, columns, direction, tolerance);
  if (isExact()) allocator.release(const_cast<KvGePoint3d*>(points));
  return true;
}

bool KvGeSurfacePiece::getNormalCone(const KvGeSurface& surface, KvGeDirectionCone& cone,
                                     KvGeAllocator& allocator, double tolerance) const {
  cone.setUnbounded();
  const KvGePoint3d* points = nullptr;
  int32_t count = 0, rows = 0, columns = 0;
  if (!getControlNet(surface, points, count, allocator, &rows, &columns)) return false;
  KvGeDirectionCone u, v;
  u.setFromGridDirection(points, rows, columns, 0, tolerance);
  v.setFromGridDirection(points, rows, columns, 1, tolerance);
  if (isExact()) allocator.release(const_cast<KvGePoint3d*>(points));
  cone = u.normalCone(v, tolerance);
  return true;
}

void kvgeSurfaceSpanBoxes(const KvGeSurface& surface, const KvGeRange& uRange,
                          const KvGeRange& vRange, KvArray<KvGeSurfaceSpanBox>& spans,
                          double uTolerance, double vTolerance) {
  if (surface.kind() != kNurbSurface) {
    KvGeExtents3d box;
    surface.calcExtents(box, boxOf(uRange, vRange));
    spans.pushBack(KvGeSurfaceSpanBox{uRange, vRange, box});
    return;
  }
  const SourceDefinition source(surface);
  if (!source.isUsable()) return;
  const KvGeSurfacePieceNet& net = source.net;
  const double tols[2] = {std::max(uTolerance, source.knotsU.tolerance()),
                          std::max(vTolerance, source.knotsV.tolerance())};
  const KvGeRange ranges[2] = {uRange, vRange};
  KvArray<KvGeRange> usable[2];
  KvArray<int32_t> spanIndex[2];
  for (int32_t d = 0; d < 2; ++d) {
    const double* knots = net.knots(d);
    for (int32_t s = net.degree(d); s < net.count(d); ++s) {
      if (!(knots[s + 1] - knots[s] > tols[d])) continue;
      const double lo = std::max(knots[s], ranges[d].lowerBound);
      const double hi = std::min(knots[s + 1], ranges[d].upperBound);
      if (!(hi - lo >= tols[d])) continue;
      usable[d].pushBack(KvGeRange{lo, hi});
      spanIndex[d].pushBack(s);
    }
  }
  const int32_t pu = net.degreeU(), pv = net.degreeV();
  for (int32_t a = 0; a < usable[0].length(); ++a)
    for (int32_t b = 0; b < usable[1].length(); ++b) {
      KvGeExtents3d box;
      const int32_t su = spanIndex[0][a], sv = spanIndex[1][b];
      for (int32_t i = su - pu; i <= su; ++i)
        for (int32_t j = sv - pv; j <= sv; ++j) box.include(net.points[i * net.countV + j]);
      spans.pushBack(KvGeSurfaceSpanBox{usable[0][a], usable[1][b], box});
    }
}
