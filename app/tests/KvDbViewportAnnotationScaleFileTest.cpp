// A paper-space viewport's annotation scale through whole drawings: the xrecord that names a
// SCALE object of the scale list is kept by every DWG version from 2000 and by DXF in both
// encodings, and the DXF files pass the independent reader's audit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvDbViewport.h"
#include "KvMemoryStream.h"

namespace {

// One of the default imperial scales, neither the unit scale nor the current one.
constexpr const KvChar* kScaleName = u"1/4\" = 1'-0\"";

class ViewportAnnotationScaleFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(6, 4, 0));
    viewport->putWidth(4);
    viewport->putHeight(3);
    viewportId =
        openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
    const KvDbObjectContextPtr scale = kvdbAnnotationScaleByName(kScaleName, database.get());
    ASSERT_TRUE(scale);
    ASSERT_EQ(openAs<KvDbViewport>(viewportId)->putAnnotationScale(scale.get()), eOk);
  }
  // The recorded scale's name of the drawing's viewport with the fixture's handle.
  static std::string recordedName(KvDbDatabase* drawing, KvDbHandle handle) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(handle);
    if (id.isNull()) return "no viewport";
    const KvDbViewportPtr viewport = openAs<KvDbViewport>(id, KvDb::openForReading);
    if (!viewport) return "no viewport";
    const KvDbObjectContextPtr scale = viewport->annotationScaleFromXrecord();
    return scale ? scale->fetchName().toAnsi() : "none";
  }

  KvDbObjectId viewportId;
};

TEST_F(ViewportAnnotationScaleFile, EveryVersionFrom2000KeepsTheRecordedScale) {
  const KvDbHandle handle = viewportId.handleValue();
  const std::string expected = KvString(kScaleName).toAnsi();
  ASSERT_EQ(recordedName(database.get(), handle), expected);
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {
      {0, KvDb::kDwgAC1032}, {0, KvDb::kDwgAC1024}, {0, KvDb::kDwgAC1021},
      {0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1032},
      {2, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1015}, {2, KvDb::kDwgAC1015},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fileType << " " << int(c.version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    EXPECT_EQ(recordedName(database.get(), handle), expected);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(recordedName(loaded.get(), handle), expected);
  }
}

TEST_F(ViewportAnnotationScaleFile, WrittenDxfPassesTheIndependentReadersAudit) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvDxfProbeFolder folder("kv-annoscale-", this);
  for (const auto& [fileType, version] : {std::pair{1, KvDb::kDwgAC1032},
                                          {2, KvDb::kDwgAC1032},
                                          {1, KvDb::kDwgAC1015},
                                          {2, KvDb::kDwgAC1015}}) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    ASSERT_NE(stream.get(), nullptr);
    folder.add("annoscale-" + std::to_string(fileType) + "-" + std::to_string(version) + ".dxf",
               contentsOf(stream.get()));
  }
  folder.expectCleanAudit();
}

}  // namespace
