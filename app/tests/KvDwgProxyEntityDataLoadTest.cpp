// An entity of a class that a DWG file lists in its class section (object type 500 and above)
// may carry, under "ACAD_PROXY_DATA" in its extension dictionary, the transform that an
// application which held it as a proxy applied to it; the loader applies it when the entity
// loads as its own class.
#include <gtest/gtest.h>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbPolyline.h"
#include "KvDbProxyEntityData.h"
#include "KvGeMatrix3d.h"
#include "KvMemoryStream.h"

namespace kvdwgproxyentitydataloadtest {

namespace {

using KvDb::DwgVersion;

class DwgProxyEntityDataLoad : public KvDbDrawingEngineTest<> {};

}  // namespace

// Release 14 files list the lightweight polyline as a class of their own: the kept move
// is made as the polyline loads, and the record and the dictionary it alone filled go. In a
// Release 2000 file the polyline has its built-in type, which no proxy ever stands for: what its
// dictionary holds stays as it is.
TEST_F(DwgProxyEntityDataLoad, AListedClassEntityMakesTheMoveKeptForItsProxy) {
  const struct {
    DwgVersion version;
    bool applied;
  } cases[] = {
      {KvDb::kDwgAC1014, true},
      {KvDb::kDwgAC1015, false},
  };
  KvGeMatrix3d move;
  move.entry[0][3] = 10.0;
  move.entry[1][3] = 5.0;
  KvDbObjectId polylineId;
  {
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    polyline->insertVertex(0, KvGePoint2d(1, 2));
    polyline->insertVertex(1, KvGePoint2d(3, 4));
    polylineId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())
                     ->addEntity(polyline.get());
    polyline->ensureExtensionDictionary();
    const KvSmartPtr<KvDbProxyEntityData> record(
        KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
    record->setMatrix(move);
    openAs<KvDbDictionary>(polyline->extensionDictionaryId())
        ->store(KvString(u"ACAD_PROXY_DATA"), record.get());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, c.version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    const KvDbObjectId id = loaded->getObjectIdByHandle(polylineId.handle());
    const KvSmartPtr<KvDbPolyline> polyline = openAs<KvDbPolyline>(id, KvDb::openForReading);
    ASSERT_TRUE(polyline);
    KvGePoint3d start;
    ASSERT_EQ(polyline->pointOfStart(start), eOk);
    const KvGePoint3d expected = c.applied ? KvGePoint3d(11, 7, 0) : KvGePoint3d(1, 2, 0);
    EXPECT_NEAR(start.x, expected.x, 1e-9);
    EXPECT_NEAR(start.y, expected.y, 1e-9);
    const KvDbObjectId dictionaryId = polyline->extensionDictionaryId();
    bool kept = false;
    if (!dictionaryId.isNull() && !dictionaryId.objectErased()) {
      const KvSmartPtr<KvDbDictionary> dictionary =
          openAs<KvDbDictionary>(dictionaryId, KvDb::openForReading);
      kept = dictionary && dictionary->hasKey(KvString(u"ACAD_PROXY_DATA"));
    }
    EXPECT_EQ(kept, !c.applied);
  }
}

}  // namespace kvdwgproxyentitydataloadtest
