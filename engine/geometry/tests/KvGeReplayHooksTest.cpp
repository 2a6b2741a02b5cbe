#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeExternalSurface.h"
#include "KvReplayManager.h"

namespace kvgereplayhookstest {

namespace {

// Collects what the recorder hands on, and puts the recorder's settings back afterwards.
class RecordingTest : public ::testing::Test, public ReplayManager::Listener {
 protected:
  struct Record {
    bool input;
    std::string family;
    std::string fileName;
    const KvReplay::Operator* op;
  };

  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }

  void inputRecord(const KvReplay::Operator& op, const std::string& fileName) override {
    records.push_back({true, op.name(), fileName, &op});
    onInput(op);
  }
  void outputRecord(const KvReplay::Operator& op, const std::string& fileName) override {
    records.push_back({false, op.name(), fileName, &op});
    onOutput(op);
  }
  virtual void onInput(const KvReplay::Operator&) {}
  virtual void onOutput(const KvReplay::Operator&) {}

  static void enable(ReplayManager::Settings settings = {}) {
    settings.enabled = true;
    ReplayManager::instance().configure(settings);
  }

  std::vector<Record> records;

 private:
  ReplayManager::Settings saved_;
};

TEST(KvReplayListEntry, MatchesNameAndQualifierIgnoringCase) {
  struct Case {
    const char* entry;
    const char* family;
    const char* qualifier;
    bool matches;
  };
  const Case cases[] = {
      {"ProjectPoint", "ProjectPoint", nullptr, true},
      {"projectpoint", "ProjectPoint", "nurbssurfaceprec", true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", "NurbsSurfacePrec", true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", nullptr, true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", "other", false},
      {"closestpoint", "ProjectPoint", nullptr, false},
      {"Project", "ProjectPoint", nullptr, false},
      // Another name that starts with the family's is no match, qualified or not.
      {"ProjectPoints", "ProjectPoint", nullptr, false},
      {"ProjectPoint_old", "ProjectPoint", nullptr, false},
      {"ProjectPointsnurbssurfaceprec", "ProjectPoint", "nurbssurfaceprec", false},
      {"ProjectPoint:", "ProjectPoint", nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvReplayListEntryMatches(c.entry, c.family, c.qualifier), c.matches)
        << c.entry << " / " << c.family << " / " << (c.qualifier ? c.qualifier : "(null)");
}

TEST_F(RecordingTest, DecisionFollowsSwitchListsVerbosityAndDepth) {
  struct Case {
    const char* what;
    ReplayManager::Settings settings;
    const char* family;
    const char* qualifier;
    bool recorded;
  };
  ReplayManager::Settings off;
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::Settings black = on;
  black.blackList = {"closestpoint"};
  ReplayManager::Settings white = on;
  white.whiteList = {"ProjectPoint"};
  ReplayManager::Settings quiet = on;
  quiet.verbosityTable = {{"closestpoint", 150}};
  ReplayManager::Settings loud = quiet;
  loud.verbosity = 200;
  ReplayManager::Settings noDepth = on;
  noDepth.maxDepth = 0;
  const Case cases[] = {
      {"off", off, "closestpoint", nullptr, false},
      {"on", on, "closestpoint", nullptr, true},
      {"black-listed", black, "closestpoint", nullptr, false},
      {"other than black-listed", black, "joinwith", nullptr, true},
      {"white-listed with qualifier", white, "ProjectPoint", "nurbssurfaceprec", true},
      {"not white-listed", white, "closestpoint", nullptr, false},
      {"above verbosity", quiet, "closestpoint", nullptr, false},
      {"unlisted name at level 100", quiet, "joinwith", nullptr, true},
      {"verbosity raised", loud, "closestpoint", nullptr, true},
      {"depth limit below base level", noDepth, "closestpoint", nullptr, false},
  };
  for (const Case& c : cases) {
    ReplayManager::instance().configure(c.settings);
    EXPECT_EQ(kvReplayShouldRecord(c.family, c.qualifier), c.recorded) << c.what;
  }
}

TEST_F(RecordingTest, SurfaceQueriesRecordOnlyWhenSwitchedOn) {
  const KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePoint3d point(3, 4, 7);

  const KvGePoint3d plainClosest = plane.closestPointTo(point);
  const KvGePoint2d plainParams = plane.parameterOf(point);
  EXPECT_TRUE(records.empty());

  enable();
  EXPECT_EQ(plane.closestPointTo(point), plainClosest);
  EXPECT_EQ(plane.parameterOf(point), plainParams);
  ASSERT_EQ(records.size(), 4u);
  const char* families[] = {"closestpoint", "closestpoint", "ProjectPoint", "ProjectPoint"};
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].input, i % 2 == 0) << i;
    EXPECT_EQ(records[i].family, families[i]) << i;
  }
  // Input and output of one call share a file name; consecutive calls do not.
  EXPECT_EQ(records[0].fileName, records[1].fileName);
  EXPECT_NE(records[0].fileName, records[2].fileName);
  EXPECT_EQ(ReplayManager::instance().depth(), 1);
}

// Reads the outputs while the operator is still alive (during its output record).
class OutputCapture : public RecordingTest {
 protected:
  void onOutput(const KvReplay::Operator& op) override {
    if (auto* project = dynamic_cast<const KvGeReplayProjectPoint*>(&op)) {
      parameterCount = project->parameterCount;
      parameter = KvGePoint2d(project->parameter[0], project->parameter[1]);
      points = project->points;
      tolerance = project->tolerance;
      recordedSurface = project->object.entity3d();
      tag = project->object.tag();
    }
    if (auto* closest = dynamic_cast<const KvGeReplayClosestPointTo*>(&op)) {
      mode = closest->mode;
      uv = closest->uv;
      resultPoints = closest->resultPoints;
    }
  }

  int32_t parameterCount = 0;
  KvGePoint2d parameter;
  std::vector<KvGePoint3d> points;
  double tolerance = 0;
  const KvGeEntity3d* recordedSurface = nullptr;
  int32_t tag = 0;
  int32_t mode = -1;
  std::optional<KvGePoint2d> uv;
  std::vector<KvGePoint3d> resultPoints;
};

TEST_F(OutputCapture, OperatorsHoldInputsAndResults) {
  enable();
  const KvGePlane plane(KvGePoint3d(1, 1, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 4, 0));
  const KvGePoint3d point(5, 9, -3);
  const KvGeTolerance tol{1e-6, 1e-4};

  const KvGePoint2d params = plane.parameterOf(point, tol);
  EXPECT_EQ(parameterCount, 2);
  EXPECT_EQ(parameter, params);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], point);
  EXPECT_EQ(tolerance, tol.equalPoint);
  EXPECT_EQ(recordedSurface, &plane);
  EXPECT_EQ(tag, KvGeReplayEntityRef::kSurface);

  KvGePointOnSurface onSurface;
  plane.getClosestPointTo(point, onSurface);
  EXPECT_EQ(mode, KvGeReplayClosestPointTo::kPointOnResult);
  ASSERT_TRUE(uv.has_value());
  EXPECT_EQ(*uv, onSurface.uvParameter());
  EXPECT_EQ(onSurface.surface(), &plane);
  // The same query under its other name, on a fresh point-on-surface.
  KvGePointOnSurface named;
  mode = -1;
  uv.reset();
  plane.closestPointOnSurface(point, named);
  EXPECT_EQ(mode, KvGeReplayClosestPointTo::kPointOnResult);
  ASSERT_TRUE(uv.has_value());
  EXPECT_EQ(*uv, onSurface.uvParameter());
  EXPECT_EQ(named.surface(), &plane);

  (void)plane.closestPointTo(point);
  EXPECT_EQ(mode, KvGeReplayClosestPointTo::kPointResult);
  ASSERT_EQ(resultPoints.size(), 1u);
  EXPECT_EQ(resultPoints[0], KvGePoint3d(5, 9, 0));
}

TEST_F(RecordingTest, FailedOperationDropsItsOperatorWithoutOutput) {
  enable();
  const KvGeExternalSurface unbuilt(nullptr, 0, false);
  EXPECT_THROW((void)unbuilt.closestPointTo(KvGePoint3d(2, 0, 0)), KvError);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].input);
  // The abandoned level is gone: later calls are recorded again at the top level.
  EXPECT_EQ(ReplayManager::instance().depth(), 1);
  const KvGePlane plane;
  (void)plane.closestPointTo(KvGePoint3d(0, 0, 1));
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(RecordingTest, NestingIsLimitedByDepthAndNamedByLevels) {
  ReplayManager::Settings settings;
  settings.maxDepth = 2;
  enable(settings);
  const KvGePlane plane;
  KvGeReplayScope<KvGeReplayClosestPointTo> outer("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::forSurface(plane, KvGePoint3d(), kvgeDefaultTolerance, 0);
  });
  ASSERT_NE(outer.op(), nullptr);
  kvReplayAddComment("outer");
  (void)plane.closestPointTo(KvGePoint3d(0, 0, 1));  // nested: depth 2 allowed
  {
    KvGeReplayScope<KvGeReplayClosestPointTo> inner("closestpoint", nullptr, [&] {
      return KvGeReplayClosestPointTo::forSurface(plane, KvGePoint3d(), kvgeDefaultTolerance, 0);
    });
    ASSERT_NE(inner.op(), nullptr);
    // Three levels now exceed the limit.
    EXPECT_FALSE(kvReplayShouldRecord("closestpoint", nullptr));
    inner.end();
  }
  outer.end();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_NE(records[1].fileName.find("outer"), std::string::npos) << records[1].fileName;
  EXPECT_EQ(records[0].fileName.find("outer"), std::string::npos) << records[0].fileName;
  EXPECT_EQ(records[5].op, records[0].op);
  EXPECT_EQ(ReplayManager::instance().depth(), 1);
}

// Storing the object already held, under another tag or ownership, must keep it alive and held
// once: ASan reports a use after free or a double delete otherwise.
TEST(KvGeReplayEntityRef, StoringTheHeldObjectAgainChangesOnlyTagAndOwnership) {
  KvGeEntity3d* object = KvGePlane().copy().release();  // a plain object, deleted as one
  {
    KvGeReplayEntityRef ref;
    ref.setCurve3d(object, true);
    ref.setSurface(object, true);
    EXPECT_EQ(ref.tag(), KvGeReplayEntityRef::kSurface);
    ASSERT_EQ(ref.entity3d(), object);
    EXPECT_TRUE(ref.entity3d()->isOfKind(kPlane));
    EXPECT_TRUE(ref.owns());
    ref.setSurface(object, false);  // handed back: the caller deletes it below
    EXPECT_FALSE(ref.owns());
    EXPECT_EQ(ref.entity3d(), object);
  }
  EXPECT_TRUE(object->isOfKind(kPlane));
  delete object;
}

TEST(KvGeReplayOperators, ModificationKeepsStateBeforeAndRefersToLiveObject) {
  KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(KvGeReplayNurbSurfaceModification::create(
      plane, {KvGeReplayValue(2.5), KvGeReplayValue(true)}, "set"));
  plane.set(KvGePoint3d(0, 0, 5), KvGeVector3d(0, 0, 1));
  op->output.setSurface(&plane, false);

  ASSERT_NE(op->input.entity3d(), nullptr);
  EXPECT_TRUE(op->input.owns());
  EXPECT_NE(op->input.entity3d(), &plane);
  EXPECT_TRUE(op->input.entity3d()->isOn(KvGePoint3d(7, 7, 1)));
  EXPECT_FALSE(op->input.entity3d()->isOn(KvGePoint3d(7, 7, 5)));
  EXPECT_EQ(op->output.entity3d(), &plane);
  EXPECT_FALSE(op->output.owns());
  EXPECT_EQ(op->method, KvString(u"set"));
  EXPECT_EQ(std::get<double>(op->arguments[0]), 2.5);
  // A null pointer empties the slot (and frees the owned copy).
  op->input.setSurface(nullptr, true);
  EXPECT_EQ(op->input.tag(), KvGeReplayEntityRef::kEmpty);
}

}  // namespace

}  // namespace kvgereplayhookstest
