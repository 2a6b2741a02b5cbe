// Undo records that name other objects and databases: a block record taking entities over from
// their owners, an erase that knows its place in the owner's list, the state of an external
// reference's records and block record, the active long transaction and the pending transfer of
// an external drawing. Undo puts each back, redo does it again.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectUndo.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbUndoFiler.h"
#include "KvDbXrecord.h"

namespace kvdbdatabaseundorecordstest {

namespace {

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

std::vector<KvDbObjectId> entitiesOf(KvDbObjectId block) {
  const auto record = openAs<KvDbBlockTableRecord>(block, KvDb::openForReading);
  std::vector<KvDbObjectId> ids;
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id))
    ids.push_back(id);
  return ids;
}

KvDbObjectId ownerOf(KvDbObjectId entity) {
  return entity.openOrThrow(KvDb::openForReading)->ownerObjectId();
}

uint8_t flagsOf(KvDbObjectId record) {
  const KvSmartPtr<KvDbObject> object = record.openOrThrow(KvDb::openForReading);
  return KvDbSymbolTableRecordImpl::of(object.get())->flagBits();
}

// A new block record of the name in the drawing's block table.
KvDbObjectId addBlock(KvDbDatabase* drawing, const KvChar* name) {
  const auto part = KvDbBlockTableRecord::createInstance();
  part->putName(KvString(name));
  return openAs<KvDbSymbolTable>(drawing->blockTableId())->addRecord(part.get());
}

// Lines from (1,0,0) on, appended to the block.
std::vector<KvDbObjectId> addLines(KvDbObjectId block, int count) {
  std::vector<KvDbObjectId> lines;
  for (int i = 0; i < count; ++i) {
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(i + 1, 0, 0));
    lines.push_back(openAs<KvDbBlockTableRecord>(block)->addEntity(line.get()));
  }
  return lines;
}

std::vector<KvDbCloneIdPair> pairsOf(const KvDbIdMapping* mapping) {
  return mapping ? kvdbLivePairs(*mapping) : std::vector<KvDbCloneIdPair>();
}

}  // namespace

class DatabaseUndoRecords : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
};

// Taking back, with nothing recorded (as a save's rollback does), a transaction that made a
// polyface mesh erases its faces and vertices, each of which changes the mesh's counts: the mesh
// stays open through the run of its entries and announces its change once, not after each.
TEST_F(DatabaseUndoRecords, TakingBackAPolyfaceMeshAnnouncesTheMeshOnceForItsEntries) {
  class Changes : public KvStaticRxObject<KvDbDatabaseReactor> {
   public:
    void objectChanged(const KvDbDatabase*, const KvDbObject* object) override {
      ++counts[object->objectHandle().value()];
    }

    std::map<uint64_t, int> counts;
  } changes;
  database->startUndoStep();
  database->startTransaction();
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::createInstance();
    for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0),
                                  KvGePoint3d(2, 0, 0)}) {
      const KvSmartPtr<KvDbPolyFaceMeshVertex> v = KvDbPolyFaceMeshVertex::createInstance();
      v->putPosition(at);
      mesh->appendVertex(v.get());
    }
    for (const std::array<int16_t, 3>& corners :
         {std::array<int16_t, 3>{1, 2, 3}, std::array<int16_t, 3>{1, 3, 4},
          std::array<int16_t, 3>{2, 5, 3}}) {
      const KvSmartPtr<KvDbFaceRecord> face = KvDbFaceRecord::createInstance();
      for (int32_t i = 0; i < 3; ++i) face->putVertexAt(i, corners[size_t(i)]);
      mesh->appendFaceRecord(face.get());
    }
    id = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(mesh.get());
  }
  const uint64_t handle = id.handle().value();
  database->endTransaction();
  KvDbUndoFiler* filer = kvdbExistingUndoFiler(database.get());
  ASSERT_NE(filer, nullptr);
  database->addReactor(&changes);
  database->suspendUndoRecording(true);
  filer->undoToMark(0);
  database->suspendUndoRecording(false);
  database->removeReactor(&changes);
  EXPECT_TRUE(id.objectErased());
  EXPECT_EQ(changes.counts[handle], 1);
  // The five vertices, three faces and the sequence end follow the mesh's handle.
  for (uint64_t entry = handle + 1; entry <= handle + 9; ++entry)
    EXPECT_TRUE(database->getObjectIdByHandle(KvDbHandle(entry)).objectErased()) << entry;
}

TEST_F(DatabaseUndoRecords, UndoingAnEraseLeavesTheBlockInItsOrder) {
  // A plain erase leaves the entity listed; an erase recorded with its position names it for a
  // container that took the entity out of its list, and undo puts it back there.
  for (const bool takenOut : {false, true}) {
    SCOPED_TRACE(takenOut ? "taken out of the list" : "left in the list");
    const KvDbObjectId block = addBlock(database.get(), takenOut ? u"OUT" : u"IN");
    const std::vector<KvDbObjectId> lines = addLines(block, 3);
    // Appending marked the list changed; only the put-back is to mark it again.
    openAs<KvDbBlockTableRecord>(block, KvDb::openForReading)->blockImpl()->statusWord_ &=
        uint16_t(~KvDbBlockStatus::kEntitiesChanged);
    database->startUndoStep();
    {
      const KvDbObjectPtr middle = lines[1].openOrThrow(KvDb::openForWriting);
      ASSERT_EQ(middle->setErased(true), eOk);
      if (takenOut) {
        const auto record = openAs<KvDbBlockTableRecord>(block, KvDb::openForReading);
        record->blockImpl()->removeEntityId(lines[1]);
        // A record of its own, after the one of the erase.
        middle->requireOpenForWrite(false, true);
        kvdbReportEraseUndoPositioned(middle->undoRecorder(), true, 1, block);
      }
    }
    EXPECT_EQ(entitiesOf(block), (std::vector<KvDbObjectId>{lines[0], lines[2]}));

    database->undo();
    EXPECT_EQ(entitiesOf(block), lines);
    EXPECT_FALSE(lines[1].objectErased());
    EXPECT_EQ(ownerOf(lines[1]), block);
    const auto record = openAs<KvDbBlockTableRecord>(block, KvDb::openForReading);
    EXPECT_EQ((record->blockImpl()->statusWord_ & KvDbBlockStatus::kEntitiesChanged) != 0,
              takenOut);
    EXPECT_EQ(record->blockImpl()->ownedIds().size(), 3u);

    database->redo();
    EXPECT_TRUE(lines[1].objectErased());
    EXPECT_EQ(entitiesOf(block), (std::vector<KvDbObjectId>{lines[0], lines[2]}));
  }
}

TEST_F(DatabaseUndoRecords, UndoPutsTakenEntitiesBackInPlaceAndRedoTakesThemAgain) {
  const KvDbObjectId model = database->modelSpaceBlockId();
  std::vector<KvDbObjectId> lines;
  for (int i = 0; i < 3; ++i) {
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(i + 1, 0, 0));
    lines.push_back(openAs<KvDbBlockTableRecord>(model)->addEntity(line.get()));
  }
  const KvDbObjectId block = addBlock(database.get(), u"PART");

  database->startUndoStep();
  kvdbTakeOverEntities(block, true, {lines[1], lines[2]});
  EXPECT_EQ(entitiesOf(model), std::vector<KvDbObjectId>{lines[0]});
  EXPECT_EQ(entitiesOf(block), (std::vector<KvDbObjectId>{lines[1], lines[2]}));
  EXPECT_EQ(ownerOf(lines[1]), block);
  EXPECT_EQ(flagsOf(block) & 0x02, 0x02);

  database->undo();
  EXPECT_EQ(entitiesOf(model), lines);
  EXPECT_TRUE(entitiesOf(block).empty());
  EXPECT_EQ(ownerOf(lines[1]), model);
  EXPECT_EQ(ownerOf(lines[2]), model);
  EXPECT_EQ(flagsOf(block) & 0x02, 0);

  database->redo();
  EXPECT_EQ(entitiesOf(model), std::vector<KvDbObjectId>{lines[0]});
  EXPECT_EQ(entitiesOf(block), (std::vector<KvDbObjectId>{lines[1], lines[2]}));
  EXPECT_EQ(ownerOf(lines[2]), block);
  EXPECT_EQ(flagsOf(block) & 0x02, 0x02);
}

TEST_F(DatabaseUndoRecords, AMoveRecordNeedsAPositionForEveryEntity) {
  const auto line = KvDbLine::createInstance();
  const KvDbObjectId id =
      openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(line.get());
  const KvDbObjectId block = addBlock(database.get(), u"PART");
  database->startUndoStep();
  EXPECT_THROW(kvdbRecordEntityMove(block, false, {id, id}, {0}), KvError);
}

TEST_F(DatabaseUndoRecords, AnXrefStateComesBackAfterTheXrefDatabaseWasLetGo) {
  KvSmartPtr<KvDbDatabase> xref = newDatabase();
  xref->createDefaultObjects(0);
  const KvDbObjectId block = addBlock(xref.get(), u"PART");
  database->startUndoStep();
  database->recordXrefStateUndo(xref.get());
  {
    const auto record = openAs<KvDbSymbolTableRecord>(block);
    record->putName(KvString(u"HOST$0$PART"));
    KvDbSymbolTableRecordImpl* impl = KvDbSymbolTableRecordImpl::of(record.get());
    impl->putFlagBits(uint8_t(impl->flagBits() | KvDbRecordFlags::kXrefDependent));
  }
  // Only the undo filer holds the external database now; a record that kept its address alone
  // would replay into freed memory.
  xref = nullptr;
  database->undo();
  {
    const auto record = openAs<KvDbSymbolTableRecord>(block, KvDb::openForReading);
    EXPECT_EQ(record->fetchName(), KvString(u"PART"));
    EXPECT_FALSE(record->isDependent());
  }
  // The replay recorded the state it replaced, for redo.
  database->redo();
  const auto record = openAs<KvDbSymbolTableRecord>(block, KvDb::openForReading);
  EXPECT_EQ(record->fetchName(), KvString(u"HOST$0$PART"));
  EXPECT_TRUE(record->isDependent());
}

TEST_F(DatabaseUndoRecords, AnXrefStateGivesEachRecordBackToTheTableItsStateBelongsTo) {
  // Merged, an external drawing's records depend on it and the host's tables own them;
  // separated, they are the drawing's own again. Undo of a separation merges them back, redo
  // separates them again.
  KvSmartPtr<KvDbDatabase> xref = newDatabase();
  xref->createDefaultObjects(0);
  addBlock(xref.get(), u"PART");
  {
    const auto dashed = KvDbLinetypeTableRecord::createInstance();
    dashed->putName(KvString(u"DASHED"));
    openAs<KvDbSymbolTable>(xref->linetypeTableId())->addRecord(dashed.get());
  }
  const struct {
    const char* name;
    KvDbObjectId xrefTable;
    KvDbObjectId hostTable;
    const KvChar* plain;
    const KvChar* merged;
  } cases[] = {
      {"block", xref->blockTableId(), database->blockTableId(), u"PART", u"SITE|PART"},
      {"dimension style", xref->dimStyleTableId(), database->dimStyleTableId(), u"Standard",
       u"SITE|Standard"},
      {"linetype", xref->linetypeTableId(), database->linetypeTableId(), u"DASHED",
       u"SITE|DASHED"},
  };
  std::vector<KvDbObjectId> records;
  for (const auto& c : cases) {
    records.push_back(
        openAs<KvDbSymbolTable>(c.xrefTable, KvDb::openForReading)->fetchRecordId(c.plain));
    ASSERT_FALSE(records.back().isNull()) << c.name;
  }
  const auto setState = [&](bool merged) {
    for (size_t i = 0; i < records.size(); ++i) {
      const auto record = openAs<KvDbSymbolTableRecord>(records[i]);
      record->putName(KvString(merged ? cases[i].merged : cases[i].plain));
      KvDbSymbolTableRecordImpl* impl = KvDbSymbolTableRecordImpl::of(record.get());
      const uint8_t flags = impl->flagBits();
      impl->putFlagBits(merged ? uint8_t(flags | KvDbRecordFlags::kXrefDependent)
                               : uint8_t(flags & ~KvDbRecordFlags::kXrefDependent));
      record->assignOwnerId(merged ? cases[i].hostTable : cases[i].xrefTable);
    }
  };
  const auto expectState = [&](bool merged, const char* when) {
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(testing::Message() << cases[i].name << " after " << when);
      const auto record = openAs<KvDbSymbolTableRecord>(records[i], KvDb::openForReading);
      EXPECT_EQ(record->fetchName(), KvString(merged ? cases[i].merged : cases[i].plain));
      EXPECT_EQ(record->isDependent(), merged);
      EXPECT_EQ(record->ownerObjectId(), merged ? cases[i].hostTable : cases[i].xrefTable);
    }
  };
  setState(true);
  database->startUndoStep();
  database->recordXrefStateUndo(xref.get());
  setState(false);
  database->undo();
  expectState(true, "undo");
  database->redo();
  expectState(false, "redo");
}

TEST_F(DatabaseUndoRecords, ABlocksExternalReferenceStateComesBackWithUndoAndRedo) {
  KvSmartPtr<KvDbDatabase> xref = newDatabase();
  xref->createDefaultObjects(0);
  const KvDbObjectId xrefLine = addLines(xref->modelSpaceBlockId(), 1)[0];
  const KvDbObjectId block = addBlock(database.get(), u"XREF");
  const KvDbObjectId hostLine = addLines(database->modelSpaceBlockId(), 1)[0];
  // The state before: the external database with a transfer pending.
  auto mapping =
      KvRxObjectImpl<KvDbIdMappingImpl>::createObject(xref.get(), database.get(), KvDbCloneContext::kXrefAttach);
  mapping->setContextBlockId(block);
  KvDbCloneIdPair pair{xrefLine, hostLine};
  pair.cloned = true;
  pair.primary = true;
  mapping->record(pair);
  xref->setPendingLongTransaction(mapping);
  {
    const auto record = openAs<KvDbBlockTableRecord>(block);
    record->setXrefDatabase(xref.get());
    KvDbSymbolTableRecordImpl::of(record.get())->putFlagBits(0x04);
  }

  database->startUndoStep();
  kvdbRecordBlockXrefState(block);
  {
    const auto record = openAs<KvDbBlockTableRecord>(block);
    record->setXrefDatabase(nullptr);
    KvDbSymbolTableRecordImpl::of(record.get())->putFlagBits(0x0C);
  }
  xref->setPendingLongTransaction(nullptr);
  KvDbDatabase* const held = xref.get();
  // The host keeps the external database for its record: letting go of ours frees nothing.
  xref = nullptr;

  database->undo();
  {
    const auto record = openAs<KvDbBlockTableRecord>(block, KvDb::openForReading);
    ASSERT_EQ(record->xrefDatabase(), held);
    EXPECT_EQ(flagsOf(block), 0x04);
  }
  EXPECT_EQ(held->pendingLongTransactionId(), block);
  const KvDbIdMappingPtr back = held->pendingLongTransaction();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cloneContext(), KvDbCloneContext::kXrefAttach);
  EXPECT_EQ(back->contextBlockId(), block);
  const std::vector<KvDbCloneIdPair> pairs = pairsOf(back.get());
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].key, xrefLine);
  EXPECT_EQ(pairs[0].value, hostLine);
  EXPECT_TRUE(pairs[0].cloned);
  EXPECT_TRUE(pairs[0].primary);
  EXPECT_FALSE(pairs[0].ownerTranslated);

  database->redo();
  const auto record = openAs<KvDbBlockTableRecord>(block, KvDb::openForReading);
  EXPECT_EQ(record->xrefDatabase(), nullptr);
  EXPECT_EQ(flagsOf(block), 0x0C);
}

TEST_F(DatabaseUndoRecords, TheLongTransactionIsSetBackAndForth) {
  const auto first = KvDbXrecord::createInstance();
  const auto second = KvDbXrecord::createInstance();
  const struct {
    KvRxObject* before;
    KvRxObject* after;
  } cases[] = {{nullptr, first.get()}, {first.get(), second.get()}, {second.get(), nullptr}};
  for (const auto& c : cases) {
    database->setLongTransaction(c.before);
    database->startUndoStep();
    database->setLongTransaction(c.after);
    database->undo();
    EXPECT_EQ(database->longTransaction(), c.before);
    database->redo();
    EXPECT_EQ(database->longTransaction(), c.after);
  }
}

TEST_F(DatabaseUndoRecords, AnEndedTransferIsPendingAgainAfterUndo) {
  KvSmartPtr<KvDbDatabase> host = newDatabase();
  host->createDefaultObjects(0);
  const KvDbObjectId block = addBlock(host.get(), u"XREF");
  const std::vector<KvDbObjectId> keys = addLines(database->modelSpaceBlockId(), 2);
  const std::vector<KvDbObjectId> values = addLines(host->modelSpaceBlockId(), 2);
  auto mapping =
      KvRxObjectImpl<KvDbIdMappingImpl>::createObject(database.get(), host.get(), KvDbCloneContext::kXrefInsert);
  mapping->setDuplicatePolicy(KvDbDuplicateRecord::kReplace);
  mapping->setContextBlockId(block);
  for (size_t i = 0; i < keys.size(); ++i) {
    KvDbCloneIdPair pair{keys[i], values[i]};
    pair.ownerTranslated = i == 1;
    mapping->record(pair);
  }
  database->setPendingLongTransaction(mapping);
  const std::vector<KvDbCloneIdPair> before = kvdbLivePairs(*mapping);
  mapping = nullptr;

  database->startUndoStep();
  kvdbFinishPendingLongTransaction(database.get());
  EXPECT_FALSE(database->pendingLongTransaction());

  database->undo();
  const KvDbIdMappingPtr back = database->pendingLongTransaction();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sourceDatabase(), database.get());
  EXPECT_EQ(back->destinationDatabase(), host.get());
  EXPECT_EQ(back->cloneContext(), KvDbCloneContext::kXrefInsert);
  EXPECT_EQ(back->duplicatePolicy(), KvDbDuplicateRecord::kReplace);
  EXPECT_EQ(back->contextBlockId(), block);
  const std::vector<KvDbCloneIdPair> after = kvdbLivePairs(*back);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(after[i].value, before[i].value);
    EXPECT_EQ(after[i].ownerTranslated, before[i].ownerTranslated);
    EXPECT_EQ(after[i].cloned, before[i].cloned);
  }
  // The replay recorded the end again (code 13), which redo carries out.
  database->redo();
  EXPECT_FALSE(database->pendingLongTransaction());
}

TEST_F(DatabaseUndoRecords, EndingATransferLetsGoOfWhatItMergedIntoTheHost) {
  // This drawing is the external one: its records are listed in the host's tables and its
  // objects stand in for their copies there while the transfer is pending.
  KvSmartPtr<KvDbDatabase> host = newDatabase();
  host->createDefaultObjects(0);
  const KvDbObjectId block = addBlock(host.get(), u"XREF");
  const KvDbObjectId part = addBlock(database.get(), u"PART");
  const KvDbObjectId standard =
      openAs<KvDbSymbolTable>(database->dimStyleTableId(), KvDb::openForReading)
          ->fetchRecordId(KvString(u"Standard"));
  const KvDbObjectId continuous =
      openAs<KvDbSymbolTable>(database->linetypeTableId(), KvDb::openForReading)
          ->fetchRecordId(KvString(u"Continuous"));
  const struct {
    const char* name;
    KvDbObjectId hostTable;
    KvDbObjectId record;
  } listed[] = {
      {"block", host->blockTableId(), part},
      {"dimension style", host->dimStyleTableId(), standard},
      {"linetype", host->linetypeTableId(), continuous},
  };
  for (const auto& l : listed) {
    ASSERT_FALSE(l.record.isNull()) << l.name;
    openAs<KvDbSymbolTable>(l.hostTable)->tableImpl()->appendLoadedItem(l.record);
  }
  const std::vector<KvDbObjectId> keys = addLines(database->modelSpaceBlockId(), 2);
  const std::vector<KvDbObjectId> values = addLines(host->modelSpaceBlockId(), 2);
  auto mapping = KvRxObjectImpl<KvDbIdMappingImpl>::createObject(
      database.get(), host.get(), KvDbCloneContext::kXrefAttach);
  mapping->setContextBlockId(block);
  for (size_t i = 0; i < keys.size(); ++i) {
    mapping->record(KvDbCloneIdPair{keys[i], values[i]});
    keys[i].stub()->setAttachedValue(KvDbStubFlags::kRedirectTarget, values[i].stub());
    keys[i].stub()->setFlags(KvDbStubFlags::kRedirected);
  }
  database->setPendingLongTransaction(mapping);
  mapping = nullptr;
  const auto expectEnded = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(database->pendingLongTransaction());
    for (const KvDbObjectId key : keys) {
      EXPECT_FALSE(key.stub()->hasFlag(KvDbStubFlags::kRedirected));
      KvDbObjectId resolved = key;
      resolved.resolveRedirection();
      EXPECT_EQ(resolved.stub(), key.stub());
    }
    for (const auto& l : listed)
      EXPECT_FALSE(openAs<KvDbSymbolTable>(l.hostTable, KvDb::openForReading)->containsId(l.record))
          << l.name;
  };

  database->startUndoStep();
  kvdbFinishPendingLongTransaction(database.get());
  expectEnded("the end");

  // Undo makes the transfer pending again, with its objects standing in for their copies.
  database->undo();
  ASSERT_TRUE(database->pendingLongTransaction());
  for (size_t i = 0; i < keys.size(); ++i) {
    KvDbObjectId resolved = keys[i];
    resolved.resolveRedirection();
    EXPECT_EQ(resolved, values[i]);
  }
  database->redo();
  expectEnded("redo");
}

}  // namespace kvdbdatabaseundorecordstest
