#include "KvDbTextObjectContextData.h"

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbMText.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvGeMatrix3d.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbTextObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbTextObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbMTextAttributeObjectContextData, KvDbTextObjectContextData,
                          u"AcDbMTextAttributeObjectContextData")

void KvDbTextObjectContextDataImpl::copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& other = static_cast<const KvDbTextObjectContextDataImpl&>(from);
  horizontalMode = other.horizontalMode;
  rotation = other.rotation;
  alignmentPoint = other.alignmentPoint;
  position = other.position;
}

KvDbTextObjectContextData::KvDbTextObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbTextObjectContextDataImpl()) {}

KvDbTextObjectContextData::KvDbTextObjectContextData(KvDbTextObjectContextDataImpl* impl)
    : KvDbAnnotScaleObjectContextData(impl) {}

KvGePoint2d KvDbTextObjectContextData::fetchAlignmentPoint() const {
  requireOpenForRead();
  return textDataImpl()->alignmentPoint;
}
int16_t KvDbTextObjectContextData::fetchHorizontalMode() const {
  requireOpenForRead();
  return textDataImpl()->horizontalMode;
}
KvGePoint2d KvDbTextObjectContextData::fetchPosition() const {
  requireOpenForRead();
  return textDataImpl()->position;
}
double KvDbTextObjectContextData::fetchRotation() const {
  requireOpenForRead();
  return textDataImpl()->rotation;
}
void KvDbTextObjectContextData::putAlignmentPoint(const KvGePoint2d& point) {
  requireOpenForWrite();
  textDataImpl()->alignmentPoint = point;
}
void KvDbTextObjectContextData::putHorizontalMode(int16_t mode) {
  requireOpenForWrite();
  textDataImpl()->horizontalMode = mode;
}
void KvDbTextObjectContextData::putPosition(const KvGePoint2d& point) {
  requireOpenForWrite();
  textDataImpl()->position = point;
}
void KvDbTextObjectContextData::putRotation(double rotation) {
  requireOpenForWrite();
  textDataImpl()->rotation = rotation;
}

bool KvDbTextObjectContextData::takeFromText(const KvRxObject* source) {
  const KvSmartPtr<KvDbText> text = KvSmartPtr<KvDbText>::queryFrom(source);
  if (!text) return false;
  // The entity's own values: its per-scale accessors would answer with the current scale's
  // representation, which may be this one. They are the text's plane coordinates already.
  const KvDbTextImpl* from = static_cast<const KvDbTextImpl*>(KvDbEntityImpl::of(text.get()));
  KvDbTextObjectContextDataImpl* impl = textDataImpl();
  impl->horizontalMode = int16_t(from->horizontalMode_);
  impl->rotation = from->rotation_;
  impl->alignmentPoint = from->alignment_;
  impl->position = from->position_;
  return true;
}

void KvDbTextObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  takeFromText(source);
}

KvResult KvDbTextObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvDbTextObjectContextDataImpl* impl = textDataImpl();
  impl->horizontalMode = filer.readInt16();
  impl->rotation = filer.readDouble();
  impl->position = filer.readPoint2d();
  impl->alignmentPoint = filer.readPoint2d();
  return eOk;
}

void KvDbTextObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvDbTextObjectContextDataImpl* impl = textDataImpl();
  filer.writeInt16(impl->horizontalMode);
  filer.writeDouble(impl->rotation);
  filer.writePoint2d(impl->position);
  filer.writePoint2d(impl->alignmentPoint);
}

void KvDbTextObjectContextData::writeTextGroups(KvDbDxfFiler& filer) const {
  const KvDbTextObjectContextDataImpl* impl = textDataImpl();
  filer.writeInt16(70, impl->horizontalMode);
  filer.writeAngle(50, impl->rotation);
  filer.writePoint2d(10, impl->position);
  filer.writePoint2d(11, impl->alignmentPoint);
}

void KvDbTextObjectContextData::readTextGroups(KvDbDxfFiler& filer) {
  KvDbTextObjectContextDataImpl* impl = textDataImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        impl->horizontalMode = filer.readInt16();
        break;
      case 50:
        impl->rotation = filer.readAngle();
        break;
      case 10:
        filer.readPoint2d(impl->position);
        break;
      case 11:
        filer.readPoint2d(impl->alignmentPoint);
        break;
      default:
        break;
    }
  }
}

void KvDbTextObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  writeTextGroups(filer);
}

KvResult KvDbTextObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  readTextGroups(filer);
  return eOk;
}

void KvDbMTextAttributeObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  KvDbTextObjectContextDataImpl::copyOwnFields(from);
  const auto& other = static_cast<const KvDbMTextAttributeObjectContextDataImpl&>(from);
  mtextData = nullptr;
  if (other.mtextData) {
    mtextData = KvDbMTextObjectContextData::createInstance();
    mtextData->assignFrom(other.mtextData.get());
  }
}

void KvDbMTextAttributeObjectContextDataImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                               KvDb::DwgVersion version) {
  KvDbTextObjectContextDataImpl::upgradeAfterLoad(self, format, version);
  if (!cachedContext || !mtextData) return;
  mtextData->setContext(cachedContext.get());
  const KvGePoint3d location = mtextData->mtextDataImpl()->layout.location;
  alignmentPoint = KvGePoint2d(location.x, location.y);
}

KvDbMTextAttributeObjectContextData::KvDbMTextAttributeObjectContextData()
    : KvDbTextObjectContextData(new KvDbMTextAttributeObjectContextDataImpl()) {}

KvDbMTextObjectContextDataPtr KvDbMTextAttributeObjectContextData::fetchMTextData() const {
  return attributeDataImpl()->mtextData;
}

void KvDbMTextAttributeObjectContextData::putMTextData(KvDbMTextObjectContextData* data) {
  requireOpenForWrite();
  KvDbMTextObjectContextDataPtr& held = attributeDataImpl()->mtextData;
  if (held.get() != data) held = KvDbMTextObjectContextDataPtr(data);
}

void KvDbMTextAttributeObjectContextData::setContext(KvDbObjectContext* context) {
  KvDbTextObjectContextData::setContext(context);
  if (const KvDbMTextObjectContextDataPtr& held = attributeDataImpl()->mtextData)
    held->setContext(context);
}

void KvDbMTextAttributeObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  KvSmartPtr<KvDbMText> mtext;
  if (const KvSmartPtr<KvDbAttribute> attribute = KvSmartPtr<KvDbAttribute>::queryFrom(source)) {
    takeFromText(source);
    if (attribute->isMTextAttribute()) mtext = attribute->fetchMText();
  } else if (const KvSmartPtr<KvDbAttributeDefinition> definition =
                 KvSmartPtr<KvDbAttributeDefinition>::queryFrom(source)) {
    takeFromText(source);
    if (definition->isMTextAttributeDefinition()) mtext = definition->fetchMText();
  } else {
    return;
  }
  if (!mtext) return;
  KvDbMTextObjectContextDataPtr& held = attributeDataImpl()->mtextData;
  if (!held) held = KvDbMTextObjectContextData::createInstance();
  held->assignFrom(mtext.get());
}

KvResult KvDbMTextAttributeObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbTextObjectContextData::readDwgData(filer);
  KvDbMTextAttributeObjectContextDataImpl* impl = attributeDataImpl();
  impl->mtextData = nullptr;
  if (!filer.readBool()) return eOk;
  const KvDbMTextObjectContextDataPtr embedded = KvDbMTextObjectContextData::createInstance();
  embedded->readDwgFields(filer);
  KvDbMTextObjectContextDataImpl* inner = embedded->mtextDataImpl();
  if (inner->scaleId.isNull()) inner->scaleId = impl->scaleId;
  inner->cachedContext = impl->cachedContext;
  impl->mtextData = embedded;
  return eOk;
}

void KvDbMTextAttributeObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbTextObjectContextData::writeDwgData(filer);
  const KvDbMTextObjectContextDataPtr& held = attributeDataImpl()->mtextData;
  const bool embedded = held && held->context();
  filer.writeBool(embedded);
  if (embedded) held->writeDwgFields(filer);
}

void KvDbMTextAttributeObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbTextObjectContextData::writeDxfFields(filer);
  const KvDbMTextObjectContextDataPtr& held = attributeDataImpl()->mtextData;
  filer.writeBool(290, bool(held));
  if (!held) return;
  filer.writeEmbeddedObjectStart();
  held->writeEmbeddedDxf(filer);
}

KvResult KvDbMTextAttributeObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbMTextAttributeObjectContextDataImpl* impl = attributeDataImpl();
  impl->mtextData = nullptr;
  readTextGroups(filer);
  if (!filer.atEmbeddedObjectStart()) return eOk;
  const KvDbMTextObjectContextDataPtr embedded = KvDbMTextObjectContextData::createInstance();
  // A failing embedded record leaves the holder without it; the holder's own fields stand.
  if (embedded->readDxfFields(filer) != eOk) return eOk;
  KvDbMTextObjectContextDataImpl* inner = embedded->mtextDataImpl();
  if (inner->scaleId.isNull()) inner->scaleId = impl->scaleId;
  impl->mtextData = embedded;
  return eOk;
}
