// Filing of the object base for id scans, purge and copies into another database, and the save
// conversion's treatment of fields and its progress meter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvDbAbstractViewTable.h"
#include "KvDbDictionary.h"
#include "KvDbFilerController.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTestFilers.h"
#include "KvResBuf.h"
#include "KvXDataStore.h"

namespace kvdbobjectfilingtest {

namespace {

// What one extended-data item holds, for comparing chains: the code and the value as text, ids
// by their handles.
std::string describe(const KvResBuf& b) {
  std::string text = std::to_string(b.groupCode()) + "=";
  switch (b.groupCode()) {
    case 1000:
    case 1001:
    case 1003:
      return text + b.stringValue().toAnsi();
    case 1005:
      return text + b.handleValue().toHexText().toAnsi();
    case KvResBufCode::kObjectId:
      return text + b.objectIdValue(nullptr).handle().toHexText().toAnsi();
    case 1040:
      return text + std::to_string(b.doubleValue());
    case 1070:
      return text + std::to_string(b.int16Value());
    default:
      return text;
  }
}

std::vector<std::string> describeChain(KvResBufPtr chain) {
  std::vector<std::string> out;
  for (; chain; chain = chain->nextInChain())
    out.push_back(describe(*chain));
  return out;
}

// The applications and layers of the drawing's tables, as extended data refers to them: layers
// by handle, applications by a key of their own.
class TableNames : public KvXDataApplications {
 public:
  explicit TableNames(KvDbDatabase* database) : database_(database) {}
  uint32_t keyOf(const KvString& name) const override {
    if (table(database_->regAppTableId())->fetchRecordId(name).isNull()) return 0;
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    names_.push_back(name);
    return uint32_t(names_.size());
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names_.size() ? names_[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override { return keyOf(name); }
  KvDbObjectId recordOf(uint32_t key) const override {
    return table(database_->regAppTableId())->fetchRecordId(nameOf(key));
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    return table(database_->regAppTableId())->containsId(record) ? keyOf(kvdbRecordNameOf(record))
                                                                 : 0;
  }
  KvDbHandle layerHandleOf(const KvString& name) const override {
    return table(database_->layerTableId())->fetchRecordId(name).handle();
  }
  KvString layerNameOf(KvDbHandle layer) const override {
    const KvDbObjectId id = database_->getObjectIdByHandle(layer);
    return table(database_->layerTableId())->containsId(id) ? kvdbRecordNameOf(id) : KvString();
  }

 private:
  static KvDbSymbolTablePtr table(KvDbObjectId id) {
    return KvDbSymbolTable::cast(id.openOrThrow(KvDb::openForReading).get());
  }
  KvDbDatabase* database_;
  mutable std::vector<KvString> names_;
};

class KeepFieldsHost : public KvDbRecordingHost {
 public:
  bool keepFieldsEnabled() override { return keep; }
  bool keep = false;
};

class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  explicit RecordingMeter(std::vector<std::string>& calls) : calls_(calls) {}
  void start(const KvString& text) override {
    calls_.push_back(std::string("start '") + text.toAnsi() + "'");
  }
  void stop() override { calls_.push_back("stop"); }
  void meterProgress() override { calls_.push_back("step"); }
  void setLimit(int32_t) override { calls_.push_back("limit"); }

 private:
  std::vector<std::string>& calls_;
};

// The controller of a file whose objects are read when first opened.
class StillOnFile : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

class ObjectFiling : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    KvDbHeaderVariables& header = database->databaseImpl()->header_;
    header.ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
    acadApp = addRecord(header.ids.regAppTable, KvDbRegAppTableRecord::createInstance(), u"ACAD");
    myApp = addRecord(header.ids.regAppTable, KvDbRegAppTableRecord::createInstance(), u"MYAPP");
    // Any symbol table finds its records by name the way the layer table does.
    header.ids.layerTable = database->addObject(
        KvDbAbstractViewTable::cast(KvDbAbstractViewTable::createInstance().get()).get());
    walls = addRecord(header.ids.layerTable,
                      KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get()),
                      u"WALLS");
    names = std::make_unique<TableNames>(database.get());
    database->databaseImpl()->xDataApplications_ = names.get();
    target = database->addObject(KvDbTestObject::create().get());
    object = database->addObject(KvDbTestObject::create().get());
  }

  template <class Record>
  KvDbObjectId addRecord(KvDbObjectId table, KvSmartPtr<Record> record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  // MYAPP's items name a layer, an unknown layer and an object by handle; ACAD's a layer.
  KvResBufPtr sampleXData() const {
    KvResBufPtr head = KvResBuf::createWithString(1001, u"MYAPP");
    KvResBufPtr tail = head;
    auto add = [&](KvResBufPtr b) { tail = tail->linkNext(b.get()); };
    add(KvResBuf::createWithString(1000, u"note"));
    add(KvResBuf::createWithString(1003, u"WALLS"));
    add(KvResBuf::createWithString(1003, u"NO SUCH LAYER"));
    KvResBufPtr handle = KvResBuf::create(1005);
    handle->storeHandle(target.handle());
    add(handle);
    add(KvResBuf::createWithInt16(1070, 5));
    add(KvResBuf::createWithString(1001, u"ACAD"));
    add(KvResBuf::createWithString(1003, u"WALLS"));
    add(KvResBuf::createWithReal(1040, 2.5));
    return head;
  }
  void giveSampleXData(KvDbObjectId id) {
    openTest(id, KvDb::openForWriting)->setXData(sampleXData().get());
  }

  void TearDown() override {
    database->databaseImpl()->xDataApplications_ = nullptr;
    KvDbLoadedCore::TearDown();
  }

  KeepFieldsHost host;
  std::unique_ptr<TableNames> names;
  KvDbObjectId acadApp, myApp, walls, target, object;
};

TEST_F(ObjectFiling, IdScanWritesApplicationsAsReferencesToTheirRecords) {
  giveSampleXData(object);
  KvRecordingDwgFiler filer(KvDb::kIdScanFiler, KvDb::kDwgAC1032, database.get());
  openTest(object, KvDb::openForReading)->writeToDwgFiler(filer);

  // Owner, reactor count, no-dictionary bit and data-storage bit come first.
  filer.seek(4, KvDb::kSeekFromStart);
  std::vector<std::string> written;
  for (;;) {
    KvResBufPtr item = kvdbReadResBufFromDwg(filer);
    written.push_back(describe(*item));
    if (item->groupCode() == -1) break;
  }
  EXPECT_EQ(filer.position, filer.values.size());
  // Layers are kept by handle, so a name that no layer has comes back empty.
  const std::string handle(target.handle().toHexText().toAnsi());
  EXPECT_EQ(written, (std::vector<std::string>{
                         std::string("5006=") + myApp.handle().toHexText().toAnsi(), "1000=note",
                         "1003=WALLS", "1003=", "1005=" + handle, "1070=5",
                         std::string("5006=") + acadApp.handle().toHexText().toAnsi(), "1003=WALLS",
                         "1040=" + std::to_string(2.5), "-1="}));
}

// An id filer is given the extended data's references alone, straight from the stored bytes;
// they must be the very references the item-by-item form writes, in its order. The form a filer
// that keeps values records is the oracle; the object without extended data gives the fields'
// own references before it.
TEST_F(ObjectFiling, IdFilersGetTheReferencesTheItemFormWrites) {
  giveSampleXData(object);
  KvRecordingDwgFiler recorded(KvDb::kIdScanFiler, KvDb::kDwgAC1032, database.get());
  openTest(object, KvDb::openForReading)->writeToDwgFiler(recorded);
  recorded.seek(4, KvDb::kSeekFromStart);
  std::vector<std::string> fromItems;
  for (;;) {
    const KvResBufPtr item = kvdbReadResBufFromDwg(recorded);
    if (item->groupCode() == KvResBufCode::kObjectId)
      fromItems.push_back(KvReferenceLog::named("hard", item->objectIdValue(database.get())));
    else if (item->groupCode() == 1005 || item->groupCode() == -1)
      fromItems.push_back(KvReferenceLog::named("soft", item->objectIdValue(database.get())));
    if (item->groupCode() == -1) break;
  }
  // The sample names two applications and one object.
  ASSERT_EQ(fromItems.size(), 4u);

  KvStaticRxObject<KvReferenceLog> plain(database.get());
  openTest(target, KvDb::openForReading)->writeToDwgFiler(plain);
  ASSERT_FALSE(plain.entries.empty());
  EXPECT_EQ(plain.entries.back(), "soft -");
  std::vector<std::string> expected(plain.entries.begin(), plain.entries.end() - 1);
  expected.insert(expected.end(), fromItems.begin(), fromItems.end());

  KvStaticRxObject<KvReferenceLog> scanned(database.get());
  openTest(object, KvDb::openForReading)->writeToDwgFiler(scanned);
  EXPECT_EQ(scanned.entries, expected);
}

TEST_F(ObjectFiling, IdScanReadsTheApplicationsBackByTheirRecords) {
  giveSampleXData(object);
  KvRecordingDwgFiler filer(KvDb::kIdScanFiler, KvDb::kDwgAC1032, database.get());
  openTest(object, KvDb::openForReading)->writeToDwgFiler(filer);
  const KvDbObjectId copy = database->addObject(KvDbTestObject::create().get());
  filer.seek(0, KvDb::kSeekFromStart);
  openTest(copy, KvDb::openForWriting)->readFromDwgFiler(filer);
  EXPECT_EQ(filer.position, filer.values.size());
  EXPECT_EQ(describeChain(openTest(copy, KvDb::openForReading)->xDataFor()),
            describeChain(openTest(object, KvDb::openForReading)->xDataFor()));
}

TEST_F(ObjectFiling, PurgeAndForeignCopiesReportWhatTheExtendedDataNames) {
  giveSampleXData(object);
  const struct {
    KvDb::FilerKind kind;
    std::vector<KvDbObjectId> expected;
    bool writesXData;
  } cases[] = {
      // Purge keeps the layers and the handled objects alive.
      {KvDb::kPurgeFiler, {walls, target, walls}, false},
      // A copy needs the applications and layers in the other drawing.
      {KvDb::kOtherDatabaseCopyFiler, {myApp, walls, acadApp, walls}, true},
      {KvDb::kCopyFiler, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    KvRecordingDwgFiler filer(c.kind, KvDb::kDwgAC1032, database.get());
    openTest(object, KvDb::openForReading)->writeToDwgFiler(filer);
    std::vector<KvDbObjectId> referenced;
    for (const auto& [id, kind] : filer.references) {
      EXPECT_EQ(kind, KvDb::kHardPointerReference);
      referenced.push_back(id);
    }
    EXPECT_EQ(referenced, c.expected);

    // The common fields alone, or followed by the extended data.
    KvRecordingDwgFiler bare(c.kind, KvDb::kDwgAC1032, database.get());
    openTest(target, KvDb::openForReading)->writeToDwgFiler(bare);
    EXPECT_EQ(filer.values.size() > bare.values.size(), c.writesXData);
  }
}

TEST_F(ObjectFiling, SavingForOlderVersionsDropsFieldsUnlessTheHostKeepsThem) {
  const struct {
    KvDb::DwgVersion version;
    bool keep;
    bool kept;
  } cases[] = {
      {KvDb::kDwgAC1015, false, false},
      {KvDb::kDwgAC1014, false, false},
      {KvDb::kDwgAC1015, true, true},
      {KvDb::kDwgAC1018, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + (c.keep ? " keeping" : ""));
    host.keep = c.keep;
    const KvDbObjectId owner = database->addObject(KvDbTestObject::create().get());
    openTest(owner, KvDb::openForWriting)->ensureExtensionDictionary();
    const KvDbObjectId dictionary = openTest(owner, KvDb::openForReading)->extensionDictionaryId();
    const KvDbObjectId field = storeNew(dictionary, u"ACAD_FIELD");
    const KvDbObjectId other = storeNew(dictionary, u"OTHER");

    KvSmartPtr<KvDbTestObject> o = openTest(owner, KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, c.version);
    o = nullptr;

    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
    EXPECT_EQ(d->idFor(u"ACAD_FIELD"), c.kept ? field : KvDbObjectId());
    EXPECT_EQ(d->idFor(u"OTHER"), other);
  }
}

TEST_F(ObjectFiling, ConversionMeterStepsOncePerObjectConverted) {
  std::vector<std::string> calls;
  KvDbDatabaseImpl* impl = database->databaseImpl();
  // Without a meter the steps do nothing.
  impl->startConversionMeter();
  impl->stepConversionMeter();
  impl->stopConversionMeter();

  impl->conversionMeter_ = std::make_unique<RecordingMeter>(calls);
  openTest(object, KvDb::openForWriting)->ensureExtensionDictionary();
  impl->startConversionMeter();
  for (int pass = 0; pass < 2; ++pass) {
    KvSmartPtr<KvDbTestObject> o = openTest(object, KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, KvDb::kDwgAC1015);
  }
  impl->stopConversionMeter();
  // The object and its dictionary once each: the second pass finds both converted.
  EXPECT_EQ(calls, (std::vector<std::string>{"start ''", "step", "step", "stop"}));
}

// After loading, an extension dictionary that is no dictionary is dropped; nothing happens for
// Release 12 files, and nothing while the database keeps its file's controller for objects that
// are read later.
TEST_F(ObjectFiling, LoadConversionDropsAForeignExtensionDictionaryOnlyWhenAllIsRead) {
  const KvDbObjectId dictionary = database->addObject(KvDbDictionary::createInstance().get());
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    bool controller;
    bool realDictionary;
    bool kept;
  } kCases[] = {
      {"no dictionary, 2000 format", KvDb::kDwgAC1015, false, false, false},
      {"no dictionary, Release 12", KvDb::kDwgAC1009, false, false, true},
      {"no dictionary, objects still on file", KvDb::kDwgAC1015, true, false, true},
      {"a dictionary, 2000 format", KvDb::kDwgAC1015, false, true, true},
  };
  KvSmartPtr<StillOnFile> controller(new KvRxObjectImpl<StillOnFile>(), kvAdopt);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
    // Objects made here count as converted already; this one plays one just read.
    id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    const KvDbObjectId given = c.realDictionary ? dictionary : target;
    database->setFilerController(c.controller ? controller.get() : nullptr);
    {
      KvSmartPtr<KvDbTestObject> o = openTest(id, KvDb::openForWriting);
      KvDbObjectImpl::of(o.get())->setExtensionDictionary(given);
      o->upgradeOnce(0, c.version);
    }
    database->setFilerController(nullptr);
    EXPECT_EQ(openTest(id, KvDb::openForReading)->extensionDictionaryId(),
              c.kept ? given : KvDbObjectId());
  }
}

// An implementation that notes the audit information its after-load conversion is given.
class AuditNotingImpl : public KvDbObjectImpl {
 public:
  void composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                      KvAuditInfo* audit) override {
    seen.push_back(audit);
    KvDbObjectImpl::composeForLoad(self, format, version, audit);
  }
  static inline std::vector<KvAuditInfo*> seen;
};

class AuditNotingObject : public KvDbObject {
 public:
  AuditNotingObject() : KvDbObject(new AuditNotingImpl()) {}
};

// The objects an extension dictionary holds are converted after a recovering load with the
// recovery's audit information, as the object that owns the dictionary is.
TEST_F(ObjectFiling, LoadConversionOfExtensionDictionaryEntriesReportsToTheRecovery) {
  KvDbRecordingAudit recovery;
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  openTest(id, KvDb::openForWriting)->ensureExtensionDictionary();
  const KvDbObjectId extension = openTest(id, KvDb::openForReading)->extensionDictionaryId();
  const KvSmartPtr<AuditNotingObject> entry(new AuditNotingObject(), kvAdopt);
  const KvDbObjectId entryId =
      openDictionary(extension, KvDb::openForWriting)->store(u"ENTRY", entry.get());
  for (KvDbObjectId converted : {id, extension, entryId})
    converted.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
  AuditNotingImpl::seen.clear();
  database->databaseImpl()->recoverAuditInfo_ = &recovery;
  openTest(id, KvDb::openForWriting)->finishLoading(0, KvDb::kDwgAC1015, &recovery);
  database->databaseImpl()->recoverAuditInfo_ = nullptr;
  EXPECT_EQ(AuditNotingImpl::seen, std::vector<KvAuditInfo*>{&recovery});
}

}  // namespace

}  // namespace kvdbobjectfilingtest
