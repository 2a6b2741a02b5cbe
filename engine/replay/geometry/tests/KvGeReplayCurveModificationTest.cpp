// "curve2d3dmodification" records: edits of live NURBS curves recorded through their methods,
// written with each method's keys, read back and replayed to the same curve; intersections with
// their recorded tolerance; the queries and names no site records; documents the readers refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgereplaycurvemodificationtest {

namespace {

using Keys = std::vector<std::string>;
using Modification = KvGeReplayCurve2d3dModification;

Keys modKeysOf(KvJsonData::JNode* node) {
  Keys keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// A cubic through (0,0,0) .. (6,0,0) bending up and out, over [0, 1] with one inner knot.
KvGeNurbCurve3d modCubic3d() {
  const double knots[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 3, 1),
                               KvGePoint3d(5, 2, 0), KvGePoint3d(6, 0, 0)})
    points.pushBack(p);
  return KvGeNurbCurve3d(3, KvGeKnotSequence(9, knots, 1e-9), points, false);
}

// Its shadow in the plane: an arch from (0,0) to (6,0) above the x axis, highest near y = 2.6.
KvGeNurbCurve2d modCubic2d() {
  const double knots[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 3),
                               KvGePoint2d(5, 2), KvGePoint2d(6, 0)})
    points.pushBack(p);
  return KvGeNurbCurve2d(3, KvGeKnotSequence(9, knots, 1e-9), points);
}

// Keeps the record of the first "curve2d3dmodification" operator that ends, written while the
// operator is alive.
class ModRecorder : public KvReplayTestListener {
 public:
  ModRecorder() {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::Settings on;
    on.enabled = true;
    on.whiteList = {"curve2d3dmodification"};
    ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs);
    ReplayManager::instance().configure(on);
    ReplayManager::instance().setListener(this);
  }
  ~ModRecorder() override { stop(); }
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    ++ended;
    if (input) return;
    input = op.writeInput(file);
    output = op.writeOutput(file, false);
  }

  KvJsonData::JFile file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
  int ended = 0;

 private:
  ReplayManager::Settings saved_;
  bool stopped_ = false;
};

std::unique_ptr<Modification> modReadBack(KvJsonData::JNode* input) {
  ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs);
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "curve2d3dmodification");
  EXPECT_NE(codec, nullptr);
  std::unique_ptr<KvReplay::Operator> made(codec->create());
  made->readInput(input);
  return std::unique_ptr<Modification>(static_cast<Modification*>(made.release()));
}

// The largest distance between the curves at 21 parameters over the first's interval.
template <class Curve>
double modLargestGap(const Curve& a, const Curve& b) {
  double largest = 0.0;
  for (int32_t i = 0; i <= 20; ++i) {
    const double t = a.startParam() + (a.endParam() - a.startParam()) * i / 20;
    largest = std::max(largest, a.evalPoint(t).distanceTo(b.evalPoint(t)));
  }
  return largest;
}

class CurveModificationRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }
};

// A code raised with a text of its own travels as the text's previous error.
KvResult modErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

}  // namespace

TEST_F(CurveModificationRecords, RecordedEditsWriteTheirKeysAndReplayToTheLiveCurve) {
  const Keys head = {"object", "type", "operationName"};
  const Keys withObject = {"type", "operationName", "object"};
  const Keys withResult = {"type", "operationName", "object", "result"};
  struct Row {
    const char* method;
    bool flat;
    std::function<bool(KvGeNurbCurve3d&)> edit3d;
    std::function<bool(KvGeNurbCurve2d&)> edit2d;
    Keys inputKeys;
    Keys outputKeys;
  };
  const KvArray<KvGePoint2d> setPoints{KvGePoint2d(0, 0), KvGePoint2d(2, 4), KvGePoint2d(4, 0)};
  const double setKnots[] = {0, 0, 0, 2, 2, 2};
  const Row rows[] = {
      {"makeRational",
       false,
       [](KvGeNurbCurve3d& c) { return c.makeRational(0.5), true; },
       nullptr,
       {"weight"},
       withObject},
      {"elevateDegree",
       true,
       nullptr,
       [](KvGeNurbCurve2d& c) { return c.elevateDegree(1), true; },
       {"plusDegree"},
       withObject},
      {"insertKnot",
       false,
       [](KvGeNurbCurve3d& c) { return c.insertKnot(0.3), true; },
       nullptr,
       {"knot"},
       withObject},
      {"addKnot",
       true,
       nullptr,
       [](KvGeNurbCurve2d& c) { return c.addKnot(0.7), true; },
       {"knot"},
       withObject},
      {"hardTrimByParams",
       false,
       [](KvGeNurbCurve3d& c) { return c.hardTrimByParams(0.2, 0.8), true; },
       nullptr,
       {"newStartParam", "newEndParam"},
       withObject},
      {"set",
       true,
       nullptr,
       [&](KvGeNurbCurve2d& c) {
         return c.set(2, setPoints, KvGeKnotSequence(6, setKnots, 1e-9),
                      KvArray<double>{1.0, 0.5, 1.0}, false),
                true;
       },
       {"degree", "knot", "control_points", "weights", "isPeriodic"},
       withObject},
      {"setEvalMode",
       false,
       [](KvGeNurbCurve3d& c) { return c.setEvalMode(true), true; },
       nullptr,
       {"evalMode"},
       withObject},
      {"addControlPointAt",
       true,
       nullptr,
       [](KvGeNurbCurve2d& c) { return c.addControlPointAt(0.25, KvGePoint2d(1, 3), 1.0); },
       {"knot", "point2d", "weight"},
       withResult},
      {"addControlPointAt",
       false,
       [](KvGeNurbCurve3d& c) { return c.addControlPointAt(0.75, KvGePoint3d(5, 3, 1), 1.0); },
       nullptr,
       {"knot", "point3d", "weight"},
       withResult},
      {"deleteControlPointAt",
       false,
       [](KvGeNurbCurve3d& c) { return c.deleteControlPointAt(2); },
       nullptr,
       {"index"},
       withResult},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + (row.flat ? " 2d" : " 3d"));
    KvGeNurbCurve3d live3d = modCubic3d();
    KvGeNurbCurve2d live2d = modCubic2d();
    ModRecorder recorder;
    const bool answer = row.flat ? row.edit2d(live2d) : row.edit3d(live3d);
    recorder.stop();
    ASSERT_EQ(recorder.ended, 1);
    ASSERT_NE(recorder.input, nullptr);
    Keys expected = head;
    expected.insert(expected.end(), row.inputKeys.begin(), row.inputKeys.end());
    EXPECT_EQ(modKeysOf(recorder.input), expected);
    EXPECT_EQ(modKeysOf(recorder.output), row.outputKeys);
    KvJsonData::Reader in(recorder.input);
    EXPECT_EQ(in.getString("type"), KvString(row.flat ? u"curve2d" : u"curve3d"));
    EXPECT_EQ(in.getString("operationName"), KvString(row.method, kvCodePageUtf8));
    KvJsonData::Reader out(recorder.output);
    if (row.outputKeys.back() == "result") EXPECT_EQ(out.getBool("result"), answer);

    // Replayed on the copy of the curve before the edit, the edit gives the live curve again.
    std::unique_ptr<Modification> replay = modReadBack(recorder.input);
    replay->run();
    const KvReplay::Verdict verdict = replay->validate();
    EXPECT_TRUE(verdict.ok);
    EXPECT_TRUE(verdict.message.isEmpty());
    if (row.outputKeys.back() == "result") {
      ASSERT_NE(std::get_if<bool>(&replay->result), nullptr);
      EXPECT_EQ(std::get<bool>(replay->result), answer);
    }
    ASSERT_TRUE(replay->output.owns());
    if (row.flat) {
      ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve2d);
      const auto& again = *static_cast<const KvGeNurbCurve2d*>(replay->output.entity2d());
      EXPECT_EQ(again.numControlPoints(), live2d.numControlPoints());
      EXPECT_EQ(again.degree(), live2d.degree());
      EXPECT_DOUBLE_EQ(again.endParam(), live2d.endParam());
      EXPECT_LT(modLargestGap(again, live2d), 1e-12);
    } else {
      ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve3d);
      const auto& again = *static_cast<const KvGeNurbCurve3d*>(replay->output.entity3d());
      EXPECT_EQ(again.numControlPoints(), live3d.numControlPoints());
      EXPECT_EQ(again.isRational(), live3d.isRational());
      EXPECT_EQ(again.evalMode(), live3d.evalMode());
      EXPECT_DOUBLE_EQ(again.startParam(), live3d.startParam());
      EXPECT_LT(modLargestGap(again, live3d), 1e-12);
    }
    // What the replay writes has the keys the recording wrote.
    KvJsonData::JFile again;
    EXPECT_EQ(modKeysOf(replay->writeOutput(again, false)), row.outputKeys);
  }
}

TEST_F(CurveModificationRecords, TheRecordedRationalWeightIsTheOneReplayed) {
  // A uniform weight leaves the points where they are: the weight shows only in the record.
  for (const double weight : {0.25, 4.0}) {
    KvGeNurbCurve3d live = modCubic3d();
    ModRecorder recorder;
    live.makeRational(weight);
    recorder.stop();
    ASSERT_NE(recorder.input, nullptr);
    KvJsonData::Reader in(recorder.input);
    EXPECT_EQ(in.getNumber("weight"), weight);
    std::unique_ptr<Modification> replay = modReadBack(recorder.input);
    ASSERT_EQ(replay->arguments.size(), 1u);
    EXPECT_EQ(std::get<double>(replay->arguments[0]), weight);
    replay->run();
    const auto& again = *static_cast<const KvGeNurbCurve3d*>(replay->output.entity3d());
    ASSERT_TRUE(again.isRational());
    EXPECT_EQ(again.weightAt(0), weight);
    EXPECT_EQ(again.weightAt(0), live.weightAt(0));
  }
}

TEST_F(CurveModificationRecords, IntersectionsReplayWithTheirLineAndTolerance) {
  const KvGeNurbCurve2d arch = modCubic2d();
  // The line y = 1 crosses the arch twice; the points must lie on both.
  const KvGeLine2d line(KvGePoint2d(-1, 1), KvGeVector2d(1, 0));
  // A circle through the arch's ends, bulging below it: it meets the arch at its two ends.
  const KvGeCircArc2d circle(KvGePoint2d(3, 4), 5.0);
  struct Row {
    const char* name;
    const KvGeCurve2d* other;
    KvGeTolerance tol;
    const char* otherType;
  };
  const Row rows[] = {{"line", &line, KvGeTolerance{1e-6, 1e-5}, "line2d"},
                      {"circle", &circle, KvGeTolerance{1e-9, 1e-8}, "circarc2d"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModRecorder recorder;
    KvArray<KvGePoint2d> points;
    KvArray<double> params;
    bool found = false;
    if (row.other == &line) {
      found = arch.intersectWith(line, points, row.tol, &params);
    } else {
      found = arch.intersectWith(circle, params, row.tol) > 0;
      for (const double t : params)
        points.pushBack(arch.evalPoint(t));
    }
    recorder.stop();
    ASSERT_TRUE(found);
    ASSERT_EQ(points.length(), 2);
    for (const KvGePoint2d& p : points) {
      if (row.other == &line)
        EXPECT_NEAR(p.y, 1.0, 1e-6);
      else
        EXPECT_NEAR(p.distanceTo(KvGePoint2d(3, 4)), 5.0, 1e-6);
    }
    ASSERT_NE(recorder.input, nullptr);
    EXPECT_EQ(modKeysOf(recorder.input),
              (Keys{"object", "type", "operationName", "line2d", "tolerance"}));
    EXPECT_EQ(modKeysOf(recorder.output),
              (Keys{"type", "operationName", "result", "points", "an_array_of_parameter"}));
    KvJsonData::Reader in(recorder.input);
    in.enterObject("line2d");
    EXPECT_EQ(in.getString("type"), KvString(row.otherType, kvCodePageUtf8));
    in.exitNode();

    std::unique_ptr<Modification> replay = modReadBack(recorder.input);
    EXPECT_EQ(replay->tolerance.equalPoint, row.tol.equalPoint);
    EXPECT_EQ(replay->tolerance.equalVector, row.tol.equalVector);
    replay->run();
    EXPECT_EQ(replay->output.kind(), KvGeReplayEntityRef::kEmpty) << "a query keeps no curve";
    ASSERT_NE(std::get_if<bool>(&replay->result), nullptr);
    EXPECT_TRUE(std::get<bool>(replay->result));
    ASSERT_EQ(replay->points2d.size(), 2u);
    ASSERT_EQ(replay->parameters.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_LT(replay->points2d[i].distanceTo(points[int32_t(i)]), 1e-9);
      EXPECT_NEAR(replay->parameters[i], params[int32_t(i)], 1e-9);
    }
    // The written output holds what was found, in the same order.
    KvJsonData::Reader out(recorder.output);
    EXPECT_TRUE(out.getBool("result"));
    EXPECT_EQ(out.enterArray("an_array_of_parameter"), 2);
    EXPECT_NEAR(out.getNumber(nullptr), params[0], 1e-15);
  }
}

TEST_F(CurveModificationRecords, QueriesJoinsAndUnknownNamesReplayAsTheirTableSays) {
  // A kink at 0.5: the inner knot three times over a cubic, the points turning a corner there.
  const double knots[] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(3, 0, 0),
        KvGePoint3d(3, 1, 0), KvGePoint3d(3, 2, 0), KvGePoint3d(3, 3, 0)})
    points.pushBack(p);
  const KvGeNurbCurve3d kinked(3, KvGeKnotSequence(11, knots, 1e-9), points, false);
  const KvGeNurbCurve3d cubic = modCubic3d();
  // Continues the cubic from (6, 0, 0) on to (8, 0, 0).
  KvArray<KvGePoint3d> tail{KvGePoint3d(6, 0, 0), KvGePoint3d(8, 0, 0)};
  const double tailKnots[] = {0, 0, 1, 1};
  const KvGeNurbCurve3d straight(1, KvGeKnotSequence(4, tailKnots, 1e-9), tail, false);
  const KvGeLine2d across(KvGePoint2d(0, 1), KvGeVector2d(1, 0));

  struct Row {
    const char* method;
    const KvGeNurbCurve3d* curve;
    Keys outputKeys;
  };
  const Row rows[] = {
      {"getParamsOfC1Discontinuity", &kinked, {"type", "operationName", "result", "params"}},
      {"getParamsOfG1Discontinuity", &kinked, {"type", "operationName", "result", "params"}},
      {"evalMode", &cubic, {"type", "operationName", "result"}},
      {"joinWith", &cubic, {"type", "operationName", "object"}},
      {"makeClosed", &cubic, {"type", "operationName", "object"}},
      {"twist", &cubic, {"type", "operationName"}},
      {"intersectWith",
       &cubic,
       {"type", "operationName", "result", "points", "an_array_of_parameter"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    std::unique_ptr<Modification> op(
        Modification::create(static_cast<const KvGeEntity3d&>(*row.curve), {}, row.method));
    op->tolerance = KvGeTolerance{1e-6, 1e-6};
    if (std::string(row.method) == "joinWith") op->second.setCurve3d(&straight, false);
    if (std::string(row.method) == "intersectWith") op->second.setCurve2d(&across, false);
    KvJsonData::JFile file;
    std::unique_ptr<Modification> replay = modReadBack(op->writeInput(file));
    replay->run();
    EXPECT_EQ(modKeysOf(replay->writeOutput(file, false)), row.outputKeys);
    const std::string m = row.method;
    if (m == "getParamsOfC1Discontinuity" || m == "getParamsOfG1Discontinuity") {
      EXPECT_TRUE(std::get<bool>(replay->result));
      ASSERT_EQ(replay->parameters.size(), 1u);
      EXPECT_NEAR(replay->parameters[0], 0.5, 1e-9);
      EXPECT_EQ(replay->output.kind(), KvGeReplayEntityRef::kEmpty);
    } else if (m == "evalMode") {
      EXPECT_EQ(std::get<bool>(replay->result), cubic.evalMode());
    } else if (m == "joinWith") {
      ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve3d);
      const auto& joined = *static_cast<const KvGeNurbCurve3d*>(replay->output.entity3d());
      EXPECT_LT(joined.evalPoint(joined.endParam()).distanceTo(KvGePoint3d(8, 0, 0)), 1e-9);
      EXPECT_LT(joined.evalPoint(joined.startParam()).distanceTo(KvGePoint3d(0, 0, 0)), 1e-9);
    } else if (m == "makeClosed") {
      ASSERT_EQ(replay->output.kind(), KvGeReplayEntityRef::kCurve3d);
      const auto& closed = *static_cast<const KvGeNurbCurve3d*>(replay->output.entity3d());
      EXPECT_LT(
          closed.evalPoint(closed.startParam()).distanceTo(closed.evalPoint(closed.endParam())),
          1e-9);
    } else {
      // An unknown name, or a 3D curve's intersection, calls nothing and keeps nothing.
      EXPECT_EQ(replay->output.kind(), KvGeReplayEntityRef::kEmpty);
      EXPECT_EQ(std::get_if<bool>(&replay->result), nullptr);
    }
    EXPECT_TRUE(replay->validate().ok);
  }
}

TEST_F(CurveModificationRecords, RunRefusesOperatorsWithoutTheirCurves) {
  const KvGeNurbCurve2d arch = modCubic2d();
  const KvGeNurbCurve3d cubic = modCubic3d();
  const KvGeLine2d line(KvGePoint2d(0, 1), KvGeVector2d(1, 0));
  struct Row {
    const char* name;
    std::function<Modification*()> make;
  };
  const Row rows[] = {
      {"no curve", [] { return new Modification; }},
      {"join without the other curve",
       [&] {
         return Modification::create(static_cast<const KvGeEntity2d&>(arch), {}, "joinWith");
       }},
      {"join with a curve of the other dimension",
       [&] {
         auto* op = Modification::create(static_cast<const KvGeEntity3d&>(cubic), {}, "joinWith");
         op->second.setCurve2d(&arch, false);
         return op;
       }},
      {"join with a line",
       [&] {
         auto* op = Modification::create(static_cast<const KvGeEntity2d&>(arch), {}, "joinWith");
         op->second.setCurve2d(&line, false);
         return op;
       }},
      {"intersection without the line",
       [&] {
         return Modification::create(static_cast<const KvGeEntity2d&>(arch), {}, "intersectWith");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<Modification> op(row.make());
    try {
      op->run();
      ADD_FAILURE() << "ran";
    } catch (const KvError& e) {
      EXPECT_EQ(modErrorCode(e), eNotInitializedYet);
    }
    EXPECT_EQ(op->output.kind(), KvGeReplayEntityRef::kEmpty);
  }
}

TEST_F(CurveModificationRecords, HostileDocumentsRaiseReaderErrorsOnly) {
  // A valid 2D insertKnot record, then each row spoils one part of it.
  auto numbers = [](KvJsonData::Writer& w, const char* name, std::vector<double> values) {
    w.addArray(name, true);
    for (double v : values)
      w.addNumber(nullptr, v);
    w.exitNode();
  };
  // A segment as the writer writes it, or an object of another type name.
  auto object = [&](KvJsonData::Writer& w, const char* key, const char* type) {
    if (std::string(type) == "lineseg2d") {
      KvGeJsonSerializer(w).writeCurve2d(key, KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 1)));
      return;
    }
    w.addObject(key);
    w.addString("type", KvString(type, kvCodePageUtf8));
    numbers(w, "start", {0, 0});
    numbers(w, "end", {1, 1});
    w.exitNode();
  };
  struct Row {
    const char* name;
    std::function<void(KvJsonData::Writer&)> build;
    bool readerError;
  };
  const Row rows[] = {
      {"no object",
       [&](KvJsonData::Writer& w) {
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"insertKnot"));
         w.addNumber("knot", 0.5);
       },
       false},
      {"object of no known type",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "spiral");
         w.addString("type", KvString(u"curve2d"));
       },
       false},
      {"knot missing",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"insertKnot"));
       },
       true},
      {"operation name a number",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addNumber("operationName", 3.0);
       },
       true},
      {"degree not whole",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"elevateDegree"));
         w.addNumber("plusDegree", 1.5);
       },
       true},
      {"set without weights",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"set"));
         w.addInt("degree", 1);
         numbers(w, "knot", {0, 0, 1, 1});
         w.addArray("control_points");
         numbers(w, nullptr, {0, 0});
         numbers(w, nullptr, {1, 0});
         w.exitNode();
         w.addBool("isPeriodic", false);
       },
       true},
      {"point of three numbers on a 2D curve",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"addControlPointAt"));
         w.addNumber("knot", 0.5);
         numbers(w, "point2d", {1, 2, 3});
         w.addNumber("weight", 1.0);
       },
       true},
      {"intersection without its line",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"intersectWith"));
       },
       true},
      {"intersection tolerance of text",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"intersectWith"));
         object(w, "line2d", "lineseg2d");
         w.addString("tolerance", KvString(u"fine"));
       },
       true},
      {"join without the other curve",
       [&](KvJsonData::Writer& w) {
         object(w, "object", "lineseg2d");
         w.addString("type", KvString(u"curve2d"));
         w.addString("operationName", KvString(u"joinWith"));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvJsonData::JFile doc;
    {
      KvJsonData::Writer w(doc);
      row.build(w);
    }
    try {
      modReadBack(doc.root());
      ADD_FAILURE() << "read without an error";
    } catch (const KvDataReaderError& e) {
      EXPECT_TRUE(row.readerError) << e.message();
    } catch (const KvError& e) {
      // An operand that is no curve or surface at all.
      EXPECT_FALSE(row.readerError);
      EXPECT_EQ(modErrorCode(e), eBadObjType);
    }
  }
}

}  // namespace kvgereplaycurvemodificationtest
