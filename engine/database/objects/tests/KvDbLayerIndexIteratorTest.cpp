// A layer index answering a layer filter: the iterator over the ids it recorded for the filter's
// layers, and when the index gives none.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDate.h"
#include "KvDbDictionary.h"
#include "KvDbFilteredBlockIterator.h"
#include "KvDbIdBuffer.h"
#include "KvDbIndex.h"
#include "KvDbLayerFilter.h"
#include "KvDbLayerIndex.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbObject.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSpatialIndex.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvTimeStamp.h"

namespace kvdblayerindexiteratortest {

namespace {

class LayerIndexes : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    for (const char16_t* name : {u"A", u"B", u"C"}) {
      const auto layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(name));
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
    }
    for (int i = 0; i < 5; ++i)
      things.push_back(database->addObject(KvDbDictionary::createInstance().get()));
  }

  KvDbObjectId buffer(std::initializer_list<int> which) {
    const KvSmartPtr<KvDbIdBuffer> made(new KvDbIdBuffer(), kvAdopt);
    const KvDbObjectId id = database->addObject(made.get());
    for (const int k : which)
      made->appendId(things[size_t(k)]);
    return id;
  }

  // The database's update time, moved by the given milliseconds.
  KvDbDate updateTimeAnd(int32_t ms) const {
    const KvTimeStamp updated = database->localUpdateTime();
    int64_t day = updated.julianDay();
    int64_t at = int64_t(updated.msecPastMidnight()) + ms;
    if (at < 0) {
      --day;
      at += 86400000;
    }
    KvDbDate date;
    date.setJulianDayAndMs(uint32_t(day), uint32_t(at));
    return date;
  }

  // An index listing A (things 0 and 1), B (thing 2, then 3) and C (no ids), stamped at the
  // database's update time moved by ms.
  KvDbObjectId index(int32_t ms = 0) {
    const KvDbObjectId a = buffer({0, 1}), b = buffer({2, 3}), c = buffer({});
    const KvDbLayerIndexPtr made = KvDbLayerIndex::createInstance();
    const KvDbObjectId id = database->addObject(made.get());
    made->appendEntry(KvString(u"A"), 2, a);
    made->appendEntry(KvString(u"B"), 2, b);
    made->appendEntry(KvString(u"C"), 0, c);
    made->setLastUpdated(updateTimeAnd(ms));
    return id;
  }

  KvDbObjectId filter(std::initializer_list<const char16_t*> names) {
    const KvDbLayerFilterPtr made = KvDbLayerFilter::createInstance();
    const KvDbObjectId id = database->addObject(made.get());
    for (const char16_t* name : names)
      made->addLayer(KvString(name));
    return id;
  }

  KvSmartPtr<KvDbFilteredBlockIterator> iterate(KvDbObjectId indexId, KvDbObjectId filterId) {
    const KvDbObjectPtr opened = indexId.openOrThrow();
    const KvDbObjectPtr filterObject = filterId.openOrThrow();
    return KvDbLayerIndex::cast(opened.get())
        ->newIterator(static_cast<const KvDbFilter*>(filterObject.get()));
  }

  // Every id from the current one on, then the null id.
  static std::vector<KvDbObjectId> drain(KvDbFilteredBlockIterator& it) {
    std::vector<KvDbObjectId> ids;
    for (KvDbObjectId id = it.currentId(); !id.isNull(); id = it.nextId())
      ids.push_back(id);
    return ids;
  }

  std::vector<KvDbObjectId> things;
};

TEST_F(LayerIndexes, TheIdsComeLayerByLayerInTheFiltersOrder) {
  const KvDbObjectId layers = index();
  // Names are matched without regard to case.
  const auto it = iterate(layers, filter({u"b", u"C", u"A"}));
  ASSERT_TRUE(it);
  const std::vector<KvDbObjectId> expected = {things[2], things[3], things[0], things[1]};
  EXPECT_EQ(drain(*it), expected);
  EXPECT_TRUE(it->nextId().isNull());
  EXPECT_TRUE(it->currentId().isNull());
  it->start();
  EXPECT_EQ(it->currentId(), things[2]);
  // Seeking puts the iterator on the id where it finds it, and goes on from there.
  EXPECT_TRUE(it->seekId(things[1]));
  EXPECT_EQ(it->currentId(), things[1]);
  EXPECT_TRUE(it->seekId(things[3]));
  EXPECT_EQ(it->nextId(), things[0]);
  // An id no layer holds leaves the iterator done.
  EXPECT_FALSE(it->seekId(things[4]));
  EXPECT_TRUE(it->currentId().isNull());
  EXPECT_EQ(it->expectedHitRatio(), 0.0);
  EXPECT_TRUE(it->isAccepted(things[4]));
  EXPECT_FALSE(it->usesBuffers());
}

TEST_F(LayerIndexes, LayersWithoutIdsGiveAnIteratorThatIsDoneAtOnce) {
  const KvDbObjectId layers = index();
  for (const auto& names : {std::initializer_list<const char16_t*>{},
                            std::initializer_list<const char16_t*>{u"C"}}) {
    const auto it = iterate(layers, filter(names));
    ASSERT_TRUE(it);
    EXPECT_TRUE(it->currentId().isNull());
    EXPECT_TRUE(it->nextId().isNull());
  }
}

TEST_F(LayerIndexes, NoIteratorUnlessTheIndexIsUpToDateAndTheFilterValid) {
  EXPECT_TRUE(iterate(index(0), filter({u"A"})));
  EXPECT_TRUE(iterate(index(1), filter({u"A"})));
  // Older than the drawing's last update, by a millisecond or by a day.
  EXPECT_FALSE(iterate(index(-1), filter({u"A"})));
  EXPECT_FALSE(iterate(index(-86400000), filter({u"A"})));
  // A layer the drawing lacks.
  EXPECT_FALSE(iterate(index(), filter({u"A", u"Missing"})));
  const KvDbObjectId layers = index();
  const KvDbLayerIndexPtr opened = KvDbLayerIndex::cast(layers.openOrThrow().get());
  EXPECT_FALSE(opened->newIterator(nullptr));
  // A filter of another class.
  const auto spatial = KvDbSpatialFilter::createInstance();
  try {
    (void)opened->newIterator(spatial.get());
    ADD_FAILURE() << "a spatial filter was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  // The index base serves no filter.
  const KvSmartPtr<KvDbIndex> base = KvDbIndex::createInstance();
  const KvDbLayerFilterPtr any = KvDbLayerFilter::createInstance();
  try {
    (void)base->newIterator(any.get());
    ADD_FAILURE() << "the base index gave an iterator";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
}

TEST_F(LayerIndexes, AnIndexOutsideADrawingIsNeverUpToDate) {
  const KvDbLayerIndexPtr loose = KvDbLayerIndex::createInstance();
  loose->setLastUpdated(updateTimeAnd(86400000));
  EXPECT_FALSE(loose->isUpToDate());
  const KvDbObjectId later = index(5);
  EXPECT_TRUE(KvDbLayerIndex::cast(later.openOrThrow().get())->isUpToDate());
}

TEST_F(LayerIndexes, AFilterIsValidWhenTheDrawingHasEachOfItsLayers) {
  const struct {
    std::initializer_list<const char16_t*> names;
    bool valid;
  } cases[] = {
      {{}, true}, {{u"A", u"C"}, true}, {{u"0"}, true}, {{u"A", u"Missing"}, false},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = filter(c.names);
    const KvDbLayerFilterPtr opened = KvDbLayerFilter::cast(id.openOrThrow().get());
    EXPECT_EQ(opened->isValid(), c.valid);
    EXPECT_EQ(opened->isValid(database.get()), c.valid);
  }
  // Outside a drawing and given none: nothing to check the names against.
  const KvDbLayerFilterPtr loose = KvDbLayerFilter::createInstance();
  EXPECT_FALSE(loose->isValid());
  loose->addLayer(KvString(u"A"));
  EXPECT_EQ(loose->indexClass(), KvDbLayerIndex::staticClass());
  EXPECT_EQ(std::string(loose->layerName(0).toAnsi()), "A");
  try {
    (void)loose->layerName(1);
    ADD_FAILURE() << "a name past the end";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

// The classes of the block indexes, the filters and the iterators as the objects module
// registers them.
TEST_F(LayerIndexes, TheIndexAndFilterClassesAreRegisteredWithTheirRows) {
  const struct {
    KvRxClass* c;
    const char16_t* name;
    const char16_t* dxfName;
    const char16_t* application;
    KvRxClass* parent;
    int32_t version;
    int32_t proxyBits;
    uint32_t customBits;
  } rows[] = {
      {KvDbIndex::staticClass(), u"AcDbIndex", u"INDEX", u"AutoCAD 2000",
       KvDbObject::staticClass(), 20, 0, 384},
      {KvDbSpatialIndex::staticClass(), u"AcDbSpatialIndex", u"SPATIAL_INDEX", u"AutoCAD 2000",
       KvDbIndex::staticClass(), 20, 0, 0},
      {KvDbLayerIndex::staticClass(), u"AcDbLayerIndex", u"LAYER_INDEX", u"ObjectDBX Classes",
       KvDbIndex::staticClass(), 20, 0x8000, 384},
      {KvDbFilter::staticClass(), u"AcDbFilter", u"", u"", KvDbObject::staticClass(), 0, 0, 0},
      {KvDbLayerFilter::staticClass(), u"AcDbLayerFilter", u"LAYER_FILTER", u"ObjectDBX Classes",
       KvDbFilter::staticClass(), 20, 0x8000, 384},
      {KvDbBlockIterator::staticClass(), u"KvDbBlockIterator", u"", u"", KvRxObject::staticClass(), 0,
       0, 0},
      {KvDbFilteredBlockIterator::staticClass(), u"KvDbFilteredBlockIterator", u"", u"",
       KvDbBlockIterator::staticClass(), 0, 0, 0},
  };
  for (const auto& r : rows) {
    ASSERT_NE(r.c, nullptr) << KvString(r.name).toAnsi();
    SCOPED_TRACE(KvString(r.name).toAnsi());
    EXPECT_EQ(r.c->className(), KvString(r.name));
    EXPECT_EQ(r.c->dxfClassName(), KvString(r.dxfName));
    EXPECT_EQ(r.c->applicationName(), KvString(r.application));
    EXPECT_EQ(r.c->parentClass(), r.parent);
    uint16_t maintenance = 7;
    EXPECT_EQ(r.c->classVersion(&maintenance), r.version);
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(r.c->proxyBits(), r.proxyBits);
    EXPECT_EQ(r.c->customBits(), r.customBits);
  }
  EXPECT_THROW(KvDbLayerIndex::registerClass(), KvError);
}

}  // namespace

}  // namespace kvdblayerindexiteratortest
