// Extruded, lofted, revolved and swept surfaces through whole drawings of every version from
// Release 14 to 2018, DWG and DXF (ASCII and binary): each comes back as the surface it was with
// its profiles, parameters, options and solid-model data; files of Release 13 to 2004 mark the
// extruded and swept ones in their extended data and a load takes the mark off again. The DXF
// files read clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbProfileSurfaceTestData.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbProxyData.h"
#include "KvIndependentReader.h"
#include "KvResBuf.h"

namespace kvqprofilesurfacefiletest {

namespace {

using namespace kvprofilesurfaces;

class KvqProfileSurfaceFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbSurface> made[] = {
        makeExtruded(ellipseProfile(), data),
        makeRevolved(splineProfile(), data),
        makeSwept(circleProfile(), helixProfile(), data),
        makeLofted(entities({arcProfile(), polylineProfile(), regionProfile()}),
                   entities({lineProfile(), pointProfile()}), planeSurfaceProfile(), data),
        // Without profiles: the code 0 alone.
        KvSmartPtr<KvDbSurface>(KvDbExtrudedSurface::createInstance().get()),
    };
    kvdbSetModelerData(*made[4], data);
    for (const KvSmartPtr<KvDbSurface>& s : made) ids.push_back(space->addEntity(s.get()));
  }

  // The "ACAD" extended data hold the version mark of older files.
  static bool marked(const KvDbObject& object) {
    for (KvResBufPtr item = object.xDataFor(KvString(u"ACAD")); item; item = item->nextInChain())
      if (item->groupCode() == 1000 && item->stringValue() == KvString(u"AcDbSavedByObjectVersion"))
        return true;
    return false;
  }

  const std::vector<uint8_t> data = kvSampleSat(700, 5);
  std::vector<KvDbObjectId> ids;
};

}  // namespace

TEST_F(KvqProfileSurfaceFile, EverySurfaceComesBackWithItsProfilesFromEveryFile) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1014},       {kFileTypeDwg, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},       {kFileTypeDwg, KvDb::kDwgAC1021},
      {kFileTypeDwg, KvDb::kDwgAC1024},       {kFileTypeDwg, KvDb::kDwgAC1027},
      {kFileTypeDwg, KvDb::kDwgAC1032},       {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},  {kFileTypeAsciiDxf, KvDb::kDwgAC1018},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1021},  {kFileTypeAsciiDxf, KvDb::kDwgAC1024},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1027},  {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1018}, {kFileTypeBinaryDxf, KvDb::kDwgAC1024},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  KvDxfAuditBatch audit("profile-surfaces");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    const bool marks = f.version <= KvDb::kDwgAC1018;
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    if (f.fileType == kFileTypeAsciiDxf) {
      const std::string text = contentsOf(file.get());
      for (const char* record : {"EXTRUDEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE",
                                 "LOFTEDSURFACE"})
        EXPECT_NE(text.find(std::string("  0\r\n") + record + "\r\n"), std::string::npos) << record;
      EXPECT_EQ(text.find("AcDbSavedByObjectVersion") != std::string::npos, marks);
      audit.add(tag, text);
    }
    // The save leaves the drawing as it was: the mark went out with the file only.
    for (const KvDbObjectId id : ids) EXPECT_FALSE(marked(*id.openOrThrow()));

    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(loaded.get());
    ASSERT_EQ(read.size(), ids.size()) << ::testing::PrintToString(host.warnings);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i].handleValue(), ids[i].handleValue());
      const KvDbObjectPtr back = read[i].openOrThrow();
      expectSameSurface(ids[i].openOrThrow().get(), back.get());
      EXPECT_FALSE(marked(*back)) << "the load takes the mark off";
    }
  }
  audit.check();
}

// A drawing read from a file goes out again unchanged: the second file of the same kind holds
// the same records.
TEST_F(KvqProfileSurfaceFile, ADrawingReadBackSavesTheSameFileAgain) {
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeDwg}) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::to_string(fileType) + " " + std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> first = saveDrawing(database.get(), fileType, version);
      ASSERT_NE(first.get(), nullptr);
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(first.get());
      ASSERT_NE(loaded.get(), nullptr);
      const KvSmartPtr<KvMemoryStream> second = saveDrawing(loaded.get(), fileType, version);
      ASSERT_NE(second.get(), nullptr);
      const KvSmartPtr<KvDbDatabase> again = loadDrawing(second.get());
      ASSERT_NE(again.get(), nullptr);
      const std::vector<KvDbObjectId> a = modelSpaceEntitiesOf<KvDbSurface>(loaded.get());
      const std::vector<KvDbObjectId> b = modelSpaceEntitiesOf<KvDbSurface>(again.get());
      ASSERT_EQ(a.size(), ids.size());
      ASSERT_EQ(b.size(), ids.size());
      for (size_t i = 0; i < a.size(); ++i)
        expectSameSurface(a[i].openOrThrow().get(), b[i].openOrThrow().get());
    }
  }
}

// A 3D polyline profile goes out as the SAT text of its wire; read back, only the modeller could
// make a polyline of it again, so the surface comes back as a proxy of its class that keeps its
// record, and goes through the next save and load as that proxy.
TEST_F(KvqProfileSurfaceFile, AWirePolylineProfileKeepsItsSurfaceWholeAsAProxy) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  {
    const KvSmartPtr<KvDb3dPolyline> wire = KvDb3dPolyline::createInstance();
    for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 1), KvGePoint3d(5, 5, 2)}) {
      const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(at);
      wire->appendVertex(v.get());
    }
    const KvSmartPtr<KvDbSurface> surface = makeExtruded(KvDbEntityPtr(wire.get()), data);
    KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(surface.get());
  }
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType);
    KvSmartPtr<KvDbDatabase> current = drawing;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(current.get(), fileType, KvDb::kDwgAC1032);
      ASSERT_NE(file.get(), nullptr);
      if (fileType == kFileTypeAsciiDxf && round == 0) {
        // DXF files hold SAT text in its coded form.
        std::string coded = "straight-curve";
        for (char& c : coded) c = char(kvdbSatEncodeByte(uint8_t(c)));
        EXPECT_NE(contentsOf(file.get()).find(coded), std::string::npos)
            << "the wire's edges are in the file";
      }
      current = loadDrawing(file.get());
      ASSERT_NE(current.get(), nullptr);
      const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbEntity>(current.get());
      ASSERT_EQ(read.size(), 1u);
      const KvDbObjectPtr back = read[0].openOrThrow();
      EXPECT_FALSE(KvDbExtrudedSurface::query(back.get()));
      const KvDbProxyData* proxy = kvdbProxyDataOf(back.get());
      ASSERT_NE(proxy, nullptr);
      ASSERT_NE(proxy->originalClass(), nullptr);
      EXPECT_EQ(proxy->originalClass(), KvDbExtrudedSurface::staticClass());
    }
  }
}

}  // namespace kvqprofilesurfacefiletest
