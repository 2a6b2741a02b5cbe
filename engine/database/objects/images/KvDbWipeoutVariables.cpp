#include "KvDbWipeoutVariables.h"

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbWipeoutVariables";

class KvDbWipeoutVariablesImpl : public KvDbObjectImpl {
 public:
  int16_t displayFrame = 1;
};

KvDbWipeoutVariablesImpl* implOf(const KvDbWipeoutVariablesObject* object) {
  return static_cast<KvDbWipeoutVariablesImpl*>(KvDbObjectImpl::of(object));
}

}  // namespace

KvRxClass* KvDbWipeoutVariablesObject::staticClass() { return gClass; }

void KvDbWipeoutVariablesObject::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbWipeoutVariablesObject::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"WIPEOUTVARIABLES");
  d.applicationName = KvString(u"WipeOut|AutoCAD Express Tool|quillmark@example.invalid");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbWipeoutVariablesObject::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbWipeoutVariablesObject::dynamicClass() const { return gClass; }

KvRxObject* KvDbWipeoutVariablesObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbWipeoutVariablesObject::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbWipeoutVariablesObject(), kvAdopt);
}

KvSmartPtr<KvDbWipeoutVariablesObject> KvDbWipeoutVariablesObject::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbWipeoutVariablesObject::KvDbWipeoutVariablesObject()
    : KvDbWipeoutVariables(new KvDbWipeoutVariablesImpl()) {}

KvDbWipeoutVariablesObject::~KvDbWipeoutVariablesObject() = default;

bool KvDbWipeoutVariablesObject::fetchShowFrame() const {
  requireOpenForRead();
  return implOf(this)->displayFrame == 1;
}

void KvDbWipeoutVariablesObject::putShowFrame(bool show, bool updateHeader) {
  requireOpenForWrite();
  implOf(this)->displayFrame = show ? 1 : 0;
  KvDbDatabase* database = implOf(this)->database_;
  if (updateHeader && database) database->assignWIPEOUTFRAME(show ? 1 : 0);
}

void KvDbWipeoutVariablesObject::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  filer.writeInt16(implOf(this)->displayFrame);
}

void KvDbWipeoutVariablesObject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  implOf(this)->displayFrame = filer.readInt16();
}

void KvDbWipeoutVariablesObject::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt16(70, implOf(this)->displayFrame);
}

KvResult KvDbWipeoutVariablesObject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  while (!filer.atSubclassDataEnd())
    if (filer.nextGroupCode() == 70) implOf(this)->displayFrame = filer.readInt16();
  return eOk;
}
