// "nurbsurfacemodification" and "projectcomputeisolines" records: the keys each operation
// writes in order, inputs read back and written again unchanged, runs that give the surface or
// isoline the recorded call gave, the refusals of run, and hostile inputs refused by the readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgereplaynurbsurfacemodificationtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

std::vector<std::string> nsmKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.emplace_back(p->name() ? p->name() : "");
  return keys;
}

KvGeKnotSequence nsmKnots(std::initializer_list<double> values, double tolerance = 1e-9) {
  KvArray<double> a;
  for (double d : values)
    a.append(d);
  return KvGeKnotSequence(a, tolerance);
}

// Control points in the surface's order: index i * numV + j for u index i and v index j.
struct Corners {
  P p00, p01, p10, p11;
  KvArray<P> points() const {
    KvArray<P> a;
    for (const P& p : {p00, p01, p10, p11})
      a.append(p);
    return a;
  }
  // The bilinear patch evaluated by hand.
  P at(double u, double v) const {
    const double w00 = (1 - u) * (1 - v), w01 = (1 - u) * v, w10 = u * (1 - v), w11 = u * v;
    return P(w00 * p00.x + w01 * p01.x + w10 * p10.x + w11 * p11.x,
             w00 * p00.y + w01 * p01.y + w10 * p10.y + w11 * p11.y,
             w00 * p00.z + w01 * p01.z + w10 * p10.z + w11 * p11.z);
  }
};

const Corners kNsmBefore{P(0, 0, 0), P(0, 2, 1), P(3, 0, 0), P(3, 2, -1)};
const Corners kNsmAfter{P(-1, 0, 2), P(0, 4, 0), P(5, -1, 0), P(4, 3, 3)};

KvGeNurbSurface nsmPatch(const Corners& c) {
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, c.points(), KvArray<double>(), nsmKnots({0, 0, 1, 1}),
                         nsmKnots({0, 0, 1, 1}));
}

const KvReplay::OperatorCodec& nsmCodec(const char* name) {
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvGeReplayOperatorCodecs, name);
  EXPECT_NE(codec, nullptr) << name;
  return *codec;
}

template <class Op>
std::unique_ptr<Op> nsmReadInput(const char* name, KvJsonData::JNode* input) {
  std::unique_ptr<KvReplay::Operator> made(nsmCodec(name).create());
  made->readInput(input);
  return std::unique_ptr<Op>(static_cast<Op*>(made.release()));
}

double nsmLargestGap(const KvGeSurface& surface, const Corners& expected) {
  double largest = 0.0;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const double u = i / 4.0, v = j / 4.0;
      largest =
          std::max(largest, surface.evalPoint(KvGePoint2d(u, v)).distanceTo(expected.at(u, v)));
    }
  return largest;
}

// The code an error carries, looking through a message to the code behind it.
KvResult nsmCodeOf(const KvError& e) {
  const KvSmartPtr<KvErrorContext>& previous = e.context()->previous();
  return e.resultCode() == eExtendedError && previous ? previous->resultCode() : e.resultCode();
}

class NurbSurfaceRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }
  KvJsonData::JFile file;
};

}  // namespace

TEST_F(NurbSurfaceRecords, ASetRecordWritesItsKeysReadsBackAndReplaysToTheChangedSurface) {
  KvGeNurbSurface live = nsmPatch(kNsmBefore);
  KvArray<double> weights;
  for (double w : {1.0, 2.0, 1.0, 0.5})
    weights.append(w);
  const KvGeKnotSequence knotsU = nsmKnots({0, 0, 1, 1});
  const KvGeKnotSequence knotsV = nsmKnots({0, 0, 1, 1}, 1e-6);
  // As the site records it: the operator first, then the change, then the live surface.
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(
      KvGeReplayNurbSurfaceModification::createForSet(live, 1, 1, 0, 0, 2, 2, kNsmAfter.points(),
                                                      weights, knotsU, knotsV,
                                                      KvGeTolerance{1e-10, 1e-10}, "set"));
  live.set(1, 1, 0, 0, 2, 2, kNsmAfter.points(), weights, knotsU, knotsV);
  op->output.setSurface(&live, false);

  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(nsmKeys(input),
            (std::vector<std::string>{"object", "degreeInU", "degreeInV", "propsInU", "propsInV",
                                      "numControlPointsInU", "numControlPointsInV", "weights",
                                      "points", "knotsU", "knotsV", "tolerance", "operationName"}));
  // The default knot tolerance is left out, another one written.
  EXPECT_EQ(kvJsonTestDocs::dumpOf(input, "knotsU"), "{array:[0,0,1,1]}");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(input, "knotsV"),
            "{array:[0,0,1,1],tolerance:9.9999999999999995e-07}");
  EXPECT_EQ(nsmKeys(op->writeOutput(file, false)), std::vector<std::string>{"object"});

  auto read = nsmReadInput<KvGeReplayNurbSurfaceModification>("nurbsurfacemodification", input);
  EXPECT_EQ(read->operationName, KvString(u"set"));
  EXPECT_EQ(read->numControlPointsInU, 2);
  EXPECT_EQ(read->numControlPointsInV, 2);
  ASSERT_EQ(read->weights.length(), 4);
  EXPECT_EQ(read->weights[3], 0.5);
  ASSERT_EQ(read->points.length(), 4);
  EXPECT_EQ(read->points[2], kNsmAfter.p10);
  EXPECT_EQ(read->knotsU.tolerance(), 1e-9);
  EXPECT_EQ(read->knotsV.tolerance(), 1e-6);
  ASSERT_EQ(read->input.kind(), KvGeReplayEntityRef::kSurface);
  EXPECT_LT(nsmLargestGap(*static_cast<const KvGeSurface*>(read->input.entity3d()), kNsmBefore),
            1e-12)
      << "the surface before the change";
  EXPECT_EQ(kvJsonTestDocs::dump(read->writeInput(file)), kvJsonTestDocs::dump(input));

  // Weights other than 1 make the patch rational: the replay must equal the live change, which
  // the unweighted formula does not describe.
  read->run();
  ASSERT_EQ(read->output.kind(), KvGeReplayEntityRef::kSurface);
  EXPECT_TRUE(read->output.owns());
  const auto& again = *static_cast<const KvGeSurface*>(read->output.entity3d());
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0})
      EXPECT_LT(again.evalPoint(KvGePoint2d(u, v)).distanceTo(live.evalPoint(KvGePoint2d(u, v))),
                1e-12);
  EXPECT_EQ(kvJsonTestDocs::dump(read->writeOutput(file, false)),
            kvJsonTestDocs::dump(op->writeOutput(file, false)));
  EXPECT_TRUE(read->validate().ok);
  EXPECT_TRUE(read->validate().message.isEmpty());
}

TEST_F(NurbSurfaceRecords, AnUnweightedSetReplaysToThePatchOfItsCorners) {
  const KvGeNurbSurface before = nsmPatch(kNsmBefore);
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(
      KvGeReplayNurbSurfaceModification::createForSet(
          before, 1, 1, 0, 0, 2, 2, kNsmAfter.points(), KvArray<double>(), nsmKnots({0, 0, 1, 1}),
          nsmKnots({0, 0, 1, 1}), KvGeTolerance{1e-10, 1e-10}, "set"));
  auto read = nsmReadInput<KvGeReplayNurbSurfaceModification>("nurbsurfacemodification",
                                                              op->writeInput(file));
  read->run();
  ASSERT_EQ(read->output.kind(), KvGeReplayEntityRef::kSurface);
  EXPECT_LT(nsmLargestGap(*static_cast<const KvGeSurface*>(read->output.entity3d()), kNsmAfter),
            1e-12);
  // The copy changed, the input did not.
  EXPECT_LT(nsmLargestGap(*static_cast<const KvGeSurface*>(read->input.entity3d()), kNsmBefore),
            1e-12);
}

TEST_F(NurbSurfaceRecords, AFitDataRecordKeepsEachDerivativeArrayAtItsOwnLength) {
  const KvGeNurbSurface before = nsmPatch(kNsmBefore);
  KvArray<P> points;
  KvArray<V> tu, tv, mixed;
  for (int i = 0; i < 5; ++i)
    points.append(P(i, 2 * i, -i));
  for (int i = 0; i < 4; ++i)
    tu.append(V(1, i, 0));
  for (int i = 0; i < 3; ++i)
    tv.append(V(0, 1, i));
  for (int i = 0; i < 2; ++i)
    mixed.append(V(i, 0, 1));
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(
      KvGeReplayNurbSurfaceModification::createForFitData(before, points, tu, tv, mixed,
                                                          nsmKnots({0, 0.5, 1}), nsmKnots({0, 1}),
                                                          KvGeTolerance{1e-7, 1e-6}, "setFitData"));
  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(nsmKeys(input), (std::vector<std::string>{"object", "arrTangentsInU", "arrTangentsInV",
                                                      "arrMixedDerivs", "points", "knotsU",
                                                      "knotsV", "tolerance", "operationName"}));
  EXPECT_EQ(kvJsonTestDocs::dumpOf(input, "arrMixedDerivs"), "[[0,0,1]~,[1,0,1]~]");
  auto read = nsmReadInput<KvGeReplayNurbSurfaceModification>("nurbsurfacemodification", input);
  EXPECT_EQ(read->arrTangentsInU.length(), 4);
  EXPECT_EQ(read->arrTangentsInV.length(), 3);
  EXPECT_EQ(read->arrMixedDerivs.length(), 2);
  EXPECT_TRUE(read->arrTangentsInU[3].equalsComponentwise(V(1, 3, 0), 0.0));
  EXPECT_TRUE(read->arrTangentsInV[2].equalsComponentwise(V(0, 1, 2), 0.0));
  EXPECT_EQ(read->points.length(), 5);
  // The record is {equalVector, equalPoint}.
  EXPECT_EQ(read->tolerance.equalPoint, 1e-6);
  EXPECT_EQ(read->tolerance.equalVector, 1e-7);
  EXPECT_EQ(read->degreeInU, 0) << "the members of set keep their initial values";
  EXPECT_TRUE(read->weights.isEmpty());
  EXPECT_EQ(kvJsonTestDocs::dump(read->writeInput(file)), kvJsonTestDocs::dump(input));
}

TEST_F(NurbSurfaceRecords, AFitDataRecordReplaysToTheFittedSurface) {
  // The fit data of a bilinear patch: its corners, its first derivatives and its twist.
  const Corners& c = kNsmAfter;
  const V du0 = c.p10 - c.p00, du1 = c.p11 - c.p01;
  const V dv0 = c.p01 - c.p00, dv1 = c.p11 - c.p10;
  const V twist = (c.p11 - c.p10) - (c.p01 - c.p00);
  KvArray<P> points;
  KvArray<V> tu, tv, mixed;
  // Index i + 2 j: u fastest.
  for (const P& p : {c.p00, c.p10, c.p01, c.p11})
    points.append(p);
  for (const V& d : {du0, du0, du1, du1})
    tu.append(d);
  for (const V& d : {dv0, dv1, dv0, dv1})
    tv.append(d);
  for (int i = 0; i < 4; ++i)
    mixed.append(twist);
  KvGeNurbSurface live = nsmPatch(kNsmBefore);
  std::unique_ptr<KvGeReplayNurbSurfaceModification> op(
      KvGeReplayNurbSurfaceModification::createForFitData(
          live, points, tu, tv, mixed, nsmKnots({0, 1}), nsmKnots({0, 1}),
          KvGeTolerance{1e-10, 1e-10}, "setFitData"));
  live.setFitData(points, tu, tv, mixed, nsmKnots({0, 1}), nsmKnots({0, 1}),
                  KvGeTolerance{1e-10, 1e-10});
  op->output.setSurface(&live, false);
  auto read = nsmReadInput<KvGeReplayNurbSurfaceModification>("nurbsurfacemodification",
                                                              op->writeInput(file));
  read->run();
  ASSERT_EQ(read->output.kind(), KvGeReplayEntityRef::kSurface);
  // A bicubic fit of bilinear data is the patch itself.
  EXPECT_LT(nsmLargestGap(*static_cast<const KvGeSurface*>(read->output.entity3d()), c), 1e-9);
  EXPECT_LT(nsmLargestGap(live, c), 1e-9);
}

TEST_F(NurbSurfaceRecords, ModificationRunsOnlyTheTwoOperationsOnANurbsSurface) {
  const KvGeNurbSurface patch = nsmPatch(kNsmBefore);
  const KvGePlane plane(P(0, 0, 1), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 1, 1));
  struct Row {
    const char* what;
    int kind;  // 0 none, 1 NURBS surface, 2 plane, 3 curve
    const char* operation;
    int error;  // 0: no error, the output left as it was
  };
  const Row rows[] = {
      {"no input", 0, "set", eNotInitializedYet},
      {"a curve", 3, "set", eNotInitializedYet},
      {"a plane", 2, "setFitData", eWrongObjectType},
      {"another operation", 1, "insertKnot", 0},
      {"another operation on a plane", 2, "insertKnot", 0},
      {"an empty name", 1, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KvGeReplayNurbSurfaceModification op;
    op.operationName = KvString(row.operation, kvCodePageUtf8);
    if (row.kind == 1) op.input.setSurface(&patch, false);
    if (row.kind == 2) op.input.setSurface(&plane, false);
    if (row.kind == 3) op.input.setCurve3d(&segment, false);
    op.output.setSurface(&patch, false);
    if (row.error) {
      try {
        op.run();
        ADD_FAILURE() << "no error";
      } catch (const KvError& e) {
        EXPECT_EQ(nsmCodeOf(e), row.error);
      }
    } else {
      op.run();
    }
    EXPECT_EQ(op.output.entity3d(), &patch) << "the output stays";
    EXPECT_FALSE(op.output.owns());
  }
}

TEST_F(NurbSurfaceRecords, AnIsolineRecordHoldsItsConstantAndReplaysToTheSameCurve) {
  const KvGeNurbSurface surface = nsmPatch(kNsmAfter);
  const struct {
    const char* operation;
    const char* key;
    double param;
  } rows[] = {{"computeUIsoLine", "U", 0.25}, {"computeVIsoLine", "V", 0.75}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    std::unique_ptr<KvGeReplayComputeIsolines> op(
        KvGeReplayComputeIsolines::create(surface, row.param, row.operation));
    // As the site stores it: the caller's curve and the operation's name.
    KvGeNurbCurve3d live;
    if (row.key[0] == 'U')
      surface.computeUIsoLine(row.param, live);
    else
      surface.computeVIsoLine(row.param, live);
    op->output.setCurve3d(&live, false);
    op->resultName = op->operationName;

    KvJsonData::JNode* input = op->writeInput(file);
    EXPECT_EQ(nsmKeys(input),
              (std::vector<std::string>{"object", "type", "operationName", row.key}));
    KvJsonData::Reader r(input);
    EXPECT_EQ(r.getString("type"), KvString(u"surface"));
    EXPECT_EQ(r.getNumber(row.key), row.param);
    KvJsonData::JNode* output = op->writeOutput(file, false);
    EXPECT_EQ(nsmKeys(output), (std::vector<std::string>{"operationName", "object"}));
    EXPECT_EQ(KvJsonData::Reader(output).getString("operationName"),
              KvString(row.operation, kvCodePageUtf8));

    auto read = nsmReadInput<KvGeReplayComputeIsolines>("projectcomputeisolines", input);
    EXPECT_EQ(read->param, row.param);
    EXPECT_TRUE(read->resultName.isEmpty());
    read->run();
    EXPECT_EQ(read->resultName, KvString(row.operation, kvCodePageUtf8));
    ASSERT_EQ(read->output.kind(), KvGeReplayEntityRef::kCurve3d);
    EXPECT_TRUE(read->output.owns());
    const auto& curve = *static_cast<const KvGeCurve3d*>(read->output.entity3d());
    KvGeParamInterval interval;
    curve.getInterval(interval);
    // The isoline runs along the other parameter; its points are the patch's there.
    for (int k = 0; k <= 4; ++k) {
      const double t = interval.lowerBound + k * (interval.upperBound - interval.lowerBound) / 4;
      const double s = (t - interval.lowerBound) / (interval.upperBound - interval.lowerBound);
      const P expected =
          row.key[0] == 'U' ? kNsmAfter.at(row.param, s) : kNsmAfter.at(s, row.param);
      EXPECT_LT(curve.evalPoint(t).distanceTo(expected), 1e-12) << k;
    }
    EXPECT_EQ(kvJsonTestDocs::dump(read->writeOutput(file, false)), kvJsonTestDocs::dump(output));
    EXPECT_TRUE(read->validate().ok);
  }
}

TEST_F(NurbSurfaceRecords, TheIsolineSitesRecordTheCallersCurveUnderTheOperationName) {
  struct Listener : KvReplayTestListener {
    KvJsonData::JFile records;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    const KvGeEntity3d* curve = nullptr;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      inputs.push_back(kvJsonTestDocs::dump(op.writeInput(records)));
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      outputs.push_back(kvJsonTestDocs::dump(op.writeOutput(records, false)));
      if (auto* iso = dynamic_cast<const KvGeReplayComputeIsolines*>(&op))
        curve = iso->output.entity3d();
    }
  } listener;
  const KvGeNurbSurface surface = nsmPatch(kNsmAfter);
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  KvGeNurbCurve3d alongV;
  surface.computeUIsoLine(0.5, alongV);
  const KvGeEntity3d* recorded = listener.curve;
  KvGeNurbCurve3d alongU;
  surface.computeVIsoLine(0.25, alongU);
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);

  EXPECT_EQ(recorded, &alongV) << "the caller's curve, not a copy";
  EXPECT_EQ(listener.curve, &alongU);
  ASSERT_EQ(listener.inputs.size(), 2u);
  ASSERT_EQ(listener.outputs.size(), 2u);
  EXPECT_NE(listener.inputs[0].find("operationName:\"computeUIsoLine\",U:0.5"), std::string::npos)
      << listener.inputs[0];
  EXPECT_NE(listener.inputs[1].find("operationName:\"computeVIsoLine\",V:0.25"), std::string::npos)
      << listener.inputs[1];
  EXPECT_EQ(listener.outputs[0].rfind("{operationName:\"computeUIsoLine\",object:{type:", 0), 0u)
      << listener.outputs[0];
  EXPECT_EQ(listener.outputs[1].rfind("{operationName:\"computeVIsoLine\",object:{type:", 0), 0u)
      << listener.outputs[1];
}

TEST_F(NurbSurfaceRecords, IsolineRunRefusesInputsAndNamesItHasNoQueryFor) {
  const KvGeNurbSurface patch = nsmPatch(kNsmAfter);
  const KvGePlane plane(P(0, 0, 1), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 1, 1));
  const struct {
    const char* what;
    int kind;  // 0 none, 1 NURBS surface, 2 plane, 3 curve
    const char* operation;
    int error;
  } rows[] = {
      {"no input", 0, "computeUIsoLine", eNotInitializedYet},
      {"a curve", 3, "computeVIsoLine", eNotInitializedYet},
      {"a plane", 2, "computeUIsoLine", eWrongObjectType},
      {"another name", 1, "computeWIsoLine", eInvalidInput},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KvGeReplayComputeIsolines op;
    op.operationName = KvString(row.operation, kvCodePageUtf8);
    if (row.kind == 1) op.input.setSurface(&patch, false);
    if (row.kind == 2) op.input.setSurface(&plane, false);
    if (row.kind == 3) op.input.setCurve3d(&segment, false);
    try {
      op.run();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(nsmCodeOf(e), row.error);
    }
    EXPECT_EQ(op.output.kind(), KvGeReplayEntityRef::kEmpty);
    EXPECT_TRUE(op.resultName.isEmpty());
  }
}

TEST_F(NurbSurfaceRecords, NeitherOperatorReadsAnOutput) {
  for (const char* name : {"nurbsurfacemodification", "projectcomputeisolines"}) {
    std::unique_ptr<KvReplay::Operator> op(nsmCodec(name).create());
    try {
      op->readOutput(file.root());
      ADD_FAILURE() << name;
    } catch (const KvError& e) {
      EXPECT_EQ(nsmCodeOf(e), eNotImplementedYet);
    }
  }
}

TEST_F(NurbSurfaceRecords, HostileInputsAreRefusedByTheReaders) {
  const KvGeNurbSurface patch = nsmPatch(kNsmBefore);
  const std::string fitTail =
      ", \"points\": [], \"knotsU\": [0, 1], \"knotsV\": [0, 1],"
      " \"tolerance\": [1e-10, 1e-10]}";
  const struct {
    const char* name;
    bool withObject;  // the patch added under "object"
    std::string literal;
    // The cursor's path (the property after the last one read, the object written last), ": "
    // and the text; empty: KvError eBadObjType.
    std::string message;
  } rows[] = {
      {"nurbsurfacemodification", false, "{}", ""},
      {"nurbsurfacemodification", false, "{\"object\": {\"type\": \"spiral\"}}", ""},
      {"nurbsurfacemodification", true, "{}", "(NULL): no property named \"operationName\""},
      {"nurbsurfacemodification", true, "{\"operationName\": \"set\", \"degreeInU\": 2.5}",
       "object: expected integer, found real 2.5"},
      {"nurbsurfacemodification", true,
       "{\"operationName\": \"setFitData\", \"arrTangentsInU\": [[1, 0, 0], [1, 0]],"
       " \"arrTangentsInV\": [], \"arrMixedDerivs\": []" +
           fitTail,
       "arrTangentsInU->[1]->(NULL): Vector3d: expected 3 elements, found 2"},
      {"nurbsurfacemodification", true,
       "{\"operationName\": \"setFitData\", \"arrTangentsInU\": [], \"arrMixedDerivs\": []" +
           fitTail,
       "arrMixedDerivs: no property named \"arrTangentsInV\""},
      {"nurbsurfacemodification", true, "{\"operationName\": \"x\", \"points\": {}}",
       "object: property \"points\" has type 4 instead of 5"},
      {"nurbsurfacemodification", true,
       "{\"operationName\": \"x\", \"points\": [], \"knotsU\": [0, 1], \"knotsV\": [0, 1]}",
       "object: no property named \"tolerance\""},
      {"projectcomputeisolines", false, "{\"type\": \"surface\"}", ""},
      {"projectcomputeisolines", true, "{\"operationName\": \"computeUIsoLine\", \"U\": 0.5}",
       "U: no property named \"type\""},
      {"projectcomputeisolines", true,
       "{\"type\": 4099, \"operationName\": \"computeUIsoLine\", \"U\": 0.5}",
       "operationName: property \"type\" has type 2 instead of 1"},
      {"projectcomputeisolines", true,
       "{\"type\": \"surface\", \"operationName\": \"computeVIsoLine\", \"U\": 0.5}",
       "operationName: no property named \"V\""},
      {"projectcomputeisolines", true,
       "{\"type\": \"surface\", \"operationName\": \"computeUIsoLine\", \"U\": true}",
       "object: property \"U\" has type 3 instead of 2"},
  };
  KvGeReplayEntityRef object;
  object.setSurface(&patch, false);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.literal);
    KvJsonData::JFile doc;
    kvJsonTestDocs::fill(doc, row.literal.c_str());
    if (row.withObject) {
      KvJsonData::Writer w(doc);
      kvGeWriteReplayOperand(w, "object", object);
      w.finishWriting();
    }
    std::unique_ptr<KvReplay::Operator> op(nsmCodec(row.name).create());
    std::string message = "(read)";
    try {
      op->readInput(doc.root());
    } catch (const KvDataReaderError& e) {
      message = e.message();
    } catch (const KvError& e) {
      message = "";
      EXPECT_EQ(nsmCodeOf(e), eBadObjType);
    }
    EXPECT_EQ(message, row.message);
  }
}

}  // namespace kvgereplaynurbsurfacemodificationtest
