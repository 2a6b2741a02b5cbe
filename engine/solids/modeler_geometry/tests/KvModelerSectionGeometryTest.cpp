// The modeller's share of section geometry: a solid cut by a two-vertex plane section into its
// boundary lines and fill hatch, the side of a plane a body lies on, straight parameter curves,
// and the cut of a list of entities by a section line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbHatch.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbSection.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionSettings.h"
#include "KvDbSubDMesh.h"
#include "KvFakeSystemServices.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "ModelerGeometrySection.h"

namespace kvmodelersectiongeometrytest {

namespace {

const KvRxStaticModuleRecord kSectionModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class SectionGeometry : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kSectionModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name :
         {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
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

  // The box a x b x c about the origin.
  KvModelerGeometryPtr box(double a, double b, double c) {
    KvModelerGeometryPtr made = creator_->createGeometry();
    made->makeBox(a, b, c);
    return made;
  }
  KvSmartPtr<KvDb3dSolid> solidWith(const KvModelerGeometryPtr& modeller, bool resident) {
    KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl::of(solid.get())->attachModeler(modeller);
    if (resident)
      KvDbBlockTableRecord::query(
          database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(solid.get());
    held_.push_back(KvDbEntityPtr(solid.get()));
    return solid;
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;
  KvSmartPtr<KvDbDatabase> database_;
  std::vector<KvDbEntityPtr> held_;

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// A two-vertex plane section from a to b, cutting along the plane through them that holds the
// vertical direction.
struct PlaneCut {
  KvSmartPtr<KvDbSection> section;
  KvSmartPtr<KvDbSectionSettings> settings;

  PlaneCut(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeVector3d& up) {
    section = KvDbSection::createWithVertices(KvArray<KvGePoint3d>{a, b}, up);
    settings = KvDbSectionSettings::createInstance();
    section->setSettingsObject(settings.get());
  }
  ~PlaneCut() { section->setSettingsObject(nullptr); }
};

struct CutOutcome {
  KvResult result = eOk;
  bool produced = true;
  KvArray<KvDbEntityPtr> background, foreground, boundary, fill;
  int32_t work = 0;
};

CutOutcome cut(KvModelerGeometry& modeller, const PlaneCut& plane, bool boundary, bool fill,
               bool background, bool foreground) {
  CutOutcome out;
  KvDbSectionGeometryContext context(plane.section.get(), false, out.background, out.foreground,
                                     out.boundary, out.fill);
  context.section = plane.section.get();
  context.settings = plane.settings;
  context.boundaryVisible = boundary;
  context.fillVisible = fill;
  context.backgroundVisible = background;
  context.foregroundVisible = foreground;
  out.result = modeller.fillSectionGeometry(context, nullptr, &out.produced);
  out.work = context.workEntities.length();
  return out;
}

double lengthOf(const KvDbEntity* entity) {
  const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(entity);
  return line ? (line->fetchEndPoint() - line->fetchStartPoint()).length() : -1.0;
}

TEST_F(SectionGeometry, PlaneThroughBoxGivesItsCrossSectionAsLinesAndFill) {
  struct Case {
    const char* name;
    double a, b, c;
    KvGePoint3d from, to;
    KvGeVector3d up;
    // The cut's sides (the plane normal is up x (to - from)).
    double side1, side2;
  };
  const Case cases[] = {
      {"2 x 2 x 2 through its centre", 2, 2, 2, {-5, 0, 0}, {5, 0, 0}, {0, 0, 1}, 2, 2},
      {"2 x 2 x 2 off the centre", 2, 2, 2, {-5, 0.5, 0}, {5, 0.5, 0}, {0, 0, 1}, 2, 2},
      {"4 x 2 x 1 across x", 4, 2, 1, {0, -5, 0}, {0, 5, 0}, {0, 0, 1}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr body = box(c.a, c.b, c.c);
    const PlaneCut plane(c.from, c.to, c.up);
    const CutOutcome out = cut(*body, plane, true, true, false, false);
    ASSERT_EQ(out.result, eOk);
    EXPECT_EQ(out.work, 1);
    ASSERT_EQ(out.boundary.length(), 4);
    double perimeter = 0;
    KvGePlane cutPlane(c.from, plane.section->fetchBackDirection());
    for (const KvDbEntityPtr& e : out.boundary) {
      const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(e.get());
      ASSERT_FALSE(line.isNull()) << "every boundary piece is a line";
      EXPECT_NEAR(cutPlane.signedDistanceTo(line->fetchStartPoint()), 0, 1e-9);
      EXPECT_NEAR(cutPlane.signedDistanceTo(line->fetchEndPoint()), 0, 1e-9);
      perimeter += lengthOf(e.get());
    }
    EXPECT_NEAR(perimeter, 2 * (c.side1 + c.side2), 1e-9);
    ASSERT_EQ(out.fill.length(), 1);
    const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(out.fill[0].get());
    ASSERT_FALSE(hatch.isNull());
    EXPECT_EQ(hatch->numLoops(), 1);
    double area = -1;
    ASSERT_EQ(hatch->computeArea(area), eOk);
    const double expected = c.side1 * c.side2;
    EXPECT_NEAR(area, expected, 1e-9 * expected);
    EXPECT_NEAR(std::fabs(hatch->fetchNormal().dotProduct(cutPlane.unitNormal())), 1.0, 1e-12);
    const std::vector<KvDbHatchEdge>& edges = hatch->loopAt(0).edges;
    ASSERT_EQ(edges.size(), 4u);
    for (size_t k = 0; k < edges.size(); ++k) {
      EXPECT_EQ(edges[k].kind, KvDbHatchEdge::kLine);
      EXPECT_TRUE(edges[k].end.isEqualTo(edges[(k + 1) % 4].start)) << "the loop is chained";
    }
  }
}

TEST_F(SectionGeometry, WhatTheCutProducesFollowsTheContext) {
  struct Case {
    const char* name;
    bool boundary, fill, background, foreground;
    KvResult result;
    int32_t boundaries, fills;
  };
  const Case cases[] = {
      {"boundary only", true, false, false, false, eOk, 4, 0},
      {"fill only", false, true, false, false, eOk, 0, 1},
      {"background asks for a split", true, true, true, false, eNotImplementedYet, 0, 0},
      {"foreground asks for a split", true, true, false, true, eNotImplementedYet, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
    const CutOutcome out = cut(*body, plane, c.boundary, c.fill, c.background, c.foreground);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.boundary.length(), c.boundaries);
    EXPECT_EQ(out.fill.length(), c.fills);
    EXPECT_TRUE(out.background.isEmpty());
    EXPECT_TRUE(out.foreground.isEmpty());
  }
}

TEST_F(SectionGeometry, PlaneBesideTheBodyCutsNothingAndTellsTheSide) {
  struct Case {
    const char* name;
    double y;
    bool below;
  };
  // The plane normal is (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
  const Case cases[] = {{"plane beyond the body", 5, true}, {"plane before it", -5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const PlaneCut plane({-5, c.y, 0}, {5, c.y, 0}, {0, 0, 1});
    const CutOutcome out = cut(*body, plane, true, true, false, false);
    EXPECT_EQ(out.result, eOk);
    EXPECT_EQ(out.work, 0);
    EXPECT_TRUE(out.boundary.isEmpty());
    EXPECT_TRUE(out.fill.isEmpty());
    EXPECT_EQ(out.produced, c.below);
  }
}

TEST_F(SectionGeometry, BodyBelowPlaneIsDecidedByTheFirstPointOffIt) {
  struct Case {
    const char* name;
    KvGePoint3d origin;
    KvGeVector3d normal;
    bool below;
  };
  // The box 2 x 2 x 2 about the origin.
  const Case cases[] = {
      {"plane above", {0, 0, 2}, {0, 0, 1}, true},
      {"plane under", {0, 0, -2}, {0, 0, 1}, false},
      {"top face in the plane", {0, 0, 1}, {0, 0, 1}, true},
      {"bottom face in the plane", {0, 0, -1}, {0, 0, 1}, false},
      {"tilted plane above", {0, 0, 4}, {1, 1, 1}, true},
      {"tilted plane under", {0, 0, -4}, {1, 1, 1}, false},
  };
  const KvModelerGeometryPtr body = box(2, 2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModelerGeometryUtilsVZ::isBodyBelowPlane(*body, KvGePlane(c.origin, c.normal)),
              c.below);
  }
}

TEST_F(SectionGeometry, BodyWithoutDataIsNotBelowAnyPlane) {
  const KvModelerGeometryPtr empty = creator_->createGeometry();
  EXPECT_FALSE(ModelerGeometryUtilsVZ::isBodyBelowPlane(
      *empty, KvGePlane(KvGePoint3d(0, 0, 100), KvGeVector3d(0, 0, 1))));
}

TEST(SectionGeometryCurves, StraightNurbsNeedDegreeOneTwoPointsAndUnitWeights) {
  struct Case {
    const char* name;
    int32_t degree;
    std::vector<KvGePoint2d> points;
    std::vector<double> weights;
    bool straight;
  };
  const Case cases[] = {
      {"line", 1, {{0, 0}, {1, 0}}, {}, true},
      {"unit weights", 1, {{0, 0}, {1, 1}}, {1, 1 + 5e-11}, true},
      {"weighted", 1, {{0, 0}, {1, 1}}, {1, 2}, false},
      {"polyline of three", 1, {{0, 0}, {1, 0}, {1, 1}}, {}, false},
      {"quadratic", 2, {{0, 0}, {1, 1}, {2, 0}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = int32_t(c.points.size());
    KvGeKnotSequence knots;
    for (int32_t i = 0; i < n + c.degree + 1; ++i)
      knots.append(i <= c.degree ? 0.0 : (i >= n ? 1.0 : double(i - c.degree) / (n - c.degree)));
    KvArray<KvGePoint2d> points;
    for (const KvGePoint2d& p : c.points)
      points.pushBack(p);
    KvArray<double> weights;
    for (double w : c.weights)
      weights.pushBack(w);
    const KvGeNurbCurve2d curve(c.degree, knots, points, weights);
    EXPECT_EQ(ModelerGeometryUtilsVZ::isStraightNurbs2d(curve), c.straight);
  }
}

TEST_F(SectionGeometry, ListCutChecksItsArgumentsFirst) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const KvArray<KvDbEntityPtr> one{KvDbEntityPtr(solid.get())};
  struct Case {
    const char* name;
    KvArray<KvDbEntityPtr> entities;
    KvArray<KvGePoint3d> line;
    KvGeVector3d up;
    int32_t kind;
  };
  const Case cases[] = {
      {"no entity", {}, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}, 1},
      {"one point", one, {{0, 0, 0}}, {0, 0, 1}, 1},
      {"zero direction", one, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 1},
      {"last segment of a boundary line has no direction",
       one,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
       {0, 0, 1e-11},
       4},
  };
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvDbEntityPtr> background{KvDbEntityPtr(solid.get())}, fill, boundary;
    KvArray<KvDbEntityPtr> emptied{KvDbEntityPtr(solid.get())};
    EXPECT_EQ(runner->generateSectionGeometry(c.entities, c.line, c.up, background, fill, boundary,
                                              emptied, c.kind, 0),
              eInvalidInput);
    EXPECT_EQ(background.length(), 1) << "what the caller held stays";
    EXPECT_EQ(emptied.length(), 1) << "a refused call empties nothing";
  }
}

TEST_F(SectionGeometry, ListCutStopsAtAnEntityOutsideTheDrawing) {
  const KvSmartPtr<KvDb3dSolid> outside = solidWith(box(2, 2, 2), false);
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  KvArray<KvDbEntityPtr> background, fill, boundary;
  KvArray<KvDbEntityPtr> emptied{KvDbEntityPtr(outside.get())};
  EXPECT_EQ(runner->generateSectionGeometry(KvArray<KvDbEntityPtr>{KvDbEntityPtr(outside.get())},
                                            KvArray<KvGePoint3d>{{-5, 0, 0}, {5, 0, 0}},
                                            KvGeVector3d(0, 0, 1), background, fill, boundary,
                                            emptied, 1, 0),
            eNotInDatabase);
  EXPECT_EQ(emptied.length(), 1) << "the stop leaves the list to be emptied as it was";
}

TEST_F(SectionGeometry, ListOfSubdivisionMeshesOnlyIsSkippedWhole) {
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  KvDbBlockTableRecord::query(
      database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(mesh.get());
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  const KvDbEntityPtr kept(mesh.get());
  KvArray<KvDbEntityPtr> background{kept}, fill{kept}, boundary{kept}, emptied{kept};
  EXPECT_EQ(runner->generateSectionGeometry(
                KvArray<KvDbEntityPtr>{kept, kept}, KvArray<KvGePoint3d>{{-5, 0, 0}, {5, 0, 0}},
                KvGeVector3d(0, 0, 1), background, fill, boundary, emptied, 1, 0),
            eNotImplementedYet);
  EXPECT_EQ(background.length(), 1);
  EXPECT_EQ(fill.length(), 1);
  EXPECT_EQ(boundary.length(), 1);
  EXPECT_TRUE(emptied.isEmpty());
}

// The list cut answers what the section's own generation answers for the entity, and keeps
// what the caller held in front of what it appends.
TEST_F(SectionGeometry, ListCutAnswersTheGenerationOfTheLastEntity) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  for (const int32_t kind : {1, 2, 3, 7}) {
    SCOPED_TRACE(kind);
    const KvArray<KvGePoint3d> line{{-5, 0, 0}, {5, 0, 0}};
    const KvSmartPtr<KvDbSection> direct =
        KvDbSection::createWithVertices(line, KvGeVector3d(0, 0, 1));
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    direct->setSettingsObject(settings.get());
    direct->putState(kind <= 2 ? KvDbSection::kPlane
                               : (kind == 7 ? KvDbSection::kVolume : KvDbSection::kBoundary));
    KvArray<KvDbEntityPtr> b, f, bg, fg, t;
    const KvResult expected = direct->generateSectionGeometry(solid.get(), b, f, bg, fg, t, false);
    direct->setSettingsObject(nullptr);

    const KvDbEntityPtr marker(solid.get());
    KvArray<KvDbEntityPtr> background{marker}, fill{marker}, boundary{marker}, emptied{marker};
    EXPECT_EQ(
        runner->generateSectionGeometry(KvArray<KvDbEntityPtr>{marker}, line, KvGeVector3d(0, 0, 1),
                                        background, fill, boundary, emptied, kind, 0),
        expected);
    EXPECT_EQ(background.length(), 1 + (expected == eOk ? bg.length() : 0));
    EXPECT_EQ(fill.length(), 1 + (expected == eOk ? f.length() : 0));
    EXPECT_EQ(boundary.length(), 1 + (expected == eOk ? b.length() : 0));
    EXPECT_TRUE(background[0] == marker);
    EXPECT_TRUE(emptied.isEmpty());
  }
}

}  // namespace

}  // namespace kvmodelersectiongeometrytest
