#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeConeImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeCylinderImpl.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipConeImpl.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEllipCylinderImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvGeSphere.h"
#include "KvGeSphereImpl.h"
#include "KvGeTorus.h"
#include "KvGeTorusImpl.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeanalyticsurfacetest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;

constexpr double kPi = std::numbers::pi;

using P = KvGePoint3d;
using V = KvGeVector3d;

struct ImplPeek : KvGeEntity3d {
  static KvGeEntity3dImpl* of(const KvGeEntity3d& entity) { return implOf(entity); }
};

KvGeSurfaceImpl& implOf(const KvGeSurface& s) { return *static_cast<KvGeSurfaceImpl*>(ImplPeek::of(s)); }

// The derivative matrix of any order straight from the implementation: entry (i, j) at
// i * (order + 1) + j.
std::vector<V> derivatives(const KvGeSurface& s, const KvGePoint2d& uv, int order,
                           V* normal = nullptr) {
  std::vector<V> m((order + 1) * (order + 1));
  implOf(s).evaluate(uv, order, m.data(), normal);
  return m;
}

double dist(const V& a, const V& b) { return (a - b).length(); }

// A surface with an independent description of its point set and outer side.
struct Case {
  std::string name;
  std::function<std::unique_ptr<KvGeSurface>()> make;
  // Zero on the surface; scaled to a length.
  std::function<double(const P&)> implicit;
  // The direction away from the solid the surface bounds, at a surface point.
  std::function<V(const P&)> outward;
  // Whether the evaluated normal is expected along outward.
  bool normalOutward;
  double size;
};

V radialPart(const P& p, const P& origin, const V& axis) {
  const V d = p - origin;
  return d - axis * d.dotProduct(axis);
}

std::vector<Case> cases() {
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  std::vector<Case> list;
  // Cone: base radius 2 at (1, 2, 3) about Z, half angle 30 degrees narrowing upwards.
  {
    const P c0(1, 2, 3);
    const V a(0, 0, 1);
    list.push_back({"cone narrowing",
                    [=] {
                      return std::make_unique<KvGeCone>(c30, -s30, c0, 2.0, a, V(1, 0, 0),
                                                        KvGeParamInterval(-1.0, 2.5), -2.0, 2.5);
                    },
                    [=](const P& p) {
                      const double h = (p - c0).dotProduct(a);
                      return radialPart(p, c0, a).length() - (2.0 - h * s30 / c30);
                    },
                    [=](const P& p) { return radialPart(p, c0, a).unitCopy() + a * (s30 / c30); },
                    true, 2.0});
  }
  // Cone with a negative cosine: the same kind of point set, the normal pointing inwards.
  {
    const P c0(0, 0, 0);
    const V a(0, 1, 0);
    list.push_back({"cone negative cosine",
                    [=] {
                      return std::make_unique<KvGeCone>(-c30, -s30, c0, 1.5, a, V(0, 0, 1),
                                                        KvGeParamInterval(0.0, 1.0), -kPi, kPi);
                    },
                    [=](const P& p) {
                      const double h = (p - c0).dotProduct(a);
                      return radialPart(p, c0, a).length() - (1.5 + h * s30 / c30);
                    },
                    [=](const P& p) { return radialPart(p, c0, a).unitCopy() - a * (s30 / c30); },
                    false, 1.5});
  }
  // Cylinder of radius 3 about (1, 1, 1) at (1, 0, 0), bounded height.
  {
    const P o(1, 0, 0);
    const V a = V(1, 1, 1).unitCopy();
    list.push_back({"cylinder",
                    [=] {
                      return std::make_unique<KvGeCylinder>(3.0, o, a, V(1, -1, 0),
                                                            KvGeParamInterval(-2.0, 4.0), -1.0, 3.0);
                    },
                    [=](const P& p) { return radialPart(p, o, a).length() - 3.0; },
                    [=](const P& p) { return radialPart(p, o, a); }, true, 3.0});
  }
  // Inner cylinder: the normal towards the axis.
  {
    list.push_back({"cylinder inner",
                    [] {
                      auto c = std::make_unique<KvGeCylinder>(1.0, P(0, 0, 0), V(0, 0, 1),
                                                              V(1, 0, 0), KvGeParamInterval(0.0, 2.0),
                                                              -kPi, kPi);
                      c->setOuterNormal(false);
                      return c;
                    },
                    [](const P& p) { return std::hypot(p.x, p.y) - 1.0; },
                    [](const P& p) { return V(p.x, p.y, 0); }, false, 1.0});
  }
  // Elliptical cylinder a 3, b 1 about Z, major axis Y.
  {
    list.push_back({"elliptical cylinder",
                    [] {
                      return std::make_unique<KvGeEllipCylinder>(1.0, 3.0, P(0, 0, -1), V(0, 0, 1),
                                                                 V(0, 1, 0), KvGeParamInterval(0.0, 3.0),
                                                                 -kPi, kPi);
                    },
                    [](const P& p) {
                      // x along M = Y, y along N = Z x Y = -X.
                      const double x = p.y / 3.0, y = -p.x / 1.0;
                      return std::sqrt(x * x + y * y) - 1.0;
                    },
                    [](const P& p) { return V(p.x / 1.0, p.y / 9.0, 0); }, true, 3.0});
  }
  // Elliptical cone: major 2 along X, minor 1, half angle 30 degrees widening upwards.
  {
    list.push_back({"elliptical cone",
                    [=] {
                      return std::make_unique<KvGeEllipCone>(c30, s30, P(0, 0, 0), 1.0, 2.0,
                                                             V(0, 0, 1), V(1, 0, 0),
                                                             KvGeParamInterval(0.0, 2.0), -kPi, kPi);
                    },
                    [=](const P& p) {
                      const double rho = 2.0 + p.z * s30 / c30;
                      const double x = p.x / rho, y = p.y / (0.5 * rho);
                      return (std::sqrt(x * x + y * y) - 1.0) * rho;
                    },
                    [=](const P& p) {
                      const double rho = 2.0 + p.z * s30 / c30;
                      // The gradient of (x / rho)^2 + (y / (rho / 2))^2 - 1.
                      const double k = s30 / c30;
                      const double gx = 2 * p.x / (rho * rho), gy = 8 * p.y / (rho * rho);
                      const double gz = -2 * (p.x * p.x + 4 * p.y * p.y) * k / (rho * rho * rho);
                      return V(gx, gy, gz);
                    },
                    true, 2.0});
  }
  // Sphere of radius 2.5 at (1, -1, 2), north along X, a latitude and longitude patch.
  {
    const P c(1, -1, 2);
    list.push_back({"sphere patch",
                    [=] {
                      return std::make_unique<KvGeSphere>(2.5, c, V(1, 0, 0), V(0, 0, 1), -1.2, 1.4,
                                                          -2.0, 2.8);
                    },
                    [=](const P& p) { return (p - c).length() - 2.5; },
                    [=](const P& p) { return p - c; }, true, 2.5});
  }
  // Sphere with a negative radius and reversed longitudes.
  {
    list.push_back({"sphere inner reversed",
                    [] {
                      auto s = std::make_unique<KvGeSphere>(-1.0, P(0, 0, 0), V(0, 0, 1),
                                                            V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
                      s->setReverseV(true);
                      return s;
                    },
                    [](const P& p) { return p.asVector().length() - 1.0; },
                    [](const P& p) { return p.asVector(); }, false, 1.0});
  }
  // Tori: ring, apple, lemon, touching. The quartic (|d|^2 + R^2 - r^2)^2 = 4 R^2 |w|^2 holds
  // for every shape; it is divided by the size to the fourth.
  struct TorusShape {
    const char* name;
    double major, minor;
  };
  for (const TorusShape& t : {TorusShape{"torus ring", 3.0, 1.0}, TorusShape{"torus apple", 1.0, 2.0},
                              TorusShape{"torus lemon", -1.0, 2.0},
                              TorusShape{"torus touching", 2.0, 2.0}}) {
    const P c(0.5, 0.25, -1);
    const V n = V(0, 1, 1).unitCopy();
    const double major = t.major, minor = t.minor;
    const double size = std::fabs(major) + std::fabs(minor);
    list.push_back({t.name,
                    [=] { return std::make_unique<KvGeTorus>(major, minor, c, n); },
                    [=](const P& p) {
                      const V d = p - c;
                      const double w2 = radialPart(p, c, n).lengthSqrd();
                      const double q = d.lengthSqrd() + major * major - minor * minor;
                      return (q * q - 4 * major * major * w2) / (size * size * size);
                    },
                    [=](const P& p) {
                      const V w = radialPart(p, c, n);
                      return p - (c + w.unitCopy() * major);
                    },
                    true, size});
  }
  return list;
}

// Interior grid of the envelope: fractions 0.05 .. 0.95 in each direction.
std::vector<KvGePoint2d> interiorGrid(const KvGeSurface& s, int steps) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  std::vector<KvGePoint2d> grid;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps; ++j) {
      const double a = 0.05 + 0.9 * i / steps, b = 0.05 + 0.9 * j / steps;
      grid.emplace_back((1 - a) * u.lowerBound + a * u.upperBound,
                        (1 - b) * v.lowerBound + b * v.upperBound);
    }
  }
  return grid;
}

TEST(KvGeAnalyticSurface, PointsSatisfyTheImplicitEquation) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    for (const KvGePoint2d& uv : interiorGrid(*s, 12))
      EXPECT_NEAR(c.implicit(s->evalPoint(uv)), 0.0, 1e-12 * c.size) << uv.x << " " << uv.y;
  }
}

// Central differences of the order-(k - 1) entries give the order-k entries, up to order 3.
TEST(KvGeAnalyticSurface, DerivativesMatchCentralDifferences) {
  constexpr double h = 1e-5;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    for (const KvGePoint2d& uv : interiorGrid(*s, 4)) {
      const auto m = derivatives(*s, uv, 3);
      const auto at = [&](double du, double dv) { return derivatives(*s, KvGePoint2d(uv.x + du, uv.y + dv), 3); };
      const auto up = at(h, 0), um = at(-h, 0), vp = at(0, h), vm = at(0, -h);
      for (int i = 0; i <= 2; ++i) {
        for (int j = 0; i + j <= 2; ++j) {
          const int from = i * 4 + j;
          // d/du of (i, j) is (i + 1, j); d/dv is (i, j + 1).
          const V du = (up[from] - um[from]) * (1 / (2 * h));
          const V dv = (vp[from] - vm[from]) * (1 / (2 * h));
          EXPECT_LT(dist(m[(i + 1) * 4 + j], du), 1e-6 * c.size) << i + 1 << "," << j;
          EXPECT_LT(dist(m[i * 4 + j + 1], dv), 1e-6 * c.size) << i << "," << j + 1;
        }
      }
      // The public order-2 form lists [Su, Suu, Sv, Svv, Suv].
      KvArray<V> listed;
      V normal;
      const P point = s->evalPoint(uv, 2, listed, normal);
      const auto m2 = derivatives(*s, uv, 2);
      ASSERT_EQ(listed.length(), 5);
      expectNear(point.asVector(), m2[0], 1e-12 * c.size);
      expectNear(listed[0], m2[3], 1e-12 * c.size);
      expectNear(listed[1], m2[6], 1e-12 * c.size);
      expectNear(listed[2], m2[1], 1e-12 * c.size);
      expectNear(listed[3], m2[2], 1e-12 * c.size);
      expectNear(listed[4], m2[4], 1e-12 * c.size);
    }
  }
}

TEST(KvGeAnalyticSurface, NormalIsUnitPerpendicularAndOnTheExpectedSide) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto s = c.make();
    for (bool flipped : {false, true}) {
      if (flipped) s->flipNormal();
      for (const KvGePoint2d& uv : interiorGrid(*s, 6)) {
        V normal;
        const auto m = derivatives(*s, uv, 1, &normal);
        const V su = m[2], sv = m[1];
        // Away from collapsed places (apex, poles, axis) the normal is defined.
        if (su.cross(sv).length() < 1e-6 * c.size * c.size) continue;
        EXPECT_NEAR(normal.length(), 1.0, 1e-12);
        EXPECT_NEAR(normal.dotProduct(su.unitCopy()), 0.0, 1e-10);
        EXPECT_NEAR(normal.dotProduct(sv.unitCopy()), 0.0, 1e-10);
        const double side = normal.dotProduct(c.outward(P() + m[0]).unitCopy());
        EXPECT_NEAR(std::fabs(side), 1.0, 1e-9);
        EXPECT_EQ(side > 0, c.normalOutward != flipped) << uv.x << " " << uv.y;
        // The handedness agrees with the normal: Su x Sv against it exactly when left-handed.
        EXPECT_EQ(su.cross(sv).dotProduct(normal) < 0, s->isLeftHanded());
      }
    }
  }
}

TEST(KvGeAnalyticSurface, ParamOfGivesTheParametersBack) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    for (const KvGePoint2d& uv : interiorGrid(*s, 8)) {
      const P point = s->evalPoint(uv);
      const KvGePoint2d back = s->paramOf(point);
      // A point reached from two parameter pairs (a seam) need only give the point back.
      EXPECT_LT(s->evalPoint(back).distanceTo(point), 1e-10 * c.size);
      expectNear(back, uv, 1e-9);
    }
  }
}

TEST(KvGeAnalyticSurface, ClosestPointBeatsEveryPointOfADenseGrid) {
  const P queries[] = {P(0.3, 0.2, 0.1), P(5, -4, 3), P(-2, 6, -1), P(1, 2, 7), P(0, 0, -5)};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    KvGeParamInterval u, v;
    s->getEnvelope(u, v);
    constexpr int kGrid = 300;
    for (const P& q : queries) {
      KvGePoint2d uv;
      const P found = s->closestPointTo(q, &uv, nullptr);
      EXPECT_NEAR(c.implicit(found), 0.0, 1e-11 * c.size);
      EXPECT_TRUE(u.contains(uv.x) && v.contains(uv.y)) << uv.x << " " << uv.y;
      double best = std::numeric_limits<double>::max();
      for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j) {
          const double a = double(i) / kGrid, b = double(j) / kGrid;
          best = std::min(best, s->evalPoint(KvGePoint2d((1 - a) * u.lowerBound + a * u.upperBound,
                                                         (1 - b) * v.lowerBound + b * v.upperBound))
                                    .distanceTo(q));
        }
      EXPECT_LE(found.distanceTo(q), best + 1e-9) << q.x << " " << q.y << " " << q.z;
    }
  }
}

TEST(KvGeAnalyticSurface, MirrorKeepsThePointSetAndTheOuterSide) {
  KvGeMatrix3d mirror;
  mirror.makeMirror(KvGePlane(P(0.5, -1, 2), V(1, 2, -0.5)));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto before = c.make();
    auto after = c.make();
    after->transformBy(mirror);
    for (const KvGePoint2d& uv : interiorGrid(*before, 5)) {
      P image = before->evalPoint(uv);
      image.applyMatrix(mirror);
      // Every image point lies on the mirrored surface...
      EXPECT_LT(after->closestPointTo(image).distanceTo(image), 1e-9 * c.size);
      // ... and the normal there is the mirrored normal.
      KvArray<V> d;
      V n0, n1;
      (void)before->evalPoint(uv, 1, d, n0);
      if (n0.length() < 0.5) continue;
      (void)after->evalPoint(after->paramOf(image), 1, d, n1);
      if (n1.length() < 0.5) continue;
      n0.applyMatrix(mirror);
      EXPECT_GT(n0.dotProduct(n1), 0.99);
    }
  }
}

TEST(KvGeAnalyticSurface, MatricesThatAreNotUniformAndOrthogonalChangeNothing) {
  KvGeMatrix3d stretch;
  stretch.makeScale3d(KvGeScale3d(1, 2, 3));
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.5;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto original = c.make();
    for (const KvGeMatrix3d& m : {stretch, shear}) {
      auto s = c.make();
      s->transformBy(m);
      EXPECT_TRUE(s->isEqualTo(*original));
      for (const KvGePoint2d& uv : interiorGrid(*s, 3))
        EXPECT_EQ(s->evalPoint(uv), original->evalPoint(uv));
    }
    // A uniform scale with a turn applies: every point moves with the matrix.
    KvGeMatrix3d turnScale =
        KvGeMatrix3d::rotationMatrix(0.7, V(1, 2, 3)) * KvGeMatrix3d::uniformScaleMatrix(2.0);
    auto s = c.make();
    s->transformBy(turnScale);
    for (const KvGePoint2d& uv : interiorGrid(*original, 3)) {
      P image = original->evalPoint(uv);
      image.applyMatrix(turnScale);
      EXPECT_LT(s->closestPointTo(image).distanceTo(image), 1e-9 * c.size);
    }
  }
}

TEST(KvGeAnalyticSurface, ExtentsHoldEverySampleAndTouchIt) {
  const KvGeMatrix3d frame = KvGeMatrix3d::rotationMatrix(0.4, V(0, 1, 1));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    KvGeUvBox envelope;
    s->getEnvelope(envelope);
    for (const KvGeMatrix3d* m : {static_cast<const KvGeMatrix3d*>(nullptr), &frame}) {
      KvGeExtents3d box;
      s->calcExtents(box, envelope, m);
      KvGeExtents3d sampled;
      KvGeMatrix3d inverse = m ? m->inverted() : KvGeMatrix3d();
      for (int i = 0; i <= 200; ++i)
        for (int j = 0; j <= 200; ++j) {
          const double a = i / 200.0, b = j / 200.0;
          P p = s->evalPoint(KvGePoint2d((1 - a) * envelope.u.lowerBound + a * envelope.u.upperBound,
                                         (1 - b) * envelope.v.lowerBound + b * envelope.v.upperBound));
          if (m) p.applyMatrix(inverse);
          sampled.include(p);
        }
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(box.minPoint[k], sampled.minPoint[k] + 1e-9);
        EXPECT_GE(box.maxPoint[k], sampled.maxPoint[k] - 1e-9);
        // Tight: a dense sampling reaches within a small fraction of the size.
        EXPECT_NEAR(box.minPoint[k], sampled.minPoint[k], 1e-3 * c.size);
        EXPECT_NEAR(box.maxPoint[k], sampled.maxPoint[k], 1e-3 * c.size);
      }
    }
  }
}

TEST(KvGeAnalyticSurface, IsoCurvesRunAlongTheSurface) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    KvGeParamInterval u, v;
    s->getEnvelope(u, v);
    for (const KvGePoint2d& uv : interiorGrid(*s, 3)) {
      // The curve of constant u runs over v; the curve of constant v over u.
      for (bool isU : {true, false}) {
        std::unique_ptr<KvGeCurve3d> curve(s->makeIsoCurve(isU, isU ? uv.x : uv.y, isU ? v : u));
        ASSERT_TRUE(curve);
        for (double f : {0.0, 0.3, 0.77, 1.0}) {
          const KvGeParamInterval& r = isU ? v : u;
          const double t = (1 - f) * r.lowerBound + f * r.upperBound;
          const P onSurface = s->evalPoint(isU ? KvGePoint2d(uv.x, t) : KvGePoint2d(t, uv.y));
          EXPECT_LT(curve->closestPointTo(onSurface).distanceTo(onSurface), 1e-9 * c.size);
        }
      }
    }
  }
}

TEST(KvGeAnalyticSurface, CopiesAreEqualAndFlippedCopiesToo) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    std::unique_ptr<KvGeEntity3d> copy = s->copy();
    EXPECT_TRUE(copy->isEqualTo(*s));
    static_cast<KvGeSurface&>(*copy).flipNormal();
    EXPECT_TRUE(copy->isEqualTo(*s));
    copy->moveBy(V(0, 0, 1e-3));
    EXPECT_FALSE(copy->isEqualTo(*s));
  }
}

// Parameters and query points from solid-model data: nothing that is not a finite value within
// the unbounded marker names a place; each call reports eInvalidInput at once.
TEST(KvGeAnalyticSurface, BadParametersAndPointsAreRefusedQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bad[] = {nan, inf, -inf, 1e300, -1e300};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    const auto start = std::chrono::steady_clock::now();
    for (const double x : bad) {
      EXPECT_EQ(errorRaisedBy([&] { (void)s->evalPoint(KvGePoint2d(x, 0.5)); }), eInvalidInput);
      EXPECT_EQ(errorRaisedBy([&] { (void)s->evalPoint(KvGePoint2d(0.5, x)); }), eInvalidInput);
      EXPECT_EQ(errorRaisedBy([&] { (void)s->paramOf(P(x, 0, 1)); }), eInvalidInput);
      EXPECT_EQ(errorRaisedBy([&] { (void)s->closestPointTo(P(1, x, 0)); }), eInvalidInput);
      KvGePoint3d projected;
      EXPECT_EQ(errorRaisedBy([&] { (void)s->project(P(0, 0, x), projected); }), eInvalidInput);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

// A zero radius, sine or scale from solid-model data gives finite answers.
TEST(KvGeAnalyticSurface, ZeroSizesGiveFiniteAnswers) {
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
  surfaces.push_back(std::make_unique<KvGeCone>(1.0, 0.0, P(0, 0, 0), 1.0, V(0, 0, 1), V(1, 0, 0),
                                                KvGeParamInterval(0.0, 1.0), -kPi, kPi));
  surfaces.push_back(std::make_unique<KvGeCone>(0.0, 1.0, P(0, 0, 0), 0.0, V(0, 0, 1), V(1, 0, 0),
                                                KvGeParamInterval(0.0, 1.0), -kPi, kPi));
  surfaces.push_back(std::make_unique<KvGeEllipCone>(0.8, 0.6, P(0, 0, 0), 0.0, 0.0, V(0, 0, 1),
                                                     V(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kPi,
                                                     kPi));
  surfaces.push_back(std::make_unique<KvGeEllipCylinder>(0.0, 0.0, P(0, 0, 0), V(0, 0, 1),
                                                         V(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kPi,
                                                         kPi));
  surfaces.push_back(std::make_unique<KvGeCylinder>(0.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                                    KvGeParamInterval(0.0, 1.0), -kPi, kPi));
  surfaces.push_back(std::make_unique<KvGeSphere>(0.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -1, 1,
                                                  -kPi, kPi));
  surfaces.push_back(std::make_unique<KvGeTorus>(0.0, 0.0, P(0, 0, 0), V(0, 0, 1)));
  surfaces.push_back(std::make_unique<KvGeTorus>(0.0, 1.0, P(0, 0, 0), V(0, 0, 1)));
  for (const auto& s : surfaces) {
    SCOPED_TRACE(s->kind());
    const auto finite = [](const P& p) {
      return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    KvArray<V> d;
    V normal;
    EXPECT_TRUE(finite(s->evalPoint(KvGePoint2d(0.3, 0.4), 2, d, normal)));
    for (const V& x : d) EXPECT_TRUE(finite(P() + x));
    EXPECT_TRUE(finite(P() + normal));
    const KvGePoint2d uv = s->paramOf(P(0.2, 0.3, 0.4));
    EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    EXPECT_TRUE(finite(s->closestPointTo(P(0.2, 0.3, 0.4))));
  }
}

}  // namespace

}  // namespace kvgeanalyticsurfacetest
