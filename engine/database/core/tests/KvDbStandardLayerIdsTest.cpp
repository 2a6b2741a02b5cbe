// The database's ids of the standard layers "0" and "Defpoints".
#include <gtest/gtest.h>

#include "KvDbDefpointsLayer.h"
#include "KvDbLayerTableFixture.h"
#include "KvDbUndoFiler.h"
#include "KvTestSupport.h"

namespace kvdbstandardlayeridstest {

namespace {

class StandardLayerIds : public KvDbLayerTableFixture {
 protected:
  bool undoRecordNames(const KvDbObjectId& id) const {
    const KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
    for (size_t i = 0; filer && i < filer->recordCount(); ++i)
      if (filer->record(i).id == id) return true;
    return false;
  }
  int recordCount() const {
    int n = 0;
    const auto it = KvDbSymbolTable::cast(layers.openOrThrow().get())->newIterator(true, false);
    for (; !it->done(); it->step())
      ++n;
    return n;
  }
  void eraseLayer(const KvDbObjectId& id) {
    ASSERT_EQ(open(id, KvDb::openForWriting)->setErased(true), eOk);
  }
};

}  // namespace

TEST_F(StandardLayerIds, DefpointsIsMadeOnlyWhenAskedAndWithoutAnUndoRecord) {
  addLayer(KvString(u"0"));
  database->startUndoStep();
  // A layer that the user adds is recorded: the records below are looked for where they exist.
  const KvDbObjectId other = addLayer(KvString(u"Other"));
  ASSERT_TRUE(undoRecordNames(other));

  EXPECT_TRUE(database->defpointsLayerId(false).isNull());
  EXPECT_EQ(recordCount(), 2);

  const KvDbObjectId made = database->defpointsLayerId(true);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(open(made)->fetchName(), KvString(u"Defpoints"));
  EXPECT_EQ(open(made)->ownerObjectId(), layers);
  EXPECT_FALSE(undoRecordNames(made));
  EXPECT_EQ(recordCount(), 3);

  // Found again, made once; the function of the drawing code gives the same layer.
  EXPECT_EQ(database->defpointsLayerId(false), made);
  EXPECT_EQ(database->defpointsLayerId(true), made);
  EXPECT_EQ(kvdbDefpointsLayerId(database.get()), made);
  EXPECT_EQ(recordCount(), 3);
  EXPECT_TRUE(kvdbDefpointsLayerId(nullptr).isNull());

  // An erased layer no longer answers; asked to, a new one is made.
  eraseLayer(made);
  EXPECT_TRUE(database->defpointsLayerId(false).isNull());
  const KvDbObjectId again = database->defpointsLayerId(true);
  ASSERT_FALSE(again.isNull());
  EXPECT_NE(again, made);
  EXPECT_FALSE(again.objectErased());
}

TEST_F(StandardLayerIds, AnExistingDefpointsLayerIsFoundWhateverItsCase) {
  const KvDbObjectId existing = addLayer(KvString(u"DEFPOINTS"));
  EXPECT_EQ(database->defpointsLayerId(false), existing);
  EXPECT_EQ(database->defpointsLayerId(true), existing);
  EXPECT_EQ(recordCount(), 1);
}

TEST_F(StandardLayerIds, LayerZeroIsLookedUpAndNeverMade) {
  EXPECT_TRUE(database->zeroLayerId().isNull());
  EXPECT_EQ(recordCount(), 0);
  addLayer(KvString(u"Other"));
  EXPECT_TRUE(database->zeroLayerId().isNull());
  const KvDbObjectId zero = addLayer(KvString(u"0"));
  EXPECT_EQ(database->zeroLayerId(), zero);
  EXPECT_EQ(database->zeroLayerId(), zero);
  EXPECT_EQ(recordCount(), 2);

  // A database given another layer table answers from that one.
  const KvDbObjectId firstDefpoints = database->defpointsLayerId(true);
  layers = database->addObject(KvDbLayerTable::createInstance().get());
  database->databaseImpl()->header_.ids.layerTable = layers;
  EXPECT_TRUE(database->zeroLayerId().isNull());
  EXPECT_TRUE(database->defpointsLayerId(false).isNull());
  const KvDbObjectId otherZero = addLayer(KvString(u"0"));
  EXPECT_EQ(database->zeroLayerId(), otherZero);
  EXPECT_NE(database->defpointsLayerId(true), firstDefpoints);

  // Without a layer table there is nothing to find or to make.
  database->databaseImpl()->header_.ids.layerTable = KvDbObjectId();
  EXPECT_TRUE(database->zeroLayerId().isNull());
  EXPECT_TRUE(database->defpointsLayerId(true).isNull());
}

}  // namespace kvdbstandardlayeridstest
