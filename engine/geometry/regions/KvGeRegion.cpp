#include "KvGeRegion.h"

#include <algorithm>

#include "KvError.h"
#include "KvGeAnalyticalUtils.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntity2d.h"
#include "KvGeEntity3d.h"
#include "KvGePlane.h"
#include "KvGeRegionConstructions.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceLoopUnwrapper.h"

namespace {

constexpr const char* kEdgeIndexMessage = "KvGeRegion::getCurveProps3d invalid loop edge index";

// A pair of numbers for an interval: an open side stands at 1e100.
KvGeRange boundsOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

template <class T>
bool hasEntry(const KvArray<KvArray<T>>& nested, int32_t i, int32_t e) {
  return i < nested.length() && e < nested[i].length();
}

}  // namespace

// --- interface defaults ----------------------------------------------------------------------

KvGeRegionInterface::~KvGeRegionInterface() = default;

void KvGeRegionInterface::getCurveProps3d(const KvGeLoopHandle&, int32_t, const KvGeCurve3d*&,
                                          KvGeRange&, bool&, double*) const {
  throw KvError(eNotImplementedYet,
                "KvGeRegion::getCurveProps3d not implemented for this region type");
}

void KvGeRegionInterface::getVertexProps(const KvGeLoopHandle& loop, int32_t vertex,
                                         KvGePoint3d& point, double* tolerance) const {
  bool reversed = false;
  int32_t n = 0;
  getLoopProps(loop, reversed, n);
  const int32_t current = vertex == n ? 0 : vertex;
  const int32_t previous = vertex == 0 ? n - 1 : vertex - 1;
  int32_t loopCount = 0;
  const KvGeSurface* surface = getSurface(loopCount);
  if (!surface) surface = &KvGePlane::worldXYPlane;

  // The estimate of one edge at its start (wantStart) or its end, with its tolerance.
  auto estimate = [&](int32_t edge, bool wantStart, double& edgeTolerance) {
    const KvGeCurve3d* curve3d = nullptr;
    KvGeRange range{1e100, -1e100};
    bool edgeReversed = false;
    edgeTolerance = 0.0;
    getCurveProps3d(loop, edge, curve3d, range, edgeReversed, &edgeTolerance);
    const bool atLower = wantStart != edgeReversed;
    if (curve3d) return curve3d->evalPoint(atLower ? range.lowerBound : range.upperBound);
    const KvGeCurve2d* curve2d = nullptr;
    KvGeVector2d displacement;
    getCurveProps2d(loop, edge, curve2d, range, edgeReversed, displacement);
    edgeTolerance = 0.0;
    if (!curve2d) return KvGePoint3d();
    const bool atLower2d = wantStart != edgeReversed;
    const KvGePoint2d uv =
        curve2d->evalPoint(atLower2d ? range.lowerBound : range.upperBound) + displacement;
    return surface->evalPoint(uv);
  };
  double toleranceCurrent = 0.0;
  double tolerancePrevious = 0.0;
  const KvGePoint3d a = estimate(current, true, toleranceCurrent);
  const KvGePoint3d b = estimate(previous, false, tolerancePrevious);
  point = KvGePoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  if (tolerance)
    *tolerance = std::max({toleranceCurrent, tolerancePrevious, 0.6 * a.distanceTo(b)});
}

bool KvGeRegionInterface::isSeamless() const { return false; }

bool KvGeRegionInterface::isPointInRegion3dEnabled() const { return false; }

void KvGeRegionInterface::enablePointInRegion3d(bool) {
  throw KvError(eNotImplementedYet,
                "KvMdFaceRegion::enablePointInRegion3d not implemented for this region type");
}

void KvGeRegionInterface::getParamExtents(KvGeExtents2d& extents) const {
  KvGeAnalyticalUtils::getExtents(extents, *this, !isPointInRegion3dEnabled());
}

void KvGeRegionInterface::getEdgeExtents(KvGeExtents3d& extents,
                                         const KvGeMatrix3d* transform) const {
  KvGeAnalyticalUtils::getExtents(extents, *this, transform);
}

void KvGeRegionInterface::getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const {
  KvGeAnalyticalUtils::getUvBox(box, *this, tightBox);
}

void KvGeRegionInterface::getExtents3d(KvGeExtents3d& extents,
                                       const KvGeMatrix3d* transform) const {
  KvGeAnalyticalUtils::getExtents3d(extents, *this, transform);
}

double KvGeRegionInterface::measureLoops(bool sign, double tolerance) const {
  return KvGeAnalyticalUtils::measureLoops(*this, sign, tolerance);
}

bool KvGeRegionInterface::knownOuterLoopAnswer(double, bool&) const { return false; }

void KvGeRegionInterface::keepOuterLoopAnswer(double, bool) const {}

// --- KvGeRegion ------------------------------------------------------------------------------

KvGeRegion::KvGeRegion() = default;
KvGeRegion::~KvGeRegion() = default;

KvGeRegion::KvGeRegion(const KvGeRegion& other) : KvGeRegionInterface() { *this = other; }

KvGeRegion& KvGeRegion::operator=(const KvGeRegion& other) {
  if (&other == this) return *this;
  // Shared curves would be deleted twice.
  if (!other.ownedCurves2d.empty() || !other.ownedCurves3d.empty() || other.ownedSurface)
    throw KvError(eInvalidInput, "can't copy region with owned geometry");
  surface = other.surface;
  loopReversed = other.loopReversed;
  curves2d = other.curves2d;
  ranges2d = other.ranges2d;
  reversed2d = other.reversed2d;
  displacements2d = other.displacements2d;
  curves3d = other.curves3d;
  ranges3d = other.ranges3d;
  reversed3d = other.reversed3d;
  curveTolerances = other.curveTolerances;
  pointInRegion3d = other.pointInRegion3d;
  displacementsAdjusted = other.displacementsAdjusted;
  vertexPoints.clear();
  vertexTolerances.clear();
  cachedUvBox = KvGeUvBox();
  cachedExtents3d = KvGeExtents3d(KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20));
  return *this;
}

int32_t KvGeRegion::loopIndexOf(const KvGeLoopHandle& loop) const {
  if (loop.object != this || uint32_t(loop.index) >= uint32_t(curves2d.length()))
    throw KvError_InvalidIndex();
  return loop.index;
}

int32_t KvGeRegion::checkedEdge(const KvGeLoopHandle& loop, int32_t edge) const {
  const int32_t i = loop.index;
  if (loop.object != this || uint32_t(i) >= uint32_t(curves2d.length()) ||
      uint32_t(edge) >= uint32_t(curves2d[i].length()))
    throw KvError(eInvalidIndex, kEdgeIndexMessage);
  return i;
}

const KvGeSurface* KvGeRegion::getSurface(int32_t& loopCount) const {
  loopCount = curves2d.length();
  return surface;
}

KvGeLoopHandle KvGeRegion::getLoop(int32_t index) const {
  if (uint32_t(index) >= uint32_t(curves2d.length())) throw KvError_InvalidIndex();
  return {this, index};
}

void KvGeRegion::getLoopProps(const KvGeLoopHandle& loop, bool& reversed,
                              int32_t& edgeCount) const {
  const int32_t i = loopIndexOf(loop);
  reversed = loopReversed.isEmpty() ? false : loopReversed.checkedAt(i);
  edgeCount = curves2d[i].length();
}

void KvGeRegion::getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge,
                                 const KvGeCurve2d*& curve, KvGeRange& range, bool& reversed,
                                 KvGeVector2d& displacement) const {
  const int32_t i = loopIndexOf(loop);
  curve = curves2d[i].checkedAt(edge);
  if (!ranges2d.isEmpty()) {
    range = ranges2d.checkedAt(i).checkedAt(edge);
  } else if (curve) {
    KvGeParamInterval interval;
    range = boundsOf(curve->getInterval(interval));
  }
  reversed = reversed2d.isEmpty() ? false : reversed2d.checkedAt(i).checkedAt(edge);
  displacement = displacements2d.isEmpty() ? KvGeVector2d(0.0, 0.0)
                                           : displacements2d.checkedAt(i).checkedAt(edge);
}

void KvGeRegion::getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge,
                                 const KvGeCurve3d*& curve, KvGeRange& range, bool& reversed,
                                 double* tolerance) const {
  const int32_t i = checkedEdge(loop, edge);
  curve = hasEntry(curves3d, i, edge) ? curves3d[i][edge] : nullptr;
  if (hasEntry(ranges3d, i, edge)) {
    range = ranges3d[i][edge];
  } else if (curve) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    range = boundsOf(interval);
  } else if (!ranges2d.isEmpty()) {
    range = ranges2d.checkedAt(i).checkedAt(edge);
  } else if (const KvGeCurve2d* curve2d = curves2d[i][edge]) {
    KvGeParamInterval interval;
    range = boundsOf(curve2d->getInterval(interval));
  }
  if (hasEntry(reversed3d, i, edge))
    reversed = reversed3d[i][edge];
  else
    reversed = reversed2d.isEmpty() ? false : reversed2d.checkedAt(i).checkedAt(edge);
  if (tolerance) *tolerance = hasEntry(curveTolerances, i, edge) ? curveTolerances[i][edge] : 0.0;
}

void KvGeRegion::getVertexProps(const KvGeLoopHandle& loop, int32_t vertex, KvGePoint3d& point,
                                double* tolerance) const {
  const int32_t i = checkedEdge(loop, vertex);
  if (vertexPoints.isEmpty() || vertexTolerances.isEmpty()) {
    KvGeRegionInterface::getVertexProps(loop, vertex, point, tolerance);
    return;
  }
  point = vertexPoints.checkedAt(i).checkedAt(vertex);
  if (tolerance) *tolerance = vertexTolerances.checkedAt(i).checkedAt(vertex);
}

void KvGeRegion::getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const {
  if (!cachedUvBox.isBounded()) KvGeRegionInterface::getUvBox(cachedUvBox, tightBox);
  box = cachedUvBox;
}

void KvGeRegion::getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const {
  if (transform) {
    KvGeRegionInterface::getExtents3d(extents, transform);
    return;
  }
  if (!cachedExtents3d.isValidExtents())
    KvGeRegionInterface::getExtents3d(cachedExtents3d, nullptr);
  extents = cachedExtents3d;
}

void KvGeRegion::adjustDisplacements(const KvGeTolerance& tolerance) {
  if (displacementsAdjusted || !surface) return;
  KvGeSurfaceLoopUnwrapper unwrapper;
  unwrapper.init(surface, tolerance);
  kvgeComputeRegionDisplacements(unwrapper, *this);
  displacementsAdjusted = true;
}

namespace {

template <class T>
void resizeLoops(KvArray<KvArray<T>>& nested, int32_t loops) {
  nested.clear();
  nested.resize(loops);
}

}  // namespace

void KvGeRegion::setFrom(const KvGeRegionInterface& source, bool copyGeometry) {
  if (&source == this) return;
  int32_t n = 0;
  const KvGeSurface* sourceSurface = source.getSurface(n);
  pointInRegion3d = source.isPointInRegion3dEnabled();
  if (copyGeometry && sourceSurface) {
    ownedSurface = sourceSurface->copy();
    surface = static_cast<const KvGeSurface*>(ownedSurface.get());
  } else {
    surface = sourceSurface;
  }
  loopReversed.clear();
  loopReversed.resize(n, false);
  resizeLoops(curves2d, n);
  resizeLoops(ranges2d, n);
  resizeLoops(reversed2d, n);
  resizeLoops(displacements2d, n);
  resizeLoops(curves3d, n);
  resizeLoops(ranges3d, n);
  resizeLoops(reversed3d, n);
  resizeLoops(curveTolerances, n);
  resizeLoops(vertexPoints, n);
  resizeLoops(vertexTolerances, n);
  for (int32_t i = 0; i < n; ++i) {
    const KvGeLoopHandle loop = source.getLoop(i);
    int32_t m = 0;
    source.getLoopProps(loop, loopReversed.writableAt(i), m);
    KvArray<const KvGeCurve2d*>& c2 = curves2d.writableAt(i);
    KvArray<KvGeRange>& r2 = ranges2d.writableAt(i);
    KvArray<bool>& v2 = reversed2d.writableAt(i);
    KvArray<KvGeVector2d>& d2 = displacements2d.writableAt(i);
    KvArray<const KvGeCurve3d*>& c3 = curves3d.writableAt(i);
    KvArray<KvGeRange>& r3 = ranges3d.writableAt(i);
    KvArray<bool>& v3 = reversed3d.writableAt(i);
    KvArray<double>& t3 = curveTolerances.writableAt(i);
    KvArray<KvGePoint3d>& vp = vertexPoints.writableAt(i);
    KvArray<double>& vt = vertexTolerances.writableAt(i);
    c2.resize(m);
    r2.resize(m);
    v2.resize(m);
    d2.resize(m);
    c3.resize(m);
    r3.resize(m);
    v3.resize(m);
    t3.resize(m);
    vp.resize(m);
    vt.resize(m);
    for (int32_t e = 0; e < m; ++e) {
      const KvGeCurve2d* curve2d = nullptr;
      source.getCurveProps2d(loop, e, curve2d, r2.writableAt(e), v2.writableAt(e),
                             d2.writableAt(e));
      if (copyGeometry && curve2d) {
        ownedCurves2d.push_back(curve2d->copy());
        curve2d = static_cast<const KvGeCurve2d*>(ownedCurves2d.back().get());
      }
      c2.writableAt(e) = curve2d;
      const KvGeCurve3d* curve3d = nullptr;
      source.getCurveProps3d(loop, e, curve3d, r3.writableAt(e), v3.writableAt(e),
                             &t3.writableAt(e));
      if (copyGeometry && curve3d) {
        ownedCurves3d.push_back(curve3d->copy());
        curve3d = static_cast<const KvGeCurve3d*>(ownedCurves3d.back().get());
      }
      c3.writableAt(e) = curve3d;
      source.getVertexProps(loop, e, vp.writableAt(e), &vt.writableAt(e));
    }
  }
  if (kvgeAllNestedEqual(curves3d, static_cast<const KvGeCurve3d*>(nullptr))) {
    curves3d.clear();
    ranges3d.clear();
    reversed3d.clear();
  }
  // A refilled region is a new region: answers cached for its old loops would not fit it.
  displacementsAdjusted = false;
  cachedUvBox = KvGeUvBox();
  cachedExtents3d = KvGeExtents3d(KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20));
}
