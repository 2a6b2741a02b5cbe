#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeErrorRecorder.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgenurbcurve3dedittest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

KvArray<double> doubles(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double d : list)
    a.append(d);
  return a;
}

KvGeNurbCurve3d cubic() {
  return KvGeNurbCurve3d(3, KvGeKnotSequence(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9),
                         points({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, -1}, {6, 0, 0}}),
                         KvArray<double>());
}

// A quarter of the unit circle: points stay at distance 1 from the origin.
KvGeNurbCurve3d quarterCircle() {
  return KvGeNurbCurve3d(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                         points({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                         doubles({1, std::sqrt(0.5), 1}));
}

KvGeNurbCurve3d fitCurve() {
  KvGeNurbCurve3d c;
  c.setFitData(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}), V(), V(),
               KvGeTolerance{1e-10, 1e-10});
  return c;
}

// Same points over [from, to] on both curves, by parameter.
void expectSameShape(const KvGeNurbCurve3d& a, const KvGeNurbCurve3d& b, double from, double to) {
  for (int i = 0; i <= 20; ++i) {
    const double t = from + (to - from) * i / 20.0;
    EXPECT_LT(a.evalPoint(t).distanceTo(b.evalPoint(t)), 1e-12) << t;
  }
}

// -1 for no result, else the boolean result.
int32_t boolOf(const KvGeReplayValue& value) {
  const bool* b = std::get_if<bool>(&value);
  return b ? int32_t(*b) : (std::holds_alternative<std::monostate>(value) ? -1 : -2);
}

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvGeNurbCurve3dEdit, KnotInsertionKeepsTheShape) {
  struct Case {
    const char* name;
    KvGeNurbCurve3d curve;
    double value;
    bool inserted;
  } cases[] = {
      {"cubic inner", cubic(), 0.5, true},      {"cubic at a knot", cubic(), 1.0, true},
      {"rational", quarterCircle(), 0.3, true}, {"at the start", cubic(), 0.0, false},
      {"at the end", cubic(), 2.0, false},      {"outside", cubic(), 3.0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d before(c.curve);
    c.curve.insertKnot(c.value);
    EXPECT_EQ(c.curve.numKnots(), before.numKnots() + (c.inserted ? 1 : 0));
    EXPECT_EQ(c.curve.numControlPoints(), before.numControlPoints() + (c.inserted ? 1 : 0));
    expectSameShape(c.curve, before, before.startParam(), before.endParam());
  }
  // A knot already of full multiplicity cannot be inserted again.
  KvGeNurbCurve3d curve = cubic();
  curve.insertKnot(1.0).insertKnot(1.0);
  EXPECT_EQ(curve.numKnots(), 11);
  curve.addKnot(1.0);
  EXPECT_EQ(curve.numKnots(), 11);
  expectSameShape(curve, cubic(), 0, 2);
}

TEST(KvGeNurbCurve3dEdit, KnotInsertionAndDegreeElevationKeepTheFitData) {
  // Neither changes the shape, so the fit points the curve was made from still describe it.
  KvArray<P> fit;
  for (const P& q : {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0), P(4, 0, 0)})
    fit.append(q);
  const KvGeNurbCurve3d fitted(fit, V(1, 0, 0), V(), true, false, KvGe::kChord);
  const double middle = 0.5 * (fitted.startParam() + fitted.endParam()) + 0.01;
  struct Case {
    const char* name;
    std::function<void(KvGeNurbCurve3d&)> edit;
  } cases[] = {
      {"insertKnot", [&](KvGeNurbCurve3d& c) { c.insertKnot(middle); }},
      {"addKnot", [&](KvGeNurbCurve3d& c) { c.addKnot(middle); }},
      {"elevateDegree", [](KvGeNurbCurve3d& c) { c.elevateDegree(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve = fitted;
    const int32_t knots = curve.numKnots();
    c.edit(curve);
    EXPECT_GT(curve.numKnots(), knots);
    ASSERT_TRUE(curve.hasFitData());
    ASSERT_EQ(curve.numFitPoints(), 5);
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(curve.fitPoints()[i], fit[i]);
    V start, end;
    EXPECT_TRUE(curve.queryFitTangents(start, end));
    EXPECT_EQ(start.x, 1.0);
    expectSameShape(curve, fitted, fitted.startParam(), fitted.endParam());
  }
}

TEST(KvGeNurbCurve3dEdit, HardTrimKeepsThePieceBetweenTheParameters) {
  struct Case {
    const char* name;
    KvGeNurbCurve3d curve;
    double from, to;
  } cases[] = {
      {"inside one span", cubic(), 0.2, 0.7},        {"across a knot", cubic(), 0.5, 1.5},
      {"from a knot to the end", cubic(), 1.0, 2.0}, {"whole domain", cubic(), 0.0, 2.0},
      {"rational", quarterCircle(), 0.25, 0.75},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d before(c.curve);
    c.curve.hardTrimByParams(c.from, c.to);
    EXPECT_EQ(c.curve.startParam(), c.from);
    EXPECT_EQ(c.curve.endParam(), c.to);
    EXPECT_EQ(c.curve.numKnots(), c.curve.numControlPoints() + c.curve.degree() + 1);
    // Clamped at both new ends: the end control points are the end points.
    EXPECT_LT(c.curve.controlPointAt(0).distanceTo(before.evalPoint(c.from)), 1e-12);
    EXPECT_LT(
        c.curve.controlPointAt(c.curve.numControlPoints() - 1).distanceTo(before.evalPoint(c.to)),
        1e-12);
    expectSameShape(c.curve, before, c.from, c.to);
  }
  // A curve that had fit data has fit data of the trimmed piece at once, and keeps its shape.
  KvArray<P> fit;
  for (const P& q : {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0), P(4, 0, 0)})
    fit.append(q);
  KvGeNurbCurve3d fitted(fit, V(), V(), false, false, KvGe::kChord);
  const KvGeNurbCurve3d whole(fitted);
  const double a = fitted.startParam(), b = fitted.endParam();
  const double from = a + (b - a) / 4, to = a + (b - a) * 3 / 4;
  fitted.hardTrimByParams(from, to);
  ASSERT_TRUE(fitted.hasFitData());
  EXPECT_LT(fitted.fitPoints()[0].distanceTo(whole.evalPoint(from)), 1e-9);
  EXPECT_LT(fitted.fitPoints().last().distanceTo(whole.evalPoint(to)), 1e-9);
  expectSameShape(fitted, whole, from, to);
  KvGeNurbCurve3d curve = cubic();
  EXPECT_EQ(codeOf([&] { curve.hardTrimByParams(1.0, 1.0); }), eInvalidInput);
  EXPECT_EQ(codeOf([&] { curve.hardTrimByParams(3.0, 4.0); }), eInvalidInput);
  expectSameShape(curve, cubic(), 0, 2);
}

TEST(KvGeNurbCurve3dEdit, WeightsAndRationalForm) {
  KvGeNurbCurve3d curve = cubic();
  EXPECT_EQ(curve.weightCount(), 0);
  curve.makeRational(2.0);
  EXPECT_EQ(curve.weightCount(), 5);
  EXPECT_EQ(curve.weightAt(4), 2.0);
  // Equal weights do not change the shape.
  expectSameShape(curve, cubic(), 0, 2);
  curve.makeRational(3.0);
  EXPECT_EQ(curve.weightAt(0), 2.0) << "a rational curve keeps its weights";
  KvGeNurbCurve3d plain = cubic();
  plain.setWeightAt(2, 5.0);
  EXPECT_EQ(plain.weightCount(), 5);
  EXPECT_EQ(plain.weightAt(1), 1.0);
  EXPECT_EQ(plain.weightAt(2), 5.0);
  // A heavier middle point pulls the curve towards it.
  EXPECT_LT(plain.evalPoint(1.0).distanceTo(P(3, 3, 1)),
            cubic().evalPoint(1.0).distanceTo(P(3, 3, 1)));
  EXPECT_EQ(codeOf([&] { plain.setWeightAt(5, 1.0); }), eInvalidIndex);
}

TEST(KvGeNurbCurve3dEdit, FitPointEditsReinterpolate) {
  struct Case {
    const char* name;
    std::function<bool(KvGeNurbCurve3d&)> edit;
    bool result;
    std::vector<P> fitPoints;
  } cases[] = {
      {"set",
       [](KvGeNurbCurve3d& c) { return c.setFitPointAt(1, P(1, 2, 0)); },
       true,
       {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 1, 0}}},
      {"add inside",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(2, P(1.5, 0.5, 0)); },
       true,
       {{0, 0, 0}, {1, 1, 0}, {1.5, 0.5, 0}, {2, 0, 0}, {3, 1, 0}}},
      {"add at the end",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(4, P(4, 0, 0)); },
       true,
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}},
      {"delete",
       [](KvGeNurbCurve3d& c) { return c.deleteFitPointAt(0); },
       true,
       {{1, 1, 0}, {2, 0, 0}, {3, 1, 0}}},
      {"set beyond",
       [](KvGeNurbCurve3d& c) { return c.setFitPointAt(4, P()); },
       false,
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}},
      {"add beyond",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(5, P()); },
       false,
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}},
      {"delete negative",
       [](KvGeNurbCurve3d& c) { return c.deleteFitPointAt(-1); },
       false,
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve = fitCurve();
    EXPECT_EQ(c.edit(curve), c.result);
    ASSERT_EQ(curve.numFitPoints(), int32_t(c.fitPoints.size()));
    for (size_t i = 0; i < c.fitPoints.size(); ++i) {
      P p;
      ASSERT_TRUE(curve.getFitPointAt(int32_t(i), p));
      EXPECT_EQ(p, c.fitPoints[i]);
      // The definition is interpolated again through the edited points.
      EXPECT_LT(curve.distanceTo(c.fitPoints[i]), 1e-8);
    }
  }
  KvGeNurbCurve3d noFit = cubic();
  EXPECT_FALSE(noFit.setFitTolerance(KvGeTolerance{1e-3, 1e-3}));
  KvGeNurbCurve3d withFit = fitCurve();
  EXPECT_TRUE(withFit.setFitTolerance(KvGeTolerance{1e-3, 1e-3}));
  KvGeTolerance tol;
  EXPECT_TRUE(withFit.queryFitTolerance(tol));
  EXPECT_EQ(tol.equalPoint, 1e-3);
}

TEST(KvGeNurbCurve3dEdit, FitDataFormsThreeAndTwo) {
  const KvArray<P> fit = points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  // Six more knots than fit points: kept as a custom parameterisation.
  KvGeNurbCurve3d custom;
  custom.setFitData(KvGeKnotSequence(doubles({0, 0, 0, 0, 0.2, 1, 1, 1, 1}), 1e-9), fit, V(), V(),
                    KvGeTolerance{}, false);
  KvGe::KvGeKnotParameterization parameterization = KvGe::kChord;
  custom.getFitKnotParameterization(parameterization);
  EXPECT_EQ(parameterization, KvGe::kCustomParameterization);
  KvGeNurbCurve3d other;
  EXPECT_EQ(codeOf([&] {
              other.setFitData(KvGeKnotSequence(doubles({0, 1}), 1e-9), fit, V(), V(),
                               KvGeTolerance{}, false);
            }),
            eInvalidInput);
  other.getFitKnotParameterization(parameterization);
  EXPECT_NE(parameterization, KvGe::kCustomParameterization);
  EXPECT_FALSE(other.hasFitData());
  KvGeNurbCurve3d uniform;
  uniform.setFitData(fit, V(1, 0, 0), V(), KvGe::kUniform, KvGeTolerance{});
  uniform.getFitKnotParameterization(parameterization);
  EXPECT_EQ(parameterization, KvGe::kUniform);
  V start, end;
  EXPECT_TRUE(uniform.queryFitTangents(start, end));
  EXPECT_EQ((start - V(1, 0, 0)).length(), 0.0);
  KvArray<P> out;
  KvGeTolerance tol;
  bool tangents = false;
  EXPECT_TRUE(uniform.queryFitData(out, tol, tangents, start, end));
  EXPECT_TRUE(tangents);
  EXPECT_EQ(out.length(), 3);
  for (const P& p : fit)
    EXPECT_LT(uniform.distanceTo(p), 1e-8);
}

// Collects what the recorder hands over.
struct RecordingListener : KvReplayTestListener {
  struct Record {
    std::string family;
    std::string method;
    std::unique_ptr<KvGeEntity3d> inputAtBegin;  // a copy of the operator's input copy
    const KvGeEntity3d* output = nullptr;
    KvGeReplayValue result;
    bool ended = false;
  };
  std::vector<Record> records;

  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    Record r;
    r.family = op.name().toAnsi();
    if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) {
      r.method = m->method.toAnsi();
      if (m->input.entity3d()) r.inputAtBegin = m->input.entity3d()->copy();
    }
    records.push_back(std::move(r));
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    Record& r = records.back();
    r.ended = true;
    if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) {
      r.output = m->output.entity3d();
      r.result = m->result;
    }
  }
};

class RecordingOn {
 public:
  explicit RecordingOn(RecordingListener& listener) : saved_(ReplayManager::instance().settings()) {
    ReplayManager::Settings on;
    on.enabled = true;
    ReplayManager::instance().configure(on);
    ReplayManager::instance().setListener(&listener);
  }
  ~RecordingOn() {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }

 private:
  ReplayManager::Settings saved_;
};

TEST(KvGeNurbCurve3dEdit, EditsAreRecordedWhenRecordingIsOn) {
  struct Case {
    const char* family;
    const char* method;
    std::function<KvGeNurbCurve3d()> make;
    std::function<KvGeReplayValue(KvGeNurbCurve3d&)> edit;
  } cases[] = {
      {"curve2d3dmodification", "insertKnot", cubic,
       [](KvGeNurbCurve3d& c) {
         c.insertKnot(0.5);
         return KvGeReplayValue();
       }},
      {"curve2d3dmodification", "addKnot", cubic,
       [](KvGeNurbCurve3d& c) {
         c.addKnot(1.5);
         return KvGeReplayValue();
       }},
      {"curve2d3dmodification", "makeRational", cubic,
       [](KvGeNurbCurve3d& c) {
         c.makeRational(2);
         return KvGeReplayValue();
       }},
      {"curve2d3dmodification", "hardTrimByParams", cubic,
       [](KvGeNurbCurve3d& c) {
         c.hardTrimByParams(0.5, 1.5);
         return KvGeReplayValue();
       }},
      {"curve2d3dmodification", "set", cubic,
       [](KvGeNurbCurve3d& c) {
         c.set(1, points({{0, 0, 0}, {1, 0, 0}}), KvGeKnotSequence(doubles({0, 0, 1, 1}), 1e-9),
               KvArray<double>());
         return KvGeReplayValue();
       }},
      {"setfitinfo", "setFitPointAt", fitCurve,
       [](KvGeNurbCurve3d& c) { return KvGeReplayValue(c.setFitPointAt(0, P(0, -1, 0))); }},
      // A failing edit is still recorded, with its false result.
      {"setfitinfo", "deleteFitPointAt", fitCurve,
       [](KvGeNurbCurve3d& c) { return KvGeReplayValue(c.deleteFitPointAt(9)); }},
      {"setfitinfo", "setFitTangents2", fitCurve,
       [](KvGeNurbCurve3d& c) {
         return KvGeReplayValue(c.setFitTangents(V(1, 0, 0), V(0, 1, 0), true, true));
       }},
      {"setfitinfo", "setFitData4", fitCurve,
       [](KvGeNurbCurve3d& c) {
         c.setFitData(3, points({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}), KvGeTolerance{});
         return KvGeReplayValue();
       }},
      {"setfitinfo", "buildFitData", cubic,
       [](KvGeNurbCurve3d& c) { return KvGeReplayValue(c.buildFitData(KvGe::kChord)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    KvGeNurbCurve3d plain = c.make();
    const KvGeReplayValue plainResult = c.edit(plain);
    RecordingListener listener;
    KvGeNurbCurve3d recorded = c.make();
    const KvGeNurbCurve3d before = c.make();
    KvGeReplayValue result;
    {
      RecordingOn on(listener);
      result = c.edit(recorded);
    }
    EXPECT_EQ(boolOf(result), boolOf(plainResult));
    EXPECT_TRUE(recorded.isEqualTo(plain)) << "recording does not change the edit";
    ASSERT_EQ(listener.records.size(), 1u);
    const RecordingListener::Record& r = listener.records[0];
    EXPECT_EQ(r.family, c.family);
    EXPECT_EQ(r.method, c.method);
    EXPECT_TRUE(r.ended);
    ASSERT_TRUE(r.inputAtBegin);
    EXPECT_TRUE(r.inputAtBegin->isEqualTo(before)) << "the input is the state before the edit";
    EXPECT_EQ(r.output, &recorded) << "the output is the live curve";
    EXPECT_EQ(boolOf(r.result), boolOf(plainResult));
  }
}

TEST(KvGeNurbCurve3dEdit, NothingIsRecordedWhenRecordingIsOff) {
  RecordingListener listener;
  ReplayManager::instance().setListener(&listener);
  KvGeNurbCurve3d curve = cubic();
  curve.insertKnot(0.5).makeRational(1);
  EXPECT_FALSE(curve.setFitTolerance(KvGeTolerance{}));
  ReplayManager::instance().setListener(nullptr);
  EXPECT_TRUE(listener.records.empty());
}

TEST(KvGeNurbCurve3dEdit, RefusedEditsRaiseAndAreNotEnded) {
  const std::pair<const char*, std::function<void(KvGeNurbCurve3d&)>> cases[] = {
      {"elevateDegree", [](KvGeNurbCurve3d& c) { c.elevateDegree(-1); }},
      {"joinwith", [](KvGeNurbCurve3d& c) { c.joinWith(nullptr); }},
  };
  for (const auto& [method, editOf] : cases) {
    SCOPED_TRACE(method);
    const auto& edit = editOf;  // clang 14 cannot capture a structured binding
    RecordingListener listener;
    KvGeNurbCurve3d curve = cubic();
    int32_t code = eOk;
    {
      RecordingOn on(listener);
      code = codeOf([&] { edit(curve); });
    }
    EXPECT_EQ(code, eInvalidInput);
    // A null curve to join gives no operator to record.
    ASSERT_EQ(listener.records.size(), std::string(method) == "joinwith" ? 0u : 1u);
    if (!listener.records.empty()) {
      EXPECT_FALSE(listener.records[0].ended);
    }
    EXPECT_TRUE(curve.isEqualTo(cubic()));
  }
}

TEST(KvGeNurbCurve3dEdit, AssignmentBetweenNurbsCurvesCopiesInPlace) {
  KvGeNurbCurve3d a = cubic();
  const KvGeNurbCurve3d b = quarterCircle();
  a = b;
  EXPECT_TRUE(a.isEqualTo(b));
  EXPECT_EQ(a.kind(), kNurbCurve3d);
  a.setControlPointAt(0, P(9, 9, 9));
  EXPECT_EQ(b.controlPointAt(0), P(1, 0, 0)) << "the copy is independent";
  // As a curve among curves: the generic evaluation sees the NURBS.
  const KvGeCurve3d& asCurve = b;
  KvGeParamInterval interval;
  asCurve.getInterval(interval);
  EXPECT_EQ(interval.lowerBound, 0.0);
  EXPECT_EQ(interval.upperBound, 1.0);
  EXPECT_NEAR(asCurve.evalPoint(0.5).distanceTo(P()), 1.0, 1e-14);
}

}  // namespace

}  // namespace kvgenurbcurve3dedittest
