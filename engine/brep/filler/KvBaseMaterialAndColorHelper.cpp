#include "KvBaseMaterialAndColorHelper.h"

#include "KvBrEntity.h"
#include "KvBrepBuilderFiller.h"
#include "KvGeMatrix3d.h"
#include "KvGiDrawable.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvRxServices.h"
#include "KvString.h"

namespace {

bool sameKey(const KvBrMaterialCacheEntry& a, const KvBrMaterialCacheEntry& b) {
  return a.sourceMaterial == b.sourceMaterial && a.mapping.projection == b.mapping.projection &&
         a.mapping.uTiling == b.mapping.uTiling && a.mapping.vTiling == b.mapping.vTiling &&
         a.mapping.autoTransform == b.mapping.autoTransform &&
         a.mapping.transform.isEqualTo(b.mapping.transform, kvgeDefaultTolerance.equalPoint) &&
         a.color.color() == b.color.color();
}

constexpr KvCmEntityColor kHelperNoColor{0xC8000000u};

}  // namespace

KvBaseMaterialAndColorHelper::KvBaseMaterialAndColorHelper(uintptr_t defaultMaterial)
    : defaultMaterial_(defaultMaterial), defaultMapping_(defaultMappingValue()) {}

KvBaseMaterialAndColorHelper::~KvBaseMaterialAndColorHelper() = default;

const KvGiMapper& KvBaseMaterialAndColorHelper::defaultMappingValue() {
  static const KvGiMapper mapping;
  return mapping;
}

void KvBaseMaterialAndColorHelper::releaseContext() { context_ = nullptr; }

KvResult KvBaseMaterialAndColorHelper::convertColor(const KvCmEntityColor&, KvCmEntityColor&) {
  return eNotImplementedYet;
}

uintptr_t KvBaseMaterialAndColorHelper::findMaterial(const KvBrMaterialCacheEntry&) { return 0; }

void KvBaseMaterialAndColorHelper::materialCreated(const KvBrMaterialCacheEntry&) {}

const KvBrMaterialDatabaseAccess* KvBaseMaterialAndColorHelper::databaseAccess(
    const KvRxObject* database) const {
  if (!database) return nullptr;
  // The service dictionary keeps the object alive for as long as it is provided.
  const KvRxObjectPtr service = kvrxFindServiceObject(kvBrMaterialDatabaseAccessService);
  const auto* access = dynamic_cast<const KvBrMaterialDatabaseAccess*>(service.get());
  return access && access->servesDatabase(database) ? access : nullptr;
}

KvResult KvBaseMaterialAndColorHelper::prepare(const KvBrepBuilderFillerParams& params) {
  releaseContext();
  if (params.sourceKind == kDbKindNone || params.targetKind == kDbKindNone)
    return eNotInitializedYet;
  // With the modeller on one side, both ends are the other side's database.
  if (params.sourceKind == kDbKindModeler) {
    if (params.targetKind == kDbKindModeler) return eNotApplicable;
    sourceDatabase_ = params.targetDatabase;
  } else {
    sourceDatabase_ = params.sourceDatabase;
  }
  targetDatabase_ =
      params.targetKind == kDbKindModeler ? params.sourceDatabase : params.targetDatabase;
  if (!sourceDatabase_ || !targetDatabase_) return eNotInitializedYet;
  const KvBrMaterialDatabaseAccess* source = databaseAccess(sourceDatabase_.get());
  if (!source || !databaseAccess(targetDatabase_.get())) return eNotInitializedYet;
  const bool toDrawing =
      params.targetKind == kDbKindDrawing ||
      (params.sourceKind == kDbKindDrawing && params.targetKind == kDbKindModeler);
  transferFlags_ = toDrawing ? kPassFaceColors | kPassMappings | kGiveEdgeColors : 0;
  sameKind_ =
      sourceDatabase_.get() == targetDatabase_.get() || params.sourceKind == params.targetKind;
  context_ = source->newGiContext(sourceDatabase_.get());
  return eOk;
}

uintptr_t KvBaseMaterialAndColorHelper::readFaceMaterial(const KvBrFace& face) const {
  if (!context_) return defaultMaterial_;
  const KvBrMaterialDatabaseAccess* access = databaseAccess(sourceDatabase_.get());
  if (!access) return defaultMaterial_;
  uint64_t handle = 0;
  if (face.getMaterialHandleValue(handle)) return access->materialIdOfHandle(*context_, handle);
  KvString name;
  if (face.getMaterialName(name)) return access->materialIdOfName(*context_, name);
  return defaultMaterial_;
}

bool KvBaseMaterialAndColorHelper::readFaceMapping(const KvBrFace& face,
                                                   KvGiMapper& mapping) const {
  KvGeMatrix3d matrix;
  int32_t projection = 0, tiling = 0, autoTransform = 0;
  if (face.readMaterialMapping(matrix, projection, tiling, autoTransform)) {
    mapping.projection = projection;
    mapping.uTiling = mapping.vTiling = tiling;
    mapping.autoTransform = autoTransform;
    mapping.transform = matrix;
    return true;
  }
  if (!useDefaultMapping_) return false;
  mapping = defaultMapping_;
  return true;
}

bool KvBaseMaterialAndColorHelper::readFaceColor(const KvBrFace& face,
                                                 KvCmEntityColor& color) const {
  if (face.readColor(color)) return true;
  if (!useDefaultFaceColor_) return false;
  color = defaultFaceColor_;
  return true;
}

bool KvBaseMaterialAndColorHelper::readEdgeColor(const KvBrEdge& edge,
                                                 KvCmEntityColor& color) const {
  if (edge.readColor(color)) return true;
  if (!useDefaultEdgeColor_) return false;
  color = defaultEdgeColor_;
  return true;
}

KvResult KvBaseMaterialAndColorHelper::faceAppearance(const KvBrFace& face, uintptr_t& material,
                                                      KvGiMapper& mapping, bool& hasMapping,
                                                      KvCmEntityColor& color, bool& hasColor) {
  material = 0;
  mapping = defaultMappingValue();
  hasMapping = false;
  color = kHelperNoColor;
  hasColor = false;
  if (!sourceDatabase_ || !targetDatabase_) return eNotInitializedYet;
  const uintptr_t read = readFaceMaterial(face);
  KvGiMapper readMapping = defaultMappingValue();
  const bool mappingRead = readFaceMapping(face, readMapping);
  KvCmEntityColor readColor = kHelperNoColor;
  const bool colorRead = readFaceColor(face, readColor);
  if (read == 0 && !mappingRead && !colorRead) return eOk;
  if (sourceDatabase_.get() == targetDatabase_.get()) {
    material = read;
    if ((transferFlags_ & kPassMappings) && mappingRead) hasMapping = true, mapping = readMapping;
    if ((transferFlags_ & kPassFaceColors) && colorRead) hasColor = true, color = readColor;
    return eOk;
  }
  KvBrMaterialCacheEntry key;
  key.sourceMaterial = read;
  key.mapping = defaultMappingValue();
  bool mappingInKey = false, colorInKey = false;
  if (mappingRead) {
    if (transferFlags_ & kPassMappings) {
      hasMapping = true;
      mapping = readMapping;
    } else {
      key.mapping = readMapping;
      mappingInKey = true;
    }
  }
  if (colorRead) {
    if (transferFlags_ & kPassFaceColors) {
      hasColor = true;
      color = readColor;
    } else {
      const KvResult r = convertColor(readColor, key.color);
      if (r != eOk) return r;
      colorInKey = true;
    }
  }
  for (const KvBrMaterialCacheEntry& entry : materialCache_)
    if (sameKey(entry, key)) {
      material = entry.targetMaterial;
      return eOk;
    }
  if (const uintptr_t found = findMaterial(key)) {
    material = found;
    key.targetMaterial = found;
    materialCache_.pushBack(key);
    return eOk;
  }
  // Without a source material the taker keeps its defaults: the target's material creation
  // reads it in every case, so a material made only for a mapping or a colour still gets one.
  KvGiMaterialTraitsTaker taker;
  if (read != 0) {
    const KvBrMaterialDatabaseAccess* source = databaseAccess(sourceDatabase_.get());
    if (!source) return eNotInitializedYet;
    const KvRxObjectPtr object = source->openObject(sourceDatabase_.get(), read);
    const KvSmartPtr<KvGiDrawable> drawable = KvGiDrawable::query(object.get());
    if (!drawable) return eNullObjectPointer;
    drawable->applyTraits(&taker);
  } else if (!mappingInKey && !colorInKey) {
    return eOk;
  }
  const KvBrMaterialDatabaseAccess* target = databaseAccess(targetDatabase_.get());
  if (!target) return eNotInitializedYet;
  const KvResult r = target->createMaterial(targetDatabase_.get(), sourceDatabase_.get(), taker,
                                            mappingInKey ? &key.mapping : nullptr,
                                            colorInKey ? &key.color : nullptr, material);
  if (r == eOk && material != 0) {
    key.targetMaterial = material;
    materialCache_.pushBack(key);
    materialCreated(materialCache_.last());
  }
  return r;
}

KvResult KvBaseMaterialAndColorHelper::edgeColor(const KvBrEdge& edge, KvCmEntityColor& color,
                                                 bool& hasColor) {
  color = kHelperNoColor;
  hasColor = false;
  if (!sourceDatabase_ || !targetDatabase_) return eNotInitializedYet;
  if (!(transferFlags_ & kGiveEdgeColors)) return eOk;
  KvCmEntityColor read = kHelperNoColor;
  hasColor = readEdgeColor(edge, read);
  if (!hasColor) return eOk;
  if (!sameKind_) return convertColor(read, color);
  color = read;
  return eOk;
}

KvResult KvBaseColorHelper::prepare(const KvBrepBuilderFillerParams& params) {
  releaseContext();
  const bool pair = (params.sourceKind == kDbKindDrawing && params.targetKind == kDbKindModeler) ||
                    (params.sourceKind == kDbKindModeler && params.targetKind == kDbKindDrawing);
  return pair ? eOk : eNotApplicable;
}

KvResult KvBaseColorHelper::faceAppearance(const KvBrFace& face, uintptr_t& material,
                                           KvGiMapper& mapping, bool&, KvCmEntityColor& color,
                                           bool& hasColor) {
  material = 0;
  mapping = defaultMappingValue();
  color = KvCmEntityColor(0xC8000000u);
  hasColor = readFaceColor(face, color);
  return eOk;
}

KvResult KvBaseColorHelper::edgeColor(const KvBrEdge& edge, KvCmEntityColor& color,
                                      bool& hasColor) {
  color = KvCmEntityColor(0xC8000000u);
  hasColor = readEdgeColor(edge, color);
  return eOk;
}
