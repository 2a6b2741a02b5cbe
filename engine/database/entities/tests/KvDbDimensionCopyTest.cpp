// A dimension copied into another drawing.
#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbSymbolTable.h"

namespace kvdbdimensioncopytest {

namespace {

class DimensionCopy : public KvDbAnnotationTest {
 protected:
  // A block of the name in the drawing's block table.
  static KvDbObjectId addNamedBlock(KvDbDatabase* db, const KvChar* name) {
    const auto record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
};

}  // namespace

// A copy whose named block would clash with a block of that name in the other drawing drops it
// and builds its own, in the contexts of a copy of chosen objects or of the whole drawing.
TEST_F(DimensionCopy, ACopyWhoseNamedBlockClashesInTheOtherDrawingBuildsItsOwn) {
  namespace C = KvDbCloneContext;
  const struct {
    const char* name;
    int32_t context;
    bool otherHasTheName;
    bool dropped;
  } cases[] = {
      {"copy of objects", C::kCopyObjects, true, true},
      {"copy of objects to another drawing", C::kCopyObjectsToOtherDatabase, true, true},
      {"whole drawing", C::kWholeDatabase, true, true},
      {"xref insert", C::kXrefInsert, true, true},
      {"object move", C::kObjectMove, true, true},
      {"no clash", C::kCopyObjects, false, false},
      {"copy to another drawing", C::kCopyToOtherDatabase, true, false},
      {"xref bind", C::kXrefBind, true, false},
  };
  const KvDbObjectId block = addNamedBlock(database.get(), u"DIMBLOCK");
  const auto made = KvDbRotatedDimension::createInstance();
  const KvDbObjectId id = addToModel(made.get());
  made->applyDatabaseDefaults();
  made->putDimBlockId(block, false);
  made->downgradeToRead();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDatabase> other = newDrawing(0);
    addNamedBlock(other.get(), c.otherHasTheName ? u"DIMBLOCK" : u"ELSEWHERE");
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), c.context);
    const KvDbObjectPtr owner = other->modelSpaceBlockId().openOrThrow();
    const KvDbObjectPtr copied =
        KvDbDimension::cast(id.openOrThrow().get())->copyForOtherDatabase(owner.get(), map, true);
    const KvDbDimensionPtr copy = KvDbDimension::query(copied.get());
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(KvDbDimensionImpl::of(copy.get())->blockId_.isNull(), c.dropped);
    if (c.dropped) EXPECT_TRUE(KvDbDimensionImpl::of(copy.get())->blockExclusive_);
    // The source keeps its block.
    EXPECT_EQ(KvDbDimensionImpl::of(KvDbDimension::cast(id.openOrThrow().get()).get())->blockId_,
              block);
  }
}

}  // namespace kvdbdimensioncopytest
