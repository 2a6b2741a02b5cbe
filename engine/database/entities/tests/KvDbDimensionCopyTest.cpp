// A dimension copied into another drawing, and the mark its block carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbFilerController.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbSymbolTable.h"

namespace kvdbdimensioncopytest {

namespace {

// The objects whose change the drawing announces.
class ChangeRecorder : public KvDbDatabaseReactor {
 public:
  void objectChanged(const KvDbDatabase*, const KvDbObject* object) override {
    changed.push_back(object->id());
  }
  std::vector<KvDbObjectId> changed;
};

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

using DimensionBlockMark = DimensionCopy;

}  // namespace

// The dimension hard-points its block from when it makes it, or closes changed with it, until
// the next filing run ends, so that a purge in between keeps the block.
TEST_F(DimensionBlockMark, ItsBlockCarriesTheHardPointerMarkUntilAFilingRunEnds) {
  const auto hardPointed = [](const KvDbObjectId& block) {
    return block.stub()->hasFlag(KvDbFilingMarks::kHardPointed);
  };
  const auto addToModelSpace = [&] {
    const auto d = KvDbRotatedDimension::createInstance();
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    d->putDimLinePoint(KvGePoint3d(10, 4, 0));
    const KvDbObjectId id = addToModel(d.get());
    d->applyDatabaseDefaults();
    return id;
  };
  // A block the dimension makes for itself.
  const KvDbObjectId made = addToModelSpace();
  KvDbObjectId madeBlock;
  {
    const auto d = KvDbDimension::cast(made.openOrThrow(KvDb::openForWriting).get());
    d->putDimBlockId(KvDbObjectId(), false);
    madeBlock = d->fetchDimBlock(true)->id();
  }
  // A block the dimension was given, marked when the changed dimension closes.
  const KvDbObjectId given = addNamedBlock(database.get(), u"GIVEN");
  const KvDbObjectId changed = addToModelSpace();
  given.stub()->clearFlags(KvDbFilingMarks::kHardPointed);
  EXPECT_FALSE(hardPointed(given));
  {
    const auto d = KvDbDimension::cast(changed.openOrThrow(KvDb::openForWriting).get());
    d->putDimBlockId(given, false);
  }
  KvArray<KvDbObjectId> candidates;
  for (const KvDbObjectId& block : {madeBlock, given}) {
    EXPECT_TRUE(hardPointed(block));
    candidates.pushBack(block);
  }
  // A purge keeps both; its walk is a filing run, whose end takes every mark away.
  ASSERT_EQ(database->purgeIds(candidates), eOk);
  EXPECT_TRUE(candidates.isEmpty());
  EXPECT_FALSE(hardPointed(madeBlock));
  EXPECT_FALSE(hardPointed(given));
}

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

// A copy of chosen objects within the drawing shares the dimension's block unless the block was
// copied too (and then the copy owns its own): the source stops owning the shared block and is
// marked changed, so that its next rebuild does not redraw the copy. Copies of other kinds leave
// the source alone.
TEST_F(DimensionCopy, ACopyWithinTheDrawingLeavesTheSourceWithoutTheSharedBlock) {
  namespace C = KvDbCloneContext;
  const struct {
    const char* name;
    int32_t context;
    bool blockCopied;
    bool keepsBlock;
  } cases[] = {
      {"copy of objects", C::kCopyObjects, false, false},
      // The block's copy is not the dimension's copy's own: it is read as not owning one.
      {"copy of objects with the block", C::kCopyObjects, true, false},
      {"deep copy", C::kDeepCopy, false, true},
      {"whole drawing", C::kWholeDatabase, false, true},
  };
  const KvDbObjectId block = addNamedBlock(database.get(), u"DIMSHARED");
  KvDbObjectId id;
  {
    const auto made = KvDbRotatedDimension::createInstance();
    id = addToModel(made.get());
    made->applyDatabaseDefaults();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->putDimBlockId(block, true);
    ASSERT_FALSE(KvDbDimensionImpl::of(KvDbDimension::cast(id.openOrThrow().get()).get())
                     ->hasState(KvDbObjectState::kGraphicsModified));
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(), c.context);
    if (c.blockCopied) {
      KvDbCloneIdPair pair{block, addNamedBlock(database.get(), u"DIMCOPIED")};
      pair.cloned = true;
      map.record(pair);
    }
    const KvSmartPtr<ChangeRecorder> recorder(new KvRxObjectImpl<ChangeRecorder>(), kvAdopt);
    database->addReactor(recorder.get());
    {
      const KvDbObjectPtr owner = database->modelSpaceBlockId().openOrThrow();
      const KvDbDimensionPtr source = KvDbDimension::cast(id.openOrThrow().get());
      const KvDbObjectPtr copied = source->copyDeep(owner.get(), map, true);
      ASSERT_TRUE(KvDbDimension::query(copied.get()));
      const KvDbDimensionImpl* impl = KvDbDimensionImpl::of(source.get());
      EXPECT_EQ(impl->blockExclusive_, c.keepsBlock);
      EXPECT_EQ(impl->hasState(KvDbObjectState::kGraphicsModified), !c.keepsBlock);
      // The block stays the source's either way; only whether it owns it alone changes.
      EXPECT_EQ(impl->blockId_, block);
    }
    database->removeReactor(recorder.get());
    // The source's closing announces the change.
    const bool announced =
        std::find(recorder->changed.begin(), recorder->changed.end(), id) != recorder->changed.end();
    EXPECT_EQ(announced, !c.keepsBlock);
  }
}

}  // namespace kvdbdimensioncopytest
