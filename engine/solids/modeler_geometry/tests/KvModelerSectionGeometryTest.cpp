// The modeller's share of section geometry: a solid cut by a two-vertex plane section into its
// boundary lines and fill hatch, the side of a plane a body lies on, straight parameter curves,
// and the cut of a list of entities by a section line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvBrBrep.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbHatch.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbSection.h"
#include "KvDbSectionCutters.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionManager.h"
#include "KvDbSectionSettings.h"
#include "KvDbSubDMesh.h"
#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvDbSymbolTable.h"
#include "KvFakeSystemServices.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGiPathNode.h"
#include "KvGiSectionGeometryManagerImpl.h"
#include "KvMdBodyMeasures.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "MdSolidOps.h"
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
  // The graphics classes (KvGiDrawable among them) are registered by the runtime only for a
  // host that installs them, as the program does: live sections are handed out as drawables.
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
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

// The volume and extents of a solid entity's body, measured from its faces.
struct Measured {
  double volume = -1;
  KvGeExtents3d extents;
};
Measured measure(const KvDbEntity* entity) {
  Measured out;
  const KvModelerGeometryPtr modeller = kvdbModelerGeometryOf(entity);
  if (!modeller) return out;
  KvBrBrep brep;
  modeller->attachBrep(brep);
  MdSolidOps::AcisToMdParams params;
  params.brep = &brep;
  KvMdBody* made = nullptr;
  if (MdSolidOps::convertAcisToMdBody(params, made) != eOk || !made) return out;
  const std::unique_ptr<KvMdBody> body(made);
  out.volume = kvmdtest::bodyVolume(*body);
  out.extents = body->getExtents();
  return out;
}

double hatchArea(const KvDbEntity* entity) {
  const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(entity);
  double area = -1;
  if (!hatch || hatch->computeArea(area) != eOk) return -1;
  return area;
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

// Background and foreground part the box by the plane y = 0.5 (normal +y): the part beyond it
// is the background.
TEST_F(SectionGeometry, WhatTheCutProducesFollowsTheContext) {
  struct Case {
    const char* name;
    bool boundary, fill, background, foreground;
    int32_t boundaries, fills, backgrounds, foregrounds;
  };
  const Case cases[] = {
      {"boundary only", true, false, false, false, 4, 0, 0, 0},
      {"fill only", false, true, false, false, 0, 1, 0, 0},
      {"with the background", true, true, true, false, 4, 1, 1, 0},
      {"with the foreground", true, true, false, true, 4, 1, 0, 1},
      {"both sides, no cut faces", false, false, true, true, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const PlaneCut plane({-5, 0.5, 0}, {5, 0.5, 0}, {0, 0, 1});
    const CutOutcome out = cut(*body, plane, c.boundary, c.fill, c.background, c.foreground);
    EXPECT_EQ(out.result, eOk);
    if (c.background || c.foreground)
      EXPECT_FALSE(out.produced) << "a parted body produces nothing of its own";
    EXPECT_EQ(out.boundary.length(), c.boundaries);
    EXPECT_EQ(out.fill.length(), c.fills);
    ASSERT_EQ(out.background.length(), c.backgrounds);
    ASSERT_EQ(out.foreground.length(), c.foregrounds);
    if (c.backgrounds) {
      const Measured behind = measure(out.background[0].get());
      EXPECT_NEAR(behind.volume, 2.0, 1e-9 * 2.0);
      EXPECT_NEAR(behind.extents.minPoint.y, 0.5, 1e-9);
      EXPECT_NEAR(behind.extents.maxPoint.y, 1.0, 1e-9);
    }
    if (c.foregrounds) {
      const Measured ahead = measure(out.foreground[0].get());
      EXPECT_NEAR(ahead.volume, 6.0, 1e-9 * 6.0);
      EXPECT_NEAR(ahead.extents.minPoint.y, -1.0, 1e-9);
      EXPECT_NEAR(ahead.extents.maxPoint.y, 0.5, 1e-9);
    }
  }
}

// A plane that misses the body leaves it whole on one side.
TEST_F(SectionGeometry, PartingByAPlaneBesideTheBodyKeepsItWholeOnItsSide) {
  const struct {
    const char* name;
    double y;
    int32_t backgrounds, foregrounds;
  } cases[] = {{"plane before the body", -5, 1, 0}, {"plane beyond it", 5, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const PlaneCut plane({-5, c.y, 0}, {5, c.y, 0}, {0, 0, 1});
    const CutOutcome out = cut(*body, plane, true, true, true, true);
    EXPECT_EQ(out.result, eOk);
    EXPECT_TRUE(out.boundary.isEmpty());
    EXPECT_TRUE(out.fill.isEmpty());
    ASSERT_EQ(out.background.length(), c.backgrounds);
    ASSERT_EQ(out.foreground.length(), c.foregrounds);
    const KvDbEntityPtr whole = c.backgrounds ? out.background[0] : out.foreground[0];
    EXPECT_NEAR(measure(whole.get()).volume, 8.0, 1e-9 * 8.0);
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

// A region between two arcs on the x axis: the first a shallow one just below it, the second a
// half circle above it. Every vertex lies in the plane y = 0, so the first edge's samples decide
// the side, although most of the face (its middle among them) lies above the plane.
TEST_F(SectionGeometry, BodyWithEveryVertexInThePlaneIsDecidedByItsEdgeSamples) {
  const KvSmartPtr<KvDbPolyline> outline = KvDbPolyline::createInstance();
  outline->insertVertex(0, KvGePoint2d(-1, 0), 0.2);
  outline->insertVertex(1, KvGePoint2d(1, 0), 1.0);
  outline->putClosed(true);
  const KvModelerGeometryPtr lens = creator_->createGeometry();
  ASSERT_EQ(lens->createFromEntity(outline.get()), eOk);
  const struct {
    const char* name;
    KvGeVector3d normal;
    bool below;
  } cases[] = {{"the shallow arc below the plane", {0, 1, 0}, true},
               {"the shallow arc above the plane", {0, -1, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModelerGeometryUtilsVZ::isBodyBelowPlane(*lens, KvGePlane({0, 0, 0}, c.normal)),
              c.below);
  }
}

// A section pass asked again cuts by the plane of the section's first vertex and back direction
// whatever the section's state; without the request a section of three vertices is not cut here.
TEST_F(SectionGeometry, ARepeatedSectionPassCutsWhateverTheState) {
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(
        KvArray<KvGePoint3d>{{-5, 0, 0}, {5, 0, 0}, {5, 5, 0}}, KvGeVector3d(0, 0, 1));
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    section->setSettingsObject(settings.get());
    ASSERT_NE(section->numVertices(), 2);
    KvArray<KvDbEntityPtr> background, foreground, boundary, fill;
    KvDbSectionGeometryContext context(section.get(), false, background, foreground, boundary,
                                       fill);
    context.section = section.get();
    context.settings = settings;
    context.backgroundVisible = context.foregroundVisible = false;
    context.redoSectionPass = redo;
    bool produced = true;
    EXPECT_EQ(body->fillSectionGeometry(context, nullptr, &produced), eOk);
    EXPECT_EQ(context.workEntities.length(), redo ? 1 : 0);
    EXPECT_EQ(boundary.length(), redo ? 4 : 0);
    section->setSettingsObject(nullptr);
  }
}

// The background keeps its properties while the caller asks whether the body was produced, and
// takes the background's properties when it does not.
TEST_F(SectionGeometry, BackgroundPropertiesAreGivenOnlyWithoutAProducedFlag) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    const KvModelerGeometryPtr body = box(2, 2, 2);
    const PlaneCut plane({-5, 5, 0}, {5, 5, 0}, {0, 0, 1});
    KvArray<KvDbEntityPtr> background, foreground, boundary, fill;
    KvDbSectionGeometryContext context(plane.section.get(), false, background, foreground,
                                       boundary, fill);
    context.section = plane.section.get();
    context.settings = plane.settings;
    context.sectionType = 2;
    context.backgroundVisible = context.foregroundVisible = false;
    const KvSmartPtr<KvDbLine> behind = KvDbLine::createInstance();
    behind->putLineWeight(50);
    background.pushBack(KvDbEntityPtr(behind.get()));
    bool produced = false;
    EXPECT_EQ(body->fillSectionGeometry(context, nullptr, asked ? &produced : nullptr), eOk);
    EXPECT_EQ(behind->fetchLineWeight(), asked ? 50 : plane.settings->fetchLineWeight(2, 4));
  }
}

// The properties a section's settings give its produced entities: colour, layer, linetype scale
// and lineweight always, the linetype only outside a live section (type 1, which keeps the one
// copied from the sectioned entity) and only when the drawing has it; a layer the drawing lacks
// leaves the copied one.
TEST_F(SectionGeometry, SectionPropertiesFollowTheSettingsOfTheTypeAndKind) {
  const auto addRecord = [&](KvDbObjectId tableId, KvDbSymbolTableRecord* record) {
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForWriting).get());
    return table->addRecord(record);
  };
  const KvSmartPtr<KvDbLinetypeTableRecord> hidden = KvDbLinetypeTableRecord::createInstance();
  hidden->putName(KvString(u"HIDDEN"));
  const KvDbObjectId hiddenId = addRecord(database_->linetypeTableId(), hidden.get());
  const KvSmartPtr<KvDbLayerTableRecord> walls = KvDbLayerTableRecord::createInstance();
  walls->putName(KvString(u"Walls"));
  const KvDbObjectId wallsId = addRecord(database_->layerTableId(), walls.get());
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  ASSERT_FALSE(database_->addObject(settings.get()).isNull());
  const KvSmartPtr<KvDbLine> sectioned = KvDbLine::createInstance();
  sectioned->applyDatabaseDefaults(database_.get());
  ASSERT_EQ(sectioned->putLinetypeId(hiddenId), eOk);
  ASSERT_EQ(sectioned->putLayerId(wallsId), eOk);
  sectioned->putLinetypeScale(3.0);

  // Foreground (kind 8): DASHED and red in both types; layer "0" and lineweight -1 for a 2D
  // section, no layer and lineweight -3 for a live one.
  struct Case {
    const char* name;
    int32_t type;
    bool dashedInDrawing;
    const char16_t* linetype;
    const char16_t* layer;
  } cases[] = {
      {"2D section, DASHED not in the drawing", 2, false, u"HIDDEN", u"0"},
      {"2D section", 2, true, u"DASHED", u"0"},
      {"live section", 1, true, u"HIDDEN", u"Walls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dashedInDrawing && ModelerGeometryUtilsVZ::linetypeIdByName(
                                 database_.get(), KvString(u"DASHED")).isNull()) {
      const KvSmartPtr<KvDbLinetypeTableRecord> dashed = KvDbLinetypeTableRecord::createInstance();
      dashed->putName(KvString(u"DASHED"));
      addRecord(database_->linetypeTableId(), dashed.get());
    }
    const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
    KvArray<KvDbEntityPtr> background, foreground, boundary, fill;
    KvDbSectionGeometryContext context(plane.section.get(), false, background, foreground,
                                       boundary, fill);
    context.settings = settings;
    context.sectionType = c.type;
    context.entity = KvDbEntityPtr(sectioned.get());
    const KvSmartPtr<KvDbLine> piece = KvDbLine::createInstance();
    KvArray<KvDbEntityPtr> produced{KvDbEntityPtr(piece.get())};
    ModelerGeometryUtilsVZ::applySectionProperties(context, 8, produced);
    EXPECT_EQ(piece->fetchColorIndex(), 1);
    EXPECT_EQ(piece->fetchLinetypeName(), KvString(c.linetype));
    EXPECT_EQ(piece->fetchLayerName(), KvString(c.layer));
    EXPECT_EQ(piece->fetchLinetypeScale(), settings->fetchLinetypeScale(c.type, 8));
    EXPECT_EQ(piece->fetchLineWeight(), settings->fetchLineWeight(c.type, 8));
    EXPECT_EQ(piece->owningDatabase(), database_.get()) << "attached to the settings' drawing";
  }
}

// Record ids by name: found in the drawing's own table, null for a name it lacks and without a
// drawing.
TEST_F(SectionGeometry, RecordsAreFoundByNameInTheirOwnTable) {
  const KvString zero(u"0"), continuous(u"Continuous");
  EXPECT_FALSE(ModelerGeometryUtilsVZ::layerIdByName(database_.get(), zero).isNull());
  EXPECT_TRUE(ModelerGeometryUtilsVZ::layerIdByName(database_.get(), continuous).isNull());
  EXPECT_FALSE(ModelerGeometryUtilsVZ::linetypeIdByName(database_.get(), continuous).isNull());
  EXPECT_TRUE(ModelerGeometryUtilsVZ::linetypeIdByName(database_.get(), zero).isNull());
  EXPECT_TRUE(ModelerGeometryUtilsVZ::layerIdByName(nullptr, zero).isNull());
  EXPECT_TRUE(ModelerGeometryUtilsVZ::linetypeIdByName(nullptr, continuous).isNull());
}

// The settings' pattern goes on the fill; a user pattern then takes the settings' angle and
// spacing and keeps its scale, and a solid fill takes neither angle nor spacing (it has none).
TEST_F(SectionGeometry, TheFillTakesThePatternOfItsSettings) {
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  settings->putHatchPattern(4, 2, KvDbHatch::kUserPattern, KvString(u"_USER"));
  const KvSmartPtr<KvDbHatch> user = KvDbHatch::createInstance();
  user->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  user->putPatternAngle(0.5);
  user->putPatternSpace(3.0);
  ModelerGeometryUtilsVZ::applySectionHatchPattern(*user, 2, *settings, 4);
  EXPECT_EQ(user->fetchPatternType(), KvDbHatch::kUserPattern);
  EXPECT_EQ(user->fetchPatternAngle(), settings->fetchHatchAngle(4, 2));
  ASSERT_EQ(user->numPatternDefinitions(), 1);
  EXPECT_NEAR(user->patternDefinitionAt(0).offset.length(), settings->fetchHatchSpacing(4, 2),
              1e-12);
  EXPECT_EQ(user->fetchPatternScale(), 1.0);

  // Type 2 fills with SOLID.
  const KvSmartPtr<KvDbHatch> solid = KvDbHatch::createInstance();
  solid->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  ModelerGeometryUtilsVZ::applySectionHatchPattern(*solid, 2, *settings, 2);
  EXPECT_TRUE(solid->isSolidFill());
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

// The sum of the lengths of the lines, -1 when one is no line; the x range they span.
struct LineSpan {
  double length = 0;
  double minX = 1e300, maxX = -1e300;
};
LineSpan spanOf(const KvArray<KvDbEntityPtr>& entities, int32_t first, int32_t count) {
  LineSpan span;
  for (int32_t i = first; i < first + count; ++i) {
    const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(entities[i].get());
    if (!line) return LineSpan{-1};
    span.length += (line->fetchEndPoint() - line->fetchStartPoint()).length();
    for (const KvGePoint3d& p : {line->fetchStartPoint(), line->fetchEndPoint()}) {
      span.minX = std::min(span.minX, p.x);
      span.maxX = std::max(span.maxX, p.x);
    }
  }
  return span;
}

// A 2 x 2 x 2 box of the drawing cut through its centre by a two-vertex plane section: its
// cross-section as four lines and a hatch of area 4, and the halves the settings ask for.
TEST_F(SectionGeometry, SectionOfASolidInTheDrawingFollowsItsSettings) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  struct Case {
    const char* name;
    bool live;
    void (*setUp)(KvDbSectionSettings&);
    int32_t backgrounds, foregrounds;
  };
  const Case cases[] = {
      {"2D section without its sides", false,
       [](KvDbSectionSettings& s) {
         s.putCurrentSectionType(2);
         s.putGeometryVisible(2, 4 | 8, false);
         s.putHatchVisible(2, 2, true);
       },
       0, 0},
      {"2D section with its background", false,
       [](KvDbSectionSettings& s) {
         s.putCurrentSectionType(2);
         s.putGeometryVisible(2, 4, true);
         s.putGeometryVisible(2, 8, false);
         s.putHatchVisible(2, 2, true);
       },
       1, 0},
      {"live section", true,
       [](KvDbSectionSettings& s) {
         s.putGeometryVisible(1, 8, true);
         s.putHatchVisible(1, 2, true);
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
    c.setUp(*plane.settings);
    KvArray<KvDbEntityPtr> boundary, fill, background, foreground, tangency;
    ASSERT_EQ(plane.section->generateSectionGeometry(solid.get(), boundary, fill, background,
                                                     foreground, tangency, c.live),
              eOk);
    ASSERT_EQ(boundary.length(), 4);
    const LineSpan span = spanOf(boundary, 0, 4);
    EXPECT_NEAR(span.length, 8.0, 1e-9);
    ASSERT_EQ(fill.length(), 1);
    EXPECT_NEAR(hatchArea(fill[0].get()), 4.0, 1e-9 * 4.0);
    ASSERT_EQ(background.length(), c.backgrounds);
    ASSERT_EQ(foreground.length(), c.foregrounds);
    for (const KvArray<KvDbEntityPtr>* side : {&background, &foreground})
      for (const KvDbEntityPtr& half : *side)
        EXPECT_NEAR(measure(half.get()).volume, 4.0, 1e-9 * 4.0);
    EXPECT_TRUE(tangency.isEmpty());
  }
}

struct LeafPath : KvGiPathNode {
  KvGiObjectId id = reinterpret_cast<KvGiObjectId>(uintptr_t(64));
  const KvGiPathNode* parent() const override { return nullptr; }
  KvGiObjectId persistentDrawableId() const override { return id; }
  const KvGiDrawable* transientDrawable() const override { return nullptr; }
  intptr_t selectionMarker() const override { return 0; }
};

// The cache cuts the box once: the second draw gets the same record with the same entities. A
// section in no drawing gives no boundary.
TEST_F(SectionGeometry, TheCacheGivesTheSamePiecesOnTheSecondDraw) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
  plane.section->putLiveSectionEnabled(true);
  plane.settings->putGeometryVisible(1, 8, true);
  plane.settings->putHatchVisible(1, 2, true);
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvSmartPtr<KvGiSectionGeometryMap> map = manager->createMap();
  const LeafPath path;
  const KvGiDrawable* section = plane.section.get();
  KvGiSectionGeometryRecord* first = map->getGeometry(section, &path, solid.get(), KvGeMatrix3d());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->boundaryEntities.isEmpty());
  ASSERT_EQ(first->fillEntities.length(), 1);
  EXPECT_NEAR(hatchArea(KvDbEntityPtr::queryFrom(first->fillEntities[0].get()).get()), 4.0,
              1e-9 * 4.0);
  ASSERT_EQ(first->backgroundEntities.length(), 1);
  ASSERT_EQ(first->foregroundEntities.length(), 1);
  const KvGiDrawable* fillPiece = first->fillEntities[0].get();
  const KvGiDrawable* backPiece = first->backgroundEntities[0].get();

  KvGiSectionGeometryRecord* second = map->getGeometry(section, &path, solid.get(), KvGeMatrix3d());
  EXPECT_EQ(second, first);
  ASSERT_EQ(second->fillEntities.length(), 1);
  EXPECT_EQ(second->fillEntities[0].get(), fillPiece);
  EXPECT_EQ(second->backgroundEntities[0].get(), backPiece);
  map->clear();
}

// The list cut over two solids: the pieces of the first, then those of the second.
TEST_F(SectionGeometry, ListCutGivesThePiecesOfEachSolidInTurn) {
  const KvSmartPtr<KvDb3dSolid> small = solidWith(box(2, 2, 2), true);
  const KvModelerGeometryPtr longBox = box(6, 2, 1);
  ASSERT_TRUE(longBox->transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0))));
  const KvSmartPtr<KvDb3dSolid> wide = solidWith(longBox, true);
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  KvArray<KvDbEntityPtr> background, fill, boundary, emptied;
  ASSERT_EQ(runner->generateSectionGeometry(
                KvArray<KvDbEntityPtr>{KvDbEntityPtr(small.get()), KvDbEntityPtr(wide.get())},
                KvArray<KvGePoint3d>{{-5, 0, 0}, {20, 0, 0}}, KvGeVector3d(0, 0, 1), background,
                fill, boundary, emptied, 1, 0),
            eOk);
  // Per solid: cross-section perimeter, x range, hatch area, background volume.
  const struct {
    double perimeter, minX, maxX, area, volume;
  } pieces[] = {{8, -1, 1, 4, 4}, {14, 7, 13, 6, 6}};
  ASSERT_EQ(boundary.length(), 8);
  ASSERT_EQ(fill.length(), 2);
  ASSERT_EQ(background.length(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const LineSpan span = spanOf(boundary, 4 * i, 4);
    EXPECT_NEAR(span.length, pieces[i].perimeter, 1e-9);
    EXPECT_NEAR(span.minX, pieces[i].minX, 1e-9);
    EXPECT_NEAR(span.maxX, pieces[i].maxX, 1e-9);
    EXPECT_NEAR(hatchArea(fill[i].get()), pieces[i].area, 1e-9 * pieces[i].area);
    EXPECT_NEAR(measure(background[i].get()).volume, pieces[i].volume, 1e-9 * pieces[i].volume);
  }
  EXPECT_TRUE(emptied.isEmpty());
}

// The settings of the list cut's own section hatch a cut face of a 2D section with the
// predefined pattern ANSI31 in place of the solid fill a new section's settings start with.
TEST_F(SectionGeometry, ListCutHatchesTheCutFaceWithItsOwnPattern) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const KvModelerGeometryPtr runner = creator_->createGeometry();
  KvArray<KvDbEntityPtr> background, fill, boundary, emptied;
  ASSERT_EQ(runner->generateSectionGeometry(KvArray<KvDbEntityPtr>{KvDbEntityPtr(solid.get())},
                                            KvArray<KvGePoint3d>{{-5, 0, 0}, {5, 0, 0}},
                                            KvGeVector3d(0, 0, 1), background, fill, boundary,
                                            emptied, 1, 0),
            eOk);
  ASSERT_EQ(fill.length(), 1);
  const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(fill[0].get());
  ASSERT_FALSE(hatch.isNull());
  EXPECT_EQ(hatch->fetchPatternName(), KvString(u"ANSI31"));
  EXPECT_EQ(int(hatch->fetchPatternType()), 1);
}

// A failing entity after one that is cut: the answer is the failure, and the arrays hold the
// pieces of the first.
TEST_F(SectionGeometry, ListCutAnswersTheFailureOfALastEntityAfterThePiecesOfTheFirst) {
  const KvSmartPtr<KvDb3dSolid> cut = solidWith(box(2, 2, 2), true);
  const KvSmartPtr<KvDb3dSolid> empty = solidWith(creator_->createGeometry(), true);
  const KvArray<KvGePoint3d> line{{-5, 0, 0}, {5, 0, 0}};
  const KvSmartPtr<KvDbSection> direct =
      KvDbSection::createWithVertices(line, KvGeVector3d(0, 0, 1));
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  direct->setSettingsObject(settings.get());
  direct->putState(KvDbSection::kPlane);
  KvArray<KvDbEntityPtr> b, f, bg, fg, t;
  const KvResult failure = direct->generateSectionGeometry(empty.get(), b, f, bg, fg, t, false);
  direct->setSettingsObject(nullptr);
  ASSERT_NE(failure, eOk);

  const KvModelerGeometryPtr runner = creator_->createGeometry();
  KvArray<KvDbEntityPtr> background, fill, boundary, emptied;
  EXPECT_EQ(runner->generateSectionGeometry(
                KvArray<KvDbEntityPtr>{KvDbEntityPtr(cut.get()), KvDbEntityPtr(empty.get())}, line,
                KvGeVector3d(0, 0, 1), background, fill, boundary, emptied, 1, 0),
            failure);
  EXPECT_EQ(boundary.length(), 4);
  EXPECT_EQ(fill.length(), 1);
  EXPECT_EQ(background.length(), 1);
  // The other way round the cut entity answers last.
  KvArray<KvDbEntityPtr> background2, fill2, boundary2, emptied2;
  EXPECT_EQ(runner->generateSectionGeometry(
                KvArray<KvDbEntityPtr>{KvDbEntityPtr(empty.get()), KvDbEntityPtr(cut.get())}, line,
                KvGeVector3d(0, 0, 1), background2, fill2, boundary2, emptied2, 1, 0),
            eOk);
  EXPECT_EQ(boundary2.length(), 4);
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


// A modeller that notes each call of the list cut it receives and, for the per-segment calls,
// answers from a script where one is given.
class SegmentRecorder : public KvModelerGeometryImpl {
 public:
  struct Call {
    int32_t points, kind, passOn;
    int32_t backgroundBefore, backgroundAfter;
    KvResult result;
  };
  mutable std::vector<Call> calls;
  std::vector<KvResult> script;  // answers of the per-segment calls, in order

  KvResult generateSectionGeometry(const KvArray<KvDbEntityPtr>& entities,
                                   const KvArray<KvGePoint3d>& line, const KvGeVector3d& up,
                                   KvArray<KvDbEntityPtr>& background, KvArray<KvDbEntityPtr>& fill,
                                   KvArray<KvDbEntityPtr>& boundary,
                                   KvArray<KvDbEntityPtr>& emptied, int32_t kind,
                                   int32_t passOn) const override {
    const size_t segment = calls.size();  // 0 for the caller's own call
    calls.push_back({line.length(), kind, passOn, background.length(), 0, eOk});
    KvResult result;
    if (segment > 0 && segment <= script.size())
      result = script[segment - 1];
    else
      result = KvModelerGeometryImpl::generateSectionGeometry(
          entities, line, up, background, fill, boundary, emptied, kind, passOn);
    calls[segment].backgroundAfter = background.length();
    calls[segment].result = result;
    return result;
  }
};

// Boundary kinds 4 and 5 cut a line of more points one segment at a time through the
// operation's own slot, every segment into the same arrays; the answer is the last segment's.
// Other kinds cut the whole line as one section.
TEST_F(SectionGeometry, ListCutOfALongerBoundaryLineGoesSegmentBySegment) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const KvArray<KvDbEntityPtr> entities{KvDbEntityPtr(solid.get())};
  const KvArray<KvGePoint3d> line{{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}};
  const struct Case {
    const char* name;
    int32_t kind;
    std::vector<KvResult> script;
    size_t calls;  // the caller's own one included
  } cases[] = {
      {"kind 4", 4, {}, 3},
      {"kind 5", 5, {}, 3},
      {"kind 4, the first segment failing", 4, {eInvalidInput, eOk}, 3},
      {"kind 4, the last segment failing", 4, {eOk, eNotInDatabase}, 3},
      {"kind 5, the first segment failing", 5, {eNotInDatabase, eOk}, 3},
      {"kind 1", 1, {}, 1},
      {"kind 7", 7, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<SegmentRecorder> recorder;
    recorder.script = c.script;
    const KvDbEntityPtr marker(solid.get());
    KvArray<KvDbEntityPtr> background{marker}, fill, boundary, emptied{marker};
    const KvResult result = recorder.generateSectionGeometry(
        entities, line, KvGeVector3d(0, 0, 1), background, fill, boundary, emptied, c.kind, 77);
    ASSERT_EQ(recorder.calls.size(), c.calls);
    EXPECT_EQ(result, recorder.calls.back().result) << "the last segment's answer";
    EXPECT_EQ(recorder.calls[0].points, 3);
    for (size_t i = 1; i < recorder.calls.size(); ++i) {
      EXPECT_EQ(recorder.calls[i].points, 2) << i;
      EXPECT_EQ(recorder.calls[i].kind, c.kind) << i;
      EXPECT_EQ(recorder.calls[i].passOn, 77) << i;
      // Each segment appends behind what the one before it left.
      const int32_t before = i == 1 ? 1 : recorder.calls[i - 1].backgroundAfter;
      EXPECT_EQ(recorder.calls[i].backgroundBefore, before) << i;
    }
    EXPECT_EQ(recorder.calls[0].backgroundAfter, recorder.calls.back().backgroundAfter);
    EXPECT_TRUE(background[0] == marker);
  }
}

// The y range and volume of the two sides a cut parts the 2 x 2 x 2 box into, in the box's own
// coordinates.
struct Sides {
  double backVolume, backMinY, backMaxY, foreVolume, foreMinY, foreMaxY;
};

void expectSides(const KvGiSectionGeometryRecord& record, const Sides& expected) {
  ASSERT_EQ(record.backgroundEntities.length(), 1);
  ASSERT_EQ(record.foregroundEntities.length(), 1);
  const Measured back = measure(KvDbEntityPtr::queryFrom(record.backgroundEntities[0].get()).get());
  const Measured fore = measure(KvDbEntityPtr::queryFrom(record.foregroundEntities[0].get()).get());
  EXPECT_NEAR(back.volume, expected.backVolume, 1e-9 * expected.backVolume);
  EXPECT_NEAR(back.extents.minPoint.y, expected.backMinY, 1e-9);
  EXPECT_NEAR(back.extents.maxPoint.y, expected.backMaxY, 1e-9);
  EXPECT_NEAR(fore.volume, expected.foreVolume, 1e-9 * expected.foreVolume);
  EXPECT_NEAR(fore.extents.minPoint.y, expected.foreMinY, 1e-9);
  EXPECT_NEAR(fore.extents.maxPoint.y, expected.foreMaxY, 1e-9);
  // Every piece keeps the x and z extent of the box whatever the matrix did.
  for (const Measured& m : {back, fore}) {
    EXPECT_NEAR(m.extents.minPoint.x, -1, 1e-9);
    EXPECT_NEAR(m.extents.maxPoint.x, 1, 1e-9);
    EXPECT_NEAR(m.extents.minPoint.z, -1, 1e-9);
    EXPECT_NEAR(m.extents.maxPoint.z, 1, 1e-9);
  }
}

// The matrix places the entity in the section's space. The section plane is y = 0 there: the
// identity halves the box; a move by 0.5 along y cuts the box at its own y = -0.5, and its pieces
// come back into the box's coordinates; a stretch of y by 2 the solid cannot take moves a copy of
// the section the other way instead (the plane lands on the box's y = -0.5 again) and leaves the
// pieces where the cut made them. The rows share one section, so a cutting body kept from an
// earlier row must not leak into a later one.
TEST_F(SectionGeometry, TheMatrixOfADrawPlacesTheCutInTheEntitysCoordinates) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  ASSERT_EQ(solid->putColorIndex(3), eOk);
  const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
  plane.section->putLiveSectionEnabled(true);
  plane.settings->putGeometryVisible(1, 8, true);
  plane.settings->putHatchVisible(1, 2, true);
  plane.settings->putFaceTransparency(1, 8, 30);
  plane.settings->putEdgeTransparency(1, 8, 40);
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvGeMatrix3d stretch = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 1, 0)) *
                               KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1));
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    Sides sides;
  } rows[] = {
      {"identity", KvGeMatrix3d(), {4, 0, 1, 4, -1, 0}},
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0.5, 0)), {6, -0.5, 1, 2, -1, -0.5}},
      {"stretch", stretch, {6, -0.5, 1, 2, -1, -0.5}},
      {"identity again", KvGeMatrix3d(), {4, 0, 1, 4, -1, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    KvGiSectionGeometryRecord record;
    ASSERT_TRUE(manager->generateForEntity(plane.section.get(), solid.get(), r.matrix, record,
                                           nullptr));
    EXPECT_TRUE(record.boundaryEntities.isEmpty()) << "the section is in no drawing";
    ASSERT_EQ(record.fillEntities.length(), 1);
    EXPECT_NEAR(hatchArea(KvDbEntityPtr::queryFrom(record.fillEntities[0].get()).get()), 4.0,
                1e-9 * 4.0);
    expectSides(record, r.sides);
    EXPECT_EQ(record.foregroundFaceTransparency, 30);
    EXPECT_EQ(record.foregroundEdgeTransparency, 40);
    EXPECT_EQ(KvDbEntityPtr::queryFrom(record.foregroundEntities[0].get())->fetchColorIndex(), 3)
        << "the foreground of a section in no drawing looks like the entity";
  }
  // Neither the entity nor the section was moved by the draws.
  const Measured whole = measure(solid.get());
  EXPECT_NEAR(whole.volume, 8.0, 1e-9 * 8.0);
  EXPECT_NEAR(whole.extents.minPoint.y, -1, 1e-9);
  EXPECT_NEAR(whole.extents.maxPoint.y, 1, 1e-9);
  KvArray<KvGePoint3d> line;
  plane.section->fetchVertices(line);
  ASSERT_EQ(line.length(), 2);
  EXPECT_TRUE(line[0].isEqualTo(KvGePoint3d(-5, 0, 0)));
  EXPECT_TRUE(line[1].isEqualTo(KvGePoint3d(5, 0, 0)));
}

// A matrix no entity can take (a degenerate one) and an entity that is no entity answer false.
TEST_F(SectionGeometry, ADrawTheEntityCannotFollowGivesNoGeometry) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const PlaneCut plane({-5, 0, 0}, {5, 0, 0}, {0, 0, 1});
  plane.section->putLiveSectionEnabled(true);
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  KvGiSectionGeometryRecord record;
  EXPECT_FALSE(manager->generateForEntity(plane.section.get(), solid.get(),
                                          KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 0, 1)),
                                          record, nullptr));
  EXPECT_FALSE(manager->generateForEntity(plane.section.get(), plane.settings.get(),
                                          KvGeMatrix3d(), record, nullptr));
  EXPECT_FALSE(manager->generateForEntity(solid.get(), solid.get(), KvGeMatrix3d(), record,
                                          nullptr));
  EXPECT_TRUE(record.fillEntities.isEmpty());
  EXPECT_EQ(record.foregroundFaceTransparency, 50);
}

// A live section made from points cuts through the cache like any other: no boundary, its fill
// hidden as the live settings say, the foreground in the solid's colour and fully opaque.
TEST_F(SectionGeometry, ALiveSectionMadeFromPointsCutsThroughTheCache) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  ASSERT_EQ(solid->putColorIndex(5), eOk);
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvSmartPtr<KvGiDrawable> section = manager->createLiveSection(
      database_.get(), nullptr, KvArray<KvGePoint3d>{{-5, 0, 0}, {5, 0, 0}}, KvGeVector3d(0, 0, 1),
      nullptr, nullptr);
  ASSERT_TRUE(section);
  EXPECT_TRUE(manager->isLiveSection(section.get()));
  const KvSmartPtr<KvGiSectionGeometryMap> map = manager->createMap();
  const LeafPath path;
  KvGiSectionGeometryRecord* record =
      map->getGeometry(section.get(), &path, solid.get(), KvGeMatrix3d());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->boundaryEntities.isEmpty());
  EXPECT_TRUE(record->fillEntities.isEmpty());
  expectSides(*record, {4, 0, 1, 4, -1, 0});
  EXPECT_EQ(KvDbEntityPtr::queryFrom(record->foregroundEntities[0].get())->fetchColorIndex(), 5);
  EXPECT_EQ(record->foregroundFaceTransparency, 0);
  EXPECT_EQ(record->foregroundEdgeTransparency, 0);
  map->clear();
}

// Sections of a drawing: the drawing's live section is found for the block that owns it only,
// and only while it can cut (two vertices at least).
class LiveSections : public SectionGeometry {
 protected:
  KvDbObjectId addSection(const KvDbObjectId& block, const KvArray<KvGePoint3d>& line, bool live) {
    const KvSmartPtr<KvDbSection> section =
        KvDbSection::createWithVertices(line, KvGeVector3d(0, 0, 1));
    section->putLiveSectionEnabled(live);
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(section.get());
    return section->id();  // the section closes here and joins the drawing's manager
  }
  KvGiObjectId find(const KvDbObjectId& block, KvGiObjectId& settings) {
    const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
        KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
    return manager->findLiveSection(block.isNull() ? nullptr : block.stub(), settings);
  }
  const KvArray<KvGePoint3d> line_{{-5, 0, 0}, {5, 0, 0}};
};

TEST_F(LiveSections, TheLiveSectionIsFoundForItsOwnBlockOnly) {
  const KvDbObjectId model = database_->modelSpaceBlockId();
  const KvDbObjectId paper = database_->paperSpaceBlockId();
  KvGiObjectId settings = nullptr;
  EXPECT_EQ(find(model, settings), nullptr) << "a drawing without a section manager";
  EXPECT_TRUE(database_->sectionManagerId().isNull());

  const KvDbObjectId plain = addSection(model, line_, false);
  ASSERT_FALSE(database_->sectionManagerId().isNull());
  EXPECT_EQ(find(model, settings), nullptr) << "no section is live";
  const KvDbObjectId live = addSection(model, line_, true);
  ASSERT_FALSE(live.isNull());

  const struct {
    const char* name;
    KvDbObjectId block;
    bool found;
  } rows[] = {{"no block", KvDbObjectId(), false},
              {"the block of the live section", model, true},
              {"another block", paper, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    KvGiObjectId out = nullptr;
    const KvGiObjectId found = find(r.block, out);
    if (!r.found) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(out, nullptr) << "the settings are left alone";
      continue;
    }
    EXPECT_EQ(found, live.stub());
    const KvSmartPtr<KvDbSection> section =
        KvDbSection::query(live.openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(section);
    const KvDbObjectId made = section->fetchSettingsId();
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(out, made.stub()) << "the live section's settings, made on asking";
  }
  EXPECT_NE(plain, live);
}

TEST_F(LiveSections, ALiveSectionOfOneVertexIsNotFound) {
  const KvDbObjectId model = database_->modelSpaceBlockId();
  addSection(model, KvArray<KvGePoint3d>{{1, 2, 0}}, true);
  KvGiObjectId settings = nullptr;
  EXPECT_EQ(find(model, settings), nullptr);
  EXPECT_EQ(settings, nullptr);
}

// Whatever else sits under the manager's key is refused by its class, not taken for a manager.
TEST_F(LiveSections, AnotherObjectUnderTheManagersKeyIsRefused) {
  const KvSmartPtr<KvDbDictionary> named = KvSmartPtr<KvDbDictionary>::queryFrom(
      database_->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  ASSERT_TRUE(named);
  const KvSmartPtr<KvDbSectionSettings> stranger = KvDbSectionSettings::createInstance();
  named->store(KvString(u"ACAD_SECTION_MANAGER"), stranger.get());
  KvGiObjectId settings = nullptr;
  try {
    find(database_->modelSpaceBlockId(), settings);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

// The 3D polyline through the points, in no drawing.
KvSmartPtr<KvDb3dPolyline> polylineThrough(const std::vector<KvGePoint3d>& points) {
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& point : points) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(point);
    polyline->appendVertex(vertex.get());
  }
  return polyline;
}

// The extents of a sheet or solid body, measured from its faces.
KvGeExtents3d extentsOf(const KvModelerGeometryPtr& body) {
  const KvSmartPtr<KvDbSurface> holder = KvDbSurface::createInstance();
  KvDbModelerGeometryImpl::of(holder.get())->attachModeler(body);
  return measure(holder.get()).extents;
}

void expectBox(const KvGeExtents3d& box, const KvGePoint3d& low, const KvGePoint3d& high) {
  EXPECT_TRUE(box.minPoint.isEqualTo(low, KvGeTolerance{1e-9, 1e-9}))
      << box.minPoint.x << " " << box.minPoint.y << " " << box.minPoint.z;
  EXPECT_TRUE(box.maxPoint.isEqualTo(high, KvGeTolerance{1e-9, 1e-9}))
      << box.maxPoint.x << " " << box.maxPoint.y << " " << box.maxPoint.z;
}

// An open profile moved square to itself sweeps a sheet: a straight line, a bent chain of
// segments and a chain of segments on one line alike.
TEST_F(SectionGeometry, AnOpenProfileMovedSquareToItMakesASheet) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint({0, 0, 0});
  line->putEndPoint({10, 0, 0});
  const struct {
    const char* what;
    KvSmartPtr<KvDbEntity> profile;
    KvGePoint3d low, high;
  } cases[] = {
      {"line", KvSmartPtr<KvDbEntity>(line.get()), {0, 0, 0}, {10, 0, 10}},
      {"bent chain", KvSmartPtr<KvDbEntity>(polylineThrough({{-10, 0, 0}, {0, 2, 0}, {10, 0, 0}}).get()),
       {-10, 0, 0}, {10, 2, 10}},
      {"straight chain",
       KvSmartPtr<KvDbEntity>(polylineThrough({{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}}).get()),
       {-10, 0, 0}, {10, 0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbExtrudedSurface> sheet = KvDbExtrudedSurface::createInstance();
    ASSERT_EQ(sheet->createFromProfile(c.profile.get(), KvGeVector3d(0, 0, 10), KvDbSweepOptions()),
              eOk);
    const KvModelerGeometryPtr body = kvdbModelerGeometryOf(sheet.get());
    ASSERT_FALSE(body.isNull());
    expectBox(extentsOf(body), c.low, c.high);
  }
}

// A live section of three points gets its cutting body in every state and keeps it: the sheet
// of a plane section is the section line lowered to the bottom height, its end segments carried
// beyond the body by the diagonal of the body's box (here the solid's drawn extents, which the
// modeller's extents query does not give), and raised to the top height. With the cutter made,
// the cut goes on to the booleans, which answer modelling failure while the modeller module is
// loaded.
TEST_F(SectionGeometry, SectionsOfThreePointsGetTheirCuttingBody) {
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(box(2, 2, 2), true);
  const double s = 2 * std::sqrt(3.0);
  const struct {
    const char* what;
    int32_t state;
    KvArray<KvGePoint3d> line;
    // The cutter's extents in x and y; in z it spans the section's heights.
    double x0, y0, x1, y1;
  } cases[] = {
      {"bent plane section", KvDbSection::kPlane, {{-5, 0, 0}, {0, 0.5, 0}, {5, 0, 0}}, -5 * s,
       -0.5 * s, 5 + 5 * s, 0.5},
      {"straight plane section", KvDbSection::kPlane, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}, -5 * s, 0,
       5 + 5 * s, 0},
      {"boundary section", KvDbSection::kBoundary, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}, -5, 0, 5,
       10},
      {"volume section", KvDbSection::kVolume, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}, -5, 0, 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSection> section =
        KvDbSection::createWithVertices(c.line, KvGeVector3d(0, 0, 1));
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    section->setSettingsObject(settings.get());
    section->putState(c.state);
    section->putLiveSectionEnabled(true);
    KvArray<KvDbEntityPtr> boundary, fill, background, foreground, tangency;
    EXPECT_EQ(section->generateSectionGeometry(solid.get(), boundary, fill, background, foreground,
                                               tangency, false),
              eGeneralModelingFailure);
    KvDbSectionCutterNode* node = section->takeCutterNode();
    const KvModelerGeometryPtr cutter = node->body;
    section->returnCutterNode(node);
    kvdbReleaseCutterNode(node);
    ASSERT_FALSE(cutter.isNull()) << "no cutting body was made";
    expectBox(extentsOf(cutter), {c.x0, c.y0, -section->fetchBottomHeight()},
              {c.x1, c.y1, section->fetchTopHeight()});
    section->setSettingsObject(nullptr);
  }
}

}  // namespace

}  // namespace kvmodelersectiongeometrytest
