// The 3D solid's modelling operations against a modeller that records what reaches it: the
// argument checks that come before the modeller, the answers without data, the routing through
// a solid-history service, the sculpt's input rules and the STL export's module rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDb3dSolid.h"
#include "KvDb3dSolidImpl.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbLoftOptions.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvDbRegion.h"
#include "KvDbRevolveOptions.h"
#include "KvDbShModelerHistory.h"
#include "KvDbSweepOptions.h"
#include "KvDbXrecord.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvMemoryStream.h"
#include "KvStlExportModule.h"

namespace kvdb3dsolidoperationstest {

namespace {

using Log = std::vector<std::string>;

std::string text(const char* name, std::initializer_list<double> values) {
  std::ostringstream out;
  out << name;
  for (const double v : values)
    out << ' ' << v;
  return out.str();
}

// Notes the calls that the solid's operations make and answers `answer` where it may.
class RecordingModeler : public KvModelerGeometry {
 public:
  Log* log = nullptr;
  KvResult answer = eOk;

  void note(const std::string& call) const {
    if (log) log->push_back(call);
  }
  void makeBox(double x, double y, double z) override { note(text("box", {x, y, z})); }
  void makeFrustum(double h, double rx, double ry, double rt) override {
    note(text("frustum", {h, rx, ry, rt}));
  }
  void makeSphere(double r) override { note(text("sphere", {r})); }
  void makeTorus(double a, double b) override { note(text("torus", {a, b})); }
  void makeWedge(double x, double y, double z) override { note(text("wedge", {x, y, z})); }
  KvResult makePyramid(double h, int32_t sides, double r, double t) override {
    note(text("pyramid", {h, double(sides), r, t}));
    return answer;
  }
  KvResult extrude(const KvDbEntity*, double height, double taper, bool solid) override {
    note(text("extrude", {height, taper, double(solid)}));
    return answer;
  }
  KvResult extrudeAlongDirection(const KvDbEntity*, const KvGeVector3d& d,
                                 const KvDbSweepOptions& options, bool solid) override {
    note(text("extrudeAlongDirection", {d.x, d.y, d.z, double(options.flag(290)), double(solid)}));
    return answer;
  }
  KvResult sweepWithOptions(const KvDbEntity*, const KvDbEntity*, const KvDbSweepOptions& options,
                            bool solid, bool reserved) override {
    note(text("sweepWithOptions", {double(options.flag(290)), double(solid), double(reserved)}));
    return answer;
  }
  int32_t getBodyKind() const override { return 2; }
  // Draws one segment of this length along x when above 0, as a body's edge.
  double drawnLength = 0;
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t, const int32_t*) override {
    if (drawnLength > 0 && draw) {
      const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(drawnLength, 0, 0)};
      draw->anyGeometry().emitPolyline(2, points, nullptr, -1);
    }
    return true;
  }
  KvResult booleanOperInPlace(KvDbDatabase*, int32_t operation, KvModelerGeometry*, int32_t kind,
                              int32_t otherKind) override {
    note(text("boolean", {double(operation), double(kind), double(otherKind)}));
    return answer;
  }
  KvResult createSculptedSolid(const KvArray<KvDbEntity*>& entities, const void*) override {
    note(text("sculpt", {double(entities.length())}));
    return answer;
  }
  KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const override {
    note(text("copySubentity", {double(id.type), double(id.index)}));
    entity = KvDbLine::createInstance();
    return eOk;
  }
};

KvSmartPtr<RecordingModeler> recorder(Log& log) {
  KvSmartPtr<RecordingModeler> m(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
  m->log = &log;
  return m;
}

// A history service that records every primitive and boolean it is given.
class RecordingService : public KvDbShModelerHistory {
 public:
  Log calls;
  bool recording = false;
  KvResult createHistory(KvDbObjectId& id, KvDb3dSolid*, KvDbObjectPtr& cached) override {
    calls.push_back("create");
    cached = KvDbXrecord::createInstance();
    id = KvDbObjectId();
    return eOk;
  }
  KvResult historyFlags(KvDbObject*, bool& shown, bool& r) override {
    shown = false;
    r = recording;
    return eOk;
  }
  KvResult setShown(KvDbObject*, bool) override { return eOk; }
  KvResult setRecording(KvDbObject*, bool value) override {
    calls.push_back(value ? "recording on" : "recording off");
    recording = value;
    return eOk;
  }
  void noteDirectChange(KvDbObject* history) override {
    calls.push_back(history ? "note" : "note without history");
  }
  void attach(const KvDbObjectId&) override {}
  KvResult transform(KvDb3dSolid*, const KvGeMatrix3d&) override { return eOk; }
  bool draw(KvGiWorldDraw*, const KvDb3dSolid*) override { return true; }
  KvResult makeBox(KvDb3dSolid*, double x, double y, double z) override {
    calls.push_back(text("box", {x, y, z}));
    return eOk;
  }
  KvResult applyBoolean(KvDb3dSolid*, int32_t operation, KvDb3dSolid*) override {
    calls.push_back(text("boolean", {double(operation)}));
    return eOk;
  }
  KvResult setSubentColor(KvDb3dSolid*, const KvDbSubentId& id, const KvCmColor&) override {
    calls.push_back(text("colour", {double(id.type)}));
    return eOk;
  }
  KvResult setSubentMaterial(KvDb3dSolid*, const KvDbSubentId& id, const KvDbObjectId&) override {
    calls.push_back(text("material", {double(id.type)}));
    return eOk;
  }
  KvResult solidEditL(KvDb3dSolid*, void*, void*, double a, double b) override {
    calls.push_back(text("edit L", {a, b}));
    return eOk;
  }
  KvResult solidEditM(KvDb3dSolid*, void*, void*, void*, void*) override {
    calls.push_back("edit M");
    return eOk;
  }
  KvResult makeSweptOrExtrudedSolid(KvDb3dSolid*, const KvDbEntity*, const KvDbEntity* path,
                                    const KvGeVector3d& direction,
                                    const KvDbSweepOptions& options) override {
    calls.push_back(text(path ? "swept" : "extruded",
                         {direction.x, direction.y, direction.z, double(options.flag(290))}));
    return eOk;
  }
  KvResult makeRevolvedSolid(KvDb3dSolid*, const KvDbEntity*, const KvGePoint3d&,
                             const KvGeVector3d&, double angle, double start,
                             const KvDbRevolveOptions&) override {
    calls.push_back(text("revolved", {angle, start}));
    return eOk;
  }
  KvResult makeLoftedSolid(KvDb3dSolid*, const KvArray<KvSmartPtr<KvDbEntity>>&,
                           const KvArray<KvSmartPtr<KvDbEntity>>&, const KvDbEntity*,
                           const KvDbLoftOptions&) override {
    calls.push_back("lofted");
    return eOk;
  }
};

// The STL module a host may link in: notes what it is handed and writes one line.
class FakeStlModule : public KvStlExportModule {
 public:
  static inline Log* log = nullptr;
  void onLoad() override {}
  void onUnload() override {}
  KvResult exportStl(KvDbDatabase*, const KvDb3dSolid* solid, KvStreamBuf* stream, bool ascii,
                     double deviation, int32_t option) override {
    if (log)
      log->push_back(
          text("stl", {double(solid != nullptr), double(ascii), deviation, double(option)}));
    const char line[] = "solid\n";
    stream->writeBytes(line, sizeof line - 1);
    return eOk;
  }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class SolidOperations : public KvDbEntitiesTest {
 protected:
  void TearDown() override {
    if (KvDb3dSolid::staticClass())
      KvDb3dSolid::staticClass()->removeExtension(KvDbShModelerHistory::staticClass());
    FakeStlModule::log = nullptr;
    KvDbEntitiesTest::TearDown();
  }
  // A solid holding the recording modeller.
  KvSmartPtr<KvDb3dSolid> recordedSolid() {
    const auto solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl::of(solid.get())
        ->attachModeler(KvModelerGeometryPtr(recorder(log).get()));
    return solid;
  }
  KvSmartPtr<KvDbRegion> regionWithData() {
    const auto region = KvDbRegion::createInstance();
    kvdbSetModelerData(*region, kvSampleSat(700));
    return region;
  }
  Log log;
  KvStaticRxObject<RecordingService> service;
};

struct Case {
  const char* name;
  std::function<KvResult()> run;
  KvResult expected;
};

// Sizes the templates cannot build from are refused before the modeller hears of them; what they
// build today, negative lengths and any torus, still reaches it.
TEST_F(SolidOperations, PrimitiveSizesAreCheckedBeforeTheModeller) {
  const auto solid = recordedSolid();
  const int32_t before = solid->changeCount();
  const Case refused[] = {
      {"box NaN", [&] { return solid->makeBox(kNaN, 1, 1); }, eOutOfRange},
      {"box infinite", [&] { return solid->makeBox(1, 1, kInf); }, eOutOfRange},
      {"frustum base 0", [&] { return solid->makeFrustum(2, 0, 1, 1); }, eOutOfRange},
      {"frustum base 1e-6", [&] { return solid->makeFrustum(2, 1e-6, 1, 1); }, eOutOfRange},
      {"frustum base -1e-6", [&] { return solid->makeFrustum(2, -1e-6, 1, 1); }, eOutOfRange},
      {"frustum top NaN", [&] { return solid->makeFrustum(2, 1, 1, kNaN); }, eOutOfRange},
      {"sphere infinite", [&] { return solid->makeSphere(-kInf); }, eOutOfRange},
      {"torus NaN", [&] { return solid->makeTorus(3, kNaN); }, eOutOfRange},
      {"wedge NaN", [&] { return solid->makeWedge(1, kNaN, 1); }, eOutOfRange},
      {"pyramid NaN", [&] { return solid->makePyramid(kNaN, 4, 1, 0); }, eOutOfRange},
  };
  for (const Case& c : refused)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(solid->changeCount(), before);

  EXPECT_EQ(solid->makeBox(-1, 2, 3), eOk);
  EXPECT_EQ(solid->makeFrustum(2, 2e-6, 1, 0), eOk);
  EXPECT_EQ(solid->makeTorus(1, 2), eOk);
  EXPECT_EQ(solid->makePyramid(1, 5, 1, 0), eOk);
  EXPECT_EQ(log, (Log{"box -1 2 3", "frustum 2 2e-06 1 0", "torus 1 2", "pyramid 1 5 1 0"}));
  EXPECT_EQ(solid->changeCount(), before + 4);
}

TEST_F(SolidOperations, RegionOperationsRefuseTheirArgumentsBeforeAnythingChanges) {
  const auto solid = recordedSolid();
  const auto region = regionWithData();
  const auto empty = KvDbRegion::createInstance();
  const auto path = KvDbLine::createInstance();
  const Case cases[] = {
      {"height 1e-7", [&] { return solid->extrudeRegion(region, 1e-7, 0); }, eOutOfRange},
      {"taper at the limit", [&] { return solid->extrudeRegion(region, 1, 1.5707953267948966); },
       eOutOfRange},
      {"taper below minus the limit",
       [&] { return solid->extrudeRegion(region, 1, -1.5707953267948966); }, eOutOfRange},
      {"null region", [&] { return solid->extrudeRegion(nullptr, 1, 0); }, eInvalidInput},
      {"region without data", [&] { return solid->extrudeRegion(empty, 1, 0); }, eInvalidInput},
      {"revolve null",
       [&] {
         return solid->revolveRegion(nullptr, {0, 0, 0}, {0, 0, 1}, 1);
       },
       eInvalidInput},
      {"sweep without path", [&] { return solid->extrudeRegionAlongPath(region, nullptr, 0); },
       eInvalidInput},
      {"sweep region without data",
       [&] { return solid->extrudeRegionAlongPath(empty, path.get(), 0); }, eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  // A solid is asked for, always.
  EXPECT_EQ(solid->extrudeRegion(region, -2, 0.5), eOk);
  EXPECT_EQ(log, Log{"extrude -2 0.5 1"});
}

TEST_F(SolidOperations, MassPropertiesWithoutDataAreZerosAndTheWorldAxes) {
  const auto solid = KvDb3dSolid::createInstance();
  double volume = 7;
  KvGePoint3d centroid(1, 2, 3);
  double moments[3] = {1, 2, 3}, products[3] = {4, 5, 6}, principal[3] = {7, 8, 9},
         radii[3] = {1, 1, 1};
  KvGeVector3d axes[3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  KvGeExtents3d extents(KvGePoint3d(-1, -1, -1), KvGePoint3d(4, 4, 4));
  ASSERT_EQ(
      solid->massProperties(volume, centroid, moments, products, principal, axes, radii, extents),
      eOk);
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(centroid, KvGePoint3d(0, 0, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(moments[i], 0.0);
    EXPECT_EQ(products[i], 0.0);
    EXPECT_EQ(principal[i], 0.0);
    EXPECT_EQ(radii[i], 0.0);
    EXPECT_EQ(axes[i].x, double(i == 0)) << i;
    EXPECT_EQ(axes[i].y, double(i == 1)) << i;
    EXPECT_EQ(axes[i].z, double(i == 2)) << i;
  }
  EXPECT_EQ(extents.minPoint, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(extents.maxPoint, KvGePoint3d(0, 0, 0));
  // No modeller here measures: with data the answer is the modeller's.
  const auto held = recordedSolid();
  EXPECT_EQ(
      held->massProperties(volume, centroid, moments, products, principal, axes, radii, extents),
      eNotImplementedYet);
}

// The requests no modeller here provides: eOk without data, the modeller's eNotImplementedYet
// with data, and the argument checks that come first either way.
TEST_F(SolidOperations, UnprovidedRequestsAnswerByTheirData) {
  const auto empty = KvDb3dSolid::createInstance();
  const auto held = recordedSolid();
  KvRxObjectPtr found;
  KvSmartPtr<KvDb3dSolid> part;
  int marker = 0;
  struct Row {
    const char* name;
    std::function<KvResult(KvDb3dSolid&)> run;
    KvResult withoutData;
    KvResult withData;
  };
  const Row rows[] = {
      {"query A", [&](KvDb3dSolid& s) { return s.solidQueryA(1, found); }, eOk, eNotImplementedYet},
      {"split A", [&](KvDb3dSolid& s) { return s.solidSplitA(1, true, part); }, eOk,
       eNotImplementedYet},
      {"split B", [&](KvDb3dSolid& s) { return s.solidSplitB(1, false, part); }, eOk,
       eNotImplementedYet},
      {"edit B", [&](KvDb3dSolid& s) { return s.solidEditB(); }, eOk, eNotImplementedYet},
      {"edit C", [&](KvDb3dSolid& s) { return s.solidEditC(0.5); }, eOk, eNotImplementedYet},
      {"edit D", [&](KvDb3dSolid& s) { return s.solidEditD(2); }, eOk, eNotImplementedYet},
      {"edit E", [&](KvDb3dSolid& s) { return s.solidEditE(&marker, 1, 0); }, eOk,
       eNotImplementedYet},
      {"edit E distance 1e-11", [&](KvDb3dSolid& s) { return s.solidEditE(&marker, 1e-11, 0); },
       eInvalidInput, eInvalidInput},
      {"edit F", [&](KvDb3dSolid& s) { return s.solidEditF(&marker, &marker); }, eOk,
       eNotImplementedYet},
      {"edit G", [&](KvDb3dSolid& s) { return s.solidEditG(&marker, &marker, &marker, 1); }, eOk,
       eNotImplementedYet},
      {"edit H", [&](KvDb3dSolid& s) { return s.solidEditH(&marker, &marker); }, eOk,
       eNotImplementedYet},
      {"edit I", [&](KvDb3dSolid& s) { return s.solidEditI(1); }, eOk, eNotImplementedYet},
      {"edit J", [&](KvDb3dSolid& s) { return s.solidEditJ(1, 2); }, eOk, eNotImplementedYet},
      {"edit K", [&](KvDb3dSolid& s) { return s.solidEditK(1, 2); }, eOk, eNotImplementedYet},
      {"edit L", [&](KvDb3dSolid& s) { return s.solidEditL(&marker, &marker, 1, 2); }, eOk,
       eNotImplementedYet},
      {"edit M", [&](KvDb3dSolid& s) { return s.solidEditM(&marker, &marker, &marker, &marker); },
       eOk, eNotImplementedYet},
      {"edit A without entity", [&](KvDb3dSolid& s) { return s.solidEditA(nullptr); },
       eInvalidInput, eInvalidInput},
      {"last request", [&](KvDb3dSolid& s) { return s.solidEditN(&marker); }, eNotImplementedYet,
       eNotImplementedYet},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.run(*empty), row.withoutData) << row.name;
    EXPECT_EQ(row.run(*held), row.withData) << row.name;
  }
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_FALSE(part);
}

TEST_F(SolidOperations, SubentityRequestsCheckTheTypeFirst) {
  const auto solid = recordedSolid();
  KvDbEntityPtr made;
  KvCmColor color;
  const Case cases[] = {
      {"edge of type 1",
       [&] {
         return solid->edgeAsEntity({1, 1}, made);
       },
       eInvalidInput},
      {"face of type 2",
       [&] {
         return solid->faceAsEntity({2, 1}, made);
       },
       eInvalidInput},
      {"colour of a vertex",
       [&] {
         return solid->setSubentColor({3, 1}, color);
       },
       eInvalidInput},
      {"material of an edge",
       [&] {
         return solid->setSubentMaterial({2, 1}, KvDbObjectId());
       },
       eInvalidInput},
      {"colour read of a vertex",
       [&] {
         return solid->subentColor({3, 1}, color);
       },
       eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(solid->faceAsEntity({1, 2}, made), eOk);
  EXPECT_EQ(solid->edgeAsEntity({2, 3}, made), eOk);
  EXPECT_EQ(log, (Log{"copySubentity 1 2", "copySubentity 2 3"}));
  // Without data nothing is copied.
  EXPECT_EQ(KvDb3dSolid::createInstance()->faceAsEntity({1, 1}, made), eInvalidInput);
}

// A face profile must come from a 3D solid by a face path; then it is the profile of the
// extrusion, along its plane's normal when given a distance.
TEST_F(SolidOperations, FaceOperationsTakeTheFaceOfAnotherSolid) {
  const auto solid = recordedSolid();
  const auto line = KvDbLine::createInstance();
  KvDbSweepOptions options;
  KvDbFullSubentPath face, edge;
  face.subentId = {1, 1};
  edge.subentId = {2, 1};
  const auto empty = KvDb3dSolid::createInstance();
  const Case cases[] = {
      {"from a line",
       [&] {
         return solid->makeExtrudedSolidFromFace(line.get(), face, {0, 0, 1}, options);
       },
       eInvalidInput},
      {"by an edge path",
       [&] {
         return solid->makeExtrudedSolidFromFace(solid.get(), edge, {0, 0, 1}, options);
       },
       eInvalidInput},
      {"of a solid without data",
       [&] { return solid->makeSweptSolidFromFace(empty.get(), face, line.get(), options); },
       eInvalidInput},
      {"revolved from a null",
       [&] {
         return solid->makeRevolvedSolidFromFace(nullptr, face, {0, 0, 0}, {0, 0, 1}, 1, 0, {});
       },
       eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(options.flag(290));
  EXPECT_EQ(solid->makeExtrudedSolidFromFace(solid.get(), face, {0, 0, 2}, options), eOk);
  EXPECT_EQ(log, (Log{"copySubentity 1 1", "extrudeAlongDirection 0 0 2 1 1"}));
}

// Both option-taking forms mark the options as making a solid before the modeller sees them.
TEST_F(SolidOperations, ProfileSolidsAskForASolid) {
  const auto solid = recordedSolid();
  const auto profile = KvDbLine::createInstance();
  const auto path = KvDbLine::createInstance();
  KvDbSweepOptions options;
  EXPECT_EQ(solid->makeExtrudedSolid(profile.get(), {1, 0, 0}, options), eOk);
  KvDbSweepOptions sweep;
  EXPECT_EQ(solid->makeSweptSolid(profile.get(), path.get(), sweep), eOk);
  EXPECT_TRUE(sweep.flag(290));
  EXPECT_EQ(log, (Log{"extrudeAlongDirection 1 0 0 1 1", "sweepWithOptions 1 1 0"}));
  // The lofts have no modeller operation.
  EXPECT_EQ(solid->makeLoftedSolid({}, {}, nullptr, {}), eNotImplementedYet);
  // A swept solid outside a drawing takes the defaults of its profile's drawing, or else of
  // its path's; a failed sweep takes none.
  const auto inDrawing = KvDbLine::createInstance();
  add(inDrawing.get());
  const struct {
    const char* what;
    const KvDbEntity* profile;
    const KvDbEntity* path;
    KvResult answer;
    bool joins;
  } cases[] = {{"the profile's", inDrawing.get(), path.get(), eOk, true},
               {"the path's", profile.get(), inDrawing.get(), eOk, true},
               {"neither", profile.get(), path.get(), eOk, false},
               {"a failed sweep", inDrawing.get(), path.get(), eGeneralModelingFailure, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto loose = KvDb3dSolid::createInstance();
    const KvSmartPtr<RecordingModeler> m = recorder(log);
    m->answer = c.answer;
    KvDbModelerGeometryImpl::of(loose.get())->attachModeler(KvModelerGeometryPtr(m.get()));
    KvDbSweepOptions options;
    EXPECT_EQ(loose->makeSweptSolid(c.profile, c.path, options), c.answer);
    EXPECT_EQ(loose->owningDatabase(), c.joins ? database.get() : nullptr);
  }
}

TEST_F(SolidOperations, InterferenceOfASolidWithItselfIsTheWholeSolid) {
  const auto solid = KvDb3dSolid::createInstance();
  kvdbSetModelerData(*solid, kvSampleSat(700));
  bool interferes = false;
  KvDbEntityPtr common;
  ASSERT_EQ(solid->checkInterference(solid.get(), true, interferes, common), eOk);
  EXPECT_TRUE(interferes);
  ASSERT_TRUE(common);
  ASSERT_TRUE(common->isKindOf(KvDb3dSolid::staticClass()));
  EXPECT_NE(common.get(), solid.get());
  EXPECT_EQ(kvdbModelerDataOf(*common), kvdbModelerDataOf(*solid));
  // Without data on either side nothing interferes.
  const auto empty = KvDb3dSolid::createInstance();
  EXPECT_EQ(solid->checkInterference(empty.get(), true, interferes, common), eOk);
  EXPECT_FALSE(interferes);
  EXPECT_FALSE(common);
  EXPECT_EQ(solid->checkInterference(nullptr, false, interferes, common), eInvalidInput);
}

TEST_F(SolidOperations, ABooleanEmptiesTheOtherSolidOnlyWhenItIsAnother) {
  const auto one = recordedSolid();
  const auto two = recordedSolid();
  EXPECT_EQ(one->applyBoolean(0, two.get()), eOk);
  EXPECT_EQ(log, Log{"boolean 0 2 2"});
  EXPECT_TRUE(two->isEmpty());
  EXPECT_FALSE(one->isEmpty());
  EXPECT_EQ(one->applyBoolean(1, one.get()), eOk);
  EXPECT_FALSE(one->isEmpty());
  EXPECT_EQ(one->applyBoolean(0, nullptr), eInvalidInput);
}

// With SOLIDHIST on, the first primitive switches the solid's recording on and the service
// builds it; a service that does not record is only told of a boolean done directly.
TEST_F(SolidOperations, AHistoryServiceTakesOverWhatItRecords) {
  KvDb3dSolid::staticClass()->addExtension(KvDbShModelerHistory::staticClass(), &service);
  database->assignSOLIDHIST(1);
  const auto solid = recordedSolid();
  add(solid.get());
  EXPECT_EQ(solid->makeBox(1, 2, 3), eOk);
  EXPECT_EQ(service.calls, (Log{"create", "recording on", "box 1 2 3"}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(solid->applyBoolean(0, solid.get()), eOk);
  EXPECT_EQ(service.calls.back(), "boolean 0");
  // Recording chosen off: SOLIDHIST no longer decides, the modeller builds.
  service.calls.clear();
  ASSERT_EQ(solid->setHistoryRecording(false), eOk);
  EXPECT_EQ(solid->makeBox(4, 5, 6), eOk);
  EXPECT_EQ(log, Log{"box 4 5 6"});
  const auto other = recordedSolid();
  EXPECT_EQ(solid->applyBoolean(2, other.get()), eOk);
  EXPECT_EQ(service.calls, (Log{"recording off", "note"}));
  EXPECT_EQ(log.back(), "boolean 2 2 2");
}

// A recording service takes over the subentity edits, the two recorded edits and the bodies
// from profiles; one that does not record is told of each subentity edit done directly and
// leaves the bodies from profiles to the modeller without a word.
TEST_F(SolidOperations, AHistoryServiceTakesOverTheEditsAndProfilesItRecords) {
  KvDb3dSolid::staticClass()->addExtension(KvDbShModelerHistory::staticClass(), &service);
  const auto solid = recordedSolid();
  add(solid.get());
  const auto profile = KvDbLine::createInstance();
  const auto path = KvDbLine::createInstance();
  int marker = 0;
  const auto runAll = [&] {
    KvCmColor red;
    red.setIndexColor(1);
    solid->setSubentColor({1, 1}, red);
    solid->setSubentMaterial({1, 1}, KvDbObjectId());
    solid->solidEditL(&marker, &marker, 1, 2);
    solid->solidEditM(&marker, &marker, &marker, &marker);
    KvDbSweepOptions extrusion, sweep;
    solid->makeExtrudedSolid(profile.get(), {0, 0, 3}, extrusion);
    solid->makeSweptSolid(profile.get(), path.get(), sweep);
    solid->makeRevolvedSolid(profile.get(), {0, 0, 0}, {0, 0, 1}, 2, 0.5, {});
    solid->makeLoftedSolid({}, {}, nullptr, {});
  };
  ASSERT_EQ(solid->setHistoryRecording(true), eOk);
  service.calls.clear();
  log.clear();
  runAll();
  EXPECT_EQ(service.calls, (Log{"colour 1", "material 1", "edit L 1 2", "edit M",
                                "extruded 0 0 3 1", "swept 0 0 0 1", "revolved 2 0.5", "lofted"}));
  EXPECT_TRUE(log.empty()) << "the modeller hears of none";
  ASSERT_EQ(solid->setHistoryRecording(false), eOk);
  service.calls.clear();
  runAll();
  EXPECT_EQ(service.calls, (Log{"note", "note", "note", "note"}));
  EXPECT_EQ(log, (Log{"extrudeAlongDirection 0 0 3 1 1", "sweepWithOptions 1 1 0"}));
}

TEST_F(SolidOperations, SculptInputsAreCheckedAndThoseWithoutDataDropOut) {
  const auto solid = recordedSolid();
  const auto emptySolid = KvDb3dSolid::createInstance();
  const auto emptyRegion = KvDbRegion::createInstance();
  const auto line = KvDbLine::createInstance();
  const auto region = regionWithData();
  KvDb3dSolidImpl* impl = KvDb3dSolidImpl::of(solid.get());
  KvArray<KvDbEntity*> withLine;
  withLine.append(region.get());
  withLine.append(line.get());
  EXPECT_EQ(impl->sculptFromEntities(solid.get(), withLine, nullptr), eNotApplicable);
  KvArray<KvDbEntity*> withNull;
  withNull.append(nullptr);
  EXPECT_EQ(impl->sculptFromEntities(solid.get(), withNull, nullptr), eInvalidInput);
  EXPECT_TRUE(log.empty());

  KvArray<KvDbEntity*> mixed;
  mixed.append(emptySolid.get());
  mixed.append(region.get());
  mixed.append(emptyRegion.get());
  EXPECT_EQ(impl->sculptFromEntities(solid.get(), mixed, nullptr), eOk);
  ASSERT_EQ(mixed.length(), 1);
  EXPECT_EQ(mixed[0], region.get());
  EXPECT_EQ(log, Log{"sculpt 1"});

  // What the modeller finds no intersection in empties the solid, as a failure.
  KvSmartPtr<RecordingModeler> m = recorder(log);
  m->answer = eNoIntersections;
  impl->attachModeler(KvModelerGeometryPtr(m.get()));
  KvArray<KvDbEntity*> again;
  again.append(region.get());
  EXPECT_EQ(impl->sculptFromEntities(solid.get(), again, nullptr), eGeneralModelingFailure);
  EXPECT_TRUE(solid->isEmpty());

  // Only entities without data: the solid is emptied and that is a success.
  const auto other = recordedSolid();
  KvArray<KvDbEntity*> none;
  none.append(emptySolid.get());
  none.append(emptyRegion.get());
  EXPECT_EQ(KvDb3dSolidImpl::of(other.get())->sculptFromEntities(other.get(), none, nullptr), eOk);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(other->isEmpty());
}

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The host's file layer empties the file it creates, as creating anew does.
KvSmartPtr<KvStreamBuf> truncatingFile(const KvString& name, Log& calls) {
  const std::string path = name.toAnsi();
  calls.push_back("createFile " + path);
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  return KvSmartPtr<KvStreamBuf>(KvMemoryStream::createNew(1024).get());
}

TEST_F(SolidOperations, AMissingStlModuleLeavesTheTargetFileAsItWas) {
  const std::string path = ::testing::TempDir() + "solid-stl-untouched.stl";
  { std::ofstream(path, std::ios::binary) << "kept"; }
  Log calls;
  services.onCreateFile = [&](const KvString& name, uint32_t, uint32_t, uint32_t) {
    return truncatingFile(name, calls);
  };
  const auto solid = recordedSolid();
  EXPECT_EQ(solid->exportStlToFile(KvString(path.c_str()), true, 0.1), eFileNotFound);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(contentsOf(path), "kept");
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  EXPECT_EQ(solid->exportStl(stream.get(), true, 0.1), eFileNotFound);
  std::remove(path.c_str());
}

TEST_F(SolidOperations, AnStlModuleReceivesTheSolidAndTheDeviation) {
  Log calls;
  FakeStlModule::log = &calls;
  kvrxDynamicLinker()->adoptModule(
      KvRxStaticModule<FakeStlModule>::entry(KvString(u"VZ_STLExport.vx")), true);
  services.onCreateFile = [&](const KvString& name, uint32_t access, uint32_t share,
                              uint32_t creation) {
    calls.push_back(text("access", {double(access), double(share), double(creation)}));
    return truncatingFile(name, calls);
  };
  const auto solid = recordedSolid();
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  EXPECT_EQ(solid->exportStl(stream.get(), false, 0.25), eOk);
  EXPECT_EQ(stream->size(), 6u);
  const std::string path = ::testing::TempDir() + "solid-stl-written.stl";
  EXPECT_EQ(solid->exportStlToFile(KvString(path.c_str()), true, 0.5), eOk);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "stl 1 0 0.25 1");
  EXPECT_EQ(calls[1], text("access", {double(0x40000000u), 64, 2}));
  EXPECT_EQ(calls[3], "stl 1 1 0.5 1");
  // A deviation of 0 becomes a hundredth of the extents' diagonal, or stays 0 without extents.
  calls.clear();
  EXPECT_EQ(solid->exportStl(stream.get(), false, 0.0), eOk);
  const auto drawn = KvDb3dSolid::createInstance();
  const KvSmartPtr<RecordingModeler> m = recorder(log);
  m->drawnLength = 50;
  KvDbModelerGeometryImpl::of(drawn.get())->attachModeler(KvModelerGeometryPtr(m.get()));
  add(drawn.get());
  EXPECT_EQ(drawn->exportStl(stream.get(), false, 0.0), eOk);
  EXPECT_EQ(calls, (Log{"stl 1 0 0 1", "stl 1 0 0.5 1"}));
  kvrxDynamicLinker()->closeModule(KvString(u"VZ_STLExport.vx"));
  std::remove(path.c_str());
}

}  // namespace

}  // namespace kvdb3dsolidoperationstest
