#include <gtest/gtest.h>

#include <vector>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbDictionary.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbclonestandardobjectstest {

namespace {

class CloneStandardObjectsTest : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    target = newDrawing(0);
  }
  void TearDown() override {
    target = nullptr;
    KvDbDimStyleTest::TearDown();
  }

  static KvDbObjectId addLayer(KvDbDatabase* db, const KvChar* name) {
    return addRecord(db->layerTableId(), KvDbLayerTableRecord::createInstance().get(), name);
  }
  KvDbObjectId addLine(KvDbObjectId layer) {
    const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = space->addEntity(line.get());
    EXPECT_EQ(line->putLayerId(layer), eOk);
    return id;
  }
  static KvDbCloneIdPair pairOf(const KvDbIdMapping& map, KvDbObjectId key) {
    KvDbCloneIdPair pair{key, KvDbObjectId()};
    EXPECT_TRUE(map.lookup(pair)) << "no pair";
    return pair;
  }
  static KvString nameOf(KvDbObjectId record) {
    return KvDbSymbolTableRecord::cast(record.openOrThrow().get())->fetchName();
  }
  // An entry holding one text, stored under the key of the dictionary.
  static KvDbObjectId storeEntry(KvDbObjectId dictionaryId, const KvChar* key) {
    const KvSmartPtr<KvDbXrecord> entry = KvDbXrecord::createInstance();
    EXPECT_EQ(entry->storeResBufChain(KvResBuf::createWithString(1, key).get()), eOk);
    return KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(key), entry.get());
  }
  static KvString textOf(KvDbObjectId entry) {
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::cast(entry.openOrThrow().get());
    const KvResBufPtr chain = record->dataChain(entry.database());
    return chain ? chain->stringValue() : KvString();
  }
  static KvDbObjectId layerOf(KvDbObjectId entity) {
    return KvSmartPtr<KvDbEntity>::fromObject(entity.openOrThrow().get())->layerObjectId();
  }

  KvSmartPtr<KvDbDatabase> target;
};

}  // namespace

TEST_F(CloneStandardObjectsTest, StandardRecordsMapToTheDestinationsOwn) {
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  database->mapStandardObjects(map);
  database->mergeStandardContent(map);

  const struct {
    const char* what;
    KvDbObjectId source;
    KvDbObjectId destination;
  } cases[] = {
      {"layer 0", recordOf(database->layerTableId(), u"0"),
       recordOf(target->layerTableId(), u"0")},
      {"linetype Continuous", database->continuousLinetypeId(), target->continuousLinetypeId()},
      {"linetype ByLayer", database->byLayerLinetypeId(), target->byLayerLinetypeId()},
      {"text style Standard", recordOf(database->textStyleTableId(), u"Standard"),
       recordOf(target->textStyleTableId(), u"Standard")},
      {"dimension style Standard", recordOf(database->dimStyleTableId(), u"Standard"),
       recordOf(target->dimStyleTableId(), u"Standard")},
      {"application ACAD", recordOf(database->regAppTableId(), u"ACAD"),
       recordOf(target->regAppTableId(), u"ACAD")},
      {"layer table", database->layerTableId(), target->layerTableId()},
      {"model space", database->modelSpaceBlockId(), target->modelSpaceBlockId()},
      {"named objects dictionary", database->namedObjectsDictionaryId(),
       target->namedObjectsDictionaryId()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.source.isNull());
    ASSERT_FALSE(c.destination.isNull());
    const KvDbCloneIdPair pair = pairOf(map, c.source);
    EXPECT_EQ(pair.value, c.destination);
    EXPECT_FALSE(pair.cloned);
    EXPECT_TRUE(pair.ownerTranslated);
  }
}

TEST_F(CloneStandardObjectsTest, WithinOneDatabaseNothingIsMapped) {
  KvStaticRxObject<KvDbIdMappingImpl> same(database.get(), database.get(), KvDbCloneContext::kDeepCopy);
  database->mapStandardObjects(same);
  EXPECT_TRUE(kvdbLivePairs(same).empty());
  KvStaticRxObject<KvDbIdMappingImpl> noSource(nullptr, target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  try {
    database->mapStandardObjects(noSource);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNoDatabase);
  }
}

TEST_F(CloneStandardObjectsTest, DefpointsIsMadeInTheDestinationBeforeAnyClone) {
  const KvDbObjectId defpoints = addLayer(database.get(), u"Defpoints");
  ASSERT_TRUE(recordOf(target->layerTableId(), u"Defpoints").isNull());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  database->mapStandardObjects(map);
  const KvDbObjectId made = recordOf(target->layerTableId(), u"Defpoints");
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(pairOf(map, defpoints).value, made);
}

TEST_F(CloneStandardObjectsTest, RecordsTheDestinationLacksAreClonedIntoItsTable) {
  const KvDbObjectId walls = addLayer(database.get(), u"Walls");
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  database->mapStandardObjects(map);
  database->mergeStandardContent(map);
  const KvDbObjectId cloned = recordOf(target->layerTableId(), u"Walls");
  ASSERT_FALSE(cloned.isNull());
  const KvDbCloneIdPair pair = pairOf(map, walls);
  EXPECT_EQ(pair.value, cloned);
  EXPECT_TRUE(pair.cloned);
  EXPECT_EQ(cloned.stub()->owner(), target->layerTableId());
}

TEST_F(CloneStandardObjectsTest, WblockedEntitiesReferToTheDestinationsRecords) {
  const KvDbObjectId onZero = addLine(recordOf(database->layerTableId(), u"0"));
  const KvDbObjectId onDoors = addLine(addLayer(database.get(), u"Doors"));
  KvArray<KvDbObjectId> ids;
  ids.pushBack(onZero);
  ids.pushBack(onDoors);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  database->copyObjectsForOtherDatabase(ids, target->modelSpaceBlockId(), map,
                                        KvDbDuplicateRecord::kIgnore);

  const KvDbObjectId zeroCopy = pairOf(map, onZero).value;
  const KvDbObjectId doorsCopy = pairOf(map, onDoors).value;
  ASSERT_FALSE(zeroCopy.isNull());
  ASSERT_FALSE(doorsCopy.isNull());
  EXPECT_EQ(zeroCopy.database(), target.get());
  EXPECT_EQ(layerOf(zeroCopy), recordOf(target->layerTableId(), u"0"));
  // The layer the destination lacked came along and joined its table.
  const KvDbObjectId doors = recordOf(target->layerTableId(), u"Doors");
  ASSERT_FALSE(doors.isNull());
  EXPECT_EQ(layerOf(doorsCopy), doors);
  EXPECT_EQ(nameOf(doors), KvString(u"Doors"));
  // Both copies are entities of the destination's model space.
  const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      target->modelSpaceBlockId().openOrThrow().get());
  std::vector<KvDbObjectId> inSpace;
  for (KvDbObjectId e = space->nextEntityId(KvDbObjectId()); !e.isNull();
       e = space->nextEntityId(e))
    inSpace.push_back(e);
  EXPECT_EQ(inSpace, (std::vector<KvDbObjectId>{zeroCopy, doorsCopy}));
}

TEST_F(CloneStandardObjectsTest, AnErasedObjectGivesNoCloneAndNoPair) {
  // Without undo the erased line is cut loose for good; kept by undo, it stays in the database.
  // The drawing has no undo until the second case starts a step.
  for (const bool keptByUndo : {false, true}) {
    SCOPED_TRACE(keptByUndo ? "kept by undo" : "erased for good");
    const KvDbObjectId line = addLine(recordOf(database->layerTableId(), u"0"));
    if (keptByUndo) database->startUndoStep();
    const KvDbObjectPtr opened = line.openOrThrow(KvDb::openForWriting);
    ASSERT_EQ(opened->setErased(true), eOk);
    opened->downgradeToRead();
    ASSERT_TRUE(line.objectErased());
    ASSERT_EQ(opened->id().isNull(), !keptByUndo);

    const int32_t targetObjects = target->handleTreeCount();
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
    KvArray<KvDbObjectId> clones;
    EXPECT_FALSE(database->cloneObjectForOtherDatabase(opened.get(), map,
                                                       target->modelSpaceBlockId(), &clones, true));
    KvDbCloneIdPair pair{line, KvDbObjectId()};
    EXPECT_FALSE(map.lookup(pair));
    EXPECT_TRUE(clones.isEmpty());
    // Nothing was copied from an object erased for good.
    if (!keptByUndo) EXPECT_EQ(target->handleTreeCount(), targetObjects);

    // The id loop cannot open it and leaves it out.
    KvArray<KvDbObjectId> ids;
    ids.pushBack(line);
    database->wblockCloneIdArray(ids, target->modelSpaceBlockId(), map);
    EXPECT_FALSE(map.lookup(pair));
  }
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(), KvDbCloneContext::kCopyToOtherDatabase);
  EXPECT_FALSE(database->cloneObjectForOtherDatabase(nullptr, map, KvDbObjectId(), nullptr, true));
}

TEST_F(CloneStandardObjectsTest, CloneHelpersWithoutTheirModules) {
  // No module registers the association network's clone context here.
  EXPECT_FALSE(database->assocNetCloneContext());
  // The dynamic block module is not linked into this program, so the class stays unknown.
  bool raised = false;
  try {
    database->dynamicBlockPurgePreventer();
  } catch (const KvError&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
}

}  // namespace kvdbclonestandardobjectstest

namespace kvdbclonestandardobjectstest {

TEST_F(CloneStandardObjectsTest, ADictionaryOnlyTheSourceHasIsMadeAndFilledByItsEntries) {
  // The destination goes without the dictionary (a new drawing has no colour dictionary; the
  // others are taken out of it); the source has it, with two entries of its own.
  const struct {
    const char* what;
    const char16_t* key;
    KvDbObjectId (KvDbDatabase::*dictionaryId)(bool);
  } cases[] = {
      {"colours", u"ACAD_COLOR", &KvDbDatabase::colorDictionaryId},
      {"materials", u"ACAD_MATERIAL", &KvDbDatabase::materialDictionaryId},
      {"table styles", u"ACAD_TABLESTYLE", &KvDbDatabase::tableStyleDictionaryId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    target = newDrawing(0);
    if (const KvDbObjectId own = (target.get()->*c.dictionaryId)(false); !own.isNull()) {
      const KvDbObjectPtr named =
          target->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting);
      KvDbDictionary::cast(named.get())->removeKey(KvString(c.key));
      ASSERT_EQ(own.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    }
    ASSERT_TRUE((target.get()->*c.dictionaryId)(false).isNull());
    const KvDbObjectId from = (database.get()->*c.dictionaryId)(true);
    const KvDbObjectId entries[] = {storeEntry(from, u"RED"), storeEntry(from, u"BLUE")};

    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(),
                                            KvDbCloneContext::kCopyToOtherDatabase);
    database->mapStandardObjects(map);
    // Mapping the standard objects makes none of these and pairs nothing for them.
    EXPECT_TRUE((target.get()->*c.dictionaryId)(false).isNull());
    KvDbCloneIdPair unpaired{from, KvDbObjectId()};
    EXPECT_FALSE(map.lookup(unpaired));

    database->cloneDictionaryEntries(map, c.dictionaryId);
    const KvDbObjectId to = (target.get()->*c.dictionaryId)(false);
    ASSERT_FALSE(to.isNull());
    EXPECT_EQ(to.database(), target.get());
    const KvDbCloneIdPair made = pairOf(map, from);
    EXPECT_EQ(made.value, to);
    EXPECT_TRUE(made.cloned);
    EXPECT_TRUE(made.ownerTranslated);

    const KvDbDictionaryPtr there = KvDbDictionary::cast(to.openOrThrow().get());
    const KvDbDictionaryPtr here = KvDbDictionary::cast(from.openOrThrow().get());
    // Every entry of the source comes across: the standard ones it had and the two it was given.
    EXPECT_EQ(there->entryCount(), here->entryCount());
    for (const KvSmartPtr<KvDbDictionaryIterator> it = here->createIterator(1); !it->atEnd();
         it->advance()) {
      const KvString key = it->key();
      SCOPED_TRACE(key.toAnsi());
      // A standard entry the made dictionary already holds (the materials) stands for the
      // source's; the others are copies.
      const KvDbCloneIdPair pair = pairOf(map, it->id());
      EXPECT_TRUE(pair.ownerTranslated);
      ASSERT_EQ(there->idFor(key), pair.value);
      EXPECT_EQ(pair.value.database(), target.get());
      const KvDbObjectPtr copy = pair.value.openOrThrow();
      EXPECT_EQ(copy->ownerObjectId(), to);
      EXPECT_TRUE(copy->hasPersistentReactor(to));
      EXPECT_FALSE(copy->hasPersistentReactor(from));
      // The source's entry keeps its own dictionary.
      EXPECT_TRUE(it->id().openOrThrow()->hasPersistentReactor(from));
    }
    for (const KvDbObjectId& entry : entries) {
      const KvDbCloneIdPair pair = pairOf(map, entry);
      EXPECT_TRUE(pair.cloned);
      EXPECT_NE(pair.value, entry);
      EXPECT_EQ(textOf(pair.value), textOf(entry));
    }
  }
}

TEST_F(CloneStandardObjectsTest, AnObjectClonedForAnotherDrawingJoinsItsOwnerAndTheIdList) {
  const KvDbObjectId line = addLine(recordOf(database->layerTableId(), u"0"));
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), target.get(),
                                          KvDbCloneContext::kCopyToOtherDatabase);
  database->mapStandardObjects(map);
  KvArray<KvDbObjectId> clones;
  const KvDbObjectPtr source = line.openOrThrow();
  const KvDbObjectPtr clone = database->cloneObjectForOtherDatabase(
      source.get(), map, target->modelSpaceBlockId(), &clones, true);
  ASSERT_TRUE(clone);
  const KvDbCloneIdPair pair = pairOf(map, line);
  EXPECT_TRUE(pair.cloned);
  EXPECT_TRUE(pair.primary);
  EXPECT_TRUE(pair.ownerTranslated);
  EXPECT_EQ(pair.value, clone->id());
  EXPECT_EQ(pair.value.database(), target.get());
  EXPECT_EQ(clone->ownerObjectId(), target->modelSpaceBlockId());
  ASSERT_EQ(clones.length(), 1);
  EXPECT_EQ(clones[0], pair.value);
}

}  // namespace kvdbclonestandardobjectstest
