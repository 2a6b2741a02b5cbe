#include "KvMdSweepBaseImpl.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "KvDeveloperMode.h"
#include "KvError.h"
#include "KvGeContourNesting.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvMdSweepUtilities.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

// The code an error stands for: an error with a message carries it as its previous one.
KvResult sweepCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

void addBox(KvGeExtents2d& to, const KvGeExtents2d& box) {
  to.include(box.minPoint);
  to.include(box.maxPoint);
}

}  // namespace

KvMdSweepBaseImpl::KvMdSweepBaseData::KvMdSweepBaseData(
    const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& curves,
    const KvGeVector3d& direction, bool createSolid, const KvGeTolerance& tol)
    : m_inputCurves(curves),
      m_surface(kvgeCopySurface(surface)),
      m_direction(direction),
      m_tolerance(tol),
      m_createSolid(createSolid),
      m_explodeCurves(true) {}

KvMdSweepBaseImpl::KvMdSweepBaseData::~KvMdSweepBaseData() = default;

KvMdSweepBaseImpl::KvMdSweepBaseImpl(const KvMdSweepBaseData& data)
    : m_sweepBaseData(data), m_factory(new KvMdTopologyFactory()) {}

KvMdSweepBaseImpl::~KvMdSweepBaseImpl() {
  delete m_factory;
  delete m_sweepBaseData.m_surface;
}

KvResult KvMdSweepBaseImpl::prepareInput() { return eOk; }

KvResult KvMdSweepBaseImpl::run(KvMdBody*& out) {
  // The first body took the factory's storage over; building again would add topology to the
  // caller's body through a factory that no longer owns it.
  if (m_ran) return eInvalidInput;
  m_ran = true;
  out = nullptr;
  try {
    return runSteps(out);
  } catch (const KvError& error) {
    out = nullptr;
    if (kvIsDeveloperMode()) throw KvError(error);
    return sweepCodeOf(error);
  } catch (...) {
    out = nullptr;
    if (kvIsDeveloperMode()) throw;
    return eGeneralModelingFailure;
  }
}

KvResult KvMdSweepBaseImpl::runSteps(KvMdBody*& out) {
  if (const KvResult code = prepareContours()) return code;
  if (const KvResult code = prepareInput()) return code;
  if (const KvResult code = checkInput()) return code;
  if (const KvResult code = validateContours()) return code;
  return buildBody(out);
}

KvResult KvMdSweepBaseImpl::prepareContours() {
  const KvArray<KvArray<KvGeCurve3d*>>& input = m_sweepBaseData.m_inputCurves;
  if (input.isEmpty()) return eInvalidInput;
  KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  chains.clear();
  chains.resize(input.length());
  for (int32_t i = 0; i < input.length(); ++i) {
    if (input[i].isEmpty()) return eInvalidInput;
    chains.writableAt(i).refill(input[i], m_sweepBaseData.m_tolerance, false,
                                m_sweepBaseData.m_explodeCurves);
  }
  return eOk;
}

bool KvMdSweepBaseImpl::contoursClosedAlike(bool& closed) const {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const bool first = chains.first().m_closed;
  for (int32_t i = 1; i < chains.length(); ++i)
    if (chains[i].m_closed != first) return false;
  closed = first;
  return true;
}

KvResult KvMdSweepBaseImpl::buildBody(KvMdBody*& out) {
  initSpans();
  if (const KvResult code = createShells()) return code;
  if (const KvResult code = createVertices()) return code;
  if (const KvResult code = createEdges()) return code;
  if (const KvResult code = createFaces()) return code;
  if (const KvResult code = createLoops()) return code;
  KvMdBody* body = assembleBody();
  // No body is no result, whatever the steps answered.
  if (!body) return eGeneralModelingFailure;
  out = body;
  return eOk;
}

KvResult KvMdSweepBaseImpl::validateContours() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  // Without any chain there is no closed flag to compare.
  if (chains.isEmpty()) throw KvError(eInvalidInput, "Empty contours");
  if (!contoursClosedAlike(m_contoursClosed))
    throw KvError(eInvalidInput, "Input contours expected to be closed or open simultaneously");
  if (m_sweepBaseData.m_createSolid && !m_contoursClosed)
    throw KvError(eInvalidInput, "Open contours cannot be extruded to solid");
  if (chains[0].curvesCount() == 0) throw KvError(eInvalidInput, "Empty contours");
  const int32_t n = chains.length();
  for (const KvMdCurveChain& chain : chains)
    if (!chain.m_connected) throw KvError(eInvalidInput, "Contour is not connected");

  KvGePoint3d start;
  const bool hasStart = chains[0].getCurve(0)->startPointIfBounded(start);
  KvGeSurface& surface = *m_sweepBaseData.m_surface;
  // Contours may lie anywhere in the plane, whatever box the caller's plane had.
  if (surface.kind() == kPlane) surface.setEnvelope(KvGeParamInterval(), KvGeParamInterval());
  if (!hasStart || !surface.isOn(start, m_sweepBaseData.m_tolerance))
    throw KvError(eInvalidInput, "Contour not on surface");

  m_contourForward.clear();
  m_contourForward.resize(n, true);
  m_groupExtents.clear();
  m_groupExtents.resize(n, KvGeExtents2d());
  if (!m_contoursClosed) {
    m_contourGroups.clear();
    m_contourGroups.resize(n);
    for (int32_t i = 0; i < n; ++i)
      m_contourGroups.writableAt(i) = KvArray<int32_t>{i};
    return eOk;
  }
  analyseClosedContours();
  return eOk;
}

void KvMdSweepBaseImpl::analyseClosedContours() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const KvGeTolerance& tol = m_sweepBaseData.m_tolerance;
  const int32_t n = chains.length();
  const std::unique_ptr<KvGeSurface> surface(kvgeCopySurface(*m_sweepBaseData.m_surface));
  if (!surface) throw KvError(eGeneralModelingFailure, "Curve projection failed");

  KvArray<KvArray<KvGeCurve3d*>> lists;
  lists.reserve(n);
  for (const KvMdCurveChain& chain : chains)
    lists.pushBack(chain.m_curves);
  const KvGeVector3d normal = kvmdAverageSurfaceNormal(lists, *surface, tol);
  const KvGeVector3d& direction = m_sweepBaseData.m_direction;
  if (!direction.isNotLongerThan(tol.equalVector) && direction.dotProduct(normal) < 0.0)
    surface->flipNormal();

  const KvGeTolerance projectionTol{tol.equalVector, std::max(tol.equalPoint, 1e-6)};
  std::vector<std::unique_ptr<KvGeCurve2d>> projected;
  KvGeContourNesting::Contours contours;
  KvGeContourNesting::Intervals intervals;
  KvArray<KvGeExtents2d> contourBoxes;
  contours.resize(n);
  intervals.resize(n);
  contourBoxes.resize(n, KvGeExtents2d());
  for (int32_t i = 0; i < n; ++i) {
    for (const KvGeCurve3d* curve : chains[i].m_curves) {
      KvGeParamInterval interval;
      curve->getInterval(interval);
      std::unique_ptr<KvGeCurve2d> curve2d;
      KvGeParamInterval interval2d;
      if (!kvgeProjectCurveOnSurface(*curve, interval, *surface, curve2d, interval2d, projectionTol,
                                     kParametrize) ||
          !curve2d)
        throw KvError(eGeneralModelingFailure, "Curve projection failed");
      KvGeExtents2d box;
      curve2d->calcExtents(box, &interval2d);
      if (box.isValidExtents()) {
        addBox(m_paramExtents, box);
        addBox(contourBoxes.writableAt(i), box);
      }
      contours.writableAt(i).pushBack(curve2d.get());
      intervals.writableAt(i).pushBack(interval2d);
      projected.push_back(std::move(curve2d));
    }
  }

  KvGeContourNesting nesting;
  nesting.setContours(contours);
  nesting.setIntervals(intervals);
  nesting.setTolerance(std::max(tol.equalPoint, 1e-6));
  nesting.run();
  m_contourGroups = nesting.getGroups();
  // The classifier's sense is that of the parameter plane; on the oriented surface it turns
  // where Su x Sv opposes the normal: after a flip, and on surfaces whose parameters run that
  // way (a cylinder measured by height, then angle).
  const bool turned = surface->isLeftHanded();
  for (int32_t i = 0; i < n; ++i)
    m_contourForward.writableAt(i) = (nesting.innerPointInside(i) == nesting.isOuter(i)) != turned;
  for (int32_t g = 0; g < m_contourGroups.length() && g < n; ++g) {
    const KvArray<int32_t>& group = m_contourGroups[g];
    if (group.isEmpty()) continue;
    const KvGeExtents2d& box = contourBoxes[group[0]];
    if (box.isValidExtents()) addBox(m_groupExtents.writableAt(g), box);
  }
}
