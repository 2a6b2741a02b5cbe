#include "KvGeSurfacePiece.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBsplineKernels.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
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

// The public surface's definition, shared (the runtime arrays are copy-on-write), viewed as a
// light surface, with the tolerances of its knots.
struct SourceDefinition {
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU, knotsV;
  KvGeLightNurbSurface view;

  explicit SourceDefinition(const KvGeSurface& surface) {
    int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
    static_cast<const KvGeNurbSurface&>(surface).getDefinition(
        degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
    if (points.isEmpty() || int64_t(numU) * numV != points.length()) return;
    const bool rational = weights.length() == points.length();
    view.setView(knotsU.length() ? knotsU.asArray().data() : nullptr, knotsU.length(),
                 knotsV.length() ? knotsV.asArray().data() : nullptr, knotsV.length(),
                 points.data(), numU, numV, rational ? weights.data() : nullptr,
                 rational ? numU : 0, rational ? numV : 0);
  }
  bool isUsable() const { return view.isValid(); }
};

// Point i of line k running in direction d, and its index in a net of countV columns.
int32_t netIndex(int32_t d, int32_t k, int32_t i, int32_t countV) {
  return d == 0 ? i * countV + k : k * countV + i;
}

const double* knotsOf(const KvGeLightNurbSurface& s, int32_t d) {
  return d == 0 ? s.uKnots : s.vKnots;
}
int32_t knotCountOf(const KvGeLightNurbSurface& s, int32_t d) {
  return d == 0 ? s.numUKnots : s.numVKnots;
}
int32_t degreeOf(const KvGeLightNurbSurface& s, int32_t d) {
  return d == 0 ? s.degreeU() : s.degreeV();
}
int32_t countOf(const KvGeLightNurbSurface& s, int32_t d) {
  return d == 0 ? s.numControlPointsU : s.numControlPointsV;
}

// The range brought inside the direction's domain: a box reaching beyond it holds no more of the
// surface, and a box covering the whole domain of a clamped net may then share its arrays.
KvGeRange withinDomain(const KvGeLightNurbSurface& s, int32_t d, const KvGeRange& r) {
  const double start = knotsOf(s, d)[degreeOf(s, d)], end = knotsOf(s, d)[countOf(s, d)];
  return KvGeRange{std::max(r.lowerBound, start), std::min(r.upperBound, end)};
}

// The part of source over the box into out through allocator (with borrow, the whole of a net
// clamped in both directions is a view of it); false when a direction has no usable part.
bool cutNet(const KvGeLightNurbSurface& source, const KvGeRange& u, const KvGeRange& v,
            double tolU, double tolV, KvGeAllocator& allocator, bool borrow,
            KvGeLightNurbSurface& out) {
  out.clear();
  if (!source.isValid()) return false;
  // A box that is no wider than the tolerance is refused before it is brought into the domain.
  if (!(u.upperBound - u.lowerBound > tolU) || !(v.upperBound - v.lowerBound > tolV)) return false;
  const KvGeRange cu = withinDomain(source, 0, u), cv = withinDomain(source, 1, v);
  out.allocator = &allocator;
  if (source.getSubSurface(cu.lowerBound, cu.upperBound, cv.lowerBound, cv.upperBound, out, borrow,
                           tolU, tolV) &&
      out.uKnots != nullptr)
    return true;
  out.clear();
  return false;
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
  // A shared view stays valid after source goes: it points into the surface's own arrays.
  if (!source.isUsable() ||
      !cutNet(source.view, uRange, vRange, source.knotsU.tolerance(), source.knotsV.tolerance(),
              *orHeap(allocator), borrow, nurbs))
    raiseCutFailure(uRange, vRange);
}

KvGeSurfacePiece::KvGeSurfacePiece(const KvGeSurface& surface, const KvGeUvBox& box,
                                   KvGeAllocator* allocator, bool borrow)
    : KvGeSurfacePiece(surface,
                       KvGeRange{box.u.boundedBelow ? box.u.lowerBound : -1e100,
                                 box.u.boundedAbove ? box.u.upperBound : 1e100},
                       KvGeRange{box.v.boundedBelow ? box.v.lowerBound : -1e100,
                                 box.v.boundedAbove ? box.v.upperBound : 1e100},
                       allocator, borrow) {}

KvGeSurfacePiece::KvGeSurfacePiece(const KvGeLightNurbSurface& source, const KvGeRange& uRange,
                                   const KvGeRange& vRange, double uTolerance, double vTolerance,
                                   KvGeAllocator* allocator)
    : uInterval(uRange), vInterval(vRange) {
  if (!cutNet(source, uRange, vRange, uTolerance, vTolerance, *orHeap(allocator), false, nurbs))
    raiseCutFailure(uRange, vRange);
}

KvGeSurfacePiece& KvGeSurfacePiece::operator=(const KvGeSurfacePiece& other) {
  if (&other == this) return *this;
  // A borrowing copy, as for curve pieces: two owners would give the arrays back twice.
  const KvGeLightNurbSurface& n = other.nurbs;
  nurbs.setView(n.uKnots, n.numUKnots, n.vKnots, n.numVKnots, n.controlPoints,
                n.numControlPointsU, n.numControlPointsV, n.weights, n.numWeightsU,
                n.numWeightsV);
  uInterval = other.uInterval;
  vInterval = other.vInterval;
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
  lowerPiece.nurbs.clear();
  upperPiece.nurbs.clear();
  lowerPiece.uInterval = upperPiece.uInterval = uInterval;
  lowerPiece.vInterval = upperPiece.vInterval = vInterval;
  (d == 0 ? lowerPiece.uInterval : lowerPiece.vInterval) = KvGeRange{lo, c};
  (d == 0 ? upperPiece.uInterval : upperPiece.vInterval) = KvGeRange{c, hi};
  if (isExact()) return int32_t(lowerUsable) + 2 * int32_t(upperUsable);
  KvGeAllocator* own = orHeap(allocator ? allocator : nurbs.allocator);
  lowerPiece.nurbs.allocator = own;
  upperPiece.nurbs.allocator = own;
  nurbs.split(d, t, lowerPiece.nurbs, upperPiece.nurbs, tol);
  return int32_t(lowerUsable && lowerPiece.nurbs.uKnots) +
         2 * int32_t(upperUsable && upperPiece.nurbs.uKnots);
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
  if (!isExact())
    return longest(nurbs.controlPoints, nurbs.numControlPointsU, nurbs.numControlPointsV);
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
  const double* knots = knotsOf(nurbs, d);
  const int32_t p = degreeOf(nurbs, d), n = countOf(nurbs, d), count = knotCountOf(nurbs, d);
  const int32_t s = std::clamp(kvgeFindSpan(t, p, knots, count, 0.0, false), p, n - 1);
  const double width = (knots[count - 1] - knots[0]) * kSnapFraction;
  if (std::fabs(knots[s] - t) <= width) return knots[s];
  if (std::fabs(knots[s + 1] - t) <= width) return knots[s + 1];
  return t;
}

bool KvGeSurfacePiece::evaluate(const KvGeSurface& surface, const KvGePoint2d& uv,
                                KvGeVector3d* out, int32_t n, double uTolerance,
                                double vTolerance) const {
  // The searches ask a piece for its point and first derivatives only; the output layout of
  // higher orders is left undefined, so n above 2 answers false rather than guess one.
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
  if (!isExact()) return nurbs.controlPointsExtents();
  surface.calcExtents(box, boxOf(uInterval, vInterval));
  return box;
}

bool KvGeSurfacePiece::getControlNet(const KvGeSurface& surface, const KvGePoint3d*& points,
                                     int32_t& count, KvGeAllocator& allocator, int32_t* uCount,
                                     int32_t* vCount) const {
  if (!isExact()) {
    points = nurbs.controlPoints;
    count = nurbs.numControlPointsU * nurbs.numControlPointsV;
    if (uCount) *uCount = nurbs.numControlPointsU;
    if (vCount) *vCount = nurbs.numControlPointsV;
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
  const KvGeLightNurbSurface& net = source.view;
  const double tols[2] = {std::max(uTolerance, source.knotsU.tolerance()),
                          std::max(vTolerance, source.knotsV.tolerance())};
  const KvGeRange ranges[2] = {uRange, vRange};
  KvArray<KvGeRange> usable[2];
  KvArray<int32_t> spanIndex[2];
  for (int32_t d = 0; d < 2; ++d) {
    const double* knots = knotsOf(net, d);
    for (int32_t s = degreeOf(net, d); s < countOf(net, d); ++s) {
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
        for (int32_t j = sv - pv; j <= sv; ++j) box.include(net.controlPoints[i * net.numControlPointsV + j]);
      spans.pushBack(KvGeSurfaceSpanBox{usable[0][a], usable[1][b], box});
    }
}
