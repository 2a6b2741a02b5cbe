#include "KvDb3dSolid.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"

namespace {

const KvString kSolidSubclass(u"AcDb3dSolid");

class KvDb3dSolidImpl : public KvDbModelerGeometryImpl {
 public:
  KvDbObjectId historyId_;
};

KvDb3dSolidImpl* solidOf(const KvDb3dSolid* solid) {
  return static_cast<KvDb3dSolidImpl*>(KvDbEntityImpl::of(solid));
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDb3dSolid, KvDbBuiltinType::k3dSolid, KvDbEntity)

KvDb3dSolid::KvDb3dSolid() : KvDbEntity(new KvDb3dSolidImpl()) {}

KvResult KvDb3dSolid::writeAcisData(KvStreamBuf* stream, int32_t version) const {
  return kvdbWriteAcisData(*this, stream, version);
}

KvDbObjectId KvDb3dSolid::historyId() const {
  requireOpenForRead();
  return solidOf(this)->historyId_;
}

void KvDb3dSolid::setHistoryId(const KvDbObjectId& id) {
  requireOpenForWrite();
  solidOf(this)->historyId_ = id;
}

KvResult KvDb3dSolid::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = solidOf(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDb3dSolid::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  solidOf(this)->writeDwgModelerData(filer, *this);
  if (filer.dwgVersion() > KvDb::kDwgAC1018) filer.writeHardOwnerRef(solidOf(this)->historyId_);
}

void KvDb3dSolid::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  solidOf(this)->readDwgModelerData(filer, *this);
  if (filer.dwgVersion() > KvDb::kDwgAC1018) filer.readHardOwnerRef(solidOf(this)->historyId_);
}

void KvDb3dSolid::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDb3dSolid::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  solidOf(this)->writeDxfModelerData(filer, *this);
  if (filer.dwgVersion() < KvDb::DwgVersion(26)) return;
  filer.writeSubclassMarker(kSolidSubclass);
  filer.writeObjectId(350, solidOf(this)->historyId_);
}

KvResult KvDb3dSolid::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  const KvResult data = solidOf(this)->readDxfModelerData(filer, *this);
  if (data != eOk) return data;
  if (!filer.atSubclassMarker(kSolidSubclass)) return eOk;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 350)
      filer.readObjectId(solidOf(this)->historyId_);
    else
      solidOf(this)->readDxfCommonGroup(filer, *this, code);
  }
  return eOk;
}
