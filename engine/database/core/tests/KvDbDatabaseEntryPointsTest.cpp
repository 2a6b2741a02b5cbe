#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModule.h"
#include "KvDbTestObjects.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvTestSupport.h"

namespace kvdbdatabaseentrypointstest {

namespace {

// What a module entry received, and the error it is told to raise.
struct ReadCall {
  KvDbDatabase* database;
  KvStreamBuf* stream;
  bool partialLoad;
  KvAuditInfo* auditInfo;
  KvString password;
  bool codePageFlag;
};
struct WriteCall {
  KvDbDatabase* database;
  KvStreamBuf* stream;
  int32_t fileType;
  KvDb::DwgVersion version;
  bool saveThumbnail;
  int32_t dxfPrecision;
};

class RecordingIOModule : public KvDbIOModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                   KvAuditInfo* auditInfo, const KvString& password, bool codePageFlag) override {
    reads.push_back({database, stream, partialLoad, auditInfo, password, codePageFlag});
    // As the reader does before it picks a loader.
    KvDbDatabaseImpl::of(database)->isLoadingFlag_ = true;
    if (failWith != eOk) {
      database->setMultiThreadMode(1);
      throw KvError(failWith);
    }
    KvDbDatabaseImpl::of(database)->isLoadingFlag_ = false;
  }
  void writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                    KvDb::DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) override {
    writes.push_back({database, stream, fileType, version, saveThumbnail, dxfPrecision});
    if (failWith == eOk) return;
    // A conversion that fails half way, inside a transaction of its own.
    database->startTransaction();
    database->startTransaction();
    throw KvError(failWith);
  }
  std::vector<ReadCall> reads;
  std::vector<WriteCall> writes;
  KvResult failWith = eOk;
};

// Counts as an audit would; the numbers are set by the test.
class RecordingEntitiesModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase* database, KvDbAuditInfo* info) override {
    audited.push_back({database, info});
    if (failWith != eOk) throw KvError(failWith);
    for (int i = 0; i < objects; ++i)
      info->incrementAudited();
    info->addErrorsFound(found);
    info->addErrorsNotCounted(discounted);
    info->addErrorsFixed(fixed);
  }
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* info) override {
    styleChecks.push_back({database, info});
    if (failWith != eOk) throw KvError(failWith);
    database->databaseImpl()->header_.vars.CMLEADERSTYLE = styleToSet;
  }
  std::vector<std::pair<KvDbDatabase*, KvDbAuditInfo*>> audited;
  std::vector<std::pair<KvDbDatabase*, KvDbAuditInfo*>> styleChecks;
  int objects = 0, found = 0, discounted = 0, fixed = 0;
  KvDbObjectId styleToSet;
  KvResult failWith = eOk;
};

// A module under the I/O module's name that is not one.
class PlainModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

class PrintingAuditInfo : public KvDbAuditInfo {
 public:
  void printInfo(const KvString& text) override { lines.push_back(text); }
  std::vector<KvString> lines;
};

template <const KvRxStaticModuleRecord* Table>
class EntryPointsWith : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(Table);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  template <class M>
  static M& loaded(const KvChar* name) {
    return dynamic_cast<M&>(*kvrxLoadModuleByName(KvString(name)));
  }
  static RecordingIOModule& io() { return loaded<RecordingIOModule>(kvdbIOModuleName); }
  static RecordingEntitiesModule& entities() {
    return loaded<RecordingEntitiesModule>(kvdbEntitiesModuleName);
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
};

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, KvRxStaticModule<RecordingIOModule>::entry},
    {kvdbEntitiesModuleName, KvRxStaticModule<RecordingEntitiesModule>::entry},
    {nullptr, nullptr},
};
constexpr KvRxStaticModuleRecord kWrongModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, KvRxStaticModule<PlainModule>::entry},
    {kvdbEntitiesModuleName, KvRxStaticModule<PlainModule>::entry},
    {nullptr, nullptr},
};
constexpr KvRxStaticModuleRecord kCoreOnly[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

using EntryPoints = EntryPointsWith<kModules>;
using EntryPointsWrongModules = EntryPointsWith<kWrongModules>;
using EntryPointsWithoutModules = EntryPointsWith<kCoreOnly>;

TEST_F(EntryPoints, LoadPassesEveryArgumentToTheReader) {
  const KvSmartPtr<KvStreamBuf> stream(KvMemoryStream::createNew(64));
  KvDbAuditInfo recover;
  struct Case {
    bool partial;
    KvAuditInfo* info;
    const KvChar* password;
    bool codePage;
  };
  const Case cases[] = {{false, nullptr, u"", false},
                        {true, &recover, u"secret", true},
                        {false, &recover, u"", true}};
  for (const Case& c : cases) {
    database->loadFromStream(stream.get(), c.partial, c.info, KvString(c.password), c.codePage);
    const ReadCall& r = io().reads.back();
    EXPECT_EQ(r.database, database.get());
    EXPECT_EQ(r.stream, stream.get());
    EXPECT_EQ(r.partialLoad, c.partial);
    EXPECT_EQ(r.auditInfo, c.info);
    EXPECT_EQ(r.password, KvString(c.password));
    EXPECT_EQ(r.codePageFlag, c.codePage);
  }
  EXPECT_EQ(io().reads.size(), std::size(cases));
}

TEST_F(EntryPoints, SavePassesEveryArgumentToTheWriter) {
  const KvSmartPtr<KvStreamBuf> stream(KvMemoryStream::createNew(64));
  const WriteCall cases[] = {
      {nullptr, nullptr, 0, KvDb::DwgVersion(23), false, 16},
      {nullptr, nullptr, 1, KvDb::DwgVersion(16), true, 6},
      {nullptr, nullptr, 2, KvDb::DwgVersion(33), true, 16},
  };
  for (const WriteCall& c : cases) {
    database->saveToStream(stream.get(), c.fileType, c.version, c.saveThumbnail, c.dxfPrecision);
    const WriteCall& w = io().writes.back();
    EXPECT_EQ(w.database, database.get());
    EXPECT_EQ(w.stream, stream.get());
    EXPECT_EQ(w.fileType, c.fileType);
    EXPECT_EQ(w.version, c.version);
    EXPECT_EQ(w.saveThumbnail, c.saveThumbnail);
    EXPECT_EQ(w.dxfPrecision, c.dxfPrecision);
  }
}

TEST_F(EntryPoints, AFailedReadPassesItsErrorAndLeavesNoLoadingState) {
  for (KvResult code : {eDwgNeedsRecovery, eInvalidInput, eInvalidFileVersion}) {
    io().failWith = code;
    EXPECT_EQ(errorRaisedBy(
                  [&] { database->loadFromStream(nullptr, false, nullptr, KvString(), false); }),
              code);
    EXPECT_FALSE(database->isLoading());
    EXPECT_EQ(database->currentMultiThreadMode(), 0);
  }
}

TEST_F(EntryPoints, AFailedWritePassesItsErrorAndClosesTheTransactionsItOpened) {
  database->startTransaction();  // the caller's own stays open
  for (KvResult code : {eInvalidInput, eInvalidFileVersion}) {
    io().failWith = code;
    EXPECT_EQ(
        errorRaisedBy([&] { database->saveToStream(nullptr, 0, KvDb::DwgVersion(23), false, 16); }),
        code);
    EXPECT_EQ(database->transactionDepth(), 1);
  }
  database->endTransaction();
}

TEST_F(EntryPoints, AuditWithoutInformationIsRefusedBeforeAnyModuleLoads) {
  EXPECT_EQ(errorRaisedBy([&] { database->runAudit(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(kvdbEntitiesModuleName)).get(), nullptr);
}

TEST_F(EntryPoints, AuditReportsObjectsAndCountedErrors) {
  struct Case {
    int objects, found, discounted, fixed;
    const KvChar* first;
    const KvChar* second;
  };
  const Case cases[] = {
      {0, 0, 0, 0, u"0 objects audited", u"Total errors found during audit 0, fixed 0"},
      {12, 0, 0, 0, u"12 objects audited", u"Total errors found during audit 0, fixed 0"},
      {7, 5, 2, 3, u"7 objects audited", u"Total errors found during audit 3, fixed 3"},
      {4, 2, 2, 0, u"4 objects audited", u"Total errors found during audit 0, fixed 0"},
  };
  for (const Case& c : cases) {
    RecordingEntitiesModule& m = entities();
    m.objects = c.objects;
    m.found = c.found;
    m.discounted = c.discounted;
    m.fixed = c.fixed;
    PrintingAuditInfo info;
    database->runAudit(&info);
    ASSERT_EQ(m.audited.back().first, database.get());
    EXPECT_EQ(m.audited.back().second, &info);
    ASSERT_EQ(info.lines.size(), 2u);
    EXPECT_EQ(info.lines[0], KvString(c.first));
    EXPECT_EQ(info.lines[1], KvString(c.second));
    // Discounting lowers the summary, never the tally of errors found.
    EXPECT_EQ(info.numErrors(), c.found - c.discounted);
  }
}

TEST_F(EntryPoints, AFailedAuditPrintsNoSummary) {
  entities().failWith = eInvalidInput;
  PrintingAuditInfo info;
  EXPECT_EQ(errorRaisedBy([&] { database->runAudit(&info); }), eInvalidInput);
  EXPECT_TRUE(info.lines.empty());
}

TEST_F(EntryPoints, StyleIdsAreAnsweredOnceTheEntitiesModuleHasRun) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  const KvDbObjectId style = database->getObjectIdByHandle(KvDbHandle(0x40), true);
  entities().styleToSet = style;
  EXPECT_EQ(database->multileaderStyleIdLoaded(), style);
  // The module is asked on every call.
  EXPECT_EQ(database->multileaderStyleIdLoaded(), style);
  ASSERT_EQ(entities().styleChecks.size(), 2u);
  EXPECT_EQ(entities().styleChecks[0].first, database.get());
  EXPECT_EQ(entities().styleChecks[0].second, nullptr);

  vars.CTABLESTYLE = style;
  EXPECT_EQ(database->tableStyleIdLoaded(), style);

  entities().failWith = eWrongObjectType;
  EXPECT_EQ(errorRaisedBy([&] { database->multileaderStyleIdLoaded(); }), eWrongObjectType);
}

TEST_F(EntryPointsWrongModules, AModuleOfAnotherKindIsRefused) {
  PrintingAuditInfo info;
  const std::function<void()> calls[] = {
      [&] { database->loadFromStream(nullptr, false, nullptr, KvString(), false); },
      [&] { database->saveToStream(nullptr, 0, KvDb::DwgVersion(23), false, 16); },
      [&] { database->runAudit(&info); },
      [&] { database->tableStyleIdLoaded(); },
      [&] { database->multileaderStyleIdLoaded(); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(errorRaisedBy(call), eNotThatKindOfClass);
  EXPECT_TRUE(info.lines.empty());
}

TEST_F(EntryPointsWithoutModules, TheLinkersErrorPassesThrough) {
  const KvResult linker = errorRaisedBy([] { kvrxLoadModuleByName(KvString(kvdbIOModuleName)); });
  ASSERT_NE(linker, eOk);
  PrintingAuditInfo info;
  const std::function<void()> calls[] = {
      [&] { database->loadFromStream(nullptr, false, nullptr, KvString(), false); },
      [&] { database->saveToStream(nullptr, 0, KvDb::DwgVersion(23), false, 16); },
      [&] { database->runAudit(&info); },
      [&] { database->tableStyleIdLoaded(); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(errorRaisedBy(call), linker);
}

}  // namespace

}  // namespace kvdbdatabaseentrypointstest
