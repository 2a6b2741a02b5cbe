// The boolean of two modeller geometries: the kinds each side may have and the modeller mode
// each pairing runs in (read from the boolean's traced notes), the operation codes as the
// modeller receives them, the volumes and areas of known solids and sheets once the result is
// converted back, the curves and points handed out where a boolean of surfaces keeps them, and
// the mapping of the modeller's codes to results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbLine.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsModule.h"
#include "KvDbPoint.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayBoolean.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerBooleanEntities.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvReplayManager.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTimelineTracer.h"
#include "MdSolidOps.h"
#include "MdSolidOpsDrawingFixture.h"

namespace mdsolidopsbooleantest {
namespace {

using K = MdSolidOps::BooleanKind;


std::unique_ptr<KvMdBody> sbMoved(std::unique_ptr<KvMdBody> body, double x, double y, double z) {
  body->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z)));
  return body;
}

std::unique_ptr<KvMdBody> sbCube(double lo, double size) {
  return sbMoved(kvmdtest::makeBox(size, size, size), lo, lo, lo);
}

// One open rectangular sheet between two opposite corners that differ in two coordinates.
std::unique_ptr<KvMdBody> sbRectangle(const KvGePoint3d& lo, const KvGePoint3d& hi,
                                      const KvGeVector3d& normal) {
  return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle(lo, hi, normal)}});
}

const KvGeVector3d kUp(0, 0, 1);
const KvGeVector3d kAlongX(1, 0, 0);

// What the sink was handed, in order.
struct RecordingSink : MdSolidOps::BooleanEntitySink {
  struct Curve {
    KvGePoint3d start, end;
    KvGeTolerance tolerance;
  };
  std::vector<Curve> curves;
  std::vector<KvGePoint3d> points;
  KvResult answer = eOk;

  KvResult appendCurve(const KvGeCurve3d& curve, const KvGeTolerance& tolerance) override {
    Curve seen{{}, {}, tolerance};
    EXPECT_TRUE(curve.startPointIfBounded(seen.start)) << "the curve comes bounded";
    EXPECT_TRUE(curve.endPointIfBounded(seen.end)) << "the curve comes bounded";
    curves.push_back(seen);
    return answer;
  }
  KvResult appendPoint(const KvGePoint3d& point) override {
    points.push_back(point);
    return answer;
  }
};

// The notes "mode=..., oper=..." of every boolean run while the scope was open.
class ModeNotes {
 public:
  ModeNotes() : previous_(TimelineTracer::setCurrentThreadBuffer(&buffer_)) {}
  ~ModeNotes() { TimelineTracer::setCurrentThreadBuffer(previous_); }
  std::vector<std::string> seen() const {
    std::vector<std::string> notes;
    for (const auto& record : buffer_.records())
      if (record.tag == TimelineTracer::Buffer::kNoteTag && record.text.rfind("mode=", 0) == 0)
        notes.push_back(record.text);
    return notes;
  }
  bool nonRegularized() const {
    for (const auto& record : buffer_.records())
      if (record.tag == TimelineTracer::Buffer::kNoteTag && record.text == "non-regularized")
        return true;
    return false;
  }

 private:
  TimelineTracer::Buffer buffer_;
  TimelineTracer::Buffer* previous_;
};

class MdSolidOpsBoolean : public mdsolidopsdrawingfixture::DrawingTest {
 protected:
  uint64_t addMaterial(const KvString& name) {
    return DrawingTest::addMaterial(name).handleValue().value();
  }

  static KvModelerGeometryPtr geometryOf(std::unique_ptr<KvMdBody> body, bool solid,
                                         KvRxObject* materialDatabase = nullptr) {
    MdSolidOps::MdToAcisParams params;
    params.body = body.get();
    params.solid = solid;
    params.materialDatabase = materialDatabase;
    KvModelerGeometryPtr made;
    EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, made), eOk);
    EXPECT_FALSE(made.isNull());
    return made;
  }
  static KvResult bodyOf(const KvModelerGeometry& geometry, bool solid,
                         std::unique_ptr<KvMdBody>& body, KvRxObject* materialDatabase = nullptr) {
    KvBrBrep brep;
    geometry.attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    params.solid = solid;
    params.materialDatabase = materialDatabase;
    KvMdBody* made = nullptr;
    const KvResult code = MdSolidOps::convertAcisToMdBody(params, made);
    body.reset(made);
    return code;
  }

};

std::unique_ptr<KvMdBody> sbLowCube() { return sbCube(0, 2); }
std::unique_ptr<KvMdBody> sbHighCube() { return sbCube(1, 2); }

// Solids with solids, [0, 2]^3 with [1, 3]^3 first. The caller's 0 unites, 2 subtracts and every
// other code intersects, which the modeller receives as 0, 1 and 2; the trace shows what it
// received. The result is measured as a modeller body converted from it again.
TEST_F(MdSolidOpsBoolean, KnownSolidsComeBackWithTheirVolumesAndAreas) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> a, b;
    int32_t operation;
    const char* note;
    // Zero volume: no result.
    double volume, area;
    int32_t complexes;
    // Points and the class each has in the result (0 inside, 1 outside).
    std::vector<std::pair<KvGePoint3d, int32_t>> points;
  } cases[] = {
      {"union",
       sbLowCube,
       sbHighCube,
       0,
       "mode=0, oper=0",
       15,
       42,
       1,
       {{{0.5, 0.5, 0.5}, 0}, {{2.5, 2.5, 2.5}, 0}, {{0.5, 2.5, 0.5}, 1}}},
      {"intersection",
       sbLowCube,
       sbHighCube,
       1,
       "mode=0, oper=2",
       1,
       6,
       1,
       {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"subtraction",
       sbLowCube,
       sbHighCube,
       2,
       "mode=0, oper=1",
       7,
       24,
       1,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"code 7",
       sbLowCube,
       sbHighCube,
       7,
       "mode=0, oper=2",
       1,
       6,
       1,
       {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}}},
      {"code -1",
       sbLowCube,
       sbHighCube,
       -1,
       "mode=0, oper=2",
       1,
       6,
       1,
       {{{1.5, 1.5, 1.5}, 0}, {{2.5, 2.5, 2.5}, 1}}},
      {"a cube less an inner cube",
       [] { return sbCube(0, 3); },
       [] { return sbCube(1, 1); },
       2,
       "mode=0, oper=1",
       26,
       60,
       1,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}}},
      {"disjoint cubes, union",
       sbLowCube,
       [] { return sbCube(3, 2); },
       0,
       "mode=0, oper=0",
       16,
       48,
       2,
       {{{1, 1, 1}, 0}, {{4, 4, 4}, 0}, {{2.5, 2.5, 2.5}, 1}}},
      {"cubes touching face to face, intersection",
       sbLowCube,
       [] { return sbMoved(kvmdtest::makeBox(2, 2, 2), 2, 0, 0); },
       1,
       "mode=0, oper=2",
       0,
       0,
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(c.a(), true);
    const KvModelerGeometryPtr b = geometryOf(c.b(), true);
    std::unique_ptr<KvMdBody> operand;
    ASSERT_EQ(bodyOf(*a, true, operand), eOk);
    const double before = kvmdtest::bodyVolume(*operand);
    KvModelerGeometryPtr result;
    std::vector<std::string> notes;
    {
      const ModeNotes trace;
      ASSERT_EQ(MdSolidOps::boolean(nullptr, c.operation, a.get(), b.get(), K::kBooleanSolid,
                                    K::kBooleanSolid, result),
                eOk);
      notes = trace.seen();
      EXPECT_FALSE(trace.nonRegularized());
    }
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    if (c.volume == 0) {
      EXPECT_TRUE(result.isNull());
      continue;
    }
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result->getBodyKind(), 2);
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, true, back), eOk);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(kvmdIsBodyValid(back.get(), KvMdValidatorOptions()));
    EXPECT_EQ(back->complexes.length(), c.complexes);
    EXPECT_NEAR(kvmdtest::bodyVolume(*back), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-9 * c.area);
    for (const auto& [point, expected] : c.points)
      EXPECT_EQ(back->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
          << point.x << " " << point.y << " " << point.z;
    // The operands are only read.
    ASSERT_EQ(bodyOf(*a, true, operand), eOk);
    EXPECT_EQ(kvmdtest::bodyVolume(*operand), before);
  }
}

// A side of a boolean: its body, built a solid or a sheet, and the kind the caller gives it.
struct SbSide {
  std::function<std::unique_ptr<KvMdBody>()> make;
  bool solid;
  int32_t kind;
};

const SbSide kCube{[] { return sbCube(0, 2); }, true, K::kBooleanSolid};
// Across the cube at half its height, reaching a unit beyond it on every side: area 16, of which
// 4 lie inside the cube.
const SbSide kSheetAcross{[] {
                            return sbRectangle({-1, -1, 1}, {3, 3, 1}, kUp);
                          },
                          false, K::kBooleanSurface};
const SbSide kLowSquare{[] {
                          return sbRectangle({0, 0, 0}, {2, 2, 0}, kUp);
                        },
                        false, K::kBooleanSurface};
const SbSide kHighSquare{[] {
                           return sbRectangle({1, 1, 0}, {3, 3, 0}, kUp);
                         },
                         false, K::kBooleanSurface};
// Standing across kLowSquare along x = 1.
const SbSide kCrossingSquare{[] {
                               return sbRectangle({1, 0, -1}, {1, 2, 1}, kAlongX);
                             },
                             false, K::kBooleanSurface};
const SbSide kLowRegion{kLowSquare.make, false, K::kBooleanRegion};
const SbSide kHighRegion{kHighSquare.make, false, K::kBooleanRegion};

TEST_F(MdSolidOpsBoolean, EachPairingOfKindsRunsInItsModeOrIsRefused) {
  const struct {
    const char* what;
    SbSide a, b;
    int32_t operation;
    bool separate;
    KvResult code;
    std::vector<std::string> notes;
    // The result's area after conversion back; negative: no result.
    double area;
  } cases[] = {
      {"surface with solid, union", kSheetAcross, kCube, 0, false, eInvalidInput, {}, -1},
      {"surface with solid, intersection",
       kSheetAcross,
       kCube,
       1,
       false,
       eOk,
       {"mode=4, oper=2"},
       4},
      {"surface with solid, subtraction",
       kSheetAcross,
       kCube,
       2,
       false,
       eOk,
       {"mode=4, oper=1"},
       12},
      {"solid with surface, intersection", kCube, kSheetAcross, 1, false, eInvalidInput, {}, -1},
      {"solid with region", kCube, kLowRegion, 0, false, eInvalidInput, {}, -1},
      {"region with solid", kLowRegion, kCube, 1, false, eInvalidInput, {}, -1},
      {"region with surface", kLowRegion, kHighSquare, 0, false, eInvalidInput, {}, -1},
      {"regions, union", kLowRegion, kHighRegion, 0, false, eOk, {"mode=1, oper=0"}, 7},
      {"surfaces, union", kLowSquare, kHighSquare, 0, false, eOk, {"mode=2, oper=0"}, 7},
      {"wires",
       {kLowSquare.make, false, 1},
       {kHighSquare.make, false, 1},
       0,
       false,
       eInvalidInput,
       {},
       -1},
      {"kind 5",
       {kLowSquare.make, false, 5},
       {kHighSquare.make, false, 5},
       0,
       false,
       eInvalidInput,
       {},
       -1},
      {"solids, entities asked for",
       kCube,
       {[] { return sbCube(1, 2); }, true, K::kBooleanSolid},
       0,
       true,
       eNotImplementedYet,
       {},
       -1},
      {"regions, entities asked for", kLowRegion, kHighRegion, 1, true, eNotImplementedYet, {}, -1},
      // Keeping where the bodies merely touch is what only an intersection does: the modeller
      // refuses the union by raising, which comes back as its code.
      {"surfaces, union, entities asked for",
       kLowSquare,
       kHighSquare,
       0,
       true,
       eInvalidInput,
       {"mode=2, oper=0"},
       -1},
      {"surface with solid, entities asked for",
       kSheetAcross,
       kCube,
       1,
       true,
       eOk,
       {"mode=4, oper=2"},
       4},
      // Likewise the subtraction: only an intersection keeps where the bodies touch.
      {"surface with solid, subtraction, entities asked for",
       kSheetAcross,
       kCube,
       2,
       true,
       eInvalidInput,
       {"mode=4, oper=1"},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(c.a.make(), c.a.solid);
    const KvModelerGeometryPtr b = geometryOf(c.b.make(), c.b.solid);
    // Whatever the result held before is let go.
    KvModelerGeometryPtr result = geometryOf(kvmdtest::makeBox(1, 1, 1), true);
    RecordingSink sink;
    KvResult code = eOk;
    std::vector<std::string> notes;
    bool nonRegularized = false;
    {
      const ModeNotes trace;
      code = MdSolidOps::boolean(nullptr, c.operation, a.get(), b.get(), c.a.kind, c.b.kind, result,
                                 c.separate ? &sink : nullptr);
      notes = trace.seen();
      nonRegularized = trace.nonRegularized();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(nonRegularized, c.separate && !notes.empty());
    // A result with faces is the result, however the caller asked.
    EXPECT_TRUE(sink.curves.empty());
    EXPECT_TRUE(sink.points.empty());
    if (c.area < 0) {
      EXPECT_TRUE(result.isNull());
      continue;
    }
    ASSERT_FALSE(result.isNull());
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, false, back), eOk);
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-9 * c.area);
  }
}

// What the modeller's boolean was handed, as its replay record keeps it when it starts.
struct HandedBoolean {
  KvMdBooleanSettings settings;
  bool mergerCallbacks = false;
  double areas[2] = {-1, -1};
};

class BooleanRecorder : public ReplayManager::Listener {
 public:
  BooleanRecorder() {
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"Boolean"};
    ReplayManager::instance().configure(settings);
    ReplayManager::instance().setListener(this);
  }
  ~BooleanRecorder() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(ReplayManager::Settings{});
  }
  // Each run is written once with its input alone as it starts and again with its output.
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (withOutput) return;
    auto* boolean = dynamic_cast<KvMdReplayBoolean*>(&op);
    ASSERT_NE(boolean, nullptr);
    HandedBoolean handed;
    handed.settings = boolean->settings;
    handed.mergerCallbacks = boolean->arxMerge;
    for (int32_t side = 0; side < 2; ++side)
      if (const KvMdBody* body = boolean->inputBody(side))
        handed.areas[side] = kvmdtest::bodyArea(*body);
    seen.push_back(std::move(handed));
  }
  std::vector<HandedBoolean> seen;
};

std::vector<int32_t> sbSteps(const KvMdBodyProcessorSettings& steps) {
  return std::vector<int32_t>(steps.options.begin(), steps.options.end());
}

bool sbIsSolidOpsTolerance(const KvGeTolerance& tolerance) {
  return tolerance.equalVector == 1e-10 && tolerance.equalPoint == 1e-6;
}

// Both converted bodies go to the modeller with the operation's settings: every validation off,
// the imported-body repair and seam marking before, the merging and seam clean-up after, all
// at the solid operations' tolerance, and the merger callbacks installed.
TEST_F(MdSolidOpsBoolean, TheModellerIsHandedBothBodiesAndTheOperationsSettings) {
  using S = KvMdBodyProcessorSettings;
  const SbSide lowCube{sbLowCube, true, K::kBooleanSolid};
  const SbSide highCube{sbHighCube, true, K::kBooleanSolid};
  const struct {
    const char* what;
    SbSide a, b;
    int32_t operation;
    bool separate;
    int32_t mode, modellerOperation;
    double areas[2];
  } cases[] = {
      {"solids, subtraction", lowCube, highCube, 2, false, kMdBooleanOnSolids, 1, {24, 24}},
      {"surface cut by a solid",
       kSheetAcross,
       kCube,
       2,
       false,
       kMdBooleanOnSheetAndSolid,
       1,
       {16, 24}},
      {"surface cut by a solid, entities asked for",
       kSheetAcross,
       kCube,
       1,
       true,
       kMdBooleanOnSheetAndSolid,
       2,
       {16, 24}},
      {"surfaces", kLowSquare, kHighSquare, 0, false, kMdBooleanOnSheets, 0, {4, 4}},
      // Recorded, the result is copied: every link it keeps must hold.
      {"surfaces, entities asked for",
       kLowSquare,
       kHighSquare,
       1,
       true,
       kMdBooleanOnSheets,
       2,
       {4, 4}},
      {"crossing surfaces, entities asked for",
       kLowSquare,
       kCrossingSquare,
       1,
       true,
       kMdBooleanOnSheets,
       2,
       {4, 4}},
      {"regions", kLowRegion, kHighRegion, 0, false, kMdBooleanOnRegions, 0, {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(c.a.make(), c.a.solid);
    const KvModelerGeometryPtr b = geometryOf(c.b.make(), c.b.solid);
    KvModelerGeometryPtr result;
    RecordingSink sink;
    std::vector<HandedBoolean> seen;
    {
      BooleanRecorder recorder;
      EXPECT_EQ(MdSolidOps::boolean(nullptr, c.operation, a.get(), b.get(), c.a.kind, c.b.kind,
                                    result, c.separate ? &sink : nullptr),
                eOk);
      seen = std::move(recorder.seen);
    }
    ASSERT_EQ(seen.size(), 1u);
    const KvMdBooleanSettings& s = seen[0].settings;
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.operation, c.modellerOperation);
    EXPECT_EQ(s.nonRegularized, c.separate);
    EXPECT_FALSE(s.allowIncomplete);
    EXPECT_TRUE(sbIsSolidOpsTolerance(s.tolerance));
    EXPECT_FALSE(s.validateInput[0]);
    EXPECT_FALSE(s.validateInput[1]);
    EXPECT_FALSE(s.validateOutput);
    EXPECT_FALSE(s.validateGraph);
    EXPECT_FALSE(s.validateSubdivided);
    for (int32_t side = 0; side < 2; ++side) {
      EXPECT_EQ(sbSteps(s.preprocessing(side)),
                (std::vector<int32_t>{S::fixImportedBody, S::markCreatedSeamEdges}))
          << side;
      EXPECT_TRUE(sbIsSolidOpsTolerance(s.preprocessing(side).tolerance)) << side;
      EXPECT_NEAR(seen[0].areas[side], c.areas[side], 1e-9) << side;
    }
    EXPECT_EQ(sbSteps(s.postprocessing()),
              (std::vector<int32_t>{S::mergeSameUnderlyingGeometry, S::mergeOnlySameTyped,
                                    S::removeAddedSeamEdges, S::restoreVertexLoops}));
    EXPECT_TRUE(sbIsSolidOpsTolerance(s.postprocessing().tolerance));
    EXPECT_TRUE(seen[0].mergerCallbacks);
  }
}

// Two surfaces that meet along a line, intersected with their curves and points asked for: the
// line comes out bounded where the two meet, and no geometry.
TEST_F(MdSolidOpsBoolean, SurfacesMeetingAlongALineGiveThatLine) {
  const struct {
    const char* what;
    SbSide b;
    KvGePoint3d from, to;
  } cases[] = {
      {"crossing", kCrossingSquare, {1, 0, 0}, {1, 2, 0}},
      {"standing on it",
       {[] {
          return sbRectangle({1, 0, 0}, {1, 2, 1}, kAlongX);
        },
        false, K::kBooleanSurface},
       {1, 0, 0},
       {1, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(kLowSquare.make(), false);
    const KvModelerGeometryPtr b = geometryOf(c.b.make(), false);
    KvModelerGeometryPtr result;
    RecordingSink sink;
    ASSERT_EQ(MdSolidOps::boolean(nullptr, 1, a.get(), b.get(), K::kBooleanSurface,
                                  K::kBooleanSurface, result, &sink),
              eOk);
    EXPECT_TRUE(result.isNull());
    EXPECT_TRUE(sink.points.empty());
    ASSERT_EQ(sink.curves.size(), 1u);
    const RecordingSink::Curve& line = sink.curves.front();
    const bool forwards = line.start.distanceTo(c.from) < 1e-9;
    EXPECT_LT(line.start.distanceTo(forwards ? c.from : c.to), 1e-9);
    EXPECT_LT(line.end.distanceTo(forwards ? c.to : c.from), 1e-9);
    EXPECT_EQ(line.tolerance.equalVector, 1e-10);
    EXPECT_EQ(line.tolerance.equalPoint, 1e-6);

    // The drawing's entities: a line between the same points, after what the caller held.
    KvArray<KvDbEntityPtr> entities;
    entities.pushBack(KvDbEntity::cast(KvDbPoint::createInstance().get()));
    ASSERT_EQ(kvmdBooleanOfGeometries(nullptr, 1, a.get(), b.get(), K::kBooleanSurface,
                                      K::kBooleanSurface, result, &entities),
              eOk);
    EXPECT_TRUE(result.isNull());
    ASSERT_EQ(entities.length(), 2);
    const KvSmartPtr<KvDbLine> made = KvDbLine::query(entities[1].get());
    ASSERT_FALSE(made.isNull());
    EXPECT_LT(made->fetchStartPoint().distanceTo(line.start), 1e-12);
    EXPECT_LT(made->fetchEndPoint().distanceTo(line.end), 1e-12);
  }
}

// Two surfaces whose corners alone meet: that corner comes out as a point, as a point entity
// among the drawing's.
TEST_F(MdSolidOpsBoolean, SurfacesMeetingAtACornerGiveThatPoint) {
  const KvModelerGeometryPtr a = geometryOf(sbRectangle({0, 0, 0}, {1, 1, 0}, kUp), false);
  const KvModelerGeometryPtr b = geometryOf(sbRectangle({1, 1, 0}, {1, 2, 1}, kAlongX), false);
  KvModelerGeometryPtr result;
  RecordingSink sink;
  ASSERT_EQ(MdSolidOps::boolean(nullptr, 1, a.get(), b.get(), K::kBooleanSurface,
                                K::kBooleanSurface, result, &sink),
            eOk);
  EXPECT_TRUE(result.isNull());
  EXPECT_TRUE(sink.curves.empty());
  ASSERT_EQ(sink.points.size(), 1u);
  EXPECT_LT(sink.points.front().distanceTo(KvGePoint3d(1, 1, 0)), 1e-9);

  KvArray<KvDbEntityPtr> entities;
  ASSERT_EQ(kvmdBooleanOfGeometries(nullptr, 1, a.get(), b.get(), K::kBooleanSurface,
                                    K::kBooleanSurface, result, &entities),
            eOk);
  ASSERT_EQ(entities.length(), 1);
  const KvSmartPtr<KvDbPoint> made = KvDbPoint::query(entities[0].get());
  ASSERT_FALSE(made.isNull());
  EXPECT_LT(made->fetchPosition().distanceTo(sink.points.front()), 1e-12);
}

// Where the result keeps faces it is the result, though entities were asked for: the caller's
// list is left as it was.
TEST_F(MdSolidOpsBoolean, AResultWithFacesIsMadeThoughEntitiesWereAskedFor) {
  const struct {
    const char* what;
    SbSide a, b;
    double area;
  } cases[] = {
      {"surface cut by a solid", kSheetAcross, kCube, 4},
      {"overlapping surfaces", kLowSquare, kHighSquare, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(c.a.make(), c.a.solid);
    const KvModelerGeometryPtr b = geometryOf(c.b.make(), c.b.solid);
    KvModelerGeometryPtr result;
    KvArray<KvDbEntityPtr> entities;
    const KvDbEntityPtr held = KvDbEntity::cast(KvDbPoint::createInstance().get());
    entities.pushBack(held);
    ASSERT_EQ(kvmdBooleanOfGeometries(nullptr, 1, a.get(), b.get(), c.a.kind, c.b.kind, result,
                                      &entities),
              eOk);
    ASSERT_EQ(entities.length(), 1);
    EXPECT_EQ(entities[0].get(), held.get());
    ASSERT_FALSE(result.isNull());
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, false, back), eOk);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-9 * c.area);
  }
}

// Where the bodies overlap and elsewhere merely touch, the result holds faces with wires or
// points beside them: the faces become the result geometry and the wires and points the
// entities, none of them dropped.
TEST_F(MdSolidOpsBoolean, AResultWithFacesAndWiresGivesTheGeometryAndTheEntities) {
  const struct {
    const char* what;
    SbSide a, b;
    double area;
    // The one curve's ends, or the one point (from == to).
    KvGePoint3d from, to;
    bool point;
  } cases[] = {
      {"a surface across a solid and one standing on it",
       {[] {
          return kvmdtest::makePlanarBody(
              {{kvmdtest::axisRectangle({-1, -1, 1}, {3, 3, 1}, kUp)},
               {kvmdtest::axisRectangle({0.5, 1, 2}, {1.5, 1, 3}, KvGeVector3d(0, 1, 0))}});
        },
        false, K::kBooleanSurface},
       kCube,
       4,
       {0.5, 1, 2},
       {1.5, 1, 2},
       false},
      {"a surface across a solid and one at its corner",
       {[] {
          const KvGePoint3d corner(2, 2, 2);
          const KvGeVector3d du(1, 0, 1), dv(-1, 2, 1);
          return kvmdtest::makePlanarBody(
              {{kvmdtest::axisRectangle({-1, -1, 1}, {3, 3, 1}, kUp)},
               {kvmdtest::PlanarFaceSpec{{corner, corner + du, corner + du + dv, corner + dv},
                                         du.cross(dv)}}});
        },
        false, K::kBooleanSurface},
       kCube,
       4,
       {2, 2, 2},
       {2, 2, 2},
       true},
      {"surfaces overlapping in one place and meeting along a line in another",
       {[] {
          return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle({0, 0, 0}, {2, 2, 0}, kUp)},
                                           {kvmdtest::axisRectangle({3.5, 0, 0}, {4, 1, 0}, kUp)}});
        },
        false, K::kBooleanSurface},
       {[] {
          return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle({1, 1, 0}, {3, 3, 0}, kUp)},
                                           {kvmdtest::axisRectangle({4, 0, 0}, {5, 1, 0}, kUp)}});
        },
        false, K::kBooleanSurface},
       1,
       {4, 0, 0},
       {4, 1, 0},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr a = geometryOf(c.a.make(), c.a.solid);
    const KvModelerGeometryPtr b = geometryOf(c.b.make(), c.b.solid);
    KvModelerGeometryPtr result;
    RecordingSink sink;
    ASSERT_EQ(MdSolidOps::boolean(nullptr, 1, a.get(), b.get(), c.a.kind, c.b.kind, result, &sink),
              eOk);
    ASSERT_FALSE(result.isNull());
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, false, back), eOk);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-9 * c.area);
    ASSERT_EQ(sink.curves.size(), c.point ? 0u : 1u);
    ASSERT_EQ(sink.points.size(), c.point ? 1u : 0u);
    if (c.point) {
      EXPECT_LT(sink.points.front().distanceTo(c.from), 1e-9);
    } else {
      const RecordingSink::Curve& line = sink.curves.front();
      const bool forwards = line.start.distanceTo(c.from) < 1e-9;
      EXPECT_LT(line.start.distanceTo(forwards ? c.from : c.to), 1e-9);
      EXPECT_LT(line.end.distanceTo(forwards ? c.to : c.from), 1e-9);
    }

    // As the drawing's entities, after what the caller held, beside the geometry.
    KvArray<KvDbEntityPtr> entities;
    const KvDbEntityPtr held = KvDbEntity::cast(KvDbPoint::createInstance().get());
    entities.pushBack(held);
    ASSERT_EQ(kvmdBooleanOfGeometries(nullptr, 1, a.get(), b.get(), c.a.kind, c.b.kind, result,
                                      &entities),
              eOk);
    EXPECT_FALSE(result.isNull());
    ASSERT_EQ(entities.length(), 2);
    EXPECT_EQ(entities[0].get(), held.get());
    if (c.point)
      EXPECT_FALSE(KvDbPoint::query(entities[1].get()).isNull());
    else
      EXPECT_FALSE(KvDbLine::query(entities[1].get()).isNull());
  }
}

// An entity that cannot be made ends the call with its code; a failing call leaves the caller's
// list of entities as it was.
TEST_F(MdSolidOpsBoolean, AnEntityThatCannotBeMadeFailsTheCall) {
  const KvModelerGeometryPtr a = geometryOf(kLowSquare.make(), false);
  const KvModelerGeometryPtr b = geometryOf(kCrossingSquare.make(), false);
  KvModelerGeometryPtr result;
  RecordingSink sink;
  sink.answer = eNotImplementedYet;
  EXPECT_EQ(MdSolidOps::boolean(nullptr, 1, a.get(), b.get(), K::kBooleanSurface,
                                K::kBooleanSurface, result, &sink),
            eNotImplementedYet);
  EXPECT_EQ(sink.curves.size(), 1u) << "the first refusal ends it";
  EXPECT_TRUE(result.isNull());

  // A failing call appends nothing to the caller's entities (here the union, which cannot keep
  // where the surfaces touch).
  KvArray<KvDbEntityPtr> entities;
  const KvDbEntityPtr held = KvDbEntity::cast(KvDbPoint::createInstance().get());
  entities.pushBack(held);
  EXPECT_EQ(kvmdBooleanOfGeometries(nullptr, 0, a.get(), b.get(), K::kBooleanSurface,
                                    K::kBooleanSurface, result, &entities),
            eInvalidInput);
  ASSERT_EQ(entities.length(), 1);
  EXPECT_EQ(entities[0].get(), held.get());
  EXPECT_TRUE(result.isNull());
}

// Missing geometries are refused before anything is read; a geometry without data fails as its
// conversion does. The result is let go either way.
TEST_F(MdSolidOpsBoolean, MissingOrEmptyGeometriesFailWithoutResult) {
  const KvModelerGeometryPtr cube = geometryOf(sbCube(0, 2), true);
  const KvModelerGeometryPtr empty = kvdbGetModelerGeometryCreator()->createGeometry();
  ASSERT_FALSE(empty.isNull());
  std::unique_ptr<KvMdBody> none;
  const KvResult emptyCode = bodyOf(*empty, true, none);
  ASSERT_NE(emptyCode, eOk);
  const struct {
    const char* what;
    const KvModelerGeometry *a, *b;
    KvResult code;
  } cases[] = {
      {"no first geometry", nullptr, cube.get(), eInvalidInput},
      {"no second geometry", cube.get(), nullptr, eInvalidInput},
      {"first without data", empty.get(), cube.get(), emptyCode},
      {"second without data", cube.get(), empty.get(), emptyCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvModelerGeometryPtr result = geometryOf(kvmdtest::makeBox(1, 1, 1), true);
    EXPECT_EQ(MdSolidOps::boolean(nullptr, 0, c.a, c.b, K::kBooleanSolid, K::kBooleanSolid, result),
              c.code);
    EXPECT_TRUE(result.isNull());
  }
}

TEST_F(MdSolidOpsBoolean, ModellerCodesMapToResults) {
  const struct {
    int32_t code;
    KvResult result;
  } cases[] = {
      {KvMdBoolean::kSuccess, eOk},
      {KvMdBoolean::kNotImplemented, eNotImplementedYet},
      {KvMdBoolean::kNullInputBody, eInvalidInput},
      {KvMdBoolean::kNullOutputBody, eGeneralModelingFailure},
      {KvMdBoolean::kBadTolerance, eGeneralModelingFailure},
      {KvMdBoolean::kInvalidInput, eInvalidInput},
      {KvMdBoolean::kInvalidInputBody, eInvalidInput},
      {KvMdBoolean::kCreateSeamEdgesCrash, eGeneralModelingFailure},
      {KvMdBoolean::kInvalidOutputBody, eGeneralModelingFailure},
      {KvMdBoolean::kFindShellComponentsFailed, eGeneralModelingFailure},
      {KvMdBoolean::kSculptCrash, eGeneralModelingFailure},
      {26, eGeneralModelingFailure},
      {-1, eGeneralModelingFailure},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvmdBooleanErrorToResult(c.code), c.result) << c.code;
}

// The material database goes to both conversions: a material on the first cube's faces, named
// by its handle, reaches the result's faces that come from that cube, and only with the
// database.
TEST_F(MdSolidOpsBoolean, MaterialsReachTheResultThroughTheMaterialDatabase) {
  const uint64_t brass = addMaterial(KvString(u"Brass"));
  ASSERT_NE(brass, 0u);
  std::unique_ptr<KvMdBody> painted = sbLowCube();
  for (KvMdFace* face : painted->collectFaces()) {
    const KvSmartPtr<KvMdAcisMaterialAttrib> material = KvMdAcisMaterialAttrib::createInstance();
    material->setMaterialId(brass);
    ASSERT_TRUE(kvmdAddAttrib(face->attribs, material.get()));
  }
  const KvModelerGeometryPtr a = geometryOf(std::move(painted), true, drawing());
  const KvModelerGeometryPtr b = geometryOf(sbHighCube(), true);
  // Union: of the 12 faces, the 6 from the first cube keep its material.
  for (const bool withDatabase : {true, false}) {
    SCOPED_TRACE(withDatabase ? "with the database" : "colours only");
    KvRxObject* database = withDatabase ? drawing() : nullptr;
    KvModelerGeometryPtr result;
    ASSERT_EQ(MdSolidOps::boolean(database, 0, a.get(), b.get(), K::kBooleanSolid, K::kBooleanSolid,
                                  result),
              eOk);
    ASSERT_FALSE(result.isNull());
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, true, back, drawing()), eOk);
    int32_t faces = 0, brassFaces = 0;
    for (const KvMdFace* face : back->collectFaces()) {
      ++faces;
      const auto* attrib = static_cast<const KvMdAcisMaterialAttrib*>(
          kvmdFindAttrib(face->attribs, KvMdAcisMaterialAttrib::staticClass()));
      uint64_t value = 0;
      if (attrib && attrib->getMaterialId(value)) {
        EXPECT_EQ(value, brass);
        ++brassFaces;
      }
    }
    EXPECT_EQ(faces, 12);
    EXPECT_EQ(brassFaces, withDatabase ? 6 : 0);
  }
}

}  // namespace
}  // namespace mdsolidopsbooleantest
