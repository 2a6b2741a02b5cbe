#include "KvDbFcfObjectContextData.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFcf.h"
#include "KvGeMatrix3d.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbFcfObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbFcfObjectContextData")

void KvDbFcfObjectContextDataImpl::copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& other = static_cast<const KvDbFcfObjectContextDataImpl&>(from);
  location = other.location;
  direction = other.direction;
}

KvDbFcfObjectContextData::KvDbFcfObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbFcfObjectContextDataImpl()) {}

KvGeVector3d KvDbFcfObjectContextData::fetchDirection() const {
  requireOpenForRead();
  return fcfDataImpl()->direction;
}
KvGePoint3d KvDbFcfObjectContextData::fetchLocation() const {
  requireOpenForRead();
  return fcfDataImpl()->location;
}
void KvDbFcfObjectContextData::putDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  fcfDataImpl()->direction = direction;
}
void KvDbFcfObjectContextData::putLocation(const KvGePoint3d& location) {
  requireOpenForWrite();
  fcfDataImpl()->location = location;
}

void KvDbFcfObjectContextData::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbFcfObjectContextDataImpl* impl = fcfDataImpl();
  impl->location = matrix * impl->location;
  if (matrix.determinant3x3() < 0.0)
    impl->direction = -impl->direction;
  else
    impl->direction.applyMatrix(matrix);
}

void KvDbFcfObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbFcf> frame = KvSmartPtr<KvDbFcf>::queryFrom(source);
  if (!frame) return;
  fcfDataImpl()->location = frame->location();
  fcfDataImpl()->direction = frame->direction();
}

KvResult KvDbFcfObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  fcfDataImpl()->location = filer.readPoint3d();
  fcfDataImpl()->direction = filer.readVector3d();
  return eOk;
}

void KvDbFcfObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  filer.writePoint3d(fcfDataImpl()->location);
  filer.writeVector3d(fcfDataImpl()->direction);
}

void KvDbFcfObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  filer.writePoint3d(10, fcfDataImpl()->location);
  filer.writeVector3d(11, fcfDataImpl()->direction);
}

KvResult KvDbFcfObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(fcfDataImpl()->location);
        break;
      case 11:
        filer.readVector3d(fcfDataImpl()->direction);
        break;
      default:
        break;
    }
  }
  return eOk;
}
