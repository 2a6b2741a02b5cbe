// A dimension's overrides that name a record by handle (text style, linetypes) saved to Release
// 12, whose files number their table records anew and hold none of these variables: the
// overrides stay out of the file, whose audit then finds nothing, while a Release 14 file keeps
// them.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"

namespace kvdbdimensionoverridesrelease12filetest {

namespace {

class DimensionOverridesRelease12 : public KvDbDrawingEngineTest<> {
 protected:
  void makeFixture() {
    const KvDbObjectId standard =
        KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow().get())
            ->fetchRecordId(KvString(u"STANDARD"));
    const KvDbObjectId continuous =
        KvDbSymbolTable::cast(database->linetypeTableId().openOrThrow().get())
            ->fetchRecordId(KvString(u"CONTINUOUS"));
    ASSERT_FALSE(standard.isNull());
    ASSERT_FALSE(continuous.isNull());
    const auto made = KvDbRotatedDimension::createInstance();
    made->applyDatabaseDefaults(database.get());
    made->putDimensionStyle(database->fetchDIMSTYLE());
    made->putXLine1Point(KvGePoint3d(0, 0, 0));
    made->putXLine2Point(KvGePoint3d(10, 0, 0));
    made->putDimLinePoint(KvGePoint3d(0, 5, 0));
    KvDbDimOverrides::setDimtxsty(*made, standard, false);
    KvDbDimOverrides::setDimltype(*made, continuous, false);
    KvDbDimOverrides::setDimscale(*made, 2.0, false);
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(made.get());
  }
};

}  // namespace

TEST_F(DimensionOverridesRelease12, HandleOverridesStayOutOfARelease12File) {
  makeFixture();
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool handlesKept;
  };
  const Case cases[] = {
      {kFileTypeDwg, KvDb::kDwgAC1009, false},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1009, false},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1009, false},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1014, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvDbDatabase> loaded = readBackAudited(database.get(), c.fileType, c.version);
    ASSERT_TRUE(loaded);
    const std::vector<KvDbObjectId> dimensions = modelSpaceEntitiesOf<KvDbDimension>(loaded.get());
    ASSERT_EQ(dimensions.size(), 1u);
    const KvDbObjectPtr back = dimensions[0].openOrThrow();
    EXPECT_EQ(KvDbDimOverrides::hasDimtxsty(*back), c.handlesKept);
    EXPECT_EQ(bool(KvDbDimOverrides::overrideItem(*back, 345)), c.handlesKept);
    // What Release 12 holds stays.
    const KvResBufPtr scale = KvDbDimOverrides::overrideItem(*back, 40);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->doubleValue(), 2.0);
  }
}

}  // namespace kvdbdimensionoverridesrelease12filetest
