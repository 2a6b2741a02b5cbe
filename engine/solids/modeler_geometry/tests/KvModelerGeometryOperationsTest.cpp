// The drawing modeller's modelling operations on drawing entities: extrusions and revolutions
// measured against their closed forms, booleans of boxes by themselves and through the 3D
// solid and the region, the sculpted solid, the sweep checks, and what the modeller of documents
// alone answers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dSolid.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbObjectsModule.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbRevolveOptions.h"
#include "KvDbSpline.h"
#include "KvDbSweepOptions.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGiModule.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "MdSolidOps.h"

namespace kvmodeleroperationstest {

namespace {

const KvRxStaticModuleRecord kOperationModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

constexpr double kPi = 3.14159265358979323846;

KvSmartPtr<KvDbPolyline> polygon(const std::vector<KvGePoint2d>& corners) {
  KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  for (uint32_t n = 0; n < corners.size(); ++n)
    polyline->insertVertex(n, corners[n]);
  polyline->putClosed(true);
  return polyline;
}

KvSmartPtr<KvDbPolyline> rectangle(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

KvSmartPtr<KvDbCircle> circle(const KvGePoint3d& centre, double radius) {
  KvSmartPtr<KvDbCircle> made = KvDbCircle::createInstance();
  made->putCenter(centre);
  made->putRadius(radius);
  return made;
}

KvSmartPtr<KvDbLine> line(const KvGePoint3d& from, const KvGePoint3d& to) {
  KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
  made->putStartPoint(from);
  made->putEndPoint(to);
  return made;
}

// The ACIS modeller without its drawing half.
class DocumentsOnlyModeller : public KvModelerGeometryNRImpl {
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

struct Measures {
  double volume = -1, area = -1;
  int32_t faces = -1;
};

class ModelerOperations : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kOperationModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void TearDown() override {
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvModelerGeometryPtr fresh() { return creator_->createGeometry(); }

  // The box [lower, lower + side]^3.
  KvModelerGeometryPtr box(double lower, double side) {
    KvModelerGeometryPtr made = fresh();
    made->makeBox(side, side, side);
    const double centre = lower + side / 2;
    EXPECT_TRUE(
        made->transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(centre, centre, centre))));
    return made;
  }

  // A region entity holding the planar face the closed curve bounds.
  KvSmartPtr<KvDbRegion> regionOf(const KvDbEntity* curve) {
    const KvModelerGeometryPtr face = fresh();
    EXPECT_EQ(face->createFromEntity(curve), eOk);
    KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
    EXPECT_EQ(kvdbSetModelerGeometryOf(region.get(), face), eOk);
    return region;
  }

  // Volume, area and face count of the body the geometry holds, from its faces alone.
  static Measures measure(const KvModelerGeometry& geometry) {
    Measures m;
    KvBrBrep brep;
    geometry.attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    params.solid = geometry.getBodyKind() == 2;
    KvMdBody* made = nullptr;
    EXPECT_EQ(MdSolidOps::convertAcisToMdBody(params, made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    if (!body) return m;
    KvMdBodyProcessorSettings repair;
    repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
    EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
    m.volume = kvmdtest::bodyVolume(*body);
    m.area = kvmdtest::bodyArea(*body);
    m.faces = body->collectFaces().length();
    return m;
  }

  // One region per face of the box [0, a] x [0, b] x [0, c], each bounded by four lines.
  static void boxFaceRegions(double a, double b, double c,
                             std::vector<KvSmartPtr<KvDbRegion>>& regions) {
    const KvGePoint3d corner[8] = {{0, 0, 0}, {a, 0, 0}, {a, b, 0}, {0, b, 0},
                                   {0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& face : faces) {
      KvArray<KvDbEntity*> edges;
      std::vector<KvSmartPtr<KvDbLine>> lines;
      for (int32_t n = 0; n < 4; ++n) {
        lines.push_back(line(corner[face[n]], corner[face[(n + 1) % 4]]));
        edges.pushBack(lines.back().get());
      }
      KvArray<KvDbObjectPtr> made;
      ASSERT_EQ(KvDbRegion::createFromCurves(edges, made), eOk);
      ASSERT_EQ(made.length(), 1);
      regions.push_back(KvDbRegion::cast(made[0].get()));
    }
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

 private:
  KvFakeSystemServices services_;
};

void expectMeasures(const Measures& m, double volume, double area) {
  EXPECT_NEAR(m.volume, volume, 1e-9 * std::fabs(volume));
  EXPECT_NEAR(m.area, area, 1e-9 * area);
}

}  // namespace

// Solids made from curves and regions by the four operations, each replacing whatever the
// geometry held before.
TEST_F(ModelerOperations, SolidsFromDrawingEntitiesHaveTheirClosedForms) {
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d alongY(0, 1, 0);
  const double r = 0.75, h = 2.5;
  KvDbSweepOptions plain;
  const struct {
    const char* what;
    std::function<KvResult(KvModelerGeometry&)> make;
    double volume, area;
    int32_t faces;
  } cases[] = {
      {"unit square extruded 0 to 1",
       [](KvModelerGeometry& g) { return g.extrude(rectangle(0, 0, 1, 1).get(), 1, 0, true); }, 1,
       6, 6},
      {"circle extruded",
       [&](KvModelerGeometry& g) {
         return g.extrude(circle({1, -2, 0}, r).get(), h, 0, true);
       },
       kPi * r * r * h, 2 * kPi * r * (r + h), 3},
      {"square region extruded",
       [&](KvModelerGeometry& g) {
         return g.extrude(regionOf(rectangle(0, 0, 1, 1).get()).get(), 1, 0, true);
       },
       1, 6, 6},
      {"square along a direction of length 5",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(rectangle(0, 0, 1, 1).get(), {0, 0, 5}, plain, true);
       },
       5, 22, 6},
      {"circle along the opposite direction",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(circle({0, 0, 0}, r).get(), {0, 0, -h}, plain, true);
       },
       kPi * r * r * h, 2 * kPi * r * (r + h), 3},
      {"rectangle [1,2]x[0,1], full turn",
       [&](KvModelerGeometry& g) {
         return g.revolve(rectangle(1, 0, 2, 1).get(), origin, alongY, 2 * kPi, true);
       },
       3 * kPi, 12 * kPi, 4},
      {"rectangle [1,2]x[0,1] region, full turn",
       [&](KvModelerGeometry& g) {
         return g.revolve(regionOf(rectangle(1, 0, 2, 1).get()).get(), origin, alongY, 2 * kPi,
                          true);
       },
       3 * kPi, 12 * kPi, 4},
      {"rectangle [1,2]x[0,1], 90 degrees",
       [&](KvModelerGeometry& g) {
         return g.revolveFromStartAngle(rectangle(1, 0, 2, 1).get(), origin, alongY, kPi / 2, 0,
                                        nullptr, true, nullptr);
       },
       3 * kPi / 4, 3 * kPi + 2, 6},
      {"rectangle [1,2]x[0,1], 90 degrees from a start of 90 degrees",
       [&](KvModelerGeometry& g) {
         return g.revolveFromStartAngle(rectangle(1, 0, 2, 1).get(), origin, alongY, kPi / 2,
                                        kPi / 2, nullptr, true, nullptr);
       },
       3 * kPi / 4, 3 * kPi + 2, 6},
      {"an axis above the plane is projected onto it",
       [&](KvModelerGeometry& g) {
         return g.revolve(rectangle(1, 0, 2, 1).get(), {0, 0, 3}, alongY, 2 * kPi, true);
       },
       3 * kPi, 12 * kPi, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr made = box(5, 1);
    ASSERT_EQ(c.make(*made), eOk);
    EXPECT_EQ(made->getBodyKind(), 2);
    const Measures m = measure(*made);
    EXPECT_EQ(m.faces, c.faces);
    expectMeasures(m, c.volume, c.area);
  }
}

// What is refused answers its code and leaves the geometry's document as it was.
TEST_F(ModelerOperations, RefusedOperationsLeaveTheDocumentAlone) {
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d alongY(0, 1, 0);
  const KvSmartPtr<KvDbPolyline> square = rectangle(1, 0, 2, 1);
  const KvSmartPtr<KvDbRegion> empty = KvDbRegion::createInstance();
  KvDbSweepOptions plain, startDraft, endDraft, taper;
  startDraft.setStartDraftDist(0.5);
  endDraft.setEndDraftDist(-0.5);
  taper.setDraftAngle(1e-3);
  const struct {
    const char* what;
    std::function<KvResult(KvModelerGeometry&)> run;
    KvResult expected;
  } cases[] = {
      {"extrude without profile",
       [](KvModelerGeometry& g) { return g.extrude(nullptr, 1, 0, true); }, eInvalidInput},
      {"extrude an empty region",
       [&](KvModelerGeometry& g) { return g.extrude(empty.get(), 1, 0, true); }, eInvalidInput},
      {"extrude by 1e-7",
       [&](KvModelerGeometry& g) { return g.extrude(square.get(), 1e-7, 0, true); }, eOutOfRange},
      {"extrude with a taper",
       [&](KvModelerGeometry& g) { return g.extrude(square.get(), 1, 1e-3, true); },
       eNotImplementedYet},
      {"along a direction without profile",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(nullptr, {0, 0, 1}, plain, true);
       },
       eInvalidInput},
      {"along a direction with a start draft",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(square.get(), {0, 0, 1}, startDraft, true);
       },
       eNotImplementedYet},
      {"along a direction with an end draft",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(square.get(), {0, 0, 1}, endDraft, true);
       },
       eNotImplementedYet},
      {"along a direction with a draft angle",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(square.get(), {0, 0, 1}, taper, true);
       },
       eNotImplementedYet},
      {"along a zero direction",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(square.get(), {0, 0, 0}, plain, true);
       },
       eOutOfRange},
      {"along a direction off the normal",
       [&](KvModelerGeometry& g) {
         return g.extrudeAlongDirection(square.get(), {1, 0, 1}, plain, true);
       },
       eNotImplementedYet},
      {"revolve without profile",
       [&](KvModelerGeometry& g) { return g.revolve(nullptr, origin, alongY, kPi, true); },
       eInvalidInput},
      {"revolve an empty region",
       [&](KvModelerGeometry& g) { return g.revolve(empty.get(), origin, alongY, kPi, true); },
       eInvalidInput},
      {"revolve into a sheet",
       [&](KvModelerGeometry& g) { return g.revolve(square.get(), origin, alongY, kPi, false); },
       eNotImplementedYet},
      {"revolve about the normal, which projects to a point",
       [&](KvModelerGeometry& g) {
         return g.revolve(square.get(), origin, {0, 0, 1}, kPi, true);
       },
       eOutOfRange},
      {"revolve from a start without profile",
       [&](KvModelerGeometry& g) {
         return g.revolveFromStartAngle(nullptr, origin, alongY, kPi, 0, nullptr, true, nullptr);
       },
       eInvalidInput},
      {"an unprojected axis above the plane",
       [&](KvModelerGeometry& g) {
         return g.revolveFromStartAngle(square.get(), origin, {0, 1, 1}, kPi, 0, nullptr, true,
                                        nullptr);
       },
       eNotImplementedYet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr held = box(0, 2);
    const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(held.get());
    ASSERT_NE(acis, nullptr);
    const ACIS::File* before = acis->document();
    EXPECT_EQ(c.run(*held), c.expected);
    EXPECT_EQ(acis->document(), before);
    expectMeasures(measure(*held), 8, 24);
  }
}

// The two boxes [0,2]^3 and [1,3]^3 share a unit cube.
TEST_F(ModelerOperations, BooleansOfOverlappingBoxes) {
  const struct {
    int32_t operation;
    double volume, area;
  } cases[] = {{0, 15, 42}, {1, 1, 6}, {2, 7, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const KvModelerGeometryPtr a = box(0, 2);
    const KvModelerGeometryPtr b = box(1, 2);
    KvModelerGeometryPtr result = fresh();
    ASSERT_EQ(a->booleanOper(nullptr, c.operation, b.get(), 2, 2, result, nullptr), eOk);
    ASSERT_FALSE(result.isNull());
    EXPECT_NE(result.get(), a.get());
    EXPECT_NE(dynamic_cast<KvModelerGeometryImpl*>(result.get()), nullptr);
    expectMeasures(measure(*result), c.volume, c.area);
    // The operands are only read.
    expectMeasures(measure(*a), 8, 24);
    expectMeasures(measure(*b), 8, 24);

    ASSERT_EQ(a->booleanOperInPlace(nullptr, c.operation, b.get(), 2, 2), eOk);
    expectMeasures(measure(*a), c.volume, c.area);
  }
}

// Disjoint boxes have nothing in common: the result out is emptied, the document in place
// stays; the boolean's own refusals come back as it gave them with the result out untouched.
TEST_F(ModelerOperations, BooleansWithoutResultOrRefused) {
  const KvModelerGeometryPtr a = box(0, 1);
  const KvModelerGeometryPtr far = box(5, 1);
  const KvModelerGeometryPtr kept = box(0, 2);
  KvModelerGeometryPtr result = kept;
  EXPECT_EQ(a->booleanOper(nullptr, 1, far.get(), 2, 2, result, nullptr), eNoIntersections);
  EXPECT_TRUE(result.isNull());

  const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(a.get());
  const ACIS::File* before = acis->document();
  EXPECT_EQ(a->booleanOperInPlace(nullptr, 1, far.get(), 2, 2), eNoIntersections);
  EXPECT_EQ(acis->document(), before);

  result = kept;
  EXPECT_EQ(a->booleanOper(nullptr, 0, far.get(), 2, 3, result, nullptr), eInvalidInput);
  EXPECT_EQ(result.get(), kept.get());
  EXPECT_EQ(a->booleanOper(nullptr, 0, nullptr, 2, 2, result, nullptr), eInvalidInput);
  EXPECT_EQ(result.get(), kept.get());
  EXPECT_EQ(a->booleanOperInPlace(nullptr, 0, nullptr, 2, 2), eInvalidInput);
  EXPECT_EQ(acis->document(), before);
}

// Two sheets that cross along a line have only that line in common: asked for the pieces, the
// boolean hands the line out as an entity and answers 0, and the result out keeps what it held;
// not asked for them, there is no result and the result out is emptied.
TEST_F(ModelerOperations, SheetsMeetingInALineGiveThePiecesAndKeepTheResultOut) {
  const auto sheet = [](const KvGePoint3d& lo, const KvGePoint3d& hi, const KvGeVector3d& normal) {
    const std::unique_ptr<KvMdBody> body =
        kvmdtest::makePlanarBody({{kvmdtest::axisRectangle(lo, hi, normal)}});
    MdSolidOps::MdToAcisParams params;
    params.body = body.get();
    params.solid = false;
    KvModelerGeometryPtr made;
    EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, made), eOk);
    return made;
  };
  const KvModelerGeometryPtr flat = sheet({0, 0, 0}, {2, 2, 0}, {0, 0, 1});
  const KvModelerGeometryPtr standing = sheet({1, 0, -1}, {1, 2, 1}, {1, 0, 0});
  ASSERT_FALSE(flat.isNull());
  ASSERT_FALSE(standing.isNull());
  const KvModelerGeometryPtr kept = box(0, 2);
  KvModelerGeometryPtr result = kept;
  KvArray<KvDbEntity*> pieces;
  EXPECT_EQ(flat->booleanOper(nullptr, 1, standing.get(), 4, 4, result, &pieces), eOk);
  EXPECT_EQ(result.get(), kept.get());
  ASSERT_EQ(pieces.length(), 1);
  const KvSmartPtr<KvDbLine> common = KvDbLine::cast(pieces[0]);
  ASSERT_FALSE(common.isNull());
  EXPECT_NEAR(common->fetchStartPoint().distanceTo(common->fetchEndPoint()), 2.0, 1e-9);
  for (KvDbEntity* piece : pieces)
    piece->release();
  EXPECT_EQ(flat->booleanOper(nullptr, 1, standing.get(), 4, 4, result, nullptr),
            eNoIntersections);
  EXPECT_TRUE(result.isNull());
}

// The 3D solid's booleans reach the modeller: the other solid's volume goes into this one.
TEST_F(ModelerOperations, SolidBooleansCombineBoxSolids) {
  const struct {
    int32_t operation;
    double volume, area;
  } cases[] = {{0, 15, 42}, {1, 1, 6}, {2, 7, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    KvSmartPtr<KvDb3dSolid> solids[2] = {KvDb3dSolid::createInstance(),
                                         KvDb3dSolid::createInstance()};
    for (int32_t n = 0; n < 2; ++n) {
      ASSERT_EQ(solids[n]->makeBox(2, 2, 2), eOk);
      const double centre = 1.0 + n;
      ASSERT_EQ(solids[n]->transformBy(
                    KvGeMatrix3d::translationMatrix(KvGeVector3d(centre, centre, centre))),
                eOk);
    }
    ASSERT_EQ(solids[0]->applyBoolean(c.operation, solids[1].get()), eOk);
    const KvModelerGeometryPtr combined = kvdbModelerGeometryOf(solids[0].get());
    ASSERT_FALSE(combined.isNull());
    expectMeasures(measure(*combined), c.volume, c.area);
    EXPECT_TRUE(kvdbModelerGeometryOf(solids[1].get()).isNull());
  }
}

// The 3D solid's operations from profiles reach the modeller's.
TEST_F(ModelerOperations, SolidOperationsFromProfilesBuildThroughTheModeller) {
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d alongY(0, 1, 0);
  KvDbSweepOptions sweep;
  KvDbRevolveOptions turn;
  const struct {
    const char* what;
    std::function<KvResult(KvDb3dSolid&)> make;
    double volume, area;
  } cases[] = {
      {"region extruded",
       [&](KvDb3dSolid& s) { return s.extrudeRegion(regionOf(rectangle(0, 0, 1, 1).get()), 1, 0); },
       1, 6},
      {"region revolved",
       [&](KvDb3dSolid& s) {
         return s.revolveRegion(regionOf(rectangle(1, 0, 2, 1).get()), origin, alongY, 2 * kPi);
       },
       3 * kPi, 12 * kPi},
      {"curve extruded along a direction",
       [&](KvDb3dSolid& s) {
         return s.makeExtrudedSolid(rectangle(0, 0, 1, 1).get(), {0, 0, 5}, sweep);
       },
       5, 22},
      {"curve revolved a quarter turn",
       [&](KvDb3dSolid& s) {
         return s.makeRevolvedSolid(rectangle(1, 0, 2, 1).get(), origin, alongY, kPi / 2, 0, turn);
       },
       3 * kPi / 4, 3 * kPi + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
    ASSERT_EQ(c.make(*solid), eOk);
    const KvModelerGeometryPtr made = kvdbModelerGeometryOf(solid.get());
    ASSERT_FALSE(made.isNull());
    expectMeasures(measure(*made), c.volume, c.area);
  }
}

// Regions combine in their plane: [0,2]^2 and [1,3]^2 share a unit square.
TEST_F(ModelerOperations, RegionBooleansCombineSquares) {
  const struct {
    int32_t operation;
    double area;
  } cases[] = {{0, 7}, {1, 1}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const KvSmartPtr<KvDbRegion> a = regionOf(rectangle(0, 0, 2, 2).get());
    const KvSmartPtr<KvDbRegion> b = regionOf(rectangle(1, 1, 3, 3).get());
    ASSERT_EQ(a->applyBoolean(c.operation, b.get()), eOk);
    double area = -1;
    ASSERT_EQ(a->fetchArea(area), eOk);
    EXPECT_NEAR(area, c.area, 1e-9 * c.area);
    EXPECT_TRUE(kvdbModelerGeometryOf(b.get()).isNull());
  }
}

// Six rectangular regions on the faces of a box, given in no particular order, close into its
// solid.
TEST_F(ModelerOperations, SculptedSolidFromSeveralBodies) {
  const double a = 2, b = 3, c = 0.5;
  std::vector<KvSmartPtr<KvDbRegion>> regions;
  ASSERT_NO_FATAL_FAILURE(boxFaceRegions(a, b, c, regions));
  KvArray<KvDbEntity*> entities;
  for (const auto& region : regions)
    entities.pushBack(region.get());
  const KvModelerGeometryPtr sculpted = box(7, 1);
  ASSERT_EQ(sculpted->createSculptedSolid(entities, nullptr), eOk);
  EXPECT_EQ(sculpted->getBodyKind(), 2);
  const Measures m = measure(*sculpted);
  EXPECT_EQ(m.faces, 6);
  expectMeasures(m, a * b * c, 2 * (a * b + b * c + c * a));
}

// The sculpt's refusals: nothing to sculpt, an entity that carries no body, and what the
// sculpt cannot close; the document stays as it was.
TEST_F(ModelerOperations, SculptRefusals) {
  const KvSmartPtr<KvDbLine> segment = line({0, 0, 0}, {1, 0, 0});
  const KvSmartPtr<KvDbRegion> square = regionOf(rectangle(0, 0, 1, 1).get());
  const struct {
    const char* what;
    std::vector<KvDbEntity*> entities;
    KvResult expected;
  } cases[] = {
      {"no entities", {}, eInvalidInput},
      {"a null entity", {nullptr}, eInvalidInput},
      {"a curve", {segment.get()}, eInvalidInput},
      {"one open sheet encloses nothing", {square.get()}, eGeneralModelingFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr held = box(0, 2);
    const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(held.get());
    const ACIS::File* before = acis->document();
    KvArray<KvDbEntity*> entities;
    for (KvDbEntity* entity : c.entities)
      entities.pushBack(entity);
    EXPECT_EQ(held->createSculptedSolid(entities, nullptr), c.expected);
    EXPECT_EQ(acis->document(), before);
  }
}

TEST_F(ModelerOperations, SweepChecksAnswerByEntityKind) {
  KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putRadius(1);
  arc->putEndAngle(1);
  KvSmartPtr<KvDb2dPolyline> heavy = KvDb2dPolyline::createInstance();
  KvSmartPtr<KvDb3dPolyline> poly3d = KvDb3dPolyline::createInstance();
  KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  const KvSmartPtr<KvDbHelix> helix = KvDbHelix::createInstance();
  const KvSmartPtr<KvDbRegion> region = regionOf(rectangle(0, 0, 1, 1).get());
  const KvSmartPtr<KvDbLine> segment = line({0, 0, 0}, {1, 0, 0});
  const KvSmartPtr<KvDbPolyline> light = rectangle(0, 0, 1, 1);
  const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, 1);
  const struct {
    const char* what;
    const KvDbEntity* entity;
    KvResult asProfile, asPath;
  } cases[] = {
      {"nothing", nullptr, eNullPtr, eNullPtr},
      {"line", segment.get(), eOk, eOk},
      {"arc", arc.get(), eOk, eOk},
      {"circle", round.get(), eOk, eOk},
      {"lightweight polyline", light.get(), eOk, eOk},
      {"2D polyline", heavy.get(), eOk, eInvalidInput},
      {"3D polyline", poly3d.get(), eOk, eOk},
      {"ellipse", ellipse.get(), eOk, eOk},
      {"spline", spline.get(), eOk, eOk},
      {"helix", helix.get(), eOk, eOk},
      {"region", region.get(), eOk, eInvalidInput},
      {"point", point.get(), eInvalidInput, eInvalidInput},
  };
  const KvModelerGeometryPtr geometry = fresh();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(geometry->checkSweepProfile(c.entity, nullptr), c.asProfile);
    EXPECT_EQ(geometry->checkSweepPath(c.entity, nullptr), c.asPath);
  }
}

// The modeller of documents alone builds nothing from entities; its sculpt runs but has no
// drawing half to adopt the body with.
TEST_F(ModelerOperations, DocumentsOnlyModellerAnswersNotImplemented) {
  KvStaticRxObject<DocumentsOnlyModeller> documents;
  const KvSmartPtr<KvDbPolyline> square = rectangle(1, 0, 2, 1);
  const KvSmartPtr<KvDbLine> segment = line({0, 0, 0}, {0, 0, 1});
  KvDbSweepOptions plain;
  double area = 0;
  const struct {
    const char* what;
    std::function<KvResult()> run;
  } rows[] = {
      {"extrude", [&] { return documents.extrude(square.get(), 1, 0, true); }},
      {"revolve",
       [&] {
         return documents.revolve(square.get(), {0, 0, 0}, {0, 1, 0}, kPi, true);
       }},
      {"region area", [&] { return documents.getRegionArea(area); }},
      {"sweep along a path",
       [&] { return documents.sweepAlongPath(square.get(), segment.get(), 0, true); }},
      {"extrude along a direction",
       [&] {
         return documents.extrudeAlongDirection(square.get(), {0, 0, 1}, plain, true);
       }},
      {"revolve from a start angle",
       [&] {
         return documents.revolveFromStartAngle(square.get(), {0, 0, 0}, {0, 1, 0}, kPi, 0, nullptr,
                                                true, nullptr);
       }},
      {"sweep profile check", [&] { return documents.checkSweepProfile(square.get(), nullptr); }},
      {"sweep path check", [&] { return documents.checkSweepPath(segment.get(), nullptr); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.run(), eNotImplementedYet);
    EXPECT_EQ(documents.document(), nullptr);
  }
  // The faces of a box sculpted: the body is made but not taken.
  std::vector<KvSmartPtr<KvDbRegion>> regions;
  ASSERT_NO_FATAL_FAILURE(boxFaceRegions(1, 1, 1, regions));
  KvArray<KvDbEntity*> entities;
  for (const auto& region : regions)
    entities.pushBack(region.get());
  EXPECT_EQ(documents.createSculptedSolid(entities, nullptr), eNotImplementedYet);
  EXPECT_EQ(documents.document(), nullptr);
}

}  // namespace kvmodeleroperationstest
