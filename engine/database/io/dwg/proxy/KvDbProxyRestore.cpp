// Restoring proxies as objects of the class they stand for.
#include <algorithm>
#include <memory>
#include <optional>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyObject.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDwgProxyFiler.h"
#include "KvError.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvRxDynamicLinker.h"
#include "KvXDataStore.h"

namespace {

// The newest data layout a proxy can be restored from.
constexpr int32_t kNewestRestorableFormat = 33;

constexpr int32_t kMsgCannotRestore = 836;  // "Can't restore %ls from Proxy"
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgSkip = 777;

class CommonFieldsFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

// The proxy's common fields (the entity's, for a proxy entity) go to the new object as they are:
// only the class's own data travels in the stored items.
void copyCommonFields(KvDbObject& proxy, KvDbObject& restored, bool entity,
                      KvDbDatabase* database) {
  KvSmartPtr<CommonFieldsFiler> filer(new KvRxObjectImpl<CommonFieldsFiler>(database), kvAdopt);
  if (entity)
    static_cast<KvDbEntity&>(proxy).KvDbEntity::writeDwgFields(*filer);
  else
    proxy.KvDbObject::writeDwgFields(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  if (entity)
    static_cast<KvDbEntity&>(restored).KvDbEntity::readDwgFields(*filer);
  else
    restored.KvDbObject::readDwgFields(*filer);
}

void restoreFromDxfItems(KvDbObject& proxy, KvDbObject& restored, KvProxyStuff& data, bool entity,
                         KvDbDatabase* database) {
  copyCommonFields(proxy, restored, entity, database);
  KvStaticRxObject<KvProxy2OrigDxfFiler> filer;
  filer.openForRead(database, data);
  const KvResult read = restored.readDxfFields(filer);
  if (read != eOk) throw KvError(read);
  proxy.passIdentityTo(&restored, true, true);
  // Items read after the class's data update the applications they name; the others keep what
  // the proxy carried.
  if (!filer.atExtendedData()) return;
  // Items that cannot be read leave the new object with what the proxy carried, whole: the
  // proxy takes it back when the restoration fails.
  KvDbObjectImpl* impl = KvDbObjectImpl::of(&restored);
  const std::optional<KvXDataStore> kept =
      impl->xData_ ? std::optional<KvXDataStore>(*impl->xData_) : std::nullopt;
  try {
    impl->readXDataDxf(filer, false, &restored);
  } catch (const KvError&) {
    impl->xData_ = kept ? std::make_unique<KvXDataStore>(*kept) : nullptr;
    throw;
  }
}

// The proxy files itself as its original object would (its common part, then the stored bits
// and references), and the new object reads that back; texts kept apart come from the stored
// strings.
void restoreFromDwgBits(KvDbObject& proxy, KvDbObject& restored, KvProxyStuff& data,
                        KvDbDatabase* database) {
  // While a DXF file loads, an extension dictionary further on in the file has no object yet
  // and the proxy's common part files it as none; the link itself is sound and must survive.
  const KvDbObjectId dictionary = KvDbObjectImpl::of(&proxy)->extensionDictionary();
  KvStaticRxObject<KvDwgProxyFiler> filer(database, data);
  KvBitData scratch;
  filer.attachBitsForWrite(scratch, nullptr);
  data.canWriteAsOriginal(filer);
  proxy.writeDwgFields(filer);
  filer.finish();
  proxy.passIdentityTo(&restored, true, true);
  filer.attachBitsForRead(scratch, data.stringData());
  restored.readDwgFields(filer);
  filer.finish();
  KvDbObjectImpl* restoredImpl = KvDbObjectImpl::of(&restored);
  if (restoredImpl->extensionDictionary().isNull()) restoredImpl->setExtensionDictionary(dictionary);
}

// What the proxy entity showed travels with the entity: the class's own drawing may need a
// module the program lacks, and a later save as proxy records the same bytes again.
void takeOverGraphics(KvDbObject& proxy, KvDbObject& restored) {
  const KvArray<uint8_t>& graphics = KvDbEntityImpl::of(static_cast<KvDbEntity*>(&proxy))
                                         ->graphicsData();
  if (graphics.isEmpty()) return;
  uint8_t* buffer =
      KvDbEntityImpl::of(static_cast<KvDbEntity*>(&restored))->graphicsBuffer(graphics.length());
  if (buffer) std::copy(graphics.begin(), graphics.end(), buffer);
}

// Proxies of classes whose objects the drawing cannot do without in another form are dropped
// when they cannot be restored; any other stays a proxy.
bool dropsWhenUnrestorable(const KvRxClass* c) {
  if (!c) return false;
  if (const KvDbDwgClassMap* map = kvdbDwgClassMap())
    if (map->isDirectNumberClass(c)) return true;
  // Scales and materials are classes above the formats, known here by name only.
  const KvString name = c->className();
  return name == u"AcDbScale" || name == u"AcDbMaterial";
}

void reportFailure(KvDbObject& proxy, const KvString& className, bool dropping,
                   KvDbFilerController* controller, KvDbDatabase* database) {
  const KvString message = kvdbMessageText(&proxy, kMsgCannotRestore, className.c_str());
  if (KvDbAuditInfo* audit = controller ? controller->auditInfo() : nullptr) {
    audit->printError(&proxy, message, kvdbMessageText(&proxy, kMsgInvalid),
                      kvdbMessageText(&proxy, dropping ? kMsgRemoved : kMsgSkip));
    audit->addErrorsFound(1);
    if (audit->isFixing()) audit->addErrorsFixed(1);
    return;
  }
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportWarningText(message);
}

}  // namespace

KvResult kvdbRestoreFromProxy(KvDbObject* proxy, KvDbFilerController* controller) {
  KvProxyStuff* data = kvdbProxyStuffOf(proxy);
  if (!data || int32_t(data->formatVersion()) > kNewestRestorableFormat) return eOk;
  const KvRxClass* original = data->originalClass();
  if (!original) return eOk;
  const KvString className = original->className();
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvSmartPtr<KvRxClass> registered =
      classes ? KvSmartPtr<KvRxClass>::queryFrom(classes->lookup(className).get())
              : KvSmartPtr<KvRxClass>();
  KvRxObjectPtr made;
  try {
    if (registered) made = registered->newInstance();
  } catch (const KvError&) {
    return eOk;  // a class that cannot make its objects leaves the proxy as it is
  }
  if (!made) return eOk;
  const KvDbObjectPtr restored = KvDbObject::cast(made.get());
  if (!restored) throw KvError_NotThatKindOfClass(made->dynamicClass(), KvDbObject::staticClass());
  const KvRxClass* madeClass = restored->dynamicClass();
  if (kvdbDerivesFromBuiltin(madeClass, KvDbBuiltinType::kProxyObject) ||
      kvdbDerivesFromBuiltin(madeClass, KvDbBuiltinType::kProxyEntity)) {
    if (KvProxyStuff* wrapped = kvdbProxyStuffOf(restored.get()))
      if (wrapped->roundTripWrapped()) data->setRoundTripWrapped(true);
    return eOk;
  }
  const bool entity = data->holderIsEntity();
  if (entity != (KvSmartPtr<KvDbEntity>::queryFrom(restored.get()) != nullptr)) return eOk;

  const KvDbObjectId id = proxy->id();
  // Worker threads of a load may open no other object: the calling thread restores afterwards.
  if (controller && controller->deferIds()) {
    controller->deferProxyRestoration(id);
    return eOk;
  }
  KvDbDatabase* database = proxy->owningDatabase();
  try {
    if (data->dataIsDxf())
      restoreFromDxfItems(*proxy, *restored, *data, entity, database);
    else
      restoreFromDwgBits(*proxy, *restored, *data, database);
    if (entity) {
      // Moves made while it was a proxy were only recorded: the entity makes them now, once.
      kvdbApplyProxyEntityData(static_cast<KvDbEntity*>(restored.get()));
      takeOverGraphics(*proxy, *restored);
    }
    return eOk;
  } catch (const KvError&) {
    // The giver of an identity is no longer open: its state is asked of the implementations.
    const KvDbObjectId proxyId = KvDbObjectImpl::of(proxy)->id_;
    const KvDbObjectId restoredId = KvDbObjectImpl::of(restored.get())->id_;
    if (proxyId.isNull() && restoredId == id) restored->passIdentityTo(proxy, true, true);
  }
  const bool dropping = dropsWhenUnrestorable(registered.get());
  reportFailure(*proxy, className, dropping, controller, database);
  if (!dropping) return eOk;
  // The id goes with the proxy: it counts as erased from now on, and whoever holds the proxy
  // holds an object outside the database.
  if (KvDbStub* stub = id.stub()) stub->detachObject();
  return eObjectToBeDeleted;
}
