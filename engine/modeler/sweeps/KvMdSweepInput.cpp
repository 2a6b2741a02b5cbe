// The sweep's input preparation and checks: the contours counted, the input checked, and the
// contours carried from the point of the path where the caller placed them to the path's start,
// where every later step expects them.
#include <memory>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdSweepUtilities.h"
#include "KvMdTopologyFactory.h"

KvResult KvMdSweepImpl::prepareInput() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  m_curveCounts.clear();
  m_contourCount = chains.length();
  m_contourClosed.clear();
  m_contourClosed.resize(m_contourCount, false);
  // prepareContours has made one chain with curves per contour; these guard that it did.
  if (chains.isEmpty()) throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d.size()>0");
  if (!chains[0].getCurve(0))
    throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d[0].getCurve(0)");
  const double equalPoint = m_sweepBaseData.m_tolerance.equalPoint;
  for (int32_t i = 0; i < m_contourCount; ++i) {
    const KvMdCurveChain& chain = chains[i];
    m_curveCounts.pushBack(chain.curvesCount());
    if (chain.curvesCount() < 1)
      throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d[i].curvesCount()>0");
    const KvGePoint3d end = kvmdCurveEndPoint(*chain.getCurve(chain.curvesCount() - 1), true);
    const KvGePoint3d start = kvmdCurveEndPoint(*chain.getCurve(0), false);
    m_contourClosed.writableAt(i) = end.distanceTo(start) < equalPoint;
  }
  return eOk;
}

KvResult KvMdSweepImpl::checkInput() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  KvGeSurface* surface = m_sweepBaseData.m_surface;
  if (!surface) throw KvError(eInvalidInput, "sweep input incorrect: no surface");
  if (chains.isEmpty()) throw KvError(eInvalidInput, "sweep input incorrect: no contours");
  if (chains[0].curvesCount() == 0)
    throw KvError(eInvalidInput, "sweep input incorrect: contour empty");
  if (m_path.curvesCount() == 0) throw KvError(eInvalidInput, "sweep input incorrect: no path");

  const KvGeTolerance& tol = m_sweepBaseData.m_tolerance;
  // The contour origin may lie anywhere in the plane, whatever box the caller's plane had.
  if (surface->kind() == kPlane) surface->setEnvelope(KvGeParamInterval(), KvGeParamInterval());
  if (!surface->isOn(m_originContour, tol))
    throw KvError(eInvalidInput, "origin contour not On input plane");

  const KvGePoint3d pathStart = kvmdCurveEndPoint(*m_path.getCurve(0), false);
  const KvGePoint3d* originPath = m_sweepSettings->originPath();
  if (!originPath) {
    m_originPath = pathStart;
    return eOk;
  }
  m_originPath = *originPath;
  bool onPath = false;
  for (const KvGeCurve3d* curve : m_path.m_curves)
    onPath = curve->isOn(m_originPath, tol) || onPath;
  if (!onPath) throw KvError(eInvalidInput, "origin path not On path");

  // The contours travel backwards from the origin to the path's start along the part of the path
  // behind the origin, turning with it at every joint, so that they arrive with the orientation
  // a sweep from the start would have given them at the origin.
  const KvMdSplitPath split = kvmdSplitPathAtOrigin(m_path.m_curves, m_originPath, tol);
  m_originPath = pathStart;
  // Nothing behind the origin: the transport is the identity, and the chains stay as they are
  // (a copy would only duplicate the segments of exploded polylines).
  if (split.backward.empty()) return eOk;
  KvArray<KvGeCurve3d*> backward;
  backward.reserve(static_cast<int32_t>(split.backward.size()));
  for (const std::unique_ptr<KvGeCurve3d>& curve : split.backward)
    backward.pushBack(curve.get());
  const KvGeMatrix3d transport = kvmdPathTransport(backward, tol);

  KvArray<KvMdCurveChain>& movedChains = m_sweepBaseData.m_contours3d;
  for (int32_t i = 0; i < movedChains.length(); ++i) {
    KvMdCurveChain moved = KvMdCurveChain::transformedCopy(movedChains[i], transport);
    movedChains.writableAt(i) = std::move(moved);
  }
  m_originContour = transport * m_originContour;
  surface->transformBy(transport);
  m_sweepBaseData.m_direction =
      KvGeMatrix3d::transformVector(transport, m_sweepBaseData.m_direction);
  return eOk;
}

KvResult KvMdSweepImpl::createShells() {
  m_contourGroupsOf.clear();
  m_shells.clear();
  m_contourGroupsOf.resize(m_sweepBaseData.m_contours3d.length());
  for (int32_t g = 0; g < m_contourGroups.length(); ++g)
    for (const int32_t contour : m_contourGroups[g])
      m_contourGroupsOf.writableAt(contour).pushBack(g);
  for (int32_t g = 0; g < m_contourGroups.length(); ++g)
    m_shells.pushBack(m_factory->createEmptyShell());
  return eOk;
}
