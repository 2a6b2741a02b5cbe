#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvGeReplayOperators.h"
#include "KvGeKnotSequence.h"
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
    int32_t verdict;
  };

  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }

  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t verdict) override {
    records.push_back({!withOutput, op.name().toAnsi(), fileName.toAnsi(), &op, verdict});
    if (withOutput)
      onOutput(op);
    else
      onInput(op);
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

TEST(KvReplayListEntry, MatchesNameAndDetailIgnoringCase) {
  struct Case {
    const char* entry;
    const char* name;
    const char* detail;
    bool matches;
  };
  const Case cases[] = {
      {"ProjectPoint", "ProjectPoint", nullptr, true},
      {"projectpoint", "ProjectPoint", "nurbssurfaceprec", true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", "NurbsSurfacePrec", true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", nullptr, true},
      // The rest of the entry only has to begin the detail.
      {"ProjectPoint:nurbs", "ProjectPoint", "nurbssurfaceprec", true},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", "nurbs", false},
      {"ProjectPoint:nurbssurfaceprec", "ProjectPoint", "other", false},
      // Any one character separates, and without a detail anything after the name matches.
      {"SweepX", "Sweep", nullptr, true},
      {"IntersectTopoPair:FE", "IntersectTopoPair", "FE", true},
      {"IntersectTopoPair:FE", "IntersectTopoPair", "EE", false},
      {"closestpoint", "ProjectPoint", nullptr, false},
      {"Project", "ProjectPoint", nullptr, false},
      {"", "ProjectPoint", nullptr, false},
      {"ProjectPoint:", "ProjectPoint", "anything", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvReplayListMatches({c.entry}, c.name, c.detail), c.matches)
        << c.entry << " / " << c.name << " / " << (c.detail ? c.detail : "(null)");
  EXPECT_FALSE(kvReplayListMatches({}, "Sweep", nullptr));
  EXPECT_TRUE(kvReplayListMatches({"Boolean", "sweep"}, "Sweep", nullptr));
}

TEST(KvReplayLevels, TheModellerTableGivesLevelsIgnoringCase) {
  const KvReplayVerbosityTable& md = kvReplayVerbosityTables[0];
  ASSERT_STREQ(md.name, "MD");
  const struct {
    const char* name;
    int32_t level;
  } rows[] = {{"MassBoolean", 10}, {"Boolean", 15},       {"Sweep", 20},
              {"FaceSplitter", 60}, {"joinwith", 85},     {"JOINWITH", 85},
              {"ProjectPoint", 95}, {"closestpoint", 100}, {"", 100}};
  for (const auto& row : rows) EXPECT_EQ(kvReplayLevelOf(md, row.name), row.level) << row.name;
  // The terminating entry holds nothing: every name has level 100 there.
  EXPECT_STREQ(kvReplayVerbosityTables[1].name, "");
  EXPECT_EQ(kvReplayLevelOf(kvReplayVerbosityTables[1], "MassBoolean"), 100);
}

TEST_F(RecordingTest, DecisionFollowsSwitchListsVerbosityAndDepth) {
  struct Case {
    const char* what;
    ReplayManager::Settings settings;
    const char* name;
    const char* detail;
    bool recorded;
  };
  ReplayManager::Settings off;
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::Settings black = on;
  black.blackList = {"closestpoint"};
  ReplayManager::Settings white = on;
  white.whiteList = {"ProjectPoint"};
  ReplayManager::Settings both = white;
  both.blackList = {"projectpoint"};
  ReplayManager::Settings md20 = on;
  md20.verbosityTable = &kvReplayVerbosityTables[0];
  md20.verbosity = 20;
  ReplayManager::Settings md85 = md20;
  md85.verbosity = 85;
  ReplayManager::Settings md84 = md20;
  md84.verbosity = 84;
  ReplayManager::Settings emptyTable = md20;
  emptyTable.verbosityTable = &kvReplayVerbosityTables[1];
  ReplayManager::Settings noDepth = on;
  noDepth.depthMax = 0;
  ReplayManager::Settings unlimited = on;
  unlimited.depthMax = -1;
  const Case cases[] = {
      {"off", off, "closestpoint", nullptr, false},
      {"on", on, "closestpoint", nullptr, true},
      {"black-listed", black, "closestpoint", nullptr, false},
      {"other than black-listed", black, "joinwith", nullptr, true},
      {"white-listed with detail", white, "ProjectPoint", "nurbssurfaceprec", true},
      {"not white-listed", white, "closestpoint", nullptr, false},
      {"black wins over white", both, "ProjectPoint", nullptr, false},
      {"level 20 at verbosity 20", md20, "Sweep", nullptr, true},
      {"level 95 above verbosity 20", md20, "ProjectPoint", nullptr, false},
      {"unlisted name at level 100", md20, "closestpoint", nullptr, false},
      {"join at its level", md85, "joinwith", nullptr, true},
      {"join above verbosity", md84, "joinwith", nullptr, false},
      {"empty table", emptyTable, "MassBoolean", nullptr, false},
      {"depth limit below the root entry", noDepth, "closestpoint", nullptr, false},
      {"negative depth limit", unlimited, "closestpoint", nullptr, true},
  };
  for (const Case& c : cases) {
    ReplayManager::instance().configure(c.settings);
    EXPECT_EQ(kvReplayShouldRecord(c.name, c.detail), c.recorded) << c.what;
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
      parameterCount = project->coords;
      parameter = project->parameterResult.value_or(KvGePoint2d(1e300, 1e300));
      points = project->projection;
      tolerance = project->tolerance.equalPoint;
      recordedSurface = project->geometry.entity3d();
      tag = project->geometry.kind();
    }
    if (auto* closest = dynamic_cast<const KvGeReplayClosestPointTo*>(&op)) {
      method = closest->method;
      hasPoint = closest->hasPoint;
      coords = closest->coords;
      uv = KvGePoint2d(closest->resultParam, closest->resultOtherParam);
      ptOnThis = closest->ptOnThis;
    }
  }

  int32_t parameterCount = 0;
  KvGePoint2d parameter;
  std::vector<KvGePoint3d> points;
  double tolerance = 0;
  const KvGeEntity3d* recordedSurface = nullptr;
  int32_t tag = 0;
  int32_t method = -1;
  bool hasPoint = false;
  int32_t coords = -1;
  KvGePoint2d uv;
  KvGePoint3d ptOnThis;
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
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetClosestPointToPoint);
  EXPECT_FALSE(hasPoint);
  EXPECT_EQ(coords, KvGeReplayClosestPointTo::kPairResult);
  EXPECT_EQ(uv, onSurface.uvParameter());
  EXPECT_EQ(onSurface.surface(), &plane);
  // The same query under its other name, on a fresh point-on-surface.
  KvGePointOnSurface named;
  method = -1;
  uv = KvGePoint2d(1e300, 1e300);
  plane.closestPointOnSurface(point, named);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetClosestPointToPoint);
  EXPECT_EQ(uv, onSurface.uvParameter());
  EXPECT_EQ(named.surface(), &plane);

  (void)plane.closestPointTo(point);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kClosestPointToPoint);
  EXPECT_TRUE(hasPoint);
  EXPECT_EQ(coords, KvGeReplayClosestPointTo::kTwoParams);
  EXPECT_EQ(ptOnThis, KvGePoint3d(5, 9, 0));
}

// Reads a closest-point query's starting parameters as it begins.
class HintCapture : public RecordingTest {
 protected:
  void onInput(const KvReplay::Operator& op) override {
    if (auto* closest = dynamic_cast<const KvGeReplayClosestPointTo*>(&op)) {
      method = closest->method;
      hints = {closest->thisParam, closest->otherParam};
      ivNull = {closest->thisIvNull, closest->otherIvNull};
      intervals = {closest->thisInterval, closest->otherInterval};
    }
  }
  int32_t method = -1;
  std::pair<KvGeParamInterval, KvGeParamInterval> intervals;
  std::pair<double, double> hints{-1, -1};
  std::pair<bool, bool> ivNull{false, false};
};

TEST_F(HintCapture, LocalQueriesRecordTheCallersStartingParameters) {
  enable();
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeLineSeg3d upright(KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 0));
  KvGePointOnCurve3d onCircle, onUpright;
  onCircle.attachCurve(circle).setCurveParameter(0.3);
  onUpright.attachCurve(upright).setCurveParameter(0.6);
  circle.getLocalClosestPoints(upright, onCircle, onUpright);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetLocalClosestPointsCurve);
  EXPECT_EQ(hints.first, 0.3);
  EXPECT_EQ(hints.second, 0.6);
  EXPECT_TRUE(ivNull.first);
  EXPECT_TRUE(ivNull.second);

  KvGePointOnCurve3d onCircleAgain;
  onCircleAgain.attachCurve(circle).setCurveParameter(1.25);
  circle.getLocalClosestPoints(KvGePoint3d(3, 0, 0), onCircleAgain);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetLocalClosestPointsPoint);
  EXPECT_EQ(hints.first, 1.25);
  EXPECT_TRUE(ivNull.first);
}

TEST_F(HintCapture, LocalQueriesRecordAndKeepToTheIntervalsGiven) {
  enable();
  // From (3, 0, 0) the whole circle is nearest at parameter 0; kept to [0.5, pi] the distance
  // sqrt(13 - 12 cos t) grows with t, so the search ends at the interval's start.
  const double pi = 3.14159265358979323846;
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeParamInterval half(0.5, pi);
  KvGePointOnCurve3d onCircle;
  onCircle.attachCurve(circle).setCurveParameter(1.0);
  circle.getLocalClosestPoints(KvGePoint3d(3, 0, 0), onCircle, &half);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetLocalClosestPointsPoint);
  EXPECT_EQ(hints.first, 1.0);
  EXPECT_FALSE(ivNull.first);
  EXPECT_TRUE(intervals.first.equals(half));
  EXPECT_NEAR(onCircle.curveParameter(), 0.5, 1e-6);

  // The segment x = 5 kept to its first quarter, y in [-1, -0.5]: nearest the circle at 0.25.
  const KvGeLineSeg3d upright(KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 0));
  const KvGeParamInterval quarter(0.0, 0.25);
  KvGePointOnCurve3d onArc, onUpright;
  onArc.attachCurve(circle).setCurveParameter(0.2);
  onUpright.attachCurve(upright).setCurveParameter(0.1);
  circle.getLocalClosestPoints(upright, onArc, onUpright, nullptr, &quarter);
  EXPECT_EQ(method, KvGeReplayClosestPointTo::kGetLocalClosestPointsCurve);
  EXPECT_TRUE(ivNull.first);
  EXPECT_FALSE(ivNull.second);
  EXPECT_TRUE(intervals.second.equals(quarter));
  EXPECT_TRUE(quarter.contains(onUpright.curveParameter())) << onUpright.curveParameter();
}

// Each bounded entity of a meeting pair takes the point's parameter through its public
// projection, which is recorded; an unbounded line holds every point and is not asked.
TEST_F(OutputCapture, LinearIntersectionRecordsTheProjectionOfEachBoundedEntity) {
  const KvGeLineSeg3d across(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  const KvGeLineSeg3d upright(KvGePoint3d(1, -1, 0), KvGePoint3d(1, 3, 0));
  const KvGeLine3d line(KvGePoint3d(1, -5, 0), KvGeVector3d(0, 1, 0));
  const KvGeLine3d diagonal(KvGePoint3d(0, -1, 0), KvGeVector3d(1, 1, 0));
  struct Case {
    const char* what;
    const KvGeLinearEnt3d& first;
    const KvGeLinearEnt3d& second;
    size_t projections;
  };
  const Case cases[] = {
      {"segment and segment", across, upright, 2},
      {"segment and line", across, line, 1},
      {"line and segment", diagonal, across, 1},
  };
  enable();
  for (const Case& c : cases) {
    records.clear();
    parameter = KvGePoint2d(1e300, 1e300);
    KvGePoint3d point;
    ASSERT_TRUE(c.first.intersectWith(c.second, point)) << c.what;
    EXPECT_EQ(point, KvGePoint3d(1, 0, 0)) << c.what;
    // An input and an output record per projection.
    ASSERT_EQ(records.size(), 2 * c.projections) << c.what;
    for (const Record& r : records) EXPECT_EQ(r.family, "ProjectPoint") << c.what;
    // Every bounded entity here holds the point a quarter along.
    EXPECT_DOUBLE_EQ(parameter.x, 0.25) << c.what;
  }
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
  settings.depthMax = 2;
  enable(settings);
  const KvGePlane plane;
  KvGeReplayScope<KvGeReplayClosestPointTo> outer("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createSurfacePoint(plane, KvGePoint3d(), false,
                                                        kvgeDefaultTolerance);
  });
  ASSERT_NE(outer.op(), nullptr);
  kvReplayComment("outer");
  (void)plane.closestPointTo(KvGePoint3d(0, 0, 1));  // nested: depth 2 allowed
  {
    KvGeReplayScope<KvGeReplayClosestPointTo> inner("closestpoint", nullptr, [&] {
      return KvGeReplayClosestPointTo::createSurfacePoint(plane, KvGePoint3d(), false,
                                                        kvgeDefaultTolerance);
    });
    ASSERT_NE(inner.op(), nullptr);
    // Three levels now exceed the limit.
    EXPECT_FALSE(kvReplayShouldRecord("closestpoint", nullptr));
    inner.end();
  }
  outer.end();
  (void)plane.closestPointTo(KvGePoint3d(0, 0, 2));
  ASSERT_EQ(records.size(), 8u);
  // The root level counts every operation begun at the top since the recorder was made.
  const std::string& first = records[0].fileName;
  const size_t dash = first.find('-');
  ASSERT_NE(dash, std::string::npos) << first;
  const int top = std::stoi(first.substr(0, dash));
  const std::string expected[] = {
      std::to_string(top) + "-closestpoint.replay",
      std::to_string(top) + "_1outer-closestpoint.replay",
      std::to_string(top) + "_1outer-closestpoint.replay",
      std::to_string(top) + "_2outer-closestpoint.replay",
      std::to_string(top) + "_2outer-closestpoint.replay",
      std::to_string(top) + "-closestpoint.replay",
      std::to_string(top + 1) + "-closestpoint.replay",
      std::to_string(top + 1) + "-closestpoint.replay",
  };
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].fileName, expected[i]) << i;
    EXPECT_EQ(records[i].input, i == 0 || i == 1 || i == 3 || i == 6) << i;
    EXPECT_EQ(records[i].verdict, ReplayManager::kNotInitialized) << i;
  }
  EXPECT_EQ(records[5].op, records[0].op);
  EXPECT_EQ(ReplayManager::instance().depth(), 1);
}

// A private recorder: its counters start at zero whatever ran before.
class PlainOperator : public KvReplay::Operator {
 public:
  explicit PlainOperator(const KvChar* name) : name_(name) {}
  KvString name() const override { return name_; }

 private:
  KvString name_;
};

class ListenerRecords : public ReplayManager::Listener {
 public:
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t verdict) override {
    if (failWrites) throw KvError(eNullPtr, "failed to create file for writing replay");
    lines.push_back(std::string(withOutput ? "out " : "in ") + fileName.toAnsi() + " " +
                    std::to_string(verdict) + " " + op.name().toAnsi());
  }
  std::vector<std::string> lines;
  bool failWrites = false;
};

TEST(KvReplayManager, EndingUnknownOrTwiceEndedOperatorsNamesThemFromTheStack) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  ReplayManager manager(settings);
  ListenerRecords listener;
  manager.setListener(&listener);
  PlainOperator a(u"ProjectPoint"), b(u"Sweep"), stray(u"Boolean");
  EXPECT_TRUE(manager.beginOperator(&a));
  manager.addComment("lvl/..");
  EXPECT_TRUE(manager.beginOperator(&b));
  // Not on the stack: named from the levels that enclose the innermost, written, and answered
  // false.
  EXPECT_FALSE(manager.endOperator(&stray));
  EXPECT_TRUE(manager.endOperator(&b));
  EXPECT_TRUE(manager.endOperator(&a));
  EXPECT_FALSE(manager.endOperator(&a));
  EXPECT_EQ(manager.depth(), 1);
  const std::vector<std::string> expected = {
      "in 1-ProjectPoint.replay 1 ProjectPoint",
      "in 1_1lvl___-Sweep.replay 1 Sweep",
      "out 1_1lvl___-Boolean.replay 1 Boolean",
      "out 1_1lvl___-Sweep.replay 1 Sweep",
      "out 1-ProjectPoint.replay 1 ProjectPoint",
      "out -ProjectPoint.replay 1 ProjectPoint",
  };
  EXPECT_EQ(listener.lines, expected);
}

TEST(KvReplayManager, FlatNamesCountInBeginOrder) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  settings.nested = false;
  ReplayManager manager(settings);
  ListenerRecords listener;
  manager.setListener(&listener);
  PlainOperator a(u"ProjectPoint"), b(u"closestpoint");
  manager.beginOperator(&a);
  manager.beginOperator(&b);
  manager.endOperator(&b);
  manager.endOperator(&a);
  const std::vector<std::string> expected = {
      "in 00001_ProjectPoint.replay 1 ProjectPoint",
      "in 00002_closestpoint.replay 1 closestpoint",
      "out 00002_closestpoint.replay 1 closestpoint",
      "out 00001_ProjectPoint.replay 1 ProjectPoint",
  };
  EXPECT_EQ(listener.lines, expected);
}

// Validation runs with recording off, its verdict goes into the end record only, and a failing
// one is printed with the file name.
class CheckedOperator : public PlainOperator {
 public:
  CheckedOperator(ReplayManager& manager, bool passes)
      : PlainOperator(u"ProjectPoint"), manager_(manager), passes_(passes) {}
  KvReplay::Verdict validate() override {
    recordedInside = manager_.shouldRecord("ProjectPoint", nullptr);
    ++validations;
    if (throws) throw KvError(eInvalidInput, "validation raised");
    return {passes_, passes_ ? KvString() : KvString(u"off by 2")};
  }
  bool recordedInside = true;
  bool throws = false;
  int validations = 0;

 private:
  ReplayManager& manager_;
  bool passes_;
};

TEST(KvReplayManager, ValidationDecidesTheEndVerdictWithRecordingOff) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  settings.validate = true;
  ReplayManager manager(settings);
  ListenerRecords listener;
  manager.setListener(&listener);
  CheckedOperator good(manager, true), bad(manager, false);
  manager.beginOperator(&good);
  EXPECT_EQ(good.validations, 0) << "a begin record is never validated";
  manager.endOperator(&good);
  EXPECT_EQ(good.validations, 1);
  EXPECT_FALSE(good.recordedInside);
  EXPECT_TRUE(manager.shouldRecord("ProjectPoint", nullptr)) << "settings popped";
  testing::internal::CaptureStdout();
  manager.beginOperator(&bad);
  manager.endOperator(&bad);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "[2-ProjectPoint.replay]: off by 2---\n");
  const std::vector<std::string> expected = {
      "in 1-ProjectPoint.replay 1 ProjectPoint",
      "out 1-ProjectPoint.replay 0 ProjectPoint",
      "in 2-ProjectPoint.replay 1 ProjectPoint",
      "out 2-ProjectPoint.replay 3 ProjectPoint",
  };
  EXPECT_EQ(listener.lines, expected);

  // A validation that raises is a failed write, after the settings came back.
  CheckedOperator raising(manager, true);
  raising.throws = true;
  manager.beginOperator(&raising);
  EXPECT_FALSE(manager.endOperator(&raising));
  EXPECT_EQ(listener.lines.size(), 5u);
  EXPECT_TRUE(manager.shouldRecord("ProjectPoint", nullptr));
  EXPECT_EQ(manager.depth(), 1);
}

TEST(KvReplayManager, SettingsStackCopiesTheCurrentSettings) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  settings.whiteList = {"Sweep"};
  settings.depthMax = 1;
  ReplayManager manager(settings);
  manager.pushSettings(true, false);
  EXPECT_EQ(manager.settings().whiteList, std::vector<std::string>{"Sweep"});
  EXPECT_FALSE(manager.shouldRecord("Boolean", nullptr));
  manager.pushSettings(true, true);
  EXPECT_TRUE(manager.settings().whiteList.empty());
  EXPECT_EQ(manager.settings().depthMax, 1000000000);
  EXPECT_TRUE(manager.shouldRecord("Boolean", nullptr));
  manager.pushSettings(false, true);
  EXPECT_FALSE(manager.shouldRecord("Boolean", nullptr));
  manager.popSettings();
  manager.popSettings();
  manager.popSettings();
  EXPECT_FALSE(manager.shouldRecord("Boolean", nullptr));
  EXPECT_TRUE(manager.shouldRecord("Sweep", nullptr));
  try {
    manager.popSettings();
    ADD_FAILURE() << "popped an empty settings stack";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(KvReplayManager, FailedWritesChangeNothingAndTheFileCapStopsRecording) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  ReplayManager manager(settings);
  ListenerRecords listener;
  listener.failWrites = true;
  manager.setListener(&listener);
  PlainOperator a(u"Sweep");
  EXPECT_FALSE(manager.beginOperator(&a));
  EXPECT_EQ(manager.depth(), 2) << "the operator is on the stack all the same";
  EXPECT_FALSE(manager.endOperator(&a));
  EXPECT_EQ(manager.depth(), 1);

  listener.failWrites = false;
  manager.setFileLimit(manager.fileCount() + 2);
  PlainOperator b(u"Sweep"), c(u"Sweep");
  ASSERT_TRUE(manager.shouldRecord("Sweep", nullptr));
  manager.beginOperator(&b);
  manager.endOperator(&b);
  ASSERT_TRUE(manager.shouldRecord("Sweep", nullptr));
  manager.beginOperator(&c);
  // The second file reached the cap: c still ends into its file, nothing new is asked for.
  EXPECT_FALSE(manager.shouldRecord("Sweep", nullptr));
  EXPECT_TRUE(manager.endOperator(&c));
  EXPECT_EQ(listener.lines.back(), "out 3-Sweep.replay 1 Sweep");
  manager.configure(settings);
  EXPECT_FALSE(manager.shouldRecord("Sweep", nullptr)) << "the cap holds for the process";
}

// Storing the object already held, under another kind or ownership, must keep it alive and held
// once: ASan reports a use after free or a double delete otherwise.
TEST(KvGeReplayEntityRef, StoringTheHeldObjectAgainChangesOnlyTagAndOwnership) {
  KvGeEntity3d* object = KvGePlane().copy().release();  // a plain object, deleted as one
  {
    KvGeReplayEntityRef ref;
    ref.setCurve3d(object, true);
    ref.setSurface(object, true);
    EXPECT_EQ(ref.kind(), KvGeReplayEntityRef::kSurface);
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
  KvArray<double> weights;
  weights.pushBack(2.5);
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(
      KvGeReplayNurbSurfaceModification::createForSet(
          plane, 1, 1, 0, 0, 2, 2, KvArray<KvGePoint3d>(), weights, KvGeKnotSequence(1e-9),
          KvGeKnotSequence(1e-9), KvGeTolerance{1e-10, 1e-10}, "set"));
  plane.set(KvGePoint3d(0, 0, 5), KvGeVector3d(0, 0, 1));
  op->output.setSurface(&plane, false);

  ASSERT_NE(op->input.entity3d(), nullptr);
  EXPECT_TRUE(op->input.owns());
  EXPECT_NE(op->input.entity3d(), &plane);
  EXPECT_TRUE(op->input.entity3d()->isOn(KvGePoint3d(7, 7, 1)));
  EXPECT_FALSE(op->input.entity3d()->isOn(KvGePoint3d(7, 7, 5)));
  EXPECT_EQ(op->output.entity3d(), &plane);
  EXPECT_FALSE(op->output.owns());
  EXPECT_EQ(op->operationName, KvString(u"set"));
  ASSERT_EQ(op->weights.length(), 1);
  EXPECT_EQ(op->weights[0], 2.5);
  // A null pointer empties the slot (and frees the owned copy).
  op->input.setSurface(nullptr, true);
  EXPECT_EQ(op->input.kind(), KvGeReplayEntityRef::kEmpty);
}

// Keeps what an intersector's operator held when its output was written.
class IntersectorCapture : public RecordingTest {
 protected:
  void onOutput(const KvReplay::Operator& op) override {
    auto* x = dynamic_cast<const KvGeReplayGeometryIntersector*>(&op);
    if (!x) return;
    Output o;
    o.isAnalytic = x->isAnalytic;
    o.success = x->success;
    o.resultCount = x->results.length();
    for (int32_t i = 0; i < 2; ++i)
      o.sides[i] = x->curve3d[i].get() ? static_cast<const void*>(x->curve3d[i].get())
                                       : static_cast<const void*>(x->surface[i].get());
    o.domain0 = x->domain[0].u;
    o.skipEnds = x->settings.skipEndPointsFromResult;
    outputs.push_back(o);
  }
  struct Output {
    bool isAnalytic = false;
    bool success = false;
    int32_t resultCount = -1;
    const void* sides[2] = {nullptr, nullptr};
    KvGeParamInterval domain0;
    bool skipEnds = false;
  };
  // Nested intersections (a section curve met with an arc) are recorded too.
  std::vector<Output> outputs;
};

TEST_F(IntersectorCapture, EachIntersectorRecordsItsRunUnderItsOwnName) {
  const double pi = 3.14159265358979323846;
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -pi / 2, pi / 2, -pi, pi);
  const KvGeLineSeg3d segment(KvGePoint3d(-5, 0.5, 0), KvGePoint3d(5, 0.5, 0));
  const KvGeLineSeg3d upright(KvGePoint3d(1, -5, 0), KvGePoint3d(1, 5, 0));
  const KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  const KvGeRange whole{0.0, 1.0};
  const KvGeRange open{-1e100, 1e100};
  // Which intersector runs: 0 curve/surface, 1 curve pair, 2 surface/surface.
  const auto runOne = [&](int32_t which, bool algorithms) {
    KvGeIntersectionSettings settings;
    settings.initWithAlgorithms(algorithms);
    settings.setSkipEndPointsFromResult(true);
    if (which == 0) {
      KvGeGeometryIntersector x;
      x.applySettings(settings);
      x.setCurve(&segment, whole, true);
      x.setSurface(&sphere, open, open, nullptr);
      return x.run();
    }
    if (which == 1) {
      KvGeCurvePairIntersector x;
      x.setSettings(settings);
      x.setCurve(0, &segment, whole, true);
      x.setCurve(1, &upright, whole, true);
      return x.run();
    }
    KvGeSurfacesIntersector x;
    x.applySettings(settings);
    x.setSurface(0, &plane, open, open);
    x.setSurface(1, &sphere, open, open);
    return x.run();
  };
  struct Case {
    const char* detail;
    int32_t which;
    const void* side0;
    const void* side1;
    int32_t results;
  };
  const Case cases[] = {
      {"CurveSurfaceIntersections", 0, &segment, &sphere, 2},
      {"CurvesIntersections", 1, &segment, &upright, 1},
      {"SurfacesIntersections", 2, &plane, &sphere, 1},
  };
  for (const Case& c : cases) {
    ReplayManager::Settings settings;
    settings.whiteList = {std::string("Intersections:") + c.detail};
    for (const bool algorithms : {true, false}) {
      enable(settings);
      outputs.clear();
      for (int32_t which = 0; which < 3; ++which)
        EXPECT_EQ(runOne(which, algorithms), algorithms) << c.detail << " " << which;
      // Of the three runs only the named intersector's is recorded, with its operands and answer.
      const Output* found = nullptr;
      for (const Output& o : outputs) {
        for (const Case& other : cases)
          if (o.sides[0] == other.side0 && o.sides[1] == other.side1)
            EXPECT_EQ(other.which, c.which) << c.detail << " recorded " << other.detail;
        if (o.sides[0] == c.side0 && o.sides[1] == c.side1) {
          EXPECT_EQ(found, nullptr) << c.detail << " recorded twice";
          found = &o;
        }
      }
      ASSERT_NE(found, nullptr) << c.detail;
      const auto& [isAnalytic, success, resultCount, sides, domain0, skipEnds] = *found;
      EXPECT_EQ(success, algorithms) << c.detail;
      EXPECT_EQ(isAnalytic, algorithms) << c.detail;
      EXPECT_EQ(resultCount, algorithms ? c.results : 0) << c.detail;
      EXPECT_TRUE(skipEnds) << c.detail;
      if (c.which < 2) {
        EXPECT_EQ(domain0.lowerBound, 0.0) << c.detail;
        EXPECT_EQ(domain0.upperBound, 1.0) << c.detail;
      }
    }
  }
}

}  // namespace

}  // namespace kvgereplayhookstest
