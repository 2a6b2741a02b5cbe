#include "KvDbBody.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbModelerGeometry.h"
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
