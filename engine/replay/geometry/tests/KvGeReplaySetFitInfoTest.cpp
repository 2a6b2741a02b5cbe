// "setfitinfo" records: the keys of each method in their order, the arguments read back in the
// method's order, the replayed edit compared with the same edit made directly, a method the
// curve's dimension lacks, and the enumeration texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplaysetfitinfotest {

namespace {

std::vector<std::string> fitKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// Two stored arguments hold the same type and the same value, bit for bit.
template <class T>
bool fitSame(const T& a, const T& b) {
  return a == b;
}
bool fitSame(const std::monostate&, const std::monostate&) { return true; }
bool fitSame(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x == b.x && a.y == b.y; }
bool fitSame(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool fitSame(const KvGeTolerance& a, const KvGeTolerance& b) {
  return a.equalPoint == b.equalPoint && a.equalVector == b.equalVector;
}
bool fitSame(const KvGeParamInterval& a, const KvGeParamInterval& b) { return a.equals(b); }
template <class T>
bool fitSame(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!fitSame(a[i], b[i])) return false;
  return true;
}
bool fitSameArgument(const KvGeReplayValue& a, const KvGeReplayValue& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        return fitSame(left, std::get<T>(b));
      },
      a);
}

KvGeNurbCurve3d fitCurve3d() {
  KvArray<KvGePoint3d> points;
  points.pushBack(KvGePoint3d(0, 0, 0));
  points.pushBack(KvGePoint3d(1, 2, 0));
  points.pushBack(KvGePoint3d(3, 1, 1));
  points.pushBack(KvGePoint3d(5, 3, 0));
  return KvGeNurbCurve3d(points, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), true, true,
                         KvGe::kChord);
}

KvGeNurbCurve2d line2d() {
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint2d> points;
  points.pushBack(KvGePoint2d(0, 0));
  points.pushBack(KvGePoint2d(4, 2));
  return KvGeNurbCurve2d(1, KvGeKnotSequence(4, knots, 1e-9), points);
}

class FitRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplaySetFitInfo> readBack(KvJsonData::JNode* input) {
    auto op = std::make_unique<KvGeReplaySetFitInfo>();
    op->readInput(input);
    return op;
  }

  KvJsonData::JFile file;
};

}  // namespace

TEST_F(FitRecords, ARecordedFitPointEditWritesItsKeysAndReplaysToTheSameCurve) {
  KvGeNurbCurve3d live = fitCurve3d();
  const KvGePoint3d moved(1, 3, -1);
  std::unique_ptr<KvGeReplaySetFitInfo> op(
      KvGeReplaySetFitInfo::createFitPoint3d(live, 1, moved, "setFitPointAt"));
  // As the site stores it: the edit on the live curve, its result and the curve after it.
  op->result = live.setFitPointAt(1, moved);
  op->output.setCurve3d(&live, false);

  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(fitKeysOf(input), (std::vector<std::string>{"geometry_input", "type", "operationName",
                                                        "index", "point3d"}));
  KvJsonData::Reader r(input);
  EXPECT_EQ(r.getString("type"), KvString(u"curve3d"));
  KvJsonData::JNode* output = op->writeOutput(file, false);
  EXPECT_EQ(fitKeysOf(output),
            (std::vector<std::string>{"operationName", "type", "result", "object"}));
  KvJsonData::Reader o(output);
  EXPECT_TRUE(o.getBool("result"));

  std::unique_ptr<KvGeReplaySetFitInfo> read = readBack(input);
  EXPECT_EQ(read->method, KvString(u"setFitPointAt"));
  ASSERT_EQ(read->arguments.size(), 2u);
  EXPECT_EQ(std::get<int32_t>(read->arguments[0]), 1);
  EXPECT_EQ(std::get<KvGePoint3d>(read->arguments[1]), moved);

  // Replayed on the copy taken before the edit, the edit makes the live curve again.
  op->run();
  EXPECT_TRUE(std::get<bool>(op->result));
  ASSERT_EQ(op->output.kind(), KvGeReplayEntityRef::kCurve3d);
  EXPECT_TRUE(op->output.owns());
  const auto& again = *static_cast<const KvGeNurbCurve3d*>(op->output.entity3d());
  KvGePoint3d fit;
  ASSERT_TRUE(again.getFitPointAt(1, fit));
  EXPECT_EQ(fit, moved);
  for (double t : {0.1, 0.5, 0.9}) {
    const double u = again.startParam() + t * (again.endParam() - again.startParam());
    EXPECT_LT(again.evalPoint(u).distanceTo(live.evalPoint(u)), 1e-9) << t;
  }
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_TRUE(verdict.message.isEmpty());
}

TEST_F(FitRecords, AFitDataRecordReadBackReplaysTheSameCurve) {
  KvGeNurbCurve3d live;
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(3, 0, 2)})
    points.pushBack(p);
  const KvGeVector3d s(1, 0, 0), e(0, 0, 1);
  const KvGeTolerance tol{1e-7, 1e-7};
  std::unique_ptr<KvGeReplaySetFitInfo> op(
      KvGeReplaySetFitInfo::createFitData1For3d(live, points, s, e, tol));
  live.setFitData(points, s, e, tol);
  op->output.setCurve3d(&live, false);
  KvJsonData::JNode* output = op->writeOutput(file, false);
  EXPECT_EQ(fitKeysOf(output), (std::vector<std::string>{"operationName", "type", "object"}))
      << "setFitData1 has no result";

  std::unique_ptr<KvGeReplaySetFitInfo> replay = readBack(op->writeInput(file));
  replay->run();
  ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve3d);
  const auto& again = *static_cast<const KvGeNurbCurve3d*>(replay->output.entity3d());
  ASSERT_EQ(again.numFitPoints(), 3);
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    const double u = again.startParam() + t * (again.endParam() - again.startParam());
    const double v = live.startParam() + t * (live.endParam() - live.startParam());
    EXPECT_LT(again.evalPoint(u).distanceTo(live.evalPoint(v)), 1e-9) << t;
  }
}

TEST_F(FitRecords, EachMethodWritesItsKeysInOrderAndReadsThemBack) {
  using Fit = KvGeReplaySetFitInfo;
  const KvGeNurbCurve3d curve = fitCurve3d();
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(4, 0, 1)})
    points.pushBack(p);
  const KvGeTolerance tol{1e-6, 1e-5};
  const KvGeVector3d s(1, 1, 0), e(0, 0, 1);
  const double knotValues[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  const KvGeKnotSequence knots(9, knotValues, 1e-9);
  const struct {
    const char* method;
    std::function<Fit*()> make;
    std::vector<std::string> keys;
    bool result;
  } rows[] = {
      {"setFitPointAt",
       [&] { return Fit::createFitPoint3d(curve, 1, KvGePoint3d(1, 3, 0), "setFitPointAt"); },
       {"index", "point3d"},
       true},
      {"addFitPointAt",
       [&] { return Fit::createFitPoint3d(curve, 4, KvGePoint3d(6, 2, 0), "addFitPointAt"); },
       {"index", "point3d"},
       true},
      {"deleteFitPointAt", [&] { return Fit::createDeleteFitPoint3d(curve, 2); }, {"index"}, true},
      {"setFitTolerance", [&] { return Fit::createFitTolerance3d(curve, tol); }, {"tol"}, true},
      {"setFitTangents1",
       [&] { return Fit::createFitTangents3d(curve, s, e); },
       {"startTangent", "endTangent"},
       true},
      {"setFitTangents2",
       [&] { return Fit::createFitTangentsDefined3d(curve, s, e, true, false); },
       {"startTangent", "endTangent", "startTangentDefined", "endTangentDefined"},
       true},
      {"setFitKnotParameterization",
       [&] { return Fit::createKnotParameterization3d(curve, 16, "setFitKnotParameterization"); },
       {"FitKnotParameterization"},
       true},
      {"buildFitData",
       [&] { return Fit::createKnotParameterization3d(curve, 1, "buildFitData"); },
       {"FitKnotParameterization"},
       true},
      {"setFitData1",
       [&] { return Fit::createFitData1For3d(curve, points, s, e, tol); },
       {"tolerance", "startTangent", "endTangent", "points"},
       false},
      {"setFitData2",
       [&] { return Fit::createFitData2For3d(curve, points, s, e, 2, tol); },
       {"tolerance", "startTangent", "endTangent", "FitKnotParameterization", "points"},
       false},
      {"setFitData3",
       [&] { return Fit::createFitData3For3d(curve, knots, points, s, e, tol, false); },
       {"tolerance", "startTangent", "endTangent", "vector", "isPeriodic", "points"},
       false},
      {"setFitData4",
       [&] { return Fit::createFitData4For3d(curve, 3, points, tol); },
       {"tolerance", "degree", "points"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    std::unique_ptr<Fit> op(row.make());
    EXPECT_EQ(op->method, KvString(row.method, kvCodePageSystem));
    ASSERT_EQ(op->input.kind(), KvGeReplayEntityRef::kCurve3d);
    EXPECT_TRUE(op->input.owns()) << "the input is a copy of the curve before the edit";
    EXPECT_NE(op->input.entity3d(), &curve);
    op->output.setCurve3d(&curve, false);
    KvJsonData::JNode* input = op->writeInput(file);
    std::vector<std::string> keys = {"geometry_input", "type", "operationName"};
    keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    EXPECT_EQ(fitKeysOf(input), keys);
    const std::vector<std::string> outputKeys = fitKeysOf(op->writeOutput(file, false));
    EXPECT_EQ(outputKeys.size(), row.result ? 4u : 3u);
    // The arguments come back as they were given, each of its type.
    std::unique_ptr<KvGeReplaySetFitInfo> replay = readBack(input);
    ASSERT_EQ(replay->arguments.size(), op->arguments.size());
    for (size_t i = 0; i < op->arguments.size(); ++i) {
      EXPECT_EQ(replay->arguments[i].index(), op->arguments[i].index()) << i;
      EXPECT_TRUE(fitSameArgument(replay->arguments[i], op->arguments[i])) << i;
    }
    // Written again from what was read: the same keys and values.
    KvJsonData::JNode* rewritten = replay->writeInput(file);
    EXPECT_EQ(fitKeysOf(rewritten), keys);
    replay->run();
    EXPECT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve3d);
  }
}

TEST_F(FitRecords, The2dFactoriesRecordTheMethodAndItsPlaneKeys) {
  using Fit = KvGeReplaySetFitInfo;
  const KvGeNurbCurve2d curve = line2d();
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(2, 1), KvGePoint2d(4, 0)})
    points.pushBack(p);
  const KvGeTolerance tol{1e-6, 1e-6};
  const KvGeVector2d s(1, 1), e(1, -1);
  const double knotValues[] = {0, 0, 0, 0.5, 1, 1, 1};
  const KvGeKnotSequence knots(7, knotValues, 1e-9);
  const struct {
    const char* method;
    std::function<Fit*()> make;
    std::vector<std::string> keys;
  } rows[] = {
      {"setFitPointAt",
       [&] { return Fit::createFitPoint2d(curve, 0, KvGePoint2d(1, 1), "setFitPointAt"); },
       {"index", "point2d"}},
      {"addFitPointAt",
       [&] { return Fit::createFitPoint2d(curve, 1, KvGePoint2d(3, 3), "addFitPointAt"); },
       {"index", "point2d"}},
      {"deleteFitPointAt", [&] { return Fit::createDeleteFitPoint2d(curve, 0); }, {"index"}},
      {"setFitTolerance", [&] { return Fit::createFitTolerance2d(curve, tol); }, {"tol"}},
      {"setFitTangents1",
       [&] { return Fit::createFitTangents2d(curve, s, e); },
       {"startTangent", "endTangent"}},
      {"setFitKnotParameterization",
       [&] { return Fit::createKnotParameterization2d(curve, 2); },
       {"FitKnotParameterization"}},
      {"setFitData1",
       [&] { return Fit::createFitData1For2d(curve, points, s, e, tol); },
       {"tolerance", "startTangent", "endTangent", "points"}},
      {"setFitData2",
       [&] { return Fit::createFitData2For2d(curve, points, s, e, 1, tol); },
       {"tolerance", "startTangent", "endTangent", "FitKnotParameterization", "points"}},
      {"setFitData3",
       [&] { return Fit::createFitData3For2d(curve, knots, points, s, e, tol, false); },
       {"tolerance", "startTangent", "endTangent", "vector", "isPeriodic", "points"}},
      {"setFitData4",
       [&] { return Fit::createFitData4For2d(curve, 2, points, tol); },
       {"tolerance", "degree", "points"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    std::unique_ptr<Fit> op(row.make());
    EXPECT_EQ(op->method, KvString(row.method, kvCodePageSystem));
    ASSERT_EQ(op->input.kind(), KvGeReplayEntityRef::kCurve2d);
    EXPECT_TRUE(op->input.owns());
    KvJsonData::JNode* input = op->writeInput(file);
    std::vector<std::string> keys = {"geometry_input", "type", "operationName"};
    keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    EXPECT_EQ(fitKeysOf(input), keys);
    KvJsonData::Reader r(input);
    EXPECT_EQ(r.getString("type"), KvString(u"curve2d"));
    // Read back, the arguments are those the factory stored, of the same plane types.
    std::unique_ptr<Fit> replay = readBack(input);
    ASSERT_EQ(replay->arguments.size(), op->arguments.size());
    for (size_t i = 0; i < op->arguments.size(); ++i)
      EXPECT_TRUE(fitSameArgument(replay->arguments[i], op->arguments[i])) << i;
  }
}

TEST_F(FitRecords, EnumerationsAreWrittenByName) {
  const KvGeNurbCurve3d curve = fitCurve3d();
  std::unique_ptr<KvGeReplaySetFitInfo> op(KvGeReplaySetFitInfo::createKnotParameterization3d(
      curve, 16, "setFitKnotParameterization"));
  KvJsonData::Reader r(op->writeInput(file));
  EXPECT_EQ(r.getString("FitKnotParameterization"), KvString(u"notDefinedKnotParam"));
  const struct {
    int32_t value;
    const char* name;
  } names[] = {{0, "chord"},
               {1, "sqrtChord"},
               {2, "uniform"},
               {15, "customParameterization"},
               {16, "notDefinedKnotParam"}};
  for (const auto& n : names) {
    EXPECT_STREQ(kvEnumName(n.value, kvGeReplayKnotParameterizationNames), n.name);
    EXPECT_EQ(int32_t(kvEnumValue(n.name, kvGeReplayKnotParameterizationNames)), n.value);
  }
  EXPECT_EQ(kvEnumValue("spline", kvGeReplayKnotParameterizationNames), kvJsonUnknownEnum);
}

TEST_F(FitRecords, AMethodThe2dCurveLacksCallsNothing) {
  const KvGeNurbCurve2d curve = line2d();
  // There is no 2D factory of this method: the record is written by hand around a 2D input.
  std::unique_ptr<KvGeReplaySetFitInfo> op(
      KvGeReplaySetFitInfo::createFitTangents2d(curve, KvGeVector2d(1, 0), KvGeVector2d(0, 1)));
  // The 2D keys: tangents of two components.
  KvJsonData::JNode* input = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(input);
    kvGeWriteReplayOperand(w, "geometry_input", op->input);
    w.addString("type", KvString(u"curve2d"));
    w.addString("operationName", KvString(u"setFitTangents2"));
    for (const char* key : {"startTangent", "endTangent"}) {
      w.addArray(key, true);
      w.addNumber(nullptr, 1.0);
      w.addNumber(nullptr, 0.0);
      w.exitNode();
    }
    w.addBool("startTangentDefined", true);
    w.addBool("endTangentDefined", false);
  }
  std::unique_ptr<KvGeReplaySetFitInfo> replay = readBack(input);
  EXPECT_TRUE(std::holds_alternative<KvGeVector2d>(replay->arguments[0]));
  replay->run();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(replay->result)) << "nothing was called";
  ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve2d);
  const auto& out = *static_cast<const KvGeCurve2d*>(replay->output.entity2d());
  for (double t : {0.0, 0.3, 1.0})
    EXPECT_LT(out.evalPoint(t).distanceTo(curve.evalPoint(t)), 1e-12) << "the copy unchanged";

  // An input that holds no NURBS curve cannot be replayed.
  KvGeReplaySetFitInfo empty;
  EXPECT_THROW(empty.run(), KvError);
  EXPECT_TRUE(empty.validate().ok);
}

}  // namespace kvgereplaysetfitinfotest
