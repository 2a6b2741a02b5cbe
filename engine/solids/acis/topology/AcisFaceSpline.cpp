#include "AcisFaceSpline.h"

#include <cstring>
#include <memory>

#include "AcisRecordGeometry.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint3d.h"

namespace ACIS {

namespace {

// The spline record a face's surface link names; null for none or another surface.
const TableRecord* splineOfFace(TableRecord& face) {
  const auto* surface = dynamic_cast<const TableRecord*>(linkOf(&face, field::kFaceSurface));
  if (!surface || std::strcmp(surface->schema().typeName, "spline-surface") != 0) return nullptr;
  return surface;
}

std::unique_ptr<KvGeNurbSurface> approximationOf(TableRecord& face) {
  const TableRecord* spline = splineOfFace(face);
  return spline ? splineApproxNurbs(*spline) : nullptr;
}

}  // namespace

KvResult splineValue(TableRecord& face, int32_t code, int32_t& value) {
  if (code < 0 || code > 8) return eInvalidInput;
  const std::unique_ptr<KvGeNurbSurface> nurbs = approximationOf(face);
  if (!nurbs) return eInvalidInput;
  KvArray<double> weights;
  switch (code) {
    case 0:
      value = nurbs->numControlPointsInU();
      break;
    case 1:
      value = nurbs->numControlPointsInV();
      break;
    case 2:
      value = nurbs->numKnotsInU();
      break;
    case 3:
      value = nurbs->numKnotsInV();
      break;
    case 4:
      value = nurbs->degreeInU();
      break;
    case 5:
      value = nurbs->degreeInV();
      break;
    case 6:
      value = nurbs->isClosedInU() ? 1 : 0;
      break;
    case 7:
      value = nurbs->isClosedInV() ? 1 : 0;
      break;
    default:
      value = nurbs->getWeights(weights).isEmpty() ? 0 : 1;
      break;
  }
  return eOk;
}

KvResult splinePeriod(TableRecord& face, bool& isPeriodic, double& period, bool inU) {
  const std::unique_ptr<KvGeNurbSurface> nurbs = approximationOf(face);
  if (!nurbs) return eInvalidInput;
  double span = 0.0;
  isPeriodic = inU ? nurbs->periodInU(span) : nurbs->periodInV(span);
  period = isPeriodic ? span : 0.0;
  return eOk;
}

KvResult splineKnots(TableRecord& face, KvGeKnotSequence& knots, bool inU) {
  const std::unique_ptr<KvGeNurbSurface> nurbs = approximationOf(face);
  if (!nurbs) return eInvalidInput;
  if (inU)
    nurbs->getKnotsInU(knots);
  else
    nurbs->getKnotsInV(knots);
  return eOk;
}

KvResult splinePoles(TableRecord& face, int32_t& numU, int32_t& numV, KvArray<double>& weights,
                     KvArray<KvGePoint3d>& points) {
  const std::unique_ptr<KvGeNurbSurface> nurbs = approximationOf(face);
  if (!nurbs) return eInvalidInput;
  numU = nurbs->numControlPointsInU();
  numV = nurbs->numControlPointsInV();
  nurbs->getWeights(weights);
  nurbs->getControlPointArray(points);
  return eOk;
}

KvResult splineDefinition(TableRecord& face, int32_t& degreeU, int32_t& degreeV, bool& rational,
                          int32_t& numU, int32_t& numV, KvArray<double>& weights,
                          KvArray<KvGePoint3d>& points, KvGeKnotSequence& knotsU,
                          KvGeKnotSequence& knotsV) {
  const std::unique_ptr<KvGeNurbSurface> nurbs = approximationOf(face);
  if (!nurbs) return eInvalidInput;
  int32_t propsU = 0, propsV = 0;
  nurbs->getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU,
                       knotsV);
  rational = !weights.isEmpty();
  return eOk;
}

bool faceSplineIsReversed(TableRecord& face) {
  constexpr size_t kSplineReversal = 2;
  const TableRecord* spline = splineOfFace(face);
  return spline && spline->schema().fields.size() > kSplineReversal &&
         spline->field(kSplineReversal).logical;
}

}  // namespace ACIS
