#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvGePointOnSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"

namespace kvgesurfacebasetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using UV = KvGePoint2d;

void expectNear(const P& a, const P& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const V& a, const V& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// S(u, v) = (u, v, u^2 v + v^3) over [-1, 1] x [-1, 1]: every mixed and pure derivative up to
// the second differs, so a misplaced entry shows. Its evaluate fills the square layout.
class CubicPatch : public KvGeSurfaceImpl {
 public:
  KvGeEntity3dImpl* copy() const override { return new CubicPatch(*this); }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(-1.0, 1.0);
    v = KvGeParamInterval(-1.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  void evaluate(const UV& uv, int32_t order, V* m, V* normal) const override {
    const double u = uv.x, v = uv.y;
    const int32_t side = order + 1;
    auto at = [&](int32_t i, int32_t j) -> V& { return m[i * side + j]; };
    at(0, 0) = V(u, v, u * u * v + v * v * v);
    if (order >= 1) {
      at(1, 0) = V(1, 0, 2 * u * v);
      at(0, 1) = V(0, 1, u * u + 3 * v * v);
    }
    if (order >= 2) {
      at(2, 0) = V(0, 0, 2 * v);
      at(1, 1) = V(0, 0, 2 * u);
      at(0, 2) = V(0, 0, 6 * v);
    }
    if (normal) {
      const V n = V(1, 0, 2 * u * v).cross(V(0, 1, u * u + 3 * v * v)).unitCopy();
      *normal = isNormalFlipped() ? -n : n;
    }
  }
};

// The closed-form point of the patch, for central differences independent of evaluate.
P patchPoint(double u, double v) { return P(u, v, u * u * v + v * v * v); }

// A disc S(u, v) = (v cos u, v sin u, 0), u in [0, 1], v in [0, 1]: the edge v = 0 collapses to
// the centre, where parameters outside the u range still reach the clamped point.
class Disc : public KvGeSurfaceImpl {
 public:
  KvGeEntity3dImpl* copy() const override { return new Disc(*this); }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 1.0);
    v = KvGeParamInterval(0.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  using KvGeSurfaceImpl::paramOf;
  // Exact, unclamped polar parameters.
  UV paramOf(const KvGeSurface&, const P& p, const KvGeTolerance&) const override {
    return UV(std::atan2(p.y, p.x), std::hypot(p.x, p.y));
  }
  void evaluate(const UV& uv, int32_t order, V* m, V*) const override {
    m[0] = V(uv.y * std::cos(uv.x), uv.y * std::sin(uv.x), 0);
    if (order >= 1) {
      m[order + 1] = V(-uv.y * std::sin(uv.x), uv.y * std::cos(uv.x), 0);
      m[1] = V(std::cos(uv.x), std::sin(uv.x), 0);
    }
  }
};

// A band S(u, v) = (cos u, sin u, v) closed in u over [0, 2pi], v in [0, 1]. Like a NURBS
// surface it takes parameters outside its envelope to the nearest edge, so only samples taken
// modulo the period reach the points beyond the seam.
class Band : public KvGeSurfaceImpl {
 public:
  KvGeEntity3dImpl* copy() const override { return new Band(*this); }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 2.0 * std::numbers::pi);
    v = KvGeParamInterval(0.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return true; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  void evaluate(const UV& uv, int32_t order, V* m, V*) const override {
    const double u = std::clamp(uv.x, 0.0, 2.0 * std::numbers::pi);
    const double v = std::clamp(uv.y, 0.0, 1.0);
    m[0] = V(std::cos(u), std::sin(u), v);
    if (order >= 1) {
      m[order + 1] = V(-std::sin(u), std::cos(u), 0);
      m[1] = V(0, 0, 1);
    }
  }
};

// A surface that supplies nothing: every primitive reports not implemented.
class Bare : public KvGeSurfaceImpl {};

// A public surface over an implementation made here.
std::unique_ptr<KvGeSurface> wrap(KvGeSurfaceImpl* impl) {
  return std::unique_ptr<KvGeSurface>(kvgeWrapSurfaceImpl(impl));
}

TEST(KvGeSurfaceBase, EvalPointOrdersTheDerivativesOfEachOrder) {
  const auto surface = wrap(new CubicPatch);
  const double h = 1e-5;
  for (const UV& uv : {UV(0.3, -0.4), UV(-0.7, 0.2), UV(0.9, 0.9)}) {
    KvArray<V> d;
    V normal;
    EXPECT_EQ(surface->evalPoint(uv, 0, d, normal), patchPoint(uv.x, uv.y));
    EXPECT_EQ(d.length(), 0);
    // Order 1: [Su, Sv] against central differences of the closed form.
    surface->evalPoint(uv, 1, d, normal);
    ASSERT_EQ(d.length(), 2);
    const V su = (patchPoint(uv.x + h, uv.y) - patchPoint(uv.x - h, uv.y)) * (0.5 / h);
    const V sv = (patchPoint(uv.x, uv.y + h) - patchPoint(uv.x, uv.y - h)) * (0.5 / h);
    expectNear(d[0], su, 1e-8);
    expectNear(d[1], sv, 1e-8);
    // Order 2: [Su, Suu, Sv, Svv, Suv].
    surface->evalPoint(uv, 2, d, normal);
    ASSERT_EQ(d.length(), 5);
    const P c = patchPoint(uv.x, uv.y);
    const V suu = (patchPoint(uv.x + h, uv.y) - c + (patchPoint(uv.x - h, uv.y) - c)) * (1 / (h * h));
    const V svv = (patchPoint(uv.x, uv.y + h) - c + (patchPoint(uv.x, uv.y - h) - c)) * (1 / (h * h));
    const V suv = (patchPoint(uv.x + h, uv.y + h) - patchPoint(uv.x + h, uv.y - h) -
                   (patchPoint(uv.x - h, uv.y + h) - patchPoint(uv.x - h, uv.y - h))) *
                  (0.25 / (h * h));
    expectNear(d[0], su, 1e-8);
    expectNear(d[1], suu, 1e-4);
    expectNear(d[2], sv, 1e-8);
    expectNear(d[3], svv, 1e-4);
    expectNear(d[4], suv, 1e-4);
    expectNear(normal, su.cross(sv).unitCopy(), 1e-8);
  }
}

// A patch that answers evalPoint itself, off its own evaluate by a shift, as a surface kept
// outside the kernel may: evalFirstOrder must take the answer of evalPoint.
class OwnEvalPoint : public CubicPatch {
 public:
  KvGeEntity3dImpl* copy() const override { return new OwnEvalPoint(*this); }
  bool evaluatesThroughMatrix() const override { return false; }
  P evalPoint(const UV& uv, int32_t order, KvArray<V>& derivatives, V* normal) const override {
    const P point = KvGeSurfaceImpl::evalPoint(uv, order, derivatives, normal);
    for (int32_t i = 0; i < derivatives.length(); ++i)
      derivatives.writableAt(i) = derivatives[i] * 2.0;
    return point + V(0.5, 0.25, 0.125);
  }
};

// The first-order evaluation without an array is the order-1 answer of evalPoint, to the bit,
// for the kernel's surfaces and for one that answers evalPoint itself.
TEST(KvGeSurfaceBase, EvalFirstOrderGivesTheOrderOneAnswerOfEvalPoint) {
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  const auto sameBits = [&](const V& a, const V& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  const double pi = std::numbers::pi;
  const KvGeCircArc3d arc(P(0, 0, 0), V::kZAxis, V::kXAxis, 1.0, 0.0, pi);
  const KvGeLineSeg3d seg(P(1, 0, 2), P(-1, 1, 2));
  KvArray<P> sheetPoints;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      sheetPoints.pushBack(P(i, j, 0.1 * i * j - 0.2 * j * j));
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  struct Case {
    const char* name;
    std::unique_ptr<KvGeSurface> surface;
  };
  std::vector<Case> cases;
  cases.push_back({"patch", wrap(new CubicPatch)});
  cases.push_back({"own evalPoint", wrap(new OwnEvalPoint)});
  cases.push_back(
      {"sphere", std::make_unique<KvGeSphere>(3.0, P(1, 2, 3), V(0.2, 0.3, 1.0), V(1, 0, -0.2),
                                              -pi / 2, pi / 2, 0, 2 * pi)});
  cases.push_back({"torus", std::make_unique<KvGeTorus>(5.0, 1.5, P(-1, 0, 2), V(0, 0.6, 0.8))});
  cases.push_back(
      {"cylinder", std::make_unique<KvGeCylinder>(2.0, P(0, 1, 0), V(0, 0, 1), V(1, 0, 0),
                                                  KvGeParamInterval(-1.0, 4.0), 0, 2 * pi)});
  cases.push_back({"ruled", std::make_unique<KvGeRuled>(arc, seg)});
  cases.push_back(
      {"nurbs", std::make_unique<KvGeNurbSurface>(2, 2, 0, 0, 3, 3, sheetPoints, KvArray<double>(),
                                                  KvGeKnotSequence(6, knots, 1e-9),
                                                  KvGeKnotSequence(6, knots, 1e-9))});
  for (const Case& c : cases) {
    KvGeParamInterval u, v;
    c.surface->getEnvelope(u, v);
    const auto inside = [](const KvGeParamInterval& r, double f) {
      return r.isBounded() ? r.lowerBound + f * (r.upperBound - r.lowerBound) : f;
    };
    for (const double f : {0.1, 0.37, 0.8}) {
      const UV uv(inside(u, f), inside(v, 1.0 - f));
      KvArray<V> d;
      V normal;
      const P want = c.surface->evalPoint(uv, 1, d, normal);
      ASSERT_EQ(d.length(), 2) << c.name;
      // Without room and with room kept from the call before.
      KvArray<V> room;
      for (KvArray<V>* given : {static_cast<KvArray<V>*>(nullptr), &room, &room}) {
        V su, sv;
        const P got = kvgeSurfaceImplOf(*c.surface).evalFirstOrder(uv, su, sv, given);
        EXPECT_TRUE(sameBits(got.asVector(), want.asVector())) << c.name << " at " << f;
        EXPECT_TRUE(sameBits(su, d[0])) << c.name << " at " << f;
        EXPECT_TRUE(sameBits(sv, d[1])) << c.name << " at " << f;
      }
    }
  }
}

TEST(KvGeSurfaceBase, PlaneEvaluateFillsTheSquareLayout) {
  KvGePlaneImpl plane;
  plane.set(P(1, 2, 3), V(2, 0, 0), V(0, 0, 5));
  // Order 2 into nine entries pre-set to a marker: (i, j) at 3 i + j, only i + j <= 2 written.
  V m[9];
  for (V& e : m)
    e = V(7, 7, 7);
  V normal;
  plane.evaluate(UV(0.5, -1), 2, m, &normal);
  expectNear(m[0], V(2, 2, -2), 0);
  expectNear(m[3], V(2, 0, 0), 0);  // Su
  expectNear(m[1], V(0, 0, 5), 0);  // Sv
  for (int i : {2, 4, 6})
    expectNear(m[i], V(0, 0, 0), 0);
  for (int i : {5, 7, 8})
    expectNear(m[i], V(7, 7, 7), 0);
  expectNear(normal, V(0, -1, 0), 0);
}

TEST(KvGeSurfaceBase, UnsupportedOperationsNameTheBaseMethod) {
  const auto bare = wrap(new Bare);
  const auto patch = wrap(new CubicPatch);
  struct Case {
    std::function<void()> call;
    const char16_t* description;
  };
  KvArray<V> d;
  V normal;
  KvGeParamInterval u, v;
  const Case cases[] = {
      {[&] { (void)bare->evalPoint(UV(0, 0)); },
       u"Not implemented yet method KvGeSurfaceImpl::evaluate for Ge type kSurface"},
      {[&] { bare->getEnvelope(u, v); },
       u"Not implemented yet method KvGeSurfaceImpl::getEnvelope for Ge type kSurface"},
      {[&] { (void)bare->isClosedInU(); },
       u"Not implemented yet method KvGeSurfaceImpl::isClosedInU for Ge type kSurface"},
      {[&] { (void)bare->isClosedInV(); },
       u"Not implemented yet method KvGeSurfaceImpl::isClosedInV for Ge type kSurface"},
      {[&] { (void)bare->copy(); },
       u"Not implemented yet method KvGeSurfaceImpl::copy for Ge type kSurface"},
      {[&] { (void)bare->setEnvelope(u, v); },
       u"Not implemented yet method KvGeSurfaceImpl::setEnvelope for Ge type kSurface"},
      {[&] { (void)patch->evalPoint(UV(0, 0), 3, d, normal); },
       u"Not implemented yet method KvGeSurfaceImpl::evalPoint for Ge type kSurface"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected the not-implemented error";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(c.description));
    }
  }
  // A handler that returns leaves an empty derivative array and the origin.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(patch->evalPoint(UV(0.5, 0.5), 3, d, normal), P(0, 0, 0));
  EXPECT_EQ(d.length(), 0);
}

TEST(KvGeSurfaceBase, FlagKindsAndAssignment) {
  CubicPatch a, b;
  EXPECT_FALSE(a.isNormalFlipped());
  a.flipNormal();
  EXPECT_TRUE(a.isNormalFlipped());
  b = a;
  EXPECT_TRUE(b.isNormalFlipped());
  a.flipNormal();
  EXPECT_FALSE(a.isNormalFlipped());
  for (int32_t kind = 0; kind < 90; ++kind)
    EXPECT_EQ(a.isOfKind(kind), kind == kSurface || kind == kEntity3d) << kind;
  // The orientation test compares Su x Sv with the normal the surface reports.
  EXPECT_FALSE(a.isLeftHanded());
  EXPECT_TRUE(b.isLeftHanded());
}

// The generic closest point is checked against a dense sample of the closed form.
TEST(KvGeSurfaceBase, GenericClosestPointBeatsDenseSampling) {
  const auto surface = wrap(new CubicPatch);
  const P probes[] = {{0.2, 0.3, 1.5}, {-0.5, 0.8, -1.0}, {3, 3, 0}, {0.1, -0.2, 0.05}};
  for (const P& probe : probes) {
    UV uv;
    const P found = surface->closestPointTo(probe, &uv, nullptr);
    expectNear(found, patchPoint(uv.x, uv.y), 1e-12);
    EXPECT_LE(std::fabs(uv.x), 1.0);
    EXPECT_LE(std::fabs(uv.y), 1.0);
    double best = 1e300;
    constexpr int kSteps = 400;
    for (int i = 0; i <= kSteps; ++i)
      for (int j = 0; j <= kSteps; ++j)
        best = std::min(best, probe.distanceTo(patchPoint(-1 + 2.0 * i / kSteps,
                                                          -1 + 2.0 * j / kSteps)));
    // The sample spacing 0.005 bounds how much nearer a sample may come than the answer does.
    EXPECT_LE(probe.distanceTo(found), best + 1e-9) << probe.x << " " << probe.y;
    EXPECT_NEAR(surface->distanceTo(probe), probe.distanceTo(found), 1e-12);
  }
  // A box limits the search; the projection lands on the surface.
  const KvGeUvBox box{KvGeParamInterval(0.5, 1.0), KvGeParamInterval(0.5, 1.0)};
  const UV inBox = surface->paramOf(P(0, 0, 0), box);
  EXPECT_NEAR(inBox.x, 0.5, 1e-9);
  EXPECT_NEAR(inBox.y, 0.5, 1e-9);
  P projected;
  EXPECT_TRUE(surface->project(P(0.25, 0.5, 4), projected));
  const UV back = surface->paramOf(projected);
  expectNear(projected, patchPoint(back.x, back.y), 1e-12);
}

TEST(KvGeSurfaceBase, OnSurfaceNeedsTheDistanceAndTheEnvelope) {
  const auto disc = wrap(new Disc);
  UV uv;
  EXPECT_TRUE(disc->isOn(P(0.5 * std::cos(0.5), 0.5 * std::sin(0.5), 0), uv));
  EXPECT_NEAR(uv.x, 0.5, 1e-15);
  // On the plane of the disc at the right radius, but at an angle outside [0, 1].
  EXPECT_FALSE(disc->isOn(P(0.5 * std::cos(2.0), 0.5 * std::sin(2.0), 0), uv));
  EXPECT_FALSE(disc->isOn(P(0.5, 0, 0.1), uv));
  // The collapsed edge: any angle at radius 0 maps onto the clamped point.
  struct Case {
    UV uv;
    bool inside;
  };
  const Case cases[] = {{{0.5, 0.5}, true}, {{2.0, 0.0}, true},  {{2.0, 0.5}, false},
                        {{0.5, 1.5}, false}, {{-1.0, 0.0}, true}, {{1.0, 1.0}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(disc->isParamInEnvelope(c.uv), c.inside) << c.uv.x << " " << c.uv.y;
}

TEST(KvGeSurfaceBase, IsoCurvesRunAlongTheOtherParameter) {
  const auto surface = wrap(new CubicPatch);
  EXPECT_EQ(surface->makeIsoCurve(true, 0.5, KvGeParamInterval(true, 0.0)), nullptr);
  std::unique_ptr<KvGeCurve3d> alongV(surface->makeIsoCurve(true, 0.5, KvGeParamInterval(-1.0, 1.0)));
  std::unique_ptr<KvGeCurve3d> alongU(surface->makeIsoCurve(false, -0.25, KvGeParamInterval(0.0, 1.0)));
  ASSERT_TRUE(alongV && alongU);
  KvGeParamInterval range;
  alongV->getInterval(range);
  EXPECT_EQ(range.lowerBound, -1.0);
  EXPECT_EQ(range.upperBound, 1.0);
  for (double t : {-1.0, -0.3, 0.0, 0.6, 1.0}) {
    expectNear(alongV->evalPoint(t), patchPoint(0.5, t), 1e-14);
    if (t >= 0) expectNear(alongU->evalPoint(t), patchPoint(t, -0.25), 1e-14);
  }
}

TEST(KvGeSurfaceBase, SampledExtentsCoverTheGrid) {
  const auto surface = wrap(new CubicPatch);
  KvGeExtents3d box;
  surface->calcExtents(box, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval(0.0, 1.0)});
  // Over u in [-1, 1], v in [0, 1]: z = u^2 v + v^3 runs from 0 to 2, sampled at the grid's ends.
  expectNear(box.minPoint, P(-1, 0, 0), 1e-15);
  expectNear(box.maxPoint, P(1, 1, 2), 1e-15);
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(V(10, 0, 0));
  surface->calcExtents(box, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval(0.0, 1.0)}, &shift);
  expectNear(box.minPoint, P(-11, 0, 0), 1e-12);
  EXPECT_THROW(surface->calcExtents(box, KvGeUvBox{KvGeParamInterval(2.0, 3.0), KvGeParamInterval()}),
               KvError);
}

TEST(KvGeSurfaceBase, SampledExtentsTakeAClosedDirectionModuloItsPeriod) {
  const auto surface = wrap(new Band);
  const double twoPi = 2.0 * std::numbers::pi;
  struct Case {
    const char* name;
    double from, to;  // the u range asked for
    double a, b;      // the angles it covers on the band
  };
  const Case cases[] = {
      {"inside", 0.5, 1.0, 0.5, 1.0},
      {"one period on", twoPi + 0.1, twoPi + 0.3, 0.1, 0.3},
      {"one period back", -twoPi + 0.2, -twoPi + 0.4, 0.2, 0.4},
      {"across the seam", twoPi - 0.1, twoPi + 0.1, -0.1, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeExtents3d box;
    surface->calcExtents(box, KvGeUvBox{KvGeParamInterval(c.from, c.to), KvGeParamInterval()});
    // The grid's own samples of the arc, computed from the angles covered.
    KvGeExtents3d expected;
    for (int i = 0; i <= 10; ++i)
      for (double z : {0.0, 1.0}) {
        const double t = c.a + (c.b - c.a) * i / 10.0;
        expected.include(P(std::cos(t), std::sin(t), z));
      }
    expectNear(box.minPoint, expected.minPoint, 1e-12);
    expectNear(box.maxPoint, expected.maxPoint, 1e-12);
  }
  // The v direction does not close: a v range beyond it still misses the surface.
  KvGeExtents3d box;
  EXPECT_THROW(
      surface->calcExtents(box, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval(2.0, 3.0)}),
      KvError);
}

// --- plane -----------------------------------------------------------------------------------

// A bilinear sheet over [0, 2] x [0, 1] with one side drawn into a point: the probe of the
// envelope's corners finds that side (and only it) as a collapsed boundary.
TEST(KvGeSurfaceBase, CollapsedSidesOfAGeneralSurfaceAreFoundAtTheCorners) {
  struct Case {
    const char* what;
    int32_t side;  // -1 none; 0 u = 0, 1 u = 2, 2 v = 0, 3 v = 1
    P apex;
  };
  const Case cases[] = {
      {"no collapse", -1, P()},
      {"u = 0", 0, P(0, 0, 1)},
      {"u = 2", 1, P(5, 5, 5)},
      {"v = 0", 2, P(-1, 2, 0)},
      {"v = 1", 3, P(3, 0, -2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Net index i * 2 + j: i along u (0 at u = 0), j along v.
    P net[4] = {P(0, 0, 0), P(0, 1, 0), P(2, 0, 0.5), P(2, 1, 0)};
    const int32_t collapsed[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
    if (c.side >= 0)
      for (int32_t k : collapsed[c.side]) net[k] = c.apex;
    KvArray<P> points;
    for (const P& p : net) points.append(p);
    const double ku[] = {0, 0, 2, 2};
    const double kv[] = {0, 0, 1, 1};
    const KvGeNurbSurface sheet(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                                KvGeKnotSequence(4, ku, 1e-9), KvGeKnotSequence(4, kv, 1e-9));
    // What the arrays held before stays in front.
    KvArray<double> uParams, vParams;
    KvArray<P> uPoints, vPoints;
    uParams.append(-7.0);
    vPoints.append(P(-7, -7, -7));
    const bool found = sheet.getDegenerateBoundaries(&uParams, &vParams, &uPoints, &vPoints,
                                                     KvGeTolerance{1e-10, 1e-10});
    EXPECT_EQ(found, c.side >= 0);
    const bool alongU = c.side == 0 || c.side == 1;
    const bool alongV = c.side == 2 || c.side == 3;
    ASSERT_EQ(uParams.length(), alongU ? 2 : 1);
    ASSERT_EQ(uPoints.length(), alongU ? 1 : 0);
    ASSERT_EQ(vParams.length(), alongV ? 1 : 0);
    ASSERT_EQ(vPoints.length(), alongV ? 2 : 1);
    EXPECT_EQ(uParams[0], -7.0);
    EXPECT_EQ(vPoints[0], P(-7, -7, -7));
    if (alongU) {
      EXPECT_EQ(uParams[1], c.side == 0 ? 0.0 : 2.0);
      expectNear(uPoints[0], c.apex, 1e-12);
    }
    if (alongV) {
      EXPECT_EQ(vParams[0], c.side == 2 ? 0.0 : 1.0);
      expectNear(vPoints[1], c.apex, 1e-12);
    }
    // Arrays not given are skipped.
    EXPECT_EQ(sheet.getDegenerateBoundaries(nullptr, nullptr, nullptr, nullptr,
                                            KvGeTolerance{1e-10, 1e-10}),
              c.side >= 0);
  }
  // A plane never has one.
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  KvArray<double> none;
  EXPECT_FALSE(plane.getDegenerateBoundaries(&none, &none, nullptr, nullptr, kvgeDefaultTolerance));
  EXPECT_EQ(none.length(), 0);
}

TEST(KvGePlaneSurface, ParametersOfPointsWithScaledAndSkewedAxes) {
  struct Case {
    V u, v;
    V offset;
    UV expected;
  };
  const Case cases[] = {
      {{2, 0, 0}, {0, 3, 0}, {4, 6, 5}, {2, 2}},
      {{1, 0, 0}, {1, 1, 0}, {2, 1, 7}, {1, 1}},
      {{0, 0, -2}, {3, 0, 3}, {6, 9, 2}, {2, 2}},
  };
  const P origin(1, -2, 0.5);
  for (const Case& c : cases) {
    KvGePlane plane;
    plane.set(origin, c.u, c.v);
    const UV uv = plane.paramOfPoint(origin + c.offset);
    EXPECT_NEAR(uv.x, c.expected.x, 1e-14);
    EXPECT_NEAR(uv.y, c.expected.y, 1e-14);
    // The parameters of the point and of its foot on the plane agree.
    expectNear(plane.evalPoint(uv), plane.closestPointTo(origin + c.offset), 1e-13);
  }
  KvGePlane plane;
  plane.set(origin, V(2, 0, 0), V(0, 3, 0));
  expectNear(plane.evalPoint(UV(1, 1)), origin + V(2, 3, 0), 0);
  expectNear(plane.unitNormal(), V(0, 0, 1), 0);
}

TEST(KvGePlaneSurface, NormalFormBuildsTheSixtyFourthFrame) {
  const V normals[] = {{0, 0, 1}, {0.01, -0.01, 1}, {0, 0, -3}, {1, 2, 3}, {0.02, 0, 1}, {5, 0, 0}};
  for (const V& n : normals) {
    const KvGePlane plane(P(1, 1, 1), n);
    P o;
    V u, v;
    plane.getOriginAndAxes(o, u, v);
    const V unit = n.unitCopy();
    // Near the z axis the u axis is (n.z, 0, -n.x) made unit, else (-n.y, n.x, 0).
    const bool nearZ = std::fabs(unit.x) < 1.0 / 64 && std::fabs(unit.y) < 1.0 / 64;
    const V expectedU = (nearZ ? V(unit.z, 0, -unit.x) : V(-unit.y, unit.x, 0)).unitCopy();
    expectNear(u, expectedU, 1e-15);
    expectNear(u.cross(v), unit, 1e-15);
    EXPECT_NEAR(u.dotProduct(v), 0.0, 1e-15);
    EXPECT_NEAR(v.length(), 1.0, 1e-15);
    expectNear(plane.unitNormal(), unit, 1e-15);
  }
}

TEST(KvGePlaneSurface, CoefficientsRoundTrip) {
  struct Case {
    double a, b, c, d;
  };
  const Case cases[] = {{0, 0, 1, -3}, {0, 0, 2, -6}, {1, 1, 1, 0}, {3, -4, 0, 10}, {1, 2, 2, 9}};
  for (const Case& c : cases) {
    const KvGePlane plane(c.a, c.b, c.c, c.d);
    double a, b, cc, d;
    plane.getCoefficients(a, b, cc, d);
    // The coefficients come back scaled to the unit normal.
    const double scale = std::sqrt(c.a * c.a + c.b * c.b + c.c * c.c);
    EXPECT_NEAR(a, c.a / scale, 1e-15);
    EXPECT_NEAR(b, c.b / scale, 1e-15);
    EXPECT_NEAR(cc, c.c / scale, 1e-15);
    EXPECT_NEAR(d, c.d / scale, 1e-14);
    // The origin satisfies the given equation.
    const P o = plane.originPoint();
    EXPECT_NEAR(c.a * o.x + c.b * o.y + c.c * o.z + c.d, 0.0, 1e-14);
  }
}

TEST(KvGePlaneSurface, ParallelPlanesGiveAnOriginAndItsProjection) {
  const KvGePlane low(P(0, 0, 0), V(0, 0, 1));
  const KvGePlane high(P(5, 5, 4), V(0, 0, -1));
  P onOther;
  // Both origins lie 4 apart: a tie keeps the other's origin and projects it.
  const P onLow = low.closestPointTo(high, onOther);
  expectNear(onOther, P(5, 5, 4), 0);
  expectNear(onLow, P(5, 5, 0), 0);
  // Meeting planes: a common point, the one nearest the world origin.
  const KvGePlane slanted(P(0, 0, 2), V(1, 0, 1));
  const P meet = low.closestPointTo(slanted, onOther);
  EXPECT_TRUE(low.isOnPlane(meet));
  EXPECT_TRUE(slanted.isOnPlane(meet));
  expectNear(meet, P(2, 0, 0), 1e-15);
  KvGeLine3d line;
  KvGeErrorRecorder recorder;
  EXPECT_FALSE(low.intersectWithPlanar(high, line));
}

TEST(KvGePlaneSurface, MirrorsKeepTheOrientation) {
  KvGePlane plane(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  plane.flipNormal();
  EXPECT_TRUE(plane.isNormalFlipped());
  expectNear(plane.unitNormal(), V(0, 0, -1), 0);
  plane.transformBy(KvGeMatrix3d::mirrorMatrix(KvGePlane::worldXYPlane));
  EXPECT_TRUE(plane.isNormalFlipped());
  plane.transformBy(KvGeMatrix3d::rotationMatrix(0.7, V(1, 2, 3), P(1, 1, 1)));
  EXPECT_TRUE(plane.isNormalFlipped());
  plane.flipNormal();
  EXPECT_FALSE(plane.isNormalFlipped());
  plane.transformBy(KvGeMatrix3d::mirrorMatrix(KvGePlane::worldYZPlane));
  EXPECT_FALSE(plane.isNormalFlipped());
}

TEST(KvGePlaneSurface, EnvelopeIsStoredInOrder) {
  KvGePlane plane;
  KvGeParamInterval reversed(5.0, 1.0);
  EXPECT_TRUE(plane.setEnvelope(reversed, KvGeParamInterval(true, 2.0)));
  KvGeParamInterval u, v;
  plane.getEnvelope(u, v);
  EXPECT_TRUE(u.boundedBelow && u.boundedAbove);
  EXPECT_EQ(u.lowerBound, 1.0);
  EXPECT_EQ(u.upperBound, 5.0);
  EXPECT_TRUE(v.boundedBelow);
  EXPECT_FALSE(v.boundedAbove);
}

TEST(KvGePlaneSurface, BoundedPlaneLimitsOnAndClosestButNotDistance) {
  KvGeBoundedPlane bounded;
  EXPECT_EQ(bounded.kind(), kBoundedPlane);
  EXPECT_FALSE(bounded.isOfKind(kPlane));
  EXPECT_TRUE(bounded.isOfKind(kPlanarEnt));
  EXPECT_TRUE(bounded.isOn(P(1e9, -1e9, 0)));  // the whole XY plane until bounded
  bounded.setEnvelope(KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 1.0));
  const double t = kvgeDefaultTolerance.equalPoint;
  struct Case {
    P point;
    bool on;
  };
  const Case cases[] = {{{3, 0.5, 0}, false},       {{2 + t / 2, 0.5, 0}, true},
                        {{2 + 2 * t, 0.5, 0}, false}, {{1, 0.5, 0}, true},
                        {{1, 0.5, 2 * t}, false},     {{0, -t / 2, 0}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(bounded.isOn(c.point), c.on) << c.point.x << " " << c.point.y << " " << c.point.z;
  EXPECT_NEAR(bounded.distanceTo(P(3, 0.5, 4)), 4.0, 0);
  expectNear(bounded.closestPointTo(P(3, 0.5, 4), nullptr, nullptr), P(2, 0.5, 0), 0);
  expectNear(bounded.closestPointTo(P(-1, 7, 4), nullptr, nullptr), P(0, 1, 0), 0);
  expectNear(bounded.closestPointTo(P(3, 0.5, 4)), P(3, 0.5, 0), 0);
  // A bounded plane is never equal to a plane of the same geometry.
  EXPECT_FALSE(bounded.isEqualTo(KvGePlane::worldXYPlane));
  bounded.flipNormal();
  const KvGeBoundedPlane copy(bounded);
  EXPECT_TRUE(copy.isEqualTo(bounded));
  EXPECT_TRUE(copy.isNormalFlipped());
  KvGeParamInterval u, v;
  copy.getEnvelope(u, v);
  EXPECT_EQ(u.upperBound, 2.0);
  EXPECT_EQ(v.upperBound, 1.0);
  // Extents fill the box's open sides from the plane's ranges.
  KvGeExtents3d box;
  copy.calcExtents(box, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval(0.5, 3.0)});
  expectNear(box.minPoint, P(0, 0.5, 0), 0);
  expectNear(box.maxPoint, P(2, 1, 0), 0);
  EXPECT_THROW(KvGePlane().calcExtents(box, KvGeUvBox{}), KvError);
}

// --- curves on surfaces and points on surfaces -----------------------------------------------

TEST(KvGeSurfaceCurveOnPlane, SegmentMapsToItsPointsAndDerivatives) {
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const KvGeSurfaceCurve2dTo3d onXY(segment, KvGePlane::worldXYPlane);
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    expectNear(onXY.evalPoint(t), P(t, 0, 0), 0);
  }
  // On a patch: derivatives against central differences of the closed form.
  const auto patch = wrap(new CubicPatch);
  const KvGeLineSeg2d diagonal(KvGePoint2d(-0.5, -0.5), KvGePoint2d(0.5, 0.7));
  const KvGeSurfaceCurve2dTo3d onPatch(diagonal, *patch);
  const auto curvePoint = [](double t) { return patchPoint(-0.5 + t, -0.5 + 1.2 * t); };
  const double h = 1e-5;
  for (double t : {0.1, 0.4, 0.9}) {
    KvArray<V> d;
    const P p = onPatch.evaluate(t, 2, d);
    expectNear(p, curvePoint(t), 1e-15);
    expectNear(d[0], (curvePoint(t + h) - curvePoint(t - h)) * (0.5 / h), 1e-8);
    expectNear(d[1], (curvePoint(t + h) - p + (curvePoint(t - h) - p)) * (1 / (h * h)), 1e-4);
  }
}

TEST(KvGePointOnSurfaceCompare, StoringFormsStoreAndDifferentialAnswersAreNotProvided) {
  const KvGePlane first(P(0, 0, 0), V(0, 0, 1));
  const KvGePlane second(P(0, 0, 3), V(0, 0, 1));
  KvGePointOnSurface on;
  on.attachSurface(first);
  // point: the surface's own evaluation at the stored parameters.
  expectNear(on.point(second, UV(0.25, -2)), second.evalPoint(UV(0.25, -2)), 0.0);
  EXPECT_EQ(on.surface(), &second);
  expectNear(on.point(UV(1, 1)), second.evalPoint(UV(1, 1)), 0.0);
  EXPECT_EQ(on.uvParameter().x, 1.0);

  struct Case {
    const char16_t* method;
    std::function<void(KvGePointOnSurface&)> stored, storing;
  };
  const KvGeVector2d du(1, 0);
  const V dz(0, 0, 1);
  const Case cases[] = {
      {u"normal", [](KvGePointOnSurface& p) { p.normal(); },
       [&](KvGePointOnSurface& p) { p.normal(first, UV(0.5, 0.75)); }},
      {u"uDeriv", [](KvGePointOnSurface& p) { p.uDeriv(1); },
       [&](KvGePointOnSurface& p) { p.uDeriv(2, first, UV(0.5, 0.75)); }},
      {u"vDeriv", [](KvGePointOnSurface& p) { p.vDeriv(1); },
       [&](KvGePointOnSurface& p) { p.vDeriv(1, first, UV(0.5, 0.75)); }},
      {u"mixedPartial", [](KvGePointOnSurface& p) { p.mixedPartial(); },
       [&](KvGePointOnSurface& p) { p.mixedPartial(first, UV(0.5, 0.75)); }},
      {u"tangentVector", [&](KvGePointOnSurface& p) { p.tangentVector(du); },
       [&](KvGePointOnSurface& p) { p.tangentVector(du, first, UV(0.5, 0.75)); }},
      {u"inverseTangentVector", [&](KvGePointOnSurface& p) { p.inverseTangentVector(dz); },
       [&](KvGePointOnSurface& p) { p.inverseTangentVector(dz, first, UV(0.5, 0.75)); }},
  };
  const auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const KvError_GeNotImplemted& e) {
      return e.description();
    }
    return KvString(u"(nothing raised)");
  };
  for (const Case& c : cases) {
    const KvString expected = KvString(u"Not implemented yet method KvGePointOnSurfaceImpl::") +
                              KvString(c.method) + KvString(u" for Ge type kPointOnSurface");
    KvGePointOnSurface point;
    point.attachSurface(second).setUvParameter(UV(9, 9));
    EXPECT_EQ(message([&] { c.stored(point); }), expected);
    EXPECT_EQ(message([&] { c.storing(point); }), expected);
    // Stored before the error.
    EXPECT_EQ(point.surface(), &first);
    EXPECT_EQ(point.uvParameter().x, 0.5);
    EXPECT_EQ(point.uvParameter().y, 0.75);
  }
}

TEST(KvGePointOnSurfaceCompare, SetSurfaceAndSetParameterAttachAndDetach) {
  const KvGePlane plane(P(1, 2, 3), V(1, 0, 0), V(0, 1, 0));
  KvGePointOnSurface on;
  EXPECT_EQ(on.surface(), nullptr);
  EXPECT_EQ(on.parameter().x, 0.0);
  EXPECT_EQ(on.parameter().y, 0.0);
  on.setSurface(&plane).setParameter(UV(0.25, 0.5));
  EXPECT_EQ(on.surface(), &plane);
  EXPECT_EQ(on.parameter().x, 0.25);
  EXPECT_EQ(on.uvParameter().y, 0.5);
  expectNear(on.point(), plane.evalPoint(UV(0.25, 0.5)), 0.0);
  // The closest point attaches the surface and stores the parameter it found.
  KvGePointOnSurface found;
  plane.getClosestPointTo(P(4, -1, 7), found);
  EXPECT_EQ(found.surface(), &plane);
  expectNear(found.point(), P(4, -1, 3), 1e-12);
  EXPECT_NEAR(found.parameter().x, 3.0, 1e-12);
  EXPECT_NEAR(found.parameter().y, -3.0, 1e-12);
  // Detached again: nothing to evaluate.
  on.setSurface(nullptr);
  EXPECT_EQ(on.surface(), nullptr);
  KvGeErrorRecorder recorder;
  EXPECT_EQ(on.point(), P(0, 0, 0));
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotInitializedYet);
}

TEST(KvGePointOnSurfaceCompare, AssignmentAndCopiesKeepTheSurfaceAndParameters) {
  // Assignment of 3D entities goes through copy: a point that refused to copy could not be
  // assigned or kept in a container.
  const KvGePlane plane;
  KvGePointOnSurface source;
  source.attachSurface(plane).setUvParameter(UV(0.25, -1.5));
  KvGePointOnSurface assigned;
  assigned = source;
  const KvGePointOnSurface constructed(source);
  const std::unique_ptr<KvGeEntity3d> copied = source.copy();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->kind(), int32_t(kPointOnSurface));
  EXPECT_TRUE(copied->isEqualTo(source));
  const KvGePointOnSurface* const copies[] = {&assigned, &constructed};
  for (const KvGePointOnSurface* p : copies) {
    EXPECT_EQ(p->surface(), &plane);
    EXPECT_EQ(p->uvParameter().x, 0.25);
    EXPECT_EQ(p->uvParameter().y, -1.5);
    expectNear(p->point(), plane.evalPoint(UV(0.25, -1.5)), 0.0);
  }
  // The copy is its own object.
  source.setUvParameter(UV(3, 3));
  EXPECT_EQ(assigned.uvParameter().x, 0.25);
  EXPECT_FALSE(copied->isEqualTo(source));
}

TEST(KvGePointOnSurfaceCompare, DetachedPointsAreNeverEqual) {
  const KvGePlane plane;
  const KvGePlane same;
  KvGePointOnSurface detached, other, attached, onEqualSurface;
  EXPECT_FALSE(detached.isEqualTo(other));
  attached.attachSurface(plane).setUvParameter(UV(0.0, 0.5));
  EXPECT_FALSE(detached.isEqualTo(attached));
  EXPECT_FALSE(attached.isEqualTo(detached));
  // Another surface object of equal geometry, parameters exactly the tolerance apart.
  const double t = kvgeDefaultTolerance.equalPoint;
  onEqualSurface.attachSurface(same).setUvParameter(UV(t, 0.5));
  EXPECT_TRUE(attached.isEqualTo(onEqualSurface));
  onEqualSurface.setUvParameter(UV(3 * t, 0.5));
  EXPECT_FALSE(attached.isEqualTo(onEqualSurface));
  // The surfaces are compared with the default tolerance even under a loose one.
  const KvGePlane shifted(P(0, 0, 1e-6), V(0, 0, 1));
  onEqualSurface.attachSurface(shifted).setUvParameter(UV(0.0, 0.5));
  EXPECT_FALSE(attached.isEqualTo(onEqualSurface, KvGeTolerance{1e-3, 1e-3}));
}

}  // namespace

}  // namespace kvgesurfacebasetest
