#include "KvMdSweepImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepUtilities.h"

namespace {

KvGePoint3d contourOrigin(const KvMdSweepBaseImpl::KvMdSweepBaseData& data,
                          const KvMdSweepSettings& settings) {
  if (settings.originContour()) return *settings.originContour();
  KvGePoint3d start;
  const KvGeCurve3d* first = data.m_inputCurves.first().first();
  if (!first) throw KvError(eInvalidInput);
  first->hasStartPoint(start);
  return start;
}

}  // namespace

KvMdSweepImpl::KvMdSweepImpl(const KvMdSweepBaseData& data, const KvArray<KvGeCurve3d*>& pathCurves,
                             const KvMdSweepSettings& settings)
    : KvMdSweepBaseImpl(data),
      m_sweepSettings(&settings),
      m_originContour(contourOrigin(data, settings)),
      m_pathPlane(kvmdPathPlane(pathCurves, data.m_tolerance)),
      m_path(pathCurves, kvmdContourRadius(data.m_inputCurves, m_originContour),
             kvmdJointRadius(data.m_inputCurves, m_originContour, m_pathPlane.get()),
             data.m_tolerance),
      m_maxJointTol(settings.maxJointTol) {
  holdScaleAndTwistAtCorners(data.m_tolerance);
  // The whole operation works with the path's tolerance, whose point value the joints may have
  // raised.
  m_sweepBaseData.m_tolerance = m_path.m_pathTol;
}

void KvMdSweepImpl::holdScaleAndTwistAtCorners(const KvGeTolerance& tol) {
  const KvMdSweepSettings& s = *m_sweepSettings;
  const int32_t n = m_path.curvesCount();
  m_heldSections = KvArray<bool>();
  const bool varies = std::fabs(s.endScaling - s.startScaling) > tol.equalPoint ||
                      std::fabs(s.endTwist - s.startTwist) > tol.equalPoint;
  // A generalized sweep cuts no joint: its sections follow on as they end.
  if (!varies || s.isGeneralizedSweepMode || n == 0) return;
  // A contour point at distance r from the path meets the bisector plane of a corner turning by
  // phi at most r tan(phi / 2) before or after the corner; r is at most the contour radius (a
  // bound above every contour point's distance) times the larger scale.
  const double reach = m_path.m_contourRadius *
                       std::max({1.0, std::fabs(s.startScaling), std::fabs(s.endScaling)});
  std::vector<double> atStart(size_t(n), 0.0), atEnd(size_t(n), 0.0);
  bool corners = false;
  for (int32_t i = 0; i < n; ++i) {
    if (!m_path.isJointConnected(i) || !m_path.m_joints[i].isGap) continue;
    const int32_t j = (i + 1) % n;
    const KvGeVector3d t0 = kvmdCurveEndTangent(*m_path.getCurve(i), true);
    const KvGeVector3d t1 = kvmdCurveEndTangent(*m_path.getCurve(j), false);
    const double half = t0.angleBetween(t1) / 2.0;
    // A path turning back on itself has no bisector to hold to.
    if (!(half < 1.5)) continue;
    const double stretch = reach * std::tan(half) + 10.0 * tol.equalPoint;
    atEnd[size_t(i)] = std::max(atEnd[size_t(i)], stretch);
    atStart[size_t(j)] = std::max(atStart[size_t(j)], stretch);
    corners = true;
  }
  if (!corners) return;
  const KvGeTolerance lengthTol{1e-10, 1e-10};
  std::vector<std::unique_ptr<KvGeCurve3d>> pieces;
  KvArray<bool> held;
  bool varying = false;
  for (int32_t i = 0; i < n; ++i) {
    const KvGeCurve3d& curve = *m_path.getCurve(i);
    KvGeParamInterval interval;
    curve.getInterval(interval);
    const double length = curve.length(lengthTol);
    const double first = atStart[size_t(i)];
    const double last = atEnd[size_t(i)];
    // A curve too short for its stretches and a varying one between them is held whole.
    if (!(first + last < 0.9 * length)) {
      std::unique_ptr<KvGeCurve3d> whole = curve.copyCurve();
      if (!whole) return;
      pieces.push_back(std::move(whole));
      held.pushBack(true);
      continue;
    }
    varying = true;
    double from = interval.lowerBound;
    const double lower = interval.lowerBound;
    const double upper = interval.upperBound;
    const double a = first > 0.0 ? curve.paramAtLength(lower, first, true, lengthTol) : lower;
    const double b = last > 0.0 ? curve.paramAtLength(upper, last, false, lengthTol) : upper;
    const struct {
      double to;
      bool held;
    } cuts[] = {{a, true}, {b, false}, {upper, true}};
    for (const auto& cut : cuts) {
      if (!(cut.to > from)) continue;
      std::unique_ptr<KvGeCurve3d> piece = curve.copyCurve();
      if (!piece || !piece->setInterval(KvGeParamInterval(from, cut.to))) return;
      pieces.push_back(std::move(piece));
      held.pushBack(cut.held);
      from = cut.to;
    }
  }
  // Somewhere the contours must still turn and grow.
  if (!varying) return;
  KvArray<KvGeCurve3d*> curves;
  for (const std::unique_ptr<KvGeCurve3d>& piece : pieces)
    curves.pushBack(piece.get());
  m_path = KvMdSweepPath(curves, m_path.m_contourRadius, m_path.m_jointRadius, tol);
  m_heldSections = held;
}

KvMdSweepImpl::~KvMdSweepImpl() {
  for (int32_t i = 0; i < m_Sections.length(); ++i) m_Sections.writableAt(i).deleteOwnedGeometry();
}
