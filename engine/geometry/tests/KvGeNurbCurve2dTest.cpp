#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"

namespace kvgenurbcurve2dtest {

namespace {

using P = KvGePoint2d;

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

KvGeNurbCurve2d quarterCircle() {
  return KvGeNurbCurve2d(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                         points({{1, 0}, {1, 1}, {0, 1}}), doubles({1, std::sqrt(0.5), 1}));
}

KvGeNurbCurve2d cubic() {
  return KvGeNurbCurve2d(3, KvGeKnotSequence(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9),
                         points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}}));
}

double gap(const P& a, const P& b) { return std::hypot(a.x - b.x, a.y - b.y); }

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvGeNurbCurve2d, EvaluatesAndEditsKeepingTheShape) {
  const KvGeNurbCurve2d arc = quarterCircle();
  for (int i = 0; i <= 10; ++i) {
    const P p = arc.evalPoint(i / 10.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-14);
  }
  struct Case {
    const char* name;
    KvGeNurbCurve2d curve;
    std::function<void(KvGeNurbCurve2d&)> edit;
    double from, to;
  } cases[] = {
      {"insert", cubic(), [](KvGeNurbCurve2d& c) { c.insertKnot(0.5); }, 0, 2},
      {"insert rational", quarterCircle(), [](KvGeNurbCurve2d& c) { c.addKnot(0.3); }, 0, 1},
      {"trim", cubic(), [](KvGeNurbCurve2d& c) { c.hardTrimByParams(0.4, 1.7); }, 0.4, 1.7},
      {"make rational", cubic(), [](KvGeNurbCurve2d& c) { c.makeRational(3); }, 0, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve2d before(c.curve);
    c.edit(c.curve);
    EXPECT_FALSE(c.curve.isEqualTo(before));
    EXPECT_EQ(c.curve.startParam(), c.from);
    EXPECT_EQ(c.curve.endParam(), c.to);
    for (int i = 0; i <= 10; ++i) {
      const double t = c.from + (c.to - c.from) * i / 10.0;
      EXPECT_LT(gap(c.curve.evalPoint(t), before.evalPoint(t)), 1e-12) << t;
    }
  }
}

TEST(KvGeNurbCurve2d, AccessorsAndIndexErrors) {
  KvGeNurbCurve2d c = cubic();
  EXPECT_EQ(c.degree(), 3);
  EXPECT_EQ(c.numKnots(), 9);
  EXPECT_EQ(c.numControlPoints(), 5);
  P p;
  EXPECT_EQ(gap(c.pointAtStart(p), P(0, 0)), 0.0);
  EXPECT_EQ(gap(c.pointAtEnd(p), P(6, 0)), 0.0);
  c.setControlPointAt(2, P(3, 5));
  EXPECT_EQ(gap(c.controlPointAt(2, p), P(3, 5)), 0.0);
  EXPECT_EQ(c.weightCount(), 0);
  c.assignWeightAt(1, 2.0);
  EXPECT_EQ(c.weightCount(), 5);
  EXPECT_EQ(c.weightAt(0), 1.0);
  EXPECT_EQ(c.weightAt(1), 2.0);
  EXPECT_EQ(codeOf([&] { c.knotAt(9); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.controlPointAt(5, p); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.setControlPointAt(-1, p); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.elevateDegree(-1); }), eInvalidInput);
  EXPECT_FALSE(c.evalMode());
  c.setEvalMode(true);
  EXPECT_TRUE(c.evalMode());
}

TEST(KvGeNurbCurve2d, ConversionsAndEmbedding) {
  const KvGeLineSeg2d segment(P(1, 1), P(4, 5));
  const KvGeNurbCurve2d straight(segment);
  EXPECT_EQ(straight.degree(), 1);
  for (double t : {0.0, 0.3, 1.0})
    EXPECT_LT(gap(straight.evalPoint(t), segment.evalPoint(t)), 1e-14);
  const KvGeNurbCurve2d copied(static_cast<const KvGeCurve2d&>(quarterCircle()));
  EXPECT_TRUE(copied.isEqualTo(quarterCircle()));
  const std::unique_ptr<KvGeCurve3d> embedded(quarterCircle().makeEmbedded3dCurve());
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->kind(), kNurbCurve3d);
  const KvGePoint3d q = embedded->evalPoint(0.4);
  const P r = quarterCircle().evalPoint(0.4);
  EXPECT_LT(std::hypot(q.x - r.x, q.y - r.y), 1e-14);
  EXPECT_EQ(q.z, 0.0);
}

TEST(KvGeNurbCurve2d, IntersectionsWithOtherCurves) {
  // The quarter circle against straight cuts: every parameter found maps to a point on both.
  const KvGeNurbCurve2d arc = quarterCircle();
  const KvGeLineSeg2d diagonal(P(0, 0), P(2, 2));
  const KvGeLineSeg2d chordAbove(P(-1, 0.8), P(2, 0.8));
  const KvGeLineSeg2d missing(P(2, 2), P(3, 3));
  const struct {
    const char* name;
    const KvGeCurve2d* other;
    int32_t count;
  } cases[] = {
      {"diagonal", &diagonal, 1},
      {"horizontal chord", &chordAbove, 1},
      {"apart", &missing, 0},
      {"the cubic leaving the origin", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve2d cut = cubic();
    const KvGeCurve2d& other = c.other ? *c.other : cut;
    KvArray<double> params, otherParams;
    ASSERT_EQ(arc.intersectWith(other, params, kvgeDefaultTolerance, &otherParams), c.count);
    ASSERT_EQ(otherParams.length(), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      const P p = arc.evalPoint(params[i]);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
      EXPECT_LT(gap(p, other.evalPoint(otherParams[i])), 1e-9);
    }
  }
  KvArray<double> params;
  ASSERT_EQ(arc.intersectWith(diagonal, params), 1);
  const P onDiagonal = arc.evalPoint(params[0]);
  EXPECT_NEAR(onDiagonal.x, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(onDiagonal.y, std::sqrt(0.5), 1e-9);
}

TEST(KvGeNurbCurve2d, EditsAreRecordedWithTheCurveBefore) {
  struct Listener : ReplayManager::Listener {
    std::string method;
    std::unique_ptr<KvGeEntity2d> input;
    const KvGeEntity2d* output = nullptr;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) {
        method = std::string(op.name()) + "/" + m->method.toAnsi();
        input = m->input.entity2d()->copy();
      }
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) output = m->output.entity2d();
    }
  } listener;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  KvGeNurbCurve2d c = cubic();
  c.insertKnot(1.5);
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.method, "curve2d3dmodification/insertKnot");
  ASSERT_TRUE(listener.input);
  EXPECT_TRUE(listener.input->isEqualTo(cubic()));
  EXPECT_EQ(listener.output, &c);
  EXPECT_EQ(c.numKnots(), 10);
}

}  // namespace

}  // namespace kvgenurbcurve2dtest
