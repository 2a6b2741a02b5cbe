#include "KvDbAnnotScaleObjectContextData.h"

#include "KvDbAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbScale.h"
#include "KvError.h"

namespace {

KvRxClass* gClass = nullptr;

constexpr const KvChar* kBaseMarker = u"AcDbObjectContextData";
constexpr const KvChar* kMarker = u"AcDbAnnotScaleObjectContextData";
constexpr const KvChar* kScalesCollection = u"ACDB_ANNOTATIONSCALES";

}  // namespace

void kvdbRegisterContextDataClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                                  KvPseudoConstructor constructor) {
  kvdbRegisterEntitiesClass(slot, className, parent, constructor);
}

const KvChar* KvDbAnnotScaleObjectContextDataImpl::loadCollectionName() const {
  return kScalesCollection;
}

void KvDbAnnotScaleObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl&) {}

void KvDbAnnotScaleObjectContextDataImpl::resolveContext(const KvChar* collectionName) const {
  if (scaleId.isNull() || !scaleId.canLoad()) return;
  const KvSmartPtr<KvDbObject> object = scaleId.open();
  const KvDbScalePtr scale = KvDbScale::query(object.get());
  if (!scale) return;
  KvDbDatabase* database = scaleId.database();
  if (!database) return;
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  KvDbObjectContextCollection* collection =
      manager ? manager->contextCollection(KvString(collectionName)) : nullptr;
  cachedContext = collection ? collection->fetchContext(scale->fetchScaleName()) : nullptr;
}

void KvDbAnnotScaleObjectContextDataImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                           KvDb::DwgVersion version) {
  KvDbObjectContextDataImpl::downgradeForSave(self, format, version);
  if (version > KvDb::kDwgAC1014) return;
  KvDbDatabase* database = self->owningDatabase();
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  // Release 12 holds no objects of this kind, proxies included.
  if (version <= KvDb::kDwgAC1009 || (host && !host->fetchSAVEROUNDTRIP())) {
    self->setErased(true);
    return;
  }
  if (!self->id().isNull()) kvdbSaveAsProxy(self, format, version);
}

void KvDbAnnotScaleObjectContextDataImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                           KvDb::DwgVersion version) {
  KvDbObjectContextDataImpl::upgradeAfterLoad(self, format, version);
  if (!scaleId.isNull()) resolveContext(loadCollectionName());
}

KvRxClass* KvDbAnnotScaleObjectContextData::staticClass() { return gClass; }

void KvDbAnnotScaleObjectContextData::registerClass() {
  kvdbRegisterContextDataClass(gClass, kMarker, KvDbObjectContextData::staticClass(),
                               &KvDbAnnotScaleObjectContextData::pseudoConstructor);
}

void KvDbAnnotScaleObjectContextData::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbAnnotScaleObjectContextData::dynamicClass() const { return gClass; }

KvRxObject* KvDbAnnotScaleObjectContextData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObjectContextData::extensionFor(requested);
}

KvRxObjectPtr KvDbAnnotScaleObjectContextData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbAnnotScaleObjectContextData(), kvAdopt);
}

KvDbAnnotScaleObjectContextData::KvDbAnnotScaleObjectContextData()
    : KvDbObjectContextData(new KvDbAnnotScaleObjectContextDataImpl()) {}

KvDbAnnotScaleObjectContextData::KvDbAnnotScaleObjectContextData(
    KvDbAnnotScaleObjectContextDataImpl* impl)
    : KvDbObjectContextData(impl) {}

bool KvDbAnnotScaleObjectContextData::copiesSameClass(const KvRxObject* source) {
  const KvSmartPtr<KvDbAnnotScaleObjectContextData> other = query(source);
  if (!other || other->dynamicClass() != dynamicClass()) return false;
  if (other.get() == this) return true;
  KvDbObjectContextData::assignFrom(source);
  const KvDbAnnotScaleObjectContextDataImpl* from = other->annotScaleImpl();
  KvDbAnnotScaleObjectContextDataImpl* to = annotScaleImpl();
  to->scaleId = from->scaleId;
  to->cachedContext = from->cachedContext;
  to->copyOwnFields(*from);
  return true;
}

void KvDbAnnotScaleObjectContextData::assignFrom(const KvRxObject* source) {
  copiesSameClass(source);
}

KvResult KvDbAnnotScaleObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  impl->version = filer.readInt16();
  impl->isDefault = filer.readBool();
  if (filer.filerKind() != KvDb::kFileFiler) impl->transientFlag = filer.readBool();
  filer.readHardPointerRef(impl->scaleId);
  return eOk;
}

void KvDbAnnotScaleObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  const KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  filer.writeInt16(impl->version);
  filer.writeBool(impl->isDefault);
  if (filer.filerKind() != KvDb::kFileFiler) filer.writeBool(impl->transientFlag);
  filer.writeHardPointerRef(impl->scaleId);
}

void KvDbAnnotScaleObjectContextData::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  const KvResult result = readDwgData(filer);
  if (result != eOk) throw KvError(result);
}

void KvDbAnnotScaleObjectContextData::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  writeDwgData(filer);
}

void KvDbAnnotScaleObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  writeContextDxfGroups(filer);
}

void KvDbAnnotScaleObjectContextData::writeContextDxfGroups(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  // Files after 2007 carry version 4; older ones never more than 3.
  if (filer.dwgVersion() > KvDb::kDwgAC1021)
    impl->version = 4;
  else if (impl->version >= 4)
    impl->version = 3;
  filer.writeSubclassMarker(KvString(kBaseMarker));
  filer.writeInt16(70, impl->version);
  filer.writeBool(290, impl->isDefault);
  filer.writeSubclassMarker(KvString(kMarker));
  filer.writeObjectId(340, impl->scaleId);
}

KvResult KvDbAnnotScaleObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  if (!filer.atSubclassMarker(KvString(kBaseMarker))) return eOk;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        impl->version = filer.readInt16();
        break;
      case 290:
        impl->isDefault = filer.readBool();
        break;
      default:
        break;
    }
  }
  if (!filer.atSubclassMarker(KvString(kMarker))) return eOk;
  if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 340) return eBadDxfSequence;
  filer.readObjectId(impl->scaleId);
  return eOk;
}

KvDbObjectContext* KvDbAnnotScaleObjectContextData::context() const {
  requireOpenForRead();
  const KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  if (!impl->cachedContext && !impl->scaleId.isNull()) impl->resolveContext(kScalesCollection);
  return impl->cachedContext.get();
}

void KvDbAnnotScaleObjectContextData::setContext(KvDbObjectContext* context) {
  if (!context) throw KvError(eNullObjectPointer);
  KvDbAnnotScaleObjectContextDataImpl* impl = annotScaleImpl();
  if (impl->cachedContext.get() != context) impl->cachedContext = KvDbObjectContextPtr(context);
  impl->scaleId = context->uniqueIdentifier();
}

void KvDbAnnotScaleObjectContextData::releaseContext() {
  annotScaleImpl()->cachedContext = nullptr;
}

KvResult KvDbAnnotScaleObjectContextData::getScale(double& scale) const {
  requireOpenForRead();
  const KvDbObjectId id = annotScaleImpl()->scaleId;
  if (id.isNull() || !id.canLoad()) return eNullObjectPointer;
  const KvSmartPtr<KvDbObject> object = id.open();
  if (!object) return eNullObjectPointer;
  const KvDbScalePtr found = KvDbScale::cast(object.get());
  scale = found->fetchScaleRatio();
  return eOk;
}

KvDbObjectId KvDbAnnotScaleObjectContextData::scaleId() const {
  requireOpenForRead();
  return annotScaleImpl()->scaleId;
}
