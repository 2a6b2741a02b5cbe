// The drawing's current UCS and the active viewport's saved UCS are separate values of a file:
// saving (older versions included, whose conversion changes the viewport record) and loading
// keep each as it was, although closing a changed active viewport makes its UCS the drawing's.
#include <gtest/gtest.h>

#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvMemoryStream.h"

namespace kvdbviewportucsfiletest {

namespace {

const KvGePoint3d kViewportOrigin(1, 2, 3);
const KvGeVector3d kViewportX(0, 1, 0);
const KvGeVector3d kViewportY(-1, 0, 0);
const KvGePoint3d kDrawingOrigin(10, 20, 30);
const KvGeVector3d kDrawingX(1, 0, 0);
const KvGeVector3d kDrawingY(0, 0, 1);

class ViewportUcsFile : public KvDbDrawingEngineTest<> {
 protected:
  static KvDbObjectId activeViewport(KvDbDatabase* drawing) {
    return KvSmartPtr<KvDbViewportTable>::fromObject(
               drawing->viewportTableId().openOrThrow(KvDb::openForReading).get())
        ->activeViewportId();
  }
  static bool hasDrawingUcs(KvDbDatabase* drawing) {
    return drawing->fetchUCSORG() == kDrawingOrigin &&
           drawing->fetchUCSXDIR().equalsComponentwiseByDefault(kDrawingX) &&
           drawing->fetchUCSYDIR().equalsComponentwiseByDefault(kDrawingY);
  }
  static bool hasViewportUcs(KvDbDatabase* drawing) {
    KvGePoint3d origin;
    KvGeVector3d x, y;
    KvSmartPtr<KvDbViewportTableRecord>::fromObject(activeViewport(drawing).openOrThrow().get())
        ->fetchUcs(origin, x, y);
    return origin == kViewportOrigin && x.equalsComponentwiseByDefault(kViewportX) &&
           y.equalsComponentwiseByDefault(kViewportY);
  }
};

TEST_F(ViewportUcsFile, SavingAndLoadingKeepTheDrawingUcsApartFromTheActiveViewports) {
  KvSmartPtr<KvDbViewportTableRecord>::fromObject(
      activeViewport(database.get()).openOrThrow(KvDb::openForWriting).get())
      ->putUcs(kViewportOrigin, kViewportX, kViewportY);
  ASSERT_EQ(database->fetchUCSORG(), kViewportOrigin);
  database->assignUCS(kDrawingOrigin, kDrawingX, kDrawingY, KvDbObjectId(), 0);

  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool keepsViewportUcs;  // R14 DXF has no groups for it (its DWG has the round trip)
  } kCases[] = {
      {0, KvDb::kDwgAC1032, true},  {0, KvDb::kDwgAC1018, true}, {0, KvDb::kDwgAC1015, true},
      {0, KvDb::kDwgAC1014, true},  {1, KvDb::kDwgAC1032, true}, {1, KvDb::kDwgAC1015, true},
      {1, KvDb::kDwgAC1014, false}, {2, KvDb::kDwgAC1024, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fileType << " " << int(c.version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(hasDrawingUcs(database.get()));
    EXPECT_TRUE(hasViewportUcs(database.get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(hasDrawingUcs(loaded.get()));
    EXPECT_EQ(hasViewportUcs(loaded.get()), c.keepsViewportUcs);
  }
}

}  // namespace

}  // namespace kvdbviewportucsfiletest
