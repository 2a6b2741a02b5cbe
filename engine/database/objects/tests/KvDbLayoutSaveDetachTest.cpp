// Before an R13 or R14 DXF save the layouts leave their dictionary and the blocks of the layouts
// beyond the two spaces go.
#include "KvDbLayoutSaveDetach.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLoadSteps.h"
#include "KvTestSupport.h"

namespace kvdblayoutsavedetachtest {

namespace {

using KvDbLayoutSaveDetach = KvDbLayoutTest;

TEST_F(KvDbLayoutSaveDetach, EveryLayoutLeavesAndOnlyExtraSpacesAreErased) {
  const KvDbObjectId model = layoutNamed(u"Model");
  const KvDbObjectId first = layoutNamed(u"Layout1");
  ASSERT_FALSE(model.isNull());
  ASSERT_FALSE(first.isNull());
  const KvDbObjectId extraBlock = addPaperBlock();
  const KvDbObjectId extra = addLayout(u"Extra", extraBlock, 2);

  ASSERT_TRUE(kvdbRunLoadStep(kvdbDetachLayoutsForSaveStep, database.get(), KvDb::kDwgAC1014, 1));

  EXPECT_EQ(layoutDictionary()->entryCount(), 0);
  for (const KvDbObjectId id : {model, first, extra})
    EXPECT_FALSE(id.objectErased());
  EXPECT_TRUE(extraBlock.objectErased());
  EXPECT_FALSE(modelBlock().objectErased());
  EXPECT_FALSE(paperBlock().objectErased());
}

TEST_F(KvDbLayoutSaveDetach, NothingHappensWithoutALayoutDictionary) {
  const KvDbObjectId dictionary = database->layoutDictionaryId(false);
  ASSERT_FALSE(dictionary.isNull());
  KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->removeKey(KvString(u"ACAD_LAYOUT"));
  ASSERT_EQ(dictionary.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  kvdbDetachLayoutsForSave(database.get());
  EXPECT_FALSE(paperBlock().objectErased());
  EXPECT_EQ(errorRaisedBy([] { kvdbDetachLayoutsForSave(nullptr); }), eNoDatabase);
}

TEST_F(KvDbLayoutSaveDetach, AnEntryThatIsNoLayoutIsRefused) {
  layoutDictionary(KvDb::openForWriting)
      ->store(KvString(u"Odd"), KvDbDictionary::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbDetachLayoutsForSave(database.get()); }), eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdblayoutsavedetachtest
