#include "KvDbProxyObject.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDuplicateRecordCloning.h"
#include "KvDbDxfFiler.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

namespace {

class KvDbProxyObjectImpl : public KvDbObjectImpl, public KvProxyStuff {
 public:
  KvDbProxyObjectImpl() : KvProxyStuff(false) {}
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbObjectImpl::downgradeForSave(self, format, version);
    KvProxyStuff::downgradeForSave(self, format, version);
  }
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbObjectImpl::upgradeAfterLoad(self, format, version);
    KvProxyStuff::upgradeAfterLoad(self, format, version);
  }
};

// The write-as-original decision lives for one write, also one that stops early.
struct ClearWriteAsOriginal {
  KvProxyStuff& data;
  ~ClearWriteAsOriginal() { data.clearWriteAsOriginal(); }
};

constexpr int32_t kCloneAnswers2 = 0x100;
constexpr int32_t kCloneAnswers4 = 0x200;

template <class Name>
KvString nameOr(const KvRxClass* c, Name (KvRxClass::*get)() const) {
  return c ? (c->*get)() : KvString();
}

}  // namespace

KvProxyStuff* kvdbProxyStuffOf(const KvDbObject* object) {
  return object ? dynamic_cast<KvProxyStuff*>(object->impl()) : nullptr;
}

KvRxClass* KvDbProxyObject::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbProxyObject::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbProxyObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbProxyObject::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbProxyObject::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbProxyObject::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbProxyObject::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbProxyObject(), kvAdopt);
}

KvSmartPtr<KvDbProxyObject> KvDbProxyObject::createInstance() {
  const KvRxObjectPtr object =
      kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbProxyObject");
  return KvSmartPtr<KvDbProxyObject>(static_cast<KvDbProxyObject*>(object.get()));
}

KvDbProxyObject::KvDbProxyObject() : KvDbObject(new KvDbProxyObjectImpl()) {
  KvDbObjectImpl::of(this)->setState(KvDbObjectState::kProxy);
}

KvDbProxyObject::~KvDbProxyObject() = default;

KvProxyStuff& KvDbProxyObject::proxyData() const {
  return *static_cast<KvDbProxyObjectImpl*>(impl());
}

int32_t KvDbProxyObject::editFlags() const {
  requireOpenForRead();
  const KvRxClass* c = proxyData().originalClass();
  return c ? c->proxyBits() : 0;
}

KvString KvDbProxyObject::sourceClassName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::className);
}

KvString KvDbProxyObject::sourceDxfName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::dxfClassName);
}

KvString KvDbProxyObject::sourceAppName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::applicationName);
}

std::vector<KvProxyReference> KvDbProxyObject::referenceList() const {
  requireOpenForRead();
  return proxyData().references();
}

KvResult KvDbProxyObject::eraseHook(bool) {
  return proxyData().mayErase(*this) ? eOk : eNotAllowedForThisProxy;
}

int32_t KvDbProxyObject::duplicateRecordCloning() const {
  const KvRxClass* c = proxyData().originalClass();
  const int32_t flags = c ? c->proxyBits() : 0;
  if (flags & kCloneAnswers2) return KvDb::kDrcReplace;
  if (flags & kCloneAnswers4) return KvDb::kDrcMangleName;
  return KvDb::kDrcIgnore;
}

KvSmartPtr<KvDbObject> KvDbProxyObject::copyDeep(KvDbObject* owner, KvDbIdMapping& map,
                                                  bool primary) {
  const KvProxyStuff& data = proxyData();
  if (data.mayCopy()) return KvDbObject::copyDeep(owner, map, primary);
  switch (map.cloneContext()) {
    case 0:
    case KvDbCloneContext::kDeepCopy:
    case KvDbCloneContext::kCopyObjects:
      return KvSmartPtr<KvDbObject>();
    default:
      data.refuseCopy(*this);
  }
}

KvSmartPtr<KvDbObject> KvDbProxyObject::copyForOtherDatabase(KvDbObject* owner,
                                                              KvDbIdMapping& map, bool primary) {
  const KvProxyStuff& data = proxyData();
  if (!data.mayCopy() && !KvProxyStuff::copiedToOtherDatabaseAnyway(map)) data.refuseCopy(*this);
  return KvDbObject::copyForOtherDatabase(owner, map, primary);
}

void KvDbProxyObject::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  proxyData().writeDwgData(filer);
}

void KvDbProxyObject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  // The restoration (or the deferral to the load queue) that follows the read of a proxy made
  // for a declared class is the loader's, which holds the record open until it is done.
  const KvResult result = proxyData().readDwgData(filer);
  if (result != eOk) kvThrowError(result);
}

void KvDbProxyObject::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  proxyData().writeDxfData(filer, nullptr);
}

KvResult KvDbProxyObject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  KvProxyStuff& data = proxyData();
  KvResult result;
  if (filer.atSubclassMarker(KvString(u"AcDbProxyObject")) ||
      filer.atSubclassMarker(KvString(u"AcDbZombieObject")))
    result = data.readDxfData(filer, nullptr, this);
  else
    result = data.readOriginalDxf(filer);
  if (!data.originalClass()) return eNoClassId;
  return result;
}

KvRxClass* KvDbProxyObject::dxfNameClass() const {
  return proxyData().fileClass(KvDbObject::dxfNameClass());
}

void KvDbProxyObject::writeDxf(KvDbDxfFiler& filer) const {
  KvProxyStuff& data = proxyData();
  ClearWriteAsOriginal clear{data};
  data.canWriteAsOriginal(filer);
  KvDbObject::writeDxf(filer);
}

KvResult KvDbProxyObject::readDxf(KvDbDxfFiler& filer) {
  const KvResult result = KvDbObject::readDxf(filer);
  if (result != eOk || filer.filerKind() != KvDb::kFileFiler) return result;
  return kvdbRestoreFromProxy(this, filer.controller());
}
