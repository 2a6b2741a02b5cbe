#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCachingCurve3d.h"
#include "KvGeCircArc2d.h"
#include "KvGeLengthScaledCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNotImplemented.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace kvgecurveclassestest {

namespace {

TEST(KvGePolyline3d, VerticesCanBeReadReplacedAndInterpolated) {
  const KvGePoint3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}};
  KvGePolyline3d polyline(3, points);
  EXPECT_EQ(polyline.kind(), kPolyline3d);
  EXPECT_TRUE(polyline.isOfKind(kCurve3d));
  EXPECT_EQ(polyline.numFitPoints(), 3);
  EXPECT_EQ(polyline.vertexAtIndex(1), KvGePoint3d(2, 0, 0));
  EXPECT_EQ(polyline.evalPointOnSegment(1, 0.25), KvGePoint3d(2, 1, 0));
  polyline.replaceVertex(2, KvGePoint3d(2, 8, 0));
  EXPECT_EQ(polyline.evalPointOnSegment(1, 0.25), KvGePoint3d(2, 2, 0));

  const int32_t badIndices[] = {-1, 3};
  for (int32_t index : badIndices) {
    try {
      (void)polyline.vertexAtIndex(index);
      ADD_FAILURE() << index;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << index;
    }
  }
  EXPECT_THROW((void)polyline.evalPointOnSegment(2, 0.5), KvError);  // no vertex 3
}

TEST(KvGePolyline3d, FromACurveHoldsItsSamples) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0));
  const KvGePolyline3d polyline(segment, 1e-6);
  ASSERT_GE(polyline.numFitPoints(), 2);
  EXPECT_EQ(polyline.vertexAtIndex(0), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(polyline.vertexAtIndex(polyline.numFitPoints() - 1), KvGePoint3d(3, 0, 0));
}

TEST(KvGeCurveWrappers, KeepTheirCurveAndNumbers) {
  KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  {
    const KvGeOffsetCurve3d owning(segment, KvGeVector3d(0, 0, 1), 0.5, true);
    const KvGeOffsetCurve3d referring(segment, KvGeVector3d(0, 0, 1), -2.0, false);
    EXPECT_EQ(owning.kind(), kOffsetCurve3d);
    EXPECT_EQ(owning.offsetDistance(), 0.5);
    EXPECT_EQ((owning.offsetNormal() - KvGeVector3d(0, 0, 1)).length(), 0.0);
    EXPECT_NE(owning.baseCurve(), &segment);
    EXPECT_EQ(referring.baseCurve(), &segment);
    // A copy owns its own copy of an owned curve and shares a referred one.
    const KvGeOffsetCurve3d owningCopy(owning);
    const KvGeOffsetCurve3d referringCopy(referring);
    EXPECT_NE(owningCopy.baseCurve(), owning.baseCurve());
    EXPECT_TRUE(owningCopy.baseCurve()->isEqualTo(segment));
    EXPECT_EQ(referringCopy.baseCurve(), &segment);
  }
  const KvGeCachingCurve3d caching(segment, 1e-3);
  const KvGeLengthScaledCurve3d scaled(segment, 2.0);
  segment.set(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 6, 6));
  // Both wrap their own copy, taken at construction.
  EXPECT_TRUE(caching.wrappedCurve().isOn(KvGePoint3d(0.5, 0, 0)));
  EXPECT_TRUE(scaled.wrappedCurve().isOn(KvGePoint3d(0.5, 0, 0)));
  EXPECT_EQ(caching.approxTolerance(), 1e-3);
  EXPECT_EQ(scaled.lengthScale(), 2.0);
  // They report the plain curve kind, so a line's assignment never takes them for a line.
  EXPECT_EQ(caching.kind(), kCurve3d);
  EXPECT_EQ(KvGeLengthScaledCurve3d(scaled).lengthScale(), 2.0);
}

TEST(KvGeSurfaceCurve2dTo3d, OwnershipBitsDecideCopyAdoptOrRefer) {
  const KvGeLineSeg2d curve(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  const KvGePlane plane;
  struct Case {
    int32_t bits;
    // The given object itself is held: only when referred. A copied or adopted one is held as an
    // object of the curve's own (adoption moves the implementation out of the given object).
    bool curveIsGiven;
    bool surfaceIsGiven;
  };
  const Case cases[] = {
      {1 | 4, false, false}, {2 | 8, false, false}, {3 | 12, true, true},
      {1 | 12, false, true}, {3 | 4, true, false},
  };
  for (const Case& c : cases) {
    auto* givenCurve = new KvGeLineSeg2d(curve);
    auto* givenSurface = new KvGePlane(plane);
    {
      KvGeSurfaceCurve2dTo3d onSurface(givenCurve, givenSurface, c.bits);
      EXPECT_EQ(onSurface.paramCurve() == givenCurve, c.curveIsGiven) << c.bits;
      EXPECT_EQ(onSurface.baseSurface() == givenSurface, c.surfaceIsGiven) << c.bits;
      EXPECT_TRUE(onSurface.paramCurve()->isEqualTo(curve)) << c.bits;
      EXPECT_TRUE(onSurface.baseSurface()->isEqualTo(plane)) << c.bits;
      // A copy owns copies of both, whatever the original held: it may outlive the objects the
      // original only refers to.
      const KvGeSurfaceCurve2dTo3d copy(onSurface);
      EXPECT_NE(copy.paramCurve(), onSurface.paramCurve()) << c.bits;
      EXPECT_NE(copy.baseSurface(), onSurface.baseSurface()) << c.bits;
      EXPECT_TRUE(copy.paramCurve()->isEqualTo(curve)) << c.bits;
      EXPECT_TRUE(copy.baseSurface()->isEqualTo(plane)) << c.bits;
    }
    // Adopted objects were deleted by the constructor (ASan reports a leak or a double delete
    // otherwise); the others are still the caller's.
    if ((c.bits & 3) != 2) delete givenCurve;
    if ((c.bits & 12) != 8) delete givenSurface;
  }
}

TEST(KvGeSurfaceCurve2dTo3d, RejectsBadBitsAndNullObjects) {
  KvGeLineSeg2d curve(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  KvGePlane plane;
  struct Case {
    KvGeEntity2d* curve;
    KvGeSurface* surface;
    int32_t bits;
    KvResult code;
  };
  const Case cases[] = {
      {&curve, &plane, 0, eInvalidInput}, {&curve, &plane, 1, eInvalidInput},
      {&curve, &plane, 4, eInvalidInput}, {&curve, &plane, 1 | 4 | 16, eInvalidInput},
      {nullptr, &plane, 1 | 4, eNullPtr}, {&curve, nullptr, 3 | 12, eNullPtr},
      // A missing object is named before the bits are read.
      {nullptr, &plane, 0, eNullPtr}, {&curve, nullptr, 1, eNullPtr},
  };
  for (const Case& c : cases) {
    try {
      KvGeSurfaceCurve2dTo3d onSurface(c.curve, c.surface, c.bits);
      ADD_FAILURE() << c.bits;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), c.code) << c.bits;
    }
  }
}

TEST(KvGePointOnCurve3d, AttachesAndEvaluates) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGePointOnCurve3d point;
  EXPECT_EQ(point.curve(), nullptr);
  EXPECT_THROW((void)point.position(), KvError);
  point.attachCurve(segment).setCurveParameter(0.5);
  EXPECT_EQ(point.curveParameter(), 0.5);
  EXPECT_EQ(point.position(), segment.evalPoint(0.5));
  const KvGePointOnCurve3d copy(point);
  EXPECT_TRUE(copy.isEqualTo(point));
}

TEST(KvGeSurfaceCurve2dTo3d, ExtentsOfARangeTurnsAwayAreThoseOfTheSamePoints) {
  // The unit circle on the XY plane, periodic with period 2 pi.
  const double pi = std::numbers::pi;
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  const KvGePlane plane;
  const KvGeSurfaceCurve2dTo3d curve(circle, plane);
  double period = 0.0;
  ASSERT_TRUE(curve.isPeriodic(period));
  ASSERT_NEAR(period, 2 * pi, 1e-12);
  for (const double turns : {0.0, 1.0, -3.0}) {
    SCOPED_TRACE(turns);
    // The first quadrant, given some turns away.
    const KvGeParamInterval range(2 * pi * turns + 0.0, 2 * pi * turns + pi / 2);
    const KvGeExtents3d box = curve.calcExtents(&range);
    EXPECT_NEAR(box.minPoint.x, 0.0, 1e-6);
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-6);
    EXPECT_NEAR(box.maxPoint.x, 1.0, 1e-6);
    EXPECT_NEAR(box.maxPoint.y, 1.0, 1e-6);
  }
  // A range wholly off a curve that is not periodic is still refused.
  const KvGeSurfaceCurve2dTo3d segment(KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)), plane);
  const KvGeParamInterval off(5.0, 6.0);
  EXPECT_THROW((void)segment.calcExtents(&off), KvError);
}

}  // namespace

}  // namespace kvgecurveclassestest
