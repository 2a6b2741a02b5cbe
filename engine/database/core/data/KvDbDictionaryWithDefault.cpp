#include "KvDbDictionaryWithDefault.h"

#include "KvDbDictionaryImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvRxClass.h"

namespace {

KvRxClass* gDictionaryWithDefaultClass = nullptr;

const KvChar kSubclassMarker[] = u"AcDbDictionaryWithDefault";

class KvDbDictionaryWithDefaultImpl : public KvDbDictionaryImpl {
 public:
  KvDbObjectId defaultId_;
};

KvDbDictionaryWithDefaultImpl* implOf(const KvDbObject* object) {
  return static_cast<KvDbDictionaryWithDefaultImpl*>(KvDbObjectImpl::of(object));
}

}  // namespace

KvRxClass* KvDbDictionaryWithDefault::staticClass() { return gDictionaryWithDefaultClass; }

void KvDbDictionaryWithDefault::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassMarker);
  d.parent = KvDbDictionary::staticClass();
  d.constructor = &KvDbDictionaryWithDefault::newInstance;
  // The class appeared in "AC1500" files.
  d.dwgVersion = 22;
  d.maintenanceVersion = 42;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"ACDBDICTIONARYWDFLT");
  d.applicationName = KvString(KvDbDwgClassMap::kApplicationName);
  d.customFlags = 384;
  kvrxRegisterClassInto(gDictionaryWithDefaultClass, d);
}

void KvDbDictionaryWithDefault::unregisterClass() {
  kvrxUnregisterClassFrom(gDictionaryWithDefaultClass);
}

KvRxClass* KvDbDictionaryWithDefault::dynamicClass() const { return gDictionaryWithDefaultClass; }

KvRxObject* KvDbDictionaryWithDefault::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDictionaryWithDefaultClass)) return own;
  return KvDbDictionary::extensionFor(requested);
}

KvRxObjectPtr KvDbDictionaryWithDefault::newInstance() {
  return KvRxObjectPtr(new KvDbDictionaryWithDefault(), kvAdopt);
}

KvDbDictionaryWithDefault::KvDbDictionaryWithDefault()
    : KvDbDictionary(new KvDbDictionaryWithDefaultImpl()) {
  impl()->setState(KvDbObjectState::kFileAtClassVersion);
}

KvDbObjectId KvDbDictionaryWithDefault::defaultId() const { return implOf(this)->defaultId_; }

void KvDbDictionaryWithDefault::setDefaultId(KvDbObjectId id) { implOf(this)->defaultId_ = id; }

void KvDbDictionaryWithDefault::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDictionary::writeDwgFields(filer);
  filer.writeHardPointerRef(implOf(this)->defaultId_);
}

void KvDbDictionaryWithDefault::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDictionary::readDwgFields(filer);
  filer.readSoftPointerRef(implOf(this)->defaultId_);
}

void KvDbDictionaryWithDefault::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDictionary::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassMarker));
  filer.writeObjectId(340, implOf(this)->defaultId_);
}

KvResult KvDbDictionaryWithDefault::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbDictionary::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassMarker))) return eOk;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() == 340) filer.readObjectId(implOf(this)->defaultId_);
  }
  return eOk;
}
