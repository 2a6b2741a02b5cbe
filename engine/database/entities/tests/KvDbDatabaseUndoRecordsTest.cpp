// Database undo records that name other objects and databases: a block record taking entities
// over from their owners, and the state of an external reference's records. Undo puts each
// back, redo does it again.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbLine.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"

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

}  // namespace

class DatabaseUndoRecords : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
};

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

}  // namespace kvdbdatabaseundorecordstest
