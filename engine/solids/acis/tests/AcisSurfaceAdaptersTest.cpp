#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "AcisEntity.h"
#include "AcisNamedDefinition.h"
#include "AcisSurfaceAdapters.h"
#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeErrorRecorder.h"
#include "KvGeExternalSurface.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvString.h"

namespace {

using namespace ACIS;

constexpr double kAdaptersPi = std::numbers::pi;

Interval adaptersRange(double lower, double upper) {
  Interval i;
  i.lower = lower, i.upper = upper, i.boundedBelow = i.boundedAbove = true;
  return i;
}

// Parallel (either sense) within 1e-9 of their lengths.
bool adaptersParallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.cross(b).length() <= 1e-9 * a.length() * b.length() && a.length() > 0 && b.length() > 0;
}

void adaptersSet(double* to, const KvGeVector3d& v) { to[0] = v.x, to[1] = v.y, to[2] = v.z; }

// A circle (centre, normal, major axis with its radius) as an inline ellipse definition, its own
// range unbounded.
std::unique_ptr<NamedDefinition> adaptersCircle(const KvGePoint3d& centre,
                                                const KvGeVector3d& normal,
                                                const KvGeVector3d& major) {
  auto fields = std::make_unique<TableRecord>(nullptr, *findCurveDefinition("ellipse"));
  adaptersSet(fields->field(0).numbers, centre - KvGePoint3d(0, 0, 0));
  adaptersSet(fields->field(1).numbers, normal);
  adaptersSet(fields->field(2).numbers, major);
  fields->field(3).numbers[0] = 1.0;
  auto d = std::make_unique<NamedDefinition>(false);
  d->assign("ellipse", std::move(fields));
  return d;
}

// A straight root + t direction, its own range unbounded.
std::unique_ptr<NamedDefinition> adaptersStraight(const KvGePoint3d& root,
                                                  const KvGeVector3d& direction) {
  auto fields = std::make_unique<TableRecord>(nullptr, *findCurveDefinition("straight"));
  adaptersSet(fields->field(0).numbers, root - KvGePoint3d(0, 0, 0));
  adaptersSet(fields->field(1).numbers, direction);
  auto d = std::make_unique<NamedDefinition>(false);
  d->assign("straight", std::move(fields));
  return d;
}

// The torus of the profile circle about (5, 0, 0) of radius 1 in the plane y = 0, turned about
// the z axis.
struct AdaptersTorus {
  std::unique_ptr<NamedDefinition> profile =
      adaptersCircle(KvGePoint3d(5, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(1, 0, 0));
  RotSplSurGeometry geometry;
  AdaptersTorus() {
    geometry.profile = profile.get();
    geometry.axisDirection = KvGeVector3d(0, 0, 1);
    geometry.uRange = adaptersRange(0, 2 * kAdaptersPi);
    geometry.vRange = adaptersRange(0, 2 * kAdaptersPi);
  }
  // The closed form: the profile point (5 + cos u, 0, sin u) turned by v about z.
  static KvGePoint3d at(double u, double v) {
    const double r = 5 + std::cos(u);
    return KvGePoint3d(r * std::cos(v), r * std::sin(v), std::sin(u));
  }
};

std::u16string adaptersMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError_GeNotImplemted& e) {
    const KvString d = e.description();
    return std::u16string(d.c_str());
  }
  return u"";
}

TEST(AcisSurfaceAdapters, PlaneWrapperAnswersItsKindAndForwards) {
  const KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  ABSurface_ExternalImpl adapter;
  EXPECT_FALSE(adapter.isDefined());
  adapter.set(const_cast<KvGePlane*>(&plane), nullptr, false);
  EXPECT_TRUE(adapter.isDefined());
  EXPECT_FALSE(adapter.isOwnerOfSurface());
  EXPECT_EQ(adapter.surface(), &plane);
  EXPECT_TRUE(adapter.isPlane());
  EXPECT_FALSE(adapter.isSphere() || adapter.isCylinder() || adapter.isCone() ||
               adapter.isEllipCylinder() || adapter.isEllipCone() || adapter.isTorus() ||
               adapter.isNurbs());
  EXPECT_EQ(adapter.kind(), 48);
  EXPECT_TRUE(adapter.isOfKind(48));
  EXPECT_FALSE(adapter.isOfKind(kExternalBoundedSurface));
  EXPECT_EQ(adapter.externalSurfaceKind(), 0);
  KvGePoint3d projection;
  EXPECT_FALSE(adapter.project(KvGePoint3d(0, 0, 9), projection, kvgeDefaultTolerance));
  for (double u = -2; u <= 2; u += 0.5)
    for (double v = -2; v <= 2; v += 0.5) {
      const KvGePoint2d uv(u, v);
      EXPECT_EQ(adapter.evalPoint(uv), plane.evalPoint(uv));
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      adapter.evalPoint(uv, 1, d, normal);
      ASSERT_EQ(d.length(), 2);
      EXPECT_TRUE(adaptersParallel(normal, KvGeVector3d(0, -1, 1)));
      const KvGePoint2d back = adapter.paramOf(plane.evalPoint(uv), kvgeDefaultTolerance);
      EXPECT_NEAR(back.x, u, 1e-9);
      EXPECT_NEAR(back.y, v, 1e-9);
    }
  EXPECT_NEAR(
      adapter.distanceTo(KvGePoint3d(1, 2, 3) + KvGeVector3d(0, -1, 1), kvgeDefaultTolerance),
      std::sqrt(2.0), 1e-12);
  // A copy of the surface, owned by the caller.
  KvGeSurface* copied = nullptr;
  ASSERT_TRUE(adapter.getGeSurface(copied));
  EXPECT_NE(copied, &plane);
  EXPECT_EQ(copied->kind(), kPlane);
  delete copied;
  // Through the library's bounded external surface.
  const KvGeExternalBoundedSurface external(static_cast<KvIGeExtSurface*>(&adapter),
                                            kExternalInterface, true);
  EXPECT_TRUE(external.isPlane());
  EXPECT_EQ(external.evalPoint(KvGePoint2d(0.25, -1)), plane.evalPoint(KvGePoint2d(0.25, -1)));
}

// Each kind test of the general adapter answers for its own wrapped kind alone.
TEST(AcisSurfaceAdapters, EachKindTestAnswersForItsWrappedKind) {
  const KvGePlane plane;
  const KvGeSphere sphere;
  const KvGeCylinder cylinder;
  const KvGeCone cone;
  const KvGeEllipCylinder ellipCylinder;
  const KvGeEllipCone ellipCone;
  const KvGeTorus torus;
  const KvGeNurbSurface nurbs;
  struct Row {
    const char* what;
    const KvGeSurface* surface;
    int which;  // the one test, in the order below, that answers true
  } rows[] = {{"plane", &plane, 0},          {"sphere", &sphere, 1},
              {"cylinder", &cylinder, 2},    {"cone", &cone, 3},
              {"elliptical cylinder", &ellipCylinder, 4},
              {"elliptical cone", &ellipCone, 5},
              {"torus", &torus, 6},          {"NURBS surface", &nurbs, 7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ABSurface_ExternalImpl adapter;
    adapter.set(const_cast<KvGeSurface*>(r.surface), nullptr, false);
    const bool answers[] = {adapter.isPlane(),         adapter.isSphere(),
                            adapter.isCylinder(),      adapter.isCone(),
                            adapter.isEllipCylinder(), adapter.isEllipCone(),
                            adapter.isTorus(),         adapter.isNurbs()};
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(answers[k], k == r.which) << k;
    EXPECT_EQ(adapter.kind(), kExternalSurface);
  }
}

TEST(AcisSurfaceAdapters, OwningAssignmentGivesAnOwnCopy) {
  auto sphere = std::make_unique<KvGeSphere>(2.0, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1),
                                             KvGeVector3d(1, 0, 0), -1.5, 1.5, -3.0, 3.0);
  ABSurface_ExternalImpl owner, target;
  owner.set(sphere.get(), nullptr, true);
  EXPECT_TRUE(owner.isOwnerOfSurface());
  EXPECT_NE(owner.surface(), sphere.get());
  EXPECT_TRUE(owner.isSphere());
  target = static_cast<const KvIGeExternalSurface&>(owner);
  EXPECT_TRUE(target.isOwnerOfSurface());
  EXPECT_NE(target.surface(), owner.surface());
  EXPECT_TRUE(target.isSphere());
  // Copies of an owning adapter own copies of their own; borrowing ones share.
  std::unique_ptr<KvIGeExtSurface> copy(owner.copy());
  EXPECT_NE(static_cast<ABSurface_ExternalImpl*>(copy.get())->surface(), owner.surface());
  ABSurface_ExternalImpl borrower;
  borrower.set(sphere.get(), nullptr, false);
  std::unique_ptr<KvIGeExtSurface> shared(borrower.copy());
  EXPECT_EQ(static_cast<ABSurface_ExternalImpl*>(shared.get())->surface(), sphere.get());
  borrower.setToOwnSurface();
  EXPECT_TRUE(borrower.isOwnerOfSurface());
  EXPECT_NE(borrower.surface(), sphere.get());
  // Borrowing what it owns keeps it owned (nothing freed under it).
  const KvGeSurface* held = owner.surface();
  owner.set(const_cast<KvGeSurface*>(held), nullptr, false);
  EXPECT_TRUE(owner.isOwnerOfSurface());
  EXPECT_EQ(owner.surface(), held);
  // The normal flips on the wrapped surface.
  EXPECT_FALSE(target.isNormalFlipped());
  target.flipNormal();
  EXPECT_TRUE(target.isNormalFlipped());
}

TEST(AcisSurfaceAdapters, UnimplementedOperationsNameThemselves) {
  AdaptersTorus torus;
  spl_sur_ExternalImpl spline;
  spline.set(&torus.geometry, nullptr, false);
  ABSurface_ExternalImpl general;
  const KvGePoint3d p(1, 2, 3);
  KvGePointOnSurface onSurface;
  struct Row {
    std::function<void()> call;
    const char16_t* method;
  };
  const Row rows[] = {
      {[&] { spline.closestPointTo(p, kvgeDefaultTolerance); },
       u"ACIS::spl_sur_ExternalImpl::closestPointTo"},
      {[&] { spline.distanceTo(p, kvgeDefaultTolerance); },
       u"ACIS::spl_sur_ExternalImpl::distanceTo"},
      {[&] { spline.getClosestPointTo(p, onSurface, kvgeDefaultTolerance); },
       u"ACIS::spl_sur_ExternalImpl::getClosestPointTo"},
      {[&] {
         spl_sur_ExternalImpl other;
         other.set(&torus.geometry, nullptr, true);
       },
       u"ACIS::spl_sur_ExternalImpl::set"},
      {[&] { spline.setToOwnSurface(); }, u"ACIS::spl_sur_ExternalImpl::set"},
      {[&] { spline = static_cast<const KvIGeExternalSurface&>(general); },
       u"ACIS::spl_sur_ExternalImpl::operator ="},
      {[&] {
         KvArray<KvGeVector3d> d;
         spline.evalPoint(KvGePoint2d(0, 0), 2, d);
       },
       u"ACIS::spl_sur_ExternalImpl::evalPoint"},
      {[&] { general = static_cast<const KvIGeExternalSurface&>(spline); },
       u"ACIS::ABSurface_ExternalImpl::operator ="},
      // An adapter wrapping nothing has nothing to forward to.
      {[&] { general.evalPoint(KvGePoint2d(0, 0)); }, u"ACIS::ABSurface_ExternalImpl::evalPoint"},
      {[&] { general.paramOf(p, kvgeDefaultTolerance); }, u"ACIS::ABSurface_ExternalImpl::paramOf"},
      {[&] { general.flipNormal(); }, u"ACIS::ABSurface_ExternalImpl::reverseNormal"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(adaptersMessage(r.call), std::u16string(u"Not implemented yet method ") + r.method +
                                           u" for Ge type kExternalSurface");
  // A returning handler: the operations go on with their neutral answers.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(spline.closestPointTo(p, kvgeDefaultTolerance), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(spline.distanceTo(p, kvgeDefaultTolerance), -1.0);
  KvArray<KvGeVector3d> d;
  const KvGePoint3d at = spline.evalPoint(KvGePoint2d(0.5, 0.5), 2, d);
  EXPECT_EQ(d.length(), 2);
  EXPECT_TRUE(at.isEqualTo(AdaptersTorus::at(0.5, 0.5)));
  spl_sur_ExternalImpl copied;
  copied.set(&torus.geometry, nullptr, true);
  EXPECT_TRUE(copied.isDefined());
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 4u);
}

TEST(AcisSurfaceAdapters, RevolutionEvaluatesTheTurnedProfile) {
  AdaptersTorus torus;
  spl_sur_ExternalImpl spline;
  spline.set(&torus.geometry, nullptr, false);
  EXPECT_TRUE(spline.isDefined());
  EXPECT_FALSE(spline.isOwnerOfSurface());
  EXPECT_EQ(spline.kind(), 48);
  EXPECT_FALSE(spline.isPlane() || spline.isTorus() || spline.isNurbs());
  KvGeSurface* none = nullptr;
  EXPECT_FALSE(spline.getGeSurface(none));
  KvGeParamInterval u, v;
  spline.getEnvelope(u, v);
  EXPECT_TRUE(u.isBounded());
  EXPECT_EQ(v.upperBound, 2 * kAdaptersPi);
  const double h = 1e-6;
  for (double a = 0.1; a < 6.2; a += 0.37)
    for (double b = 0.05; b < 6.2; b += 0.41) {
      const KvGePoint2d uv(a, b);
      EXPECT_TRUE(spline.evalPoint(uv).isEqualTo(AdaptersTorus::at(a, b), {1e-12, 1e-12}));
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      spline.evalPoint(uv, 1, d, normal);
      ASSERT_EQ(d.length(), 2);
      const KvGeVector3d du =
          (AdaptersTorus::at(a + h, b) - AdaptersTorus::at(a - h, b)) * (0.5 / h);
      const KvGeVector3d dv =
          (AdaptersTorus::at(a, b + h) - AdaptersTorus::at(a, b - h)) * (0.5 / h);
      EXPECT_LT((d[0] - du).length(), 1e-7);
      EXPECT_LT((d[1] - dv).length(), 1e-7);
      EXPECT_NEAR(normal.length(), 1.0, 1e-12);
      EXPECT_NEAR(normal.dotProduct(du), 0.0, 1e-6);
      // Parameters back from the point.
      const KvGePoint2d back = spline.paramOf(AdaptersTorus::at(a, b), kvgeDefaultTolerance);
      EXPECT_NEAR(back.x, a, 1e-7) << a << " " << b;
      EXPECT_NEAR(back.y, b, 1e-9) << a << " " << b;
      KvGePoint2d on;
      EXPECT_TRUE(spline.isOn(AdaptersTorus::at(a, b), on, {1e-9, 1e-9}));
      EXPECT_FALSE(spline.isOn(AdaptersTorus::at(a, b) + normal * 0.01, on, {1e-9, 1e-9}));
    }
  // The flipped normal.
  KvArray<KvGeVector3d> d;
  KvGeVector3d before, after;
  spline.evalPoint(KvGePoint2d(1, 1), 1, d, before);
  spline.flipNormal();
  EXPECT_TRUE(spline.isNormalFlipped());
  spline.evalPoint(KvGePoint2d(1, 1), 1, d, after);
  EXPECT_TRUE((after + before).length() < 1e-12);
  // Copies and assignment keep the flags.
  std::unique_ptr<KvIGeExtSurface> copy(spline.copy());
  EXPECT_TRUE(copy->isNormalFlipped());
  spl_sur_ExternalImpl assigned;
  assigned = static_cast<const KvIGeExternalSurface&>(spline);
  EXPECT_TRUE(assigned.isNormalFlipped());
  EXPECT_TRUE(assigned.evalPoint(KvGePoint2d(2, 3)).isEqualTo(AdaptersTorus::at(2, 3)));
}

TEST(AcisSurfaceAdapters, AnglesComeIntoTheVRange) {
  AdaptersTorus torus;
  spl_sur_ExternalImpl spline;
  spline.set(&torus.geometry, nullptr, false);
  // An angle of -0.1 on [0, 2 pi].
  KvGePoint2d uv = spline.paramOf(AdaptersTorus::at(1.0, -0.1), kvgeDefaultTolerance);
  EXPECT_NEAR(uv.y, 2 * kAdaptersPi - 0.1, 1e-12);
  EXPECT_NEAR(uv.x, 1.0, 1e-7);
  struct Row {
    Interval range;
    double angle, expected;
  };
  const Row rows[] = {
      {adaptersRange(1, 3), 5.0, 5.0},
      {adaptersRange(1, 3), 0.5, 0.5},
      {adaptersRange(1, 3), 2.0, 2.0},
      {adaptersRange(-kAdaptersPi, kAdaptersPi), 4.0, 4.0 - 2 * kAdaptersPi},
      {adaptersRange(20 * kAdaptersPi, 21 * kAdaptersPi), 0.5, 20 * kAdaptersPi + 0.5},
      {adaptersRange(-4 * kAdaptersPi, -3 * kAdaptersPi), 0.5, 0.5 - 4 * kAdaptersPi},
  };
  for (const Row& r : rows) {
    torus.geometry.vRange = r.range;
    spl_sur_ExternalImpl s;
    s.set(&torus.geometry, nullptr, false);
    uv = s.paramOf(AdaptersTorus::at(2.0, r.angle), kvgeDefaultTolerance);
    EXPECT_NEAR(uv.y, r.expected, 1e-8) << r.range.lower << " " << r.angle;
  }
}

TEST(AcisSurfaceAdapters, ClosureByWordsRangesAndProfile) {
  AdaptersTorus torus;
  struct Row {
    Interval u, v;
    int32_t uClosure, vClosure;
    bool closedU, closedV;
  };
  const Row rows[] = {
      {adaptersRange(0, 2 * kAdaptersPi), adaptersRange(0, 6.283185307079586), 0, 0, true, true},
      {adaptersRange(0, kAdaptersPi), adaptersRange(0, kAdaptersPi), 0, 0, false, false},
      {adaptersRange(0, kAdaptersPi), adaptersRange(0, kAdaptersPi), 1, 2, true, true},
      {adaptersRange(0, kAdaptersPi), adaptersRange(0, 6.2831853070), 0, 0, false, false},
  };
  for (const Row& r : rows) {
    torus.geometry.uRange = r.u;
    torus.geometry.vRange = r.v;
    torus.geometry.uClosure = r.uClosure;
    torus.geometry.vClosure = r.vClosure;
    spl_sur_ExternalImpl s;
    s.set(&torus.geometry, nullptr, false);
    EXPECT_EQ(s.isClosedInU(kvgeDefaultTolerance), r.closedU) << r.u.upper;
    EXPECT_EQ(s.isClosedInV(kvgeDefaultTolerance), r.closedV) << r.v.upper;
  }
}

TEST(AcisSurfaceAdapters, ProfilesThroughTheAxisAndSkewToIt) {
  // A cone: the straight from the apex on the axis, of unbounded own range over u in [0, 2].
  const std::unique_ptr<NamedDefinition> cone =
      adaptersStraight(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 1));
  RotSplSurGeometry g;
  g.profile = cone.get();
  g.axisDirection = KvGeVector3d(0, 0, 1);
  g.uRange = adaptersRange(0, 2);
  g.vRange = adaptersRange(0, 2 * kAdaptersPi);
  spl_sur_ExternalImpl apex;
  apex.set(&g, nullptr, false);
  ASSERT_NE(apex.profileGeCurve(), nullptr);
  KvArray<KvGeVector3d> d;
  apex.evalPoint(KvGePoint2d(0, 0.7), 1, d);
  ASSERT_EQ(d.length(), 2);
  EXPECT_TRUE(adaptersParallel(d[1], KvGeVector3d(0, 0, 1).cross(d[0])));
  EXPECT_GT(d[1].length(), 0.0);
  // A hyperboloid: a straight skew to the axis; every height meets the profile once.
  const std::unique_ptr<NamedDefinition> skew =
      adaptersStraight(KvGePoint3d(2, 0, 0), KvGeVector3d(0, 1, 1));
  g.profile = skew.get();
  g.uRange = adaptersRange(-1, 3);
  spl_sur_ExternalImpl hyperboloid;
  hyperboloid.set(&g, nullptr, false);
  std::mt19937 random(34106);
  std::uniform_real_distribution<double> us(-0.9, 2.9), vs(0.01, 6.27);
  for (int k = 0; k < 50; ++k) {
    const double u = us(random), v = vs(random);
    const KvGePoint3d p(2, u, u);
    const KvGePoint3d expected(p.x * std::cos(v) - p.y * std::sin(v),
                               p.x * std::sin(v) + p.y * std::cos(v), p.z);
    EXPECT_TRUE(hyperboloid.evalPoint(KvGePoint2d(u, v)).isEqualTo(expected, {1e-12, 1e-12}));
    const KvGePoint2d back = hyperboloid.paramOf(expected, kvgeDefaultTolerance);
    EXPECT_NEAR(back.x, u, 1e-7);
    EXPECT_NEAR(back.y, v, 1e-7);
  }
  // Through the library's surface, which keeps its own copy of the adapter.
  const std::unique_ptr<KvGeSurface> surface = rotSplSurGeSurface(g);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->kind(), kExternalBoundedSurface);
  EXPECT_TRUE(
      surface->evalPoint(KvGePoint2d(1, 2)).isEqualTo(hyperboloid.evalPoint(KvGePoint2d(1, 2))));
  // No profile, no surface.
  RotSplSurGeometry empty;
  EXPECT_EQ(rotSplSurGeSurface(empty), nullptr);
  spl_sur_ExternalImpl unset;
  EXPECT_FALSE(unset.isDefined());
  EXPECT_THROW(unset.evalPoint(KvGePoint2d(0, 0)), KvError);
}

}  // namespace
