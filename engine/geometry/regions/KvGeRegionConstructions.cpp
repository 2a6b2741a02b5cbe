#include "KvGeRegionConstructions.h"

#include <memory>
#include <utility>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dFromParamCurve.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEdgeCurve.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePoint3d.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

namespace {

KvGeRange boundsOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

KvGeParamInterval intervalOf(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

}  // namespace

KvGeRegion* kvgeCopyRegion(const KvGeRegionInterface* source, bool copyGeometry) {
  if (!source) return nullptr;
  auto region = std::make_unique<KvGeRegion>();
  region->setFrom(*source, copyGeometry);
  return region.release();
}

KvGeRegion* kvgeRegionFromLoop(const KvGeRegionInterface* source, int32_t k, bool reverse,
                               bool copyGeometry) {
  if (!source || k < 0) return nullptr;
  int32_t n = 0;
  const KvGeSurface* surface = source->getSurface(n);
  if (k >= n) return nullptr;
  auto region = std::make_unique<KvGeRegion>();
  region->pointInRegion3d = source->isPointInRegion3dEnabled();
  if (copyGeometry && surface) {
    region->ownedSurface = surface->copy();
    region->surface = static_cast<const KvGeSurface*>(region->ownedSurface.get());
  } else {
    region->surface = surface;
  }
  const KvGeLoopHandle loop = source->getLoop(k);
  bool reversed = false;
  int32_t m = 0;
  source->getLoopProps(loop, reversed, m);
  region->loopReversed.pushBack(reversed != reverse);
  KvArray<const KvGeCurve2d*> c2;
  KvArray<KvGeRange> r2, r3;
  KvArray<bool> v2, v3;
  KvArray<KvGeVector2d> d2;
  KvArray<const KvGeCurve3d*> c3;
  KvArray<double> t3, vt;
  KvArray<KvGePoint3d> vp;
  for (int32_t e = 0; e < m; ++e) {
    const KvGeCurve2d* curve2d = nullptr;
    KvGeRange range{};
    bool edgeReversed = false;
    KvGeVector2d displacement;
    source->getCurveProps2d(loop, e, curve2d, range, edgeReversed, displacement);
    if (copyGeometry && curve2d) {
      region->ownedCurves2d.push_back(curve2d->copy());
      curve2d = static_cast<const KvGeCurve2d*>(region->ownedCurves2d.back().get());
    }
    c2.pushBack(curve2d);
    r2.pushBack(range);
    v2.pushBack(edgeReversed);
    d2.pushBack(displacement);
    const KvGeCurve3d* curve3d = nullptr;
    double tolerance = 0.0;
    source->getCurveProps3d(loop, e, curve3d, range, edgeReversed, &tolerance);
    if (copyGeometry && curve3d) {
      region->ownedCurves3d.push_back(curve3d->copy());
      curve3d = static_cast<const KvGeCurve3d*>(region->ownedCurves3d.back().get());
    }
    c3.pushBack(curve3d);
    r3.pushBack(range);
    v3.pushBack(edgeReversed);
    t3.pushBack(tolerance);
    KvGePoint3d vertex;
    double vertexTolerance = 0.0;
    source->getVertexProps(loop, e, vertex, &vertexTolerance);
    vp.pushBack(vertex);
    vt.pushBack(vertexTolerance);
  }
  region->curves2d.pushBack(c2);
  region->ranges2d.pushBack(r2);
  region->reversed2d.pushBack(v2);
  region->displacements2d.pushBack(d2);
  region->curves3d.pushBack(c3);
  region->ranges3d.pushBack(r3);
  region->reversed3d.pushBack(v3);
  region->curveTolerances.pushBack(t3);
  region->vertexPoints.pushBack(vp);
  region->vertexTolerances.pushBack(vt);
  return region.release();
}

KvGeRegion* kvgeRegionFromSurfaceBox(const KvGeSurface* surface, const KvGeTolerance& tol,
                                     const KvGeUvBox* box) {
  if (!surface) return nullptr;
  KvGeUvBox uv;
  if (box)
    uv = *box;
  else
    surface->getEnvelope(uv);
  if (!uv.isBounded()) return nullptr;
  const bool r = surface->isNormalFlipped();
  auto region = std::make_unique<KvGeRegion>();
  region->surface = surface;
  region->loopReversed.pushBack(r);
  const double u0 = uv.u.lowerBound, u1 = uv.u.upperBound;
  const double v0 = uv.v.lowerBound, v1 = uv.v.upperBound;
  const KvGePoint2d corners[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  struct Side {
    std::unique_ptr<KvGeEntity2d> curve2d;
    std::unique_ptr<KvGeEntity3d> curve3d;
    // Whether the iso-curve runs against the loop (the top and left sides).
    bool against = false;
  } sides[4];
  for (int32_t c = 0; c < 4; ++c) {
    sides[c].curve2d = std::make_unique<KvGeLineSeg2d>(corners[c], corners[(c + 1) % 4]);
    const bool constantU = c % 2 == 1;
    const double value = c == 0 ? v0 : c == 1 ? u1 : c == 2 ? v1 : u0;
    sides[c].curve3d.reset(surface->makeIsoCurve(constantU, value, constantU ? uv.v : uv.u));
    if (!sides[c].curve3d) return nullptr;
    sides[c].against = c > 1;
  }
  if (r) std::swap(sides[0], sides[3]), std::swap(sides[1], sides[2]);
  KvArray<const KvGeCurve2d*> c2;
  KvArray<const KvGeCurve3d*> c3;
  KvArray<KvGeRange> r2, r3;
  KvArray<bool> v2, v3;
  KvArray<KvGeVector2d> d2;
  for (Side& side : sides) {
    const auto* curve2d = static_cast<const KvGeCurve2d*>(side.curve2d.get());
    const auto* curve3d = static_cast<const KvGeCurve3d*>(side.curve3d.get());
    region->ownedCurves2d.push_back(std::move(side.curve2d));
    region->ownedCurves3d.push_back(std::move(side.curve3d));
    KvGeParamInterval interval;
    curve3d->getInterval(interval);
    const KvGeRange range3d = boundsOf(interval);
    // A side that collapses to a point (a pole) is no edge.
    if (!(kvgeCurveLengthEstimate(*curve3d, range3d, 5) > tol.equalPoint)) continue;
    KvGeParamInterval interval2d;
    curve2d->getInterval(interval2d);
    c2.pushBack(curve2d);
    c3.pushBack(curve3d);
    r3.pushBack(range3d);
    // Each side's iso-curve keeps its own direction: on a flipped surface the loop runs the
    // other way round and the sides that ran against it now run with it. The flag follows the
    // side, not its position in the turned loop, which would start each 3d curve at the other
    // end of its edge from the 2d curve.
    v3.pushBack(side.against != r);
    r2.pushBack(boundsOf(interval2d));
    v2.pushBack(r);
    d2.pushBack(KvGeVector2d(0.0, 0.0));
  }
  region->curves2d.pushBack(c2);
  region->curves3d.pushBack(c3);
  region->ranges2d.pushBack(r2);
  region->ranges3d.pushBack(r3);
  region->reversed2d.pushBack(v2);
  region->reversed3d.pushBack(v3);
  region->displacements2d.pushBack(d2);
  return region.release();
}

namespace {

// Whether the parameters of the two surfaces run the same way round about the region's edges:
// at the first edge point where both surfaces have a tangent plane, the normals of their
// parameter pairs (Su x Sv) point to the same side. No such point: taken as the same.
bool sameParameterOrientation(const KvGeSurface& from, const KvGeSurface& to,
                              const KvGeRegion& region) {
  for (int32_t i = 0; i < region.curves3d.length(); ++i)
    for (int32_t e = 0; e < region.curves3d[i].length(); ++e) {
      const KvGeCurve3d* curve = region.curves3d[i][e];
      if (!curve || region.ranges3d.length() <= i || region.ranges3d[i].length() <= e) continue;
      const KvGeRange& r = region.ranges3d[i][e];
      if (!(r.lowerBound >= -1e99 && r.upperBound <= 1e99)) continue;
      const KvGePoint3d p = curve->evalPoint(0.5 * (r.lowerBound + r.upperBound));
      KvGeVector3d normals[2];
      const KvGeSurface* surfaces[2] = {&from, &to};
      for (int32_t k = 0; k < 2; ++k) {
        KvArray<KvGeVector3d> derivatives;
        KvGePoint3d at;
        surfaces[k]->evalPointDerivs(at, surfaces[k]->paramOf(p), 1, derivatives);
        if (derivatives.length() >= 2) normals[k] = derivatives[0].cross(derivatives[1]);
      }
      const double a = normals[0].length(), b = normals[1].length();
      if (!(a > 1e-12 && b > 1e-12)) continue;
      return normals[0].dotProduct(normals[1]) >= 0.0;
    }
  return true;
}

// Gives every edge without a 3d curve the curve its parameter-space curve (displaced, over its
// range) traces on the region's old surface, owned by the region and holding copies of what it
// is made of. False when an edge has neither curve or there is no old surface.
bool drawMissingCurves3d(KvGeRegion& region, const KvGeSurface* from) {
  const int32_t n = region.curves2d.length();
  while (region.curves3d.length() < n) region.curves3d.pushBack(KvArray<const KvGeCurve3d*>());
  while (region.ranges3d.length() < n) region.ranges3d.pushBack(KvArray<KvGeRange>());
  while (region.reversed3d.length() < n) region.reversed3d.pushBack(KvArray<bool>());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = region.curves2d[i].length();
    while (region.curves3d[i].length() < m) region.curves3d.writableAt(i).pushBack(nullptr);
    while (region.ranges3d[i].length() < m) region.ranges3d.writableAt(i).pushBack(KvGeRange{});
    while (region.reversed3d[i].length() < m) region.reversed3d.writableAt(i).pushBack(false);
    const KvGeLoopHandle loop = region.getLoop(i);
    for (int32_t e = 0; e < m; ++e) {
      if (region.curves3d[i][e]) continue;
      if (!from) return false;
      const KvGeCurve2d* curve2d = nullptr;
      KvGeRange range{};
      bool reversed = false;
      KvGeVector2d displacement;
      region.getCurveProps2d(loop, e, curve2d, range, reversed, displacement);
      if (!curve2d) return false;
      std::unique_ptr<KvGeEntity2d> moved;
      if (displacement.length() > 0.0) {
        moved = curve2d->copy();
        moved->transformBy(KvGeMatrix2d::translationMatrix(displacement));
        curve2d = static_cast<const KvGeCurve2d*>(moved.get());
      }
      std::unique_ptr<KvGeCurve3d> drawn;
      double drawnRange[2] = {0.0, 0.0};
      if (!kvgeCurve3dFromParamCurve(*from, *curve2d, &range, nullptr, drawn, drawnRange, 0) ||
          !drawn)
        return false;
      // The drawn curve may refer to the displaced copy and the old surface; its copy owns both.
      std::unique_ptr<KvGeEntity3d> owned = drawn->copy();
      region.curves3d.writableAt(i).writableAt(e) = static_cast<const KvGeCurve3d*>(owned.get());
      region.ranges3d.writableAt(i).writableAt(e) = KvGeRange{drawnRange[0], drawnRange[1]};
      region.reversed3d.writableAt(i).writableAt(e) = reversed;
      region.ownedCurves3d.push_back(std::move(owned));
    }
  }
  return true;
}

}  // namespace

KvGeRegion* kvgeRegionOnSurface(const KvGeRegionInterface* source, KvGeSurface* surface,
                                bool takeOwnership, const KvGeTolerance& tol) {
  if (!surface) return nullptr;
  std::unique_ptr<KvGeEntity3d> owned(takeOwnership ? surface : nullptr);
  if (!source) return nullptr;
  int32_t sourceLoops = 0;
  const KvGeSurface* from = source->getSurface(sourceLoops);
  std::unique_ptr<KvGeRegion> copy(kvgeCopyRegion(source, false));
  // Edges given in the parameter plane alone are drawn on the old surface first.
  if (!drawMissingCurves3d(*copy, from)) return nullptr;
  copy->surface = surface;
  copy->ownedSurface = std::move(owned);
  int32_t n = 0;
  copy->getSurface(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = copy->curves2d[i].length();
    if (copy->curves3d.length() <= i || copy->curves3d[i].length() < m ||
        copy->ranges3d.length() <= i || copy->ranges3d[i].length() < m)
      return nullptr;
    for (int32_t e = 0; e < m; ++e) {
      const KvGeCurve3d* curve3d = copy->curves3d[i][e];
      if (!curve3d) return nullptr;
      // An edge whose curve may stand farther off the surface than tol (a tolerant edge, or a
      // curve that approximates the exact one) is projected within its own tolerance: no
      // parameter-space curve comes closer to its 3d curve than that.
      KvGeTolerance edgeTol = tol;
      if (copy->curveTolerances.length() > i && copy->curveTolerances[i].length() > e) {
        const double own = copy->curveTolerances[i][e];
        if (own > edgeTol.equalPoint && own <= 1e99) edgeTol.equalPoint = own;
      }
      std::unique_ptr<KvGeCurve2d> projected;
      KvGeParamInterval result;
      if (!kvgeProjectCurveOnSurface(*curve3d, intervalOf(copy->ranges3d[i][e]), *surface,
                                     projected, result, edgeTol, kParametrize) ||
          !projected)
        return nullptr;
      copy->curves2d.writableAt(i).writableAt(e) = projected.get();
      copy->ownedCurves2d.push_back(std::unique_ptr<KvGeEntity2d>(projected.release()));
      copy->ranges2d.writableAt(i).writableAt(e) = boundsOf(result);
      copy->reversed2d.writableAt(i).writableAt(e) = copy->reversed3d.checkedAt(i).checkedAt(e);
      // The projection lies where the edge is on the new surface; a shift that placed the old
      // curve one period away on the old surface would carry it off the new one.
      if (copy->displacements2d.length() > i && copy->displacements2d[i].length() > e)
        copy->displacements2d.writableAt(i).writableAt(e) = KvGeVector2d(0.0, 0.0);
    }
  }
  // The new curves have not been aligned with each other across the new surface's periods.
  copy->displacementsAdjusted = false;
  // The edges keep their way round in space. Where the new parameters mirror the old ones, that
  // way round is the other one in the new parameter plane: every loop's flag turns with it, so
  // that the face's inside stays inside.
  if (from && !sameParameterOrientation(*from, *surface, *copy)) {
    while (copy->loopReversed.length() < n) copy->loopReversed.pushBack(false);
    for (int32_t i = 0; i < n; ++i)
      copy->loopReversed.writableAt(i) = !copy->loopReversed[i];
  }
  return copy.release();
}
