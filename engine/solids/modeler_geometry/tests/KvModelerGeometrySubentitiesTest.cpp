// The ACIS modeller's subentities and markers, body queries, one-face NURBS access, explode and
// the bodies it makes from entities, over bodies built by the creator's builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderShapes.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbObjectsModule.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbSubentPath.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGiFaceData.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "ModelerGeometryMeshCollector.h"
#include "wrMeshChecks.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvmodelersubentitiestest {

namespace {

const KvRxStaticModuleRecord kSubentModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

constexpr double kSubentPi = 3.14159265358979323846;

const ACIS::File& documentOf(const KvModelerGeometryPtr& geometry) {
  return *dynamic_cast<const KvModelerGeometryNRImpl&>(*geometry).document();
}

// The document an entity's solid-model data read into; null for none.
std::unique_ptr<ACIS::File> dataDocumentOf(const KvDbEntity& entity) {
  const std::vector<uint8_t> bytes = kvdbModelerDataOf(entity);
  auto file = std::make_unique<ACIS::File>();
  if (bytes.empty() || !file->readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false))
    return nullptr;
  return file;
}

// Whether the document passes the consistency check without a problem reported.
bool passesCheck(const ACIS::File& file) {
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  try {
    const_cast<ACIS::File&>(file).checkConsistency(sink);
  } catch (...) {
    return false;
  }
  return sink.errors == 0;
}

// The ids of the faces beside an edge, found through the document's own adjacency.
std::vector<int32_t> facesBesideEdge(const ACIS::File& file, int32_t edgeId) {
  std::vector<ACIS::ENTITY*> faces;
  file.collectFacesAround(file.entityOfSubentId(2, edgeId), faces);
  std::vector<int32_t> ids;
  for (ACIS::ENTITY* face : faces)
    ids.push_back(file.subentityIdOf(face));
  std::sort(ids.begin(), ids.end());
  return ids;
}

class Subentities : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kSubentModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
  }
  void TearDown() override {
    held_.clear();
    database_ = nullptr;
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvModelerGeometryPtr build(int32_t flag, const std::function<void(KvIBrepBuilder&)>& describe) {
    AcisBrepBuilderVZ* made = nullptr;
    EXPECT_EQ(creator_->createBrepBuilder(made, flag), eOk);
    std::unique_ptr<AcisBrepBuilderVZ> builder(made);
    if (!builder) return nullptr;
    describe(*builder);
    const KvRxObjectPtr result = builder->build();
    return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(result.get()));
  }
  KvModelerGeometryPtr box(double a, double b, double c) {
    kvbrepshapes::AcisBuilderBox described(a, b, c);
    return build(1, [&](KvIBrepBuilder& builder) { described.describe(builder); });
  }
  KvModelerGeometryPtr shape(int32_t flag,
                             void (kvbrepshapes::AcisBuilderShapes::*describe)(KvIBrepBuilder&)) {
    kvbrepshapes::AcisBuilderShapes shapes;
    return build(flag, [&](KvIBrepBuilder& b) { (shapes.*describe)(b); });
  }
  KvModelerGeometryPtr nurbsSheet(kvbrepshapes::AcisBuilderTrimmedNurbs& sheet) {
    return build(0, [&](KvIBrepBuilder& b) { sheet.describe(b); });
  }
  KvModelerGeometryPtr empty() { return creator_->createGeometry(); }

  template <class T>
  T* resident(T* entity) {
    const KvSmartPtr<KvDbEntity> held(entity, kvAdopt);
    KvDbBlockTableRecord::query(
        database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
    held_.push_back(held);
    return entity;
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;
  KvSmartPtr<KvDbDatabase> database_;
  std::vector<KvSmartPtr<KvDbEntity>> held_;

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// The ACIS modeller without its drawing half.
class ModellerOfDocumentsOnly : public KvModelerGeometryNRImpl {
 public:
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const override {
    return eNotImplementedYet;
  }
  KvResult booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t, int32_t,
                       KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) override {
    return eNotImplementedYet;
  }
  KvResult booleanOperInPlace(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                              int32_t) override {
    return eNotImplementedYet;
  }
};

// A drawing modeller whose boolean answers as the test says and notes what it was asked.
class ScriptedBooleanModeller : public KvModelerGeometryImpl {
 public:
  KvResult answer = eOk;
  KvModelerGeometryPtr made;
  int32_t calls = 0, operation = -1, kind = -1, otherKind = -1;
  const KvModelerGeometry* asked = nullptr;
  bool piecesGiven = true;
  KvResult booleanOper(KvDbDatabase*, int32_t op, KvModelerGeometry* other, int32_t k, int32_t ok,
                       KvModelerGeometryPtr& result, KvArray<KvDbEntity*>* pieces) override {
    ++calls;
    operation = op;
    asked = other;
    kind = k;
    otherKind = ok;
    piecesGiven = pieces != nullptr;
    if (answer == eOk) result = made;
    return answer;
  }
};

}  // namespace

// Markers to paths and back on a box: a face marker names its face; an edge marker asked for
// faces names the two faces the document's own adjacency puts beside the edge; type-0 markers,
// markers of 4 and below and negative ones name nothing; the object ids come reversed.
TEST_F(Subentities, MarkersAndSubentityPathsConvertBothWays) {
  const KvModelerGeometryPtr solid = box(2, 3, 4);
  ASSERT_FALSE(solid.isNull());
  const ACIS::File& file = documentOf(solid);
  KvModelerObjectIdArray ids;
  ids.pushBack(database_->modelSpaceBlockId());
  ids.pushBack(database_->layerTableId());

  struct Case {
    int32_t type, marker;
    KvResult result;
    std::vector<int32_t> faces;  // expected subentity indexes, for face answers
  } cases[] = {
      {1, 5, eOk, {1}},
      {1, 6, eOk, facesBesideEdge(file, 1)},
      {1, 14, eOk, facesBesideEdge(file, 3)},
      {2, 30, eOk, {7}},
      {3, 6, eWrongSubentityType, {}},
      {1, 8, eInvalidInput, {}},
      {1, -3, eInvalidInput, {}},
      {1, 4, eInvalidInput, {}},
      {0, 5, eWrongSubentityType, {}},
      {2, 5, eWrongSubentityType, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " marker " << c.marker);
    KvModelerSubentPathArray paths;
    EXPECT_EQ(solid->subentPathsAtMarker(c.type, c.marker, nullptr, nullptr, paths, ids), c.result);
    std::vector<int32_t> found;
    for (const KvDbFullSubentPath& path : paths) {
      EXPECT_EQ(path.subentId.type, c.type);
      ASSERT_EQ(path.objectIds.length(), 2);
      EXPECT_EQ(path.objectIds[0], ids[1]);
      EXPECT_EQ(path.objectIds[1], ids[0]);
      found.push_back(int32_t(path.subentId.index));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.faces);
  }
  EXPECT_EQ(facesBesideEdge(file, 1).size(), 2u);
  KvModelerSubentPathArray none;
  EXPECT_EQ(solid->subentPathsAtMarker(1, 5, nullptr, nullptr, none, KvModelerObjectIdArray()),
            eInvalidInput);

  // Back: an edge gives its one marker; a face its own marker and one per coedge of its loops.
  KvDbFullSubentPath edge7;
  edge7.subentId = {2, 7};
  KvArray<int32_t> markers;
  ASSERT_EQ(solid->getMarkersAtSubentPath(edge7, markers), eOk);
  EXPECT_EQ(std::vector<int32_t>(markers.begin(), markers.end()), std::vector<int32_t>{30});
  for (int32_t face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    KvDbFullSubentPath path;
    path.subentId = {1, face};
    ASSERT_EQ(solid->getMarkersAtSubentPath(path, markers), eOk);
    ASSERT_EQ(markers.length(), 5);
    EXPECT_EQ(markers[0], face * 4 + 1);
    std::vector<ACIS::ENTITY*> coedges;
    file.collectCoedgesAround(file.entityOfSubentId(1, face), coedges);
    std::vector<int32_t> expected, got(markers.begin() + 1, markers.end());
    for (ACIS::ENTITY* coedge : coedges)
      expected.push_back(file.subentityIdOf(ACIS::linkOf(coedge, ACIS::field::kCoedgeEdge)) * 4 +
                         2);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
  // Failures keep what the array held.
  const std::vector<int32_t> before(markers.begin(), markers.end());
  struct Bad {
    int32_t type, index;
    KvResult result;
  } bad[] = {{3, 1, eWrongSubentityType},
             {0, 1, eWrongSubentityType},
             {1, 7, eInvalidIndex},
             {2, 13, eInvalidIndex},
             {2, 0, eInvalidIndex}};
  for (const Bad& b : bad) {
    KvDbFullSubentPath path;
    path.subentId = {b.type, b.index};
    EXPECT_EQ(solid->getMarkersAtSubentPath(path, markers), b.result) << b.type << " " << b.index;
    EXPECT_EQ(std::vector<int32_t>(markers.begin(), markers.end()), before);
  }
}

// A handle takes its place in the body by the path of a resident entity; the path's kind must
// fit the handle.
TEST_F(Subentities, HandlesAttachToTheSubentityThePathNames) {
  const KvModelerGeometryPtr solid = box(1, 2, 3);
  KvDb3dSolid* owner = resident(new KvDb3dSolid());
  KvDbFullSubentPath path;
  path.objectIds.pushBack(owner->id());

  struct Case {
    std::function<std::unique_ptr<KvBrEntity>()> handle;
    int32_t type, index;
    KvResult result;
  } cases[] = {
      {[] { return std::make_unique<KvBrEdge>(); }, 2, 3, eOk},
      {[] { return std::make_unique<KvBrFace>(); }, 1, 6, eOk},
      {[] { return std::make_unique<KvBrVertex>(); }, 3, 8, eOk},
      {[] { return std::make_unique<KvBrBrep>(); }, 0, 0, eOk},
      {[] { return std::make_unique<KvBrBrep>(); }, 1, 1, eWrongSubentityType},
      {[] { return std::make_unique<KvBrFace>(); }, 2, 1, eWrongSubentityType},
      {[] { return std::make_unique<KvBrFace>(); }, 1, 0, eInvalidIndex},
      {[] { return std::make_unique<KvBrLoop>(); }, 1, 1, eNotApplicable},
      {[] { return std::make_unique<KvBrEdge>(); }, 2, 99, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.index);
    std::unique_ptr<KvBrEntity> handle = c.handle();
    path.subentId = {c.type, c.index};
    EXPECT_EQ(solid->attachBrepToSubentPath(*handle, path), c.result);
    if (c.result != eOk) continue;
    EXPECT_FALSE(handle->isEmptyHandle());
    if (c.type == 0) continue;
    int32_t type = 0, index = 0;
    ASSERT_EQ(handle->implementation()->getSubentId(type, index), eOk);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(index, c.index);
  }
  KvBrEdge edge;
  path.objectIds = KvArray<KvDbObjectId>();
  path.subentId = {2, 1};
  EXPECT_EQ(solid->attachBrepToSubentPath(edge, path), eNullObjectId);
}

// Edge curves, total edge length, body kind, plane and placement, each against what the shape
// is known to be.
TEST_F(Subentities, BodiesAnswerTheirMeasures) {
  const KvModelerGeometryPtr solid = box(2, 3, 4);
  const KvModelerGeometryPtr region = shape(0, &kvbrepshapes::AcisBuilderShapes::regionWithHole);
  const KvModelerGeometryPtr cylinder = shape(1, &kvbrepshapes::AcisBuilderShapes::cappedCylinder);
  kvbrepshapes::AcisBuilderTrimmedNurbs sheetShape;
  const KvModelerGeometryPtr sheet = nurbsSheet(sheetShape);
  const KvModelerGeometryPtr none = empty();
  ASSERT_TRUE(solid && region && cylinder && sheet && none);

  // Body kinds.
  struct Kind {
    const char* what;
    const KvModelerGeometryPtr& geometry;
    int32_t kind;
  } kinds[] = {{"box", solid, 2}, {"region", region, 3}, {"sheet", sheet, 4}, {"empty", none, 0}};
  for (const Kind& k : kinds)
    EXPECT_EQ(k.geometry->getBodyKind(), k.kind) << k.what;

  // Edge curves: one per edge; their lengths add up to what getTotalEdgeLength says, and for a
  // box to 4 (a + b + c).
  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  ASSERT_TRUE(solid->getEdgeCurves(curves));
  EXPECT_EQ(curves.length(), int32_t(documentOf(solid).edgeIds().size()));
  EXPECT_EQ(curves.length(), 12);
  double sum = 0.0;
  for (const auto& curve : curves) {
    ASSERT_NE(curve, nullptr);
    KvGeParamInterval range;
    KvGePoint3d start, end;
    curve->getInterval(range, start, end);
    sum += start.distanceTo(end);
  }
  EXPECT_NEAR(sum, 4 * (2 + 3 + 4), 1e-9);
  double length = -1;
  EXPECT_EQ(solid->getTotalEdgeLength(length), eOk);
  EXPECT_NEAR(length, 36, 1e-9);
  EXPECT_TRUE(none->getEdgeCurves(curves));
  EXPECT_EQ(curves.length(), 12);
  // Another body's curves come after those the array held.
  const std::shared_ptr<KvGeCurve3d> first = curves[0];
  ASSERT_TRUE(sheet->getEdgeCurves(curves));
  EXPECT_EQ(curves.length(), 16);
  EXPECT_EQ(curves[0], first);
  EXPECT_EQ(none->getTotalEdgeLength(length), eOk);
  EXPECT_EQ(length, 0.0);

  // The sheet's four sides are iso-curves of the patch: their length is the sum of the
  // distances along a fine polyline on each.
  double polyline = 0.0;
  KvArray<std::shared_ptr<KvGeCurve3d>> sides;
  ASSERT_TRUE(sheet->getEdgeCurves(sides));
  ASSERT_EQ(sides.length(), 4);
  for (const auto& side : sides) {
    KvGeParamInterval range;
    side->getInterval(range);
    KvGePoint3d last = side->evalPoint(range.lowerBound);
    for (int i = 1; i <= 4000; ++i) {
      const KvGePoint3d next =
          side->evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 4000);
      polyline += last.distanceTo(next);
      last = next;
    }
  }
  EXPECT_EQ(sheet->getTotalEdgeLength(length), eOk);
  EXPECT_NEAR(length, polyline, 1e-5);

  // Planes: the region lies on z = 0; a box's faces share no plane; a cylinder's side is none.
  KvGePlane plane;
  ASSERT_EQ(region->getPlane(plane), eOk);
  EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
  EXPECT_NEAR(plane.signedDistanceTo(KvGePoint3d(0, 0, 0)), 0.0, 1e-12);
  EXPECT_EQ(solid->getPlane(plane), eInvalidInput);
  EXPECT_EQ(cylinder->getPlane(plane), eDegenerateGeometry);
  EXPECT_EQ(none->getPlane(plane), eDegenerateGeometry);

  // Placement: a moved region keeps its plane through the move.
  KvGeMatrix3d move;
  move.entry[0][3] = 5;
  move.entry[2][3] = 7;
  ASSERT_TRUE(region->transform(move));
  KvGeMatrix3d placement;
  ASSERT_TRUE(region->getTransformation(placement));
  EXPECT_EQ(placement.entry[0][3], 5);
  EXPECT_EQ(placement.entry[2][3], 7);
  ASSERT_EQ(region->getPlane(plane), eOk);
  EXPECT_NEAR(plane.signedDistanceTo(KvGePoint3d(0, 0, 7)), 0.0, 1e-12);
  EXPECT_FALSE(none->getTransformation(placement));
}

// The sheet's face read as the NURBS surface it was built on; every query refuses a body that
// is not one spline face.
TEST_F(Subentities, AOneFaceBodyAnswersAsItsNurbsSurface) {
  kvbrepshapes::AcisBuilderTrimmedNurbs sheetShape;
  const KvModelerGeometryPtr sheet = nurbsSheet(sheetShape);
  ASSERT_FALSE(sheet.isNull());
  int32_t degreeU = 0, degreeV = 0, countU = 0, countV = 0;
  uint8_t rational = 9;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU, knotsV;
  ASSERT_EQ(sheet->getNurbSurfaceData(degreeU, degreeV, rational, countU, countV, points, weights,
                                      knotsU, knotsV),
            eOk);
  EXPECT_EQ(degreeU, 3);
  EXPECT_EQ(degreeV, 3);
  EXPECT_EQ(rational, 0);
  EXPECT_EQ(countU, 4);
  EXPECT_EQ(countV, 4);
  EXPECT_EQ(knotsU.length(), 8);
  EXPECT_EQ(knotsV.length(), 8);
  ASSERT_EQ(points.length(), 16);

  // The same surface evaluated from the control points at the parameters of its corners, by
  // Bernstein sums of the net read back: the built patch at those parameters.
  auto bernstein = [](int i, double t) {
    static const int kChoose[4] = {1, 3, 3, 1};
    return kChoose[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
  };
  for (double u : {0.25, 0.6})
    for (double v : {0.15, 0.5}) {
      KvGePoint3d sum(0, 0, 0);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          const KvGePoint3d& p = points[i * countV + j];
          const double b = bernstein(i, u) * bernstein(j, v);
          sum = KvGePoint3d(sum.x + b * p.x, sum.y + b * p.y, sum.z + b * p.z);
        }
      EXPECT_LT(sum.distanceTo(sheetShape.surface->evalPoint(KvGePoint2d(u, v))), 1e-9);
    }

  struct Selector {
    const char* what;
    std::function<KvResult(const KvModelerGeometry&, int32_t&)> ask;
    int32_t value;
  } selectors[] = {
      {"points u", [](const KvModelerGeometry& g, int32_t& v) { return g.numControlPointsInU(v); },
       4},
      {"points v", [](const KvModelerGeometry& g, int32_t& v) { return g.numControlPointsInV(v); },
       4},
      {"knots u", [](const KvModelerGeometry& g, int32_t& v) { return g.numKnotsInU(v); }, 8},
      {"knots v", [](const KvModelerGeometry& g, int32_t& v) { return g.numKnotsInV(v); }, 8},
      {"degree u", [](const KvModelerGeometry& g, int32_t& v) { return g.degreeInU(v); }, 3},
      {"degree v", [](const KvModelerGeometry& g, int32_t& v) { return g.degreeInV(v); }, 3},
  };
  const KvModelerGeometryPtr solid = box(1, 1, 1);
  const KvModelerGeometryPtr none = empty();
  for (const Selector& s : selectors) {
    int32_t value = -1;
    EXPECT_EQ(s.ask(*sheet, value), eOk) << s.what;
    EXPECT_EQ(value, s.value) << s.what;
    value = -1;
    EXPECT_EQ(s.ask(*solid, value), eInvalidInput) << s.what;
    EXPECT_EQ(s.ask(*none, value), eInvalidInput) << s.what;
    EXPECT_EQ(value, -1) << s.what;
  }
  uint8_t closedU = 9, closedVariant = 8, closedV = 7, periodicU = 6;
  double period = -1;
  EXPECT_EQ(sheet->isClosedInU(closedU), eOk);
  EXPECT_EQ(sheet->isClosedInUVariant(closedVariant), eOk);
  EXPECT_EQ(sheet->isClosedInV(closedV), eOk);
  EXPECT_EQ(closedU, 0);
  EXPECT_EQ(closedVariant, closedU);
  EXPECT_EQ(closedV, 0);
  EXPECT_EQ(sheet->isPeriodicInU(periodicU), eOk);
  EXPECT_EQ(periodicU, 0);
  EXPECT_EQ(sheet->periodInU(period), eOk);
  EXPECT_EQ(period, 0.0);
  EXPECT_EQ(solid->periodInV(period), eInvalidInput);

  KvGePoint3d at;
  double weight = -1;
  uint8_t flag = 9;
  ASSERT_EQ(sheet->getControlPointAt(2, 1, at, weight, flag), eOk);
  EXPECT_EQ(at, points[2 * 4 + 1]);
  EXPECT_EQ(at, sheetShape.net[2][1]);
  EXPECT_EQ(weight, 0.0);
  EXPECT_EQ(flag, 0);
  int32_t raised = 0;
  for (auto [u, v] : {std::pair{4, 0}, std::pair{3, 4}, std::pair{-1, 0}}) {
    try {
      sheet->getControlPointAt(u, v, at, weight, flag);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
      ++raised;
    }
  }
  EXPECT_EQ(raised, 3);
  int32_t pointsU = 0, pointsV = 0;
  KvArray<KvGePoint3d> all;
  ASSERT_EQ(sheet->getControlPoints(pointsU, pointsV, all), eOk);
  EXPECT_EQ(pointsU * pointsV, all.length());
}

// Explode: a box into six regions, one per face plane; two bodies into two bodies; a region into
// its edge curves; a capped cylinder into two regions and a surface; moved bodies give moved
// pieces.
TEST_F(Subentities, BodiesExplodeIntoEntitiesOfTheirPieces) {
  const KvModelerGeometryPtr solid = box(2, 3, 4);
  KvArray<KvDbEntityPtr> pieces;
  ASSERT_TRUE(solid->explodeToEntities(pieces));
  ASSERT_EQ(pieces.length(), 6);
  for (const KvDbEntityPtr& piece : pieces) {
    ASSERT_TRUE(piece->isKindOf(KvDbRegion::staticClass()));
    const std::unique_ptr<ACIS::File> data = dataDocumentOf(*piece);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(passesCheck(*data));
    EXPECT_EQ(data->bodyKind(), 3);
    EXPECT_EQ(data->faceIds().size(), 1u);
    EXPECT_EQ(data->edgeIds().size(), 4u);
  }

  // Two boxes, one of them moved, in one document: two bodies.
  const KvModelerGeometryPtr other = box(1, 1, 1);
  KvGeMatrix3d far;
  far.entry[0][3] = 10;
  ASSERT_TRUE(other->transform(far));
  std::vector<uint8_t> a, b;
  ASSERT_EQ(solid->writeAcis(a, KvModelerGeometry::kSatText, 1), eOk);
  ASSERT_EQ(other->writeAcis(b, KvModelerGeometry::kSatText, 1), eOk);
  ACIS::File first, second;
  ASSERT_TRUE(first.readFromBytes(a.data(), a.size(), nullptr, 1, nullptr, false));
  ASSERT_TRUE(second.readFromBytes(b.data(), b.size(), nullptr, 1, nullptr, false));
  auto merged = std::make_unique<ACIS::File>();
  ASSERT_TRUE(merged->mergeFiles({&first, &second}, true));
  const KvModelerGeometryPtr both = empty();
  ASSERT_EQ(both->setAcisDocument(merged.release()), eOk);
  KvArray<KvDbEntityPtr> bodies;
  ASSERT_TRUE(both->explodeToEntities(bodies));
  ASSERT_EQ(bodies.length(), 2);
  size_t edges[2] = {0, 0};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(bodies[i]->isKindOf(KvDbBody::staticClass()));
    const std::unique_ptr<ACIS::File> data = dataDocumentOf(*bodies[i]);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(passesCheck(*data));
    EXPECT_EQ(data->bodyKind(), 2);
    edges[i] = data->edgeIds().size();
  }
  EXPECT_EQ(edges[0] + edges[1], 24u);

  // The region with a hole comes apart into the curves of its loops.
  const KvModelerGeometryPtr region = shape(0, &kvbrepshapes::AcisBuilderShapes::regionWithHole);
  KvArray<KvDbEntityPtr> curves;
  ASSERT_TRUE(region->explodeToEntities(curves));
  ASSERT_EQ(curves.length(), int32_t(documentOf(region).edgeIds().size()));
  int32_t lines = 0, circles = 0;
  for (const KvDbEntityPtr& curve : curves) {
    lines += curve->isKindOf(KvDbLine::staticClass()) ? 1 : 0;
    circles += curve->isKindOf(KvDbCircle::staticClass()) ? 1 : 0;
  }
  EXPECT_EQ(lines + circles, curves.length());
  EXPECT_GE(circles, 1);

  const KvModelerGeometryPtr cylinder = shape(1, &kvbrepshapes::AcisBuilderShapes::cappedCylinder);
  KvArray<KvDbEntityPtr> parts;
  ASSERT_TRUE(cylinder->explodeToEntities(parts));
  ASSERT_EQ(parts.length(), 3);
  int32_t regions = 0, surfaces = 0;
  for (const KvDbEntityPtr& part : parts) {
    regions += part->isKindOf(KvDbRegion::staticClass()) ? 1 : 0;
    surfaces += part->isKindOf(KvDbSurface::staticClass()) ? 1 : 0;
  }
  EXPECT_EQ(regions, 2);
  EXPECT_EQ(surfaces, 1);

  // A moved box: every exploded face lies where the moved box's face lies.
  KvGeMatrix3d up;
  up.entry[2][3] = 100;
  ASSERT_TRUE(solid->transform(up));
  KvArray<KvDbEntityPtr> moved;
  ASSERT_TRUE(solid->explodeToEntities(moved));
  ASSERT_EQ(moved.length(), 6);
  // The horizontal faces: one at each of the moved heights 100 and 104.
  std::vector<double> heights;
  for (const KvDbEntityPtr& piece : moved) {
    const KvModelerGeometryPtr held = empty();
    const std::vector<uint8_t> bytes = kvdbModelerDataOf(*piece);
    ASSERT_EQ(held->readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
    KvGePlane plane;
    ASSERT_EQ(held->getPlane(plane), eOk);
    if (std::fabs(std::fabs(plane.unitNormal().z) - 1) > 1e-9) continue;
    heights.push_back(
        std::round(-plane.signedDistanceTo(KvGePoint3d(0, 0, 0)) * plane.unitNormal().z * 1e6) /
        1e6);
  }
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, (std::vector<double>{100, 104}));
  // The pieces come after what the array held, and only they are moved with the body.
  const KvSmartPtr<KvDbPoint> marker = KvDbPoint::createInstance();
  KvArray<KvDbEntityPtr> held;
  held.pushBack(KvDbEntityPtr(marker.get()));
  ASSERT_TRUE(solid->explodeToEntities(held));
  ASSERT_EQ(held.length(), 7);
  EXPECT_EQ(held[0].get(), marker.get());
  EXPECT_EQ(marker->fetchPosition(), KvGePoint3d(0, 0, 0));
  EXPECT_FALSE(empty()->explodeToEntities(moved));
  EXPECT_EQ(moved.length(), 6);
}

// One face, edge or vertex copied out as an entity, placed with the body.
TEST_F(Subentities, SubentitiesCopyOutAsEntities) {
  const KvModelerGeometryPtr solid = box(2, 3, 4);
  KvGeMatrix3d move;
  move.entry[1][3] = 20;
  ASSERT_TRUE(solid->transform(move));
  KvBrBrep brep;
  solid->attachBrep(brep);

  // The copied face lies where the moved face lies: every one of its corners, moved, is on the
  // copy's plane.
  for (int32_t index = 1; index <= 6; ++index) {
    SCOPED_TRACE(index);
    KvDbEntityPtr face;
    ASSERT_EQ(solid->copySubentity({1, index}, face), eOk);
    ASSERT_TRUE(face->isKindOf(KvDbRegion::staticClass()));
    const KvModelerGeometryPtr copy = empty();
    const std::vector<uint8_t> bytes = kvdbModelerDataOf(*face);
    ASSERT_EQ(copy->readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
    KvGePlane plane;
    ASSERT_EQ(copy->getPlane(plane), eOk);
    KvBrFace brFace;
    ASSERT_EQ(brFace.attachSubentity(brep, 1, index), kBrOk);
    KvBrFaceLoopTraverser loops;
    ASSERT_EQ(loops.startOnFace(brFace), kBrOk);
    KvBrLoopVertexTraverser corners;
    ASSERT_EQ(corners.startOnLoop(loops.currentLoop()), kBrOk);
    int32_t met = 0;
    for (; !corners.isDone() && met < 10; corners.advance(), ++met)
      EXPECT_NEAR(plane.signedDistanceTo(move * corners.currentVertex().position()), 0.0, 1e-9);
    EXPECT_EQ(met, 4);
  }

  KvDbEntityPtr edge;
  ASSERT_EQ(solid->copySubentity({2, 1}, edge), eOk);
  ASSERT_TRUE(edge->isKindOf(KvDbLine::staticClass()));
  KvBrEdge brEdge;
  ASSERT_EQ(brEdge.attachSubentity(brep, 2, 1), kBrOk);
  KvBrVertex start, end;
  ASSERT_TRUE(brEdge.getStartVertex(start) && brEdge.getEndVertex(end));
  const KvSmartPtr<KvDbLine> line = KvDbLine::cast(edge.get());
  const KvGePoint3d expectedStart = move * start.position();
  const KvGePoint3d expectedEnd = move * end.position();
  EXPECT_LT(std::min(line->fetchStartPoint().distanceTo(expectedStart) +
                         line->fetchEndPoint().distanceTo(expectedEnd),
                     line->fetchStartPoint().distanceTo(expectedEnd) +
                         line->fetchEndPoint().distanceTo(expectedStart)),
            1e-9);

  KvDbEntityPtr vertex;
  ASSERT_EQ(solid->copySubentity({3, 1}, vertex), eOk);
  ASSERT_TRUE(vertex->isKindOf(KvDbPoint::staticClass()));
  KvBrVertex brVertex;
  ASSERT_EQ(brVertex.attachSubentity(brep, 3, 1), kBrOk);
  EXPECT_LT(KvDbPoint::cast(vertex.get())->fetchPosition().distanceTo(move * brVertex.position()),
            1e-9);
  EXPECT_GE(KvDbPoint::cast(vertex.get())->fetchPosition().y, 20 - 1e-9);

  struct Bad {
    int32_t type, index;
  } bad[] = {{4, 1}, {0, 1}, {1, 7}, {1, 0}};
  for (const Bad& b : bad) {
    KvDbEntityPtr untouched;
    const KvResult result = solid->copySubentity({b.type, b.index}, untouched);
    EXPECT_NE(result, eOk) << b.type << " " << b.index;
    EXPECT_TRUE(untouched.isNull());
  }
  // A face of a sheet becomes a surface, except that a sheet on a sphere stays a body.
  const KvModelerGeometryPtr hemisphere = shape(0, &kvbrepshapes::AcisBuilderShapes::hemisphere);
  ASSERT_EQ(hemisphere->getBodyKind(), 4);
  KvDbEntityPtr cap;
  ASSERT_EQ(hemisphere->copySubentity({1, 1}, cap), eOk);
  EXPECT_TRUE(cap->isKindOf(KvDbBody::staticClass()));
  const KvModelerGeometryPtr cylinder = shape(1, &kvbrepshapes::AcisBuilderShapes::cappedCylinder);
  int32_t surfaces = 0;
  for (int32_t index = 1; index <= 3; ++index) {
    KvDbEntityPtr piece;
    ASSERT_EQ(cylinder->copySubentity({1, index}, piece), eOk);
    surfaces += piece->isKindOf(KvDbSurface::staticClass()) ? 1 : 0;
  }
  EXPECT_EQ(surfaces, 1);

  KvDbEntityPtr nothing;
  EXPECT_EQ(solid->copySubentity({4, 1}, nothing), eInvalidInput);
  EXPECT_EQ(empty()->copySubentity({1, 1}, nothing), eInvalidInput);
}

// Closed curve entities become one-face regions on the entity's plane with one edge per curve
// piece; an open or unsupported entity gives eInvalidInput and an empty document.
TEST_F(Subentities, ClosedCurvesBecomeOneFaceRegions) {
  auto circle = [&] {
    KvDbCircle* made = resident(new KvDbCircle());
    made->putCenter(KvGePoint3d(1, 2, 3));
    made->putRadius(2);
    made->putNormal(KvGeVector3d(0, 0, 1));
    return static_cast<KvDbEntity*>(made);
  };
  auto square = [&](bool closed) {
    KvDbPolyline* made = resident(new KvDbPolyline());
    const double corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    for (uint32_t i = 0; i < 4; ++i)
      made->insertVertex(i, KvGePoint2d(corners[i][0], corners[i][1]), 0);
    made->putClosed(closed);
    return static_cast<KvDbEntity*>(made);
  };
  auto polyline2d = [&] {
    KvDb2dPolyline* made = resident(new KvDb2dPolyline());
    const double corners[3][2] = {{0, 0}, {3, 0}, {0, 3}};
    for (const auto& corner : corners) {
      const KvSmartPtr<KvDb2dVertex> vertex(new KvDb2dVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(corner[0], corner[1], 0));
      made->appendVertex(vertex.get());
    }
    made->makeClosed();
    return static_cast<KvDbEntity*>(made);
  };
  auto polyline3d = [&](double lift) {
    KvDb3dPolyline* made = resident(new KvDb3dPolyline());
    const double corners[4][3] = {{0, 0, 2}, {3, 0, 2}, {3, 3, 2 + lift}, {0, 3, 2}};
    for (const auto& corner : corners) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex(new KvDb3dPolylineVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(corner[0], corner[1], corner[2]));
      made->appendVertex(vertex.get());
    }
    made->makeClosed();
    return static_cast<KvDbEntity*>(made);
  };
  auto roundPolyline = [&] {
    KvDbPolyline* made = resident(new KvDbPolyline());
    made->insertVertex(0, KvGePoint2d(0, 0), 1);
    made->insertVertex(1, KvGePoint2d(0.009375, 0), 1);
    made->putClosed(true);
    return static_cast<KvDbEntity*>(made);
  };
  // A drawing in survey coordinates: a 0.009 circle of two arcs some 2.6e6 from the origin,
  // where neighbouring doubles lie 4.7e-10 apart.
  auto farRoundPolyline = [&] {
    KvDbPolyline* made = resident(new KvDbPolyline());
    made->insertVertex(0, KvGePoint2d(2169103.8287889948, 1509949.4172691489), 1);
    made->insertVertex(1, KvGePoint2d(2169103.8226654395, 1509949.4101703677), 1);
    made->putClosed(true);
    return static_cast<KvDbEntity*>(made);
  };
  auto ellipse = [&] {
    KvDbEllipse* made = resident(new KvDbEllipse());
    made->putEllipse(KvGePoint3d(0, 0, 5), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), 0.5, 0,
                     2 * kSubentPi);
    return static_cast<KvDbEntity*>(made);
  };
  // A cubic spline from a corner round a triangle back to it, the last control point moved
  // along x by the gap (as a drawing written elsewhere may leave it).
  auto spline = [&](double x, double y, double gap) {
    KvDbSpline* made = resident(new KvDbSpline());
    KvArray<KvGePoint3d> points{KvGePoint3d(x, y, 0), KvGePoint3d(x + 4, y, 0),
                                KvGePoint3d(x + 4, y + 4, 0), KvGePoint3d(x + gap, y, 0)};
    KvArray<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(made->setNurbsData(3, false, gap == 0, false, points, knots, KvArray<double>(), 0, 1e-9),
              eOk);
    return static_cast<KvDbEntity*>(made);
  };
  auto line = [&] {
    KvDbLine* made = resident(new KvDbLine());
    made->putEndPoint(KvGePoint3d(1, 0, 0));
    return static_cast<KvDbEntity*>(made);
  };
  struct Case {
    const char* what;
    std::function<KvDbEntity*()> make;
    KvResult result;
    size_t edges;
    double planeZ;
  } cases[] = {
      {"circle", circle, eOk, 1, 3},
      {"closed lightweight polyline", [&] { return square(true); }, eOk, 4, 0},
      {"ellipse", ellipse, eOk, 1, 5},
      {"two half circles", roundPolyline, eOk, 2, 0},
      {"two half circles far from the origin", farRoundPolyline, eOk, 2, 0},
      {"closed 2D polyline", polyline2d, eOk, 3, 0},
      {"closed planar 3D polyline", [&] { return polyline3d(0); }, eOk, 4, 2},
      {"3D polyline off its plane", [&] { return polyline3d(1); }, eInvalidInput, 0, 0},
      {"closed spline", [&] { return spline(0, 0, 0); }, eOk, 1, 0},
      // Ends closer than the modeller's resolution are one point; further apart they leave a
      // gap. 2e9 from the origin neighbouring doubles lie 2.4e-7 apart, and the region takes
      // points some 2.8e-5 apart for one: ends eight steps apart are closed there.
      {"spline whose ends are 5e-7 apart", [&] { return spline(1, 2, 5e-7); }, eOk, 1, 0},
      {"spline whose ends are 2e-6 apart", [&] { return spline(1, 2, 2e-6); }, eInvalidInput, 0,
       0},
      {"spline 2e9 from the origin whose ends are eight steps of the doubles apart",
       [&] {
         const double x = 2.0e9 + 0.8287889948;
         double gap = x;
         for (int step = 0; step < 8; ++step)
           gap = std::nextafter(gap, 3e9);
         return spline(x, 1.5e9, gap - x);
       },
       eOk, 1, 0},
      {"spline 2e9 from the origin whose ends are 1e-4 apart",
       [&] { return spline(2.0e9, 1.5e9, 1e-4); }, eInvalidInput, 0, 0},
      {"open lightweight polyline", [&] { return square(false); }, eInvalidInput, 0, 0},
      {"line", line, eInvalidInput, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr made = empty();
    EXPECT_EQ(made->createFromEntity(c.make()), c.result);
    const ACIS::File& file = documentOf(made);
    if (c.result != eOk) {
      EXPECT_EQ(file.firstBody(), nullptr);
      continue;
    }
    EXPECT_EQ(made->getBodyKind(), 3);
    EXPECT_EQ(file.faceIds().size(), 1u);
    EXPECT_EQ(file.edgeIds().size(), c.edges);
    KvGePlane plane;
    ASSERT_EQ(made->getPlane(plane), eOk);
    EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-9);
    EXPECT_NEAR(plane.signedDistanceTo(KvGePoint3d(0, 0, c.planeZ)), 0.0, 1e-9);
  }

  // A 3D solid's data come over, every face double-sided.
  const KvModelerGeometryPtr source = box(1, 2, 3);
  KvDb3dSolid* solid = resident(new KvDb3dSolid());
  kvdbSetModelerData(*solid, source->heldBytes());
  const KvModelerGeometryPtr copy = empty();
  ASSERT_EQ(copy->createFromEntity(solid), eOk);
  EXPECT_EQ(documentOf(copy).faceIds().size(), 6u);
  std::vector<uint8_t> text;
  ASSERT_EQ(copy->writeAcis(text, KvModelerGeometry::kSatText | 700, 1), eOk);
  const std::string written(text.begin(), text.end());
  size_t doubled = 0;
  for (size_t at = written.find(" double out "); at != std::string::npos;
       at = written.find(" double out ", at + 1))
    ++doubled;
  EXPECT_EQ(doubled, 6u);
  EXPECT_EQ(written.find(" single "), std::string::npos);

  // Anything else leaves an empty document.
  KvDbPoint* point = resident(new KvDbPoint());
  EXPECT_EQ(copy->createFromEntity(point), eInvalidInput);
  EXPECT_EQ(documentOf(copy).firstBody(), nullptr);
}

// History names of subentities: made once, found again; kind 55 names the faces beside an edge.
TEST_F(Subentities, SubentityHistoryIdsAreMadeOnceAndFoundAgain) {
  const KvModelerGeometryPtr solid = box(1, 1, 1);
  KvArray<int32_t> ids;
  ASSERT_EQ(solid->getSubentityHistoryIds(0, 0, 1, 1, ids), eOk);
  ASSERT_EQ(ids.length(), 2);
  KvArray<int32_t> again;
  EXPECT_EQ(solid->getSubentityHistoryIds(0, 0, 1, 1, again), eAlreadyInDb);
  ASSERT_EQ(again.length(), 2);
  EXPECT_EQ(again[0], ids[0]);
  EXPECT_EQ(again[1], ids[1]);

  // Kind 55 names the two faces beside an edge: not both named before, so eUnknownHandle the
  // first time, eAlreadyInDb after.
  KvArray<int32_t> beside;
  EXPECT_EQ(solid->getSubentityHistoryIds(55, 0, 2, 5, beside), eUnknownHandle);
  KvArray<int32_t> besideAgain;
  EXPECT_EQ(solid->getSubentityHistoryIds(55, 0, 2, 5, besideAgain), eAlreadyInDb);
  // Each face gives its two ids, the same ones both times; the second face's are its own.
  ASSERT_EQ(beside.length(), 4);
  EXPECT_EQ(std::vector<int32_t>(besideAgain.begin(), besideAgain.end()),
            std::vector<int32_t>(beside.begin(), beside.end()));
  EXPECT_NE(std::make_pair(beside[0], beside[1]), std::make_pair(beside[2], beside[3]));
  // Ids are appended to what the array held.
  KvArray<int32_t> held;
  held.pushBack(-7);
  EXPECT_EQ(solid->getSubentityHistoryIds(0, 0, 1, 1, held), eAlreadyInDb);
  ASSERT_EQ(held.length(), 3);
  EXPECT_EQ(held[0], -7);
  EXPECT_EQ(held[1], ids[0]);
  KvArray<int32_t> unused;
  EXPECT_EQ(solid->getSubentityHistoryIds(55, 0, 1, 1, unused), eUnknownHandle);
  EXPECT_EQ(solid->getSubentityHistoryIds(0, 0, 2, 99, unused), eInvalidIndex);
  EXPECT_EQ(empty()->getSubentityHistoryIds(0, 0, 1, 1, unused), eInvalidInput);
}

// Interference runs the intersecting boolean on two solids: no intersection leaves everything
// as it was, a failure comes back, a success sets the flag and, when asked, a 3D solid holds the
// common volume.
TEST_F(Subentities, InterferenceOfTwoSolidsRunsTheIntersection) {
  const KvModelerGeometryPtr other = box(1, 1, 1);
  const KvModelerGeometryPtr common = box(0.5, 0.5, 0.5);
  const KvModelerGeometryPtr region = shape(0, &kvbrepshapes::AcisBuilderShapes::regionWithHole);
  struct Case {
    const char* what;
    KvResult answer;
    bool createSolid;
    KvResult result;
    bool interferes;
    bool solid;
  } cases[] = {
      {"apart", eNoIntersections, true, eOk, false, false},
      {"failure", eGeneralModelingFailure, true, eGeneralModelingFailure, false, false},
      {"overlap, flag only", eOk, false, eOk, true, false},
      {"overlap with solid", eOk, true, eOk, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvStaticRxObject<ScriptedBooleanModeller> modeller;
    const std::vector<uint8_t> bytes = box(2, 2, 2)->heldBytes();
    ASSERT_EQ(modeller.readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
    modeller.answer = c.answer;
    modeller.made = common;
    bool interferes = false;
    KvDbEntityPtr solid;
    EXPECT_EQ(
        modeller.checkInterference(database_.get(), other.get(), c.createSolid, interferes, solid),
        c.result);
    EXPECT_EQ(modeller.calls, 1);
    EXPECT_EQ(modeller.operation, 1);
    EXPECT_EQ(modeller.kind, 2);
    EXPECT_EQ(modeller.otherKind, 2);
    EXPECT_EQ(modeller.asked, other.get());
    EXPECT_FALSE(modeller.piecesGiven);
    EXPECT_EQ(interferes, c.interferes);
    ASSERT_EQ(solid.isNull(), !c.solid);
    if (!c.solid) continue;
    EXPECT_TRUE(solid->isKindOf(KvDb3dSolid::staticClass()));
    const std::unique_ptr<ACIS::File> data = dataDocumentOf(*solid);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isSameAs(const_cast<ACIS::File&>(documentOf(common))));
  }
  // Only two solids are compared.
  KvStaticRxObject<ScriptedBooleanModeller> modeller;
  const std::vector<uint8_t> bytes = box(2, 2, 2)->heldBytes();
  ASSERT_EQ(modeller.readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
  bool interferes = false;
  KvDbEntityPtr solid;
  EXPECT_EQ(modeller.checkInterference(nullptr, region.get(), true, interferes, solid),
            eInvalidInput);
  EXPECT_EQ(modeller.checkInterference(nullptr, nullptr, true, interferes, solid), eInvalidInput);
  EXPECT_EQ(modeller.calls, 0);
}

// A NURBS definition becomes one face bounded by its iso-curves at the end knots: read back as
// it was given; a surface closed in u gets one seam edge for both u sides, a side shrunk to a
// pole gets none; counts that do not agree leave no document.
TEST_F(Subentities, ANurbsDefinitionBecomesAOneFaceBody) {
  struct Definition {
    const char* what;
    int32_t degreeU, degreeV, countU, countV;
    std::vector<KvGePoint3d> points;
    std::vector<double> knotsU, knotsV;
    size_t edges, vertices;
    uint8_t closedU;
  };
  std::vector<KvGePoint3d> patch, tube, apex;
  kvbrepshapes::AcisBuilderTrimmedNurbs sheetShape;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      patch.push_back(sheetShape.net[size_t(i)][size_t(j)]);
  // A square tube: u runs round the square and comes back to where it began.
  const double ring[5][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  for (const auto& corner : ring)
    for (double z : {0.0, 3.0})
      tube.push_back(KvGePoint3d(corner[0], corner[1], z));
  // A bilinear patch whose v = 0 side is one point.
  for (double x : {0.0, 4.0})
    for (int32_t j = 0; j < 2; ++j)
      apex.push_back(j == 0 ? KvGePoint3d(2, 0, 5) : KvGePoint3d(x, 4, 0));
  const std::vector<Definition> definitions = {
      {"bicubic patch",
       3,
       3,
       4,
       4,
       patch,
       {0, 0, 0, 0, 1, 1, 1, 1},
       {0, 0, 0, 0, 1, 1, 1, 1},
       4,
       4,
       0},
      {"tube closed in u", 1, 1, 5, 2, tube, {0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 1}, 3, 2, 1},
      {"patch with a pole", 1, 1, 2, 2, apex, {0, 0, 1, 1}, {0, 0, 1, 1}, 3, 3, 0},
  };
  for (const Definition& d : definitions) {
    SCOPED_TRACE(d.what);
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p : d.points)
      points.pushBack(p);
    const KvGeKnotSequence knotsU(int32_t(d.knotsU.size()), d.knotsU.data(), 1e-9);
    const KvGeKnotSequence knotsV(int32_t(d.knotsV.size()), d.knotsV.data(), 1e-9);
    const KvModelerGeometryPtr made = empty();
    ASSERT_EQ(made->setNurbSurfaceData(d.degreeU, d.degreeV, 0, d.countU, d.countV, points,
                                       KvArray<double>(), knotsU, knotsV),
              eOk);
    const ACIS::File& file = documentOf(made);
    EXPECT_TRUE(passesCheck(file));
    EXPECT_EQ(file.faceIds().size(), 1u);
    EXPECT_EQ(file.edgeIds().size(), d.edges);
    EXPECT_EQ(file.vertexIds().size(), d.vertices);
    EXPECT_EQ(made->getBodyKind(), 4);
    int32_t degreeU = 0, degreeV = 0, countU = 0, countV = 0;
    uint8_t rational = 9, closedU = 9;
    KvArray<KvGePoint3d> back;
    KvArray<double> weights;
    KvGeKnotSequence backU, backV;
    ASSERT_EQ(made->getNurbSurfaceData(degreeU, degreeV, rational, countU, countV, back, weights,
                                       backU, backV),
              eOk);
    EXPECT_EQ(degreeU, d.degreeU);
    EXPECT_EQ(degreeV, d.degreeV);
    EXPECT_EQ(countU, d.countU);
    EXPECT_EQ(countV, d.countV);
    EXPECT_EQ(rational, 0);
    ASSERT_EQ(back.length(), points.length());
    for (int32_t i = 0; i < points.length(); ++i)
      EXPECT_LT(back[i].distanceTo(points[i]), 1e-12) << i;
    ASSERT_EQ(backU.length(), int32_t(d.knotsU.size()));
    for (int32_t i = 0; i < backU.length(); ++i)
      EXPECT_NEAR(backU[i], d.knotsU[size_t(i)], 1e-12);
    EXPECT_EQ(made->isClosedInU(closedU), eOk);
    EXPECT_EQ(closedU, d.closedU);
  }

  // The ACIS modeller without drawing builds the body but cannot take it.
  KvStaticRxObject<ModellerOfDocumentsOnly> documentsOnly;
  {
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p : patch)
      points.pushBack(p);
    const double bezier[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(documentsOnly.setNurbSurfaceData(3, 3, 0, 4, 4, points, KvArray<double>(),
                                               KvGeKnotSequence(8, bezier, 1e-9),
                                               KvGeKnotSequence(8, bezier, 1e-9)),
              eNotImplementedYet);
    EXPECT_EQ(documentsOnly.getBodyKind(), 0);
  }

  const KvModelerGeometryPtr refused = box(1, 1, 1);
  KvArray<KvGePoint3d> three;
  for (int32_t i = 0; i < 3; ++i)
    three.pushBack(KvGePoint3d(i, 0, 0));
  const double knots[4] = {0, 0, 1, 1};
  EXPECT_EQ(refused->setNurbSurfaceData(1, 1, 0, 2, 2, three, KvArray<double>(),
                                        KvGeKnotSequence(4, knots, 1e-9),
                                        KvGeKnotSequence(4, knots, 1e-9)),
            eInvalidInput);
  EXPECT_EQ(refused->getBodyKind(), 0);
}

// A 2D solid's corners become one planar face at z = 0: a triangle when the last two corners
// meet, the quadrilateral of the outline first, second, fourth, third corner, or two triangles
// meeting where that outline crosses itself.
TEST_F(Subentities, TwoDimensionalSolidsBecomePlanarFaces) {
  struct Case {
    const char* what;
    KvGePoint3d corners[4];
    size_t faces, edges, vertices;
    double area;
  } cases[] = {
      {"triangle", {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, 3, 0}}, 1, 3, 3, 6},
      {"quadrilateral", {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}}, 1, 4, 4, 12},
      {"raised quadrilateral", {{0, 0, 5}, {4, 0, 5}, {0, 3, 5}, {4, 3, 5}}, 1, 4, 4, 12},
      // The outline (0,0) (4,0) (0,3) (4,3) crosses at (2, 1.5): two triangles of 3 each.
      {"bow tie", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, 2, 6, 5, 6},
      {"bow tie on the other sides", {{0, 0, 0}, {4, 3, 0}, {0, 3, 0}, {4, 0, 0}}, 2, 6, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbSolid* solid = resident(new KvDbSolid());
    for (int32_t i = 0; i < 4; ++i)
      solid->putPointAt(i, c.corners[i]);
    const KvModelerGeometryPtr made = empty();
    ASSERT_EQ(made->createFromEntity(solid), eOk);
    const ACIS::File& file = documentOf(made);
    EXPECT_TRUE(passesCheck(file));
    EXPECT_EQ(file.faceIds().size(), c.faces);
    EXPECT_EQ(file.edgeIds().size(), c.edges);
    EXPECT_EQ(file.vertexIds().size(), c.vertices);
    // Every vertex at z = 0, and the faces' areas, each by the shoelace sum of its loop's
    // vertices, add up to the outline's.
    KvBrBrep brep;
    made->attachBrep(brep);
    double area = 0;
    KvBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.startOnBrep(brep), kBrOk);
    for (int32_t n = 0; !faces.isDone() && n < 10; faces.advance(), ++n) {
      KvBrFaceLoopTraverser loops;
      ASSERT_EQ(loops.startOnFace(faces.currentFace()), kBrOk);
      KvBrLoopVertexTraverser corners;
      ASSERT_EQ(corners.startOnLoop(loops.currentLoop()), kBrOk);
      std::vector<KvGePoint3d> ring;
      for (int32_t k = 0; !corners.isDone() && k < 10; corners.advance(), ++k)
        ring.push_back(corners.currentVertex().position());
      double twice = 0;
      for (size_t k = 0; k < ring.size(); ++k) {
        EXPECT_EQ(ring[k].z, 0.0);
        const KvGePoint3d& q = ring[(k + 1) % ring.size()];
        twice += ring[k].x * q.y - q.x * ring[k].y;
      }
      area += std::fabs(twice) / 2;
    }
    EXPECT_NEAR(area, c.area, 1e-9);
    KvGePlane plane;
    ASSERT_EQ(made->getPlane(plane), eOk);
    EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
  }
}

// The mesh the modeller collects for a box with a round hole at the drawing's coarse deviation (a
// fortieth of the diagonal) and the default angle: every vertex on the box's faces or the hole's
// wall, none left over that no triangle uses, and the welded mesh closed without T-junctions.
TEST_F(Subentities, CollectedMeshOfAHoledBoxIsClosedAndOnItsFaces) {
  kvbrepshapes::AcisBuilderBoxWithHole described(4, 4, 2, 2, 2, 1);
  const KvModelerGeometryPtr holed =
      build(1, [&](KvIBrepBuilder& builder) { described.describe(builder); });
  ASSERT_FALSE(holed.isNull());
  KvModelerMeshParameters parameters;
  parameters.p0 = 6.0 / 40;
  parameters.p1 = 15.0;
  parameters.p3 = 100000.0;
  parameters.count = 10000;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  ASSERT_EQ(holed->generateMesh(&parameters, vertices, faces, data), eOk);
  ModelerGeometryUtilsVZ::releaseFaceData(data);
  wrmeshcheck::Mesh mesh;
  ASSERT_TRUE(wrmeshcheck::fromShellFaceList(vertices.data(), int32_t(vertices.length()),
                                             faces.data(), int32_t(faces.length()), mesh));
  ASSERT_FALSE(mesh.triangles.empty());
  std::vector<int32_t> uses(mesh.vertices.size(), 0);
  for (const auto& t : mesh.triangles)
    for (const int32_t i : t) ++uses[size_t(i)];
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const KvGePoint3d& p = mesh.vertices[i];
    // Distance to the nearest face: the six sides of the box or the wall of the hole.
    const double wall = std::fabs(std::hypot(p.x - 2, p.y - 2) - 1);
    const double side = std::min({std::fabs(p.x), std::fabs(p.x - 4), std::fabs(p.y),
                                  std::fabs(p.y - 4), std::fabs(p.z), std::fabs(p.z - 2)});
    EXPECT_LT(std::min(wall, side), 1e-9) << p.x << " " << p.y << " " << p.z;
    EXPECT_GT(uses[i], 0) << "unused " << p.x << " " << p.y << " " << p.z;
  }
  const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(mesh);
  EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
  EXPECT_EQ(wrmeshcheck::eulerCharacteristic(mesh), 0);
}
// The builder's input of the tetrahedron on the origin and the three unit points, or of the
// unit square on z = 0 as one sheet face, handed on as the six builder inputs.
struct BuiltBodyInput {
  std::vector<std::unique_ptr<KvGePlane>> planes;
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  std::vector<const KvGeSurface*> surfaces;
  std::vector<const KvGeCurve3d*> curves;
  std::vector<KvModelerBuiltFace> faces;
  std::vector<KvModelerBuiltLoop> loops;
  KvModelerBuildOptions options;

  // Each face is its corners in order round its outward normal; an edge is made once per pair
  // of corners, and the face that runs it the other way round reverses its coedge.
  void add(const std::vector<std::vector<KvGePoint3d>>& outlines) {
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> ends;
    for (const std::vector<KvGePoint3d>& corners : outlines) {
      const KvGeVector3d normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
      planes.push_back(std::make_unique<KvGePlane>(corners[0], normal.unitCopy()));
      surfaces.push_back(planes.back().get());
      KvModelerBuiltLoop loop;
      for (size_t k = 0; k < corners.size(); ++k) {
        const KvGePoint3d& from = corners[k];
        const KvGePoint3d& to = corners[(k + 1) % corners.size()];
        KvModelerBuiltCoedge coedge;
        coedge.edge = -1;
        for (size_t e = 0; e < ends.size() && coedge.edge < 0; ++e)
          if (ends[e].first.isEqualTo(to) && ends[e].second.isEqualTo(from)) {
            coedge.edge = int32_t(e);
            coedge.reversed = true;
          }
        if (coedge.edge < 0) {
          ends.push_back({from, to});
          lines.push_back(std::make_unique<KvGeLineSeg3d>(from, to));
          curves.push_back(lines.back().get());
          coedge.edge = int32_t(curves.size() - 1);
        }
        loop.coedges.push_back(coedge);
      }
      loops.push_back(loop);
      KvModelerBuiltFace face;
      face.surface = int32_t(surfaces.size() - 1);
      face.loops = {int32_t(loops.size() - 1)};
      faces.push_back(face);
    }
  }
  static std::vector<std::vector<KvGePoint3d>> tetrahedron(bool closed) {
    const KvGePoint3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
    std::vector<std::vector<KvGePoint3d>> faces = {{a, c, b}, {a, b, d}, {a, d, c}};
    if (closed) faces.push_back({b, c, d});
    return faces;
  }
  static std::vector<std::vector<KvGePoint3d>> square() {
    return {{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0),
             KvGePoint3d(0, 1, 0)}};
  }
  KvResult assignTo(KvModelerGeometry& modeller, KvDbEntity* target) const {
    return modeller.assignBuiltBodyToEntity(&surfaces, &curves, nullptr, &options, &faces, &loops,
                                            target);
  }
};

// A built body goes to a 3D solid as a solid and to a surface as a sheet; a body for any other
// entity clears the modeller; faulty input and a body the builder finds unsound give nothing.
TEST_F(Subentities, BuiltBodiesGoToSolidsAndSurfaces) {
  const double tetrahedronEdges = 3.0 + 3.0 * std::sqrt(2.0);
  struct Case {
    const char* what;
    std::function<void(BuiltBodyInput&)> describe;
    int target;  // 0 a 3D solid, 1 a surface, 2 a body
    bool given;  // the target holds a body afterwards
    size_t faces;
    double edgeLength;
    int32_t bodyKind;
  } cases[] = {
      {"closed tetrahedron to a 3D solid",
       [](BuiltBodyInput& in) { in.add(BuiltBodyInput::tetrahedron(true)); }, 0, true, 4,
       tetrahedronEdges, 2},
      {"square to a surface", [](BuiltBodyInput& in) { in.add(BuiltBodyInput::square()); }, 1,
       true, 1, 4.0, 3},
      // A 3D solid asks for a solid: an open sheet is no solid.
      {"square to a 3D solid", [](BuiltBodyInput& in) { in.add(BuiltBodyInput::square()); }, 0,
       false, 0, 0, 0},
      {"tetrahedron without its fourth face to a 3D solid",
       [](BuiltBodyInput& in) { in.add(BuiltBodyInput::tetrahedron(false)); }, 0, false, 0, 0,
       0},
      {"coedge on an edge past the curves",
       [](BuiltBodyInput& in) {
         in.add(BuiltBodyInput::tetrahedron(true));
         in.loops[2].coedges[1].edge = int32_t(in.curves.size());
       },
       0, false, 0, 0, 0},
      {"face on a surface past the surfaces",
       [](BuiltBodyInput& in) {
         in.add(BuiltBodyInput::square());
         in.faces[0].surface = 1;
       },
       1, false, 0, 0, 0},
      {"one loop in two faces",
       [](BuiltBodyInput& in) {
         in.add(BuiltBodyInput::tetrahedron(true));
         in.faces[3].loops = {0};
       },
       0, false, 0, 0, 0},
      {"parameter curve without parameter curves",
       [](BuiltBodyInput& in) {
         in.add(BuiltBodyInput::square());
         in.loops[0].coedges[0].parameterCurve = 0;
       },
       1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltBodyInput input;
    c.describe(input);
    KvDbEntity* target = nullptr;
    if (c.target == 0) target = resident(new KvDb3dSolid());
    if (c.target == 1) target = resident(new KvDbSurface());
    if (c.target == 2) target = resident(new KvDbBody());
    const KvModelerGeometryPtr modeller = box(1, 1, 1);
    const KvResult result = input.assignTo(*modeller, target);
    const KvModelerGeometryPtr held = kvdbModelerGeometryOf(target);
    if (!c.given) {
      EXPECT_NE(result, eOk);
      EXPECT_TRUE(held.isNull() || held->getBodyKind() == 0);
      // The modeller asked keeps its own body.
      EXPECT_EQ(documentOf(modeller).faceIds().size(), 6u);
      continue;
    }
    EXPECT_EQ(result, eOk);
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held->getBodyKind(), c.bodyKind);
    const std::unique_ptr<ACIS::File> data = dataDocumentOf(*target);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->faceIds().size(), c.faces);
    EXPECT_TRUE(passesCheck(*data));
    double length = 0.0;
    ASSERT_EQ(held->getTotalEdgeLength(length), eOk);
    EXPECT_NEAR(length, c.edgeLength, 1e-9);
  }

  // A body built for a body entity: the modeller asked is cleared.
  BuiltBodyInput input;
  input.add(BuiltBodyInput::tetrahedron(true));
  const KvModelerGeometryPtr modeller = box(1, 1, 1);
  KvDbBody* body = resident(new KvDbBody());
  ASSERT_EQ(modeller->getBodyKind(), 2);
  EXPECT_EQ(input.assignTo(*modeller, body), eInvalidInput);
  const ACIS::File* cleared = dynamic_cast<const KvModelerGeometryNRImpl&>(*modeller).document();
  EXPECT_TRUE(!cleared || !cleared->firstBody());
  EXPECT_EQ(modeller->getBodyKind(), 0);
  EXPECT_TRUE(kvdbModelerDataOf(*body).empty());
  // Missing arrays and no target.
  EXPECT_EQ(modeller->assignBuiltBodyToEntity(nullptr, &input.curves, nullptr, nullptr,
                                              &input.faces, &input.loops,
                                              resident(new KvDb3dSolid())),
            eInvalidInput);
  EXPECT_EQ(input.assignTo(*modeller, nullptr), eInvalidInput);
}

// What the marker and path lookups answer where they cannot answer a path: an edge the body
// lacks, kinds that do not convert, and a path that leads to something other than an entity.
TEST_F(Subentities, SubentityLookupsAnswerTheirFailureCodes) {
  const KvModelerGeometryPtr solid = box(2, 3, 4);
  ASSERT_FALSE(solid.isNull());
  KvModelerObjectIdArray ids;
  ids.pushBack(database_->modelSpaceBlockId());
  struct Marker {
    int32_t type, marker;
    KvResult result;
    int32_t paths;
  } markers[] = {
      {1, 6 + 4 * 99, eInvalidIndex, 0},     // edge 100 of a box of 12
      {1, 7, eWrongSubentityType, 0},        // a vertex marker asked for faces
      {2, 7, eWrongSubentityType, 0},        // ... and for edges
      {2, 5, eWrongSubentityType, 0},        // a face marker asked for edges
      {4, 5, eWrongSubentityType, 0},        // no such kind
      {3, 7, eOk, 1},                        // a vertex marker for vertices names it
  };
  for (const Marker& m : markers) {
    SCOPED_TRACE(testing::Message() << "type " << m.type << " marker " << m.marker);
    KvModelerSubentPathArray paths;
    EXPECT_EQ(solid->subentPathsAtMarker(m.type, m.marker, nullptr, nullptr, paths, ids),
              m.result);
    ASSERT_EQ(paths.length(), m.paths);
    if (m.paths) EXPECT_EQ(paths[0].subentId, (KvDbSubentId{m.type, (m.marker - m.type) / 4}));
  }

  // Only the path's last id is opened, and it must be an entity: anything else is the caller's
  // error and raised; a null id opens nothing.
  KvDb3dSolid* owner = resident(new KvDb3dSolid());
  struct Path {
    const char* what;
    std::vector<KvDbObjectId> ids;
    KvResult result;  // eNotThatKindOfClass: raised
  } paths[] = {
      {"entity last", {database_->layerTableId(), owner->id()}, eOk},
      {"table last", {owner->id(), database_->layerTableId()}, eNotThatKindOfClass},
      {"null id", {KvDbObjectId()}, eInvalidInput},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    KvDbFullSubentPath path;
    for (const KvDbObjectId& id : p.ids)
      path.objectIds.pushBack(id);
    path.subentId = {1, 2};
    KvBrFace face;
    KvResult result = eOk;
    try {
      result = solid->attachBrepToSubentPath(face, path);
      EXPECT_NE(result, eNotThatKindOfClass) << "answered, where it is raised";
    } catch (const KvError& e) {
      result = e.resultCode();
    }
    EXPECT_EQ(result, p.result);
    EXPECT_EQ(face.isEmptyHandle(), p.result != eOk);
  }
}

namespace {

// Unit squares as faces of one sheet, each on its own plane: corner, the two side directions
// and whether the face runs against its plane.
struct FlatSquare {
  KvGePoint3d corner;
  KvGeVector3d along, across;
  bool reversed;
};

bool isDefaultPlane(const KvGePlane& plane) {
  const KvGePlane fresh;
  const KvGeVector3d n = plane.unitNormal(), m = fresh.unitNormal();
  return n.x == m.x && n.y == m.y && n.z == m.z && plane.originPoint() == fresh.originPoint();
}

}  // namespace

// A body is planar when all its faces share one plane, whichever way each faces; a second face
// on a parallel plane or across the first is refused, a body without faces has the default
// plane.
TEST_F(Subentities, APlanarBodyAnswersThePlaneAllItsFacesShare) {
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const FlatSquare base{KvGePoint3d(0, 0, 0), x, y, false};
  struct Case {
    const char* what;
    std::vector<FlatSquare> faces;
    KvResult result;
  } cases[] = {
      {"one square", {base}, eOk},
      {"two squares side by side", {base, {KvGePoint3d(2, 0, 0), x, y, false}}, eOk},
      {"the second facing the other way", {base, {KvGePoint3d(2, 0, 0), x, y, true}}, eOk},
      {"the second 1e-11 above", {base, {KvGePoint3d(2, 0, 1e-11), x, y, false}}, eOk},
      {"the second 1e-9 above", {base, {KvGePoint3d(2, 0, 1e-9), x, y, false}}, eInvalidInput},
      {"the second on a parallel plane", {base, {KvGePoint3d(0, 0, 1), x, y, false}},
       eInvalidInput},
      {"the second across", {base, {KvGePoint3d(3, 0, 0), y, z, false}}, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<KvGeEntity3d>> keep;
    const KvModelerGeometryPtr sheet = build(0, [&](KvIBrepBuilder& b) {
      const KvBrepBuilderId shell = b.addShell(b.addComplex());
      for (const FlatSquare& square : c.faces) {
        const KvGePoint3d p[4] = {square.corner, square.corner + square.along,
                                  square.corner + square.along + square.across,
                                  square.corner + square.across};
        auto plane =
            std::make_unique<KvGePlane>(square.corner, square.along.cross(square.across));
        const KvBrepBuilderId face = b.addFace(plane.get(), square.reversed, shell);
        keep.push_back(std::move(plane));
        const KvBrepBuilderId loop = b.addLoop(face);
        KvBrepBuilderId vertices[4];
        for (int32_t i = 0; i < 4; ++i)
          vertices[i] = b.addVertex(p[i]);
        for (int32_t i = 0; i < 4; ++i) {
          auto side = std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]);
          b.addCoedge(loop, b.addEdge(side.get(), vertices[i], vertices[(i + 1) % 4]),
                      false, nullptr);
          keep.push_back(std::move(side));
        }
      }
    });
    ASSERT_FALSE(sheet.isNull());
    ASSERT_EQ(documentOf(sheet).faceIds().size(), c.faces.size());
    KvGePlane plane(KvGePoint3d(5, 5, 5), KvGeVector3d(1, 1, 0));
    EXPECT_EQ(sheet->getPlane(plane), c.result);
    // Refused: the default plane; found: the plane of the first square.
    if (c.result == eOk) {
      EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
      EXPECT_NEAR(plane.signedDistanceTo(KvGePoint3d(7, -3, 0)), 0.0, 1e-12);
    } else {
      EXPECT_TRUE(isDefaultPlane(plane));
    }
  }

  // A wire: a body without faces answers the default plane.
  const KvSmartPtr<KvDb3dPolyline> wire = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 3), KvGePoint3d(1, 2, 3), KvGePoint3d(4, 0, 5)}) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(at);
    wire->appendVertex(vertex.get());
  }
  const KvModelerGeometryPtr wireBody = empty();
  ASSERT_EQ(kvdbSatFromPolyline3d(*wire, *wireBody), eOk);
  ASSERT_EQ(wireBody->getBodyKind(), 1);
  KvGePlane plane(KvGePoint3d(5, 5, 5), KvGeVector3d(1, 1, 0));
  EXPECT_EQ(wireBody->getPlane(plane), eOk);
  EXPECT_TRUE(isDefaultPlane(plane));
}

// Weights travel with the control points: a rational definition reads back rational with its
// weights, each control point with its own; a plain one reads back without weights.
TEST_F(Subentities, ARationalDefinitionKeepsItsWeights) {
  struct Case {
    const char* what;
    uint8_t rational;
    std::vector<double> weights;
    KvResult result;
  } cases[] = {
      {"plain", 0, {}, eOk},
      {"rational", 1, {1, 2, 0.5, 1, 3, 1}, eOk},
      {"rational without weights", 1, {}, eInvalidInput},
      {"rational with weights too few", 1, {1, 2, 1}, eInvalidInput},
  };
  // A quadratic in u by a linear in v: three by two control points.
  KvArray<KvGePoint3d> points;
  for (double x : {0.0, 1.0, 2.0})
    for (double y : {0.0, 2.0})
      points.pushBack(KvGePoint3d(x, y, x == 1.0 ? 1.0 : 0.0));
  const double u[6] = {0, 0, 0, 1, 1, 1}, v[4] = {0, 0, 1, 1};
  const KvGeKnotSequence knotsU(6, u, 1e-9), knotsV(4, v, 1e-9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<double> weights;
    for (double w : c.weights)
      weights.pushBack(w);
    const KvModelerGeometryPtr made = empty();
    ASSERT_EQ(made->setNurbSurfaceData(2, 1, c.rational, 3, 2, points, weights, knotsU, knotsV),
              c.result);
    if (c.result != eOk) {
      EXPECT_EQ(made->getBodyKind(), 0);
      continue;
    }
    int32_t degreeU = 0, degreeV = 0, countU = 0, countV = 0;
    uint8_t rational = 9;
    KvArray<KvGePoint3d> back;
    KvArray<double> backWeights;
    KvGeKnotSequence backU, backV;
    ASSERT_EQ(made->getNurbSurfaceData(degreeU, degreeV, rational, countU, countV, back,
                                       backWeights, backU, backV),
              eOk);
    EXPECT_EQ(rational, c.rational);
    ASSERT_EQ(backWeights.length(), int32_t(c.weights.size()));
    for (int32_t i = 0; i < backWeights.length(); ++i)
      EXPECT_NEAR(backWeights[i], c.weights[size_t(i)], 1e-12) << i;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 2; ++j) {
        KvGePoint3d at;
        double weight = -1;
        uint8_t closed = 9;
        ASSERT_EQ(made->getControlPointAt(i, j, at, weight, closed), eOk);
        EXPECT_LT(at.distanceTo(points[i * 2 + j]), 1e-12);
        EXPECT_EQ(weight, c.rational ? c.weights[size_t(i * 2 + j)] : 0.0);
        EXPECT_EQ(closed, 0);
      }
  }
}

// A face whose loop runs along its seam twice gives the seam's marker twice, once per coedge.
TEST_F(Subentities, ASeamMetTwiceGivesItsMarkerTwice) {
  // A square tube closed in u: its one face is bounded by the bottom, the seam, the top and the
  // seam again.
  const double ring[5][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  KvArray<KvGePoint3d> points;
  for (const auto& corner : ring)
    for (double z : {0.0, 3.0})
      points.pushBack(KvGePoint3d(corner[0], corner[1], z));
  const double u[7] = {0, 0, 1, 2, 3, 4, 4}, v[4] = {0, 0, 1, 1};
  const KvModelerGeometryPtr tube = empty();
  ASSERT_EQ(tube->setNurbSurfaceData(1, 1, 0, 5, 2, points, KvArray<double>(),
                                     KvGeKnotSequence(7, u, 1e-9), KvGeKnotSequence(4, v, 1e-9)),
            eOk);
  const ACIS::File& file = documentOf(tube);
  ASSERT_EQ(file.edgeIds().size(), 3u);
  // Closed in u, not in v: both closed-in-u queries and the control point's flag say so; the
  // knots come back as given.
  uint8_t closedU = 9, closedVariant = 9, closedV = 9, flag = 9;
  EXPECT_EQ(tube->isClosedInU(closedU), eOk);
  EXPECT_EQ(tube->isClosedInUVariant(closedVariant), eOk);
  EXPECT_EQ(tube->isClosedInV(closedV), eOk);
  EXPECT_EQ(closedU, 1);
  EXPECT_EQ(closedVariant, 1);
  EXPECT_EQ(closedV, 0);
  KvGePoint3d corner;
  double weight = -1;
  ASSERT_EQ(tube->getControlPointAt(1, 1, corner, weight, flag), eOk);
  EXPECT_EQ(flag, 1);
  EXPECT_LT(corner.distanceTo(points[3]), 1e-12);
  KvGeKnotSequence knotsU, knotsV;
  ASSERT_EQ(tube->getKnotsInU(knotsU), eOk);
  ASSERT_EQ(tube->getKnotsInV(knotsV), eOk);
  ASSERT_EQ(knotsU.length(), 7);
  ASSERT_EQ(knotsV.length(), 4);
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(knotsU[i], u[i]) << i;
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(knotsV[i], v[i]) << i;
  // The expected markers from the document's own coedges of the face.
  std::vector<ACIS::ENTITY*> coedges;
  file.collectCoedgesAround(file.entityOfSubentId(1, 1), coedges);
  ASSERT_EQ(coedges.size(), 4u);
  std::vector<int32_t> expected;
  for (ACIS::ENTITY* coedge : coedges)
    expected.push_back(file.subentityIdOf(ACIS::linkOf(coedge, ACIS::field::kCoedgeEdge)) * 4 + 2);
  KvDbFullSubentPath face;
  face.subentId = {1, 1};
  KvArray<int32_t> markers;
  ASSERT_EQ(tube->getMarkersAtSubentPath(face, markers), eOk);
  ASSERT_EQ(markers.length(), 5);
  EXPECT_EQ(markers[0], 5);
  std::vector<int32_t> got(markers.begin() + 1, markers.end());
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()) != got.end(), true) << "the seam twice";

  // The seam asked for faces names the one face twice, once from each side.
  for (int32_t edge = 1; edge <= 3; ++edge) {
    SCOPED_TRACE(edge);
    KvModelerSubentPathArray paths;
    KvModelerObjectIdArray ids;
    ids.pushBack(database_->modelSpaceBlockId());
    ASSERT_EQ(tube->subentPathsAtMarker(1, edge * 4 + 2, nullptr, nullptr, paths, ids), eOk);
    const auto uses = std::count(expected.begin(), expected.end(), edge * 4 + 2);
    ASSERT_EQ(paths.length(), int32_t(uses));
    for (const KvDbFullSubentPath& path : paths)
      EXPECT_EQ(path.subentId, (KvDbSubentId{1, 1}));
  }
}

}  // namespace kvmodelersubentitiestest
