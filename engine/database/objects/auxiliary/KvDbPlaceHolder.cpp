#include "KvDbPlaceHolder.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectImpl.h"

namespace {

const KvChar kSubclassName[] = u"AcDbPlaceHolder";

}  // namespace

KvRxClass* KvDbPlaceHolder::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbPlaceHolder::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbPlaceHolder::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbPlaceHolder::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbPlaceHolder::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbPlaceHolder::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbPlaceHolder::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbPlaceHolder(), kvAdopt);
}

KvSmartPtr<KvDbPlaceHolder> KvDbPlaceHolder::createInstance() {
  const KvRxObjectPtr object =
      kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbPlaceHolder");
  return KvSmartPtr<KvDbPlaceHolder>(static_cast<KvDbPlaceHolder*>(object.get()));
}

KvDbPlaceHolder::KvDbPlaceHolder() : KvDbObject(new KvDbObjectImpl()) {}

KvDbPlaceHolder::~KvDbPlaceHolder() = default;

void KvDbPlaceHolder::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  // Later versions write the placeholder without a subclass marker of its own.
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) filer.writeSubclassMarker(KvString(kSubclassName));
}

KvResult KvDbPlaceHolder::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (filer.atSubclassMarker(KvString(kSubclassName))) {
    // The placeholder has no groups; whatever a writer put after its marker is dropped.
    while (!filer.atSubclassDataEnd())
      filer.nextGroupCode();
  }
  return eOk;
}

void KvDbPlaceHolder::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbPlaceHolder::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }
