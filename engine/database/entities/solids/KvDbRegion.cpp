#include "KvDbRegion.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvModelerGeometryOnDemand.h"

namespace {

class KvDbRegionImpl : public KvDbModelerGeometryImpl {};

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbRegion, KvDbBuiltinType::kRegion, KvDbEntity)

KvDbRegion::KvDbRegion() : KvDbEntity(new KvDbRegionImpl()) {}

KvResult KvDbRegion::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = KvDbModelerGeometryImpl::of(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDbRegion::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDwgModelerData(filer, *this);
}

void KvDbRegion::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->readDwgModelerData(filer, *this);
}

void KvDbRegion::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbRegion::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDxfModelerData(filer, *this);
}

KvResult KvDbRegion::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  return KvDbModelerGeometryImpl::of(this)->readDxfModelerData(filer, *this);
}

KvResult KvDbRegion::createFromCurves(const KvArray<KvDbEntity*>& curves,
                                      KvArray<KvDbObjectPtr>& regions) {
  if (curves.isEmpty()) return eInvalidInput;
  for (const KvDbEntity* curve : curves)
    if (!curve) return eInvalidInput;
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return eNoInterface;
  std::vector<KvModelerGeometryPtr> built;
  const KvResult result = creator->createRegionsFromCurves(curves, built);
  if (result != eOk) return result;
  for (const KvModelerGeometryPtr& modeler : built) {
    const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
    KvDbModelerGeometryImpl::of(region.get())->attachModeler(modeler);
    regions.pushBack(KvDbObjectPtr(region.get()));
  }
  return eOk;
}

KvResult KvDbRegion::booleanOperation(int32_t operation, KvDbRegion* other) {
  requireOpenForWrite();
  if (!other || operation < 0 || operation > 2) return eInvalidInput;
  // The modeller interface has no operation that combines two bodies.
  return eNotImplementedYet;
}
