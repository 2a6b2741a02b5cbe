// A sheet's entities through the files that chain a block's entities (Release 13 to 2000). A
// reference to an annotative block composes itself after it is read by the current annotation
// scale, which while a sheet is current is that sheet's: its layout, the paper-space record's
// field after the record's entity list. The file must read back without recovery, with the
// entities in their order and the record's layout.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbEntityExtensions.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextPE.h"
#include "KvDbSymbolTable.h"
#include "KvMemoryStream.h"

namespace kvdbpaperspacelistfiletest {

namespace {

class PaperSpaceListFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    KvDbObjectId blockId;
    {
      const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
      block->putName(KvString(u"Mark"));
      blockId = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
      const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
      circle->putRadius(1);
      block->addEntity(circle.get());
      ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(block.get())
                    ->setAnnotative(block.get(), true),
                eOk);
    }
    {
      const KvSmartPtr<KvDbBlockTableRecord> sheet =
          openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId());
      for (double x : {10.0, 30.0}) {
        const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
        insert->putBlockRecordId(blockId);
        insert->putPosition(KvGePoint3d(x, 20, 0));
        references.push_back(sheet->addEntity(insert.get()));
        const KvDbObjectContextPtr scale = database->currentAnnotationScale();
        ASSERT_TRUE(scale);
        ASSERT_EQ(kvdbObjectContextPE(insert.get())->attachContext(insert.get(), scale.get()), eOk);
      }
      sheetLayout = sheet->owningLayoutId();
      ASSERT_FALSE(sheetLayout.isNull());
    }
    database->assignTILEMODE(false);
    ASSERT_FALSE(database->fetchTILEMODE());
  }

  // The handles of the live block references of the drawing's paper-space block, in its order.
  static std::vector<uint64_t> sheetReferences(KvDbDatabase* drawing) {
    std::vector<uint64_t> found;
    const KvSmartPtr<KvDbBlockTableRecord> sheet = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        drawing->paperSpaceBlockId().openOrThrow().get());
    const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
    KvDbObjectId id = sheet->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = sheet->nextEntityId(id))
      if (!id.objectErased() && KvDbBlockReference::query(id.openOrThrow().get()))
        found.push_back(uint64_t(id.handleValue()));
    return found;
  }

  std::vector<KvDbObjectId> references;
  KvDbObjectId sheetLayout;
};

}  // namespace

TEST_F(PaperSpaceListFile, ASheetOfAnnotativeReferencesReadsBackWithoutRecovery) {
  std::vector<uint64_t> made;
  for (const KvDbObjectId& id : references)
    made.push_back(uint64_t(id.handleValue()));
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1014, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, version);
    ASSERT_TRUE(stream);
    // Without audit information a record that fails to read fails the load.
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->fetchTILEMODE());
    EXPECT_EQ(sheetReferences(loaded.get()), made);
    const KvSmartPtr<KvDbBlockTableRecord> sheet = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        loaded->paperSpaceBlockId().openOrThrow().get());
    EXPECT_EQ(uint64_t(sheet->owningLayoutId().handleValue()), uint64_t(sheetLayout.handleValue()));
  }
}

}  // namespace kvdbpaperspacelistfiletest
