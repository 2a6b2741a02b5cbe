// R13 to R2000 DWG files carry the paper-space viewports' order and on/off states in their VX
// table: a save makes the table from the layout, a read hands the states back to the viewports,
// and later versions go without the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEngineTest.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbVXTable.h"
#include "KvDbViewport.h"
#include "KvMemoryStream.h"

namespace kvdbvxtablefiletest {

namespace {

class KvDbVXTableFile : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId addViewport(double x, bool on) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(x, 4, 0));
    viewport->putWidth(3);
    viewport->putHeight(2);
    if (!on) viewport->setOff();
    const auto paper = openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId());
    return paper->addEntity(viewport.get());
  }

  KvSmartPtr<KvDbDatabase> saveAndLoad(KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, version);
    return stream ? loadDrawing(stream.get()) : KvSmartPtr<KvDbDatabase>();
  }

  struct Record {
    std::string name;
    double viewportX;  // -1 without viewport
    bool on;
    bool operator==(const Record&) const = default;
  };
  // The live records of the drawing's VX table, in the order of their chain after the blank one.
  static std::vector<Record> chainOf(KvDbDatabase* drawing) {
    std::vector<Record> records;
    const KvDbDatabaseImpl* impl = drawing->databaseImpl();
    if (impl->header_.ids.vxTable.isNull()) return records;
    KvDbObjectId link = impl->header_.ids.currentViewportEntity;
    for (int guard = 0; !link.isNull() && guard < 16; ++guard) {
      const auto record = openAs<KvDbVXTableRecord>(link, KvDb::openForReading);
      const KvDbObjectId viewportId = record->fetchViewportId();
      const double x =
          viewportId.isNull()
              ? -1.0
              : openAs<KvDbViewport>(viewportId, KvDb::openForReading)->fetchCenterPoint().x;
      records.push_back({record->fetchName().toAnsi(), x, record->isViewportOn()});
      link = record->fetchNextRecordId();
    }
    return records;
  }
  static bool isOff(KvDbDatabase* drawing, double x) {
    const auto paper =
        openAs<KvDbBlockTableRecord>(drawing->paperSpaceBlockId(), KvDb::openForReading);
    for (KvDbObjectId id = paper->nextEntityId({}); !id.isNull(); id = paper->nextEntityId(id)) {
      const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get());
      if (viewport && viewport->fetchCenterPoint().x == x) return viewport->isOff();
    }
    ADD_FAILURE() << "no viewport at " << x;
    return false;
  }
};

TEST_F(KvDbVXTableFile, OldDwgFilesChainTheViewportsWithTheirStates) {
  addViewport(10, true);
  addViewport(20, false);
  addViewport(30, true);
  const std::vector<Record> expected = {{"1", 10, true}, {"", 20, false}, {"", 30, true}};
  // One drawing through every kind of save in turn: a later version's erasure of the table must
  // not cost the next older save its table.
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1014, KvDb::kDwgAC1032, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(version);
    ASSERT_NE(loaded.get(), nullptr);
    if (version <= KvDb::kDwgAC1015)
      EXPECT_EQ(chainOf(loaded.get()), expected);
    else
      EXPECT_TRUE(loaded->databaseImpl()->header_.ids.vxTable.isNull());
    EXPECT_FALSE(isOff(loaded.get(), 10));
    EXPECT_TRUE(isOff(loaded.get(), 20));
    EXPECT_FALSE(isOff(loaded.get(), 30));
  }
}

}  // namespace

}  // namespace kvdbvxtablefiletest
