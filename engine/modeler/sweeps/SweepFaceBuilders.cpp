#include "SweepFaceBuilders.h"

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRuled.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"
#include "KvMdSideSurfaces.h"
#include "KvMdSweepUtilities.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNeutral = 1e-10;
const KvGeTolerance kLengthTol{1e-10, 1e-10};

KvGePoint3d startOf(const KvGeCurve3d& curve) { return kvmdCurveEndPoint(curve, false); }
KvGePoint3d endOf(const KvGeCurve3d& curve) { return kvmdCurveEndPoint(curve, true); }

std::unique_ptr<KvGeNurbCurve3d> toNurbs(const KvGeCurve3d& curve) {
  std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeConvertCurve3dToNurbs(curve, kvgeDefaultTolerance, false));
  // The kernel answers a curve it cannot convert with null; going on would dereference it.
  if (!nurbs) throw KvError(eInvalidInput, "can't convert curve to NURBS");
  return nurbs;
}

std::unique_ptr<KvGeCurve3d> movedCopy(const KvGeCurve3d& curve, const KvGeVector3d& offset) {
  std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
  copy->moveBy(offset);
  return copy;
}

// A side plane is unbounded; its face needs a parameter box that holds every boundary curve,
// which a square of half-size h about the parameters of a point near the face does.
void boundPlane(KvGeSurface& surface, const KvGePoint3d& centre, double h) {
  if (surface.kind() != kPlane) return;
  const KvGePoint2d uv = surface.paramOf(centre, kvgeDefaultTolerance);
  surface.setEnvelope(KvGeParamInterval(uv.x - h, uv.x + h, 1e-12),
                      KvGeParamInterval(uv.y - h, uv.y + h, 1e-12));
}

// The two rails of a straight path: the path segment moved to each end of the contour curve.
void straightRails(const KvGeCurve3d& path, const KvGeCurve3d& contour,
                   std::unique_ptr<KvGeCurve3d> (&rails)[2]) {
  const KvGePoint3d p0 = startOf(path);
  const KvGeLineSeg3d line(p0, endOf(path));
  rails[0] = movedCopy(line, startOf(contour) - p0);
  rails[1] = movedCopy(line, endOf(contour) - p0);
}

const KvGeNurbSurface& nurbSurfaceOf(const std::unique_ptr<KvGeSurface>& surface,
                                     const char* message) {
  if (!surface || surface->kind() != kNurbSurface) throw KvError(eInvalidInput, message);
  return static_cast<const KvGeNurbSurface&>(*surface);
}

std::unique_ptr<KvGeNurbCurve3d> isoline(const KvGeNurbSurface& surface, bool constantU,
                                         double value) {
  auto curve = std::make_unique<KvGeNurbCurve3d>();
  if (constantU)
    surface.computeUIsoLine(value, *curve);
  else
    surface.computeVIsoLine(value, *curve);
  return curve;
}

}  // namespace

std::unique_ptr<KvGeSurface> kvmdRuledExtrusionSurface(const KvGeCurve3d& curve,
                                                       const KvGeVector3d& vector) {
  const std::unique_ptr<KvGeCurve3d> first = curve.copyCurve();
  const std::unique_ptr<KvGeCurve3d> second = movedCopy(curve, vector);
  return std::make_unique<KvGeRuled>(*first, *second);
}

// --- ruled -------------------------------------------------------------------------------------

SweepRuledFaceBuilder::SweepRuledFaceBuilder(const KvGeCurve3d* pathCurve,
                                             const KvGeCurve3d* contourCurve,
                                             const KvGeTolerance* tol)
    : SweepSideFaceBuilder(pathCurve, contourCurve, tol),
      m_direction(endOf(*pathCurve) - startOf(*pathCurve)) {}

SweepRuledFaceBuilder::~SweepRuledFaceBuilder() { m_isoCurves.clear(); }

bool SweepRuledFaceBuilder::straightPath() const { return m_pathCurve->kind() == kLineSeg3d; }

bool SweepRuledFaceBuilder::isApplicable() const {
  return isRuledSideFace(m_pathCurve, m_contourCurve, true);
}

void SweepRuledFaceBuilder::createSurface() {
  if (straightPath()) {
    m_surface = kvmdRuledExtrusionSurface(*m_contourCurve, m_direction);
    return;
  }
  const KvGePoint3d c0 = startOf(*m_contourCurve);
  std::unique_ptr<KvGeSurface> plane;
  KvGePlane pathPlane;
  if (m_pathCurve->liesInPlane(pathPlane, *m_tol)) {
    // A line parallel to the plane of the path stays in one plane all along the sweep.
    KvGe::ErrorCondition status = KvGe::kOk;
    const KvGeVector3d line = (endOf(*m_contourCurve) - c0).unitCopy(*m_tol);
    if (line.perpendicularWithin(pathPlane.unitNormal(), *m_tol, status))
      plane = std::make_unique<KvGePlane>(c0, pathPlane.unitNormal());
  }
  const std::unique_ptr<KvGeNurbCurve3d> path = toNurbs(*m_pathCurve);
  KvGeSweptSurfaceSettings settings;
  settings.tolerance = *m_tol;
  KvArray<const KvGeCurve3d*> contours;
  contours.append(m_contourCurve);
  std::unique_ptr<KvGeNurbSurface> swept;
  {
    KvGeSweptSurfaceBuilder builder(contours, path.get(), settings);
    swept.reset(builder.takeSurface());
  }
  if (!swept)
    throw KvError(eInvalidInput, "can't create Nurb SweptSurface in SweepRuledFaceBuilder");
  KvGeParamInterval u, v;
  swept->getEnvelope(u, v);
  KvArray<KvGeNurbCurve3d> sections, rails;
  sections.append(*isoline(*swept, false, v.lowerBound));
  sections.append(*isoline(*swept, false, v.upperBound));
  rails.append(*isoline(*swept, true, u.lowerBound));
  rails.append(*isoline(*swept, true, u.upperBound));
  m_isoCurves.clear();
  m_isoCurves.append(sections);
  m_isoCurves.append(rails);
  if (plane)
    m_surface = std::move(plane);
  else
    m_surface = std::make_unique<KvGeRuled>(m_isoCurves[1][0], m_isoCurves[1][1]);
}

void SweepRuledFaceBuilder::createSectionCurves() {
  if (straightPath()) {
    m_sectionCurves[0] = m_contourCurve->copyCurve();
    m_sectionCurves[1] = movedCopy(*m_contourCurve, m_direction);
    return;
  }
  const KvGePoint3d c0 = startOf(*m_contourCurve);
  const KvGeVector3d along = endOf(*m_contourCurve) - c0;
  const KvArray<KvGeNurbCurve3d>& sections = m_isoCurves.checkedAt(0);
  const double tol = pointTol();
  for (int k = 0; k < 2; ++k) {
    const KvGeNurbCurve3d& s = sections.checkedAt(k);
    const KvGePoint3d s0 = startOf(s);
    const KvGeVector3d target = endOf(s) - s0;
    // The contour line laid onto the sweep's section, keeping the line's own parameters.
    std::unique_ptr<KvGeCurve3d> section = movedCopy(*m_contourCurve, s0 - c0);
    const double a = along.angleBetween(target);
    if (std::fabs(a) > tol) {
      if (std::fabs(a - kPi) > tol)
        section->rotateAbout(a, along.cross(target), s0);
      else
        section->reflect(KvGePlane(s0, along));
    }
    m_sectionCurves[k] = std::move(section);
  }
}

void SweepRuledFaceBuilder::createRailCurves() {
  if (straightPath()) {
    straightRails(*m_pathCurve, *m_contourCurve, m_railCurves);
    return;
  }
  const KvArray<KvGeNurbCurve3d>& rails = m_isoCurves.checkedAt(1);
  for (int k = 0; k < 2; ++k)
    m_railCurves[k] = std::make_unique<KvGeNurbCurve3d>(rails.checkedAt(k));
}

// --- extrusion ---------------------------------------------------------------------------------

namespace {

const KvGeLineSeg3d* asLineSegment(const KvGeCurve3d* curve) {
  if (!curve || curve->kind() != kLineSeg3d) throw KvError(eInvalidInput);
  return static_cast<const KvGeLineSeg3d*>(curve);
}

const KvGeCircArc3d* asCircularArc(const KvGeCurve3d* curve) {
  if (!curve || curve->kind() != kCircArc3d)
    throw KvError(eInvalidInput,
                  "can't static cast curve3d to CircArc in SweepRevolutionFaceBuilder");
  return static_cast<const KvGeCircArc3d*>(curve);
}

}  // namespace

SweepExtrusionFaceBuilder::SweepExtrusionFaceBuilder(const KvGeCurve3d* pathCurve,
                                                     const KvGeCurve3d* contourCurve,
                                                     const KvGeTolerance* tol)
    : SweepSideFaceBuilder(pathCurve, contourCurve, tol),
      m_pathLine(asLineSegment(pathCurve)),
      m_direction(endOf(*pathCurve) - startOf(*pathCurve)) {}

bool SweepExtrusionFaceBuilder::isApplicable() const { return m_pathCurve->kind() == kLineSeg3d; }

void SweepExtrusionFaceBuilder::createSurface() {
  bool sense = true;
  m_surface = kvmdMakeExtrusionSideSurface(*m_contourCurve, false, m_direction.unitCopy(*m_tol),
                                           0.0, m_direction.length(), *m_tol, sense);
  if (m_surface)
    boundPlane(*m_surface, startOf(*m_pathCurve),
               5.0 * (m_pathCurve->length(kLengthTol) + m_contourCurve->length(kLengthTol)));
}

void SweepExtrusionFaceBuilder::createSectionCurves() {
  m_sectionCurves[0] = m_contourCurve->copyCurve();
  m_sectionCurves[1] = movedCopy(*m_contourCurve, m_direction);
}

void SweepExtrusionFaceBuilder::createRailCurves() {
  straightRails(*m_pathCurve, *m_contourCurve, m_railCurves);
}

// --- revolution --------------------------------------------------------------------------------

SweepRevolutionFaceBuilder::SweepRevolutionFaceBuilder(const KvGeCurve3d* pathCurve,
                                                       const KvGeCurve3d* contourCurve,
                                                       bool revolvedSurface,
                                                       const KvGeTolerance* tol)
    : SweepSideFaceBuilder(pathCurve, contourCurve, tol),
      m_pathArc(asCircularArc(pathCurve)),
      m_revolvedSurface(revolvedSurface) {}

bool SweepRevolutionFaceBuilder::isApplicable() const { return m_pathCurve->kind() == kCircArc3d; }

double SweepRevolutionFaceBuilder::sweepAngle() const {
  return m_pathArc->endAngle() - m_pathArc->startAngle();
}

void SweepRevolutionFaceBuilder::createSurface() {
  const KvGePoint3d centre = m_pathArc->center();
  const KvGeVector3d axis = m_pathArc->normal();
  bool sense = true;
  if (m_revolvedSurface)
    m_surface = kvmdMakeRevolvedSideSurface(*m_contourCurve, false, centre, axis, 0.0, sweepAngle(),
                                            *m_tol, sense, true);
  else
    m_surface = kvmdMakeRevolutionSideSurface(*m_contourCurve, false, centre, axis, 0.0,
                                              sweepAngle(), *m_tol, sense);
  if (m_surface)
    boundPlane(*m_surface, centre,
               10.0 * (m_pathArc->radius() + m_contourCurve->length(kLengthTol)));
}

void SweepRevolutionFaceBuilder::createSectionCurves() {
  // An elliptical arc turned out of its plane is no longer an arc the kernel can hold.
  for (auto& section : m_sectionCurves) {
    if (m_contourCurve->kind() == kEllipArc3d)
      section = toNurbs(*m_contourCurve);
    else
      section = m_contourCurve->copyCurve();
  }
  m_sectionCurves[1]->rotateAbout(sweepAngle(), m_pathArc->normal(), m_pathArc->center());
}

void SweepRevolutionFaceBuilder::createRailCurves() {
  // An arc's closedness compares its angles with a full turn, not the distance of its ends.
  const bool fullCircle = m_pathArc->isClosed(*m_tol);
  const KvGePoint3d ends[2] = {startOf(*m_contourCurve), endOf(*m_contourCurve)};
  for (int k = 0; k < 2; ++k) {
    auto arc = std::make_unique<KvGeCircArc3d>();
    kvmdMakeRotationArc(*arc, ends[k], m_pathArc->normal(), m_pathArc->center(),
                        m_pathArc->startAngle(), m_pathArc->endAngle(), fullCircle);
    m_railCurves[k] = std::move(arc);
  }
}

// --- NURBS -------------------------------------------------------------------------------------

SweepNurbsFaceBuilder::SweepNurbsFaceBuilder(const KvGeCurve3d* pathCurve,
                                             const KvGeCurve3d* contourCurve, double startScale,
                                             double endScale, double startTwist, double endTwist,
                                             const KvGeTolerance* tol,
                                             const KvMdSweepInterpolation& interpolation)
    : SweepSideFaceBuilder(pathCurve, contourCurve, tol),
      m_interpolation(interpolation),
      m_startScale(startScale),
      m_endScale(endScale),
      m_startTwist(startTwist),
      m_endTwist(endTwist) {}

bool SweepNurbsFaceBuilder::isApplicable() const { return true; }

void SweepNurbsFaceBuilder::createSurface() {
  const std::unique_ptr<KvGeNurbCurve3d> path = toNurbs(*m_pathCurve);
  KvGeSweptSurfaceSettings settings;
  settings.tolerance = *m_tol;
  settings.startScale = m_startScale;
  settings.endScale = m_endScale;
  settings.startTwist = m_startTwist;
  settings.endTwist = m_endTwist;
  switch (m_interpolation.kind) {
    case kMdSweepRmf:
      settings.frameMode = kSweepFrameRotationMinimizing;
      break;
    case kMdSweepRefVec:
      settings.frameMode = kSweepFrameRefVector;
      settings.referenceVector = m_interpolation.refVector;
      break;
    case kMdSweepRefSurf:
      settings.frameMode = kSweepFrameRefSurface;
      settings.referenceSurface = m_interpolation.refSurface;
      break;
    default:
      break;
  }
  KvArray<const KvGeCurve3d*> contours;
  contours.append(m_contourCurve);
  KvGeSweptSurfaceBuilder builder(contours, path.get(), settings);
  std::unique_ptr<KvGeSurface> surface(builder.takeSurface());
  if (!surface)
    throw KvError(eInvalidInput, "can't create Nurb SweptSurface in SweepNurbsFaceBuilder");
  m_surface = std::move(surface);
  m_endFrameTransform = builder.startToEndTransform();
}

void SweepNurbsFaceBuilder::createSectionCurves() {
  const KvGeNurbSurface& surface =
      nurbSurfaceOf(m_surface, "SweepNurbsFaceBuilder sections without a NURBS surface");
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const bool scaled =
      std::fabs(m_startScale - 1.0) > kNeutral || std::fabs(m_endScale - 1.0) > kNeutral;
  if (scaled || m_contourCurve->kind() == kEllipArc3d) {
    m_sectionCurves[0] = isoline(surface, false, v.lowerBound);
    m_sectionCurves[1] = isoline(surface, false, v.upperBound);
  } else {
    m_sectionCurves[0] = m_contourCurve->copyCurve();
    m_sectionCurves[1] = m_contourCurve->copyCurve();
    m_sectionCurves[1]->transformBy(m_endFrameTransform);
  }
  for (const auto& section : m_sectionCurves)
    if (!kvmdSameParamRange(*section, *m_contourCurve, *m_tol))
      throw KvError(eInvalidInput, "SweepNurbsFaceBuilder edit parameter U");
}

void SweepNurbsFaceBuilder::createRailCurves() {
  const KvGeNurbSurface& surface =
      nurbSurfaceOf(m_surface, "SweepNurbsFaceBuilder rails without a NURBS surface");
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  m_railCurves[0] = isoline(surface, true, u.lowerBound);
  m_railCurves[1] = isoline(surface, true, u.upperBound);
}

// --- generalized -------------------------------------------------------------------------------

GeneralizedSweepFaceBuilder::GeneralizedSweepFaceBuilder(const KvGeCurve3d* pathCurve,
                                                         const KvGeCurve3d* contourCurve,
                                                         const KvGeTolerance* tol)
    : SweepSideFaceBuilder(pathCurve, contourCurve, tol) {}

bool GeneralizedSweepFaceBuilder::isApplicable() const { return true; }

void GeneralizedSweepFaceBuilder::createSurface() {
  const std::unique_ptr<KvGeNurbCurve3d> contour = toNurbs(*m_contourCurve);
  const std::unique_ptr<KvGeNurbCurve3d> path = toNurbs(*m_pathCurve);
  auto surface = std::make_unique<KvGeNurbSurface>();
  if (!kvgeTranslationalNurbSurface(contour.get(), path.get(), *surface, *m_tol))
    throw KvError(eInvalidInput,
                  "can't create translational surface in GeneralizedSweepFaceBuilder");
  m_surface = std::move(surface);
}

void GeneralizedSweepFaceBuilder::createSectionCurves() {
  m_sectionCurves[0] = m_contourCurve->copyCurve();
  m_sectionCurves[1] = movedCopy(*m_contourCurve, endOf(*m_pathCurve) - startOf(*m_pathCurve));
}

void GeneralizedSweepFaceBuilder::createRailCurves() {
  const KvGePoint3d p0 = startOf(*m_pathCurve);
  m_railCurves[0] = movedCopy(*m_pathCurve, startOf(*m_contourCurve) - p0);
  m_railCurves[1] = movedCopy(*m_pathCurve, endOf(*m_contourCurve) - p0);
}
