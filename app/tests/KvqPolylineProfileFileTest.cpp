// A swept surface whose profile is a 3D polyline stores the profile as the solid-model data of a
// wire; read back with the modeller present, the wire becomes a polyline again through the
// modeller's drawing of it, in DWG and DXF files of every form the data take (SAB in the record,
// the data-storage section, SAT groups). Data of the lightweight kind come back as a lightweight
// polyline on the wire's plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSweepOptions.h"
#include "KvDbSweptSurface.h"
#include "KvDummyModelerGeometry.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvqDrawingSave.h"
#include "KvqServices.h"

namespace kvqpolylineprofilefiletest {

namespace {

KvSmartPtr<KvDb3dPolyline> simplePolyline(const std::vector<KvGePoint3d>& points, bool closed) {
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : points) {
    const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(at);
    polyline->appendVertex(v.get());
  }
  if (closed) polyline->makeClosed();
  return polyline;
}

std::vector<KvGePoint3d> profileVertices(const KvDb3dPolyline& polyline) {
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step())
    points.push_back(KvDb3dPolylineVertex::cast(it->entity().get())->fetchPosition());
  return points;
}

void expectSamePoints(const std::vector<KvGePoint3d>& actual,
                      const std::vector<KvGePoint3d>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_LT(actual[i].distanceTo(expected[i]), 1e-12) << "vertex " << i;
}

// A unit box from the program's modeller, as SAT text: the swept surface's own shape.
std::vector<uint8_t> boxData() {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  EXPECT_FALSE(creator.isNull()) << "the program lists the modeller module";
  if (creator.isNull()) return {};
  const KvModelerGeometryPtr box = creator->createGeometry();
  box->makeBox(1, 1, 1);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(box->writeAcis(bytes, KvModelerGeometry::kSatText | 700, 1), eOk);
  return bytes;
}

}  // namespace

// The profile's vertices and its closed flag come back; a closed profile gains its first point
// again at the end, since its wire runs back to the start.
TEST(KvqPolylineProfileFile, AThreeDimensionalPolylineProfileComesBackThroughTheModeller) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::vector<uint8_t> shape = boxData();
  ASSERT_FALSE(shape.empty());
  const std::vector<KvGePoint3d> open = {{0, 0, 0}, {1, 0, 0}, {1, 1, 2}};
  const std::vector<KvGePoint3d> square = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  const struct {
    const char* name;
    std::vector<KvGePoint3d> points;
    bool closed;
    std::vector<KvGePoint3d> expected;
  } profiles[] = {
      {"open", open, false, open},
      {"closed square", square, true, {square[0], square[1], square[2], square[3], square[0]}},
  };
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    const char* suffix;
  } files[] = {
      // Surfaces came with the 2007 format; older files keep them as proxies.
      {kFileTypeDwg, KvDb::kDwgAC1021, "2007.dwg"},  // SAB inside the record
      {kFileTypeDwg, KvDb::kDwgAC1024, "2010.dwg"},
      {kFileTypeDwg, KvDb::kDwgAC1032, "2018.dwg"},  // the data-storage section
      {kFileTypeAsciiDxf, KvDb::kDwgAC1021, "2007.dxf"},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1032, "2018.dxf"},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1024, "2010-binary.dxf"},
  };
  for (const auto& p : profiles) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(p.name) + " " + f.suffix);
      const KvSmartPtr<KvDbDatabase> drawing = engine.newDatabase(true, 1);
      const KvSmartPtr<KvDbSweptSurface> surface = KvDbSweptSurface::createInstance();
      const KvSmartPtr<KvDb3dPolyline> path = simplePolyline({{0, 0, 0}, {0, 0, 5}}, false);
      ASSERT_EQ(surface->createSweptSurface(simplePolyline(p.points, p.closed).get(), path.get(),
                                            KvDbSweepOptions(), &shape),
                eOk);
      KvSmartPtr<KvDbBlockTableRecord>::fromObject(
          drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(surface.get());
      const std::string file = temp.path(std::string("swept-") + f.suffix);
      saveDrawingFile(drawing.get(), file, f.fileType, f.version);

      const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(file);
      const std::vector<KvDbObjectId> ids = modelSpaceEntityIds(back.get());
      ASSERT_EQ(ids.size(), 1u);
      const KvSmartPtr<KvDbSweptSurface> read = KvDbSweptSurface::query(ids[0].openOrThrow().get());
      ASSERT_TRUE(read) << "the surface is read as itself, not kept as a proxy";
      const KvSmartPtr<KvDb3dPolyline> profile = KvDb3dPolyline::query(read->fetchProfile().get());
      ASSERT_TRUE(profile);
      expectSamePoints(profileVertices(*profile), p.expected);
      bool closed = false;
      profile->curveIsClosed(closed);
      EXPECT_EQ(closed, p.closed);
      const KvSmartPtr<KvDb3dPolyline> readPath = KvDb3dPolyline::query(read->fetchPath().get());
      ASSERT_TRUE(readPath) << "the path travels the same way";
      expectSamePoints(profileVertices(*readPath), {{0, 0, 0}, {0, 0, 5}});
    }
  }
}

// Wire data under the lightweight kind's code become a lightweight polyline: the square lies in
// z = 1, so the polyline's normal is the z axis (either sense) and its elevation ±1.
TEST(KvqPolylineProfileFile, WireDataOfTheLightweightKindBecomeALightweightPolyline) {
  KvqServices engine;
  engine.initializeKit();
  const std::vector<KvGePoint3d> square = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  const KvSmartPtr<KvDummyModelerGeometry> wire =
      KvRxObjectImpl<KvDummyModelerGeometry>::createObject();
  ASSERT_EQ(kvdbSatFromPolyline3d(*simplePolyline(square, true), *wire), eOk);
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    out.writeInt32(KvDbProfileCode::k2dPolyline);
    kvdbWriteDwgAcisBlock(out, KvModelerGeometryPtr(wire.get()));
    out.finishWrite();
  }
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(bytes);
  KvDbEntityPtr profile;
  ASSERT_EQ(kvdbReadProfileDwg(in, profile), eOk);
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::query(profile.get());
  ASSERT_TRUE(polyline);
  ASSERT_EQ(polyline->vertexCount(), 5u);
  const std::vector<KvGePoint3d> expected = {square[0], square[1], square[2], square[3], square[0]};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_LT(polyline->fetchPoint3dAt(i).distanceTo(expected[i]), 1e-9) << i;
    EXPECT_EQ(polyline->fetchBulgeAt(i), 0.0) << i;
  }
  bool closed = false;
  polyline->curveIsClosed(closed);
  EXPECT_TRUE(closed);
  const KvGeVector3d normal = polyline->fetchNormal();
  EXPECT_LT(std::abs(std::abs(normal.z) - 1.0), 1e-12) << normal.x << " " << normal.y;
  EXPECT_DOUBLE_EQ(std::abs(polyline->fetchElevation()), 1.0);
}

}  // namespace kvqpolylineprofilefiletest
