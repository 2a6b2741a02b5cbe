#include "KvBrepBuilderFiller.h"

#include <algorithm>
#include <exception>

#include "KvBrBrep.h"
#include "KvBrepBuilderHandle.h"
#include "KvBrepFillerCollector.h"
#include "KvError.h"
#include "KvIMaterialAndColorHelper.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

namespace {

// The classes a source or target may be of, in the order they are tested, with their detection
// codes. Only KvDbDatabase is registered in this system; the other toolkits' entries never match
// here but keep their codes and places.
struct DetectedClass {
  const KvChar* name;
  int32_t code;
};
constexpr DetectedClass kDetectedClasses[] = {
    {u"KvTvDrawingViewDatabase", 7},   {u"KvDbDatabase", 1},     {u"KvDxExchangeDatabase", 2},
    {u"KvDgDesignFileDatabase", 3},    {u"KvPdDocumentFile", 4}, {u"KvIfExchangeFile", 5},
    {u"KvBmBuildingModelDatabase", 6},
};

// Tags travel only when every edge and face carries one: the builder refuses a tag on an element
// after untagged ones (its automatic numbering has begun). So when any element has a tag, those
// without one get running numbers above the largest tag given; when none has, no tag is set.
void settleTags(KvBrepFillerModel& model) {
  bool any = false;
  uint32_t largest = 0;
  for (const KvBrepFillerEdgeRecord& e : model.edges)
    if (e.hasTag) any = true, largest = std::max(largest, e.tag);
  for (const KvBrepFillerComplex& c : model.complexes)
    for (const KvBrepFillerShell& s : c)
      for (const KvBrepFillerFaceRecord& f : s)
        if (f.hasTag) any = true, largest = std::max(largest, f.tag);
  if (!any) return;
  uint32_t next = largest + 1;
  for (int32_t i = 0; i < model.edges.length(); ++i) {
    KvBrepFillerEdgeRecord& e = model.edges.writableAt(i);
    if (!e.hasTag) e.hasTag = true, e.tag = next++;
  }
  for (int32_t c = 0; c < model.complexes.length(); ++c) {
    KvBrepFillerComplex& complex = model.complexes.writableAt(c);
    for (int32_t s = 0; s < complex.length(); ++s) {
      KvBrepFillerShell& shell = complex.writableAt(s);
      for (int32_t f = 0; f < shell.length(); ++f) {
        KvBrepFillerFaceRecord& face = shell.writableAt(f);
        if (!face.hasTag) face.hasTag = true, face.tag = next++;
      }
    }
  }
}

KvResult emit(KvBrepBuilderFiller& filler, KvBrepBuilderHandle& handle,
              const KvBrepFillerModel& model) {
  filler.curves.clear();
  filler.paramCurves.clear();
  filler.surfaces.clear();
  if (!handle.isValid()) return eNotInitializedYet;
  KvIBrepBuilder& builder = *handle.builder();
  const bool facesOnly = filler.params.has(KvBrepBuilderFillerParams::kFacesOnly);
  KvArray<KvBrepBuilderId> vertexIds;
  vertexIds.reserve(model.vertices.length());
  for (const KvGePoint3d& p : model.vertices)
    vertexIds.pushBack(builder.addVertex(p));
  auto vertexId = [&](int32_t index) {
    return index < 0 || index >= vertexIds.length() ? KvBrepBuilderId::noVertex()
                                                    : vertexIds[index];
  };
  KvArray<KvBrepBuilderId> edgeIds;
  edgeIds.reserve(model.edges.length());
  for (const KvBrepFillerEdgeRecord& e : model.edges) {
    filler.curves.pushBack(e.curve);
    const KvBrepBuilderId id =
        builder.addEdge(e.curve.get(), vertexId(e.startVertex), vertexId(e.endVertex));
    edgeIds.pushBack(id);
    if (e.hasTag) builder.setTag(id, e.tag);
    if (e.hasColor) {
      const KvResult r = builder.setEdgeColor(id, e.color);
      if (r != eOk) return r;
    }
  }
  for (const KvBrepFillerComplex& complex : model.complexes) {
    const KvBrepBuilderId complexId = facesOnly ? KvBrepBuilderId() : builder.addComplex();
    for (const KvBrepFillerShell& shell : complex) {
      const KvBrepBuilderId shellId =
          facesOnly ? KvBrepBuilderId::noShell() : builder.addShell(complexId);
      for (const KvBrepFillerFaceRecord& f : shell) {
        filler.surfaces.pushBack(f.surface);
        const KvBrepBuilderId faceId = builder.addFace(f.surface.get(), f.reversed != 0, shellId);
        if (f.hasTag) builder.setTag(faceId, f.tag);
        if (f.material != 0) builder.setFaceMaterial(faceId, f.material);
        if (f.hasMaterialMapping) {
          const KvResult r = builder.setFaceMaterialMapping(faceId, f.materialMapping);
          if (r != eOk) return r;
        }
        if (f.hasColor) {
          const KvResult r = builder.setFaceColor(faceId, f.color);
          if (r != eOk) return r;
        }
        for (const KvBrepFillerLoop& loop : f.loops) {
          const KvBrepBuilderId loopId = builder.addLoop(faceId);
          for (const KvBrepFillerCoedgeRecord& c : loop) {
            filler.paramCurves.pushBack(c.paramCurve);
            const KvBrepBuilderId edge = c.edgeIndex >= 0 && c.edgeIndex < edgeIds.length()
                                             ? edgeIds[c.edgeIndex]
                                             : KvBrepBuilderId();
            builder.addCoedge(loopId, edge, c.reversed, c.paramCurve.get());
          }
          builder.endLoop(loopId);
        }
        builder.endFace(faceId);
      }
      if (!facesOnly) builder.endShell(shellId);
    }
    if (!facesOnly) builder.endComplex(complexId);
  }
  return eOk;
}

}  // namespace

uint32_t KvBrepBuilderFillerParams::flagsForKinds(int32_t sourceKind, int32_t targetKind) {
  switch (targetKind) {
    case kDbKindDesignFile:
    case kDbKindDrawing:
    case kDbKindDrawingView:
      return kNormalizeEllipses | kMatchParamCurveRanges;
    case kDbKindBuildingModel:
      return kFacesOnly;
    case kDbKindModeler:
      return sourceKind == kDbKindDrawing ? kEdgesWithVertices | kMatchParamCurveRanges
                                          : kEdgesWithVertices;
    case kDbKindDocumentFile:
      return kIgnoreSourceParamCurves;
    default:
      return 0;
  }
}

void KvBrepBuilderFillerParams::setKinds(int32_t source, int32_t target) {
  sourceDatabase = nullptr;
  targetDatabase = nullptr;
  sourceKind = source;
  targetKind = target;
  flags = flagsForKinds(sourceKind, targetKind);
}

void KvBrepBuilderFillerParams::setTargetDatabase(int32_t source, KvRxObject* target) {
  sourceDatabase = nullptr;
  targetDatabase = KvRxObjectPtr(target);
  sourceKind = source;
  targetKind = kvbrFillerKindOfDetected(kvbrDetectDatabaseClass(target));
  flags = flagsForKinds(sourceKind, targetKind);
}

void KvBrepBuilderFillerParams::setSourceDatabase(KvRxObject* source, int32_t target) {
  sourceDatabase = KvRxObjectPtr(source);
  targetDatabase = nullptr;
  const int32_t kind = kvbrFillerKindOfDetected(kvbrDetectDatabaseClass(source));
  sourceKind = kind == kDbKindDesignFile ? kDbKindNone : kind;
  targetKind = target;
  flags = flagsForKinds(sourceKind, targetKind);
}

bool kvbrIsObjectOfClassNamed(const KvRxObject* object, const KvString& className) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) throw KvError(eNotInitializedYet);
  if (!object) return false;
  return kvrxCastToNamedClass(object, className) != nullptr;
}

int32_t kvbrDetectDatabaseClass(const KvRxObject* object) {
  if (!object) return 0;
  for (const DetectedClass& d : kDetectedClasses)
    if (kvbrIsObjectOfClassNamed(object, KvString(d.name))) return d.code;
  return 0;
}

int32_t kvbrFillerKindOfDetected(int32_t code) {
  switch (code) {
    case 1:
      return kDbKindDrawing;
    case 3:
      return kDbKindDesignFile;
    case 4:
      return kDbKindDocumentFile;
    case 5:
      return kDbKindExchangeFile;
    case 6:
      return kDbKindBuildingModel;
    case 7:
      return kDbKindDrawingView;
    default:
      return kDbKindNone;
  }
}

KvResult KvBrepBuilderFiller::fillBuilder(KvBrepBuilderHandle& builder, const KvBrBrep& brep,
                                          KvIMaterialAndColorHelper* helper) {
  if (brep.implementation() == nullptr) return eNotInitializedYet;
  try {
    if (helper) {
      const KvResult r = helper->prepare(params);
      if (r != eOk) return r;
    }
    KvBrepFillerCollector collector(params, helper);
    const KvResult collected = collector.collectBody(brep);
    if (collected != eOk) return collected;
    settleTags(collector.model);
    return emit(*this, builder, collector.model);
  } catch (const KvError& e) {
    return e.resultCode();
  } catch (...) {
    return eGeneralModelingFailure;
  }
}
