#include "KvMdExtrusionImpl.h"

#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdSideSurfaces.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

KvGeParamInterval fullIntervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  interval.tolerance = 1e-12;
  curve.getInterval(interval);
  return interval;
}

KvGePoint3d startPointOf(const KvGeCurve3d& curve) {
  KvGePoint3d point;
  if (!curve.startPointIfBounded(point)) throw KvError(eInfinite, "No start point");
  return point;
}

KvGePoint3d endPointOf(const KvGeCurve3d& curve) {
  KvGePoint3d point;
  if (!curve.endPointIfBounded(point)) throw KvError(eInfinite, "No end point");
  return point;
}

// A copy of the surface carried by the offset, owned by the caller.
std::unique_ptr<KvGeSurface> movedSurface(const KvGeSurface& surface, const KvGeVector3d& offset) {
  std::unique_ptr<KvGeSurface> copy(kvgeCopySurface(surface));
  if (!copy) throw KvError(eGeneralModelingFailure, "Surface copy failed");
  copy->moveBy(offset);
  return copy;
}

// The edge on a copy of the curve carried by the offset.
KvMdEdge* movedCurveEdge(KvMdTopologyFactory& factory, const KvGeCurve3d& curve,
                         const KvGeVector3d& offset, KvMdVertex* start, KvMdVertex* end) {
  std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
  copy->moveBy(offset);
  const KvGeParamInterval interval = fullIntervalOf(*copy);
  return factory.createEdge(copy.release(), false, interval, start, end);
}

KvMdEdge* segmentEdge(KvMdTopologyFactory& factory, KvMdVertex* start, KvMdVertex* end) {
  auto segment = std::make_unique<KvGeLineSeg3d>(start->point, end->point);
  const KvGeParamInterval interval = fullIntervalOf(*segment);
  return factory.createEdge(segment.release(), false, interval, start, end);
}

// Every coedge of an extrusion is the first pair's: the one running against its edge takes the
// pair's second slot, so each edge of a solid ends with one pair of opposite coedges.
KvMdCoedge* pairCoedge(KvMdTopologyFactory& factory, KvMdEdge* edge, bool reversed) {
  return factory.createCoedgeDefault(edge, reversed ? 1 : 0, 0);
}

}  // namespace

KvMdExtrusionImpl::KvMdExtrusionImpl(const KvMdSweepBaseData& data, const KvGeVector3d& direction,
                                     double startOffset, double endOffset, int32_t option)
    : KvMdSweepBaseImpl(data),
      m_ruledSideSurfaces(option != 0),
      m_option(option),
      m_callerDirection(direction),
      m_callerStart(startOffset),
      m_callerEnd(endOffset),
      m_extrusionDirection(direction),
      m_startDistance(startOffset),
      m_endDistance(endOffset) {
  if (m_startDistance > m_endDistance) {
    // The products distance * direction, and so the profiles, stay as they were.
    m_startDistance = -m_startDistance;
    m_endDistance = -m_endDistance;
    m_extrusionDirection = -m_extrusionDirection;
    m_sweepBaseData.m_direction = -m_sweepBaseData.m_direction;
  }
}

KvMdExtrusionImpl::~KvMdExtrusionImpl() = default;

KvResult KvMdExtrusionImpl::checkInput() {
  const double height = std::fabs(m_endDistance - m_startDistance) * m_extrusionDirection.length();
  // Profiles at undefined or infinite places, or on top of each other, would give a body of
  // garbage or of no volume reported as made; so this extrusion checks what others need not.
  if (!std::isfinite(height))
    throw KvError(eInvalidInput, "Extrusion height is not a finite number");
  if (height <= m_sweepBaseData.m_tolerance.equalPoint)
    throw KvError(eDegenerateGeometry, "Extrusion height is zero");
  return eOk;
}

KvResult KvMdExtrusionImpl::prepareInput() {
  m_startOffset = m_extrusionDirection * m_startDistance;
  m_endOffset = m_extrusionDirection * m_endDistance;
  return eOk;
}

void KvMdExtrusionImpl::initSpans() {
  m_spans.clear();
  m_spans.resize(1);
}

KvResult KvMdExtrusionImpl::createShells() {
  const int32_t contours = m_sweepBaseData.m_contours3d.length();
  m_contourGroupsOf.clear();
  m_contourGroupsOf.resize(contours);
  for (int32_t g = 0; g < m_contourGroups.length(); ++g)
    for (const int32_t i : m_contourGroups[g])
      m_contourGroupsOf.writableAt(i).pushBack(g);
  m_shells.reserve(m_contourGroups.length());
  for (int32_t g = 0; g < m_contourGroups.length(); ++g)
    m_shells.pushBack(m_factory->createEmptyShell());
  return eOk;
}

KvResult KvMdExtrusionImpl::createVertices() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  KvMdSweepSpan& span = m_spans.writableAt(0);
  span.startVertices.resize(chains.length());
  span.endVertices.resize(chains.length());
  for (int32_t i = 0; i < chains.length(); ++i) {
    const KvMdCurveChain& chain = chains[i];
    const int32_t n = chain.curvesCount();
    KvArray<KvMdVertex*>& starts = span.startVertices.writableAt(i);
    KvArray<KvMdVertex*>& ends = span.endVertices.writableAt(i);
    starts.resize(n + 1, nullptr);
    ends.resize(n + 1, nullptr);
    for (int32_t k = 0; k < n; ++k) {
      const KvGePoint3d point = startPointOf(*chain.getCurve(k));
      starts.writableAt(k) = m_factory->createVertex(point + m_startOffset);
      ends.writableAt(k) = m_factory->createVertex(point + m_endOffset);
    }
    if (m_contoursClosed) {
      starts.writableAt(n) = starts[0];
      ends.writableAt(n) = ends[0];
    } else {
      const KvGePoint3d point = endPointOf(*chain.getCurve(n - 1));
      starts.writableAt(n) = m_factory->createVertex(point + m_startOffset);
      ends.writableAt(n) = m_factory->createVertex(point + m_endOffset);
    }
  }
  return eOk;
}

KvResult KvMdExtrusionImpl::createEdges() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  KvMdSweepSpan& span = m_spans.writableAt(0);
  span.startEdges.resize(chains.length());
  span.endEdges.resize(chains.length());
  span.lateralEdges.resize(chains.length());
  for (int32_t i = 0; i < chains.length(); ++i) {
    const KvMdCurveChain& chain = chains[i];
    const int32_t n = chain.curvesCount();
    const KvArray<KvMdVertex*>& startVertices = span.startVertices[i];
    const KvArray<KvMdVertex*>& endVertices = span.endVertices[i];
    KvArray<KvMdEdge*>& starts = span.startEdges.writableAt(i);
    KvArray<KvMdEdge*>& ends = span.endEdges.writableAt(i);
    KvArray<KvMdEdge*>& laterals = span.lateralEdges.writableAt(i);
    starts.resize(n, nullptr);
    ends.resize(n, nullptr);
    laterals.resize(n + 1, nullptr);
    for (int32_t k = 0; k < n; ++k) {
      const KvGeCurve3d& curve = *chain.getCurve(k);
      starts.writableAt(k) =
          movedCurveEdge(*m_factory, curve, m_startOffset, startVertices[k], startVertices[k + 1]);
      ends.writableAt(k) =
          movedCurveEdge(*m_factory, curve, m_endOffset, endVertices[k], endVertices[k + 1]);
      laterals.writableAt(k) = segmentEdge(*m_factory, startVertices[k], endVertices[k]);
    }
    laterals.writableAt(n) =
        m_contoursClosed ? laterals[0] : segmentEdge(*m_factory, startVertices[n], endVertices[n]);
  }
  return eOk;
}

KvResult KvMdExtrusionImpl::createFaces() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const KvGeSurface& surface = *m_sweepBaseData.m_surface;
  const KvGePoint3d start = startPointOf(*chains[0].getCurve(0));
  const KvGePoint2d uv = surface.parameterOf(start);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  surface.evalPoint(uv, 0, derivatives, normal);
  const bool along = m_extrusionDirection.dotProduct(normal) > 0.0;

  if (m_sweepBaseData.m_createSolid) {
    const KvGeParamInterval uRange(m_paramExtents.minPoint.x, m_paramExtents.maxPoint.x, 1e-12);
    const KvGeParamInterval vRange(m_paramExtents.minPoint.y, m_paramExtents.maxPoint.y, 1e-12);
    const bool planar = surface.kind() == kPlane;
    // Each cap surface is shared by the caps of every group at its end; its envelope is the
    // box of all contours, so it covers each of them.
    auto makeCaps = [&](const KvGeVector3d& offset, bool reverse, bool faceReversed,
                        KvArray<KvMdFace*>& caps) {
      std::unique_ptr<KvGeSurface> cap = movedSurface(surface, offset);
      cap->setEnvelope(uRange, vRange);
      if (planar && reverse) reversePlane(static_cast<KvGePlane&>(*cap));
      KvGeSurface* shared = cap.release();
      for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
        KvMdFace* face = m_factory->createFace(shared, faceReversed);
        caps.pushBack(face);
        m_factory->addFaceToShell(face, m_shells[g]);
      }
    };
    makeCaps(m_startOffset, along, along && !planar, m_startCaps);
    makeCaps(m_endOffset, !along, !along && !planar, m_endCaps);
  }

  KvMdSweepSpan& span = m_spans.writableAt(0);
  span.sideFaces.resize(chains.length());
  for (int32_t i = 0; i < chains.length(); ++i) {
    const KvMdCurveChain& chain = chains[i];
    const int32_t n = chain.curvesCount();
    const bool forward = m_contourForward[i];
    KvArray<KvMdFace*>& faces = span.sideFaces.writableAt(i);
    faces.resize(n, nullptr);
    KvMdShell* shell = m_shells[m_contourGroupsOf[i].first()];
    for (int32_t k = 0; k < n; ++k) {
      const KvGeCurve3d& curve = *chain.getCurve(k);
      const int32_t kind = curve.kind();
      const KvGeTolerance tol = m_sweepBaseData.m_tolerance;
      bool sense = true;
      std::unique_ptr<KvGeSurface> side =
          m_ruledSideSurfaces && (kind == kEllipArc3d || kind == kNurbCurve3d)
              ? kvmdMakeRuledSideSurface(curve, forward, m_extrusionDirection, m_startDistance,
                                         m_endDistance, tol, sense)
              : kvmdMakeExtrusionSideSurface(curve, forward, m_extrusionDirection, m_startDistance,
                                             m_endDistance, tol, sense);
      KvMdFace* face = m_factory->createFace(side.release(), !sense);
      m_factory->addFaceToShell(face, shell);
      faces.writableAt(k) = face;
    }
  }
  return eOk;
}

void KvMdExtrusionImpl::reversePlane(KvGePlane& plane) {
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getOriginAndAxes(origin, u, v);
  KvGeParamInterval uRange, vRange;
  plane.getEnvelope(uRange, vRange);
  plane.set(origin, -u, v);
  plane.setEnvelope(KvGeParamInterval(-uRange.upperBound, -uRange.lowerBound, 1e-12), vRange);
}

KvResult KvMdExtrusionImpl::createLoops() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const KvMdSweepSpan& span = m_spans[0];
  // The side loops begin at the end profile when the caller extruded towards its end; the cycle
  // is the same either way.
  const bool endFirst = m_callerEnd > m_callerStart;
  for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
    for (const int32_t i : m_contourGroups[g]) {
      const int32_t n = chains[i].curvesCount();
      const bool forward = m_contourForward[i];
      const KvArray<KvMdEdge*>& starts = span.startEdges[i];
      const KvArray<KvMdEdge*>& ends = span.endEdges[i];
      const KvArray<KvMdEdge*>& laterals = span.lateralEdges[i];
      if (m_sweepBaseData.m_createSolid) {
        const int32_t group = m_contourGroupsOf[i].first();
        KvMdLoop* startLoop = m_factory->createEmptyLoop();
        m_factory->addLoopToFace(startLoop, m_startCaps[group]);
        KvMdLoop* endLoop = m_factory->createEmptyLoop();
        m_factory->addLoopToFace(endLoop, m_endCaps[group]);
        for (int32_t m = 0; m < n; ++m) {
          m_factory->addCoedgeToLoop(
              pairCoedge(*m_factory, starts[forward ? n - 1 - m : m], forward), startLoop);
          m_factory->addCoedgeToLoop(
              pairCoedge(*m_factory, ends[forward ? m : n - 1 - m], !forward), endLoop);
        }
      }
      for (int32_t k = 0; k < n; ++k) {
        KvMdEdge* a = laterals[k + 1];
        KvMdEdge* b = laterals[k];
        if (!forward) std::swap(a, b);
        KvMdCoedge* top = pairCoedge(*m_factory, ends[k], forward);
        KvMdCoedge* back = pairCoedge(*m_factory, b, true);
        KvMdCoedge* bottom = pairCoedge(*m_factory, starts[k], !forward);
        KvMdCoedge* ahead = pairCoedge(*m_factory, a, false);
        KvMdLoop* loop = m_factory->createEmptyLoop();
        for (KvMdCoedge* coedge : endFirst ? KvArray<KvMdCoedge*>{top, back, bottom, ahead}
                                           : KvArray<KvMdCoedge*>{bottom, ahead, top, back})
          m_factory->addCoedgeToLoop(coedge, loop);
        m_factory->addLoopToFace(loop, span.sideFaces[i][k]);
      }
    }
  }
  return eOk;
}

KvMdBody* KvMdExtrusionImpl::assembleBody() {
  KvArray<KvMdComplex*> complexes;
  complexes.reserve(m_shells.length());
  for (KvMdShell* shell : m_shells)
    complexes.pushBack(m_factory->createComplexFromShell(shell));
  return m_factory->createBody(complexes, false, kvgeDefaultTolerance);
}
