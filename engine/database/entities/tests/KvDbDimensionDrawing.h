// A drawing for the dimension tests: a dimension style table holding "Standard", which draws its
// text in the text style "Standard" of the text style table, and a block table holding one block
// of the name the test gives.
#ifndef KV_DB_DIMENSION_DRAWING_H
#define KV_DB_DIMENSION_DRAWING_H

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"

class KvDbDimensionDrawing : public KvDbEntitiesTest {
 protected:
  explicit KvDbDimensionDrawing(const KvChar* blockName) : blockName_(blockName) {}

  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.dimStyleTable = database->addObject(KvDbDimStyleTable::createInstance().get());
    ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    textStyle = addRecord(database->textStyleTableId(),
                          KvDbTextStyleTableRecord::createInstance().get(), u"Standard");
    style = addRecord(database->dimStyleTableId(), KvDbDimStyleTableRecord::createInstance().get(),
                      u"Standard");
    KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())
        ->putDimtxsty(textStyle);
    block = addRecord(database->blockTableId(), KvDbBlockTableRecord::createInstance().get(),
                      blockName_);
  }

  static KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record,
                                const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }

  KvDbObjectId style;
  KvDbObjectId textStyle;
  KvDbObjectId block;

 private:
  const KvChar* blockName_;
};

#endif  // KV_DB_DIMENSION_DRAWING_H
