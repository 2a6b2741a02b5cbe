#include "KvDbBody.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbModelerGeometry.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbModelerGeometryImpl.h"

namespace {

class KvDbBodyImpl : public KvDbModelerGeometryImpl {};

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbBody, KvDbBuiltinType::kBody, KvDbEntity)

KvDbBody::KvDbBody() : KvDbEntity(new KvDbBodyImpl()) {}

KvResult KvDbBody::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = KvDbModelerGeometryImpl::of(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDbBody::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDwgModelerData(filer, *this);
}

void KvDbBody::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->readDwgModelerData(filer, *this);
}

void KvDbBody::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbBody::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDxfModelerData(filer, *this);
}

KvResult KvDbBody::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  return KvDbModelerGeometryImpl::of(this)->readDxfModelerData(filer, *this);
}

KvResult KvDbBody::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  const int32_t before = pieces.length();
  const KvResult result = kvdbModelerExplode(*this, pieces);
  if (result != eOk) return result;
  // A body that splits into one body only cannot be exploded.
  if (pieces.length() == before + 1 && pieces[before]->isKindOf(KvDbBody::staticClass())) {
    pieces.removeAt(before);
    return eNotApplicable;
  }
  return eOk;
}

KvResult KvDbBody::readAcisData(KvStreamBuf* stream, int32_t* word) {
  return kvdbModelerReadAcisData(*this, stream, word);
}

KvResult KvDbBody::writeAcisData(KvStreamBuf* stream, int32_t version) const {
  return kvdbWriteAcisData(*this, stream, version);
}

bool KvDbBody::isEmpty() const { return kvdbModelerIsEmpty(*this); }

KvModelerGeometry* KvDbBody::modelerGeometry() const { return kvdbModelerGeometryHeld(*this); }

KvResult KvDbBody::setModelerGeometry(const KvModelerGeometryPtr& modeler) {
  return kvdbModelerSetGeometry(*this, modeler);
}

int32_t KvDbBody::changeCount() const { return kvdbModelerChangeCount(*this); }

KvModelerTwoWords KvDbBody::subentQueryA(int32_t value) const {
  requireOpenForRead();
  return KvDbModelerGeometryImpl::of(this)->unprovidedOperationAA(value);
}

int32_t KvDbBody::subentQueryB(int32_t value) const {
  requireOpenForRead();
  return KvDbModelerGeometryImpl::of(this)->unprovidedOperationAB(value);
}

void KvDbBody::assignFrom(const KvRxObject* other) {
  kvdbAssignModelerEntity(
      *this, other, KvDbBody::staticClass(),
      [](const KvDbEntity& from, KvDbDwgFiler& filer) {
        static_cast<const KvDbBody&>(from).KvDbBody::writeDwgFields(filer);
      },
      [](KvDbEntity& to, KvDbDwgFiler& filer) {
        static_cast<KvDbBody&>(to).KvDbBody::readDwgFields(filer);
      });
}

uint32_t KvDbBody::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return kvdbModelerApplyTraits(KvDbEntity::applyTraitsDefault(traits), traits);
}

void KvDbBody::beforeClose() {
  KvDbEntity::beforeClose();
  kvdbModelerCloseHook(*this);
}

KvResult KvDbBody::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                              const KvGeMatrix3d&,
                                              KvArray<KvDbFullSubentPath>& paths,
                                              const KvArray<KvDbObjectId>*) const {
  return kvdbModelerSubentPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDbBody::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                              KvArray<intptr_t>& markers) const {
  return kvdbModelerMarkersAtSubentPath(*this, path, markers);
}

KvDbEntityPtr KvDbBody::subentObjectDefault(const KvDbFullSubentPath& path) const {
  return kvdbModelerEntityOfSubentity(*this, path);
}

bool KvDbBody::drawWorldDefault(KvGiWorldDraw* worldDraw) const {
  return kvdbModelerDrawWorld(*this, worldDraw, 0);
}

bool KvDbBody::drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const {
  kvdbModelerDrawForOlderVersion(*this, worldDraw, int32_t(version), 0);
  return true;
}

void KvDbBody::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  kvdbModelerDrawViewport(*this, viewportDraw, 0);
}

void KvDbBody::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}

void KvDbBody::attachBrep(KvBrBrep& brep) const { kvdbAttachBrepOf(*this, brep); }
