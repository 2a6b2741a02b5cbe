// The database's read, recover, audit and write entry points. The work lives in the I/O and
// entities modules, loaded by name on first use; each call holds its module only while it runs.

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbIOModule.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbFilerController.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Message numbers of the audit summary.
constexpr int32_t kObjectsAuditedMessage = 501;
constexpr int32_t kAuditTotalsMessage = 502;

template <class Module>
KvSmartPtr<Module> loadModuleAs(const KvChar* name) {
  KvSmartPtr<KvRxModule> module = kvrxLoadModuleByName(KvString(name));
  if (!module) throw KvError(eNotInitializedYet);
  auto* typed = dynamic_cast<Module*>(module.get());
  if (!typed) kvrxThrowNotThatKindOfClass(module->dynamicClass(), KvRxModule::staticClass());
  return KvSmartPtr<Module>(typed);
}

}  // namespace

KvSmartPtr<KvDbFilerController> KvDbIOModule::openDrawingLoader(KvStreamBuf*, bool) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvDbObject> KvDbIOModule::makeProxyObjectForSave(KvDbObject*, KvDb::DwgVersion,
                                                            int32_t) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvDbObject> KvDbIOModule::makeProxyEntityForSave(KvDbEntity*, KvDb::DwgVersion,
                                                            int32_t) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvResBuf> KvDbIOModule::copyObjectThroughBagFiler(const KvDbObject*, const KvString&) {
  kvThrowError(eNotImplementedYet);
}

KvDbDate KvDbIOModule::readModifiedDate(KvStreamBuf*) { kvThrowError(eNotImplementedYet); }

KvSmartPtr<KvDbDatabase> KvDbIOModule::readHeaderOnly(KvStreamBuf*, KvDbHostAppServices*) {
  kvThrowError(eNotImplementedYet);
}

void KvDbIOModule::readPreview(KvStreamBuf*, KvDbPreviewImage&) {
  kvThrowError(eNotImplementedYet);
}

KvResult KvDbIOModule::restoreFromProxy(KvDbObject*, KvDbFilerController*) {
  kvThrowError(eNotImplementedYet);
}

void KvDbIOModule::saveProxyGraphics(const KvDbEntity*, KvArray<uint8_t>&, KvDb::DwgVersion) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvDbFilerController> KvDbIOModule::createDxfLoader(KvDbDatabase*, KvStreamBuf*) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvDbFilerController> KvDbIOModule::createDxfWriter(KvDbDatabase*, KvStreamBuf*) {
  kvThrowError(eNotImplementedYet);
}

KvSmartPtr<KvDbDxfFiler> KvDbIOModule::createAsciiDxfFiler() { kvThrowError(eNotImplementedYet); }

KvSmartPtr<KvDbIOModule> kvdbLoadIOModule() { return loadModuleAs<KvDbIOModule>(kvdbIOModuleName); }

void kvdbMakeProxyForSave(KvSmartPtr<KvDbObject>& proxy, KvDbObject* object,
                          KvDb::DwgVersion version, int32_t maintenance) {
  proxy = nullptr;
  if (!object) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  // A proxy object cannot stand for an entity: an entity's proxy keeps its place in its block.
  if (KvDbEntity* entity = dynamic_cast<KvDbEntity*>(object))
    proxy = io->makeProxyEntityForSave(entity, version, maintenance);
  else
    proxy = io->makeProxyObjectForSave(object, version, maintenance);
}

void kvdbSaveAsProxy(KvDbObject* object, int32_t format, KvDb::DwgVersion version) {
  KvSmartPtr<KvDbObject> proxy;
  kvdbMakeProxyForSave(proxy, object, version, 0);
  object->passIdentityTo(proxy.get(), true, true);
  KvDbObjectImpl::of(proxy.get())->downgradeForSave(proxy.get(), format, version);
}

KvSmartPtr<KvDbEntitiesModule> kvdbLoadEntitiesModule() {
  return loadModuleAs<KvDbEntitiesModule>(kvdbEntitiesModuleName);
}

void KvDbDatabase::loadFromStream(KvStreamBuf* stream, bool partialLoad, KvAuditInfo* auditInfo,
                                  const KvString& password, bool codePageFlag) {
  KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  try {
    io->readDrawing(this, stream, partialLoad, auditInfo, password, codePageFlag);
  } catch (...) {
    // The reader leaves its loading state set when it fails; a database that claims to be
    // loading refuses ordinary work, and the caller may keep it (to recover into another one,
    // or to report), so the state ends with the call either way.
    dbImpl_->isLoadingFlag_ = false;
    dbImpl_->multiThreadMode_ = 0;
    throw;
  }
}

void KvDbDatabase::saveToStream(KvStreamBuf* stream, int32_t fileType, KvDb::DwgVersion version,
                                bool saveThumbnail, int32_t dxfPrecision) {
  KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  const int32_t depth = transactionDepth();
  try {
    io->writeDrawing(this, stream, fileType, version, saveThumbnail, dxfPrecision);
  } catch (...) {
    // A conversion that failed inside a transaction of its own must not leave that transaction
    // open: its changes are taken back before the error goes on.
    while (transactionDepth() > depth)
      abortTransaction();
    throw;
  }
}

void KvDbDatabase::runAudit(KvDbAuditInfo* auditInfo) {
  if (!auditInfo) throw KvError(eNullObjectPointer);
  {
    KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
    entities->auditDatabase(this, auditInfo);
  }
  auditInfo->printInfo(
      kvdbDatabaseMessageText(this, kObjectsAuditedMessage, int(auditInfo->numAudited())));
  auditInfo->printInfo(kvdbDatabaseMessageText(
      this, kAuditTotalsMessage, int(auditInfo->numErrors()), int(auditInfo->numFixes())));
}

KvDbObjectId KvDbDatabase::tableStyleIdLoaded() {
  kvdbLoadEntitiesModule()->ensureCurrentTableStyle(this);
  return fetchCTABLESTYLE();
}

KvDbObjectId KvDbDatabase::multileaderStyleIdLoaded() {
  // The module is asked every time: no database here reports its default styles as present.
  kvdbLoadEntitiesModule()->ensureCurrentMLeaderStyle(this, nullptr);
  return fetchCMLEADERSTYLE();
}
