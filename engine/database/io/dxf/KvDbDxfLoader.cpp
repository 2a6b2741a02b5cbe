#include "KvDbDxfLoader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfAdapters.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbDxfRunNotification.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbEntity.h"
#include "KvDbEntityResolvers.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadSteps.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbRawHeader.h"
#include "KvDbRecordNameCache.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDsRecord.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

namespace {

KvRxObjectPtr newLoader() { return KvDbDxfLoader::createInstance(); }

// Bit of the record flags of a record that comes from an external reference.
constexpr uint8_t kXrefDependent = 0x10;

// The proxy that stands for an object whose read asked for one: a proxy entity for an entity,
// else a proxy object, bound to the object's id in its place.
KvSmartPtr<KvDbObject> replaceByProxy(const KvDbObjectId& id, KvSmartPtr<KvDbObject>& object) {
  const bool entity = object->dynamicClass() && KvDbEntity::staticClass() &&
                      object->dynamicClass()->derivesFrom(KvDbEntity::staticClass());
  const KvRxObjectPtr made =
      kvrxCreateInstanceByName(KvString(entity ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
  KvSmartPtr<KvDbObject> proxy = KvSmartPtr<KvDbObject>::queryFrom(made.get());
  KvDbProxyData* data = kvdbProxyDataOf(proxy.get());
  if (!proxy || !data)
    kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, KvDbObject::staticClass());
  data->setOriginalClass(object->dynamicClass());
  object = nullptr;
  id.stub()->releaseObject();
  id.stub()->setObject(proxy.get());
  return proxy;
}

// The record refuses the entity: the entity is dropped and the load goes on.
void reportRefusedEntity(KvDbDatabase* database, KvDbAuditInfo* audit,
                         const KvDbBlockTableRecord& record, const KvDbObject& entity) {
  const KvString description = kvdbObjectDescription(&entity);
  const KvString text =
      kvdbDatabaseMessageText(database, kMsgInvalidSubentity, description.c_str());
  if (audit) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printError(&record, text, kvdbDatabaseMessageText(database, kMsgInvalid),
                      kvdbDatabaseMessageText(database, kMsgRemoved));
  } else if (KvDbHostAppServices* host = database->hostServices()) {
    host->reportWarningText(text);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the section readers share

namespace KvDbDxfLoaderSteps {

KvSmartPtr<KvDbBlockTableRecord> blockRecordOf(const KvDbObjectId& id, KvDb::OpenMode mode) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(mode);
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(object.get());
  if (!record)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  return record;
}

KvSmartPtr<KvDbBlockTable> blockTableOf(const KvDbObjectId& id, KvDb::OpenMode mode) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(mode);
  const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::query(object.get());
  if (!table) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTable::staticClass());
  return table;
}

void bindObject(KvDbDatabase* database, const KvDbObjectId& id, KvDbObject* object) {
  id.stub()->setObject(object);
  // Every object read passes: a class test takes no reference.
  if (!object->isKindOf(KvDbDxfBase::staticClass())) kvdbRecordClassOf(database, object);
}

void appendEntity(KvDbDatabase* database, KvDbAuditInfo* audit, KvDbBlockTableRecord& record,
                  KvDbEntity& entity) {
  KvDbObjectImpl::of(&entity)->id_.stub()->setOwner(KvDbObjectId());
  try {
    record.addEntity(&entity);
  } catch (const KvError& e) {
    if (e.resultCode() != eIllegalEntityType) throw;
    reportRefusedEntity(database, audit, record, entity);
    entity.setErased(true);
  }
}

}  // namespace KvDbDxfLoaderSteps

// ---------------------------------------------------------------------------------------------
// The loader: objects, the section loops and the completion of a load

KV_RX_DEFINE_MEMBERS(KvDbDxfLoader, KvDbFilerController, newLoader)

KvSmartPtr<KvDbDxfLoader> KvDbDxfLoader::createInstance() {
  return KvSmartPtr<KvDbDxfLoader>(new KvRxObjectImpl<KvDbDxfLoader>(), kvAdopt);
}

KvDbDxfLoader::KvDbDxfLoader() {
  // Every class with a DXF name reads the records of that name; a later registration of a name
  // replaces an earlier one.
  if (const KvRxDictionaryPtr classes = kvrxClassDictionary()) {
    const KvRxDictionaryIteratorPtr it = classes->createIterator(KvRxDictionary::kIdOrder);
    for (; it && !it->finished(); it->advance()) {
      const KvSmartPtr<KvRxClass> c = KvSmartPtr<KvRxClass>::queryFrom(it->currentObject().get());
      if (c && !c->dxfClassName().isEmpty()) classDictionary_.putAt(c->dxfClassName(), c.get());
    }
  }
  // These names do not tell which class a record is: adapters find out from the record.
  const struct {
    const char16_t* name;
    KvRxClass* adapter;
  } adapters[] = {
      {u"DIMENSION", KvDbDxfDimension::staticClass()},
      {u"INSERT", KvDbDxfInsert::staticClass()},
      {u"VERTEX", KvDbDxfVertex::staticClass()},
      {u"POLYLINE", KvDbDxfPolyline::staticClass()},
  };
  for (const auto& a : adapters)
    if (a.adapter) classDictionary_.putAt(KvString(a.name), a.adapter);
  // Old files name lines "3DLINE".
  if (KvRxClass* line = kvdbBuiltinClass(KvDbBuiltinType::kLine))
    classDictionary_.putAt(KvString(u"3DLINE"), line);
  if (KvRxClass* record = KvDs::Record::staticClass())
    acDsClassDictionary_.putAt(KvString(u"ACDSRECORD"), record);
  if (KvRxClass* schema = KvDs::Schema::staticClass())
    acDsClassDictionary_.putAt(KvString(u"ACDSSCHEMA"), schema);
}

void KvDbDxfLoader::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbDxfLoader::endLoad() {
  runDxfLoadResolvers();
  KvDbFilerController::endLoad();
}

void KvDbDxfLoader::setFiler(KvDbDxfFiler* filer) {
  if (filer && !KvSmartPtr<KvDbCommonDxfFilerImpl>::queryFrom(filer))
    kvrxThrowNotThatKindOfClass(filer->dynamicClass(), KvDbCommonDxfFilerImpl::staticClass());
  if (filer_) filer_->setController(nullptr);
  filer_ = KvSmartPtr<KvDbDxfFiler>(filer);
  if (filer_) filer_->setController(this);
  // A new filer starts a new run: fix-ups left from an earlier one would resolve names against
  // the wrong file, so they are dropped unrun.
  dxfResolvers_.clear();
  bytesPerStep_ = 1;
  stepsDone_ = 1;
}

KvDbCommonDxfFilerImpl& KvDbDxfLoader::common() const {
  if (!filer_) kvThrowError(eNotInitializedYet);
  return static_cast<KvDbCommonDxfFilerImpl&>(*filer_);
}

uint64_t KvDbDxfLoader::lineCount() const { return filer_ ? common().lineCount() : 0; }
void KvDbDxfLoader::setLineCount(uint64_t count) { common().setLineCount(count); }

KvRxClass* KvDbDxfLoader::classForDxfName(const KvString& name) const {
  KvSmartPtr<KvRxClass> c;
  return classDictionary_.find(name, c) ? c.get() : nullptr;
}

void KvDbDxfLoader::setDxfClass(const KvString& name, KvRxClass* c) {
  classDictionary_.putAt(name, c);
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::createObjectForDxfName(const KvString& name) {
  return createObjectOfClass(classForDxfName(name));
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::createObjectOfClass(KvRxClass* c) {
  if (!c) return KvSmartPtr<KvDbObject>();
  // A class of the file's CLASSES section makes objects of the class of that name when this
  // program has one, else proxies that keep the records.
  KvRxObjectPtr made;
  try {
    made = c->newInstance();
  } catch (const KvError& e) {
    // An abstract class reads no records of its own.
    if (e.resultCode() != eNotApplicable) throw;
  }
  // Every record makes one: the new object's own reference passes on after a class test.
  if (!made || !made->isKindOf(KvDbObject::staticClass())) return KvSmartPtr<KvDbObject>();
  return KvSmartPtr<KvDbObject>(static_cast<KvDbObject*>(made.detach()), kvAdopt);
}

KvDbDxfBase* KvDbDxfLoader::adapterFor(const KvRxClass* c) {
  if (!c) return nullptr;
  for (const auto& [adapterClass, adapter] : adapters_)
    if (adapterClass == c) return static_cast<KvDbDxfBase*>(adapter.get());
  // Nearly every record is of a class met before that is no adapter: its class chain is not
  // walked again for each.
  for (const KvSmartPtr<KvRxClass>& other : nonAdapters_)
    if (other.get() == c) return nullptr;
  const KvRxClass* base = KvDbDxfBase::staticClass();
  if (!filer_ || !base) return nullptr;
  if (!c->derivesFrom(base)) {
    if (nonAdapters_.size() < kRememberedNonAdapters)
      nonAdapters_.emplace_back(const_cast<KvRxClass*>(c));
    return nullptr;
  }
  KvRxObjectPtr made;
  try {
    made = c->newInstance();
  } catch (const KvError& e) {
    if (e.resultCode() != eNotApplicable) throw;
  }
  KvDbDxfBase* adapter = KvDbDxfBase::query(made.get()).get();
  if (!adapter) return nullptr;
  adapters_.emplace_back(c, made);
  return adapter;
}

KvRxClass* KvDbDxfLoader::declareUndeclaredClass(const KvString& name) {
  if (name.isEmpty()) return nullptr;
  for (int32_t i = 0; i < name.length(); ++i) {
    const KvChar c = name[i];
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')) return nullptr;
  }
  // The file's own framing out of place is damage, not a record of an unknown class.
  for (const char16_t* framing : {kSection.text, kEndSection.text, kEndOfFile.text, kClass.text,
                                  kTable.text, kEndTable.text, kBlock.text, kEndBlock.text})
    if (name == KvString(framing)) return nullptr;
  // Without the proxy classes nothing could keep the records.
  if (!kvdbBuiltinClass(entitySection_ ? KvDbDwgClassMap::kProxyEntityNumber
                                       : KvDbDwgClassMap::kProxyObjectNumber))
    return nullptr;
  const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.dxfClassName = name;
  d.name = name;
  proxy->describe(d);
  proxy->setEntity(entitySection_);
  registerFileClass(proxy.get(), -1, proxy->instanceCount());
  classDictionary_.putAt(name, proxy.get());
  if (KvDbHostAppServices* host = database_->hostServices())
    host->reportWarningText(KvString(u"DXF records ") + name +
                            KvString(u" have no entry in the CLASSES section: kept as proxies"));
  return proxy.get();
}

KvString KvDbDxfLoader::readRecordName() {
  KvDbDxfFiler& filer = *filer_;
  std::string_view bytes;
  // Longer values are no names of kinds (damaged files); they are read as they come.
  if (!common().plainTextValue(bytes) || bytes.size() > 64) return filer.readStringValue();
  for (size_t i = 0; i < knownNameCount_; ++i)
    if (kvdbSameNameBytes(knownNames_[i].bytes, bytes)) {
      lastKnownName_ = i;
      return knownNames_[i].name;
    }
  lastKnownName_ = knownNames_.size();
  std::string key(bytes);
  KvString name = filer.readStringValue();
  if (knownNameCount_ < knownNames_.size()) {
    lastKnownName_ = knownNameCount_;
    knownNames_[knownNameCount_++] = {std::move(key), name};
  }
  return name;
}

KvRxClass* KvDbDxfLoader::classAndAdapterFor(const KvString& name, KvDbDxfBase*& adapter) {
  // Nearly every record is named by the name just read: its entry keeps what the lookups gave,
  // asked again only when the class dictionary has changed since.
  KnownName* known = lastKnownName_ < knownNameCount_ && knownNames_[lastKnownName_].name == name
                         ? &knownNames_[lastKnownName_]
                         : nullptr;
  const uint64_t changes = classDictionary_.changes() + 1;
  if (known && known->classChanges == changes && known->adapterSettled) {
    adapter = known->adapter;
    return known->named;
  }
  KvRxClass* named = classForDxfName(name);
  adapter = adapterFor(named);
  if (known) {
    known->classChanges = changes;
    known->named = named;
    // A class that is no adapter is settled once adapterFor remembers it as none; the adapters
    // it made stay the loader's.
    bool settled = !named || adapter;
    for (const KvSmartPtr<KvRxClass>& other : nonAdapters_)
      settled = settled || other.get() == named;
    known->adapterSettled = settled;
    known->adapter = adapter;
  }
  return named;
}

KvDbHandle KvDbDxfLoader::readObjectHandle() {
  KvDbDxfFiler& filer = *filer_;
  if (filer.filerKind() != KvDb::kBagFiler) {
    if (filer.dwgVersion() > KvDb::kDwgAC1009) {
      const int code = filer.nextGroupCode();
      if (code == 5 || code == 105) return filer.readHandle();
      filer.pushBackItem();
    } else if (!kvdbRawHeader(database_).handseed.isNull()) {
      const int64_t position = filer.tell();
      const uint64_t line = lineCount();
      KvDbHandle found;
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        if ((code == 5 || code == 105) && found.isNull()) found = filer.readHandle();
      }
      filer.seek(position, 0);
      setLineCount(line);
      // Release 12 files repeat handles; a repeated one is not taken.
      if (!found.isNull() && database_->getObjectIdByHandle(found).isNull()) return found;
    }
  }
  return kvdbNextHandle(database_);
}

void KvDbDxfLoader::advanceProgress() {
  if (!meter_ || !filer_) return;
  const uint64_t steps = uint64_t(filer_->tell()) / bytesPerStep_;
  while (stepsDone_ < steps) {
    meter_->meterProgress();
    ++stepsDone_;
  }
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::loadObject(int64_t position) {
  if (!database_) kvThrowError(eNoDatabase);
  if (!filer_) kvThrowError(eNotInitializedYet);
  KvDbDxfFiler& filer = *filer_;
  if (position != 0) filer.seek(position, 0);
  if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
  return loadNamedObject(readRecordName());
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::loadNamedObject(const KvString& name) {
  // Records read inside a record (a table's, a block's) give back the handle of the one around
  // them once they are read.
  const KvDbHandle outer = recordHandle_;
  recordHandle_ = KvDbHandle();
  try {
    KvSmartPtr<KvDbObject> object = readNamedObject(name);
    recordHandle_ = outer;
    return object;
  } catch (const KvError& e) {
    tellPlace(e, name);
    throw;
  }
}

void KvDbDxfLoader::tellPlace(const KvError& error, const KvString& record) const {
  if (error.hasPlace()) return;
  const auto* common = dynamic_cast<const KvDbCommonDxfFilerImpl*>(filer_.get());
  const KvString at = common ? common->itemPlace() : KvString();
  if (at.isEmpty()) return;
  const KvString code = common->itemCodeText();
  KvString place = error.resultCode() == eInvalidGroupCode ? code + u" " + at
                                                           : at + u", group code " + code;
  KvString within = section_;
  if (!record.isEmpty()) {
    if (!within.isEmpty()) within += u", ";
    // A damaged file gives names of no kind ("  11"): quoted, they cannot pass for one.
    bool plain = true;
    for (const KvChar c : record.view())
      plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'*');
    within += plain ? record : KvString(u"\"") + record + u"\"";
    if (!recordHandle_.isNull()) within += KvString(u" ") + recordHandle_.toHexText();
  }
  if (!within.isEmpty()) place += KvString(u" (in ") + within + u")";
  error.tellPlace(place);
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::readNamedObject(const KvString& name) {
  if (!database_) kvThrowError(eNoDatabase);
  if (!filer_) kvThrowError(eNotInitializedYet);
  KvDbDxfFiler& filer = *filer_;
  const KvDbObjectId outer = currentObjectId_;
  struct Restore {
    KvDbObjectId& current;
    KvDbObjectId outer;
    ~Restore() { current = outer; }
  } restore{currentObjectId_, outer};
  currentObjectId_ = KvDbObjectId();
  // The line of the record's name, the place a report of the whole record gives.
  const uint64_t nameLine = lineCount();
  KvDbHandle handle = readObjectHandle();
  // A handle at the top of the range would leave the database no handle for new objects.
  const bool invalid = !handle.leavesRoomAbove();
  KvDbObjectId id = invalid ? KvDbObjectId() : database_->getObjectIdByHandle(handle, true);
  if (invalid || (id.stub()->objectField() && filer.dwgVersion() > KvDb::kDwgAC1009)) {
    // A second record under a handle in use would overwrite the first object, even one of
    // another class: the record gets a handle of its own, as does one at the top.
    const KvDbHandle given = handle;
    handle = kvdbNextHandle(database_);
    id = database_->getObjectIdByHandle(handle, true);
    const KvString setTo = kvdbDatabaseMessageText(database_, kMsgSetTo, id.handleText().c_str());
    const KvString problem = invalid
                                 ? kvdbDatabaseMessageText(database_, kMsgDuplicateOrInvalidHandle,
                                                           given.toHexText().c_str())
                                 : kvdbDatabaseMessageText(database_, kMsgInvalid);
    if (auditInfo_) {
      auditInfo_->addErrorsFound(1);
      auditInfo_->addErrorsFixed(1);
      auditInfo_->printErrorText(name, kvdbHandleInParentheses(given), problem, setTo);
    } else if (KvDbHostAppServices* host = database_->hostServices()) {
      host->reportWarningText(invalid ? problem + u": " + name + u", " + setTo
                                      : KvError_WithId(eDuplicateHandle, id, name).description());
    }
  }
  currentObjectId_ = id;
  recordHandle_ = handle;
  KvSmartPtr<KvDbObject> object;
  // A record of an adapter's name becomes its entity at once when the adapter can tell which
  // from the groups before the entity's own: no adapter is made, bound and read per record.
  bool adapted = false;
  // The class of the name, looked up once for the adapter and the object both, unless an
  // adapter read groups between.
  KvRxClass* named = nullptr;
  bool looked = false;
  if (id.stub()->objectField()) {
    object = id.openOrThrow(KvDb::openForWriting);
  } else {
    KvDbDxfBase* adapter = nullptr;
    named = classAndAdapterFor(name, adapter);
    looked = true;
    if (adapter) {
      object = adapter->entityForRecord(filer);
      adapted = bool(object);
      looked = false;
    }
  }
  if (object) {
    if (adapted) bindObject(database_, id, object.get());
  } else {
    if (!looked) named = classForDxfName(name);
    object = createObjectOfClass(named);
    if (!object && !named && filer.dwgVersion() > KvDb::kDwgAC1009 &&
        declareUndeclaredClass(name))
      object = createObjectForDxfName(name);
    if (!object) {
      // No class reads records of this name: the record is dropped and the load goes on, in one
      // read of the file; it is named (not dropped in silence) so that nothing goes without a word.
      currentObjectId_ = KvDbObjectId();
      passOverUnreadRecord(name, id, nameLine);
      while (filer.nextGroupCode() != kCodeRecordName) {
      }
      filer.pushBackItem();
      advanceProgress();
      return KvSmartPtr<KvDbObject>();
    }
    bindObject(database_, id, object.get());
  }
  KvResult result = eOk;
  bool thrown = false;
  KvString thrownText;
  const int64_t fieldsPosition = filer.tell();
  const uint64_t fieldsLine = lineCount();
  try {
    result = object->readDxf(filer);
    if (result == eMakeMeProxy) {
      // The object's class cannot hold what the record says: a proxy of the matching kind takes
      // its place and reads the same groups, keeping them for writing back.
      object = replaceByProxy(id, object);
      filer.seek(fieldsPosition, 0);
      setLineCount(fieldsLine);
      result = object->readDxf(filer);
    }
  } catch (const KvError& e) {
    // A file that ends inside an object is the section loop's to report, not a bad object.
    if (!auditInfo_ || e.resultCode() == eEndOfFile) throw;
    thrown = true;
    result = e.resultCode();
  }
  if (result == eOk && !thrown) {
    // An adapter hands the id to the entity it made for the record; a proxy names the class it
    // stands for only once its groups are read. The object the id still holds is open already.
    // An adapter's entity is closed once its record is read, as when the adapter read it: what
    // its close completes (the sequence end of attributes that came without one) is there when
    // the entity is handed out.
    if (adapted && id.stub()->object() == object.get()) object = nullptr;
    if (object && id.stub()->object() == object.get()) {
      if (proxyTypes_.proxyDataOf(object.get())) kvdbRecordClassOf(database_, object.get());
      advanceProgress();
      return object;
    }
    KvSmartPtr<KvDbObject> read = id.open(KvDb::openForWriting);
    if (read && (read != object || proxyTypes_.proxyDataOf(read.get())))
      kvdbRecordClassOf(database_, read.get());
    advanceProgress();
    return read ? read : object;
  }
  if (result == eObjectToBeDeleted && !thrown) {
    // A proxy that could not be restored and may not stay: the restoration reported it and
    // took it out of the drawing.
  } else if (auditInfo_) {
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(name, id.handleText(),
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgSkip));
  } else if (KvDbHostAppServices* host = database_->hostServices()) {
    const KvString description = kvdbObjectDescription(object.get());
    host->reportLeftOut(name, 1,
                        kvdbDatabaseMessageText(database_, kMsgInvalidData, description.c_str()));
  }
  object = nullptr;
  if (KvDbStub* stub = id.stub()) stub->releaseObject();
  while (filer.nextGroupCode() != kCodeRecordName) {
  }
  filer.pushBackItem();
  advanceProgress();
  return KvSmartPtr<KvDbObject>();
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::loadDxfObject(KvDbDxfFiler& filer) {
  // A filer made the loader's by setController alone becomes the loader's filer.
  if (&filer != filer_.get()) {
    if (!KvSmartPtr<KvDbCommonDxfFilerImpl>::queryFrom(&filer))
      kvrxThrowNotThatKindOfClass(filer.dynamicClass(), KvDbCommonDxfFilerImpl::staticClass());
    filer_ = KvSmartPtr<KvDbDxfFiler>(&filer);
  }
  KvSmartPtr<KvDbObject> object = loadObject();
  if (!object) kvThrowError(eBadDxfFile);
  return object;
}

KvString KvDbDxfLoader::nextRecordName() {
  KvDbDxfFiler& filer = *filer_;
  while (filer.nextGroupCode() != kCodeRecordName) {
  }
  return upper(filer.readStringValue());
}

bool KvDbDxfLoader::nextSection(KvString& name) {
  KvDbDxfFiler& filer = *filer_;
  section_ = KvString();
  KvString record = nextRecordName();
  for (;;) {
    if (isName(record, kEndOfFile.text)) {
      name = KvString();
      return false;
    }
    if (isName(record, kSection.text)) {
      if (filer.nextGroupCode() != kCodeName) kvThrowError(eBadDxfSequence);
      name = filer.readStringValue();
      section_ = name;
      if (!name.isEmpty()) return true;
      // The records of a section without a name lie in none.
      record = nextRecordName();
    } else if (isEndSection(record)) {
      // A section reader may stop before its end (the preview's does); the end holds nothing.
      record = nextRecordName();
    } else {
      record = passOverStrayRecords(record);
    }
  }
}

namespace {

KvString lineText(uint64_t line) {
  KvString text;
  text.setFormatted(u"line %llu", static_cast<unsigned long long>(line));
  return text;
}

KvString countText(const KvChar* before, int64_t count, const KvChar* one, const KvChar* many) {
  KvString text;
  text.setFormatted(u"%ls%lld%ls", before, static_cast<long long>(count), count == 1 ? one : many);
  return text;
}

// Records passed over, by name.
using RecordCounts = std::map<std::u16string, int64_t>;

// The report of records passed over: for the host the sentence as a warning, with the records
// counted among what the load left out, and in a recovery the finding as well (name, place,
// validation, what became of them).
void reportPassedOver(KvDbDatabase* database, KvAuditInfo* audit, const KvString& name,
                      const KvString& at, const KvChar* validation, const KvString& leftOut,
                      const KvString& sentence, const RecordCounts& records) {
  if (audit) {
    audit->addErrorsFound(1);
    audit->printErrorText(name, at, KvString(validation), leftOut);
  }
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  host->reportWarningText(sentence);
  for (const auto& [record, count] : records)
    host->reportLeftOut(KvString(std::u16string_view(record)),
                        int32_t(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())),
                        KvString());
}

}  // namespace

void KvDbDxfLoader::passOverUnreadRecord(const KvString& name, const KvDbObjectId& id,
                                         uint64_t line) {
  const KvString at = lineText(line);
  const KvString handle = id.handleText();
  reportPassedOver(database_, auditInfo_, name, handle, u"Not readable", KvString(u"Left out"),
                   KvString(u"DXF record ") + name + u" " + handle + u" on " + at +
                       u" cannot be read yet: Left out",
                   RecordCounts{{std::u16string(name.c_str()), 1}});
}

KvString KvDbDxfLoader::passOverStrayRecords(const KvString& first) {
  const KvString at = lineText(lineCount());
  int64_t after = 0;
  RecordCounts records{{std::u16string(first.c_str()), 1}};
  KvString record = nextRecordName();
  for (; !isName(record, kSection.text) && !isName(record, kEndOfFile.text);
       record = nextRecordName()) {
    if (isEndSection(record)) continue;
    ++after;
    ++records[std::u16string(record.c_str())];
  }
  const KvString leftOut =
      after == 0 ? KvString(u"Left out")
                 : countText(u"Left out with the ", after, u" record after it", u" records after it");
  reportPassedOver(
      database_, auditInfo_, first, at, u"Outside any section", leftOut,
      KvString(u"DXF record ") + first + u" on " + at + u" lies outside any section: " + leftOut,
      records);
  return record;
}

bool KvDbDxfLoader::passOverSection(const KvString& name) {
  const KvString at = lineText(lineCount());
  const bool readBefore = name == KvString(kHeaderSection.text);
  KvString record = nextRecordName();
  int64_t records = 0;
  RecordCounts kinds;
  for (; !isEndSection(record) && !isName(record, kEndOfFile.text); record = nextRecordName()) {
    ++records;
    if (!readBefore) ++kinds[std::u16string(record.c_str())];
  }
  if (records > 0 && !readBefore) {
    const KvString leftOut = countText(u"Left out with its ", records, u" record", u" records");
    reportPassedOver(
        database_, auditInfo_, name, at, u"Not readable", leftOut,
        KvString(u"DXF section ") + name + u" on " + at + u" cannot be read yet: " + leftOut,
        kinds);
  }
  return isEndSection(record);
}

void KvDbDxfLoader::passOverUnknownTable(const KvString& name, const KvString& place) {
  KvDbDxfFiler& filer = *filer_;
  int64_t count = 0;
  RecordCounts records;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) continue;
    const KvString record = filer.readStringValue();
    if (isName(upper(record), kEndTable.text)) break;
    ++count;
    ++records[std::u16string(record.c_str())];
  }
  if (auditInfo_) {
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(kvdbDatabaseMessageText(database_, kMsgDatabase),
                               kvdbDatabaseMessageText(database_, kMsgUnknownTable, name.c_str()),
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgIgnored));
  }
  KvDbHostAppServices* host = database_->hostServices();
  if (!host) return;
  KvString text = KvString(u"DXF table ") + name;
  if (!place.isEmpty()) text += KvString(u" ") + place;
  text += KvString(u" is no symbol table: left out");
  if (count > 0) text += countText(u" with its ", count, u" record", u" records");
  if (records.empty()) {
    host->reportWarningText(text);
    return;
  }
  bool first = true;
  for (const auto& [record, n] : records) {
    host->reportLeftOut(KvString(std::u16string_view(record)),
                        int32_t(std::min<int64_t>(n, std::numeric_limits<int32_t>::max())),
                        first ? text : KvString());
    first = false;
  }
}

void KvDbDxfLoader::readSections() {
  KvString name;
  while (nextSection(name)) {
    if (name == KvString(kClassesSection.text))
      readClassesSection();
    else if (name == KvString(kTablesSection.text))
      readTablesSection();
    else if (name == KvString(kBlocksSection.text))
      readBlocksSection();
    else if (name == KvString(kEntitiesSection.text))
      readEntitiesSection();
    else if (name == KvString(kObjectsSection.text))
      readObjectsSection();
    else if (name == KvString(kThumbnailSection.text))
      readThumbnailSection(&kvdbPreviewImage(database_));
    else if (name == KvString(kAcDsDataSection.text))
      readAcDsDataSection();
    else if (passOverSection(name))
      continue;
    else
      return;  // the file ended inside the section
    advanceProgress();
  }
}

void KvDbDxfLoader::runR12TableCompletion() {
  if (r12TablesCompleted_) return;
  r12TablesCompleted_ = true;
  kvdbEnsureDefaultRecords(database_, nullptr, true);
}

void KvDbDxfLoader::readR12Sections() {
  r12TablesCompleted_ = false;
  KvString name;
  while (nextSection(name)) {
    const bool tables = name == KvString(kTablesSection.text);
    if (!tables &&
        (name == KvString(kBlocksSection.text) || name == KvString(kEntitiesSection.text) ||
         name == KvString(kObjectsSection.text)))
      runR12TableCompletion();
    if (name == KvString(kClassesSection.text))
      readClassesSection();
    else if (tables)
      readTablesSection();
    else if (name == KvString(kBlocksSection.text))
      readBlocksSection();
    else if (name == KvString(kEntitiesSection.text))
      readEntitiesSection();
    else if (name == KvString(kObjectsSection.text))
      readObjectsSection();
    else if (name == KvString(kThumbnailSection.text))
      readThumbnailSection(&kvdbPreviewImage(database_));
    else if (passOverSection(name))
      continue;
    else
      break;  // the file ended inside the section
    if (tables) runR12TableCompletion();
    advanceProgress();
  }
  runR12TableCompletion();
}

void KvDbDxfLoader::loadDrawing() {
  KvDbDxfRunNotification notification(database_, false);
  loadFile();
  notification.finished();
}

void KvDbDxfLoader::loadFile() {
  if (!database_) kvThrowError(eNoDatabase);
  if (!filer_) kvThrowError(eNotInitializedYet);
  // The filer takes the stream again: it may have been given after the filer.
  filer_->setController(this);
  KvDbDxfFiler& filer = *filer_;
  const int64_t position = filer.tell();
  const uint64_t line = lineCount();
  try {
    prescanHeader();
  } catch (const KvError& e) {
    tellPlace(e, KvString());
    throw;
  }
  filer.seek(position, 0);
  setLineCount(line);
  loadScanned();
}

void KvDbDxfLoader::loadScanned() {
  if (!database_) kvThrowError(eNoDatabase);
  if (!filer_) kvThrowError(eNotInitializedYet);
  if (ownsProgress_) startProgress(database_, kvdbDatabaseMessageText(database_, kMsgLoadingDxf));
  stepsDone_ = 0;
  bytesPerStep_ = stream_ ? uint64_t(stream_->size()) / 100 : 0;
  if (bytesPerStep_ == 0) bytesPerStep_ = 1;
  if (meter_) meter_->setLimit(100);
  existing_ = !database_->blockTableId().isNull();
  const KvDbDxfHeaderState& scan = headerState();
  const KvDb::DwgVersion version = scan.version;
  // While loading, records do not make their missing parts (block markers) under handles that
  // the file may give to its own objects later; a failed load leaves the state for the caller.
  KvDbHeaderVariables& header = kvdbRawHeader(database_);
  kvdbSetLoading(database_, true);
  if (version == KvDb::kDwgUnknown) {
    stopProgress();
    kvThrowError(eInvalidFileVersion);
  }
  setVersion(version, 0);
  common().setFileVersion(version, 0);
  if (!existing_) {
    const int32_t codePage = header.vars.DWGCODEPAGE;
    kvdbSetFileVersion(database_, version);
    kvdbSetFileMaintenance(database_, 0);
    kvdbSetLoadingVersion(database_, version);
    kvdbSetLoadingMaintenance(database_, 0);
    if (!scan.handseed.isNull()) header.handseed = scan.handseed;
    if (version <= KvDb::kDwgAC1009) database_->createDefaultObjects(0);
    bool cutInHeader = false;
    if (scan.headerPosition != 0) {
      filer_->seek(scan.headerPosition, 0);
      setLineCount(scan.headerLine);
      section_ = KvString(kHeaderSection.text);
      try {
        readHeaderSection();
      } catch (const KvError& e) {
        // In recovery a file cut inside its header is a short file like one cut later: the
        // variables read so far stay and the drawing is completed from them.
        if (!recoversFrom(e, kMsgHeaderError)) {
          tellPlace(e, KvString());
          throw;
        }
        cutInHeader = true;
      }
    }
    if (header.vars.DWGCODEPAGE == 0 || header.vars.DWGCODEPAGE == 1)
      header.vars.DWGCODEPAGE = codePage;
    common().setDrawingCodePage(KvCodePage(header.vars.DWGCODEPAGE));
    if (cutInHeader) {
      reportFileTooShort();
      completeLoad(existing_);
      return;
    }
  }
  try {
    if (version > KvDb::kDwgAC1009 || existing_)
      readSections();
    else
      readR12Sections();
  } catch (const KvError& e) {
    if (!recoversFrom(e, kMsgSyntaxError)) {
      tellPlace(e, KvString());
      throw;
    }
    // A file that ends early in recovery mode: what was read stays, the rest is completed.
    reportFileTooShort();
  }
  completeLoad(existing_);
}

bool KvDbDxfLoader::readToTheEnd() {
  return stream_ && filer_ && uint64_t(filer_->tell()) >= uint64_t(stream_->size());
}

bool KvDbDxfLoader::endedEarly(const KvError& error) {
  // A file cut inside an item fails on what is left of it (a group code or number cut short)
  // with its last line read.
  return error.resultCode() == eEndOfFile || readToTheEnd();
}

bool KvDbDxfLoader::recoversFrom(const KvError& error, int32_t failureMessage) {
  const bool recovers = auditInfo_ && endedEarly(error);
  // A header that breaks off is told with its line even when the load goes on: every variable
  // after that line keeps its default.
  if (!recovers || failureMessage == kMsgHeaderError) {
    if (KvDbHostAppServices* host = database_->hostServices())
      host->reportWarningText(kvdbDatabaseMessageText(database_, failureMessage, int(lineCount())));
  }
  if (!recovers) stopProgress();
  return recovers;
}

void KvDbDxfLoader::reportFileTooShort() {
  auditInfo_->printErrorText(kvdbDatabaseMessageText(database_, kMsgDwgFile),
                             kvdbDatabaseMessageText(database_, kMsgFileTooShort), KvString(),
                             KvString());
  auditInfo_->addErrorsFound(1);
  auditInfo_->addErrorsFixed(1);
}

void KvDbDxfLoader::completeLoad(bool existing) {
  // The ENTITIES reader takes the spaces from the block table, or makes them: a file without
  // that section needs the same, and a recovered one may end before its block table.
  if (!existing) ensureSpaces();
  blockTableOf(database_->blockTableId(), KvDb::openForReading);
  if (!existing) {
    kvdbEnsureDefaultRecords(database_, auditInfo_, true);
    kvdbEnsureDefaultDictionaries(database_, auditInfo_, true);
    // A file without a layer table still has layer "0": the header and the block markers made
    // below take it.
    if (const auto layers = KvSmartPtr<KvDbLayerTable>::queryFrom(
            database_->layerTableId().openOrThrow(KvDb::openForWriting).get()))
      layers->layerZero();
    resolveHeaderReferences();
  }
  runDxfLoadResolvers();
  linkDependentRecords(database_->blockTableId());
  linkDependentRecords(database_->linetypeTableId());
  linkDependentRecords(database_->layerTableId());
  linkDependentRecords(database_->textStyleTableId());
  linkDependentRecords(database_->viewTableId());
  linkDependentRecords(database_->ucsTableId());
  linkDependentRecords(database_->regAppTableId());
  linkDependentRecords(database_->dimStyleTableId());
  kvdbSetLoading(database_, false);
  if (!existing && version() <= KvDb::kDwgAC1009) renameOldSpaces();
  completeBlockMarkers();
  // Files of older versions or other writers may bring no layouts, or broken ones.
  if (!existing) kvdbRunLoadStep(kvdbFixLayoutsAfterLoadStep, database_, 0, 0);
  stopProgress();
}

void KvDbDxfLoader::renameOldSpaces() {
  // Release 12 names the spaces "$MODEL_SPACE" and "$PAPER_SPACE"; the drawing in memory uses
  // the names of its own version, which every later save writes.
  const std::pair<KvDbObjectId, const KvChar*> spaces[] = {
      {database_->modelSpaceBlockId(), u"*Model_Space"},
      {database_->paperSpaceBlockId(), u"*Paper_Space"},
  };
  for (const auto& [id, name] : spaces) {
    if (id.isNull()) continue;
    const KvSmartPtr<KvDbBlockTableRecord> record = blockRecordOf(id, KvDb::openForWriting);
    const KvString current = record->fetchName();
    if (!current.isEmpty() && current[0] == u'$') record->putName(KvString(name));
  }
}

void KvDbDxfLoader::completeBlockMarkers() {
  // Release 12 files write no BLOCK/ENDBLK for the spaces, which leaves their records without
  // markers. They are made now, outside any transaction, so that a later save does not make
  // them inside its own and meet them still open.
  for (const KvDbObjectId& id : {database_->modelSpaceBlockId(), database_->paperSpaceBlockId()}) {
    if (id.isNull() || id.objectErased()) continue;
    const KvSmartPtr<KvDbBlockTableRecord> record = blockRecordOf(id, KvDb::openForReading);
    if (record->blockBeginId().isNull()) record->openBlockBegin();
    if (record->blockEndId().isNull()) record->openBlockEnd();
  }
}

void KvDbDxfLoader::linkDependentRecords(const KvDbObjectId& tableId) {
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbObject> object = tableId.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
  if (!table) return;
  KvSmartPtr<KvDbBlockTable> blocks;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    if (it->recordId().isNull()) continue;
    const KvDbSymbolTableRecordPtr record = it->openRecord(KvDb::openForWriting);
    if (!record || !(record->recordImpl()->flagBits() & kXrefDependent)) continue;
    if (!blocks) blocks = blockTableOf(database_->blockTableId(), KvDb::openForReading);
    record->recordImpl()->resolveXrefBlockFromName(blocks.get());
  }
}
