#include "KvDbProxyEntity.h"

#include <utility>

#include "KvDbFilerController.h"
#include "KvDbIdMapping.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntityImpl.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyObject.h"
#include "KvError.h"
#include "KvGrDataSaver.h"

namespace {

class KvDbProxyEntityImpl : public KvDbEntityImpl, public KvProxyStuff {
 public:
  KvDbProxyEntityImpl() : KvProxyStuff(true) {}
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    KvProxyStuff::downgradeForSave(self, format, version);
  }
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::upgradeAfterLoad(self, format, version);
    KvProxyStuff::upgradeAfterLoad(self, format, version);
  }
  int32_t graphicsKind = 0;
};

struct ClearWriteAsOriginal {
  KvProxyStuff& data;
  ~ClearWriteAsOriginal() { data.clearWriteAsOriginal(); }
};

// The edit flag that allows a transform.
constexpr int32_t kEditTransform = 0x2;

// An empty proxy graphics record is 8 bytes: anything longer holds graphics.
constexpr size_t kEmptyGraphicsSize = 8;

template <class Name>
KvString nameOr(const KvRxClass* c, Name (KvRxClass::*get)() const) {
  return c ? (c->*get)() : KvString();
}

KvDbProxyEntityImpl& implOf(const KvDbProxyEntity* entity) {
  return *static_cast<KvDbProxyEntityImpl*>(entity->impl());
}

}  // namespace

KvRxClass* KvDbProxyEntity::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbProxyEntity::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbProxyEntity::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

void KvDbProxyEntity::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbProxyEntity::pseudoConstructor,
                           KvDbEntity::staticClass());
}

void KvDbProxyEntity::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbProxyEntity::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbProxyEntity(), kvAdopt);
}

KvSmartPtr<KvDbProxyEntity> KvDbProxyEntity::createInstance() {
  const KvRxObjectPtr object =
      kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbProxyEntity");
  return KvSmartPtr<KvDbProxyEntity>(static_cast<KvDbProxyEntity*>(object.get()));
}

KvDbProxyEntity::KvDbProxyEntity() : KvDbEntity(new KvDbProxyEntityImpl()) {
  KvDbObjectImpl::of(this)->setState(KvDbObjectState::kProxy);
}

KvDbProxyEntity::~KvDbProxyEntity() = default;

KvProxyStuff& KvDbProxyEntity::proxyData() const { return implOf(this); }

int32_t KvDbProxyEntity::graphicsKind() const {
  requireOpenForRead();
  return implOf(this).graphicsKind;
}

int32_t KvDbProxyEntity::editFlags() const {
  requireOpenForRead();
  const KvRxClass* c = proxyData().originalClass();
  return c ? c->proxyBits() : 0;
}

KvString KvDbProxyEntity::sourceClassName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::className);
}

KvString KvDbProxyEntity::sourceDxfName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::dxfClassName);
}

KvString KvDbProxyEntity::sourceAppName() const {
  requireOpenForRead();
  return nameOr(proxyData().originalClass(), &KvRxClass::applicationName);
}

std::vector<KvProxyReference> KvDbProxyEntity::referenceList() const {
  requireOpenForRead();
  return proxyData().references();
}

KvResult KvDbProxyEntity::eraseHook(bool erasing) {
  if (!proxyData().mayErase(*this)) return eNotAllowedForThisProxy;
  return KvDbEntity::eraseHook(erasing);
}

KvResult KvDbProxyEntity::propertyEditCheck(PropertyEdit edit) const {
  const KvRxClass* c = proxyData().originalClass();
  return c && (c->proxyBits() & edit) ? eOk : eNotAllowedForThisProxy;
}

void KvDbProxyEntity::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  proxyData().writeDwgData(filer);
}

void KvDbProxyEntity::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  // The restoration (or the deferral to the load queue) that follows the read of a proxy made
  // for a declared class is the loader's, which holds the record open until it is done.
  const KvResult result = proxyData().readDwgData(filer);
  KvDbProxyEntityImpl& impl = implOf(this);
  if (size_t(impl.graphicsData().length()) > kEmptyGraphicsSize) {
    const KvDbDatabase* database = filer.database();
    impl.graphicsKind = database && database->fetchPROXYGRAPHICS() == 0 ? 1 : 2;
  } else {
    impl.graphicsKind = 0;
  }
  if (result != eOk) kvThrowError(result);
}

KvResult KvDbProxyEntity::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvSmartPtr<KvDbEntitiesModule> module;
  try {
    module = kvdbLoadEntitiesModule();
  } catch (const KvError&) {
    return eNotImplementedYet;
  }
  return module ? module->explodeToEntities(this, pieces) : eNotImplementedYet;
}

KvResult KvDbProxyEntity::transformByMatrix(const KvGeMatrix3d& matrix) {
  if (!(editFlags() & kEditTransform)) return eNotAllowedForThisProxy;
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbDatabase* database = owningDatabase();
  if (!database) return eNotInDatabase;
  // The proxy plays its own graphics into a recorder that applies the matrix.
  KvArray<uint8_t> bytes;
  kvdbRecordProxyGraphics(this, database->fileVersion(), bytes, &matrix, true);
  implOf(this).putGraphicsData(std::move(bytes));
  if (hasId()) kvdbRecordProxyEntityTransform(this, matrix);
  transformXData(matrix);
  return eOk;
}

KvSmartPtr<KvDbObject> KvDbProxyEntity::copyForOtherDatabase(KvDbObject* owner,
                                                              KvDbIdMapping& map, bool primary) {
  const KvProxyStuff& data = proxyData();
  if (!data.mayCopy() && !KvProxyStuff::copiedToOtherDatabaseAnyway(map)) data.refuseCopy(*this);
  return KvDbEntity::copyForOtherDatabase(owner, map, primary);
}

void KvDbProxyEntity::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                         KvSmartPtr<KvDbObject>& replacement,
                                         KvDbObjectId& replacementId, bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  if (version > KvDb::kDwgAC1009 || !owningDatabase()) return;
  KvSmartPtr<KvDbEntitiesModule> module;
  try {
    module = kvdbLoadEntitiesModule();
  } catch (const KvError&) {
    // Without the entities module nothing explodes: the proxy is left out and counted.
    return;
  }
  if (module) module->release12ReplacementForSave(*this, version, replacement, keepData);
}

void KvDbProxyEntity::writeDxfFields(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  KvDbEntity::writeDxfFields(filer);
  KvArray<uint8_t> converted;
  const KvArray<uint8_t>* graphics = &implOf(this).graphicsData();
  if (filer.filerKind() == KvDb::kFileFiler)
    graphics = &kvdbProxyGraphicsForSave(this, filer.dwgVersion(), false, converted);
  // Written as the record it stands for, the proxy has no proxy part to carry its graphics: they
  // go in the entity part, as a record of that class keeps them there (the groups the entity part
  // of a custom class's record uses). A stream without records is what a proxy form must carry,
  // not graphics of the record's own.
  if (proxyData().writeAsOriginal() && size_t(graphics->length()) > kEmptyGraphicsSize) {
    if (filer.dwgVersion() <= KvDb::kDwgAC1021)
      filer.writeInt32(92, int32_t(graphics->length()));
    else
      filer.writeInt64(160, int64_t(graphics->length()));
    filer.writeBinaryChunk(310, graphics->data(), uint32_t(graphics->length()));
  }
  proxyData().writeDxfData(filer, graphics);
}

KvResult KvDbProxyEntity::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  KvProxyStuff& data = proxyData();
  KvResult result;
  if (filer.atSubclassMarker(KvString(u"AcDbProxyEntity")) ||
      filer.atSubclassMarker(KvString(u"AcDbZombieEntity"))) {
    KvArray<uint8_t> graphics;
    result = data.readDxfData(filer, &graphics, this);
    if (result == eOk && !graphics.isEmpty()) {
      uint8_t* buffer = implOf(this).graphicsBuffer(graphics.length());
      std::copy(graphics.begin(), graphics.end(), buffer);
    }
  } else {
    result = data.readOriginalDxf(filer);
  }
  if (!data.originalClass()) return eNoClassId;
  return result;
}

KvRxClass* KvDbProxyEntity::dxfNameClass() const {
  return proxyData().fileClass(KvDbEntity::dxfNameClass());
}

void KvDbProxyEntity::writeDxf(KvDbDxfFiler& filer) const {
  KvProxyStuff& data = proxyData();
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) {
    // Release 12 has no proxies: the save counts what it leaves out by the kind it stands for.
    const KvRxClass* original = data.originalClass();
    if (KvDbFilerController* controller = filer.controller())
      controller->countLeftOut(original ? original->dxfClassName()
                                        : dynamicClass()->dxfClassName());
    return;
  }
  ClearWriteAsOriginal clear{data};
  data.canWriteAsOriginal(filer);
  KvDbEntity::writeDxf(filer);
}

KvResult KvDbProxyEntity::readDxf(KvDbDxfFiler& filer) {
  const KvResult result = KvDbEntity::readDxf(filer);
  if (result != eOk || filer.filerKind() != KvDb::kFileFiler) return result;
  return kvdbRestoreFromProxy(this, filer.controller());
}
