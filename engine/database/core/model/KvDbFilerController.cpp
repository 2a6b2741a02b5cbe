#include "KvDbFilerController.h"

#include <unordered_set>

#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntityResolvers.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbLibraryInfo.h"
#include "KvDbProxyData.h"
#include "KvDbRecordNameCache.h"
#include "KvDbUndoSuspended.h"
#include "KvHandleTree.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvDbFilerController, KvRxObject, nullptr)

namespace {

constexpr int32_t kSavingMessage = 863;  // "Saving to %ls ..."
// The colour object class, which number 83 stands for in AC1018 files of maintenance 0.
constexpr const KvChar* kColorClassName = u"AcDbColor";
// Stubs whose read flag stays when a controller goes: erased, queued, gone and unread ones.
constexpr uint32_t kKeepsReadFlag = 0x30000022;

// Clears the bits bitsOf(stub) names on every stub. A database on one thread (mode 0, where
// nothing is locked) has each word changed by plain stores: an atomic change would be one
// serializing step for every object of the drawing.
template <class BitsOf>
void clearOnEveryStub(KvDbDatabase* database, BitsOf&& bitsOf) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (!db || !db->handleTree_) return;
  const bool alone = kvdbStubsOnOneThread(database);
  db->handleTree_->forEachStub([&bitsOf, alone](KvDbStub* stub) {
    const uint32_t gone = bitsOf(stub);
    if (stub->hasFlag(gone)) stub->clearFlags(gone, alone);
  });
}

KvDbHostAppServices* hostOf(KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

}  // namespace

KvDbFilerController::KvDbFilerController() = default;

KvDbRecordNameCache& KvDbFilerController::recordNameCache() {
  if (!recordNames_) recordNames_ = std::make_unique<KvDbRecordNameCache>();
  return *recordNames_;
}

KvDbFilerController::~KvDbFilerController() {
  stopProgress();
  clearLeftOutObjects();
  // One walk for both: the read mark is tested before the filing marks (one of which it
  // covers) go.
  clearOnEveryStub(database_, [](const KvDbStub* stub) {
    uint32_t gone = KvDbFilingMarks::kQueued | KvDbFilingMarks::kHardPointed;
    if (!stub->hasFlag(kKeepsReadFlag)) gone |= KvDbStubFlags::kVisitedByFiler;
    return gone;
  });
}

void KvDbFilerController::registerFileClass(KvRxClass* fileClass, int32_t number,
                                            uint32_t instanceCount) {
  if (!fileClass) kvThrowError(eInvalidInput);
  if (!database_) kvThrowError(eNoDatabase);
  const KvString name = fileClass->className();
  KvDbHostAppServices* host = hostOf(database_);
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  const bool known = classes && classes->lookup(name);
  if (!known && host && (host->fetchDEMANDLOAD() & 1) != 0 && instanceCount != 0) {
    const KvString module = kvdbApplicationModuleName(fileClass->applicationName());
    // A drawing names modules; it never names files. A name with a path is nothing the static
    // module table can hold.
    if (!module.isEmpty() && module.indexOfAny(u"/\\:") < 0) {
      if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->openModule(module, true);
    }
  }
  if (number < 0)
    database_->addDrawingClass(fileClass, false);
  else
    database_->placeClassAtNumber(number, fileClass);
}

KvResult KvDbFilerController::restoreProxy(KvDbObject*) { kvThrowError(eNotImplementedYet); }

KvDb::DwgVersion KvDbFilerController::version(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = maintenanceRelease_;
  return version_;
}

void KvDbFilerController::setVersion(KvDb::DwgVersion version, int32_t maintenanceRelease) {
  version_ = version;
  maintenanceRelease_ = maintenanceRelease;
}

KvResult KvDbFilerController::loadObjectOnThread(KvDbObjectId, int64_t, int32_t) {
  return eUnsupportedMethod;
}

void KvDbFilerController::setStream(KvStreamBuf* stream) { stream_ = stream; }

void KvDbFilerController::setStreamAndPreview(KvStreamBuf* stream, KvDbPreviewImage* preview) {
  setStream(stream);
  preview_ = preview;
}

void KvDbFilerController::readThumbnailAt(KvDbPreviewImage*) {}
void KvDbFilerController::readThumbnail() {}
void KvDbFilerController::setPassword(const KvString&) {}

void KvDbFilerController::attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) {
  database_ = database;
  if (database) database->setFilerController(this);
  meter_ = meter;
}

void KvDbFilerController::loadObjects() {}

void KvDbFilerController::startSave(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  version_ = database->fileVersion(&maintenanceRelease_);
  database_ = database;
  clearFilingMarks(database);
  clearLeftOutObjects();
  const KvString name = stream_ ? stream_->sourceName() : savedFileName_;
  KvString message;
  if (KvDbHostAppServices* host = hostOf(database))
    message = host->formatMessageText(kSavingMessage, name.c_str());
  startProgress(database, message);
}

void KvDbFilerController::finishSave() {
  stopProgress();
  clearLeftOutObjects();
}

void kvdbMarkHardPointed(const KvDbObjectId& id) {
  if (!id.isNull()) id.stub()->setFlags(KvDbFilingMarks::kHardPointed);
}

bool kvdbReactorToFile(const KvDbObjectId& reactor) {
  // Ownership is a few levels deep in any drawing; the bound only stops a chain that loops.
  constexpr int kDeepestOwnership = 256;
  KvDbObjectId id = reactor;
  for (int depth = 0; depth < kDeepestOwnership && !id.isNull(); ++depth) {
    if (id.objectErased() || kvdbLeftOutOfFile(id)) return false;
    id = id.stub()->owner();
  }
  return true;
}

bool kvdbFailsTheWholeFile(KvResult code) {
  switch (code) {
    case eOutOfMemory:
    case eFileCloseError:
    case eFileWriteError:
    case eFileAccessErr:
    case eFileSystemErr:
    case eFileInternalErr:
    case eFileTooManyOpen:
    case eUserBreak:
      return true;
    default:
      return false;
  }
}

bool KvDbFilerController::markLeftOut(KvDbStub* stub) {
  if (!stub || stub->hasFlag(KvDbStubFlags::kLeftOutOfFile)) return false;
  stub->setFlags(KvDbStubFlags::kLeftOutOfFile);
  leftOutObjects_.push_back(stub);
  return true;
}

bool KvDbFilerController::leaveOutObject(const KvDbObject& object, const KvString& reason) {
  if (!markLeftOut(object.id().stub())) return false;
  kvdbReportObjectLeftOut(database_, &object, reason);
  return true;
}

void KvDbFilerController::clearLeftOutObjects() {
  for (KvDbStub* stub : leftOutObjects_)
    stub->clearFlags(KvDbStubFlags::kLeftOutOfFile);
  leftOutObjects_.clear();
}

void KvDbFilerController::startProgress(KvDbDatabase* database, const KvString& message) {
  KvDbHostAppServices* host = hostOf(database);
  if (!meter_ && host) meter_ = host->progressMeter();
  if (!meter_) return;
  meter_->start(message);
  meter_->setLimit(database ? database->handleTreeCount() : 0);
}

void KvDbFilerController::stopProgress() {
  if (!meter_) return;
  meter_->stop();
  if (KvDbHostAppServices* host = hostOf(database_)) host->releaseProgressMeter(meter_);
  meter_ = nullptr;
}

bool KvDbFilerController::supportsPartialLoad() const { return true; }
void KvDbFilerController::writeDxfObject(KvDbDxfFiler& filer, KvDbObject& object) {
  object.writeDxf(filer);
}
KvSmartPtr<KvDbObject> KvDbFilerController::loadDxfObject(KvDbDxfFiler&) {
  throw KvError(eNotApplicable);
}
void KvDbFilerController::setAuditInfo(KvDbAuditInfo* info) { auditInfo_ = info; }
KvDbAuditInfo* KvDbFilerController::auditInfo() const { return auditInfo_; }
void KvDbFilerController::endLoad() {}

void KvDbFilerController::readHeaderOnly(KvSmartPtr<KvDbDatabase>& database, KvDbHostAppServices*) {
  database = nullptr;
}
void KvDbFilerController::completeLoading() { kvdbCompleteLoading(database_); }

bool KvDbFilerController::reindexTablesForCodePage() {
  if (!database_ || int32_t(kvrxSystemCodePage()) == database_->fetchDWGCODEPAGE()) return false;
  const KvDbObjectId tables[] = {
      database_->blockTableId(),    database_->layerTableId(),  database_->textStyleTableId(),
      database_->linetypeTableId(), database_->viewTableId(),   database_->ucsTableId(),
      database_->viewportTableId(), database_->regAppTableId(), database_->dimStyleTableId(),
  };
  for (const KvDbObjectId& id : tables) {
    if (id.isNull()) continue;
    KvDbObjectPtr table = id.openOrThrow(KvDb::openForWriting);
    if (auto* index = dynamic_cast<KvDbCodePageNameIndex*>(table.get())) index->rebuildNameOrder();
  }
  return true;
}

void kvdbCompleteLoading(KvDbDatabase* database) {
  if (!database) return;
  const KvSmartPtr<KvDbDatabase> holdDatabase(database);
  const KvSmartPtr<KvDbFilerController> loader(database->filerController());
  if (!loader) return;
  const KvDbUndoSuspended undoOff(database);
  const bool partial = loader->partialLoad();
  {
    // Objects read now can tell that their database is reading its file, also when the load
    // fails.
    struct LoadingObjects {
      bool& flag;
      explicit LoadingObjects(bool& f) : flag(f) { flag = true; }
      ~LoadingObjects() { flag = false; }
    } loading{loader->loadingObjects_};
    loader->loadObjects();
  }
  // Every record is in: anonymous blocks take their numbers from their places in the table, and
  // then each record its names from the file's block begin and dynamic block data.
  KvDbBlockTableImpl* blocks = nullptr;
  KvDbObjectPtr blockTable;
  if (const KvDbObjectId id = database->blockTableId(); !id.isNull())
    if (id.openCore(blockTable, KvDb::openForWriting) == eOk &&
        KvDbBlockTable::query(blockTable.get()))
      blocks = KvDbBlockTableImpl::of(blockTable.get());
  if (blocks) blocks->renumberRecords();
  const KvDb::DwgVersion version = loader->version();
  database->setFilerController(nullptr);
  if (blocks) blocks->finishRecordsAfterLoad(version);
  if (!partial) return;
  // The read recomposed the annotative objects the file listed; a full read forgets the list
  // there, a partial one once its objects are all in.
  KvDbDatabaseImpl::of(database)->clearRecomposeIds();
  if (KvDbObjectId nod = database->namedObjectsDictionaryId(); !nod.isNull()) {
    KvDbDictionaryPtr dictionary =
        KvDbDictionary::cast(nod.openOrThrow(KvDb::openForWriting).get());
    if (dictionary) dictionary->removeKey(KvString(u"AcDsDecomposeData"));
  }
}
KvDbDxfLoader* KvDbFilerController::asDxfLoader() { return nullptr; }
KvRxClass* KvDbFilerController::classForDxfName(const KvString&) const { return nullptr; }
bool KvDbFilerController::countLeftOut(const KvString&, const KvString&) { return false; }

KvDbObjectId KvDbFilerController::objectBeingRead() const { return KvDbObjectId(); }

void KvDbFilerController::readVbaProject(uint32_t count, KvArray<uint8_t>& data) {
  data.clear();
  if (count != 0) kvThrowError(eNotApplicable);
}

// --- type numbers -------------------------------------------------------------------------------

KvRxClass* KvDbFilerController::classForType(uint16_t type) const {
  KvDbDwgClassMap* map = kvdbDwgClassMap();
  if (!map) kvThrowError(type == 0 ? eInvalidInput : eDwgNeedsRecovery);
  KvDbDwgTypeContext context;
  context.version = version_;
  context.maintenanceVersion = maintenanceRelease_;
  // Only one number can mean the colour class: spare every other record the dictionary lookup.
  KvRxObjectPtr color;
  if (type == KvDbDwgClassMap::kProxyObjectNumber)
    if (KvRxDictionaryPtr classes = kvrxClassDictionary()) color = classes->lookup(kColorClassName);
  context.colorClass = static_cast<KvRxClass*>(color.get());
  if (database_) context.drawingClasses = database_->drawingClasses();
  return map->resolveObjectType(type, context);
}

KvRxClass* KvDbFilerController::classEntryForType(uint16_t type) const {
  if (!database_ || type < KvDbDwgTypeNumbers::kFirstDrawingClass) return nullptr;
  return database_->drawingClassAt(int32_t(type) - KvDbDwgTypeNumbers::kFirstDrawingClass);
}

bool KvDbFilerController::writtenInstances(int32_t, uint32_t&) const { return false; }

int32_t KvDbFilerController::classNumber(const KvRxClass* c) const {
  const int32_t index = database_ && c ? database_->drawingClassIndex(c->className()) : -1;
  if (index < 0) throw KvError_InvalidKey();
  return KvDbDwgTypeNumbers::kFirstDrawingClass + index;
}

bool KvDbFilerController::typeLoadsConcurrently(uint16_t type) const {
  if (type < KvDbDwgTypeNumbers::kFirstDrawingClass)
    return (classForType(type)->customBits() & 0x80) != 0;
  const size_t index = size_t(type - KvDbDwgTypeNumbers::kFirstDrawingClass);
  if (!database_ || index >= database_->drawingClasses().size()) return false;
  if (index >= concurrentClasses_.size()) throw KvError_InvalidIndex();
  return concurrentClasses_[index] != 0;
}

// --- references ---------------------------------------------------------------------------------

namespace {
// The list of the worker thread that reads a record while ids are deferred.
thread_local std::vector<KvDbTypedId>* tDeferredCapture = nullptr;
}  // namespace

void KvDbFilerController::addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  KvDbStub* stub = id.stub();
  if (!stub || id.database() != database_ || kind == KvDb::kSoftPointerReference) return;
  if (kind == KvDb::kHardPointerReference) {
    // Every entity points at its layer: the mark is mostly there already.
    if (!stub->hasFlag(KvDbFilingMarks::kHardPointed))
      stub->setFlags(KvDbFilingMarks::kHardPointed, kvdbStubsOnOneThread(database_));
    return;
  }
  // A worker's references are reported again, in the load's own order, when its object is
  // taken on the main thread: marking them here would make that order the workers' timing.
  // Whether the target is erased waits for that too: another worker may be reading the target
  // at this moment, and its stub is then seen half made, without the object it will hold.
  if (deferIds_ && tDeferredCapture) {
    tDeferredCapture->push_back({id, kind});
    return;
  }
  if (id.objectErased()) return;
  if (stub->hasFlag(KvDbFilingMarks::kQueued)) return;
  if (!deferIds_) queue_.push_back({id, kind});
  stub->setFlags(KvDbFilingMarks::kQueued, kvdbStubsOnOneThread(database_));
}

void KvDbFilerController::captureDeferredReferences(std::vector<KvDbTypedId>* list) {
  tDeferredCapture = list;
}

bool KvDbFilerController::takeQueuedReference(KvDbTypedId& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void KvDbFilerController::setDeferIds(bool defer) {
  deferIds_ = defer;
  if (!defer) return;
  const std::lock_guard<std::mutex> lock(deferredLock_);
  deferred_.clear();
}

void KvDbFilerController::deferProxyRestoration(const KvDbObjectId& id) {
  KvDbStub* stub = id.stub();
  if (!stub || id.objectErased()) return;
  const std::lock_guard<std::mutex> lock(deferredLock_);
  deferred_.push_back(id);
}

std::vector<KvDbObjectId> KvDbFilerController::deferredIds() const {
  const std::lock_guard<std::mutex> lock(deferredLock_);
  return deferred_;
}

void KvDbFilerController::restoreDeferredProxies() {
  deferIds_ = false;
  std::vector<KvDbObjectId> ids;
  {
    const std::lock_guard<std::mutex> lock(deferredLock_);
    ids.swap(deferred_);
  }
  // An id noted twice is restored once: a second try would report a failure again.
  std::unordered_set<const KvDbStub*> seen;
  for (const KvDbObjectId& id : ids) {
    if (!seen.insert(id.stub()).second) continue;
    KvSmartPtr<KvDbObject> object;
    if (id.openCore(object, KvDb::openForWriting) != eOk || !kvdbProxyDataOf(object.get()))
      continue;
    restoreProxy(object.get());
  }
}

void KvDbFilerController::clearFilingMarks(KvDbDatabase* database) {
  clearStubFlags(database, KvDbFilingMarks::kQueued | KvDbFilingMarks::kHardPointed);
}

void KvDbFilerController::clearStubFlags(KvDbDatabase* database, uint32_t flags) {
  clearOnEveryStub(database, [flags](const KvDbStub*) { return flags; });
}

// --- application information --------------------------------------------------------------------

KvString kvdbApplicationModuleName(const KvString& applicationName) {
  KvString name = applicationName;
  name.trimLeading(u'"');
  const int32_t bar = name.indexOf(u'|');
  if (bar >= 0) name = name.substring(0, bar);
  name.trimTrailing(u'"');
  name.trimLeadingSpace();
  name.trimTrailingSpace();
  return name;
}

KvDbAppInfo KvDbAppInfo::forSave(const KvString& productName, const KvString& companyName) {
  const KvDbLibraryInfo& library = kvdbLibraryInfo();
  const KvString product = productName.isEmpty() ? library.libraryName() : productName;
  const KvString company = companyName.isEmpty() ? library.companyName() : companyName;
  KvDbAppInfo info;
  info.listName = KvString(u"AppInfoDataList");
  info.kitVersion.setFormatted(u"%ls %d.%d.%d.%d", u"Vorlan(R)", KvDbLibraryInfo::kMajorVersion,
                               KvDbLibraryInfo::kMinorVersion, 0, 0);
  info.comment = KvString(
      u"This file was last saved by an Kestrel Vector Guild (KVG) application or an KVG licensed "
      u"application.");
  info.productInformation.setFormatted(
      u"<ProductInformation name =\"%ls\" CompanyName = \"%ls\" build_version=\"%d.%d\" "
      u"registry_version=\"%d.%d\" install_id_string=\"%ls\" registry_localeID=\"%d\"/>",
      product.c_str(), company.c_str(), 0, 0, KvDbLibraryInfo::kMajorVersion,
      KvDbLibraryInfo::kMinorVersion, u"KVG", 1033);
  return info;
}
