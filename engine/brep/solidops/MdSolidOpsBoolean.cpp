// The boolean of two modeller geometries: both sides made modeller bodies, combined by the
// modeller's boolean with the merger callbacks of the solid operations, and the result made
// solid-model data again, or curves and points where only those remain.
#include <initializer_list>
#include <memory>

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"

namespace {

using Steps = KvMdBodyProcessorSettings;

// Lives for one call. The converted bodies are the record's until the boolean takes them.
struct MdBooleanRecord {
  KvGeTolerance tolerance = kvModelerGeometryTolerance;
  KvMdBooleanSettings settings;
  std::unique_ptr<KvMdBody> bodies[2];
};

// The modeller's operation: 0 union, 1 subtraction, 2 intersection.
int32_t mdModellerOperation(int32_t operation) {
  if (operation == 0) return 0;
  if (operation == 2) return 1;
  return 2;
}

// The modeller's mode for the two kinds; -1 for a pairing the modeller has none for.
int32_t mdBooleanMode(int32_t kindA, int32_t kindB) {
  using K = MdSolidOps::BooleanKind;
  if (kindA == K::kBooleanSolid && kindB == K::kBooleanSolid) return kMdBooleanOnSolids;
  if (kindA == K::kBooleanRegion && kindB == K::kBooleanRegion) return kMdBooleanOnRegions;
  if (kindA == K::kBooleanSurface && kindB == K::kBooleanSurface) return kMdBooleanOnSheets;
  if (kindA == K::kBooleanSurface && kindB == K::kBooleanSolid) return kMdBooleanOnSheetAndSolid;
  return -1;
}

KvMdBodyProcessorSettings mdSteps(std::initializer_list<int32_t> codes,
                                  const KvGeTolerance& tolerance) {
  KvMdBodyProcessorSettings steps;
  for (int32_t code : codes)
    steps.addOption(code);
  steps.setTolerance(tolerance);
  return steps;
}

// Every free edge's curve bounded to the edge, then every free vertex's point.
KvResult mdHandOutWires(const KvMdBody& body, const KvGeTolerance& tolerance,
                        MdSolidOps::BooleanEntitySink& sink) {
  for (const KvMdEdge* edge : body.collectFreeEdges()) {
    // A free edge without a curve has nothing to become: the result is damaged.
    if (!edge || !edge->curve3d) return eGeneralModelingFailure;
    const std::unique_ptr<KvGeCurve3d> copy = edge->curve3d->copyCurve();
    if (!copy || !copy->setInterval(edge->domain)) return eGeneralModelingFailure;
    const KvResult made = sink.appendCurve(*copy, tolerance);
    if (made != eOk) return made;
  }
  for (const KvMdVertex* vertex : body.collectFreeVertices()) {
    if (!vertex) return eGeneralModelingFailure;
    const KvResult made = sink.appendPoint(vertex->point);
    if (made != eOk) return made;
  }
  return eOk;
}

KvResult mdBoolean(KvRxObject* materialDatabase, int32_t operation, const KvModelerGeometry& a,
                   const KvModelerGeometry& b, int32_t kindA, int32_t kindB,
                   KvSmartPtr<KvModelerGeometry>& result, MdSolidOps::BooleanEntitySink* separate) {
  using K = MdSolidOps::BooleanKind;
  KvBrBrep breps[2];
  a.attachBrep(breps[0]);
  b.attachBrep(breps[1]);

  const bool sheetBySolid = kindA == K::kBooleanSurface && kindB == K::kBooleanSolid;
  if (kindA != kindB && !(sheetBySolid && operation != 0)) return eInvalidInput;
  // A kind the modeller has no mode for is refused before anything is converted, so that it is
  // answered as such and not by whatever the conversion makes of it.
  const int32_t mode = mdBooleanMode(kindA, kindB);
  if (mode < 0) return eInvalidInput;

  MdBooleanRecord record;
  const int32_t kinds[2] = {kindA, kindB};
  for (int32_t side = 0; side < 2; ++side) {
    MdSolidOps::AcisToMdParams params;
    params.brep = &breps[side];
    params.solid = kinds[side] == K::kBooleanSolid;
    params.materialDatabase = materialDatabase;
    params.validate = false;
    KvMdBody* body = nullptr;
    const KvResult converted = MdSolidOps::convertAcisToMdBody(params, body);
    record.bodies[side].reset(body);
    if (converted != eOk) return converted;
    if (!body) return eGeneralModelingFailure;
  }

  for (int32_t side = 0; side < 2; ++side)
    record.settings.setPreprocessing(
        side, mdSteps({Steps::fixImportedBody, Steps::markCreatedSeamEdges}, record.tolerance));
  record.settings.setPostprocessing(
      mdSteps({Steps::mergeSameUnderlyingGeometry, Steps::mergeOnlySameTyped,
               Steps::removeAddedSeamEdges, Steps::restoreVertexLoops},
              record.tolerance));

  if (separate &&
      !(kindA == K::kBooleanSurface && (kindB == K::kBooleanSurface || kindB == K::kBooleanSolid)))
    return eNotImplementedYet;

  record.settings.setOperation(mdModellerOperation(operation))
      .setTolerance(record.tolerance)
      .setNonRegularized(separate != nullptr)
      .setMode(mode);
  record.settings.setValidateInput(0, false, nullptr)
      .setValidateInput(1, false, nullptr)
      .setValidateOutput(false, nullptr)
      .setValidateGraph(false, nullptr)
      .setValidateSubdivided(false, nullptr);

  KvMdArxMergerCallbacks callbacks;
  std::unique_ptr<KvMdBody> resultBody;
  {
    KvMdBoolean boolean(record.settings);
    for (int32_t side = 0; side < 2; ++side)
      boolean.setInputBody(side, record.bodies[side].release(), true);
    boolean.setCallbacks(&callbacks);
    const int32_t code = boolean.run();
    if (code != KvMdBoolean::kSuccess) return kvmdBooleanErrorToResult(code);
    resultBody.reset(boolean.takeResultBody());
  }
  // A run that succeeds without a body reports what it has not got.
  if (!resultBody) return eGeneralModelingFailure;

  if (separate) {
    // Where the bodies merely touch the result keeps wires and points, beside its faces too
    // where they also overlap elsewhere. The solid-model data take only the faces, so the wires
    // and points go to separate whether faces remain or not.
    const KvResult handed = mdHandOutWires(*resultBody, record.tolerance, *separate);
    if (handed != eOk || resultBody->collectFaces().isEmpty()) return handed;
  }

  MdSolidOps::MdToAcisParams back;
  back.body = resultBody.get();
  back.solid = kindA == K::kBooleanSolid;
  back.tolerance = record.tolerance;
  back.validate = false;
  back.materialDatabase = materialDatabase;
  return MdSolidOps::convertMdBodyToAcis(back, result);
}

// The code an error stands for. An error raised with a message reports eExtendedError, which
// says only that a message came with it, and carries the code it was raised with as its
// previous error: the caller is answered with that code (the boolean's refusal of a request it
// does not support is eInvalidInput, not an unnamed failure).
KvResult mdCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

}  // namespace

KvResult kvmdBooleanErrorToResult(int32_t code) {
  switch (code) {
    case KvMdBoolean::kSuccess:
      return eOk;
    case KvMdBoolean::kNotImplemented:
      return eNotImplementedYet;
    case KvMdBoolean::kNullInputBody:
    case KvMdBoolean::kInvalidInput:
    case KvMdBoolean::kInvalidInputBody:
      return eInvalidInput;
    default:
      return eGeneralModelingFailure;
  }
}

KvResult MdSolidOps::boolean(KvRxObject* materialDatabase, int32_t operation,
                             const KvModelerGeometry* a, const KvModelerGeometry* b, int32_t kindA,
                             int32_t kindB, KvSmartPtr<KvModelerGeometry>& result,
                             BooleanEntitySink* separate) {
  result = KvSmartPtr<KvModelerGeometry>();
  // Without a geometry there is no document to attach a handle to: refused as the input it is.
  if (!a || !b) return eInvalidInput;
  try {
    return mdBoolean(materialDatabase, operation, *a, *b, kindA, kindB, result, separate);
  } catch (const KvError& e) {
    result = KvSmartPtr<KvModelerGeometry>();
    return mdCodeOf(e);
  } catch (...) {
    result = KvSmartPtr<KvModelerGeometry>();
    return eGeneralModelingFailure;
  }
}
