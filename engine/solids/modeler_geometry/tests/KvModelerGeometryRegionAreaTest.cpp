// The area of regions measured by the drawing modeller from the curves of their loops, and what
// it answers for bodies of other kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrepBuilderShapes.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvmodelerregionareatest {

namespace {

const KvRxStaticModuleRecord kAreaModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

constexpr double kAreaPi = 3.14159265358979323846;

// A square region of the side from the origin in the XY plane, with a circular hole of the
// radius about its centre when the radius is positive, its coedge running against the circle.
struct SquareRegionShape {
  double side = 1.0;
  double holeRadius = 0.0;
  kvbrepshapes::AcisBuilderShapes keep;

  void describe(KvIBrepBuilder& b) {
    const KvGePoint3d p[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(side, 0, 0),
                              KvGePoint3d(side, side, 0), KvGePoint3d(0, side, 0)};
    auto* plane = keep.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    std::vector<KvBrepBuilderId> vertices;
    for (const KvGePoint3d& q : p)
      vertices.push_back(b.addVertex(q));
    const KvBrepBuilderId face = b.addFace(plane, false, b.addShell(b.addComplex()));
    const KvBrepBuilderId outer = b.addLoop(face);
    for (int32_t i = 0; i < 4; ++i)
      b.addCoedge(outer,
                  b.addEdge(keep.make<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]), vertices[size_t(i)],
                            vertices[size_t((i + 1) % 4)]),
                  false, nullptr);
    if (holeRadius <= 0) return;
    auto* hole = keep.make<KvGeCircArc3d>(KvGePoint3d(side / 2, side / 2, 0), KvGeVector3d(0, 0, 1),
                                          holeRadius);
    b.addCoedge(b.addLoop(face), b.addEdge(hole), true, nullptr);
  }
};

// The ACIS modeller without its drawing half.
class AreaDocumentsOnlyModeller : public KvModelerGeometryNRImpl {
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

class RegionArea : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kAreaModules);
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
  KvModelerGeometryPtr square(double side, double holeRadius) {
    SquareRegionShape shape;
    shape.side = side;
    shape.holeRadius = holeRadius;
    return build(0, [&](KvIBrepBuilder& b) { shape.describe(b); });
  }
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

}  // namespace

// The outer loop adds, holes subtract, wherever the region lies.
TEST_F(RegionArea, RegionAreaIsTheOuterLoopLessItsHoles) {
  const KvGeMatrix3d tilt =
      KvGeMatrix3d::translationMatrix(KvGeVector3d(3, -2, 5)) *
      KvGeMatrix3d::rotationMatrix(kAreaPi / 3, KvGeVector3d(1, 1, 0), KvGePoint3d(0, 0, 0));
  struct Case {
    const char* what;
    double side, holeRadius;
    bool tilted;
    double area;  // the square's area less the hole's
  } cases[] = {
      {"unit square", 1, 0, false, 1.0},
      {"unit square with a hole", 1, 0.25, false, 1.0 - kAreaPi * 0.25 * 0.25},
      {"square of 4 with a hole of 1", 4, 1, false, 16.0 - kAreaPi},
      {"tilted and moved", 1, 0.3, true, 1.0 - kAreaPi * 0.3 * 0.3},
      {"tilted unit square", 1, 0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr region = square(c.side, c.holeRadius);
    ASSERT_FALSE(region.isNull());
    ASSERT_EQ(region->getBodyKind(), 3);
    if (c.tilted) ASSERT_TRUE(region->transform(tilt));
    double area = -1.0;
    ASSERT_EQ(region->getRegionArea(area), eOk);
    EXPECT_NEAR(area, c.area, 1e-9);
  }
}

// A closed curve made a region measures as the disc it bounds.
TEST_F(RegionArea, CircleRegionMeasuresItsDisc) {
  KvDbCircle* circle = resident(new KvDbCircle());
  circle->putCenter(KvGePoint3d(5, 1, 0));
  circle->putRadius(2.0);
  const KvModelerGeometryPtr region = creator_->createGeometry();
  ASSERT_EQ(region->createFromEntity(circle), eOk);
  double area = 0.0;
  ASSERT_EQ(region->getRegionArea(area), eOk);
  EXPECT_NEAR(area, kAreaPi * 4.0, 1e-9);
}

// Only regions are measured; the modeller of documents alone measures none; the area is left
// as it was on every refusal.
TEST_F(RegionArea, OnlyTheDrawingModellerMeasuresRegions) {
  kvbrepshapes::AcisBuilderBox boxShape(1, 2, 3);
  const KvModelerGeometryPtr box = build(1, [&](KvIBrepBuilder& b) { boxShape.describe(b); });
  kvbrepshapes::AcisBuilderTrimmedNurbs sheetShape;
  const KvModelerGeometryPtr sheet = build(0, [&](KvIBrepBuilder& b) { sheetShape.describe(b); });
  const KvModelerGeometryPtr none = creator_->createGeometry();
  KvStaticRxObject<AreaDocumentsOnlyModeller> documentsOnly;
  const KvModelerGeometryPtr region = square(1, 0);
  ASSERT_TRUE(box && sheet && none && region);
  ASSERT_EQ(documentsOnly.takeDocumentOf(dynamic_cast<KvModelerGeometryNRImpl*>(region.get())),
            eOk);
  ASSERT_EQ(documentsOnly.getBodyKind(), 3);

  struct Case {
    const char* what;
    const KvModelerGeometry& geometry;
    KvResult result;
  } cases[] = {
      {"solid", *box, eNotImplementedYet},
      {"sheet", *sheet, eNotImplementedYet},
      {"no document", *none, eNotImplementedYet},
      {"region of the documents-only modeller", documentsOnly, eNotImplementedYet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double area = -7.0;
    EXPECT_EQ(c.geometry.getRegionArea(area), c.result);
    EXPECT_EQ(area, -7.0);
  }
}

// A region whose records are damaged (a vertex without its point, an edge whose curve link names
// a record of another kind) is not measured: the query answers a code, never an exception, and
// leaves the area as it was.
TEST_F(RegionArea, DamagedRegionAnswersAnErrorCode) {
  using ACIS::ENTITY;
  using ACIS::TableRecord;
  namespace field = ACIS::field;
  struct Case {
    const char* what;
    void (*damage)(ACIS::File&);
    KvResult result;
  } cases[] = {
      {"vertex without point",
       [](ACIS::File& file) {
         auto* edge = dynamic_cast<TableRecord*>(file.entityOfSubentId(2, 1));
         auto* vertex = dynamic_cast<TableRecord*>(edge->link(field::kEdgeStart));
         vertex->field(field::kVertexPoint).ref.set(nullptr);
       },
       eInvalidInput},
      {"edge curve link to a vertex",
       [](ACIS::File& file) {
         auto* edge = dynamic_cast<TableRecord*>(file.entityOfSubentId(2, 2));
         edge->field(field::kEdgeCurve).ref.set(file.entityOfSubentId(3, 1));
       },
       eWrongObjectType},
      {"face loop link to a vertex",
       [](ACIS::File& file) {
         auto* face = dynamic_cast<TableRecord*>(file.entityOfSubentId(1, 1));
         face->field(field::kFaceLoop).ref.set(file.entityOfSubentId(3, 1));
       },
       eWrongObjectType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr region = square(1, 0);
    ASSERT_FALSE(region.isNull());
    auto* modeller = dynamic_cast<KvModelerGeometryNRImpl*>(region.get());
    ASSERT_NE(modeller, nullptr);
    ASSERT_NE(modeller->document(), nullptr);
    c.damage(*const_cast<ACIS::File*>(modeller->document()));
    double area = -7.0;
    KvResult result = eOk;
    try {
      result = region->getRegionArea(area);
    } catch (...) {
      ADD_FAILURE() << "the area query raised an exception";
      continue;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(area, -7.0);
  }
}

}  // namespace kvmodelerregionareatest
