// A drawing for the text tests: the entities test runtime plus a text style table with the
// styles "Standard" (first) and "Notes", and helpers that write a record to DXF and read it back.
#ifndef KV_DB_TEXT_TEST_SUPPORT_H
#define KV_DB_TEXT_TEST_SUPPORT_H

#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbSequenceEnd.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"

class KvDbTextTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    // The objects module, which registers the sequence end in a whole program, is not loaded
    // by the entities tests.
    if (!KvDbSequenceEnd::staticClass()) {
      KvDbSequenceEnd::registerClass();
      ownSequenceEnd = true;
    }
    standard = addTextStyle(database.get(), u"Standard");
    notes = addTextStyle(database.get(), u"Notes");
  }

  void TearDown() override {
    if (ownSequenceEnd) KvDbSequenceEnd::unregisterClass();
    KvDbEntitiesTest::TearDown();
  }

  static KvDbObjectId addTextStyle(KvDbDatabase* db, const KvChar* name) {
    KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
    if (ids.textStyleTable.isNull())
      ids.textStyleTable = db->addObject(KvDbTextStyleTable::createInstance().get());
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(ids.textStyleTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  // A database to read records into, with the same two styles.
  KvSmartPtr<KvDbDatabase> readerDatabase() {
    KvSmartPtr<KvDbDatabase> db = newDatabase();
    readerDrawing = std::make_unique<KvDbTestDrawing>(db.get());
    addTextStyle(db.get(), u"Standard");
    addTextStyle(db.get(), u"Notes");
    return db;
  }

  template <class T>
  KvSmartPtr<T> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return T::cast(id.openOrThrow(mode).get());
  }

  KvDbObjectId standard, notes;
  std::unique_ptr<KvDbTestDrawing> readerDrawing;
  bool ownSequenceEnd = false;
};

#endif  // KV_DB_TEXT_TEST_SUPPORT_H
