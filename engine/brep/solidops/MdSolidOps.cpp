#include "MdSolidOps.h"

#include <utility>

#include "AcisBrepBuilderVZ.h"
#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrBrep.h"
#include "KvBrException.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntity3d.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBrepBuilderAttribSetter.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdBrepBuilder.h"

namespace {

// Each traversal stops after this many steps besides its own end: a damaged body whose rings
// never come round ends the walk instead of hanging it.
constexpr int64_t kMdProfileStepLimit = int64_t(1) << 24;

// The edge's own curve; without one, the NURBS form the edge fills; an external curve gives way
// to the native curve it carries. Null when the edge yields nothing.
std::unique_ptr<KvGeCurve3d> mdEdgeCurve(const KvBrEdge& edge) {
  std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
  if (!curve) {
    auto nurbs = std::make_unique<KvGeNurbCurve3d>();
    if (!edge.fillNurbCurve(*nurbs)) return nullptr;
    curve = std::move(nurbs);
  }
  if (curve->kind() == kExternalCurve3d) {
    // Geometry values share their implementation: the copy reads the external curve's own.
    KvGeExternalCurve3d external;
    static_cast<KvGeEntity3d&>(external) = *curve;
    KvGeCurve3d* native = nullptr;
    if (external.getNativeCurve(native) && native) curve.reset(native);
  }
  return curve;
}

// One contour per loop of the face, appended to the record's contours.
KvResult mdCollectFaceLoops(MdSolidOps& record, const KvBrFace& face,
                            const KvGeMatrix3d* placement) {
  KvBrFaceLoopTraverser loops;
  if (loops.startOnFace(face) != kBrOk) return eInvalidInput;
  for (int64_t n = 0; !loops.isDone(); ++n) {
    if (n > kMdProfileStepLimit) return eInvalidInput;
    KvBrLoopEdgeTraverser coedges;
    if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) return eInvalidInput;
    bool opened = false;
    for (int64_t k = 0; !coedges.isDone(); ++k) {
      if (k > kMdProfileStepLimit) return eInvalidInput;
      const KvBrEdge edge = coedges.currentEdge();
      std::unique_ptr<KvGeCurve3d> curve = mdEdgeCurve(edge);
      if (!curve) return eInvalidInput;
      if (edge.isSameSenseAsCurve() != coedges.currentCoedgeSense()) curve->reverseParam();
      if (placement) curve->transformBy(*placement);
      if (!opened) {
        record.contours.emplace_back();
        opened = true;
      }
      record.contours.back().push_back(std::move(curve));
      if (coedges.advance() != kBrOk) return eInvalidInput;
    }
    if (loops.advance() != kBrOk) return eInvalidInput;
  }
  return eOk;
}

}  // namespace

MdSolidOps::~MdSolidOps() = default;

KvResult MdSolidOps::collectProfileFromBrep(MdSolidOps& record, const KvBrBrep& brep) {
  if (brep.isEmptyHandle()) return eInvalidInput;
  const size_t before = record.contours.size();
  try {
    KvGeMatrix3d matrix;
    const bool placed = brep.getTransformation(matrix);
    KvBrBrepFaceTraverser faces;
    if (faces.startOnBrep(brep) != kBrOk) return eInvalidInput;
    for (int64_t n = 0; !faces.isDone(); ++n) {
      if (n > kMdProfileStepLimit) return eInvalidInput;
      const KvResult r =
          mdCollectFaceLoops(record, faces.currentFace(), placed ? &matrix : nullptr);
      if (r != eOk) return r;
      if (faces.advance() != kBrOk) return eInvalidInput;
    }
  } catch (const KvBrException&) {
    // A handle the damaged body leaves without implementation: the walk cannot go on.
    return eInvalidInput;
  }
  return record.contours.size() > before ? eOk : eDegenerateGeometry;
}

namespace {

// The builders keep a face's material where it is read back as a handle (the solid-model
// document's material attribute, the modeller's material attribute), and a handle is what
// resolves it on the next trip and in the renderer. The helper resolves the face's material to
// its id in the database; the builders get that id's handle, so a material survives any number
// of trips between the two worlds.
class MdMaterialHandleHelper : public KvBaseMaterialAndColorHelper {
 public:
  KvResult faceAppearance(const KvBrFace& face, uintptr_t& material, KvGiMapper& mapping,
                          bool& hasMapping, KvCmEntityColor& color, bool& hasColor) override {
    const KvResult result = KvBaseMaterialAndColorHelper::faceAppearance(face, material, mapping,
                                                                         hasMapping, color, hasColor);
    if (result != eOk || material == 0) return result;
    const KvBrMaterialDatabaseAccess* access = databaseAccess(targetDatabase());
    if (!access) return eNotInitializedYet;
    static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "a handle travels as a material value");
    material = uintptr_t(access->materialHandleOfId(targetDatabase(), material));
    return eOk;
  }
};

}  // namespace

KvResult MdSolidOps::convertMdBodyToAcis(const MdToAcisParams& params,
                                         KvSmartPtr<KvModelerGeometry>& result) {
  KvMdBody* body = params.body;
  if (!body) return eGeneralModelingFailure;
  if (body->complexes.isEmpty()) {
    result = KvSmartPtr<KvModelerGeometry>();
    return eOk;
  }
  try {
    // The adaptors hand out coedge curves as they stand: restore the missing ones first. What
    // the pass reports is no reason to stop; the builder's own validation judges the result.
    KvMdBodyProcessorSettings settings;
    settings.setTolerance(params.tolerance);
    settings.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
    (void)KvMdBodyProcessor(body, settings).run();
    const KvArray<KvMdFace*> faces = body->collectFaces();
    for (int32_t n = 0; n < faces.length(); ++n)
      KvMdFaceRegionAssembler(faces[n]).assembleFaceRegion();

    // Declared before the builder: the builder keeps plain pointers into the filler's geometry
    // until its build is done, and members go in reverse order.
    KvBrepBuilderFiller filler;
    std::unique_ptr<KvBaseMaterialAndColorHelper> helper;
    if (params.materialDatabase) {
      helper = std::make_unique<MdMaterialHandleHelper>();
      filler.params.setTargetDatabase(kDbKindModeler, params.materialDatabase);
    } else {
      helper = std::make_unique<KvBaseColorHelper>();
      filler.params.setKinds(kDbKindModeler, kDbKindDrawing);
    }
    KvBrepBuilderHandle builder(std::make_unique<AcisBrepBuilderVZ>(params.solid ? 1 : 0));
    builder.setValidationEnabled(params.validate);
    KvBrBrep source;
    source.setImplementation(&body->brFile);
    if (filler.fillBuilder(builder, source, helper.get()) != eOk) return eGeneralModelingFailure;
    const KvRxObjectPtr built = builder.build();
    KvSmartPtr<KvModelerGeometry> geometry = KvSmartPtr<KvModelerGeometry>::queryFrom(built.get());
    // A build without a geometry leaves the caller's pointer as it was, as every failure here.
    if (!geometry) return eGeneralModelingFailure;
    result = geometry;
    return eOk;
  } catch (const KvError& e) {
    return e.resultCode();
  } catch (...) {
    return eGeneralModelingFailure;
  }
}

KvResult MdSolidOps::convertAcisToMdBody(const AcisToMdParams& params, KvMdBody*& body) {
  // A missing source is refused here: the fill would otherwise dereference it.
  if (!params.brep) return eGeneralModelingFailure;
  try {
    KvGeMatrix3d placement;
    KvGeMatrix3d own;
    if (params.brep->getTransformation(own)) placement = own;

    const std::unique_ptr<KvMdBrepBuilderAttribSetter> setter = kvmdCreateDwgAttribSetter();
    KvBrepBuilderFiller filler;
    std::unique_ptr<KvBaseMaterialAndColorHelper> helper;
    if (params.materialDatabase) {
      helper = std::make_unique<MdMaterialHandleHelper>();
      filler.params.setSourceDatabase(params.materialDatabase, kDbKindModeler);
    } else {
      helper = std::make_unique<KvBaseColorHelper>();
      filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    }
    KvBrepBuilderHandle builder;
    kvmdCreateMdBrepBuilder(builder, params.solid ? 1 : 0, setter.get());
    builder.setValidationEnabled(params.validate);
    const KvResult filled = filler.fillBuilder(builder, *params.brep, helper.get());
    if (filled != eOk) return filled;
    const KvRxObjectPtr built = builder.build();
    auto* holder = dynamic_cast<KvMdBrepBuilderHelpers::KvMdBodyResult*>(built.get());
    if (!holder || !holder->body()) return eGeneralModelingFailure;
    const KvGeMatrix3d matrix = params.matrix ? *params.matrix * placement : placement;
    holder->body()->transformBy(matrix);
    body = holder->takeBody();
    return eOk;
  } catch (const KvError& e) {
    return e.resultCode();
  } catch (...) {
    return eGeneralModelingFailure;
  }
}
