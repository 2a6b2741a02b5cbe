// An entity of a class that a DWG file lists in its class section (object type 500 and above)
// may carry, under "ACAD_PROXY_DATA" in its extension dictionary, the transform that an
// application which held it as a proxy applied to it; the loader applies it when the entity
// loads as its own class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbPolyline.h"
#include "KvDbProxyEntityData.h"
#include "KvDbRasterImageModule.h"
#include "KvDbWipeout.h"
#include "KvDbXrecord.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvMemoryStream.h"

namespace kvdwgproxyentitydataloadtest {

namespace {

using KvDb::DwgVersion;

class DwgProxyEntityDataLoad : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  static constexpr KvRxStaticModuleRecord kWithWipeouts[] = {
      kModules[0], kModules[1], kModules[2], kModules[3], kModules[4], kModules[5],
      {kvdbRasterImageModuleName, kvdbRasterImageModuleEntry},
      {kvdbWipeoutModuleName, kvdbWipeoutModuleEntry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    kvrxSetStaticModuleTable(kWithWipeouts);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbWipeoutModuleName)).get(), nullptr);
  }
};

KvSmartPtr<KvDbEntity> polyline() {
  const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::createInstance();
  p->insertVertex(0, KvGePoint2d(1, 2));
  p->insertVertex(1, KvGePoint2d(3, 4));
  return p;
}

KvSmartPtr<KvDbEntity> wipeout() {
  const KvSmartPtr<KvDbWipeout> w = KvDbWipeout::createInstance();
  KvArray<KvGePoint3d> outline;
  for (const KvGePoint3d& p : {KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 0), KvGePoint3d(3, 4, 0),
                               KvGePoint3d(1, 4, 0), KvGePoint3d(1, 2, 0)})
    outline.append(p);
  w->putBoundaryPoints(outline);
  return w;
}

}  // namespace

// The lightweight polyline is a listed class in Release 14 files and has its built-in type in
// later ones, which no proxy ever stands for: what its dictionary holds there stays as it is.
// The wipeout is a listed class in every version that holds it. Where the move is made, the
// record and the dictionary it alone filled go; a record of another class under the key is named
// to the host and kept.
TEST_F(DwgProxyEntityDataLoad, AListedClassEntityMakesTheMoveKeptForItsProxy) {
  const struct {
    const char* name;
    std::function<KvSmartPtr<KvDbEntity>()> make;
    DwgVersion version;
    bool foreign;  // the dictionary holds an xrecord under the key
    bool applied;
  } cases[] = {
      {"polyline, Release 14", polyline, KvDb::kDwgAC1014, false, true},
      {"polyline, 2000", polyline, KvDb::kDwgAC1015, false, false},
      {"wipeout, 2000", wipeout, KvDb::kDwgAC1015, false, true},
      {"wipeout, 2004", wipeout, KvDb::kDwgAC1018, false, true},
      {"wipeout, 2018", wipeout, KvDb::kDwgAC1032, false, true},
      {"wipeout, 2018, an xrecord under the key", wipeout, KvDb::kDwgAC1032, true, false},
  };
  KvGeMatrix3d move;
  move.entry[0][3] = 10.0;
  move.entry[1][3] = 5.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbEntity> entity = c.make();
    const KvDbObjectId entityId =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity.get());
    KvGeExtents3d before;
    ASSERT_EQ(entity->geometricExtents(before), eOk);
    entity->ensureExtensionDictionary();
    const KvSmartPtr<KvDbProxyEntityData> record(
        KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
    record->setMatrix(move);
    const KvSmartPtr<KvDbXrecord> other = KvDbXrecord::createInstance();
    openAs<KvDbDictionary>(entity->extensionDictionaryId())
        ->store(KvString(u"ACAD_PROXY_DATA"), c.foreign ? static_cast<KvDbObject*>(other.get())
                                                        : record.get());
    host.warnings.clear();

    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, c.version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    const KvSmartPtr<KvDbEntity> back =
        openAs<KvDbEntity>(loaded->getObjectIdByHandle(entityId.handle()), KvDb::openForReading);
    ASSERT_TRUE(back);
    KvGeExtents3d after;
    ASSERT_EQ(back->geometricExtents(after), eOk);
    const KvGeVector3d shift = c.applied ? KvGeVector3d(10, 5, 0) : KvGeVector3d();
    EXPECT_NEAR(after.minPoint.x, before.minPoint.x + shift.x, 1e-9);
    EXPECT_NEAR(after.minPoint.y, before.minPoint.y + shift.y, 1e-9);
    EXPECT_NEAR(after.maxPoint.x, before.maxPoint.x + shift.x, 1e-9);
    EXPECT_NEAR(after.maxPoint.y, before.maxPoint.y + shift.y, 1e-9);
    const KvDbObjectId dictionaryId = back->extensionDictionaryId();
    bool kept = false;
    if (!dictionaryId.isNull() && !dictionaryId.objectErased()) {
      const KvSmartPtr<KvDbDictionary> dictionary =
          openAs<KvDbDictionary>(dictionaryId, KvDb::openForReading);
      kept = dictionary && dictionary->hasKey(KvString(u"ACAD_PROXY_DATA"));
    }
    EXPECT_EQ(kept, !c.applied);
    // A record that cannot be applied is named; the entity stays as it was read.
    const bool named = std::any_of(host.warnings.begin(), host.warnings.end(), [](const auto& w) {
      return w.find("while it was a proxy is not made") != std::string::npos;
    });
    EXPECT_EQ(named, c.foreign);
  }
}

}  // namespace kvdwgproxyentitydataloadtest
