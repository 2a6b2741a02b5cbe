#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveSurfInt.h"
#include "KvGeCurveSurfIntImpl.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeErrorRecorder.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeHeapPool.h"
#include "KvGeIntStatus.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePolyline3d.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSphere.h"
#include "KvGeVector3d.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvString.h"

namespace {

constexpr double kCsiPi = std::numbers::pi;
using CsiP = KvGePoint3d;
using CsiV = KvGeVector3d;

// Crosses z = 0 at x = 0.5, lies in it from x = 2 to x = 3, crosses again at x = 4.5.
KvGePolyline3d csiZigzag() {
  const CsiP vertices[] = {CsiP(0, 0, -1), CsiP(1, 0, 1), CsiP(2, 0, 0),
                           CsiP(3, 0, 0),  CsiP(4, 0, 1), CsiP(5, 0, -1)};
  return KvGePolyline3d(6, vertices);
}

// The zigzag's answer, handed to the intersector's own recording services in a fixed order (a
// crossing, the overlap, the other crossing), so that the index space is known in advance.
class CsiZigzagOnPlane : public KvGeCurveSurfIntImpl {
 public:
  using KvGeCurveSurfIntImpl::KvGeCurveSurfIntImpl;

 protected:
  bool runIntersector(KvGeGeometryIntersector& intersector) const override {
    // The polyline is parametrised by length: its in-plane edge starts at sqrt 5 + sqrt 2.
    const double start = std::sqrt(5.0) + std::sqrt(2.0);
    intersector.addPointResult(CsiP(4.5, 0, 0));
    intersector.addOverlapResult({start, start + 1});
    intersector.addPointResult(CsiP(0.5, 0, 0));
    return true;
  }
};

TEST(KvGeCurveSurfInt, TwoPointsAndOneOverlapShareOneIndexSpace) {
  const KvGePolyline3d zigzag = csiZigzag();
  const KvGePlane plane;
  CsiZigzagOnPlane csi(&zigzag, &plane, KvGeTolerance());
  KvGeIntStatus status = kIntStatusNone;
  ASSERT_EQ(csi.pointCount(status), 2);
  EXPECT_EQ(status, kIntStatusOk);
  ASSERT_EQ(csi.overlapRangeCount(status), 1);
  EXPECT_EQ(status, kIntStatusOk);

  // The points: on the plane, on the curve at their parameter, at x = 0.5 and 4.5.
  double xs[2] = {0, 0};
  for (int32_t i = 0; i < 2; ++i) {
    const CsiP p = csi.pointAt(i, status);
    EXPECT_EQ(status, kIntStatusOk) << i;
    double t = -7;
    KvGePoint2d uv(-7, -7);
    csi.paramsAt(i, t, uv, status);
    EXPECT_EQ(status, kIntStatusOk) << i;
    EXPECT_EQ(zigzag.evalPoint(t), p);
    EXPECT_LT(plane.evalPoint(uv).distanceTo(p), 1e-9);
    EXPECT_NEAR(p.z, 0.0, 1e-9);
    xs[i] = p.x;
  }
  EXPECT_NEAR(std::fmin(xs[0], xs[1]), 0.5, 1e-9);
  EXPECT_NEAR(std::fmax(xs[0], xs[1]), 4.5, 1e-9);

  // Index 2 is the overlap: the stretch from x = 2 to x = 3.
  const CsiP origin = csi.pointAt(2, status);
  EXPECT_EQ(status, kIntStatusOtherDimension);
  EXPECT_EQ(origin, CsiP(0, 0, 0));
  double untouched = -7;
  KvGePoint2d uvUntouched(-7, -7);
  csi.paramsAt(2, untouched, uvUntouched, status);
  EXPECT_EQ(status, kIntStatusOtherDimension);
  EXPECT_EQ(untouched, -7);
  KvGeParamInterval range;
  csi.overlapRangeAt(2, range, status);
  EXPECT_EQ(status, kIntStatusOk);
  EXPECT_EQ(range.tolerance, 1e-12);
  ASSERT_TRUE(range.boundedBelow && range.boundedAbove);
  const CsiP a = zigzag.evalPoint(range.lowerBound);
  const CsiP b = zigzag.evalPoint(range.upperBound);
  EXPECT_LT(a.distanceTo(CsiP(2, 0, 0)), 1e-9);
  EXPECT_LT(b.distanceTo(CsiP(3, 0, 0)), 1e-9);
  KvGeParamInterval kept(-8.0, -7.0);
  csi.overlapRangeAt(0, kept, status);
  EXPECT_EQ(status, kIntStatusOtherDimension);
  EXPECT_EQ(kept.lowerBound, -8.0);
  for (int32_t bad : {-1, 3}) {
    (void)csi.pointAt(bad, status);
    EXPECT_EQ(status, kIntStatusBadIndex) << bad;
    csi.overlapRangeAt(bad, kept, status);
    EXPECT_EQ(status, kIntStatusBadIndex) << bad;
    EXPECT_EQ(csi.takeOverlapCurve2d(bad, false, status), nullptr);
    EXPECT_EQ(status, kIntStatusBadIndex) << bad;
  }
  EXPECT_EQ(csi.takeOverlapCurve2d(1, false, status), nullptr);
  EXPECT_EQ(status, kIntStatusOtherDimension);

  // The overlap's uv curve runs from (2, 0) to (3, 0) on the plane; the second take is empty.
  std::unique_ptr<KvGeCurve2d> uv(csi.takeOverlapCurve2d(2, false, status));
  ASSERT_EQ(status, kIntStatusOk);
  ASSERT_TRUE(uv);
  KvGeParamInterval uvRange;
  uv->getInterval(uvRange);
  for (int k = 0; k <= 8; ++k) {
    const double s = uvRange.lowerBound + (uvRange.upperBound - uvRange.lowerBound) * k / 8;
    const CsiP p = plane.evalPoint(uv->evalPoint(s));
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    EXPECT_GE(p.x, 2.0 - 1e-9);
    EXPECT_LE(p.x, 3.0 + 1e-9);
  }
  EXPECT_EQ(csi.takeOverlapCurve2d(2, false, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
  // The range stays readable after the take.
  csi.overlapRangeAt(2, kept, status);
  EXPECT_EQ(status, kIntStatusOk);
}

TEST(KvGeCurveSurfInt, LineThroughSphereAndNewInput) {
  const KvGeLine3d line(CsiP(-3, 0.6, 0), CsiV(1, 0, 0));
  const KvGeSphere sphere(1.0, CsiP(0, 0, 0), CsiV(0, 0, 1), CsiV(1, 0, 0), -kCsiPi / 2, kCsiPi / 2,
                          -kCsiPi, kCsiPi);
  KvGeCurveSurfInt csi(line, sphere);
  int32_t status = -1;
  ASSERT_EQ(csi.pointCount(status), 2);
  EXPECT_EQ(csi.overlapCount(status), 0);
  for (int32_t i = 0; i < 2; ++i) {
    const CsiP p = csi.pointAt(i, status);
    EXPECT_NEAR(std::fabs(p.x), 0.8, 1e-9);
    EXPECT_NEAR((p - CsiP(0, 0, 0)).length(), 1.0, 1e-9);
  }
  // The copy keeps the answer; new input drops it.
  KvGeCurveSurfInt copy(csi);
  EXPECT_TRUE(copy.isEqualTo(csi));
  const KvGeLine3d miss(CsiP(-3, 2, 0), CsiV(1, 0, 0));
  csi.set(miss, sphere);
  EXPECT_EQ(csi.curve(), &miss);
  EXPECT_EQ(csi.pointCount(status), 0);
  EXPECT_EQ(status, kIntStatusOk);
  (void)csi.pointAt(0, status);
  EXPECT_EQ(status, kIntStatusBadIndex);
  EXPECT_EQ(copy.pointCount(status), 2);
  EXPECT_FALSE(copy.isEqualTo(csi));
}

TEST(KvGeCurveSurfInt, NothingComputedAnswersNone) {
  const KvGePlane plane;
  KvGeCurveSurfIntImpl csi(nullptr, &plane, KvGeTolerance());
  KvGeIntStatus status = kIntStatusOk;
  EXPECT_EQ(csi.pointCount(status), 0);
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(csi.overlapRangeCount(status), 0);
  EXPECT_EQ(status, kIntStatusNone);
  status = kIntStatusOk;
  EXPECT_EQ(csi.pointAt(0, status), CsiP(0, 0, 0));
  EXPECT_EQ(status, kIntStatusNone);
  KvGeParamInterval range(4.0, 5.0);
  csi.overlapRangeAt(0, range, status);
  EXPECT_EQ(status, kIntStatusNone);
  EXPECT_EQ(range.lowerBound, 4.0);
  EXPECT_EQ(csi.takeOverlapCurve2d(0, false, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
}

TEST(KvGeCurveSurfInt, CopiesOwnTheirUvCurves) {
  // A line lying on a cylinder: one overlap.
  const KvGeCylinder cylinder(1.0, CsiP(0, 0, 0), CsiV(0, 0, 1), CsiV(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), -kCsiPi, kCsiPi);
  const KvGeLine3d ruling(CsiP(0, 1, 0), CsiV(0, 0, 1));
  KvGeCurveSurfInt csi(ruling, cylinder);
  int32_t status = -1;
  ASSERT_EQ(csi.overlapCount(status), 1);
  const int32_t at = csi.pointCount(status);
  KvGeCurveSurfInt copy(csi);
  std::unique_ptr<KvGeCurve2d> mine(csi.takeOverlapCurve2d(at, status));
  ASSERT_TRUE(mine);
  std::unique_ptr<KvGeCurve2d> theirs(copy.takeOverlapCurve2d(at, status));
  ASSERT_TRUE(theirs);
  EXPECT_NE(mine.get(), theirs.get());
  KvGeParamInterval r;
  theirs->getInterval(r);
  const double mid = r.boundedBelow && r.boundedAbove ? 0.5 * (r.lowerBound + r.upperBound) : 0.0;
  const CsiP p = cylinder.evalPoint(theirs->evalPoint(mid));
  EXPECT_NEAR(p.x, 0.0, 1e-9);
  EXPECT_NEAR(p.y, 1.0, 1e-9);
  // A copy made after the take holds null there as well.
  KvGeCurveSurfInt late(csi);
  EXPECT_EQ(late.takeOverlapCurve2d(at, status), nullptr);
  EXPECT_EQ(status, kIntStatusNone);
}

TEST(KvGeCurveSurfInt, LineInAPlaneOverlapsOverItsWholeUnboundedLength) {
  const KvGeLine3d diagonal(CsiP(0, 0, 0), CsiV(1, 1, 0));
  const KvGePlane plane;
  KvGeCurveSurfInt csi(diagonal, plane);
  int32_t status = -1;
  EXPECT_EQ(csi.pointCount(status), 0);
  ASSERT_EQ(csi.overlapCount(status), 1);
  // Open sides of the intersector's range come back as open sides of the interval.
  const KvGeParamInterval range = csi.overlapRangeAt(0, status);
  EXPECT_EQ(status, kIntStatusOk);
  EXPECT_FALSE(range.boundedBelow);
  EXPECT_FALSE(range.boundedAbove);
  EXPECT_EQ(range.tolerance, 1e-12);
  std::unique_ptr<KvGeCurve2d> uv(csi.takeOverlapCurve2d(0, status));
  ASSERT_TRUE(uv);
  EXPECT_EQ(uv->kind(), kLine2d);
  KvGeParamInterval own;
  uv->getInterval(own);
  EXPECT_FALSE(own.boundedBelow || own.boundedAbove);
  for (double t : {-40.0, 0.0, 3.0}) {
    const CsiP p = plane.evalPoint(uv->evalPoint(t));
    EXPECT_NEAR(p.x, p.y, 1e-9);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
  }
}

// An intersector that cannot decide.
class CsiUndecided : public KvGeCurveSurfIntImpl {
 public:
  using KvGeCurveSurfIntImpl::KvGeCurveSurfIntImpl;

 protected:
  bool runIntersector(KvGeGeometryIntersector&) const override {
    ++runs;
    return false;
  }

 public:
  mutable int runs = 0;
};

TEST(KvGeCurveSurfInt, AnUndecidedIntersectionFailsAndTriesAgain) {
  const KvGeLine3d line(CsiP(0, 0, -1), CsiV(0, 0, 1));
  const KvGePlane plane;
  CsiUndecided csi(&line, &plane, KvGeTolerance());
  KvGeIntStatus status = kIntStatusOk;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      (void)csi.pointCount(status);
      ADD_FAILURE() << "an undecided intersection answered";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    }
    EXPECT_EQ(csi.runs, attempt);
    EXPECT_FALSE(csi.isComputed());
  }
  // A handler that returns lets the entity keep what was found: nothing.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(csi.pointCount(status), 0);
  EXPECT_EQ(status, kIntStatusOk);
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eGeneralModelingFailure});
  EXPECT_EQ(csi.pointCount(status), 0);
  EXPECT_EQ(csi.runs, 3);
}

TEST(KvGeCurveSurfInt, ItsKindIsItsOwnAndItCannotBeMoved) {
  const KvGeLine3d line(CsiP(0, 0, -1), CsiV(0, 0, 1));
  const KvGePlane plane;
  KvGeCurveSurfIntImpl csi(&line, &plane, KvGeTolerance());
  EXPECT_EQ(csi.kind(), 78);
  EXPECT_TRUE(csi.isOfKind(78));
  EXPECT_TRUE(csi.isOfKind(kEntity3d));
  EXPECT_FALSE(csi.isOfKind(79));
  const KvString refused(
      u"Not implemented yet method KvGeEntity3dImpl::transformBy for Ge type kCurveSurfaceInt");
  const std::function<void()> moves[] = {
      [&] { csi.transformBy(KvGeMatrix3d()); },
      [&] { csi.moveBy(CsiV(1, 0, 0)); },
      [&] { csi.rotateAbout(0.5, CsiV(0, 0, 1), CsiP(0, 0, 0)); },
      [&] { csi.reflectIn(plane); },
      [&] { csi.scaleAbout(2.0, CsiP(0, 0, 0)); },
  };
  for (const auto& move : moves) {
    try {
      move();
      ADD_FAILURE() << "a move was accepted";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), refused);
    }
  }
  KvGeCurveSurfInt owner(line, plane);
  EXPECT_THROW((void)csi.isOn(owner, CsiP(0, 0, 0), KvGeTolerance()), KvError_GeNotImplemted);
  // The public object's implementation comes from its class's pool and goes back to it.
  if (kvgeHeapPoolingOn()) {
    const KvGeHeapPool* pool = KvGePooled<KvGeCurveSurfIntImpl>::pool();
    const int32_t used = pool->usedCount();
    {
      const KvGeCurveSurfInt another(owner);
      EXPECT_EQ(pool->usedCount(), used + 1);
    }
    EXPECT_EQ(pool->usedCount(), used);
  }
}

TEST(KvGeCurveSurfInt, EqualityComparesTheCurveAndTheSurfaceButNotTheTolerance) {
  const KvGeLine3d line(CsiP(0, 0, -1), CsiV(0, 0, 1));
  const KvGeLine3d sameLine(CsiP(0, 0, -1), CsiV(0, 0, 1));
  const KvGeLine3d otherLine(CsiP(1, 0, -1), CsiV(0, 0, 1));
  const KvGePlane plane;
  const KvGePlane otherPlane(CsiP(0, 0, 1), CsiV(0, 0, 1));
  const KvGeCurveSurfInt reference(line, plane);
  EXPECT_TRUE(reference.isEqualTo(KvGeCurveSurfInt(sameLine, plane)));
  EXPECT_TRUE(reference.isEqualTo(KvGeCurveSurfInt(line, plane, KvGeTolerance{1e-3, 1e-3})));
  EXPECT_FALSE(reference.isEqualTo(KvGeCurveSurfInt(otherLine, plane)));
  EXPECT_FALSE(reference.isEqualTo(KvGeCurveSurfInt(line, otherPlane)));
  EXPECT_FALSE(reference.isEqualTo(line));
  // An assigned entity answers as its source, through the implementation's own copy.
  KvGeCurveSurfInt assigned(otherLine, otherPlane);
  assigned = reference;
  EXPECT_EQ(assigned.kind(), 78);
  EXPECT_EQ(assigned.curve(), &line);
  int32_t status = -1;
  EXPECT_EQ(assigned.pointCount(status), 1);
}

// Keeps what the intersector was given, then lets it run.
class CsiSeen : public KvGeCurveSurfIntImpl {
 public:
  using KvGeCurveSurfIntImpl::KvGeCurveSurfIntImpl;
  mutable bool skipsEndPoints = false;

 protected:
  bool runIntersector(KvGeGeometryIntersector& intersector) const override {
    skipsEndPoints = intersector.getSettings().skipEndPointsFromResult;
    return intersector.run();
  }
};

TEST(KvGeCurveSurfInt, TheIntersectorSeesTheToleranceAndLeavesOverlapEndsToTheOverlap) {
  const KvGePlane plane;
  const KvGePolyline3d zigzag = csiZigzag();
  CsiSeen seen(&zigzag, &plane, KvGeTolerance());
  KvGeIntStatus status = kIntStatusNone;
  EXPECT_EQ(seen.pointCount(status), 2);
  EXPECT_TRUE(seen.skipsEndPoints);

  int32_t cstatus = -1;
  // A segment that stops 1e-4 above the plane: apart by default, touching at 1e-3.
  const KvGeLineSeg3d shortOf(CsiP(0, 0, 1), CsiP(0, 0, 1e-4));
  EXPECT_EQ(KvGeCurveSurfInt(shortOf, plane).pointCount(cstatus), 0);
  EXPECT_EQ(KvGeCurveSurfInt(shortOf, plane, KvGeTolerance{1e-3, 1e-3}).pointCount(cstatus), 1);
}

// Counts the computations through the records they leave, and keeps the last record.
class KvGeCurveSurfIntReplayTest : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"CurveSurfInt"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* r = dynamic_cast<const KvGeReplayCurveSurfInt*>(&op)) {
      ++begun;
      inputCurve = r->curve.entity3d();
      inputSurface = r->surface.entity3d();
      inputTolerance = r->tolerance;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* r = dynamic_cast<const KvGeReplayCurveSurfInt*>(&op)) {
      ++computed;
      points = r->points;
      curveParams = r->curveParams;
      surfaceParams = r->surfaceParams;
      overlaps = r->overlapCurveInterval;
      uvCurves = r->overlapCurve2d.size();
    }
  }

  int begun = 0;
  int computed = 0;
  const KvGeEntity3d* inputCurve = nullptr;
  const KvGeEntity3d* inputSurface = nullptr;
  KvGeTolerance inputTolerance;
  std::vector<CsiP> points;
  std::vector<double> curveParams;
  std::vector<KvGePoint2d> surfaceParams;
  std::vector<KvGeParamInterval> overlaps;
  size_t uvCurves = 0;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(KvGeCurveSurfIntReplayTest, ComputesOnceAndRecordsWhatItFound) {
  const KvGePolyline3d zigzag = csiZigzag();
  const KvGePlane plane;
  const KvGeCurveSurfInt csi(zigzag, plane, KvGeTolerance{1e-10, 1e-9});
  EXPECT_EQ(begun, 0);
  int32_t status = -1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(csi.pointCount(status), 2);
    EXPECT_EQ(csi.overlapCount(status), 1);
  }
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(inputCurve, &zigzag);
  EXPECT_EQ(inputSurface, &plane);
  EXPECT_EQ(inputTolerance.equalPoint, 1e-9);
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(curveParams.size(), 2u);
  ASSERT_EQ(surfaceParams.size(), 2u);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(points[i], csi.pointAt(i, status));
    double t = 0;
    KvGePoint2d uv;
    csi.paramsAt(i, t, uv, status);
    EXPECT_EQ(curveParams[i], t);
    EXPECT_EQ(surfaceParams[i], uv);
  }
  ASSERT_EQ(overlaps.size(), 1u);
  EXPECT_EQ(overlaps[0].lowerBound, csi.overlapRangeAt(2, status).lowerBound);
  EXPECT_EQ(uvCurves, 1u);
}

}  // namespace
