#include <gtest/gtest.h>

#include "KvDbAttribute.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbblockrefpetest {

namespace {

class BlockRefExtension : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    refs = KvSmartPtr<KvDbBaseBlockRefPE>(
        static_cast<KvDbBaseBlockRefPE*>(kvdbBuiltinClass(KvDbBuiltinType::kBlockReference)
                                             ->getExtension(KvDbBaseBlockRefPE::staticClass())
                                             .get()));
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    if (ids.blockTable.isNull())
      ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"TAG"));
    block = KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    reference = add(KvDbBlockReference::createInstance().get());
    KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get())
        ->putBlockRecordId(block);
  }
  void TearDown() override {
    refs = nullptr;
    KvDbEntitiesTest::TearDown();
  }
  // Two attributes on the reference, the first erased afterwards.
  void addAttributes() {
    database->startUndoStep();  // kept by undo, the erased attribute stays in memory
    const KvSmartPtr<KvDbBlockReference> r =
        KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId first = r->appendAttribute(KvDbAttribute::createInstance().get());
    r->appendAttribute(KvDbAttribute::createInstance().get());
    first.openOrThrow(KvDb::openForWriting)->setErased(true);
  }

  KvSmartPtr<KvDbBaseBlockRefPE> refs;
  KvDbObjectId block;
  KvDbObjectId reference;
};

}  // namespace

TEST_F(BlockRefExtension, AnswersTheBlockAndTheTransformOfTheReference) {
  ASSERT_TRUE(refs);
  const KvDbObjectPtr r = reference.openOrThrow();
  EXPECT_EQ(refs->blockRecordId(r.get()), block);
  EXPECT_TRUE(refs->blockTransform(r.get()) ==
              KvDbBlockReference::cast(r.get())->insertTransform());
}

TEST_F(BlockRefExtension, TheAttributeIteratorSkipsErasedAttributesOnlyWhenAsked) {
  addAttributes();
  const struct {
    bool skip;
    int count;
  } kCases[] = {{true, 1}, {false, 2}};
  for (const auto& c : kCases) {
    const KvSmartPtr<KvRxIterator> it =
        refs->newAttributeIterator(reference.openOrThrow().get(), c.skip);
    int opened = 0;
    for (; !it->finished(); it->advance()) {
      const KvRxObjectPtr attribute = it->currentObject();
      ASSERT_TRUE(attribute) << c.skip;
      EXPECT_TRUE(refs->isAttribute(attribute.get()));
      ++opened;
    }
    EXPECT_EQ(opened, c.count) << c.skip;
  }
}

TEST_F(BlockRefExtension, ClassTestsTellInsertsMultipleInsertsAndAttributes) {
  const KvSmartPtr<KvDbBlockReference> plain = KvDbBlockReference::createInstance();
  const KvSmartPtr<KvDbMInsertBlock> multiple = KvDbMInsertBlock::createInstance();
  const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const struct {
    const KvRxObject* object;
    bool isAttribute, isMInsert, isPlainInsert;
  } kCases[] = {{plain.get(), false, false, true},
                {multiple.get(), false, true, false},
                {attribute.get(), true, false, false},
                {line.get(), false, false, false},
                {nullptr, false, false, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(refs->isAttribute(c.object), c.isAttribute);
    EXPECT_EQ(refs->isMInsert(c.object), c.isMInsert);
    EXPECT_EQ(refs->isPlainInsert(c.object), c.isPlainInsert);
    EXPECT_TRUE(refs->trueQuery(c.object));
    EXPECT_FALSE(refs->falseQuery(c.object));
  }
}

TEST_F(BlockRefExtension, ReferenceOperationsRefuseNullAndOtherClasses) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  for (const KvRxObject* object :
       {static_cast<const KvRxObject*>(nullptr), static_cast<const KvRxObject*>(line.get())}) {
    const KvResult expected = object ? eNotThatKindOfClass : eNullObjectPointer;
    EXPECT_EQ(errorRaisedBy([&] { refs->blockRecordId(object); }), expected);
    EXPECT_EQ(errorRaisedBy([&] { refs->blockTransform(object); }), expected);
    EXPECT_EQ(errorRaisedBy([&] { refs->newAttributeIterator(object, true); }), expected);
  }
}

}  // namespace kvdbblockrefpetest
