#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeErrorRecorder.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeOffsetSurfaceImpl.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeoffsetsurfacetest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

struct ImplPeek : KvGeEntity3d {
  static const KvGeSurfaceImpl& of(const KvGeEntity3d& e) {
    return *static_cast<const KvGeSurfaceImpl*>(implOf(e));
  }
};

std::vector<V> derivatives(const KvGeSurface& s, const KvGePoint2d& uv, int order,
                           V* normal = nullptr) {
  std::vector<V> m(size_t((order + 1) * (order + 1)));
  ImplPeek::of(s).evaluate(uv, order, m.data(), normal);
  return m;
}

KvGeNurbSurface wavy() {
  KvArray<P> net;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) net.append(P(i, j, 0.5 * std::cos(0.9 * i) * std::sin(0.8 * j)));
  KvArray<double> k;
  for (double x : {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}) k.append(x);
  const KvGeKnotSequence knots(k, 1e-9);
  return KvGeNurbSurface(3, 3, 0, 0, 6, 6, net, KvArray<double>(), knots, knots);
}

struct Base {
  std::string name;
  std::function<std::unique_ptr<KvGeSurface>()> make;
};

std::vector<Base> bases() {
  return {
      {"sphere", [] { return std::make_unique<KvGeSphere>(5.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2, -2, 2); }},
      {"torus", [] { return std::make_unique<KvGeTorus>(3.0, 1.0, P(0, 0, 1), V(0, 1, 0)); }},
      {"cone", [] { return std::make_unique<KvGeCone>(0.8, 0.6, P(0, 0, 0), 2.0, V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0), -kPi, kPi); }},
      {"cylinder", [] { return std::make_unique<KvGeCylinder>(2.0, P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), KvGeParamInterval(-1.0, 1.0), -kPi, kPi); }},
      {"elliptical cylinder", [] { return std::make_unique<KvGeEllipCylinder>(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kPi, kPi); }},
      {"elliptical cone", [] { return std::make_unique<KvGeEllipCone>(0.8, 0.6, P(0, 0, 0), 1.0, 2.0, V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kPi, kPi); }},
      {"plane", [] { return std::make_unique<KvGePlane>(P(0, 0, 1), V(0, 0, 1)); }},
      {"nurbs", [] { return std::make_unique<KvGeNurbSurface>(wavy()); }},
  };
}

std::vector<KvGePoint2d> interior(const KvGeSurface& s) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  const double ul = u.isBounded() ? u.lowerBound : -1.0, uu = u.isBounded() ? u.upperBound : 1.0;
  const double vl = v.isBounded() ? v.lowerBound : -1.0, vu = v.isBounded() ? v.upperBound : 1.0;
  std::vector<KvGePoint2d> grid;
  for (double a : {0.15, 0.5, 0.85})
    for (double b : {0.2, 0.55, 0.9}) grid.emplace_back((1 - a) * ul + a * uu, (1 - b) * vl + b * vu);
  return grid;
}

TEST(KvGeOffsetSurface, PointsLieAtTheDistanceAlongTheBaseNormal) {
  for (const Base& b : bases()) {
    SCOPED_TRACE(b.name);
    const auto base = b.make();
    for (double d : {0.5, -0.3}) {
      const KvGeOffsetSurface offset(base.get(), d);
      for (const KvGePoint2d& uv : interior(*base)) {
        KvArray<V> dd;
        V n;
        const P on = base->evalPoint(uv, 1, dd, n);
        expectNear(offset.evalPoint(uv), on + n * d, 1e-12);
      }
    }
  }
}

// The closed-form derivatives to order 3 against central differences of the order below.
TEST(KvGeOffsetSurface, DerivativesToOrderThreeMatchCentralDifferences) {
  const double h = 1e-5;
  for (const Base& b : bases()) {
    SCOPED_TRACE(b.name);
    const auto base = b.make();
    const KvGeOffsetSurface offset(base.get(), 0.4);
    for (const KvGePoint2d& uv : interior(*base)) {
      const auto m = derivatives(offset, uv, 3);
      const auto up = derivatives(offset, KvGePoint2d(uv.x + h, uv.y), 3);
      const auto um = derivatives(offset, KvGePoint2d(uv.x - h, uv.y), 3);
      const auto vp = derivatives(offset, KvGePoint2d(uv.x, uv.y + h), 3);
      const auto vm = derivatives(offset, KvGePoint2d(uv.x, uv.y - h), 3);
      for (int i = 0; i <= 2; ++i)
        for (int j = 0; i + j <= 2; ++j) {
          const V du = (up[i * 4 + j] - um[i * 4 + j]) * (0.5 / h);
          const V dv = (vp[i * 4 + j] - vm[i * 4 + j]) * (0.5 / h);
          EXPECT_LT((m[(i + 1) * 4 + j] - du).length(), 2e-5) << i + 1 << "," << j;
          EXPECT_LT((m[i * 4 + j + 1] - dv).length(), 2e-5) << i << "," << j + 1;
        }
    }
  }
}

TEST(KvGeOffsetSurface, PlaneAndSphereInClosedForm) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeOffsetSurface lifted(&plane, 2.0);
  for (const KvGePoint2d& uv : {KvGePoint2d(0.3, -1.2), KvGePoint2d(4, 5)}) {
    expectNear(lifted.evalPoint(uv), plane.evalPoint(uv) + V(0, 0, 2));
    const auto m = derivatives(lifted, uv, 2), mb = derivatives(plane, uv, 2);
    for (int k : {1, 3}) expectNear(m[k], mb[k]);
    for (int k : {2, 4, 6}) expectNear(m[k], V());
  }
  const KvGeSphere sphere(5.0, P(1, 1, 1), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  const KvGeSphere bigger(6.0, P(1, 1, 1), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  const KvGeOffsetSurface grown(&sphere, 1.0), collapsed(&sphere, -5.0);
  for (const KvGePoint2d& uv : interior(sphere)) {
    EXPECT_NEAR(grown.evalPoint(uv).distanceTo(P(1, 1, 1)), 6.0, 1e-12);
    const auto m = derivatives(grown, uv, 1), mb = derivatives(bigger, uv, 1);
    expectNear(m[1], mb[1], 1e-12);
    expectNear(m[2], mb[2], 1e-12);
    expectNear(collapsed.evalPoint(uv), P(1, 1, 1), 1e-12);
  }
  // At the pole only the point is written.
  const auto pole = derivatives(grown, KvGePoint2d(kPi / 2, 0.3), 2);
  expectNear(pole[0], V(1, 1, 7), 1e-12);
  for (int k = 1; k < 9; ++k) EXPECT_EQ(pole[k].length(), 0.0);
}

TEST(KvGeOffsetSurface, OrderFourIsNotImplementedAndTheFlipTurnsOnlyTheNormal) {
  const KvGeSphere sphere;
  KvGeOffsetSurface offset(&sphere, 1.0);
  std::vector<V> m(25);
  EXPECT_EQ(errorRaisedBy([&] { ImplPeek::of(offset).evaluate(KvGePoint2d(0.1, 0.2), 4, m.data(), nullptr); }),
            eNotImplementedYet);
  V n0, n1;
  const auto before = derivatives(offset, KvGePoint2d(0.1, 0.2), 0, &n0);
  offset.flipNormal();
  const auto after = derivatives(offset, KvGePoint2d(0.1, 0.2), 0, &n1);
  expectNear(after[0], before[0]);
  expectNear(n1, -n0);
}

TEST(KvGeOffsetSurface, TransformsCopiesAndExtents) {
  const KvGeCylinder cylinder(1.0, P(), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kPi, kPi);
  KvGeOffsetSurface offset(&cylinder, 0.5);
  offset.transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0));
  EXPECT_EQ(offset.offsetDist(), 1.0);
  KvGeMatrix3d stretch;
  stretch.makeScale3d(KvGeScale3d(1, 2, 3));
  const P before = offset.evalPoint(KvGePoint2d(0.5, 0.3));
  offset.transformBy(stretch);
  EXPECT_EQ(offset.evalPoint(KvGePoint2d(0.5, 0.3)), before);
  EXPECT_EQ(offset.offsetDist(), 1.0);
  // A plane follows any matrix; d scales by the largest axis factor.
  const KvGePlane plane(P(), V(0, 0, 1));
  KvGeOffsetSurface lifted(&plane, 1.0);
  lifted.transformBy(stretch);
  EXPECT_EQ(lifted.offsetDist(), 3.0);

  // Ownership: an owned base is copied with the surface, a shared one shared.
  const KvGeSphere sphere;
  const KvGeOffsetSurface owning(&sphere, 1.0, true), sharing(&sphere, 1.0, false);
  EXPECT_NE(owning.getConstSurface(), &sphere);
  EXPECT_EQ(sharing.getConstSurface(), &sphere);
  const KvGeOffsetSurface owningCopy(owning), sharingCopy(sharing);
  EXPECT_NE(owningCopy.getConstSurface(), owning.getConstSurface());
  EXPECT_EQ(sharingCopy.getConstSurface(), &sphere);
  EXPECT_TRUE(owningCopy.isEqualTo(sharingCopy));
  KvGeSurface* copied = nullptr;
  ASSERT_TRUE(owning.getSurface(copied));
  std::unique_ptr<KvGeSurface> keep(copied);
  EXPECT_TRUE(copied->isEqualTo(sphere));

  // Extents of an offset plane patch: the base's grown by |d|.
  const KvGeOffsetSurface patch(&plane, 1.0);
  KvGeExtents3d box;
  KvGeUvBox uv{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)};
  patch.calcExtents(box, uv);
  expectNear(box.minPoint, P(-1, -1, -1), 1e-12);
  expectNear(box.maxPoint, P(2, 2, 1), 1e-12);
}

TEST(KvGeOffsetSurface, TorusTubeRangeIsCutWhereTheOffsetTubeCrossesTheAxis) {
  const KvGeTorus torus(2.0, 1.0, P(), V(0, 0, 1));
  const KvGeOffsetSurface far(&torus, 2.0), near(&torus, 0.5);
  KvGeParamInterval u, v;
  far.getEnvelope(u, v);
  const double g = std::acos(2.0 / 3.0);
  EXPECT_NEAR(u.lowerBound, g - kPi, 1e-12);
  EXPECT_NEAR(u.upperBound, kPi - g, 1e-12);
  EXPECT_FALSE(far.isClosedInU());
  near.getEnvelope(u, v);
  EXPECT_NEAR(u.lowerBound, -kPi, 1e-12);
  EXPECT_TRUE(near.isClosedInU());
  EXPECT_TRUE(near.isClosedInV());
}

TEST(KvGeOffsetSurface, IsoCurvesRunAlongTheOffsetSurface) {
  for (const Base& b : bases()) {
    SCOPED_TRACE(b.name);
    const auto base = b.make();
    const KvGeOffsetSurface offset(base.get(), 0.3);
    KvGeParamInterval u, v;
    offset.getEnvelope(u, v);
    if (!u.isBounded()) u = KvGeParamInterval(-1.0, 1.0);
    if (!v.isBounded()) v = KvGeParamInterval(-1.0, 1.0);
    for (const KvGePoint2d& uv : interior(offset)) {
      for (bool isU : {true, false}) {
        const KvGeParamInterval& r = isU ? v : u;
        std::unique_ptr<KvGeCurve3d> curve(offset.makeIsoCurve(isU, isU ? uv.x : uv.y, r));
        ASSERT_TRUE(curve);
        for (double f : {0.0, 0.4, 1.0}) {
          const double t = (1 - f) * r.lowerBound + f * r.upperBound;
          const P on = offset.evalPoint(isU ? KvGePoint2d(uv.x, t) : KvGePoint2d(t, uv.y));
          EXPECT_LT(curve->closestPointTo(on).distanceTo(on), 1e-8);
        }
      }
    }
  }
  const KvGeNurbSurface nurbs = wavy();
  const KvGeOffsetSurface offset(&nurbs, 0.3);
  EXPECT_EQ(offset.makeIsoCurve(true, 1.0, KvGeParamInterval()), nullptr);
}

TEST(KvGeOffsetSurface, WithoutABaseNothingIsAnsweredAndNothingIsEqual) {
  const KvGeOffsetSurface empty;
  EXPECT_FALSE(empty.isEqualTo(KvGeOffsetSurface()));
  EXPECT_FALSE(empty.isEqualTo(empty));
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.evalPoint(KvGePoint2d(0, 0)); }), eNullObjectPointer);
  KvGeParamInterval u, v;
  EXPECT_EQ(errorRaisedBy([&] { empty.getEnvelope(u, v); }), eNullObjectPointer);
  EXPECT_EQ(empty.getConstSurface(), nullptr);
  KvGeSurface* none = nullptr;
  EXPECT_FALSE(empty.getSurface(none));
}

// The kind queries are not worked out for an offset surface, whatever its base: each reports
// itself by name, and with a handler that returns the answer is false.
TEST(KvGeOffsetSurface, KindQueriesReportThemselvesNotImplemented) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeOffsetSurfaceImpl offset(&plane, 2.0, true);
  struct Case {
    const char16_t* name;
    bool (KvGeOffsetSurfaceImpl::*query)() const;
  };
  const Case cases[] = {
      {u"KvGeOffsetSurfaceImpl::isPlane", &KvGeOffsetSurfaceImpl::isPlane},
      {u"KvGeOffsetSurfaceImpl::isBoundedPlane", &KvGeOffsetSurfaceImpl::isBoundedPlane},
      {u"KvGeOffsetSurfaceImpl::isSphere", &KvGeOffsetSurfaceImpl::isSphere},
      {u"KvGeOffsetSurfaceImpl::isCylinder", &KvGeOffsetSurfaceImpl::isCylinder},
      {u"KvGeOffsetSurfaceImpl::isCone", &KvGeOffsetSurfaceImpl::isCone},
      {u"KvGeOffsetSurfaceImpl::isEllipCylinder", &KvGeOffsetSurfaceImpl::isEllipCylinder},
      {u"KvGeOffsetSurfaceImpl::isEllipCone", &KvGeOffsetSurfaceImpl::isEllipCone},
      {u"KvGeOffsetSurfaceImpl::isTorus", &KvGeOffsetSurfaceImpl::isTorus},
  };
  for (const Case& c : cases) {
    const std::u16string expected =
        std::u16string(u"Not implemented yet method ") + c.name + u" for Ge type kOffsetSurface";
    try {
      (void)(offset.*c.query)();
      ADD_FAILURE() << "answered";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(expected.c_str()));
    }
    KvGeErrorRecorder recorder;
    EXPECT_FALSE((offset.*c.query)());
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet});
  }
}

}  // namespace

}  // namespace kvgeoffsetsurfacetest
