#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeNurbSurface.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgenurbsurfacefittest {

namespace {

using kvgecurvetest::errorRaisedBy;
using P = KvGePoint3d;
using V = KvGeVector3d;

KvGeKnotSequence params(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double d : list)
    a.append(d);
  return KvGeKnotSequence(a, 1e-9);
}

// A surface given in closed form with its derivatives: the fit data are sampled from it.
struct Shape {
  std::function<P(double, double)> point;
  std::function<V(double, double)> du, dv, duv;
};

// Bicubic in each variable, so the fit, bicubic patch by patch, must reproduce it everywhere.
Shape polynomial() {
  const auto g = [](double u, double v) {
    return u * u * u * v - 2 * u * u * v * v + v * v * v + u * v - 0.5 * u;
  };
  return Shape{
      [g](double u, double v) { return P(u, 2 * v - u * u, g(u, v)); },
      [](double u, double v) { return V(1, -2 * u, 3 * u * u * v - 4 * u * v * v + v - 0.5); },
      [](double u, double v) { return V(0, 2, u * u * u - 4 * u * u * v + 3 * v * v + u); },
      [](double u, double v) { return V(0, 0, 3 * u * u - 8 * u * v + 1); }};
}

// Not polynomial: the fit matches it only at the data points.
Shape wave() {
  return Shape{[](double u, double v) { return P(u, v, std::sin(u) * std::cos(2 * v)); },
               [](double u, double v) { return V(1, 0, std::cos(u) * std::cos(2 * v)); },
               [](double u, double v) { return V(0, 1, -2 * std::sin(u) * std::sin(2 * v)); },
               [](double u, double v) { return V(0, 0, -2 * std::cos(u) * std::sin(2 * v)); }};
}

void fit(KvGeNurbSurface& s, const Shape& f, const KvGeKnotSequence& u, const KvGeKnotSequence& v,
         const KvGeTolerance& tol = kvgeDefaultTolerance) {
  KvArray<P> points;
  KvArray<V> tu, tv, m;
  for (int32_t j = 0; j < v.length(); ++j)
    for (int32_t i = 0; i < u.length(); ++i) {
      points.append(f.point(u[i], v[j]));
      tu.append(f.du(u[i], v[j]));
      tv.append(f.dv(u[i], v[j]));
      m.append(f.duv(u[i], v[j]));
    }
  s.setFitData(points, tu, tv, m, u, v, tol);
}

// [Su, Suu, Sv, Svv, Suv] at order 2.
struct Local {
  P point;
  V su, sv, suv;
};

Local at(const KvGeNurbSurface& s, double u, double v) {
  KvArray<V> d;
  V n;
  const P p = s.evalPoint(KvGePoint2d(u, v), 2, d, n);
  return Local{p, d[0], d[2], d[4]};
}

TEST(KvGeNurbSurfaceFit, ABicubicPolynomialIsReproducedEverywhere) {
  const Shape f = polynomial();
  KvGeNurbSurface s;
  fit(s, f, params({0, 0.4, 1.1, 2}), params({-1, 0.5, 1.5}));
  EXPECT_EQ(s.degreeInU(), 3);
  EXPECT_EQ(s.degreeInV(), 3);
  EXPECT_EQ(s.numControlPointsInU(), 8);
  EXPECT_EQ(s.numControlPointsInV(), 6);
  double worst = 0.0, worstDerivative = 0.0;
  for (int a = 0; a <= 20; ++a) {
    for (int b = 0; b <= 20; ++b) {
      const double u = 2.0 * a / 20, v = -1 + 2.5 * b / 20;
      const Local l = at(s, u, v);
      worst = std::max(worst, l.point.distanceTo(f.point(u, v)));
      worstDerivative = std::max({worstDerivative, (l.su - f.du(u, v)).length(),
                                  (l.sv - f.dv(u, v)).length(), (l.suv - f.duv(u, v)).length()});
    }
  }
  EXPECT_LT(worst, 1e-12);
  EXPECT_LT(worstDerivative, 1e-10);
}

TEST(KvGeNurbSurfaceFit, TheSurfacePassesThroughItsGridWithItsTangentsAndTwists) {
  const Shape f = wave();
  const KvGeKnotSequence u = params({0, 0.7, 1.3, 2.2, 3}), v = params({0, 0.25, 0.9});
  KvGeNurbSurface s;
  fit(s, f, u, v);
  for (int32_t i = 0; i < u.length(); ++i) {
    for (int32_t j = 0; j < v.length(); ++j) {
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      const Local l = at(s, u[i], v[j]);
      EXPECT_LT(l.point.distanceTo(f.point(u[i], v[j])), 1e-12);
      EXPECT_LT((l.su - f.du(u[i], v[j])).length(), 1e-10);
      EXPECT_LT((l.sv - f.dv(u[i], v[j])).length(), 1e-10);
      EXPECT_LT((l.suv - f.duv(u[i], v[j])).length(), 1e-9);
    }
  }
  // Between the data the fit stays near the wave, and the first derivatives are continuous
  // across an inner knot.
  EXPECT_LT(at(s, 1.0, 0.6).point.distanceTo(f.point(1.0, 0.6)), 1e-2);
  const double h = 1e-9;
  EXPECT_LT((at(s, 1.3 - h, 0.6).su - at(s, 1.3 + h, 0.6).su).length(), 1e-6);
  EXPECT_LT((at(s, 1.7, 0.25 - h).sv - at(s, 1.7, 0.25 + h).sv).length(), 1e-6);
}

TEST(KvGeNurbSurfaceFit, KnotsAndCountsFollowTheGrid) {
  struct Case {
    KvGeKnotSequence u, v;
    int32_t countU, countV;
    std::vector<double> knotsU;
  };
  const Case cases[] = {
      {params({0, 1}), params({0, 2}), 4, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
      {params({0, 1, 3}), params({0, 2}), 6, 4, {0, 0, 0, 0, 1, 1, 3, 3, 3, 3}},
      {params({-2, -1, 0, 5}), params({1, 2, 4}), 8, 6, {-2, -2, -2, -2, -1, -1, 0, 0, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countU);
    KvGeNurbSurface s;
    fit(s, wave(), c.u, c.v, KvGeTolerance{1e-3, 1e-2});
    EXPECT_EQ(s.numControlPointsInU(), c.countU);
    EXPECT_EQ(s.numControlPointsInV(), c.countV);
    KvGeKnotSequence k;
    s.getKnotsInU(k);
    ASSERT_EQ(k.length(), int32_t(c.knotsU.size()));
    for (int32_t i = 0; i < k.length(); ++i)
      EXPECT_EQ(k[i], c.knotsU[size_t(i)]);
    EXPECT_EQ(s.knotAt(false, 0), c.v[0]);
    EXPECT_EQ(s.knotAt(false, s.numKnotsInV() - 1), c.v[c.v.length() - 1]);
    EXPECT_FALSE(s.isRationalInU());
    KvGeParamInterval eu, ev;
    s.getEnvelope(eu, ev);
    EXPECT_EQ(eu.lowerBound, c.u[0]);
    EXPECT_EQ(eu.upperBound, c.u[c.u.length() - 1]);
  }
  // A single patch: the corners are its corner control points.
  KvGeNurbSurface s;
  fit(s, wave(), params({0, 1}), params({0, 2}));
  EXPECT_LT(s.controlPointAt(0, 0).distanceTo(wave().point(0, 0)), 1e-15);
  EXPECT_LT(s.controlPointAt(3, 0).distanceTo(wave().point(1, 0)), 1e-15);
  EXPECT_LT(s.controlPointAt(0, 3).distanceTo(wave().point(0, 2)), 1e-15);
  EXPECT_LT(s.controlPointAt(3, 3).distanceTo(wave().point(1, 2)), 1e-15);
}

TEST(KvGeNurbSurfaceFit, TheFitIsRecordedAsAModification) {
  struct Listener : KvReplayTestListener {
    std::string method;
    int32_t points = 0;
    int32_t mixed = 0;
    int32_t knotsU = 0;
    std::unique_ptr<KvGeEntity3d> input;
    const KvGeEntity3d* output = nullptr;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayNurbSurfaceModification*>(&op)) {
        method = std::string(op.name().toAnsi()) + "/" + m->operationName.toAnsi();
        points = m->points.length();
        mixed = m->arrMixedDerivs.length();
        knotsU = m->knotsU.length();
        input = m->input.entity3d()->copy();
      }
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayNurbSurfaceModification*>(&op))
        output = m->output.entity3d();
    }
  } listener;
  KvGeNurbSurface s;
  fit(s, wave(), params({0, 1}), params({0, 1}));
  const KvGeNurbSurface before = s;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  fit(s, polynomial(), params({0, 0.5, 1}), params({0, 1}));
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.method, "nurbsurfacemodification/setFitData");
  // Three parameters in u by two in v: six fit points, each with its mixed derivative.
  EXPECT_EQ(listener.points, 6);
  EXPECT_EQ(listener.mixed, 6);
  EXPECT_EQ(listener.knotsU, 3);
  ASSERT_TRUE(listener.input);
  EXPECT_TRUE(listener.input->isEqualTo(before)) << "the state before the fit";
  EXPECT_EQ(listener.output, &s);
  EXPECT_EQ(s.numControlPointsInU(), 6);
}

TEST(KvGeNurbSurfaceFit, ShortInputIsRefusedAndTheSurfaceKept) {
  KvGeNurbSurface s;
  fit(s, wave(), params({0, 1}), params({0, 1}));
  const P before = s.evalPoint(KvGePoint2d(0.3, 0.6));
  KvArray<P> points;
  KvArray<V> vectors;
  for (int i = 0; i < 6; ++i) {
    points.append(P(i, 0, 0));
    vectors.append(V(1, 0, 0));
  }
  KvArray<V> five = vectors;
  five.removeLast();
  struct Case {
    KvGeKnotSequence u, v;
    const KvArray<V>* tangents;
  };
  const Case cases[] = {
      {params({0}), params({0, 1}), &vectors},           // one parameter in u
      {params({0, 1}), params({}), &vectors},            // none in v
      {params({0, 1, 2}), params({0, 1}), &five},        // a tangent grid one short
      {params({0, 1, 2, 3}), params({0, 1}), &vectors},  // every grid two short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorRaisedBy([&] { s.setFitData(points, *c.tangents, vectors, vectors, c.u, c.v); }),
              eInvalidIndex);
    EXPECT_EQ(s.numControlPointsInU(), 4);
    EXPECT_EQ(s.evalPoint(KvGePoint2d(0.3, 0.6)), before);
  }
  // Parameters that go back, or are not finite, make knots the definition refuses.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeKnotSequence badU[] = {params({0, 2, 1}), params({0, nan, 1}), params({0, 1, inf}),
                                   params({-inf, 0, 1}), params({nan, nan, nan})};
  for (const KvGeKnotSequence& u : badU) {
    EXPECT_EQ(errorRaisedBy([&] {
                s.setFitData(points, vectors, vectors, vectors, u, params({0, 1}));
              }),
              eInvalidInput);
    EXPECT_EQ(s.evalPoint(KvGePoint2d(0.3, 0.6)), before);
  }
}

}  // namespace

}  // namespace kvgenurbsurfacefittest
