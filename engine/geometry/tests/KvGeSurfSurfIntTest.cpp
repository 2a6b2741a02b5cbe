#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeErrorRecorder.h"
#include "KvGeHeapPool.h"
#include "KvGeIntStatus.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSphere.h"
#include "KvGeSurfSurfInt.h"
#include "KvGeSurfSurfIntImpl.h"
#include "KvGeVector3d.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvString.h"

namespace {

constexpr double kSsiPi = std::numbers::pi;
using SsiP = KvGePoint3d;
using SsiV = KvGeVector3d;

// Independent descriptions of the test surfaces: the distance of a point from each.
double ssiOffSphere(const SsiP& p, const SsiP& c, double r) {
  return std::fabs((p - c).length() - r);
}
double ssiOffCylinder(const SsiP& p, const SsiP& o, const SsiV& axis, double r) {
  const SsiV a = axis * (1.0 / axis.length());
  const SsiV d = p - o;
  return std::fabs((d - a * d.dotProduct(a)).length() - r);
}

KvGeSphere ssiUnitSphere() {
  return KvGeSphere(1.0, SsiP(0, 0, 0), SsiV(0, 0, 1), SsiV(1, 0, 0), -kSsiPi / 2, kSsiPi / 2,
                    -kSsiPi, kSsiPi);
}

KvGeCylinder ssiCylinder(const SsiV& axis, const SsiV& ref) {
  return KvGeCylinder(1.0, SsiP(0, 0, 0), axis, ref, KvGeParamInterval(-5.0, 5.0), -kSsiPi, kSsiPi);
}

// A bicubic sheet over [0, 1]^2 with z = 0.2 sin 7x cos 5y at its control points.
std::unique_ptr<KvGeNurbSurface> ssiWavySheet() {
  constexpr int32_t n = 8;
  std::vector<double> knots(4, 0.0);
  for (int32_t i = 1; i < n - 3; ++i)
    knots.push_back(double(i) / (n - 3));
  knots.insert(knots.end(), 4, 1.0);
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const double x = double(i) / (n - 1), y = double(j) / (n - 1);
      points.append(KvGePoint3d(x, y, 0.2 * std::sin(7 * x) * std::cos(5 * y)));
    }
  const KvGeKnotSequence k(int32_t(knots.size()), knots.data(), 1e-9);
  return std::make_unique<KvGeNurbSurface>(3, 3, 0, 0, n, n, points, KvArray<double>(), k, k);
}

// Samples of a curve over its own interval, ends included.
template <class Curve, class Fn>
void ssiSample(const Curve& curve, int n, Fn&& fn) {
  KvGeParamInterval range;
  curve.getInterval(range);
  ASSERT_TRUE(range.boundedBelow && range.boundedAbove);
  for (int i = 0; i <= n; ++i)
    fn(range.lowerBound + (range.upperBound - range.lowerBound) * i / n);
}

TEST(KvGeSurfSurfInt, PlaneAndSphereGiveOneCircleInOneIndexSpace) {
  const KvGePlane plane(SsiP(0, 0, 0.5), SsiV(0, 0, 1));
  const KvGeSphere sphere = ssiUnitSphere();
  KvGeSurfSurfInt ssi(plane, sphere);
  int32_t status = -1;
  EXPECT_EQ(ssi.numResults(status), 1);
  EXPECT_EQ(status, kIntStatusOk);
  EXPECT_EQ(ssi.pointCount(status), 0);
  EXPECT_EQ(ssi.curveCount(status), 1);
  EXPECT_EQ(ssi.resultType(0, status), KvGeSurfSurfInt::kIntersectionCurve);
  EXPECT_EQ(status, kIntStatusOk);
  EXPECT_FALSE(ssi.haveOverlap(status));
  EXPECT_EQ(status, kIntStatusOk);

  // Index 0 is the curve: asking for a point there names the other dimension.
  status = -1;
  EXPECT_EQ(ssi.pointAt(0, status), SsiP(0, 0, 0));
  EXPECT_EQ(status, kIntStatusOtherDimension);
  for (int32_t bad : {-1, 1, 7}) {
    status = -1;
    EXPECT_EQ(ssi.resultType(bad, status), KvGeSurfSurfInt::kIsolatedPoint);
    EXPECT_EQ(status, kIntStatusBadIndex) << bad;
    EXPECT_EQ(ssi.takeIntCurve3d(bad, status), nullptr);
    EXPECT_EQ(status, kIntStatusBadIndex) << bad;
  }

  // The 3D curve lies on both surfaces: the circle of radius sqrt(0.75) at z = 0.5.
  std::unique_ptr<KvGeCurve3d> circle(ssi.takeIntCurve3d(0, status));
  ASSERT_EQ(status, kIntStatusOk);
  ASSERT_TRUE(circle);
  ssiSample(*circle, 16, [&](double t) {
    const SsiP p = circle->evalPoint(t);
    EXPECT_NEAR(p.z, 0.5, 1e-9);
    EXPECT_LT(ssiOffSphere(p, SsiP(0, 0, 0), 1.0), 1e-9);
  });
  KvGeParamInterval range3d;
  circle->getInterval(range3d);
  const SsiP ends3d[2] = {circle->evalPoint(range3d.lowerBound),
                          circle->evalPoint(range3d.upperBound)};

  // Each parameter-space curve maps onto the circle through its surface, over the same stretch.
  const KvGeSurface* surfaces[2] = {&plane, &sphere};
  for (int side = 0; side < 2; ++side) {
    std::unique_ptr<KvGeCurve2d> uv(ssi.takeIntCurve2d(0, side == 0, status));
    ASSERT_EQ(status, kIntStatusOk) << side;
    ASSERT_TRUE(uv) << side;
    ssiSample(*uv, 16, [&](double t) {
      const SsiP p = surfaces[side]->evalPoint(uv->evalPoint(t));
      EXPECT_NEAR(p.z, 0.5, 1e-9);
      EXPECT_LT(ssiOffSphere(p, SsiP(0, 0, 0), 1.0), 1e-9);
    });
    KvGeParamInterval r;
    uv->getInterval(r);
    const SsiP a = surfaces[side]->evalPoint(uv->evalPoint(r.lowerBound));
    const SsiP b = surfaces[side]->evalPoint(uv->evalPoint(r.upperBound));
    const bool same = a.distanceTo(ends3d[0]) < 1e-9 && b.distanceTo(ends3d[1]) < 1e-9;
    const bool reversed = a.distanceTo(ends3d[1]) < 1e-9 && b.distanceTo(ends3d[0]) < 1e-9;
    EXPECT_TRUE(same || reversed) << side;
  }

  // The second take of each curve answers null and "none"; the index still names a curve.
  EXPECT_EQ(ssi.takeIntCurve3d(0, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  EXPECT_EQ(ssi.takeIntCurve2d(0, true, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  EXPECT_EQ(ssi.intersectCurve(0, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  EXPECT_EQ(ssi.resultType(0, status), KvGeSurfSurfInt::kIntersectionCurve);
}

TEST(KvGeSurfSurfInt, CrossingCylindersGivePointsThenCurves) {
  const KvGeCylinder c0 = ssiCylinder(SsiV(1, 0, 0), SsiV(0, 1, 0));
  const KvGeCylinder c1 = ssiCylinder(SsiV(0, 1, 0), SsiV(0, 0, 1));
  KvGeSurfSurfInt ssi(c0, c1);
  int32_t status = -1;
  const int32_t points = ssi.pointCount(status);
  const int32_t curves = ssi.curveCount(status);
  ASSERT_EQ(status, kIntStatusOk);
  EXPECT_EQ(points, 2);
  EXPECT_EQ(curves, 4);
  EXPECT_EQ(ssi.numResults(status), points + curves);
  auto onBoth = [&](const SsiP& p) {
    EXPECT_LT(ssiOffCylinder(p, SsiP(0, 0, 0), SsiV(1, 0, 0), 1.0), 1e-9);
    EXPECT_LT(ssiOffCylinder(p, SsiP(0, 0, 0), SsiV(0, 1, 0), 1.0), 1e-9);
  };
  for (int32_t i = 0; i < points + curves; ++i) {
    const bool isPoint = i < points;
    EXPECT_EQ(ssi.resultType(i, status), isPoint ? 0 : 1) << i;
    EXPECT_EQ(status, kIntStatusOk);
    const SsiP p = ssi.pointAt(i, status);
    if (isPoint) {
      EXPECT_EQ(status, kIntStatusOk);
      onBoth(p);
      KvGePoint2d uv1(9, 9), uv2(9, 9);
      ssi.pointParamsAt(i, uv1, uv2, status);
      EXPECT_EQ(status, kIntStatusOk);
      EXPECT_LT(c0.evalPoint(uv1).distanceTo(p), 1e-9);
      EXPECT_LT(c1.evalPoint(uv2).distanceTo(p), 1e-9);
      EXPECT_EQ(ssi.takeIntCurve3d(i, status), nullptr);
      EXPECT_EQ(status, kIntStatusOtherDimension);
    } else {
      EXPECT_EQ(status, kIntStatusOtherDimension);
      EXPECT_EQ(p, SsiP(0, 0, 0));
      KvGePoint2d uv1(9, 9), uv2(9, 9);
      ssi.pointParamsAt(i, uv1, uv2, status);
      EXPECT_EQ(status, kIntStatusOtherDimension);
      EXPECT_EQ(uv1, KvGePoint2d(9, 9));
      std::unique_ptr<KvGeCurve3d> copied(ssi.intersectCurve(i, status));
      ASSERT_TRUE(copied) << i;
      std::unique_ptr<KvGeCurve3d> curve(ssi.takeIntCurve3d(i, status));
      ASSERT_TRUE(curve) << i;
      EXPECT_NE(copied.get(), curve.get());
      ssiSample(*curve, 8, [&](double t) {
        onBoth(curve->evalPoint(t));
        EXPECT_LT(curve->evalPoint(t).distanceTo(copied->evalPoint(t)), 1e-12);
      });
    }
  }
  status = -1;
  (void)ssi.pointAt(points + curves, status);
  EXPECT_EQ(status, kIntStatusBadIndex);
}

TEST(KvGeSurfSurfInt, NothingComputedAnswersNone) {
  const KvGeSphere sphere = ssiUnitSphere();
  KvGeSurfSurfIntImpl ssi(&sphere, nullptr, KvGeTolerance());
  KvGeIntStatus status = kIntStatusOk;
  EXPECT_EQ(ssi.resultCount(status), 0);
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(ssi.pointCount(status), 0);
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(ssi.pointAt(0, status), SsiP(0, 0, 0));
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(ssi.dimensionAt(0, status), 0);
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_FALSE(ssi.haveOverlap(status));
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(ssi.takeIntCurve3d(-1, false, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  EXPECT_FALSE(ssi.isComputed());
}

TEST(KvGeSurfSurfInt, UndecidedPairFailsAndTriesAgain) {
  // Two copies of one free-form sheet coincide: no closed form, and the traced fallback cannot
  // decide a coincidence.
  const std::unique_ptr<KvGeNurbSurface> c0 = ssiWavySheet();
  const std::unique_ptr<KvGeNurbSurface> c1 = ssiWavySheet();
  KvGeSurfSurfInt ssi(*c0, *c1);
  int32_t status = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)ssi.numResults(status);
      ADD_FAILURE() << "an undecided intersection answered";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    }
  }
}

TEST(KvGeSurfSurfInt, NewInputDropsTheAnswer) {
  const KvGePlane near(SsiP(0, 0, 0.5), SsiV(0, 0, 1));
  const KvGePlane far(SsiP(0, 0, 2), SsiV(0, 0, 1));
  const KvGeSphere sphere = ssiUnitSphere();
  KvGeSurfSurfInt ssi(near, sphere);
  int32_t status = -1;
  EXPECT_EQ(ssi.curveCount(status), 1);
  std::unique_ptr<KvGeCurve3d> first(ssi.takeIntCurve3d(0, status));
  ASSERT_TRUE(first);
  ssi.set(far, sphere);
  EXPECT_EQ(ssi.surface1(), &far);
  EXPECT_EQ(ssi.numResults(status), 0);
  EXPECT_EQ(status, kIntStatusOk);
  // Back to the first plane: the curve is found anew, not the taken slot.
  ssi.set(near, sphere);
  std::unique_ptr<KvGeCurve3d> again(ssi.takeIntCurve3d(0, status));
  ASSERT_TRUE(again);
  EXPECT_EQ(status, kIntStatusOk);
  // Coincident planes overlap, and new input clears that too.
  ssi.set(near, near);
  EXPECT_TRUE(ssi.haveOverlap(status));
  EXPECT_EQ(ssi.numResults(status), 0);
  ssi.set(far, sphere);
  EXPECT_FALSE(ssi.haveOverlap(status));
}

TEST(KvGeSurfSurfInt, CopiesOwnTheirCurvesAndKeepTakenSlotsEmpty) {
  const KvGeCylinder c0 = ssiCylinder(SsiV(1, 0, 0), SsiV(0, 1, 0));
  const KvGeCylinder c1 = ssiCylinder(SsiV(0, 1, 0), SsiV(0, 0, 1));
  KvGeSurfSurfInt ssi(c0, c1);
  int32_t status = -1;
  ASSERT_EQ(ssi.pointCount(status), 2);
  std::unique_ptr<KvGeCurve3d> taken(ssi.takeIntCurve3d(2, status));
  ASSERT_TRUE(taken);
  KvGeSurfSurfInt copy(ssi);
  EXPECT_TRUE(copy.isEqualTo(ssi));
  EXPECT_EQ(copy.takeIntCurve3d(2, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  std::unique_ptr<KvGeCurve3d> mine(copy.takeIntCurve3d(3, status));
  ASSERT_TRUE(mine);
  std::unique_ptr<KvGeCurve3d> theirs(ssi.takeIntCurve3d(3, status));
  ASSERT_TRUE(theirs);
  EXPECT_NE(mine.get(), theirs.get());
  EXPECT_EQ(copy.pointAt(1, status), ssi.pointAt(1, status));
  // Dropping the original leaves the copy's curves alive.
  std::unique_ptr<KvGeCurve2d> uv;
  {
    KvGeSurfSurfInt local(copy);
    uv.reset(local.takeIntCurve2d(4, false, status));
  }
  ASSERT_TRUE(uv);
  ssiSample(*uv, 8, [&](double t) {
    EXPECT_LT(ssiOffCylinder(c1.evalPoint(uv->evalPoint(t)), SsiP(0, 0, 0), SsiV(1, 0, 0), 1.0),
              1e-9);
  });
}

TEST(KvGeSurfSurfInt, UnsupportedQueriesNameThemselves) {
  const KvGeSphere sphere = ssiUnitSphere();
  KvGeSurfSurfIntImpl ssi(&sphere, &sphere, KvGeTolerance());
  int32_t a = 0, b = 0;
  EXPECT_THROW((void)ssi.getIntConfigs(0, a, b), KvError_GeNotImplemted);
  EXPECT_THROW((void)ssi.getType(0), KvError_GeNotImplemted);
  KvGeErrorRecorder recorder;
  EXPECT_FALSE(ssi.getIntConfigs(0, a, b));
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 1u);
}

TEST(KvGeSurfSurfInt, ItsKindIsItsOwnAndItNamesWhatItCannotDo) {
  const KvGeSphere sphere = ssiUnitSphere();
  const KvGePlane plane;
  KvGeSurfSurfIntImpl ssi(&sphere, &plane, KvGeTolerance{1e-7, 1e-6});
  EXPECT_EQ(ssi.kind(), 79);
  EXPECT_TRUE(ssi.isOfKind(79));
  EXPECT_TRUE(ssi.isOfKind(kEntity3d));
  EXPECT_FALSE(ssi.isOfKind(78));
  EXPECT_EQ(ssi.surface1(), &sphere);
  EXPECT_EQ(ssi.surface2(), &plane);
  EXPECT_EQ(ssi.tolerance().equalVector, 1e-7);
  EXPECT_EQ(ssi.tolerance().equalPoint, 1e-6);
  const auto refused = [](const char16_t* method) {
    return KvString(u"Not implemented yet method ") + KvString(method) +
           KvString(u" for Ge type kSurfaceSurfaceInt");
  };
  int32_t a = 0, b = 0;
  const std::pair<std::function<void()>, const char16_t*> table[] = {
      {[&] { (void)ssi.getIntConfigs(0, a, b); }, u"KvGeSurfSurfIntImpl::getIntConfigs"},
      {[&] { (void)ssi.getType(0); }, u"KvGeSurfSurfIntImpl::getType"},
      {[&] { ssi.transformBy(KvGeMatrix3d()); }, u"KvGeEntity3dImpl::transformBy"},
      {[&] { ssi.moveBy(SsiV(1, 0, 0)); }, u"KvGeEntity3dImpl::transformBy"},
      {[&] { ssi.rotateAbout(0.5, SsiV(0, 0, 1), SsiP(0, 0, 0)); },
       u"KvGeEntity3dImpl::transformBy"},
      {[&] { ssi.reflectIn(plane); }, u"KvGeEntity3dImpl::transformBy"},
      {[&] { ssi.scaleAbout(2.0, SsiP(0, 0, 0)); }, u"KvGeEntity3dImpl::transformBy"},
  };
  for (const auto& row : table) {
    try {
      row.first();
      ADD_FAILURE() << "accepted";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), refused(row.second));
    }
  }
  // None of them computed.
  EXPECT_FALSE(ssi.isComputed());
  if (kvgeHeapPoolingOn()) {
    const KvGeHeapPool* pool = KvGePooled<KvGeSurfSurfIntImpl>::pool();
    const int32_t used = pool->usedCount();
    {
      const KvGeSurfSurfInt another(sphere, plane);
      EXPECT_EQ(pool->usedCount(), used + 1);
    }
    EXPECT_EQ(pool->usedCount(), used);
  }
}

TEST(KvGeSurfSurfInt, EqualityComparesBothSurfacesButNotTheTolerance) {
  const KvGeSphere sphere = ssiUnitSphere();
  const KvGeSphere sameSphere = ssiUnitSphere();
  const KvGePlane plane;
  const KvGePlane otherPlane(SsiP(0, 0, 0.5), SsiV(0, 0, 1));
  const KvGeSurfSurfInt reference(sphere, plane);
  EXPECT_TRUE(reference.isEqualTo(KvGeSurfSurfInt(sameSphere, plane)));
  EXPECT_TRUE(reference.isEqualTo(KvGeSurfSurfInt(sphere, plane, KvGeTolerance{1e-3, 1e-3})));
  EXPECT_FALSE(reference.isEqualTo(KvGeSurfSurfInt(sphere, otherPlane)));
  EXPECT_FALSE(reference.isEqualTo(KvGeSurfSurfInt(plane, plane)));
  EXPECT_FALSE(reference.isEqualTo(plane));
}

TEST(KvGeSurfSurfInt, ACopyOfAComputedOverlapKeepsTheOverlap) {
  const KvGePlane plane;
  const KvGePlane same;
  KvGeSurfSurfInt ssi(plane, same);
  int32_t status = -1;
  ASSERT_TRUE(ssi.haveOverlap(status));
  KvGeSurfSurfInt copy(ssi);
  EXPECT_TRUE(copy.haveOverlap(status));
  EXPECT_EQ(status, kIntStatusOk);
  const KvGeSphere sphere = ssiUnitSphere();
  KvGeSurfSurfInt assigned(plane, sphere);
  assigned = ssi;
  EXPECT_EQ(assigned.kind(), 79);
  EXPECT_TRUE(assigned.haveOverlap(status));
}

TEST(KvGeSurfSurfInt, PlanarIntersectionReadsTheLine) {
  const KvGePlane xy;
  const KvGePlane xz(SsiP(0, 0, 0), SsiV(0, 1, 0));
  KvGeLine3d line(SsiP(5, 5, 5), SsiV(1, 1, 1));
  ASSERT_TRUE(xy.intersectWithPlanar(xz, line));
  // The x axis: every point of it has y = z = 0.
  for (double t : {-3.0, 0.0, 2.5}) {
    const SsiP p = line.evalPoint(t);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
  }
  EXPECT_NEAR(std::fabs(line.unitDirection().x), 1.0, 1e-12);
  const KvGePlane parallel(SsiP(0, 0, 1), SsiV(0, 0, 1));
  EXPECT_FALSE(xy.intersectWithPlanar(parallel, line));
}

// Counts the computations through the records they leave, and keeps the last record's output.
class KvGeSurfSurfIntReplayTest : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"SurfSurfInt"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* r = dynamic_cast<const KvGeReplaySurfSurfInt*>(&op)) {
      ++begun;
      inputSurface1 = r->surface1.entity3d();
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* r = dynamic_cast<const KvGeReplaySurfSurfInt*>(&op)) {
      ++computed;
      points = r->points.size();
      curves3d = r->intCurve3d.size();
      curves2d = r->intCurve2d1.size() + r->intCurve2d2.size();
      overlap = r->haveOverlap;
    }
  }

  int begun = 0;
  int computed = 0;
  const KvGeEntity3d* inputSurface1 = nullptr;
  size_t points = 0, curves3d = 0, curves2d = 0;
  bool overlap = true;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(KvGeSurfSurfIntReplayTest, ComputesOnceAndRecordsWhatItFound) {
  const KvGeCylinder c0 = ssiCylinder(SsiV(1, 0, 0), SsiV(0, 1, 0));
  const KvGeCylinder c1 = ssiCylinder(SsiV(0, 1, 0), SsiV(0, 0, 1));
  KvGeSurfSurfInt ssi(c0, c1);
  EXPECT_EQ(begun, 0);
  int32_t status = -1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ssi.numResults(status), 6);
    EXPECT_EQ(ssi.pointAt(0, status), ssi.pointAt(0, status));
  }
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(inputSurface1, &c0);
  EXPECT_EQ(points, 2u);
  EXPECT_EQ(curves3d, 4u);
  EXPECT_EQ(curves2d, 8u);
  EXPECT_FALSE(overlap);
  // New input is computed (and recorded) again on the next query; a copy is not.
  KvGeSurfSurfInt copy(ssi);
  EXPECT_EQ(copy.numResults(status), 6);
  EXPECT_EQ(computed, 1);
  ssi.set(c1, c0);
  EXPECT_EQ(ssi.curveCount(status), 4);
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(inputSurface1, &c1);
}

}  // namespace
