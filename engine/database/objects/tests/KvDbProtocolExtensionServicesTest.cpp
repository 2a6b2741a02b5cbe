// What format-neutral code reaches through the base protocol extensions beyond plain questions:
// drawing contexts, palettes, text iterators, long transactions and their work sets, draw-order
// tables and proxies.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "KvApLongTransactionManager.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabasePE.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLongTransaction.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDbSortentsTable.h"
#include "KvDbTextIteratorService.h"
#include "KvDbUnitsFormatter.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiModule.h"
#include "KvGiTextStyle.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvTestSupport.h"

namespace kvdbprotocolextensionservicestest {

namespace {

class ExtensionServices : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    databases = KvDbBaseDatabasePE::cast(database.get());
  }
  void TearDown() override {
    databases = nullptr;
    KvDbLayoutTest::TearDown();
  }

  // A long transaction resident in the drawing, working in model space.
  KvDbObjectId addLongTransaction() {
    const KvSmartPtr<KvDbLongTransaction> transaction = KvDbLongTransaction::createInstance();
    const KvDbObjectId id = database->addObject(transaction.get());
    transaction->putWorkSetBlockId(modelBlock());
    return id;
  }
  static std::vector<KvDbObjectId> visited(KvRxIterator* iterator,
                                           const KvDbBaseDatabasePE& databases) {
    std::vector<KvDbObjectId> ids;
    auto* it = static_cast<KvDbProtocolIterator*>(iterator);
    for (; !it->done(); it->next())
      ids.push_back(databases.objectIdOf(it->object().get()));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  KvSmartPtr<KvDbBaseDatabasePE> databases;
};

// Answers a fixed object for every text, so that what the extension passes on shows.
class RecordingTextIteratorMaker : public KvStaticRxObject<KvDbTextIteratorMaker> {
 public:
  KvRxObjectPtr newTextIterator(KvDbDatabase* database, const KvChar* text, int32_t length,
                                bool raw, const KvGiTextStyle&) const override {
    seenDatabase = database;
    seenText = KvString(text);
    seenLength = length;
    seenRaw = raw;
    return KvRxObjectPtr(const_cast<KvDbDatabase*>(database));
  }
  mutable KvDbDatabase* seenDatabase = nullptr;
  mutable KvString seenText;
  mutable int32_t seenLength = 0;
  mutable bool seenRaw = false;
};

}  // namespace

TEST_F(ExtensionServices, ANewDrawingContextForgetsItsDatabaseWhenTheDatabaseGoes) {
  KvSmartPtr<KvDbDatabase> other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->createDefaultObjects(0);
  const KvSmartPtr<KvGiContext> context = databases->newGiContext(other.get());
  auto* dbContext = dynamic_cast<KvGiContextForDbDatabase*>(context.get());
  ASSERT_NE(dbContext, nullptr);
  EXPECT_EQ(context->database(), other.get());
  EXPECT_TRUE(dbContext->hasReactor());
  EXPECT_EQ(context->referenceCount(), 1);
  other = nullptr;
  EXPECT_EQ(context->database(), nullptr);
  EXPECT_FALSE(dbContext->hasReactor());
  EXPECT_EQ(errorRaisedBy([&] { databases->newGiContext(nullptr); }), eNullObjectPointer);
}

TEST_F(ExtensionServices, TheLayoutPaletteFollowsTheSpaceTheBackgroundAndPlotting) {
  struct Case {
    const char* name;
    const KvChar* layout;  // null: the current space
    bool plotting;
    uint32_t colour;
    uint32_t background, deviceBackground, entry7;
  };
  const Case cases[] = {
      // A colour without its top byte leaves the choice to the space.
      {"paper default", u"Layout1", false, 0x00123456, 0xFFFFFF, 0xADAEAD, 0x000000},
      {"model default", u"Model", false, 0x00123456, 0x000000, 0x000000, 0xFFFFFF},
      {"current space is model", nullptr, false, 0, 0x000000, 0x000000, 0xFFFFFF},
      {"model given dark", u"Model", false, 0x01123456, 0x123456, 0x123456, 0xFFFFFF},
      {"model given light", u"Model", false, 0x01F0F0F0, 0xF0F0F0, 0xF0F0F0, 0x000000},
      {"paper plotted", u"Layout1", true, 0, 0xFFFFFF, 0xADAEAD, 0x000000},
      {"model plotted on dark", u"Model", true, 0, 0x000000, 0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    context.setPlotGenerationMode(c.plotting);
    const KvDbObjectId layout = c.layout ? layoutNamed(c.layout) : KvDbObjectId();
    EXPECT_TRUE(databases->applyLayoutPalette(device.get(), &context, layout, c.colour));
    int32_t count = 0;
    const uint32_t* palette = device->currentPalette(count);
    ASSERT_EQ(count, 256);
    EXPECT_EQ(palette[0], c.background);
    EXPECT_EQ(palette[7], c.entry7);
    // Index 1 is red, packed with red in the low byte.
    EXPECT_EQ(palette[1], 0x0000FFu);
    EXPECT_EQ(context.backgroundColour(), c.background);
    EXPECT_EQ(device->backgroundColor(), c.deviceBackground);
  }
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> plain;
  EXPECT_EQ(errorRaisedBy([&] {
              databases->applyLayoutPalette(device.get(), &plain, KvDbObjectId(), 0);
            }),
            eNotThatKindOfClass);
}

TEST_F(ExtensionServices, TextIteratorsComeFromTheProvidedMaker) {
  KvGiTextStyle style;
  EXPECT_EQ(databases->newTextIterator(database.get(), u"abc", 3, false, style).get(), nullptr);
  RecordingTextIteratorMaker maker;
  kvdbProvideTextIteratorMaker(&maker);
  const KvRxObjectPtr made = databases->newTextIterator(database.get(), u"%%d", -1, true, style);
  kvdbWithdrawTextIteratorMaker();
  EXPECT_EQ(made.get(), database.get());
  EXPECT_EQ(maker.seenDatabase, database.get());
  EXPECT_EQ(maker.seenText, KvString(u"%%d"));
  EXPECT_EQ(maker.seenLength, -1);
  EXPECT_TRUE(maker.seenRaw);
  EXPECT_EQ(kvdbTextIteratorMaker().get(), nullptr);
}

TEST_F(ExtensionServices, UnitsFormatterAndCurrentLongTransactionComeFromTheDatabase) {
  EXPECT_EQ(databases->unitsFormatterOf(database.get()), &database->unitsFormatter());
  const KvDbObjectId transaction = addLongTransaction();
  const KvSmartPtr<KvApLongTransactionManager> manager = kvapLongTransactionManager();
  ASSERT_NE(manager.get(), nullptr);
  EXPECT_TRUE(databases->currentLongTransactionId(database.get()).isNull());
  manager->setCurrentLongTransaction(database.get(), transaction);
  EXPECT_EQ(databases->currentLongTransactionId(database.get()), transaction);
  // A null argument and an object that is no database answer the null id.
  EXPECT_TRUE(databases->currentLongTransactionId(nullptr).isNull());
  EXPECT_TRUE(
      databases->currentLongTransactionId(openLayout(layoutNamed(u"Model")).get()).isNull());
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { manager->setCurrentLongTransaction(other.get(), transaction); }),
            eWrongDatabase);
  manager->setCurrentLongTransaction(database.get(), KvDbObjectId());
  EXPECT_TRUE(databases->currentLongTransactionId(database.get()).isNull());

  // The host's block record while the drawing is brought into a host as an external reference.
  EXPECT_TRUE(databases->attachedObjectId(database.get()).isNull());
  const auto mapping = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  mapping->setContextBlockId(modelBlock());
  database->setPendingLongTransaction(mapping);
  EXPECT_EQ(databases->attachedObjectId(database.get()), modelBlock());
  database->setPendingLongTransaction(nullptr);
  EXPECT_TRUE(databases->attachedObjectId(database.get()).isNull());
}

TEST_F(ExtensionServices, TheWorkSetIteratorFiltersSecondaryAndRemovedEntries) {
  const KvDbObjectId primary = addEntity(modelBlock());
  const KvDbObjectId secondary = addEntity(modelBlock());
  const KvDbObjectId removed = addEntity(modelBlock());
  const KvDbObjectId erased = addEntity(modelBlock());
  const KvDbObjectId id = addLongTransaction();
  {
    const auto transaction = KvDbLongTransaction::cast(id.openOrThrow(KvDb::openForWriting).get());
    transaction->putWorkSetEntry(primary, KvDbLongTransaction::kPrimaryEntry);
    transaction->putWorkSetEntry(secondary, 0);
    transaction->putWorkSetEntry(removed, KvDbLongTransaction::kPrimaryEntry);
    transaction->putWorkSetEntry(erased, KvDbLongTransaction::kPrimaryEntry);
    transaction->removeFromWorkSet(removed);
    EXPECT_EQ(errorRaisedBy([&] {
                transaction->putWorkSetEntry(KvDbObjectId(), KvDbLongTransaction::kPrimaryEntry);
              }),
              eNullObjectId);
    EXPECT_EQ(errorRaisedBy([&] { transaction->removeFromWorkSet(id); }), eKeyNotFound);
  }
  EXPECT_EQ(erased.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectPtr object = id.openOrThrow();
  const auto pe = KvDbBaseLongTransactionPE::cast(object.get());
  ASSERT_NE(pe.get(), nullptr);
  EXPECT_EQ(pe->workSetBlockId(object.get()), modelBlock());
  EXPECT_EQ(pe->databaseOf(object.get()), database.get());

  const struct {
    KvDbObjectId id;
    bool contained;
  } members[] = {{primary, true}, {secondary, true}, {removed, false}, {erased, false}, {id, false}};
  for (const auto& m : members)
    EXPECT_EQ(pe->workSetContains(object.get(), m.id), m.contained);

  auto sorted = [](std::vector<KvDbObjectId> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // The erased entry is visited but does not open.
  const struct {
    bool includeRemoved, includeSecondary;
    std::vector<KvDbObjectId> opened;
  } cases[] = {
      {false, false, sorted({primary, KvDbObjectId()})},
      {true, false, sorted({primary, removed, KvDbObjectId()})},
      {false, true, sorted({primary, secondary, KvDbObjectId()})},
      {true, true, sorted({primary, secondary, removed, KvDbObjectId()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.includeRemoved << c.includeSecondary);
    const KvSmartPtr<KvRxIterator> it =
        pe->newWorkSetIterator(object.get(), c.includeRemoved, c.includeSecondary);
    EXPECT_EQ(visited(it.get(), *databases), c.opened);
    auto* protocol = static_cast<KvDbProtocolIterator*>(it.get());
    EXPECT_TRUE(protocol->done());
    EXPECT_TRUE(protocol->next() == false);
    EXPECT_EQ(protocol->object().get(), nullptr);
  }
  EXPECT_EQ(errorRaisedBy([&] { pe->workSetBlockId(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { pe->workSetBlockId(openLayout(layoutNamed(u"Model")).get()); }),
            eNotThatKindOfClass);
}

TEST_F(ExtensionServices, ADrawOrderTableNamesTheBlockOwningItsDictionary) {
  const auto block =
      KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbSortentsTable> table = block->sortentsTable(true, KvDb::openForReading);
  ASSERT_NE(table.get(), nullptr);
  const auto pe = KvDbBaseSortEntsPE::cast(table.get());
  ASSERT_NE(pe.get(), nullptr);
  EXPECT_EQ(pe->blockId(table.get()), modelBlock());
  EXPECT_EQ(errorRaisedBy([&] { pe->blockId(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { pe->blockId(block.get()); }), eNotThatKindOfClass);
}

TEST_F(ExtensionServices, FieldEvaluationAnswersAnErrorWithoutTheEntitiesModule) {
  // The stand-in entities module evaluates nothing, and says so.
  EXPECT_EQ(databases->evaluateFields(database.get(), 255), eNotImplementedYet);
  static constexpr KvRxStaticModuleRecord kWithoutEntities[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {nullptr, nullptr},
  };
  kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName));
  kvrxSetStaticModuleTable(kWithoutEntities);
  EXPECT_EQ(databases->evaluateFields(database.get(), 255), eTxError);
  kvrxSetStaticModuleTable(kModules);
}

TEST_F(ExtensionServices, OnlyProxiesAnswerIsProxy) {
  KvDbProxyEntity::registerClass();
  KvDbProxyObject::registerClass();
  {
    const KvSmartPtr<KvDbObject> entity(KvDbProxyEntity::createInstance().get());
    const KvSmartPtr<KvDbObject> object(KvDbProxyObject::createInstance().get());
    const KvDbObjectPtr layout = openLayout(layoutNamed(u"Model"));
    const struct {
      const char* name;
      const KvRxObject* object;
      bool proxy;
    } cases[] = {
        {"proxy entity", entity.get(), true},
        {"proxy object", object.get(), true},
        {"layout", layout.get(), false},
        {"database", database.get(), false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases)
      EXPECT_EQ(databases->isProxy(c.object), c.proxy) << c.name;
  }
  KvDbProxyObject::unregisterClass();
  KvDbProxyEntity::unregisterClass();
}

}  // namespace kvdbprotocolextensionservicestest
