#include "KvGeReplayCodecs.h"

#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

void kvGeWriteReplayOperand(KvJsonData::NodeCursor& cursor, const char* key,
                            const KvGeReplayEntityRef& operand) {
  KvGeJsonSerializer out(cursor);
  // Registered, so that links other records write to the object resolve to this node.
  // The public classes are shells over their implementation: an entity of a kind holds the
  // implementation of that kind whatever class it was made as.
  switch (operand.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      if (!operand.entity2d()) break;
      out.writeCurve2d(key, *static_cast<const KvGeCurve2d*>(operand.entity2d()), true);
      return;
    case KvGeReplayEntityRef::kCurve3d:
      if (!operand.entity3d()) break;
      out.writeCurve3d(key, *static_cast<const KvGeCurve3d*>(operand.entity3d()), true);
      return;
    case KvGeReplayEntityRef::kSurface:
      if (!operand.entity3d()) break;
      out.writeSurface(key, *static_cast<const KvGeSurface*>(operand.entity3d()), true);
      return;
    default:
      break;
  }
  throw KvError(eBadObjType, "Replay operand holds no geometry");
}

void kvGeReadReplayOperand(KvJsonData::NodeCursor& cursor, const char* key,
                           KvGeReplayEntityRef& operand) {
  KvGeJsonDeserializer in(cursor);
  if (in.isCurve2dObject(key)) {
    std::unique_ptr<KvGeCurve2d> curve = in.readCurve2d(key, true);
    operand.setCurve2d(curve.release(), true);
  } else if (in.isCurve3dObject(key)) {
    std::unique_ptr<KvGeCurve3d> curve = in.readCurve3d(key, true);
    operand.setCurve3d(curve.release(), true);
  } else if (in.isSurfaceObject(key)) {
    std::unique_ptr<KvGeSurface> surface = in.readSurface(key, true);
    operand.setSurface(surface.release(), true);
  } else {
    throw KvError(eBadObjType, "Replay operand is no curve or surface");
  }
}

const KvReplay::OperatorCodec kvGeReplayOperatorCodecs[] = {
    {"ProjectPoint", &KvGeProjectPointCodec::create, &KvGeProjectPointCodec::writeInput,
     &KvGeProjectPointCodec::writeOutput, &KvGeProjectPointCodec::readInput, nullptr, nullptr,
     nullptr, nullptr},
    {"Findboundingbox", &KvGeFindBoundingBoxCodec::create, &KvGeFindBoundingBoxCodec::writeInput,
     &KvGeFindBoundingBoxCodec::writeOutput, &KvGeFindBoundingBoxCodec::readInput,
     &KvGeFindBoundingBoxCodec::readOutput, nullptr, nullptr, nullptr},
    {"joinwith", &KvGeJoinWithCodec::create, &KvGeJoinWithCodec::writeInput,
     &KvGeJoinWithCodec::writeOutput, &KvGeJoinWithCodec::readInput, nullptr, nullptr, nullptr,
     nullptr},
    {"setfitinfo", &KvGeSetFitInfoCodec::create, &KvGeSetFitInfoCodec::writeInput,
     &KvGeSetFitInfoCodec::writeOutput, &KvGeSetFitInfoCodec::readInput, nullptr, nullptr, nullptr,
     nullptr},
    {"CurveSurfInt", &KvGeCurveSurfIntCodec::create, &KvGeCurveSurfIntCodec::writeInput,
     &KvGeCurveSurfIntCodec::writeOutput, &KvGeCurveSurfIntCodec::readInput,
     &KvGeCurveSurfIntCodec::readOutput, nullptr, nullptr, nullptr},
    {"SurfSurfInt", &KvGeSurfSurfIntCodec::create, &KvGeSurfSurfIntCodec::writeInput,
     &KvGeSurfSurfIntCodec::writeOutput, &KvGeSurfSurfIntCodec::readInput,
     &KvGeSurfSurfIntCodec::readOutput, nullptr, nullptr, nullptr},
    {"closestpoint", &KvGeClosestPointCodec::create, &KvGeClosestPointCodec::writeInput,
     &KvGeClosestPointCodec::writeOutput, &KvGeClosestPointCodec::readInput, nullptr, nullptr,
     nullptr, nullptr},
    {"RegionIndicator", &KvGeRegionIndicatorCodec::create, &KvGeRegionIndicatorCodec::writeInput,
     &KvGeRegionIndicatorCodec::writeOutput, &KvGeRegionIndicatorCodec::readInput, nullptr,
     nullptr, nullptr, &KvGeRegionIndicatorCodec::compareOutput},
    {"nurbsurfacemodification", &KvGeNurbSurfaceModificationCodec::create,
     &KvGeNurbSurfaceModificationCodec::writeInput, &KvGeNurbSurfaceModificationCodec::writeOutput,
     &KvGeNurbSurfaceModificationCodec::readInput, nullptr, nullptr, nullptr, nullptr},
    {"projectcomputeisolines", &KvGeComputeIsolinesCodec::create,
     &KvGeComputeIsolinesCodec::writeInput, &KvGeComputeIsolinesCodec::writeOutput,
     &KvGeComputeIsolinesCodec::readInput, nullptr, nullptr, nullptr, nullptr},
    {"ProjectCurveOnSurface", &KvGeProjectCurveOnSurfaceCodec::create,
     &KvGeProjectCurveOnSurfaceCodec::writeInput, &KvGeProjectCurveOnSurfaceCodec::writeOutput,
     &KvGeProjectCurveOnSurfaceCodec::readInput, nullptr, nullptr, nullptr, nullptr},
    {"Sweptsurface", &KvGeSweptSurfaceCodec::create, &KvGeSweptSurfaceCodec::writeInput,
     &KvGeSweptSurfaceCodec::writeOutput, &KvGeSweptSurfaceCodec::readInput,
     &KvGeSweptSurfaceCodec::readOutput, nullptr, nullptr, nullptr},
    {"Silhouette", &KvGeSilhouetteCodec::create, &KvGeSilhouetteCodec::writeInput,
     &KvGeSilhouetteCodec::writeOutput, &KvGeSilhouetteCodec::readInput, nullptr, nullptr,
     nullptr, &KvGeSilhouetteCodec::compareOutput},
    {"curve2d3dmodification", &KvGeCurve2d3dModificationCodec::create,
     &KvGeCurve2d3dModificationCodec::writeInput, &KvGeCurve2d3dModificationCodec::writeOutput,
     &KvGeCurve2d3dModificationCodec::readInput, nullptr, nullptr, nullptr, nullptr},
    {"Converttonurbs", &KvGeConvertToNurbsCodec::create, &KvGeConvertToNurbsCodec::writeInput,
     &KvGeConvertToNurbsCodec::writeOutput, &KvGeConvertToNurbsCodec::readInput,
     &KvGeConvertToNurbsCodec::readOutput, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
