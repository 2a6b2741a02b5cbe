#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeUvBox.h"

namespace kvgeparamboxroutinestest {

TEST(KvGeParamBoxRoutines, UvDistancesAndGaps) {
  const KvGeRange u{0, 1}, v{0, 2};
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {0.5, 1}), 0.0);
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {3, 1}), 2.0);
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {1.5, -3}), 3.0);
  // Touching boxes: 0; apart by 2 in u and 1 in v: 2.
  EXPECT_EQ(kvgeUvBoxGap(u, v, {1, 2}, {0, 1}), 0.0);
  EXPECT_EQ(kvgeUvBoxGap(u, v, {3, 4}, {3, 5}), 2.0);
  EXPECT_EQ(kvgeUvBoxGap(u, v, {0.2, 0.4}, {-1, 5}), 0.0);
}

TEST(KvGeParamBoxRoutines, SurfaceDistancesMeasureAlongTheSurface) {
  // The plane z = 0 with unit axes: parameter distances are distances along the surface.
  struct {
    KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  } s;
  const KvGeRange u{0, 1}, v{0, 1};
  EXPECT_EQ(kvgeSurfaceDistanceToBox(u, v, {0.5, 0.5}, s.plane), 0.0);
  EXPECT_NEAR(kvgeSurfaceDistanceToBox(u, v, {2.5, 0.5}, s.plane), 1.5, 1e-12);
  EXPECT_NEAR(kvgeSurfacePathLength({0, 0}, {1, 1}, s.plane, 4), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(kvgeSurfacePathLength({0, 0}, {1, 1}, s.plane, 0), 0.0);
  EXPECT_EQ(kvgeSurfaceDistanceBetweenBoxes(u, v, {0.5, 2}, {0.5, 2}, s.plane), 0.0);
  // Apart in both: the diagonal between the facing corners.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {2, 3}, {3, 4}, s.plane),
              std::hypot(1.0, 2.0), 1e-12);
  // Overlapping in u: the v gap.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {0.5, 2}, {4, 5}, s.plane), 3.0, 1e-12);
  // Overlapping in v: the u gap.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {3, 4}, {0.5, 0.7}, s.plane), 2.0, 1e-12);
}

TEST(KvGeParamBoxRoutines, IntervalsFilledClampedAndWidened) {
  KvGeParamInterval open;  // unbounded both ways
  KvGeParamInterval::fillUnbounded(open, KvGeParamInterval(true, -3.0), -9, 9);
  EXPECT_TRUE(open.isBounded());
  EXPECT_EQ(open.lowerBound, -3.0);
  EXPECT_EQ(open.upperBound, 9.0);
  KvGeParamInterval out;
  KvGeParamInterval::clampInto(out, KvGeParamInterval(-2.0, 4.0), KvGeParamInterval(0.0, 3.0));
  EXPECT_EQ(out.lowerBound, 0.0);
  EXPECT_EQ(out.upperBound, 3.0);
  KvGeParamInterval::clampInto(out, KvGeParamInterval(true, 1.0), KvGeParamInterval(5.0, 7.0));
  EXPECT_TRUE(out.equals(KvGeParamInterval(5.0, 7.0)));
  struct Case {
    double lo, hi, length, wantLo, wantHi;
  };
  const Case cases[] = {{4.9, 5.1, 1.0, 4.4, 5.6},  // widened by L/2 at each end
                        {0.1, 0.2, 1.0, 0.0, 1.0},  // pushed up off the lower limit
                        {9.8, 9.9, 1.0, 9.0, 10.0},
                        {2.0, 5.0, 1.0, 2.0, 5.0}};  // long enough already
  for (const Case& c : cases) {
    KvGeParamInterval::ensureMinLength(out, KvGeParamInterval(c.lo, c.hi),
                                       KvGeParamInterval(0.0, 10.0), c.length);
    EXPECT_NEAR(out.lowerBound, c.wantLo, 1e-12) << c.lo;
    EXPECT_NEAR(out.upperBound, c.wantHi, 1e-12) << c.lo;
  }
  KvGeUvBox box{KvGeParamInterval(4.9, 5.1), KvGeParamInterval()}, sized;
  KvGeUvBox::ensureMinSize(sized, box, {KvGeParamInterval(0.0, 10.0), KvGeParamInterval(0.0, 10.0)}, 1,
                           1);
  EXPECT_FALSE(sized.isBounded());
  EXPECT_EQ(sized.u.lowerBound, 4.9);
}

TEST(KvGeParamBoxRoutines, PointBoxesAndProjections) {
  std::vector<KvGePoint3d> none;
  KvGeExtents3d box;
  kvgeExtentsOfPoints(box, none.data(), 0, nullptr);
  EXPECT_FALSE(box.isValidExtents());
  KvGeRange range{};
  kvgeProjectionRange(range, none.data(), 0, {1, 0, 0});
  EXPECT_EQ(range.lowerBound, 1e100);
  EXPECT_EQ(range.upperBound, -1e100);
  const KvGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 5}, {0, 1, 0}, {1, 1, -1}, {2, 1, 0}};
  kvgeExtentsOfPointGrid(box, grid, 3, 0, 1, 2, 2, nullptr);
  EXPECT_TRUE(box.minPoint.isEqualTo({1, 0, -1}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({2, 1, 5}));
  EXPECT_EQ(kvgeMinProjectionOnGrid(grid, 3, 0, 1, 2, 2, {0, 0, 1}), -1.0);
  EXPECT_EQ(kvgeMinProjectionOnGrid(grid, 3, 0, 0, 0, 3, {0, 0, 1}), 1e100);
  // In a frame moved to (10, 0, 0) and turned a quarter about z.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix({10, 0, 0}) *
                             KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, {0, 0, 1});
  const KvGePoint3d far[2] = {{10, 2, 0}, {9, 0, 3}};
  kvgeExtentsOfPoints(box, far, 2, &frame);
  EXPECT_TRUE(box.minPoint.isEqualTo({0, 0, 0}, {1e-12, 1e-12}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({2, 1, 3}, {1e-12, 1e-12}));
  KvGeExtents2d flat;
  kvgeExtents2dOfPoints(flat, far, 2, &frame);
  EXPECT_NEAR(flat.maxPoint.x, 2.0, 1e-12);
}

TEST(KvGeParamBoxRoutines, DirectionsSeparatePointSets) {
  const KvGePoint3d a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const KvGePoint3d b[2] = {{3, 3, 0}, {2, 4, 0}};
  const KvGeVector3d axes[2] = {{0, 0, 1}, {1, 1, 0}};
  EXPECT_TRUE(kvgeDirectionsSeparate(a, 3, b, 2, axes, 2, 1e-9));
  EXPECT_FALSE(kvgeDirectionsSeparate(a, 3, b, 2, axes, 1, 1e-9));
  // Either order of the sets: the sign follows the first points.
  EXPECT_TRUE(kvgeSeparatedByAxes(b, 2, a, 3, axes, 2, 1e-9));
  // A gap smaller than the tolerance separates nothing.
  const KvGePoint3d near[1] = {{0.5, 0.5 + 1e-10, 0}};
  EXPECT_FALSE(kvgeDirectionsSeparate(a, 3, near, 1, axes, 2, 1e-9));
  // A zero axis never separates, not even with a negative tolerance that any gap exceeds.
  const KvGeVector3d zero[1] = {{0, 0, 0}};
  EXPECT_FALSE(kvgeSeparatedByAxes(a, 3, a, 3, zero, 1, -1.0));
  EXPECT_FALSE(kvgeSeparatedByAxes(a, 3, b, 2, zero, 1, -1e-300));
}

TEST(KvGeParamBoxRoutines, ChordLengthOfACurve) {
  const KvGeCircArc3d circle({0, 0, 0}, {0, 0, 1}, 1.0);
  for (int n : {2, 3, 5, 1000}) {
    const double expected = 2.0 * n * std::sin(std::numbers::pi / n);
    EXPECT_NEAR(kvgeApproxArcLength(circle, {0, 2 * std::numbers::pi}, n), expected, 1e-12);
  }
}

}  // namespace kvgeparamboxroutinestest

namespace kvgeparamboxroutinestest {

TEST(KvGeParamBoxRoutines, PlaneUvBoxInsideABox) {
  const KvGeExtents3d box({0, 0, 0}, {2, 4, 6});
  KvGeUvBox uv;
  // A horizontal plane through the box: its uv box is the box's x and y ranges.
  const KvGePlane across({0, 0, 3}, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(across, box, uv, {1e-10, 1e-10}));
  EXPECT_NEAR(uv.u.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(uv.u.upperBound, 2.0, 1e-12);
  EXPECT_NEAR(uv.v.upperBound, 4.0, 1e-12);
  // The plane of the box's top face: the edges lying in it give the face.
  const KvGePlane top({1, 1, 6}, KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(top, box, uv, {1e-10, 1e-10}));
  EXPECT_NEAR(uv.u.lowerBound, -1.0, 1e-12);
  EXPECT_NEAR(uv.u.upperBound, 3.0, 1e-12);
  EXPECT_NEAR(uv.v.lowerBound, -1.0, 1e-12);
  EXPECT_NEAR(uv.v.upperBound, 1.0, 1e-12);
  const KvGePlane above({0, 0, 9}, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  EXPECT_FALSE(kvgePlaneUvBoxInBox(above, box, uv, {1e-10, 1e-10}));
  // A diagonal plane x + y + z = 6 cuts a hexagon-like section; every box corner of it is inside.
  const KvGePlane slanted({2, 4, 0}, KvGeVector3d(1, 1, 1));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(slanted, box, uv, {1e-10, 1e-10}));
  EXPECT_TRUE(uv.isBounded());
  EXPECT_LT(uv.u.lowerBound, uv.u.upperBound);
  EXPECT_TRUE(uv.u.contains(slanted.paramOfPoint({2, 4, 0}).x));
  EXPECT_TRUE(uv.v.contains(slanted.paramOfPoint({0, 0, 6}).y));
}

}  // namespace kvgeparamboxroutinestest

namespace kvgeparamboxroutinestest {

namespace {

constexpr double kPi = std::numbers::pi;

// The unit circle over [0, 2 pi], in the plane and in space, periodic (with the period given)
// or not as the case asks: the sampling boxes read nothing else of a curve.
class PlaneLoop : public KvGeCurve2dImpl {
 public:
  PlaneLoop(bool periodic, double period) : periodic_(periodic), period_(period) {}
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 2.0 * kPi);
  }
  bool isPeriodic(double& period) const override {
    period = period_;
    return periodic_;
  }
  void evaluate(double t, int32_t count, KvGeVector2d* r) const override {
    r[0] = KvGeVector2d(std::cos(t), std::sin(t));
    if (count >= 1) r[1] = KvGeVector2d(-std::sin(t), std::cos(t));
    if (count >= 2) r[2] = KvGeVector2d(-std::cos(t), -std::sin(t));
  }

 private:
  bool periodic_;
  double period_;
};

class SpaceLoop : public KvGeCurve3dImpl {
 public:
  SpaceLoop(bool periodic, double period) : periodic_(periodic), period_(period) {}
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 2.0 * kPi);
  }
  bool isPeriodic(double& period) const override {
    period = period_;
    return periodic_;
  }
  void evaluate(double t, int32_t count, KvGeVector3d* r) const override {
    r[0] = KvGeVector3d(std::cos(t), std::sin(t), 0.0);
    if (count >= 1) r[1] = KvGeVector3d(-std::sin(t), std::cos(t), 0.0);
    if (count >= 2) r[2] = KvGeVector3d(-std::cos(t), -std::sin(t), 0.0);
  }

 private:
  bool periodic_;
  double period_;
};

// The result code a call raised, eOk when it raised nothing; text takes the error's description.
template <class F>
KvResult raisedBy(F&& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const KvError& e) {
    if (text) *text = std::string(e.description().toAnsi());
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

// The box of the sampled unit circle over the range asked for, moved by whole turns on a periodic
// curve and cut to the interval, in the frame of a shifting matrix; the plane and the space forms
// answer alike. The expected boxes are those of the arcs of the circle the ranges stand for.
TEST(KvGeParamBoxRoutines, CurveBoxesSampleTheRangeCutToTheInterval) {
  struct Case {
    const char* name;
    bool periodic;
    double period;
    std::optional<std::pair<double, double>> range;
    double shiftX;
    KvResult error;
    double minX, minY, maxX, maxY;
  };
  const double inf = 1e300;
  const Case cases[] = {
      {"the whole interval", true, 2 * kPi, std::nullopt, 0, eOk, -1, -1, 1, 1},
      {"a quadrant one turn on", true, 2 * kPi, std::pair{2 * kPi, 2.5 * kPi}, 0, eOk, 0, 0, 1, 1},
      {"a quadrant two turns back", true, 2 * kPi, std::pair{-3.5 * kPi, -3 * kPi}, 0, eOk, -1, 0,
       0, 1},
      {"a range beyond the end of a curve that does not repeat", false, 2 * kPi,
       std::pair{2.5 * kPi, 3 * kPi}, 0, eInvalidInput, 0, 0, 0, 0},
      {"a range running past the end is cut there", false, 2 * kPi, std::pair{kPi, 3.5 * kPi}, 0,
       eOk, -1, -1, 1, 0},
      {"in a frame shifted by 10 in x", false, 2 * kPi, std::pair{0.0, 0.5 * kPi}, 10, eOk, -10, 0,
       -9, 1},
      {"a periodic curve of period 0", true, 0.0, std::pair{0.0, 1.0}, 0, eGeneralModelingFailure,
       0, 0, 0, 0},
      {"an unbounded range is bounded by the interval", false, 2 * kPi, std::pair{-inf, inf}, 0,
       eOk, -1, -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeParamInterval range;
    if (c.range) range = KvGeParamInterval(c.range->first, c.range->second);
    if (c.range && c.range->first == -inf) range = KvGeParamInterval();
    const KvGeParamInterval* asked = c.range ? &range : nullptr;
    const KvGeMatrix2d shift2d = KvGeMatrix2d::translationMatrix(KvGeVector2d(c.shiftX, 0.0));
    const KvGeMatrix3d shift3d = KvGeMatrix3d::translationMatrix(KvGeVector3d(c.shiftX, 0.0, 0.0));
    const PlaneLoop inPlane(c.periodic, c.period);
    const SpaceLoop inSpace(c.periodic, c.period);
    KvGeExtents2d box2d;
    KvGeExtents3d box3d;
    std::string text2d, text3d;
    EXPECT_EQ(raisedBy(
                  [&] {
                    kvgeCurve2dExtentsBySampling(box2d, inPlane, asked,
                                                 c.shiftX != 0 ? &shift2d : nullptr);
                  },
                  &text2d),
              c.error);
    EXPECT_EQ(raisedBy(
                  [&] {
                    kvgeCurve3dExtentsBySampling(box3d, inSpace, asked,
                                                 c.shiftX != 0 ? &shift3d : nullptr);
                  },
                  &text3d),
              c.error);
    if (c.error == eGeneralModelingFailure) {
      EXPECT_NE(text2d.find("Period must be positive"), std::string::npos) << text2d;
      EXPECT_NE(text3d.find("Period must be positive"), std::string::npos) << text3d;
    }
    if (c.error != eOk) continue;
    // The ends of each arc are sampled exactly; a chord within 1e-5 bounds the rest.
    EXPECT_NEAR(box2d.minPoint.x, c.minX, 1e-5);
    EXPECT_NEAR(box2d.minPoint.y, c.minY, 1e-5);
    EXPECT_NEAR(box2d.maxPoint.x, c.maxX, 1e-5);
    EXPECT_NEAR(box2d.maxPoint.y, c.maxY, 1e-5);
    EXPECT_NEAR(box3d.minPoint.x, c.minX, 1e-5);
    EXPECT_NEAR(box3d.minPoint.y, c.minY, 1e-5);
    EXPECT_NEAR(box3d.maxPoint.x, c.maxX, 1e-5);
    EXPECT_NEAR(box3d.maxPoint.y, c.maxY, 1e-5);
    EXPECT_EQ(box3d.minPoint.z, 0.0);
    EXPECT_EQ(box3d.maxPoint.z, 0.0);
  }
}

// A curve's own box query runs the sampling box when its kind has no closed form of its own.
TEST(KvGeParamBoxRoutines, CurveBoxQueriesDefaultToTheSamplingBox) {
  const PlaneLoop inPlane(false, 0.0);
  const KvGeParamInterval pastTheEnd(kPi, 3.5 * kPi);
  const KvGeExtents2d box = inPlane.calcExtents(&pastTheEnd);
  EXPECT_NEAR(box.maxPoint.y, 0.0, 1e-12);
  EXPECT_NEAR(box.minPoint.y, -1.0, 1e-5);
  const KvGeParamInterval beyond(7.0, 8.0);
  EXPECT_EQ(raisedBy([&] { (void)inPlane.calcExtents(&beyond); }), eInvalidInput);
  const SpaceLoop inSpace(true, 2 * kPi);
  const KvGeParamInterval turnOn(2 * kPi, 2.5 * kPi);
  const KvGeExtents3d box3d = inSpace.calcExtents(&turnOn, nullptr);
  EXPECT_NEAR(box3d.minPoint.y, 0.0, 1e-12);
  EXPECT_NEAR(box3d.maxPoint.x, 1.0, 1e-12);
}

namespace {

// The plane z = 0 with Su = (1, 0, 0) and Sv = (0, speed(u, v), 0), reporting the normal
// (0, 0, normalZ) everywhere: which sample the orientation test trusts shows in its answer.
class Sheet : public KvGeSurfaceImpl {
 public:
  using Speed = double (*)(double u, double v);
  Sheet(Speed speed, double normalZ) : speed_(speed), normalZ_(normalZ) {}
  KvGeEntity3dImpl* copy() const override { return new Sheet(*this); }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 1.0);
    v = KvGeParamInterval(0.0, 1.0);
  }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                KvGeVector3d* normal) const override {
    m[0] = KvGeVector3d(uv.x, uv.y, 0.0);
    if (order >= 1) {
      m[order + 1] = KvGeVector3d(1.0, 0.0, 0.0);
      m[1] = KvGeVector3d(0.0, speed_(uv.x, uv.y), 0.0);
    }
    if (normal) *normal = KvGeVector3d(0.0, 0.0, normalZ_);
  }

 private:
  Speed speed_;
  double normalZ_;
};

}  // namespace

// The orientation is read at the first of the five interior samples (the first lies at
// u = 0.61695..., the others at u below 0.6) where Su x Sv does not vanish; how fast the
// parametrisation runs there does not move the choice.
TEST(KvGeParamBoxRoutines, NormalAgainstSuCrossSvIsJudgedAtTheFirstSoundSample) {
  struct Case {
    const char* name;
    Sheet::Speed speed;
    double normalZ;
    bool opposes;
  };
  const Case cases[] = {
      {"along Su x Sv", [](double, double) { return 1.0; }, 1.0, false},
      {"against Su x Sv", [](double, double) { return 1.0; }, -1.0, true},
      {"a faster parametrisation elsewhere does not outvote the first sample",
       [](double u, double) { return u > 0.6 ? 1.0 : -100.0; }, 1.0, false},
      {"a collapsed first sample gives way to the next",
       [](double u, double) { return u > 0.6 ? 0.0 : -1.0; }, 1.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet sheet(c.speed, c.normalZ);
    EXPECT_EQ(kvgeSurfaceNormalOpposesUv(sheet), c.opposes);
    EXPECT_EQ(sheet.isLeftHanded(), c.opposes);
  }
}

}  // namespace kvgeparamboxroutinestest

namespace kvgeparamboxroutinestest {

// A point inside the box is at distance 0 before the surface is asked anything: a surface that
// cannot evaluate answers inside and raises outside.
TEST(KvGeParamBoxRoutines, DistanceToABoxFromInsideAsksTheSurfaceNothing) {
  class Unevaluable : public KvGeSurfaceImpl {
   public:
    KvGeEntity3dImpl* copy() const override { return new Unevaluable(*this); }
  };
  const std::unique_ptr<KvGeSurface> surface(kvgeWrapSurfaceImpl(new Unevaluable));
  const KvGeRange u{0, 1}, v{0, 2};
  for (const KvGePoint2d inside : {KvGePoint2d(0.5, 1), KvGePoint2d(0, 0), KvGePoint2d(1, 2)})
    EXPECT_EQ(raisedBy([&] { EXPECT_EQ(kvgeSurfaceDistanceToBox(u, v, inside, *surface), 0.0); }),
              eOk);
  EXPECT_EQ(raisedBy([&] { (void)kvgeSurfaceDistanceToBox(u, v, {1.5, 1}, *surface); }),
            eNotImplementedYet);
}

}  // namespace kvgeparamboxroutinestest

namespace kvgeparamboxroutinestest {

TEST(KvGeParamBoxRoutines, RunsAndArraysOfPointsHaveTheirBoxes) {
  const KvArray<KvGePoint3d> points{KvGePoint3d(9, 9, 9), KvGePoint3d(0, 1, 2),
                                    KvGePoint3d(3, -1, 0), KvGePoint3d(1, 4, -2),
                                    KvGePoint3d(-9, -9, -9)};
  KvGeExtents3d box;
  kvgeExtentsOfPointRun(box, points, 1, 3, nullptr);
  EXPECT_TRUE(box.minPoint.isEqualTo({0, -1, -2}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({3, 4, 2}));
  kvgeExtentsOfPointRun(box, points, 2, 0, nullptr);
  EXPECT_FALSE(box.isValidExtents());
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix({10, 0, 0});
  kvgeExtentsOfPointArray(box, points, &frame);
  EXPECT_TRUE(box.minPoint.isEqualTo({-19, -9, -9}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({-1, 9, 9}));
}

// The sheet (u, v, 0) over the unit square, open in both directions.
class OpenSheet : public Sheet {
 public:
  OpenSheet() : Sheet([](double, double) { return 1.0; }, 1.0) {}
  KvGeEntity3dImpl* copy() const override { return new OpenSheet(*this); }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
};

TEST(KvGeParamBoxRoutines, ASurfaceBoxSamplesTheBoxCutToTheEnvelope) {
  const OpenSheet sheet;
  KvGeUvBox uv;
  uv.u = KvGeParamInterval(0.2, 0.6);
  uv.v = KvGeParamInterval(-1.0, 0.5);
  KvGeExtents3d box;
  kvgeSurfaceExtentsBySampling(box, sheet, uv, nullptr);
  EXPECT_TRUE(box.minPoint.isEqualTo({0.2, 0, 0}, {1e-12, 1e-12}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({0.6, 0.5, 0}, {1e-12, 1e-12}));
  // In the frame moved to (10, 0, 0).
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix({10, 0, 0});
  kvgeSurfaceExtentsBySampling(box, sheet, uv, &frame);
  EXPECT_TRUE(box.minPoint.isEqualTo({-9.8, 0, 0}, {1e-12, 1e-12}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({-9.4, 0.5, 0}, {1e-12, 1e-12}));
  // A box beside the envelope has no samples.
  uv.u = KvGeParamInterval(2.0, 3.0);
  EXPECT_EQ(raisedBy([&] { kvgeSurfaceExtentsBySampling(box, sheet, uv, nullptr); }), eInvalidInput);
}

}  // namespace kvgeparamboxroutinestest
