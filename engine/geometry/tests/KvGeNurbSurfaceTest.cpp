#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "KvError.h"
#include "KvGeErrorRecorder.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgenurbsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

using kvgenurbtest::knots;

KvArray<double> doubles(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double d : list)
    a.append(d);
  return a;
}

// (0,0,0) (0,1,0) / (2,0,1) (2,1,3): a bilinear patch, u along the first index.
KvGeNurbSurface bilinear() {
  return KvGeNurbSurface(1, 1, KvGe::kOpen, KvGe::kOpen, 2, 2,
                         points({{0, 0, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 3}}), KvArray<double>(),
                         knots({0, 0, 1, 1}), knots({0, 0, 1, 1}));
}

// A quarter of the unit cylinder about z: a rational quadratic arc in u, straight from z = 0 to
// z = 2 in v.
KvGeNurbSurface quarterCylinder() {
  const double w = std::sqrt(0.5);
  return KvGeNurbSurface(2, 1, KvGe::kOpen | KvGe::kRational, KvGe::kOpen, 3, 2,
                         points({{1, 0, 0}, {1, 0, 2}, {1, 1, 0}, {1, 1, 2}, {0, 1, 0}, {0, 1, 2}}),
                         doubles({1, 1, w, w, 1, 1}), knots({0, 0, 0, 1, 1, 1}),
                         knots({0, 0, 1, 1}));
}

P bilinearAt(double u, double v) {
  const P p00(0, 0, 0), p01(0, 1, 0), p10(2, 0, 1), p11(2, 1, 3);
  auto mix = [](const P& a, const P& b, double t) { return a + (b - a) * t; };
  return mix(mix(p00, p01, v), mix(p10, p11, v), u);
}

int32_t codeOf(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const KvError& e) {
    if (text) *text = e.description().toAnsi();
    return e.resultCode();
  }
  return eOk;
}

TEST(KvGeNurbSurface, EvaluatesAgainstClosedForms) {
  const KvGeNurbSurface patch = bilinear();
  const KvGeNurbSurface cylinder = quarterCylinder();
  for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    for (double v : {0.0, 0.3, 1.0}) {
      SCOPED_TRACE(u * 10 + v);
      EXPECT_LT(patch.evalPoint(KvGePoint2d(u, v)).distanceTo(bilinearAt(u, v)), 1e-14);
      const P c = cylinder.evalPoint(KvGePoint2d(u, v));
      EXPECT_NEAR(std::hypot(c.x, c.y), 1.0, 1e-14);
      EXPECT_NEAR(c.z, 2 * v, 1e-14);
      // First derivatives against central differences of the points.
      KvArray<V> d;
      V normal;
      cylinder.evalPoint(KvGePoint2d(u, v), 1, d, normal);
      const double h = 1e-6;
      const double u0 = std::max(0.0, u - h), u1 = std::min(1.0, u + h);
      const V du =
          (cylinder.evalPoint(KvGePoint2d(u1, v)) - cylinder.evalPoint(KvGePoint2d(u0, v))) *
          (1.0 / (u1 - u0));
      ASSERT_GE(d.length(), 2);
      EXPECT_LT((d[0] - du).length(), 1e-5);
      EXPECT_LT((d[1] - V(0, 0, 2)).length(), 1e-12);
    }
  }
}

TEST(KvGeNurbSurface, QueriesOfSetAndUnsetSurfaces) {
  const KvGeNurbSurface unset;
  EXPECT_EQ(unset.numControlPointsInU(), 0);
  EXPECT_EQ(unset.numControlPointsInV(), 0);
  KvArray<P> cps;
  EXPECT_FALSE(unset.getControlPointArray(cps));
  KvArray<double> w;
  w.append(1);
  EXPECT_TRUE(unset.getWeights(w).isEmpty());
  double period = 5;
  EXPECT_FALSE(unset.periodInU(period));
  EXPECT_EQ(codeOf([&] { unset.knotAt(true, 0); }), eInvalidIndex);

  const KvGeNurbSurface cylinder = quarterCylinder();
  EXPECT_EQ(cylinder.degreeInU(), 2);
  EXPECT_EQ(cylinder.degreeInV(), 1);
  EXPECT_EQ(cylinder.numControlPointsInU(), 3);
  EXPECT_EQ(cylinder.numControlPointsInV(), 2);
  EXPECT_EQ(cylinder.numKnotsInU(), 6);
  EXPECT_EQ(cylinder.numKnotsInV(), 4);
  EXPECT_TRUE(cylinder.getControlPointArray(cps));
  EXPECT_EQ(cps.length(), 6);
  EXPECT_EQ(cylinder.getWeights(w).length(), 6);
  EXPECT_EQ(cylinder.knotAt(true, 5), 1.0);
  EXPECT_EQ(cylinder.knotAt(false, 1), 0.0);
  EXPECT_EQ(codeOf([&] { cylinder.knotAt(false, 4); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { cylinder.knotAt(true, -1); }), eInvalidIndex);
  // Only a direction flagged periodic answers true; the period is the knots' span either way.
  EXPECT_FALSE(cylinder.periodInU(period));
  EXPECT_EQ(period, 1.0);
  // The words given are not kept: closed along u with equal derivatives across the seam makes
  // the u direction periodic.
  const KvGeNurbSurface ring(
      1, 1, KvGe::kOpen, KvGe::kPeriodic, 4, 2,
      points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 0}, {-1, 0, 1}, {0, 0, 0},
              {0, 0, 1}}),
      KvArray<double>(), knots({0, 0, 1, 2, 3, 3}), knots({0, 0, 1, 1}));
  EXPECT_TRUE(ring.periodInU(period));
  EXPECT_EQ(period, 3.0);
  EXPECT_FALSE(ring.periodInV(period));
}

TEST(KvGeNurbSurface, InvalidDefinitionsLeaveTheSurfaceUnchanged) {
  struct Case {
    const char* name;
    int32_t degreeU, numU;
    KvArray<double> weights;
    KvGeKnotSequence knotsU;
  } cases[] = {
      {"knot count", 1, 2, KvArray<double>(), knots({0, 0, 1})},
      {"point count", 1, 3, KvArray<double>(), knots({0, 0, 0.5, 1, 1})},
      {"weight count", 1, 2, doubles({1, 1}), knots({0, 0, 1, 1})},
      {"decreasing knots", 1, 2, KvArray<double>(), knots({0, 1, 0, 1})},
      {"degree 0", 0, 2, KvArray<double>(), knots({0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbSurface s = bilinear();
    KvGeErrorRecorder errors;
    s.set(c.degreeU, 1, 0, 0, c.numU, 2, points({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}),
          c.weights, c.knotsU, knots({0, 0, 1, 1}));
    EXPECT_EQ(errors.codes(), std::vector<KvResult>{eInvalidInput});
    EXPECT_TRUE(s.isEqualTo(bilinear()));
    EXPECT_EQ(s.evalPoint(KvGePoint2d(1, 1)), P(2, 1, 3));
  }
}

TEST(KvGeNurbSurface, IsoLinesRunOnTheSurface) {
  const KvGeNurbSurface surfaces[] = {bilinear(), quarterCylinder()};
  for (const KvGeNurbSurface& s : surfaces) {
    for (double fixed : {0.0, 0.35, 1.0}) {
      KvGeNurbCurve3d uLine, vLine;
      s.computeUIsoLine(fixed, uLine);
      s.computeVIsoLine(fixed, vLine);
      for (double t : {0.0, 0.25, 0.6, 1.0}) {
        EXPECT_LT(uLine.evalPoint(t).distanceTo(s.evalPoint(KvGePoint2d(fixed, t))), 1e-14);
        EXPECT_LT(vLine.evalPoint(t).distanceTo(s.evalPoint(KvGePoint2d(t, fixed))), 1e-14);
      }
    }
  }
  std::string text;
  KvGeNurbCurve3d curve;
  EXPECT_EQ(codeOf([&] { KvGeNurbSurface().computeUIsoLine(0, curve); }, &text), eInvalidInput);
  EXPECT_EQ(text, "Invalid nurbs surface");
}

// The quarter cylinder's rows (along u) turned by a quarter about z and raised by dz; rows
// reversed when reversed is set.
KvGeNurbSurface nextQuarter(double dz, bool turned, bool reversed) {
  const KvGeNurbSurface base = quarterCylinder();
  KvArray<P> grid;
  base.getControlPointArray(grid);
  KvArray<P> moved;
  for (int32_t r = 0; r < 3; ++r) {
    const int32_t row = reversed ? 2 - r : r;
    for (int32_t j = 0; j < 2; ++j) {
      const P& p = grid[row * 2 + j];
      moved.append(turned ? P(-p.y, p.x, p.z + dz) : P(p.x, p.y, p.z + dz));
    }
  }
  KvArray<double> weights;
  base.getWeights(weights);
  return KvGeNurbSurface(2, 1, KvGe::kOpen | KvGe::kRational, KvGe::kOpen, 3, 2, moved, weights,
                         knots({0, 0, 0, 1, 1, 1}), knots({0, 0, 1, 1}));
}

TEST(KvGeNurbSurface, JoinAlongEdgesGivesBothSurfaces) {
  const KvGeNurbSurface first = quarterCylinder();
  const KvGeNurbSurface second = nextQuarter(0, true, false);
  const KvGeNurbSurface secondReversed = nextQuarter(0, true, true);
  const KvGeNurbSurface above = nextQuarter(2, false, false);
  using UV = KvGePoint2d;
  const struct {
    const char* name;
    const KvGeNurbSurface* self;
    const KvGeNurbSurface* other;
    int32_t edge, otherEdge;
    // Where the joined surface must give self's points and where other's.
    double selfFrom, selfTo, otherFrom, otherTo;
    bool acrossV;
  } cases[] = {
      {"high u onto low u", &first, &second, 2, 1, 0, 1, 1, 2, false},
      {"high u onto high u", &first, &secondReversed, 2, 2, 0, 1, 1, 2, false},
      {"low u onto high u: the other keeps its parameters in front", &second, &first, 1, 2, 1, 2,
       0, 1, false},
      {"high v onto low v", &first, &above, 4, 3, 0, 1, 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbSurface joined = *c.self;
    joined.joinWith(*c.other, c.edge, c.otherEdge);
    // The reversed quarter runs the other way, so the joined part follows the plain one.
    const KvGeNurbSurface& other = c.other == &secondReversed ? second : *c.other;
    for (double s : {0.0, 0.25, 0.6, 1.0})
      for (double t : {0.0, 0.5, 1.0}) {
        auto at = [&](double from, double to) { return from + (to - from) * s; };
        const UV onSelf =
            c.acrossV ? UV(t, at(c.selfFrom, c.selfTo)) : UV(at(c.selfFrom, c.selfTo), t);
        const UV onOther =
            c.acrossV ? UV(t, at(c.otherFrom, c.otherTo)) : UV(at(c.otherFrom, c.otherTo), t);
        // Both surfaces run over [0, 1] on their own.
        const UV local = c.acrossV ? UV(t, s) : UV(s, t);
        EXPECT_LT(joined.evalPoint(onSelf).distanceTo(c.self->evalPoint(local)), 1e-12);
        EXPECT_LT(joined.evalPoint(onOther).distanceTo(other.evalPoint(local)), 1e-12);
      }
  }
  // Refused: edges of two kinds, edges apart; the surface stays as it was.
  for (const auto& [edge, otherEdge, with] :
       {std::tuple{1, 3, &second}, std::tuple{2, 1, &above}}) {
    KvGeNurbSurface s = first;
    KvGeErrorRecorder errors;
    s.joinWith(*with, edge, otherEdge);
    EXPECT_EQ(errors.codes(), std::vector<KvResult>{eInvalidInput});
    EXPECT_TRUE(s.isEqualTo(first));
  }
}

TEST(KvGeNurbSurface, AssignmentAndRecordedSet) {
  KvGeNurbSurface a = bilinear();
  a = quarterCylinder();
  EXPECT_EQ(a.kind(), kNurbSurface);
  EXPECT_EQ(a.degreeInU(), 2);

  struct Listener : KvReplayTestListener {
    std::string method;
    std::unique_ptr<KvGeEntity3d> input;
    const KvGeEntity3d* output = nullptr;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayNurbSurfaceModification*>(&op)) {
        method = std::string(op.name().toAnsi()) + "/" + m->operationName.toAnsi();
        input = m->input.entity3d()->copy();
      }
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayNurbSurfaceModification*>(&op))
        output = m->output.entity3d();
    }
  } listener;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  KvGeNurbSurface s = bilinear();
  s.set(1, 1, 0, 0, 2, 2, points({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}), KvArray<double>(),
        knots({0, 0, 1, 1}), knots({0, 0, 1, 1}));
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.method, "nurbsurfacemodification/set");
  ASSERT_TRUE(listener.input);
  EXPECT_TRUE(listener.input->isEqualTo(bilinear())) << "the state before the change";
  EXPECT_EQ(listener.output, &s);
  EXPECT_EQ(s.evalPoint(KvGePoint2d(1, 1)), P(1, 1, 0));
}

}  // namespace

}  // namespace kvgenurbsurfacetest
