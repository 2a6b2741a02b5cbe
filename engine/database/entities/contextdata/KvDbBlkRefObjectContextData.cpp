#include "KvDbBlkRefObjectContextData.h"

#include "KvDbBlockReference.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvGeMatrix3d.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbBlkRefObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbBlkRefObjectContextData")

void KvDbBlkRefObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& other = static_cast<const KvDbBlkRefObjectContextDataImpl&>(from);
  position = other.position;
  rotation = other.rotation;
  scaleFactors = other.scaleFactors;
}

KvDbBlkRefObjectContextData::KvDbBlkRefObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbBlkRefObjectContextDataImpl()) {}

KvGePoint3d KvDbBlkRefObjectContextData::fetchPosition() const {
  requireOpenForRead();
  return blkRefImpl()->position;
}

double KvDbBlkRefObjectContextData::fetchRotation() const {
  requireOpenForRead();
  return blkRefImpl()->rotation;
}

std::array<double, 3> KvDbBlkRefObjectContextData::fetchScaleFactors() const {
  requireOpenForRead();
  return blkRefImpl()->scaleFactors;
}

void KvDbBlkRefObjectContextData::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  blkRefImpl()->position = position;
}

void KvDbBlkRefObjectContextData::putRotation(double rotation) {
  requireOpenForWrite();
  blkRefImpl()->rotation = rotation;
}

void KvDbBlkRefObjectContextData::putScaleFactors(const std::array<double, 3>& factors) {
  requireOpenForWrite();
  blkRefImpl()->scaleFactors = factors;
}

void KvDbBlkRefObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbBlockReference> reference =
      KvSmartPtr<KvDbBlockReference>::queryFrom(source);
  if (!reference) return;
  KvDbBlkRefObjectContextDataImpl* impl = blkRefImpl();
  const KvGeVector3d normal = reference->fetchNormal();
  KvGePoint3d position = reference->fetchPosition();
  if (!normal.equalsComponentwise(KvGeVector3d::kZAxis, 0.0))
    position = KvGeMatrix3d::wcsToOcsMatrix(normal) * position;
  impl->position = position;
  impl->rotation = reference->fetchRotation();
  impl->scaleFactors = reference->fetchScaleFactors();
}

KvResult KvDbBlkRefObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvDbBlkRefObjectContextDataImpl* impl = blkRefImpl();
  impl->rotation = filer.readDouble();
  impl->position = filer.readPoint3d();
  for (double& factor : impl->scaleFactors)
    factor = filer.readDouble();
  return eOk;
}

void KvDbBlkRefObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvDbBlkRefObjectContextDataImpl* impl = blkRefImpl();
  filer.writeDouble(impl->rotation);
  filer.writePoint3d(impl->position);
  for (double factor : impl->scaleFactors)
    filer.writeDouble(factor);
}

void KvDbBlkRefObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  const KvDbBlkRefObjectContextDataImpl* impl = blkRefImpl();
  filer.writeAngle(50, impl->rotation);
  filer.writePoint3d(10, impl->position);
  filer.writeDouble(41, impl->scaleFactors[0]);
  filer.writeDouble(42, impl->scaleFactors[1]);
  filer.writeDouble(43, impl->scaleFactors[2]);
}

KvResult KvDbBlkRefObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbBlkRefObjectContextDataImpl* impl = blkRefImpl();
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 50:
        impl->rotation = filer.readAngle();
        break;
      case 10:
        filer.readPoint3d(impl->position);
        break;
      case 41:
      case 42:
      case 43:
        impl->scaleFactors[size_t(code - 41)] = filer.readDouble();
        break;
      default:
        break;
    }
  }
  return eOk;
}
