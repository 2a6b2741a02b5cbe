#include "SweepSideFaceBuilder.h"

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvMdOptionRecords.h"
#include "SweepFaceBuilders.h"

namespace {

// The sweep treats values this close to neutral as neutral.
constexpr double kNeutral = 1e-10;

bool nearZero(double value) { return value <= kNeutral && value >= -kNeutral; }

bool isEllipseOrNurbs(const KvGeCurve3d& curve) {
  const int32_t kind = curve.kind();
  return kind == kEllipArc3d || kind == kNurbCurve3d;
}

}  // namespace

SweepSideFaceBuilder::SweepSideFaceBuilder(const KvGeCurve3d* pathCurve,
                                           const KvGeCurve3d* contourCurve,
                                           const KvGeTolerance* tol)
    : m_contourCurve(contourCurve), m_pathCurve(pathCurve), m_tol(tol) {
  if (!pathCurve || !contourCurve || !tol)
    throw KvError(eInvalidInput, "SweepSideFaceBuilder without a curve or tolerance");
}

SweepSideFaceBuilder::~SweepSideFaceBuilder() = default;

bool SweepSideFaceBuilder::run() {
  if (!isApplicable()) return false;
  createSurface();
  if (!m_surface) return false;
  createSectionCurves();
  if (!m_sectionCurves[0] || !m_sectionCurves[1]) return false;
  createRailCurves();
  return m_railCurves[0] && m_railCurves[1];
}

bool isRuledSideFace(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                     bool isRuledSurface) {
  if (!isRuledSurface || !pathCurve || !contourCurve) return false;
  if (pathCurve->kind() == kLineSeg3d && isEllipseOrNurbs(*contourCurve)) return true;
  return contourCurve->kind() == kLineSeg3d && isEllipseOrNurbs(*pathCurve);
}

std::unique_ptr<SweepSideFaceBuilder> createFaceBuilder(
    const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve, bool isRuledSurface,
    bool isRevolvedSurface, bool isGeneralizedSweepMode, double startScale, double endScale,
    double startTwist, double endTwist, const KvGeTolerance* tol,
    const KvMdSweepInterpolation& interpolation) {
  if (!pathCurve || !contourCurve || !tol) throw KvError(eInvalidInput, "can't createFaceBuilder");
  const bool plain = nearZero(startScale - 1.0) && nearZero(endScale - 1.0) &&
                     nearZero(startTwist) && nearZero(endTwist);
  std::unique_ptr<SweepSideFaceBuilder> builder;
  if (plain) {
    if (isGeneralizedSweepMode)
      builder = std::make_unique<GeneralizedSweepFaceBuilder>(pathCurve, contourCurve, tol);
    else if (isRuledSideFace(pathCurve, contourCurve, isRuledSurface))
      builder = std::make_unique<SweepRuledFaceBuilder>(pathCurve, contourCurve, tol);
    else if (pathCurve->kind() == kLineSeg3d)
      builder = std::make_unique<SweepExtrusionFaceBuilder>(pathCurve, contourCurve, tol);
    else if (pathCurve->kind() == kCircArc3d)
      builder = std::make_unique<SweepRevolutionFaceBuilder>(pathCurve, contourCurve,
                                                             isRevolvedSurface, tol);
  }
  if (!builder)
    builder = std::make_unique<SweepNurbsFaceBuilder>(pathCurve, contourCurve, startScale, endScale,
                                                      startTwist, endTwist, tol, interpolation);
  builder->run();
  return builder;
}
