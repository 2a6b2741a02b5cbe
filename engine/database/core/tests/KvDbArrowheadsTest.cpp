#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarSet.h"
#include "KvDbEntitiesModule.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbTestFilers.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvdbarrowheadstest {

namespace {

// Makes a block "_" + name for the names it knows, slowly, and counts its calls.
class ArrowMakingModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return nullptr; }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
  KvDbObjectId buildArrowheadBlock(KvDbDatabase* database, const KvString& name) override {
    {
      std::lock_guard<std::mutex> hold(namesLock);
      names.push_back(name);
    }
    ++calls;
    if (name != u"Closed" && name != u"_Closed") return KvDbObjectId();
    // Long enough for a second thread to reach its own lookup when nothing holds it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"_Closed"));
    return KvDbBlockTablePtr::fromObject(
               database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  std::atomic<int> calls{0};
  std::mutex namesLock;
  std::vector<KvString> names;
};

// Answers under the entities module's name without being one.
class PlainModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<ArrowMakingModule>::entry},
    {nullptr, nullptr},
};
constexpr KvRxStaticModuleRecord kWrongModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<PlainModule>::entry},
    {nullptr, nullptr},
};

template <const KvRxStaticModuleRecord* Table>
class ArrowheadsWith : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(Table);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    database->databaseImpl()->header_.ids.blockTable = blockTable;
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvDbObjectId addBlock(const KvChar* name) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTablePtr::fromObject(blockTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  static ArrowMakingModule& module() {
    return dynamic_cast<ArrowMakingModule&>(
        *kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)));
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId blockTable;
};

using Arrowheads = ArrowheadsWith<kModules>;
using ArrowheadsWrongModule = ArrowheadsWith<kWrongModules>;

TEST(ArrowKeepsLineLength, ByTheNameAfterPrefixesAndOneUnderscore) {
  const struct {
    const KvChar* name;
    bool keeps;
  } cases[] = {
      {u"None", true},
      {u"_None", true},
      {u"_archtick", true},
      {u"ARCHTICK", true},
      {u"Plan|_ArchTick", true},
      {u"A|B|DotSmall", true},
      {u"Plan$0$_Oblique", true},
      {u"Site|Plan$0$Integral", true},
      {u"_Small", true},
      {u"__Small", false},
      {u"_Closed", false},
      {u"Closed", false},
      {u"", false},
      {u"Plan|", false},
      {u"_Dot", false},
      {u"SmallDot", false},
      {u"Small ", false},
      {u"_DotBlank", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbArrowKeepsLineLength(KvString(c.name)), c.keeps) << KvString(c.name).toAnsi();
}

TEST_F(Arrowheads, FindTakesTheNameThenTheUnderscoredName) {
  const KvDbObjectId dot = addBlock(u"_Dot");
  const KvDbObjectId closed = addBlock(u"Closed");
  const KvDbObjectId underscoredClosed = addBlock(u"_Closed");
  const KvDbObjectId plain = addBlock(u"Tick");
  const struct {
    const KvChar* name;
    KvDbObjectId expected;
  } cases[] = {
      {u"Dot", dot},
      {u"_Dot", dot},
      {u"dot", dot},
      {u"Closed", closed},
      {u"_Closed", underscoredClosed},
      {u"Tick", plain},
      {u"_Tick", KvDbObjectId()},
      {u"Open", KvDbObjectId()},
      {u"", KvDbObjectId()},
      {u".", KvDbObjectId()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbFindArrowBlockId(KvString(c.name), database.get()), c.expected)
        << KvString(c.name).toAnsi();
  EXPECT_EQ(errorRaisedBy([] { kvdbFindArrowBlockId(KvString(u"Dot"), nullptr); }), eNoDatabase);
}

TEST_F(Arrowheads, DefaultNamesTouchNoDatabase) {
  // A block table of another class would be refused if it were opened.
  database->databaseImpl()->header_.ids.blockTable =
      database->addObject(KvDbLayerTable::createInstance().get());
  for (const KvChar* name : {u"", u"."}) {
    EXPECT_TRUE(kvdbFindArrowBlockId(KvString(name), database.get()).isNull());
    EXPECT_TRUE(kvdbArrowBlockId(KvString(name), database.get()).isNull());
  }
  EXPECT_EQ(errorRaisedBy([&] { kvdbArrowBlockId(KvString(u"Dot"), database.get()); }),
            eNotThatKindOfClass);
  EXPECT_EQ(module().calls, 0);
}

TEST_F(Arrowheads, NameOfBlockDropsOneUnderscore) {
  EXPECT_EQ(kvdbArrowNameOfBlock(addBlock(u"_Dot")), KvString(u"Dot"));
  EXPECT_EQ(kvdbArrowNameOfBlock(addBlock(u"__Twice")), KvString(u"_Twice"));
  EXPECT_EQ(kvdbArrowNameOfBlock(addBlock(u"Door")), KvString(u"Door"));
  EXPECT_EQ(kvdbArrowNameOfBlock(KvDbObjectId()), KvString());
}

TEST_F(Arrowheads, MissingArrowIsMadeByTheEntitiesModuleOnce) {
  const KvDbObjectId door = addBlock(u"Door");
  EXPECT_EQ(kvdbArrowBlockId(KvString(u"Door"), database.get()), door);
  EXPECT_EQ(module().calls, 0);

  const KvDbObjectId made = kvdbArrowBlockId(KvString(u"Closed"), database.get());
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(kvdbRecordNameOf(made), KvString(u"_Closed"));
  EXPECT_EQ(kvdbArrowBlockId(KvString(u"Closed"), database.get()), made);
  EXPECT_EQ(kvdbArrowBlockId(KvString(u"_CLOSED"), database.get()), made);
  EXPECT_EQ(module().calls, 1);

  // A name that is no standard arrowhead: asked for, nothing made.
  EXPECT_TRUE(kvdbArrowBlockId(KvString(u"Window"), database.get()).isNull());
  EXPECT_EQ(module().names.back(), KvString(u"Window"));
  EXPECT_EQ(errorRaisedBy([] { kvdbArrowBlockId(KvString(u"Closed"), nullptr); }), eNoDatabase);
}

TEST_F(Arrowheads, TwoThreadsAskingForTheSameMissingArrowMakeOneBlock) {
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  KvDbObjectId results[2];
  KvResult errors[2] = {eOk, eOk};
  {
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
      workers.emplace_back([&, i] {
        errors[i] = errorRaisedBy(
            [&] { results[i] = kvdbArrowBlockId(KvString(u"Closed"), database.get()); });
      });
    for (std::thread& t : workers)
      t.join();
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_EQ(errors[0], eOk);
  EXPECT_EQ(errors[1], eOk);
  EXPECT_FALSE(results[0].isNull());
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(module().calls, 1);
}

TEST_F(Arrowheads, LegacyBlockCodesOfTheDimensionVariablesTakeArrowBlocks) {
  const KvDbObjectId dot = addBlock(u"_Dot");
  KvDbDimVarSet set;
  set.setByGroupCode(5, KvResBuf::createWithString(1000, u"Dot").get(), database.get());
  set.setByGroupCode(6, KvResBuf::createWithString(1000, u"Closed").get(), database.get());
  set.dimblk2 = dot;
  set.setByGroupCode(7, KvResBuf::createWithString(1000, u"").get(), database.get());
  EXPECT_EQ(set.dimblk, dot);
  EXPECT_EQ(kvdbRecordNameOf(set.dimblk1), KvString(u"_Closed"));
  EXPECT_TRUE(set.dimblk2.isNull());
  EXPECT_EQ(errorRaisedBy([&] {
              set.setByGroupCode(5, KvResBuf::createWithString(1000, u"Dot").get(), nullptr);
            }),
            eNoDatabase);
  EXPECT_EQ(set.dimblk, dot);
}

TEST_F(Arrowheads, ReleaseFourteenHeaderRecordsNameTheArrowBlocks) {
  KvDbDimVarSet& dim = database->databaseImpl()->header_.dim;
  dim.dimblk = addBlock(u"_Dot");
  dim.dimblk2 = addBlock(u"Door");
  for (const KvDb::DwgVersion v : {KvDb::DwgVersion(19), KvDb::DwgVersion(21)}) {
    SCOPED_TRACE(int(v));
    KvRecordingDwgFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    filer.position = 0;
    const KvSmartPtr<KvDbDatabase> copy =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvString names[3];
    ASSERT_EQ(copy->databaseImpl()->readDwgHeader(filer, names), 0);
    // The full record names: reading them back through the arrowhead lookup finds the blocks.
    EXPECT_EQ(names[0], KvString(u"_Dot"));
    EXPECT_EQ(names[1], KvString());
    EXPECT_EQ(names[2], KvString(u"Door"));
    EXPECT_EQ(kvdbFindArrowBlockId(names[0], database.get()), dim.dimblk);
    EXPECT_EQ(kvdbFindArrowBlockId(names[2], database.get()), dim.dimblk2);
  }
}

TEST_F(ArrowheadsWrongModule, AModuleOfAnotherClassIsRefused) {
  EXPECT_EQ(errorRaisedBy([&] { kvdbArrowBlockId(KvString(u"Closed"), database.get()); }),
            eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbarrowheadstest
