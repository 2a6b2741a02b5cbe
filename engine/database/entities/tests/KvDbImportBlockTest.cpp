#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbIdMapping.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbRegAppTable.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvRxEvent.h"
#include "KvTestSupport.h"

namespace kvdbimportblocktest {

namespace {

// Logs the insert and clone events of an import; one may refuse the copied contents.
class ImportListener : public KvRxEventReactor {
 public:
  void insertStarting(KvDbDatabase* to, const KvString& name, KvDbDatabase* from) override {
    log.push_back("insert starting " + std::string(name.toAnsi()));
    startedInto = to;
    startedFrom = from;
  }
  void insertObjectsCopied(KvDbDatabase*, KvDbIdMapping& map, KvDbDatabase*) override {
    log.push_back("objects copied");
    context = map.cloneContext();
    policy = map.duplicatePolicy();
    if (refuses) throw KvError(eInvalidInput);
  }
  void insertAborted(KvDbDatabase*) override { log.push_back("insert aborted"); }
  void insertFinished(KvDbDatabase*) override { log.push_back("insert finished"); }
  void cloneStarting(KvDbDatabase*, KvDbIdMapping&) override { log.push_back("clone starting"); }
  void cloneTranslationStarting(KvDbIdMapping&) override { log.push_back("translation"); }
  void cloneFinished(KvDbIdMapping&) override { log.push_back("clone finished"); }
  void cloneAborted(KvDbIdMapping&) override { log.push_back("clone aborted"); }
  bool refuses = false;
  std::vector<std::string> log;
  KvDbDatabase* startedInto = nullptr;
  KvDbDatabase* startedFrom = nullptr;
  int32_t context = 0;
  int32_t policy = 0;
};

class ImportBlock : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    source = newDrawing(0);
  }
  void TearDown() override {
    source = nullptr;
    KvDbDimStyleTest::TearDown();
  }
  static KvDbObjectId addBlock(KvDbDatabase* db, const KvChar* name) {
    return addRecord(db->blockTableId(), KvDbBlockTableRecord::createInstance().get(), name);
  }
  static KvDbObjectId addLine(KvDbObjectId block, KvGePoint3d from, KvGePoint3d to) {
    const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
    line->putStartPoint(from);
    line->putEndPoint(to);
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  // The lines of a block as (start x, end x) pairs, in list order; other entities give (-1, -1).
  static std::vector<std::pair<double, double>> linesOf(KvDbObjectId block) {
    std::vector<std::pair<double, double>> lines;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(block.openOrThrow().get());
    for (const KvDbObjectIteratorPtr it = record->newEntityIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(it->entity().get());
      lines.emplace_back(line ? line->fetchStartPoint().x : -1,
                         line ? line->fetchEndPoint().x : -1);
    }
    return lines;
  }
  static KvResBufPtr xdataOf(KvDbObjectId id, const KvChar* app) {
    return id.openOrThrow()->xDataFor(KvString(app));
  }
  // The start x of the block's lines in draw order; empty without a draw-order table.
  static std::vector<double> drawOrderStarts(KvDbObjectId block) {
    std::vector<double> starts;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(block.openOrThrow().get());
    const KvSmartPtr<KvDbSortentsTable> order = record->sortentsTable(false);
    if (!order) return starts;
    KvArray<KvDbObjectId> ids;
    order->collectDrawOrder(ids);
    for (const KvDbObjectId& id : ids)
      starts.push_back(KvDbLine::cast(id.openOrThrow().get())->fetchStartPoint().x);
    return starts;
  }
  static void putDrawOrder(KvDbObjectId block, const KvArray<KvDbObjectId>& ids) {
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->sortentsTable(true, KvDb::openForWriting)
        ->applyRelativeOrder(ids);
  }
  // An xrecord holding one 90 item, stored under the key of the dictionary.
  static void storeMarked(KvDbObjectId dictionary, const KvChar* key, int32_t mark) {
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    x->storeResBufChain(KvResBuf::newWithInt32(90, mark).get());
    KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(key), x.get());
  }
  static int32_t markOf(KvDbObjectId dictionary, const KvChar* key) {
    const KvDbObjectId id =
        KvDbDictionary::cast(dictionary.openOrThrow().get())->idFor(KvString(key));
    if (id.isNull()) return 0;
    const KvResBufPtr items = KvDbXrecord::cast(id.openOrThrow().get())->dataChain(nullptr);
    return items ? items->intValue() : 0;
  }
  // The layer-state dictionary in the layer table's extension dictionary, made when missing.
  static KvDbObjectId layerStatesOf(KvDbDatabase* db) {
    const KvDbObjectPtr layers = db->layerTableId().openOrThrow(KvDb::openForWriting);
    layers->ensureExtensionDictionary();
    const KvDbDictionaryPtr extension = KvDbDictionary::cast(
        layers->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId found = extension->idFor(KvString(u"ACAD_LAYERSTATES"));
    if (!found.isNull()) return found;
    return extension->store(KvString(u"ACAD_LAYERSTATES"), KvDbDictionary::createInstance().get());
  }
  static KvString nameOf(KvDbObjectId record) {
    return KvDbSymbolTableRecord::cast(record.openOrThrow().get())->fetchName();
  }

  KvSmartPtr<KvDbDatabase> source;
};

TEST_F(ImportBlock, UnknownBlocksAndNamesTakenByAnotherSourceBlockAreRefused) {
  addBlock(source.get(), u"B");
  addBlock(source.get(), u"C");
  EXPECT_EQ(errorRaisedBy(
                [&] { database->importBlock(source.get(), KvString(u"NONE"), KvString(u"X")); }),
            eInvalidBlockName);
  EXPECT_EQ(
      errorRaisedBy([&] { database->importBlock(source.get(), KvString(u"B"), KvString(u"C")); }),
      eSelfReference);
  EXPECT_EQ(errorRaisedBy([&] { database->importBlock(nullptr, KvString(u"B"), KvString(u"B")); }),
            eNoDatabase);
  // A failed import leaves neither a block nor an open transaction behind.
  EXPECT_TRUE(recordOf(database->blockTableId(), u"C").isNull());
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST_F(ImportBlock, ImportingUnderAnExistingNameRedefinesTheBlockInPlace) {
  const KvDbObjectId from = addBlock(source.get(), u"B");
  addLine(from, KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0));
  addLine(from, KvGePoint3d(3, 0, 0), KvGePoint3d(4, 0, 0));
  const KvDbObjectId existing = addBlock(database.get(), u"B");
  addLine(existing, KvGePoint3d(9, 0, 0), KvGePoint3d(9, 1, 0));
  const KvDbObjectId insertId =
      KvDbBlockTableRecord::query(
          database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(KvDbBlockReference::createInstance().get());
  KvDbBlockReference::cast(insertId.openOrThrow(KvDb::openForWriting).get())
      ->putBlockRecordId(existing);

  const KvDbObjectId made = database->importBlock(source.get(), KvString(u"B"), KvString(u"B"));
  EXPECT_EQ(made, existing);
  EXPECT_EQ(recordOf(database->blockTableId(), u"B"), existing);
  EXPECT_EQ(linesOf(existing), (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
  // The block's references stay with it.
  KvArray<KvDbObjectId> references;
  KvDbBlockTableRecord::query(existing.openOrThrow(KvDb::openForWriting).get())
      ->blockReferenceIds(references);
  EXPECT_EQ(std::vector<KvDbObjectId>(references.begin(), references.end()),
            std::vector<KvDbObjectId>{insertId});
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST_F(ImportBlock, AnOrdinaryBlockKeepsItsBasePointAndUnitsAndIsCopiedAsAMove) {
  const KvDbObjectId from = addBlock(source.get(), u"B");
  {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecord::query(from.openOrThrow(KvDb::openForWriting).get());
    block->putOrigin(KvGePoint3d(1, 2, 3));
    block->putInsertUnits(4);
  }
  addLine(from, KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));
  const KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(kvrxEventService().get());
  ASSERT_TRUE(events);
  const KvSmartPtr<ImportListener> listener = KvRxObjectImpl<ImportListener>::createObject();
  events->addReactor(listener.get());
  const KvDbObjectId made = database->importBlock(source.get(), KvString(u"B"), KvString(u"C"));
  events->removeReactor(listener.get());
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(made.openOrThrow().get());
  EXPECT_TRUE(record->fetchOrigin().isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_EQ(record->fetchInsertUnits(), 4);
  // Not model space: the contents come unmoved.
  EXPECT_EQ(linesOf(made), (std::vector<std::pair<double, double>>{{5, 6}}));
  EXPECT_EQ(listener->startedInto, database.get());
  EXPECT_EQ(listener->startedFrom, source.get());
  EXPECT_EQ(listener->context, KvDbCloneContext::kObjectMove);
  EXPECT_EQ(listener->policy, KvDbDuplicateRecord::kIgnore);
}

// The records of the source's layer, linetype, dimension style, application and text style
// tables come along whether the block uses them or not; a name the destination has keeps the
// destination's own record.
TEST_F(ImportBlock, TheSourcesTableRecordsComeAlongAndExistingNamesKeepTheirOwn) {
  addLine(addBlock(source.get(), u"B"), KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const auto addLayer = [](KvDbDatabase* db, const KvChar* name, bool off) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    layer->putOff(off);
    return addRecord(db->layerTableId(), layer.get(), name);
  };
  addLayer(source.get(), u"ONLYTHERE", false);
  addLayer(source.get(), u"SHARED", true);
  const KvDbObjectId shared = addLayer(database.get(), u"SHARED", false);
  const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
  app->putName(KvString(u"SOURCEAPP"));
  addRecord(source->regAppTableId(), app.get(), u"SOURCEAPP");
  database->importBlock(source.get(), KvString(u"B"), KvString(u"B"));
  EXPECT_FALSE(recordOf(database->layerTableId(), u"ONLYTHERE").isNull());
  EXPECT_FALSE(recordOf(database->regAppTableId(), u"SOURCEAPP").isNull());
  EXPECT_EQ(recordOf(database->layerTableId(), u"SHARED"), shared);
  EXPECT_FALSE(KvDbLayerTableRecord::cast(shared.openOrThrow().get())->isOff());
}

TEST_F(ImportBlock, ModelSpaceComesInMovedByMinusItsInsertionBase) {
  source->databaseImpl()->header_.vars.INSBASE = KvGePoint3d(10, 20, 0);
  addLine(source->modelSpaceBlockId(), KvGePoint3d(10, 20, 0), KvGePoint3d(11, 20, 0));
  const KvDbObjectId made =
      database->importBlock(source.get(), KvString(u"*Model_Space"), KvString(u"M"));
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(nameOf(made), KvString(u"M"));
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(made.openOrThrow().get());
  EXPECT_TRUE(record->fetchOrigin().isEqualTo(KvGePoint3d()));
  ASSERT_EQ(linesOf(made).size(), 1u);
  const KvDbObjectIteratorPtr it = record->newEntityIterator();
  const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(it->entity().get());
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->fetchStartPoint().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(line->fetchEndPoint().isEqualTo(KvGePoint3d(1, 0, 0)));
  EXPECT_EQ(line->ownerObjectId(), made);
  EXPECT_EQ(line->owningDatabase(), database.get());
}

TEST_F(ImportBlock, AnEnhancedBlockGetsItsDynamicBlockNames) {
  const KvDbObjectId from = addBlock(source.get(), u"D");
  addLine(from, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  {
    const KvDbObjectPtr block = from.openOrThrow(KvDb::openForWriting);
    block->ensureExtensionDictionary();
    KvDbDictionary::cast(block->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_ENHANCEDBLOCK"), KvDbXrecord::createInstance().get());
  }
  const KvDbObjectId made = database->importBlock(source.get(), KvString(u"D"), KvString(u"Door"));
  const KvDbObjectId extension = made.openOrThrow()->extensionDictionaryId();
  ASSERT_FALSE(extension.isNull());
  EXPECT_FALSE(KvDbDictionary::cast(extension.openOrThrow().get())
                   ->idFor(KvString(u"ACAD_ENHANCEDBLOCK"))
                   .isNull());
  const KvResBufPtr name = xdataOf(made, u"AcDbDynamicBlockTrueName");
  ASSERT_TRUE(name && name->nextInChain());
  EXPECT_EQ(name->nextInChain()->stringValue(), KvString(u"Door"));
  const KvResBufPtr guid = xdataOf(made, u"AcDbDynamicBlockGUID");
  ASSERT_TRUE(guid && guid->nextInChain());
  const std::string text(guid->nextInChain()->stringValue().toAnsi());
  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
  ASSERT_EQ(text.size(), 38u) << text;
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text[9], '-');
  EXPECT_FALSE(recordOf(database->regAppTableId(), u"AcDbDynamicBlockGUID").isNull());
  // A plain block gets none.
  const KvSmartPtr<KvDbDatabase> plainSource = newDrawing(0);
  addBlock(plainSource.get(), u"P");
  const KvDbObjectId plain =
      database->importBlock(plainSource.get(), KvString(u"P"), KvString(u"P"));
  EXPECT_FALSE(xdataOf(plain, u"AcDbDynamicBlockTrueName"));
}

// An import announces itself, its copied contents and its end. A listener refusing the copied
// contents makes the import fail: it hears the abort of the insert at once, the copy's abort,
// and the insert's abort again as the import ends; the destination keeps no trace of the block.
TEST_F(ImportBlock, TheImportIsAnnouncedAndARefusalRollsItBack) {
  addLine(addBlock(source.get(), u"B"), KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(kvrxEventService().get());
  ASSERT_TRUE(events);
  const struct {
    const char* name;
    bool refuses;
    std::vector<std::string> log;
  } cases[] = {
      {"B1",
       false,
       {"insert starting B1", "clone starting", "objects copied", "translation", "clone finished",
        "insert finished"}},
      {"B2",
       true,
       {"insert starting B2", "clone starting", "objects copied", "insert aborted", "clone aborted",
        "insert aborted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<ImportListener> listener = KvRxObjectImpl<ImportListener>::createObject();
    listener->refuses = c.refuses;
    events->addReactor(listener.get());
    const KvString name = KvString(c.name, kvCodePageUtf8);
    KvResult result = eOk;
    try {
      database->importBlock(source.get(), KvString(u"B"), name);
    } catch (const KvError& error) {
      result = error.resultCode();
    }
    events->removeReactor(listener.get());
    EXPECT_EQ(listener->log, c.log);
    EXPECT_EQ(result, c.refuses ? eInvalidInput : eOk);
    EXPECT_EQ(recordOf(database->blockTableId(), name.wideText()).isNull(), c.refuses);
    EXPECT_EQ(database->transactionDepth(), 0);
  }
}

// What comes with an import besides the entities: the draw order of the imported block and of
// the blocks that come along, the block's extension entries but the associative network, and
// the layer states the destination does not name yet (its own keep their content).
TEST_F(ImportBlock, TheImportKeepsDrawOrdersExtensionEntriesAndLayerStates) {
  const KvDbObjectId imported = addBlock(source.get(), u"B");
  const KvDbObjectId l1 = addLine(imported, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvDbObjectId l2 = addLine(imported, KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0));
  const KvDbObjectId l3 = addLine(imported, KvGePoint3d(2, 0, 0), KvGePoint3d(3, 0, 0));
  putDrawOrder(imported, {l3, l1, l2});
  const KvDbObjectId along = addBlock(source.get(), u"P");
  const KvDbObjectId p1 = addLine(along, KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));
  const KvDbObjectId p2 = addLine(along, KvGePoint3d(6, 0, 0), KvGePoint3d(7, 0, 0));
  putDrawOrder(along, {p2, p1});
  {
    const KvDbObjectPtr block = imported.openOrThrow(KvDb::openForWriting);
    block->ensureExtensionDictionary();
    storeMarked(block->extensionDictionaryId(), u"KEEP", 3);
    storeMarked(block->extensionDictionaryId(), u"ACAD_ASSOCNETWORK", 4);
  }
  storeMarked(layerStatesOf(source.get()), u"S1", 2);
  storeMarked(layerStatesOf(source.get()), u"S2", 2);
  storeMarked(layerStatesOf(database.get()), u"S1", 1);

  const KvDbObjectId made = database->importBlock(source.get(), KvString(u"B"), KvString(u"B1"));
  EXPECT_EQ(drawOrderStarts(made), (std::vector<double>{2, 0, 1}));
  const KvDbObjectId copied = recordOf(database->blockTableId(), u"P");
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(drawOrderStarts(copied), (std::vector<double>{6, 5}));
  const KvDbObjectId extension = made.openOrThrow()->extensionDictionaryId();
  ASSERT_FALSE(extension.isNull());
  EXPECT_EQ(markOf(extension, u"KEEP"), 3);
  EXPECT_EQ(markOf(extension, u"ACAD_ASSOCNETWORK"), 0);
  const KvDbObjectId states = layerStatesOf(database.get());
  EXPECT_EQ(markOf(states, u"S1"), 1) << "the destination's own state wins";
  EXPECT_EQ(markOf(states, u"S2"), 2);
}

// The other blocks of the source come along with their entities, whose references the
// translation fixes after the blocks joined the table; importing from the same source again
// finds them there.
TEST_F(ImportBlock, OtherBlocksComeAlongWithTheirEntitiesAndASecondImportFollows) {
  const KvDbObjectId dynamic = addBlock(source.get(), u"D");
  addLine(dynamic, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  {
    const KvDbObjectPtr block = dynamic.openOrThrow(KvDb::openForWriting);
    block->ensureExtensionDictionary();
    KvDbDictionary::cast(block->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_ENHANCEDBLOCK"), KvDbXrecord::createInstance().get());
  }
  const KvDbObjectId plain = addBlock(source.get(), u"P");
  addLine(plain, KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));

  const KvDbObjectId first = database->importBlock(source.get(), KvString(u"D"), KvString(u"D1"));
  const KvDbObjectId along = recordOf(database->blockTableId(), u"P");
  ASSERT_FALSE(along.isNull());
  EXPECT_EQ(linesOf(along), (std::vector<std::pair<double, double>>{{5, 6}}));
  {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(along.openOrThrow().get());
    const KvDbObjectIteratorPtr it = record->newEntityIterator();
    ASSERT_FALSE(it->done());
    EXPECT_EQ(it->objectId().database(), database.get());
    EXPECT_EQ(it->entity()->ownerObjectId(), along);
  }
  const KvDbObjectId second = database->importBlock(source.get(), KvString(u"P"), KvString(u"P1"));
  const KvDbObjectId third = database->importBlock(source.get(), KvString(u"D"), KvString(u"D2"));
  EXPECT_EQ(linesOf(second), (std::vector<std::pair<double, double>>{{5, 6}}));
  EXPECT_EQ(linesOf(third), (std::vector<std::pair<double, double>>{{0, 1}}));
  EXPECT_FALSE(xdataOf(second, u"AcDbDynamicBlockTrueName"));
  // Every enhanced import gets a GUID of its own.
  const KvResBufPtr guid1 = xdataOf(first, u"AcDbDynamicBlockGUID");
  const KvResBufPtr guid2 = xdataOf(third, u"AcDbDynamicBlockGUID");
  ASSERT_TRUE(guid1 && guid1->nextInChain() && guid2 && guid2->nextInChain());
  EXPECT_NE(guid1->nextInChain()->stringValue(), guid2->nextInChain()->stringValue());
  EXPECT_EQ(database->transactionDepth(), 0);
}

}  // namespace

}  // namespace kvdbimportblocktest
