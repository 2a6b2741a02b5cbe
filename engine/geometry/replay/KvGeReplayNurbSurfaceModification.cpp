#include "KvGeReplayNurbSurfaceModification.h"

#include <memory>

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"

namespace {

KvString operationText(const char* text) { return KvString(text ? text : "", kvCodePageSystem); }

// The input operand's surface; KvError eNotInitializedYet without one.
const KvGeEntity3d& inputSurface(const KvGeReplayEntityRef& input, const char* what) {
  if (input.kind() != KvGeReplayEntityRef::kSurface || !input.entity3d())
    throw KvError(eNotInitializedYet, what);
  return *input.entity3d();
}

// The surface as the NURBS surface it must be; KvError eWrongObjectType for another kind.
const KvGeNurbSurface& asNurbSurface(const KvGeEntity3d& surface, const char* what) {
  if (!surface.isOfKind(kNurbSurface)) throw KvError(eWrongObjectType, what);
  // A public object holds the implementation of its kind whatever class it was made as.
  return static_cast<const KvGeNurbSurface&>(surface);
}

}  // namespace

KvGeReplayNurbSurfaceModification* KvGeReplayNurbSurfaceModification::createForSet(
    const KvGeEntity3d& surface, int32_t degreeInU, int32_t degreeInV, int32_t propsInU,
    int32_t propsInV, int32_t numControlPointsInU, int32_t numControlPointsInV,
    const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights,
    const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV, const KvGeTolerance& tolerance,
    const char* operationName) {
  auto* op = new KvGeReplayNurbSurfaceModification;
  op->input.setSurface(surface.copy().release(), true);
  op->degreeInU = degreeInU;
  op->degreeInV = degreeInV;
  op->propsInU = propsInU;
  op->propsInV = propsInV;
  op->numControlPointsInU = numControlPointsInU;
  op->numControlPointsInV = numControlPointsInV;
  op->points = controlPoints;
  op->weights = weights;
  op->knotsU = knotsU;
  op->knotsV = knotsV;
  op->tolerance = tolerance;
  op->operationName = operationText(operationName);
  return op;
}

KvGeReplayNurbSurfaceModification* KvGeReplayNurbSurfaceModification::createForFitData(
    const KvGeEntity3d& surface, const KvArray<KvGePoint3d>& fitPoints,
    const KvArray<KvGeVector3d>& arrTangentsInU, const KvArray<KvGeVector3d>& arrTangentsInV,
    const KvArray<KvGeVector3d>& arrMixedDerivs, const KvGeKnotSequence& knotsU,
    const KvGeKnotSequence& knotsV, const KvGeTolerance& tolerance, const char* operationName) {
  auto* op = new KvGeReplayNurbSurfaceModification;
  op->input.setSurface(surface.copy().release(), true);
  op->points = fitPoints;
  op->arrTangentsInU = arrTangentsInU;
  op->arrTangentsInV = arrTangentsInV;
  op->arrMixedDerivs = arrMixedDerivs;
  op->knotsU = knotsU;
  op->knotsV = knotsV;
  op->tolerance = tolerance;
  op->operationName = operationText(operationName);
  return op;
}

void KvGeReplayNurbSurfaceModification::run() {
  const KvGeEntity3d& surfaceBefore =
      inputSurface(input, "nurbsurfacemodification without a surface");
  const bool isSet = operationName == KvString(u"set");
  if (!isSet && operationName != KvString(u"setFitData")) return;
  const KvGeNurbSurface& before =
      asNurbSurface(surfaceBefore, "nurbsurfacemodification of a surface that is no NURBS surface");
  // Deleted on the way out when the operation raises; the output is replaced only after it.
  std::unique_ptr<KvGeEntity3d> copy = before.copy();
  auto& surface = static_cast<KvGeNurbSurface&>(*copy);
  if (isSet)
    surface.set(degreeInU, degreeInV, propsInU, propsInV, numControlPointsInU, numControlPointsInV,
                points, weights, knotsU, knotsV);
  else
    surface.setFitData(points, arrTangentsInU, arrTangentsInV, arrMixedDerivs, knotsU, knotsV,
                       tolerance);
  output.setSurface(copy.release(), true);
}

KvGeReplayComputeIsolines* KvGeReplayComputeIsolines::create(const KvGeEntity3d& surface,
                                                             double param,
                                                             const char* operationName) {
  auto* op = new KvGeReplayComputeIsolines;
  op->input.setSurface(surface.copy().release(), true);
  op->param = param;
  op->operationName = operationText(operationName);
  return op;
}

void KvGeReplayComputeIsolines::run() {
  const KvGeNurbSurface& surface =
      asNurbSurface(inputSurface(input, "projectcomputeisolines without a surface"),
                    "projectcomputeisolines of a surface that is no NURBS surface");
  auto curve = std::make_unique<KvGeNurbCurve3d>();
  if (operationName == KvString(u"computeVIsoLine"))
    surface.computeVIsoLine(param, *curve);
  else if (operationName == KvString(u"computeUIsoLine"))
    surface.computeUIsoLine(param, *curve);
  else
    throw KvError(eInvalidInput, "projectcomputeisolines: no such operation");
  output.setCurve3d(curve.release(), true);
  resultName = operationName;
}
