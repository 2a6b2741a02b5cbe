// The modelling requests of the solid-model entities: the modeller access, the bracket around
// every change, the forwarded operations, colours and materials, booleans and explode. The
// database never edits the data itself; each request is one call of the modeller between the
// invalidation of what was drawn from the old data and the count of the change.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDb3dSolid.h"
#include "KvDbAuditController.h"
#include "KvDbBody.h"
#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegion.h"
#include "KvDbSubentPath.h"
#include "KvDbSurface.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGuid.h"
#include "KvGePlane.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvThreadRegistry.h"

namespace {

// A height of at most this is no extrusion; a taper of a right angle less it or more folds the
// profile over.
constexpr double kExtrusionTolerance = 1e-6;
constexpr double kSteepestTaper = 1.5707963267948966 - kExtrusionTolerance;

constexpr int32_t kBodySolid = 2;
constexpr int32_t kBodyRegion = 3;
constexpr int32_t kBodySheet = 4;

// The lock on the entity's modeller member: only while several threads work in a drawing whose
// database keeps a mutex pool.
void lockModeler(const KvDbModelerGeometryImpl& impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl.database_ ? impl.database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(&impl.modeler_, db->mutexPool_.get());
}

const KvDbModelerGeometryImpl* modelerImplOf(const KvDbEntity* entity) {
  return entity ? dynamic_cast<const KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(entity))
                : nullptr;
}

bool holdsData(const KvDbEntity* entity) {
  const KvDbModelerGeometryImpl* impl = modelerImplOf(entity);
  return impl && impl->hasModelerData();
}

// The colour index that files give a cached wire: they hold 16 bits, so a true colour goes out as
// the index nearest to it rather than as a packed word cut short.
int32_t wireColorOf(KvCmEntityColor color) {
  if (color.isByColor()) return kvcmNearestColorIndex(color.red(), color.green(), color.blue());
  return color.indexValue();
}

// -1 for a character that is no hexadecimal digit.
int hexDigit(KvChar c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool hexValue(const KvString& text, int32_t at, int32_t digits, uint32_t& value) {
  value = 0;
  for (int32_t i = 0; i < digits; ++i) {
    const int d = hexDigit(text.charAt(at + i));
    if (d < 0) return false;
    value = value << 4 | uint32_t(d);
  }
  return true;
}

}  // namespace

bool kvdbParseRegistryGuid(const KvString& text, KvGuid& guid) {
  if (text.length() != 38 || text.charAt(0) != u'{' || text.charAt(37) != u'}') return false;
  for (int32_t at : {9, 14, 19, 24})
    if (text.charAt(at) != u'-') return false;
  uint32_t data1 = 0, data2 = 0, data3 = 0;
  if (!hexValue(text, 1, 8, data1) || !hexValue(text, 10, 4, data2) ||
      !hexValue(text, 15, 4, data3))
    return false;
  uint8_t data4[8];
  const int32_t pairs[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    uint32_t byte = 0;
    if (!hexValue(text, pairs[i], 2, byte)) return false;
    data4[i] = uint8_t(byte);
  }
  guid = KvGuid::fromParts(data1, uint16_t(data2), uint16_t(data3), data4);
  return true;
}

KvString kvdbNewGuidText() {
  if (KvRxSystemServices* services = kvrxSystemServices()) return services->newGuidText();
  return kvrxNewGuid().toString(2);
}

void KvDbModelerGeometryImpl::renewChangeGuid() {
  KvGuid guid;
  if (!kvdbParseRegistryGuid(kvdbNewGuidText(), guid)) kvThrowError(eInvalidInput);
  changeGuid_ = guid;
  changeGuidSet_ = true;
}

void KvDbModelerGeometryImpl::noteModification() {
  ++modificationCount_;
  if (database_ && !id_.isNull()) {
    // A record a save handed the data-storage index holds the data as they were: the next save
    // must write them anew. Data still lying in the file are read first, not dropped with it.
    modeler();
    KvDsRecordIndex& index = kvdsRecordIndexOf(database_);
    while (index.discard(KvDsRecordIndex::kSolidSchema, id_.handleValue())) {
    }
  }
  if (database_ && !id_.isNull() && hasState(KvDbObjectState::kGraphicsModified)) renewChangeGuid();
}

KvResult KvDbModelerGeometryImpl::finishModification(KvResult result) {
  if (result != eOk) return result;
  noteModification();
  return eOk;
}

KvModelerGeometryPtr KvDbModelerGeometryImpl::getModeler(int32_t /*loadHint*/, bool loadNow) {
  std::optional<KvMutexPoolLock> lock;
  lockModeler(*this, lock);
  // Data still in the file come first: an on-demand modeller made now would stand in for them.
  modeler();
  if (!modeler_) {
    const KvSmartPtr<KvModelerGeometryOnDemand> made =
        kvdbCreateOnDemandModeler(&modeler_, nullptr, saveOption_, true);
    if (!made) return nullptr;
    if (!made->isKindOf(KvModelerGeometry::staticClass())) kvThrowError(eNotThatKindOfClass);
    modeler_ = KvModelerGeometryPtr(made.get());
    if (loadNow) made->loadNow();
  }
  return modeler_;
}

// The forwarding patterns. "Created": the modeller comes from getModeler. "Direct": without a
// modeller the request answers its fixed value and calls nothing. The caller's reference keeps
// an on-demand modeller alive while it hands the slot the real modeller it builds.

#define KV_MG_CREATED_NOTE(call)                       \
  const KvModelerGeometryPtr m = getModeler(0, false); \
  if (!m) return;                                      \
  invalidateCachedData();                              \
  m->call;                                             \
  noteModification()

#define KV_MG_CREATED_AFTER(call)                      \
  const KvModelerGeometryPtr m = getModeler(0, false); \
  if (!m) return eNotImplementedYet;                   \
  invalidateCachedData();                              \
  return finishModification(m->call)

#define KV_MG_DIRECT(without, call)         \
  const KvModelerGeometryPtr m = modeler(); \
  if (!m) return without;                   \
  return m->call

#define KV_MG_DIRECT_AFTER(without, call)   \
  const KvModelerGeometryPtr m = modeler(); \
  if (!m) return without;                   \
  return finishModification(m->call)

#define KV_MG_DIRECT_EDIT(without, call)    \
  const KvModelerGeometryPtr m = modeler(); \
  if (!m) return without;                   \
  invalidateCachedData();                   \
  return finishModification(m->call)

void KvDbModelerGeometryImpl::makeBox(double x, double y, double z) {
  KV_MG_CREATED_NOTE(makeBox(x, y, z));
}
void KvDbModelerGeometryImpl::makeFrustum(double height, double xRadius, double yRadius,
                                          double topXRadius) {
  KV_MG_CREATED_NOTE(makeFrustum(height, xRadius, yRadius, topXRadius));
}
void KvDbModelerGeometryImpl::makeSphere(double radius) { KV_MG_CREATED_NOTE(makeSphere(radius)); }
void KvDbModelerGeometryImpl::makeTorus(double majorRadius, double minorRadius) {
  KV_MG_CREATED_NOTE(makeTorus(majorRadius, minorRadius));
}
void KvDbModelerGeometryImpl::makeWedge(double x, double y, double z) {
  KV_MG_CREATED_NOTE(makeWedge(x, y, z));
}

KvResult KvDbModelerGeometryImpl::extrudeProfile(const KvDbEntity* region, double height,
                                                 double taperAngle, bool solid) {
  if (!holdsData(region)) return eInvalidInput;
  if (std::fabs(height) <= kExtrusionTolerance || std::fabs(taperAngle) >= kSteepestTaper)
    return eOutOfRange;
  KV_MG_CREATED_AFTER(extrude(region, height, taperAngle, solid));
}

KvResult KvDbModelerGeometryImpl::revolveProfile(const KvDbEntity* region,
                                                 const KvGePoint3d& axisPoint,
                                                 const KvGeVector3d& axisDirection, double angle,
                                                 bool solid) {
  if (!holdsData(region)) return eInvalidInput;
  KV_MG_CREATED_AFTER(revolve(region, axisPoint, axisDirection, angle, solid));
}

KvResult KvDbModelerGeometryImpl::extrudeProfileAlongPath(const KvDbEntity* region,
                                                          const KvDbEntity* path, double taperAngle,
                                                          bool solid) {
  if (!holdsData(region) || !path) return eInvalidInput;
  KV_MG_CREATED_AFTER(sweepAlongPath(region, path, taperAngle, solid));
}

KvResult KvDbModelerGeometryImpl::createFromEntity(const KvDbEntity* entity) {
  KV_MG_CREATED_AFTER(createFromEntity(entity));
}

KvResult KvDbModelerGeometryImpl::unprovidedOperationD(const KvDbEntity* entity) {
  if (!entity) return eInvalidInput;
  KV_MG_CREATED_AFTER(unprovidedOperationD(entity));
}

KvResult KvDbModelerGeometryImpl::unprovidedOperationBK(void* value1, void* value2, void* value3,
                                                        void* value4, double value5, void* value6,
                                                        void* value7) {
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  return m->unprovidedOperationBK(value1, value2, value3, value4, value5, value6, value7);
}

KvResult KvDbModelerGeometryImpl::getPlane(KvGePlane& plane) const {
  KV_MG_DIRECT(eInvalidInput, getPlane(plane));
}
KvResult KvDbModelerGeometryImpl::copySubentity(const KvDbSubentId& id,
                                                KvDbEntityPtr& entity) const {
  KV_MG_DIRECT(eInvalidInput, copySubentity(id, entity));
}
KvResult KvDbModelerGeometryImpl::subentPathsAtMarker(int32_t type, int32_t marker,
                                                      const void* ignored1, const void* ignored2,
                                                      KvModelerSubentPathArray& paths,
                                                      const KvModelerObjectIdArray& ids) const {
  KV_MG_DIRECT(eInvalidInput, subentPathsAtMarker(type, marker, ignored1, ignored2, paths, ids));
}
KvResult KvDbModelerGeometryImpl::getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                                         KvArray<int32_t>& markers) const {
  KV_MG_DIRECT(eInvalidInput, getMarkersAtSubentPath(path, markers));
}
KvModelerTwoWords KvDbModelerGeometryImpl::unprovidedOperationAA(int32_t value) const {
  KV_MG_DIRECT(KvModelerTwoWords(), unprovidedOperationAA(value));
}
int32_t KvDbModelerGeometryImpl::unprovidedOperationAB(int32_t value) const {
  KV_MG_DIRECT(0, unprovidedOperationAB(value));
}
KvResult KvDbModelerGeometryImpl::getSubentityColor(const KvDbSubentId& id,
                                                    KvCmColor& color) const {
  KV_MG_DIRECT(eInvalidInput, getSubentityColor(id, color));
}
KvResult KvDbModelerGeometryImpl::setSubentityMaterialMapper(const KvDbSubentId& id,
                                                             const KvGeMatrix3d& transform,
                                                             uint8_t projection, uint8_t tiling,
                                                             uint8_t autoTransform) {
  KV_MG_DIRECT_AFTER(eInvalidInput,
                     setSubentityMaterialMapper(id, transform, projection, tiling, autoTransform));
}
KvResult KvDbModelerGeometryImpl::getSubentityMaterialMapper(const KvDbSubentId& id,
                                                             KvGeMatrix3d& transform,
                                                             uint8_t& projection, uint8_t& tiling,
                                                             uint8_t& autoTransform) const {
  KV_MG_DIRECT(eInvalidInput,
               getSubentityMaterialMapper(id, transform, projection, tiling, autoTransform));
}
KvResult KvDbModelerGeometryImpl::getTotalEdgeLength(double& length) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) {
    length = 0.0;
    return eOk;
  }
  return m->getTotalEdgeLength(length);
}
KvResult KvDbModelerGeometryImpl::generateBodySection(KvDbSectionGeometryContext& context,
                                                     KvDbEntity* entity, bool* produced) const {
  const KvModelerGeometryPtr m = modeler();
  return m ? m->fillSectionGeometry(context, entity, produced) : eInvalidInput;
}

KvResult KvDbModelerGeometryImpl::getRegionArea(double& area) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) {
    area = 0.0;
    return eOk;
  }
  return m->getRegionArea(area);
}

KvResult KvDbModelerGeometryImpl::unprovidedOperationV(void* value1, void* value2, void* value3,
                                                       double value4) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationV(value1, value2, value3, value4));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationW(int32_t value) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationW(value));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationX(int32_t value1, double value2) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationX(value1, value2));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationY(int32_t value1, double value2) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationY(value1, value2));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationZ(void* value1, void* value2) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationZ(value1, value2));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationAD(void* value1, void* value2, double value3,
                                                        double value4) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationAD(value1, value2, value3, value4));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationAE(void* value1, void* value2, void* value3,
                                                        void* value4) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationAE(value1, value2, value3, value4));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationAI(void* value1, double value2,
                                                        double value3) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationAI(value1, value2, value3));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationAJ(void* value1, void* value2) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationAJ(value1, value2));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationJ(double value) {
  KV_MG_DIRECT_EDIT(eOk, unprovidedOperationJ(value));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationAF(void* value1, void* value2) {
  KV_MG_DIRECT(eOk, unprovidedOperationAF(value1, value2));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBG(void* value1, void* value2, void* value3,
                                                        void* value4, void* value5, void* value6,
                                                        void* value7, void* value8) {
  KV_MG_DIRECT(eInvalidInput, unprovidedOperationBG(value1, value2, value3, value4, value5, value6,
                                                    value7, value8));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBH(void* value1, void* value2, void* value3,
                                                        void* value4, void* value5, void* value6,
                                                        void* value7) {
  KV_MG_DIRECT_AFTER(eInvalidInput,
                     unprovidedOperationBH(value1, value2, value3, value4, value5, value6, value7));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBI(void* value1, void* value2, void* value3) {
  KV_MG_DIRECT(eInvalidInput, unprovidedOperationBI(value1, value2, value3));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBJ(void* value1, void* value2, double value3,
                                                        void* value4, void* value5) {
  KV_MG_DIRECT(eGeneralModelingFailure,
               unprovidedOperationBJ(value1, value2, value3, value4, value5));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBL(void* value1, double value2, void* value3) {
  KV_MG_DIRECT_AFTER(eInvalidInput, unprovidedOperationBL(value1, value2, value3));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBM(int32_t value) {
  KV_MG_DIRECT(eInvalidInput, unprovidedOperationBM(value));
}
KvResult KvDbModelerGeometryImpl::unprovidedOperationBN(int32_t value) {
  KV_MG_DIRECT(eInvalidInput, unprovidedOperationBN(value));
}

KvResult KvDbModelerGeometryImpl::rebuildWithHistoryOf(const KvDbEntity* surface) {
  if (!surface || !surface->isKindOf(KvDbSurface::staticClass())) return eInvalidInput;
  const KvDbModelerGeometryImpl* source = modelerImplOf(surface);
  const KvModelerGeometryPtr other = source ? source->modeler() : KvModelerGeometryPtr();
  if (!other) return eInvalidInput;
  KV_MG_DIRECT(eInvalidInput, rebuildWithHistoryOf(other.get()));
}

#undef KV_MG_CREATED_NOTE
#undef KV_MG_CREATED_AFTER
#undef KV_MG_DIRECT
#undef KV_MG_DIRECT_AFTER
#undef KV_MG_DIRECT_EDIT

void KvDbModelerGeometryImpl::propertyEdited(KvDbEntity* /*self*/, EditedProperty what,
                                             bool subEntities) {
  const KvModelerGeometryPtr m = modeler();
  switch (what) {
    case EditedProperty::kColor: {
      if (subEntities && m) m->removeColors();
      const int32_t color = wireColorOf(color_);
      // The cache is not marked verified here: wires hold colour indices, and faces may keep
      // colours of their own, so its next replay checks that it can show them.
      for (Wire& wire : wires_)
        wire.color = color;
      silhouettes_.setColor(color);
      break;
    }
    case EditedProperty::kMaterial:
      if (subEntities && m) m->removeMaterials(nullptr);
      materialMap_.clear();
      materialsResolved_ = false;
      break;
    case EditedProperty::kMapper:
      if (m) m->removeMaterialMappers();
      break;
  }
  noteModification();
}

KvResult KvDbModelerGeometryImpl::setSubentityColor(const KvDbSubentId& id,
                                                    const KvCmColor& color) {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eInvalidInput;
  const KvResult result = m->setSubentityColor(id, color);
  if (result == eOk) {
    const int32_t wireColor = wireColorOf(kvcmEntityColorOf(color));
    for (Wire& wire : wires_)
      if (wire.subentity == -int32_t(id.index)) wire.color = wireColor;
  }
  return finishModification(result);
}

KvResult KvDbModelerGeometryImpl::setSubentityMaterial(const KvDbSubentId& id,
                                                       const KvDbObjectId& material) {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eInvalidInput;
  // References no material object answers for are dropped from the faces first; the map is then
  // made again from the data the next time a drawing or a copy needs it.
  refreshMaterialMap();
  materialMap_.clear();
  materialsResolved_ = false;
  return finishModification(m->setSubentityMaterial(id, material));
}

KvResult KvDbModelerGeometryImpl::getSubentityMaterial(const KvDbSubentId& id,
                                                       uint64_t& handle) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eInvalidInput;
  if (const KvResult result = m->getSubentityMaterial(id, handle)) return result;
  for (const MaterialEntry& entry : materialMap_) {
    if (entry.handleLow == uint32_t(handle) && entry.handleHigh == uint32_t(handle >> 32)) {
      handle = uint64_t(entry.material.handleValue());
      break;
    }
  }
  return eOk;
}

void KvDbModelerGeometryImpl::collectMaterialReferences(KvArray<uint64_t>& handles) const {
  handles.resize(int32_t(2 * materialMap_.size()));
  int32_t at = 0;
  for (const MaterialEntry& entry : materialMap_) {
    handles.writableAt(at++) = uint64_t(entry.handleHigh) << 32 | entry.handleLow;
    handles.writableAt(at++) = uint64_t(entry.material.handleValue());
  }
}

KvResult KvDbModelerGeometryImpl::pushEntityAttributes() {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eInvalidInput;
  const KvCmColor color = effectiveColor();
  if (color != KvCmColor() && m->setColor(color) != eOk) return eInvalidInput;
  if (!materialId().isNull() && m->setMaterial(materialId()) != eOk) return eInvalidInput;
  if (const KvGiMapper* mapper =
          (entityFlags_ & KvDbEntityFlags::kMapperCached) ? mapperCache().get() : nullptr) {
    if (m->setMaterialMapper(mapper->transform, uint8_t(mapper->projection),
                             uint8_t(mapper->uTiling), uint8_t(mapper->autoTransform)) != eOk)
      return eInvalidInput;
  }
  return eOk;
}

void KvDbModelerGeometryImpl::resetEntityAttributes(KvDbEntity* self) {
  if (!self) return;
  self->setColorValue(KvCmColor(), false);
  if (!materialId().isNull() && database_)
    self->putMaterialId(database_->byLayerMaterialId(), false);
  if (self->fetchMaterialMapper()) self->putMaterialMapper(nullptr, false);
}

KvResult KvDbModelerGeometryImpl::combineWith(KvDbEntity* self, int32_t operation,
                                              KvDbModelerGeometryImpl* other, int32_t kind,
                                              int32_t otherKind) {
  const auto bodyKind = [](int32_t k) { return k == kBodySolid || k == kBodyRegion; };
  if (!other || !bodyKind(kind) || !bodyKind(otherKind) || operation < 0 || operation > 2)
    return eInvalidInput;
  const KvModelerGeometryPtr mine = modeler();
  const KvModelerGeometryPtr theirs = other->modeler();
  if (!theirs) {
    // Nothing intersects an empty body; uniting with it or taking it away changes nothing.
    if (operation == 1) attachModeler(nullptr);
    return eOk;
  }
  if (!mine) {
    if (operation == 0) attachModeler(theirs);
    other->attachModeler(nullptr);
    return eOk;
  }
  if (other == this) {
    if (operation == 2) attachModeler(nullptr);
    return eOk;
  }
  // Booleans need the bodies themselves: the on-demand modellers load the real ones, which then
  // stand in the slots.
  const KvModelerGeometryPtr a = getModeler(0, true);
  const KvModelerGeometryPtr b = other->getModeler(0, true);
  if (!a || !b) return eInvalidInput;
  if ((kind == kBodySolid && a->getBodyKind() != kBodySolid) ||
      (otherKind == kBodySolid && b->getBodyKind() != kBodySolid))
    return eInvalidInput;
  if (const KvResult pushed = pushEntityAttributes()) return pushed;
  resetEntityAttributes(self);
  if (const KvResult pushed = other->pushEntityAttributes()) return pushed;
  invalidateCachedData();
  KvDbDatabase* database = database_ ? database_ : other->database_;
  const KvResult result =
      finishModification(a->booleanOperInPlace(database, operation, b.get(), kind, otherKind));
  if (result == eNoIntersections) {
    attachModeler(nullptr);
    return eOk;
  }
  return result == eInvalidInput ? eGeneralModelingFailure : result;
}

KvResult KvDbModelerGeometryImpl::combineRegionWith(KvDbEntity* self, int32_t operation,
                                                    KvDbModelerGeometryImpl* other) {
  if (other && modeler() && other->modeler()) {
    KvGePlane mine, theirs;
    if (const KvResult result = getPlane(mine)) return result;
    if (const KvResult result = other->getPlane(theirs)) return result;
    if (!mine.isCoplanarTo(theirs)) return eNonCoplanarGeometry;
  }
  return combineWith(self, operation, other, kBodyRegion, kBodyRegion);
}

namespace {

// A modeller of its own holding a copy of the data, written in their own form and version.
KvResult copyOfData(const KvModelerGeometryPtr& source, bool saveOption,
                    KvModelerGeometryPtr& copy) {
  std::vector<uint8_t> bytes;
  if (const KvResult written = source->writeAcis(bytes, 0, saveOption ? 1 : 0)) return written;
  if (bytes.empty()) return eNoIntersections;
  kvdbKeepModelerData(copy, bytes.data(), bytes.size());
  return copy ? eOk : eNoIntersections;
}

}  // namespace

KvResult KvDbModelerGeometryImpl::combineIntoNew(int32_t operation, KvDbModelerGeometryImpl* other,
                                                 int32_t kind, int32_t otherKind,
                                                 KvModelerGeometryPtr& result,
                                                 KvArray<KvDbEntity*>* pieces) {
  result = nullptr;
  if (!other || kind != kBodySheet || (otherKind != kBodySolid && otherKind != kBodySheet) ||
      operation < 0 || operation > 2)
    return eInvalidInput;
  const KvModelerGeometryPtr mine = modeler();
  const KvModelerGeometryPtr theirs = other->modeler();
  if (mine && theirs) {
    if (other == this) {
      if (operation == 2) return eNoIntersections;
      result = mine;
      return eOk;
    }
    const KvModelerGeometryPtr a = getModeler(0, true);
    const KvModelerGeometryPtr b = other->getModeler(0, true);
    if (!a || !b) return eInvalidInput;
    if (otherKind == kBodySolid && b->getBodyKind() != kBodySolid) return eInvalidInput;
    if (const KvResult pushed = pushEntityAttributes()) return pushed;
    if (const KvResult pushed = other->pushEntityAttributes()) return pushed;
    KvDbDatabase* database = database_ ? database_ : other->database_;
    const KvResult r =
        a->booleanOper(database, operation, b.get(), kBodySheet, otherKind, result, pieces);
    return r == eInvalidInput ? eGeneralModelingFailure : r;
  }
  if (theirs) return operation == 0 ? copyOfData(theirs, saveOption_, result) : eNoIntersections;
  if (mine) return operation == 1 ? eNoIntersections : copyOfData(mine, saveOption_, result);
  return eNoIntersections;
}

KvResult KvDbModelerGeometryImpl::checkInterference(KvDbModelerGeometryImpl* other,
                                                    bool createSolid, bool& interferes,
                                                    KvDbEntityPtr& common) {
  common = nullptr;
  interferes = false;
  if (!other) return eInvalidInput;
  const KvModelerGeometryPtr mine = modeler();
  const KvModelerGeometryPtr theirs = other->modeler();
  if (!mine || !theirs) return eOk;
  if (createSolid) {
    if (const KvResult pushed = pushEntityAttributes()) return pushed;
    if (const KvResult pushed = other->pushEntityAttributes()) return pushed;
  }
  return mine->checkInterference(database_, theirs.get(), createSolid, interferes, common);
}

KvResult KvDbModelerGeometryImpl::explodeToEntities(KvArray<KvDbEntityPtr>& entities) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eNotApplicable;
  KvArray<KvDbEntityPtr> made;
  if (!m->explodeToEntities(made)) return eCannotExplodeEntity;
  entities.reserve(entities.length() + made.length());
  for (int32_t i = 0; i < made.length(); ++i) {
    if (!made[i]) continue;
    KvDbEntityImpl::of(made[i].get())->copyCommonProperties(*this);
    entities.append(made[i]);
  }
  return eOk;
}

KvResult KvDbModelerGeometryImpl::generateFaceMeshes(const KvModelerMeshParameters* parameters,
                                                     KvArray<KvGePoint3d>& vertices,
                                                     KvArray<int32_t>& faces,
                                                     KvGiFaceData*& faceData) {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eInvalidInput;
  std::optional<KvMutexPoolLock> lock;
  lockModeler(*this, lock);
  if (database_ && !id_.isNull()) {
    // The map a drawing makes: the entity, opened through its own id, is the entry that faces
    // naming no material of their own take.
    const KvSmartPtr<KvDbObject> opened = id_.open(KvDb::openForReading);
    const auto* self = dynamic_cast<const KvDbEntity*>(opened.get());
    KvModelerMaterialMap map;
    if (self && kvdbBuildModelerMaterialMap(self, self, map) == eOk) m->setMaterialMap(&map);
  }
  return m->generateMesh(parameters, vertices, faces, faceData);
}

KvResult KvDbModelerGeometryImpl::readAcisFromStream(KvStreamBuf* stream, int32_t option,
                                                     int32_t* word) {
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eOk;
  invalidateCachedData();
  if (!stream) return m->readAcis(nullptr, 0, word, option);
  const uint64_t start = stream->position();
  const uint64_t end = stream->size();
  // The data run to the stream's end at most; the modeller says how much of it was theirs.
  if (end < start || end - start > uint64_t(UINT32_MAX)) return eInvalidInput;
  std::vector<uint8_t> bytes(size_t(end - start));
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  const KvResult result = m->readAcis(bytes.data(), bytes.size(), word, option);
  const size_t taken = m->bytesTakenByLastRead();
  if (result == eOk && taken > 0 && taken < bytes.size())
    stream->moveTo(int64_t(start + taken), KvStreamBuf::kBegin);
  return finishModification(result);
}

namespace {

bool isModelerEntity(const KvDbObject* object) {
  return object && (object->isKindOf(KvDb3dSolid::staticClass()) ||
                    object->isKindOf(KvDbRegion::staticClass()) ||
                    object->isKindOf(KvDbBody::staticClass()) ||
                    object->isKindOf(KvDbSurface::staticClass()));
}

}  // namespace

KvModelerGeometryPtr kvdbModelerGeometryOf(const KvDbObject* object) {
  if (!isModelerEntity(object)) return nullptr;
  object->requireOpenForRead();
  return modelerImplOf(static_cast<const KvDbEntity*>(object))->modeler();
}

KvResult kvdbSetModelerGeometryOf(KvDbObject* object, const KvModelerGeometryPtr& modeler) {
  if (!object || !modeler) return eNullPtr;
  if (!isModelerEntity(object)) return eInvalidInput;
  object->requireOpenForWrite();
  const_cast<KvDbModelerGeometryImpl*>(modelerImplOf(static_cast<KvDbEntity*>(object)))
      ->attachModeler(modeler);
  return eOk;
}

bool kvdbStringEquals(const KvChar* text, const KvString& string) {
  return string == KvString(text ? text : u"");
}

// --- entity-level operations shared by the modeller entities -----------------------------------

namespace {

KvDbModelerGeometryImpl& sharedPartOf(const KvDbEntity& self) {
  auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&self));
  if (!impl) kvThrowError(eNotThatKindOfClass);
  return *impl;
}

}  // namespace

bool KvDbModelerGeometryImpl::attachBrep(KvBrBrep& brep) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return false;
  try {
    return m->attachBrep(brep);
  } catch (const KvError& e) {
    // A modeller not yet set up for this thread is the caller's to handle; the rest leaves the
    // handle unattached, as the B-rep access expects of a body it cannot reach.
    if (e.resultCode() == eNotInitializedYet) throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
  return false;
}

bool kvdbAttachBrepOf(const KvDbEntity& entity, KvBrBrep& brep) {
  entity.requireOpenForRead();
  return sharedPartOf(entity).attachBrep(brep);
}

KvString kvGuidBracedText(const KvGuid& guid) { return guid.toString(2); }

void kvdbModelerCloseHook(KvDbEntity& self) {
  KvDbModelerGeometryImpl& impl = sharedPartOf(self);
  if (!self.hasId() || self.isBeingUndone() || self.isMarkedErased() || !self.testState0x200())
    return;
  // A reader's new entities are the file's, not new solids: a GUID the file left unset stays so,
  // or every reading of the same file would give its solids other identities.
  const KvDbDatabase* database = self.owningDatabase();
  if (database && database->isLoading()) return;
  if (!impl.changeGuidSet_) impl.renewChangeGuid();
}

uint32_t kvdbModelerApplyTraits(uint32_t flags, KvGiDrawableTraits* traits) {
  if (auto* sub = dynamic_cast<KvGiSubEntityTraits*>(traits)) sub->assignSectionable(true);
  return flags | 0x40u;
}

bool kvdbModelerIsEmpty(const KvDbEntity& self) {
  self.requireOpenForRead();
  return !sharedPartOf(self).modeler();
}

KvResult kvdbModelerReadAcisData(KvDbEntity& self, KvStreamBuf* stream, int32_t* word) {
  if (stream)
    self.requireOpenForWrite();
  else
    self.requireOpenForRead();
  return sharedPartOf(self).readAcisFromStream(stream, 1, word);
}

KvResult kvdbModelerSubentPathsAtMarker(const KvDbEntity& self, int32_t type, intptr_t marker,
                                        KvArray<KvDbFullSubentPath>& paths) {
  self.requireOpenForRead();
  // The modeller's markers are 32-bit; a wider one names nothing it drew.
  if (marker < intptr_t(INT32_MIN) || marker > intptr_t(INT32_MAX)) return eInvalidInput;
  KvModelerObjectIdArray ids;
  ids.append(self.id());
  KvModelerSubentPathArray found;
  const KvResult result =
      sharedPartOf(self).subentPathsAtMarker(type, int32_t(marker), nullptr, nullptr, found, ids);
  for (int32_t i = 0; i < found.length(); ++i)
    paths.append(found[i]);
  return result;
}

KvResult kvdbModelerMarkersAtSubentPath(const KvDbEntity& self, const KvDbFullSubentPath& path,
                                        KvArray<intptr_t>& markers) {
  self.requireOpenForRead();
  KvArray<int32_t> found;
  const KvResult result = sharedPartOf(self).getMarkersAtSubentPath(path, found);
  for (int32_t i = 0; i < found.length(); ++i)
    markers.append(intptr_t(found[i]));
  return result;
}

KvSmartPtr<KvDbEntity> kvdbModelerEntityOfSubentity(const KvDbEntity& self,
                                                    const KvDbFullSubentPath& path) {
  self.requireOpenForRead();
  KvDbEntityPtr made;
  sharedPartOf(self).copySubentity(path.subentId, made);
  return made;
}

KvResult kvdbModelerSetGeometry(KvDbEntity& self, const KvModelerGeometryPtr& modeler) {
  self.requireOpenForWrite();
  sharedPartOf(self).attachModeler(modeler);
  return eOk;
}

KvModelerGeometry* kvdbModelerGeometryHeld(const KvDbEntity& self) {
  self.requireOpenForRead();
  return sharedPartOf(self).modeler().get();
}

KvResult kvdbModelerFetchArea(const KvDbEntity& self, double& area) {
  self.requireOpenForRead();
  return sharedPartOf(self).getRegionArea(area);
}

int32_t kvdbModelerChangeCount(const KvDbEntity& self) {
  self.requireOpenForRead();
  return sharedPartOf(self).modificationCount();
}

void kvdbAssignModelerEntity(KvDbEntity& self, const KvRxObject* other, const KvRxClass* own,
                             void (*writeOwn)(const KvDbEntity&, KvDbDwgFiler&),
                             void (*readOwn)(KvDbEntity&, KvDbDwgFiler&)) {
  if (!other) kvThrowError(eNullObjectPointer);
  const KvDbEntity* source = dynamic_cast<const KvDbEntity*>(other);
  if (!source || !source->isKindOf(own)) kvThrowError(eWrongObjectType);
  if (source == &self) return;
  KvDbObjectImpl* target = KvDbObjectImpl::of(&self);
  // The copy carries the source's extended data; the target's own are put back after it.
  std::unique_ptr<KvXDataStore> keptXData = std::move(target->xData_);
  try {
    if (source->dynamicClass() == self.dynamicClass()) {
      self.KvDbObject::assignFrom(other);
    } else {
      KvDbDatabase* database = KvDbObjectImpl::of(source)->database_;
      if (database) {
        if (!target->database_)
          target->database_ = database;
        else if (target->database_ != database)
          kvThrowError(eWrongDatabase);
      }
      self.requireOpenForWrite();
      source->requireOpenForRead();
      KvStaticRxObject<KvDbRefilingFiler> filer;
      writeOwn(*source, filer);
      filer.seek(0, KvDb::kSeekFromStart);
      readOwn(self, filer);
      kvdbNotifyCopied(*source, self);
    }
  } catch (...) {
    target->xData_ = std::move(keptXData);
    throw;
  }
  target->xData_ = std::move(keptXData);
}

KvResult kvdbModelerExplode(const KvDbEntity& self, KvArray<KvDbObjectPtr>& pieces) {
  self.requireOpenForRead();
  KvArray<KvDbEntityPtr> made;
  const KvResult result = sharedPartOf(self).explodeToEntities(made);
  if (result != eOk) return result;
  for (int32_t i = 0; i < made.length(); ++i)
    pieces.append(KvDbObjectPtr(made[i].get()));
  return eOk;
}
